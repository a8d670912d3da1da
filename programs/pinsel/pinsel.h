// pinsel, the mask workshop: a bar menu over a stored mask that leads to the help text,
// painting a new mask, showing a stored one, repainting one under a new or the old name,
// and recolouring one as a whole or in a rectangle.
#pragma once

namespace pinsel {

// The program body: the start screen, then the workshop menu until its exit entry and the
// answer "n" to the closing question; ends with Halt(0).
void Run();

// Menu entry 2: lists the masks, asks for a file name, paints on a cleared screen until F1
// and saves the screen under that name, replacing a mask of that name. A name of a file
// that is no mask (a menu, a document, a folder) is refused with a line under the
// question, which comes again. A save that fails keeps the picture in a rescue file
// before its runtime error ends the program (saving.h).
void NewMask();
// Menu entry 3: lists the masks, asks for one and shows it until a key.
void ShowMask();
// Menu entry 4: lists the masks, asks for one, then for the name to save under (refused,
// as in NewMask, for a file that is no mask), paints over the chosen mask until F1 and
// saves the screen under the second name, as NewMask saves. Giving up at the
// retry-or-abort page returns without painting or writing anything; a chosen mask that
// is gone by the time painting starts ends the program with its runtime error.
void ChangeMask();

// Menu entry 5: gives one attribute byte to every cell of a stored mask, or of a
// rectangle of it, and saves it under its own or a new name, then shows the file read
// back. The work is done on masks::MaskBuffer, so no dialogue text reaches the file and
// no character byte changes. Repeats while "Weiter" is answered "j"; Esc at any of its
// questions (a name field holding only Esc included) ends the pass without writing.
void ChangeAttributes();

}  // namespace pinsel
