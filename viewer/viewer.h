// The text viewer: a text file shown in a rectangle of the screen, moved through line
// by line and page by page until Esc.
#pragma once

#include <string>

#include "trace/trace.h"

namespace viewer {

// Shows `fileName` (its first 40 characters) in the window x1..x2, y1..y2 (absolute,
// 1-based; 1 <= x1 <= x2 <= 80, 1 <= y1 < y2 <= 25): the rows above the last show text,
// the last row is the status row with the keys and the offset of the next line.
// Cursor up/down move one line, page up/down a page, Esc returns. A file found neither
// in the current directory nor in the program's directory gives a message and one key.
// With a non-empty `startText` the display starts at the first line containing it (the
// line after it when that line is a section marker "{**}..."). The file is never held
// in memory: it is read through a 1024-byte window. On return the screen, the cursor,
// TextAttr and the window are exactly as before. A window outside the bounds shows
// nothing and returns at once.
void ViewText(int x1, int y1, int x2, int y2, std::string fileName, std::string startText,
              trace::Where where = {});

}  // namespace viewer
