#include "terminal/last_image.h"

#include <algorithm>
#include <optional>

#include "cp437/cp437.h"

namespace terminal {

namespace {

constexpr uint8_t kBlankNul = 0;
constexpr uint8_t kBlankSpace = 32;
constexpr uint8_t kBlankNbsp = 255;

bool IsBlankGlyph(uint8_t ch) {
  return ch == kBlankNul || ch == kBlankSpace || ch == kBlankNbsp;
}

// The columns of a row up to its last one that shows something.
int UsedColumns(const ScreenCell (&row)[kColumns]) {
  int n = kColumns;
  while (n > 0 && ShowsNothing(row[n - 1])) --n;
  return n;
}

}  // namespace

bool ShowsNothing(ScreenCell cell) {
  return IsBlankGlyph(cell.ch) && (cell.attr & 0x70) == 0;
}

std::string LastImageBytes(const ScreenImage& image, int cursorRow, ColorMode mode, int columns) {
  int lastUsed = 0;
  for (int r = 0; r < kRows; ++r)
    if (UsedColumns(image.cells[r]) > 0) lastUsed = r + 1;
  if (lastUsed == 0) return {};
  const int rows = std::min(kRows, std::max(lastUsed, cursorRow));

  std::string out;
  for (int r = 0; r < rows; ++r) {
    const auto& row = image.cells[r];
    // Each row starts from the reset that ended the one before, or from whatever the
    // shell left: the first cell sets its attribute in full.
    std::optional<uint8_t> pen;
    // Every cell of the row, its blanks on black too: on a terminal with a light
    // background the PC's black stands as one block, as it stood on the PC's screen.
    const int cells = std::max(std::min(kColumns, columns), UsedColumns(row));
    for (int c = 0; c < cells; ++c) {
      if (pen != row[c].attr) {
        out += SgrChange(pen, row[c].attr, mode);
        pen = row[c].attr;
      }
      cp437::AppendUtf8(out, cp437::Cp437ToUnicode(row[c].ch));
    }
    // The reset comes before the line feed, so a line that scrolls the screen comes in
    // in the terminal's own colours, not in the last cell's background.
    out += "\x1b[0m\r\n";
  }
  return out;
}

}  // namespace terminal
