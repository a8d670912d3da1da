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
                SgrChange(kGrey, 0x10, ColorMode::k256) + " " + kRowEnd);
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
      // A row that shows nothing is an empty line; one with text ends in its "x".
      EXPECT_EQ(printed[r - 1].ends_with('x'), hasText) << "row " << r << ": " << printed[r - 1];
      if (!hasText) {
        EXPECT_EQ(printed[r - 1], "") << "row " << r;
      }
    }
  }
}

TEST(LastImage, ARowGoesOutInItsColoursAndGlyphsWithTrailingBlanksCut) {
  // Row 2: a brown frame corner and line, a gap of blanks, yellow on blue text with a
  // NUL and a face glyph in it, and blanks to the end of the row.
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
    const std::string want = std::string(kRowEnd) +  // row 1 shows nothing
                             SgrChange(std::nullopt, kBrown, mode) + "╔═" +
                             SgrChange(kBrown, kGrey, mode) + "   " +
                             SgrChange(kGrey, kYellowOnBlue, mode) + "Äb ☺" + kRowEnd;
    EXPECT_EQ(LastImageBytes(image, 1, mode), want);
  }
}

TEST(LastImage, TrailingCellsThatShowSomethingStay) {
  struct Case {
    const char* what;
    ScreenCell last;  // the cell in column 80
    bool kept;
  };
  const Case cases[] = {
      {"a letter", {'z', kGrey}, true},
      {"a blank on blue", {' ', 0x10}, true},
      {"a full block", {0xDB, kGrey}, true},
      {"a blank on black", {' ', 0x0E}, false},
      {"a 255 byte on black", {255, kGrey}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenImage image = Blank();
    Put(image, 1, 1, "a", kGrey);
    image.cells[0][kColumns - 1] = c.last;
    const std::vector<std::string> printed = PrintedRows(LastImageBytes(image, 1, ColorMode::k16));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].find(std::string(78, ' ')) != std::string::npos, c.kept) << printed[0];
  }
}

}  // namespace
}  // namespace terminal
