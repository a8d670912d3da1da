#include "terminal/last_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace terminal {
namespace {

constexpr uint8_t kGrey = 0x07;
constexpr uint8_t kBrown = 0x06;
constexpr uint8_t kYellowOnBlue = 0x1E;
constexpr const char* kRowEnd = "\x1b[0m\r\n";

// A screen as a program leaves it after clearing: blanks in light grey on black.
ScreenImage Blank(uint8_t ch = ' ', uint8_t attr = kGrey) {
  ScreenImage image;
  for (auto& row : image.cells)
    for (auto& cell : row) cell = {ch, attr};
  return image;
}

// Writes code page 437 bytes into row `row`, from column `col` (both 1-based).
void Put(ScreenImage& image, int row, int col, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i)
    image.cells[row - 1][col - 1 + static_cast<int>(i)] = {static_cast<uint8_t>(text[i]), attr};
}

// The printed rows without their ends; fails the test when the bytes do not end a row.
std::vector<std::string> PrintedRows(const std::string& bytes) {
  std::vector<std::string> rows;
  const std::string end = kRowEnd;
  size_t from = 0;
  for (size_t at = bytes.find(end); at != std::string::npos; at = bytes.find(end, from)) {
    rows.push_back(bytes.substr(from, at - from));
    from = at + end.size();
  }
  EXPECT_EQ(from, bytes.size()) << "bytes after the last row end: " << bytes.substr(from);
  return rows;
}

TEST(LastImage, AnImageThatShowsNothingPrintsNothingWhereverTheCursorIs) {
  struct Case {
    const char* what;
    uint8_t ch;
    uint8_t attr;
  };
  const Case cases[] = {
      {"spaces in light grey", ' ', kGrey},
      {"NUL bytes", 0, kGrey},
      {"255 bytes", 255, kGrey},
      {"spaces in a bright foreground", ' ', 0x0F},
      {"spaces blinking on black", ' ', 0x8E},
      {"spaces black on black", ' ', 0x00},
  };
  for (const Case& c : cases) {
    for (int cursorRow : {1, 12, 25}) {
      SCOPED_TRACE(std::string(c.what) + ", cursor on row " + std::to_string(cursorRow));
      EXPECT_EQ(LastImageBytes(Blank(c.ch, c.attr), cursorRow, ColorMode::k256), "");
    }
  }
}

TEST(LastImage, ABlankWithABackgroundShowsAndIsPrinted) {
  ScreenImage image = Blank();
  image.cells[0][3] = {' ', 0x10};  // row 1, column 4: blue background
  EXPECT_FALSE(ShowsNothing(image.cells[0][3]));
  EXPECT_EQ(LastImageBytes(image, 1, ColorMode::k256),
            SgrChange(std::nullopt, kGrey, ColorMode::k256) + "   " +
                SgrChange(kGrey, 0x10, ColorMode::k256) + " " +
                SgrChange(0x10, kGrey, ColorMode::k256) + std::string(76, ' ') + kRowEnd);
}

// A printed row without its attribute changes: what it shows, cell by cell.
std::string Glyphs(const std::string& row) {
  std::string out;
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i] != '\x1b') {
      out += row[i];
      continue;
    }
    while (i < row.size() && row[i] != 'm') ++i;
  }
  return out;
}

