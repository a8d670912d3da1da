// Screen masks: the whole 80x25 text screen as one 4000-byte image, kept in mask files
// (.mas: exactly the 4000 bytes of the image, row by row, character then attribute),
// chosen from the current directory and painted by the user.
#pragma once

#include <string>

#include "console/console.h"
#include "trace/trace.h"

namespace masks {

using console::ScreenImage;

constexpr int kMaskSize = 4000;

// The live screen as one image: the console's own cells, so a cell written here shows at
// once, as a console write does. Valid after CheckVideoMode.
ScreenImage& ScreenMemory(trace::Where where = {});

// A working copy of a mask, loaded with LoadMaskImage.
extern ScreenImage MaskBuffer;
// The current mask file name (ChooseMask fills it; PaintMask loads it in change mode).
extern std::string MaskName;

// The library's start step: accepts the colour and monochrome 80x25 text modes; in any
// other mode writes the two German lines at the cursor, and below them the size needed
// and the size there is when the terminal is smaller than the screen, and ends the
// program with Halt(0). MaskName and MaskBuffer start empty.
void CheckVideoMode(trace::Where where = {});

// Shows the mask file on the screen: its first 4000 bytes straight into ScreenMemory;
// cursor, window and TextAttr stay. A file that cannot be opened clears the screen (the
// window, in TextAttr, cursor home); a shorter file ends the program with runtime error 100.
void LoadMask(const std::string& name, trace::Where where = {});
// As LoadMask, for a mask that was there a moment ago: a file that cannot be opened ends the
// program with the open's runtime error (2 for one that has gone) and leaves the screen as
// it was, where a cleared screen would pass for the mask.
void LoadMaskOrEnd(const std::string& name, trace::Where where = {});
// Writes ScreenMemory into the file, replacing one of that name: the old file stays whole
// until the new one is on disk. Any failure ends the program with its runtime error (101
// for a short write), the old file untouched.
void SaveMask(const std::string& name, trace::Where where = {});
// As LoadMask and SaveMask, with an image instead of the screen; a file that cannot be
// opened leaves `image` and the screen as they were.
void LoadMaskImage(const std::string& name, ScreenImage& image, trace::Where where = {});
void SaveMaskImage(const std::string& name, const ScreenImage& image, trace::Where where = {});

// Clears the screen, lists the *.mas files of the current directory (right-aligned in 14
// columns, five to a row), waits for a key.
void ListMaskFiles(trace::Where where = {});
// Makes sure `name` names a file of exactly 4000 bytes, letting the user type another
// name or give up; on abort ok is false and name is "***".
void CheckMaskFile(std::string& name, bool& ok, trace::Where where = {});
// Asks for a mask file name into MaskName, checks it, and shows the mask until a key.
void ChooseMask(bool& ok, trace::Where where = {});

// Lets the user paint the screen; mode 'j' or 'J' starts from the mask MaskName (one that
// cannot be opened then ends the program with its runtime error, as LoadMaskOrEnd), any
// other from a cleared screen. Every key byte is painted, Ctrl-C, Ctrl-Z and Ctrl-\ too,
// which the editor takes as keys while it runs. F1 ends; the picture stays on the screen,
// row 25 blank in columns 1..79, the cursor in column 80 of row 25.
void PaintMask(char mode, trace::Where where = {});

}  // namespace masks
