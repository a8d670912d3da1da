// The marquee: a text that slides to the right along one row, one column per step.
#pragma once

#include <string>

namespace holunder {

// The longest text MoveText takes; a longer one is cut to it, as a string argument is.
constexpr size_t kMaxTextLength = 255;

// For each column x from firstColumn to lastColumn, in ascending order: moves the cursor
// to (x, row), writes a blank, the text and a line end in the current TextAttr, then
// waits `pause` milliseconds. The blank covers the first character the step before left
// at column x, so the text leaves no trace; during each pause the cursor stands at
// column 1 of the row below the text. Past the window's right edge the text goes on at
// the next row, and a step on the window's last row scrolls it up (console rules).
// firstColumn greater than lastColumn: no step, nothing written, no pause.
// Each step checks what it uses, before using it: its column and the row in 0..255
// before the cursor moves, the pause not negative before the wait; a value outside ends
// the program with runtime error 201. With no step nothing is used, so nothing is
// checked; a lastColumn above 255 fails only at the step that reaches 256.
void MoveText(int row, int firstColumn, int lastColumn, std::string text, int pause);

}  // namespace holunder
