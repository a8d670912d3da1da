// Mask files (.mas), their text form (.mastext) and their picture in ANSI colours.
//
// A mask file is one 80x25 screen image of exactly 4000 bytes with no header: row by row, each
// cell a code page 437 character byte followed by its attribute byte (foreground bits 0-3,
// background bits 4-6, blink bit 7).
//
// The text form is UTF-8 with LF or CR LF line ends:
//
//   # a comment          lines whose first non-blank character is # are ignored, so are blank lines
//   characters           then 25 rows, each |CELLS| with 80 cells between the two bars
//   attributes           then 25 rows, each 160 hex digits: two a cell (blanks between are ignored)
//
// A cell is the character that code page 437 shows for its byte (the pictures ☺ ↑ ► ⌂ of the
// control codes included), `\\` a backslash or `\xHH` the byte HH. The bars keep blanks at the
// end of a row from being stripped by an editor; the last bar of the line is the closing one.
// Byte 0 (a blank like 32), 255 (a no-break space that looks like a blank) and the backslash are
// written as escapes, so any 4000 bytes give a text that reads back to the same bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/menu_file.h"

namespace tools {

inline constexpr int kMaskColumns = 80;
inline constexpr int kMaskRows = 25;
inline constexpr size_t kMaskCellBytes = 2;  // character, then attribute
inline constexpr size_t kMaskSize = kMaskColumns * kMaskRows * kMaskCellBytes;

struct CompiledMask {
  std::string bytes;               // kMaskSize bytes when errors is empty
  std::vector<Diagnostic> errors;  // every faulty line; when there is one, bytes is of no use
};

// Reads the text form.
CompiledMask CompileMaskText(std::string_view text);

// Writes the text form of a mask of kMaskSize bytes, so that CompileMaskText gives it back.
std::string DumpMaskText(std::string_view mask);

// The mask of kMaskSize bytes as 25 lines of UTF-8 with ANSI colour sequences, for a terminal:
// the PC colours mapped to the ANSI ones, bright foregrounds as the bright ANSI colours, blink
// as blink, and every line ending with a reset.
std::string MaskAnsi(std::string_view mask);

}  // namespace tools
