// pinsel, the mask workshop: a bar menu over a stored mask that leads to the help text,
// painting a new mask, showing a stored one, repainting one under a new or the old name,
// and recolouring one as a whole or in a rectangle.
#pragma once

namespace pinsel {

// The program body: the start screen, then the workshop menu until its exit entry and the
// answer "n" to the closing question; ends with Halt(0).
void Run();

// Menu entry 2: lists the masks, asks for a file name (not checked), paints on a cleared
// screen until F1 and saves the screen under that name, replacing a file of that name.
void NewMask();
// Menu entry 3: lists the masks, asks for one and shows it until a key.
void ShowMask();
// Menu entry 4: lists the masks, asks for one, then for the name to save under, paints
// over the chosen mask until F1 and saves the screen under the second name. Giving up
// at the retry-or-abort page returns without painting or writing anything.
void ChangeMask();

// Menu entry 5: gives one attribute byte to every cell of a stored mask, or of a
// rectangle of it, and saves it under its own or a new name, then shows the file read
// back. The work is done on masks::MaskBuffer, so no dialogue text reaches the file and
// no character byte changes. Repeats while "Weiter" is answered "j"; Esc at any of its
// questions (a name field holding only Esc included) ends the pass without writing.
void ChangeAttributes();

}  // namespace pinsel