// The cells a printed row holds: its UTF-8 characters.
size_t Cells(const std::string& row) {
  const std::string glyphs = Glyphs(row);
  return static_cast<size_t>(std::count_if(glyphs.begin(), glyphs.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

TEST(LastImage, PrintsDownToTheLastRowShownOrTheCursorRowWhicheverIsLower) {
  struct Case {
    std::vector<int> rowsWithText;
    int cursorRow;
    int rowsPrinted;
  };
  const Case cases[] = {
      {{1}, 1, 1},   {{1}, 5, 5},   {{3, 7}, 2, 7}, {{3, 7}, 7, 7}, {{3, 7}, 8, 8},
      {{25}, 1, 25}, {{2}, 25, 25}, {{1}, 0, 1},    {{1}, 40, 25},  {{10, 11, 12}, 11, 12},
  };
  const std::string pen = SgrChange(std::nullopt, kGrey, ColorMode::k256);
  for (const Case& c : cases) {
    ScreenImage image = Blank();
    std::string rows;
    for (int r : c.rowsWithText) {
      Put(image, r, 1, "x", kGrey);
      rows += std::to_string(r) + " ";
    }
    SCOPED_TRACE("text on rows " + rows + "cursor on row " + std::to_string(c.cursorRow));
    const std::vector<std::string> printed =
        PrintedRows(LastImageBytes(image, c.cursorRow, ColorMode::k256));
    ASSERT_EQ(printed.size(), static_cast<size_t>(c.rowsPrinted));
    for (int r = 1; r <= c.rowsPrinted; ++r) {
      const bool hasText =
          std::find(c.rowsWithText.begin(), c.rowsWithText.end(), r) != c.rowsWithText.end();
      // A row that shows nothing is 80 blanks in its grey on black; one with text starts
      // with its "x".
      EXPECT_EQ(printed[r - 1], pen + (hasText ? "x" : " ") + std::string(79, ' ')) << "row " << r;
    }
  }
}

TEST(LastImage, ARowGoesOutInFullInItsColoursAndGlyphs) {
  // Row 2: a brown frame corner and line, a gap of blanks, yellow on blue text with a
  // NUL and a face glyph in it, and blanks to the end of the row, all of them printed.
  ScreenImage image = Blank();
  Put(image, 2, 1, "\xC9\xCD", kBrown);
  Put(image, 2, 6,
      std::string("\x8E"
                  "b\0\x01",
                  4),
      kYellowOnBlue);
  for (ColorMode mode :
       {ColorMode::kMono, ColorMode::k8, ColorMode::k16, ColorMode::k256, ColorMode::kTrue}) {
    SCOPED_TRACE("colour mode " + std::to_string(static_cast<int>(mode)));
    const std::string want = SgrChange(std::nullopt, kGrey, mode) + std::string(80, ' ') +
                             kRowEnd +  // row 1 shows nothing, and is printed in full
                             SgrChange(std::nullopt, kBrown, mode) + "╔═" +
                             SgrChange(kBrown, kGrey, mode) + "   " +
                             SgrChange(kGrey, kYellowOnBlue, mode) + "Äb ☺" +
                             SgrChange(kYellowOnBlue, kGrey, mode) + std::string(71, ' ') + kRowEnd;
    EXPECT_EQ(LastImageBytes(image, 1, mode), want);
  }
}

// A terminal narrower than the screen would wrap a row's last blanks into a line of
// their own: a row stops at its edge, unless what it shows goes on past it.
TEST(LastImage, OnANarrowerTerminalARowStopsAtItsEdgeUnlessItShowsMore) {
  struct Case {
    int columns;
    int textEnd;  // the last column of the row's text
    size_t cells;
  };
  const Case cases[] = {
      {79, 10, 79}, {79, 80, 80}, {60, 45, 60}, {60, 70, 70}, {120, 10, 80}, {80, 10, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns, text to column " +
                 std::to_string(c.textEnd));
    ScreenImage image = Blank();
    Put(image, 1, 1, std::string(static_cast<size_t>(c.textEnd), 'x'), kGrey);
    const std::vector<std::string> printed =
        PrintedRows(LastImageBytes(image, 2, ColorMode::k16, c.columns));
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(Cells(printed[0]), c.cells);
    EXPECT_EQ(Cells(printed[1]), std::min<size_t>(80, static_cast<size_t>(c.columns)));
  }
}

TEST(LastImage, EveryCellOfAPrintedRowIsPrintedBlanksOnBlackToo) {
  struct Case {
    const char* what;
    ScreenCell last;  // the cell in column 80
    const char* shown;
  };
  const Case cases[] = {
      {"a letter", {'z', kGrey}, "z"},
      {"a blank on blue", {' ', 0x10}, " "},
      {"a full block", {0xDB, kGrey}, "█"},
      {"a blank on black", {' ', 0x0E}, " "},
      {"a 255 byte on black", {255, kGrey}, "\u00A0"},
      {"a NUL byte on black", {0, kGrey}, " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenImage image = Blank();
    Put(image, 1, 1, "a", kGrey);
    image.cells[0][kColumns - 1] = c.last;
    const std::vector<std::string> printed = PrintedRows(LastImageBytes(image, 1, ColorMode::k16));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(Cells(printed[0]), static_cast<size_t>(kColumns)) << printed[0];
    EXPECT_EQ(Glyphs(printed[0]), "a" + std::string(78, ' ') + c.shown) << printed[0];
  }
}

}  // namespace
}  // namespace terminal
