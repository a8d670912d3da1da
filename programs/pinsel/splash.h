// The workshop's start screen: a word in big block letters drawn as straight strokes of
// the full block, the suite's contact lines at the foot of the screen, a short pause.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pinsel {

// The character the logo is drawn with: the full block of code page 437.
constexpr uint8_t kFullBlock = 219;

// How long the start screen stands, in milliseconds.
constexpr int kSplashMs = 1800;

// One stroke of the logo: from cell (x1, y1) to cell (x2, y2), both ends included.
struct Stroke {
  int x1, y1, x2, y2;
};

// The logo's strokes in drawing order: horizontals left end first, verticals top end
// first, diagonals at 45 degrees; all within columns 5 to 70 and rows 5 to 15.
std::span<const Stroke> LogoStrokes();

// The three contact lines (code page 437), written at column 1 of rows 23, 24 and 25.
std::span<const std::string_view> ContactLines();

// Clears the screen, draws the logo and the contact lines in the current TextAttr, waits
// kSplashMs and clears the screen again; the cursor ends at (1, 1).
void ShowSplash();

// Draws `character` on every cell from (x1, y1) to (x2, y2), both ends included, one cell
// at a time from (x1, y1) on, when the line is horizontal, vertical or at exactly 45
// degrees; any other slope draws nothing. The cursor is moved to (x1, y1) first in any
// case, and after a drawn line stands one column right of the last cell drawn.
void DrawLine(int x1, int y1, int x2, int y2, uint8_t character);

}  // namespace pinsel
