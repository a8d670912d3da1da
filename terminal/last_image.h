// What stays on the normal screen when a program ends: its last screen image as plain
// terminal output, printed where the shell's cursor stands.
#pragma once

#include <string>

#include "terminal/renderer.h"
#include "terminal/terminal.h"

namespace terminal {

// Whether a cell shows nothing: a blank character (0, 32 or 255) on a black background.
bool ShowsNothing(ScreenCell cell);

// The bytes that print `image` from the cursor's line down: rows 1 to the last row that
// shows something or `cursorRow` (1-based), whichever is lower, each with all its 80
// cells in their colours for `mode` (blanks on black too), its glyphs as UTF-8, ended by
// an attribute reset and CR LF. On a terminal narrower than the screen (`columns`) a row
// stops at the terminal's edge, so its blanks do not wrap into a line of their own, unless
// what it shows goes further. Empty when no cell of the image shows anything, whatever the
// cursor row: a program that leaves a blank screen leaves the shell's screen as it was.
std::string LastImageBytes(const ScreenImage& image, int cursorRow, ColorMode mode,
                           int columns = kColumns);

}  // namespace terminal
