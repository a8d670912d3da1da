/*
 * Tests line drawing, the logo's stroke table and the start screen by reading back screen images
 * from a console that runs on a scripted terminal. The fixture starts the console, a test draws,
 * and the marked cells are compared with sets written out by hand. The stroke table and the
 * contact lines are also checked as plain data, without a console. ShowSplash has cleared its
 * picture by the time it returns, so an action queued on the terminal beforehand copies the image
 * and the clock during the pause.
 */
#include "programs/pinsel/splash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"

namespace pinsel {
namespace {

using Cell = std::pair<int, int>;  // (column, row)

// The cells of the image that do not hold a blank.
std::set<Cell> Marked(const console::ScreenImage& image) {
  std::set<Cell> marked;
  // Columns and rows count from 1, as in GotoXY, while the cells array counts from 0 and takes the
  // row first.
  for (int y = 1; y <= console::kRows; ++y)
    for (int x = 1; x <= console::kColumns; ++x)
      if (image.cells[y - 1][x - 1].ch != ' ') marked.insert({x, y});
  return marked;
}

// The cells from one end towards the other, one step in each direction at a time, as
// many steps as the longer side; for a straight or 45-degree stroke these are its cells.
std::vector<Cell> Walk(const Stroke& s) {
  auto sign = [](int d) { return (d > 0) - (d < 0); };
  const int sx = sign(s.x2 - s.x1), sy = sign(s.y2 - s.y1);
  // For the stroke (21, 5)-(15, 11) the signs are -1 and 1 and there are 6 steps, which gives
  // seven cells. A stroke of one cell has 0 steps and still yields that cell.
  const int steps = std::max(std::abs(s.x2 - s.x1), std::abs(s.y2 - s.y1));
  std::vector<Cell> cells;
  for (int i = 0; i <= steps; ++i) cells.push_back({s.x1 + i * sx, s.y1 + i * sy});
  return cells;
}

class SplashTest : public ::testing::Test {
 protected:
  // The console has to be started on this test's terminal before the test body draws. GoogleTest
  // builds a new fixture for each test, so the terminal is new as well.
  void SetUp() override { console::Start(term); }
  scripted::ScriptedTerminal term;
};

struct LineCase {
  Stroke ends;
  std::set<Cell> cells;
  Cell cursor;  // one column right of the cell drawn last
};

TEST_F(SplashTest, DrawLineFillsEveryCellFromTheFirstEndToTheSecond) {
  const std::set<Cell> row20 = {{10, 20}, {11, 20}, {12, 20}, {13, 20}};
  const std::set<Cell> column30 = {{30, 18}, {30, 19}, {30, 20}, {30, 21}, {30, 22}};
  const std::set<Cell> rising = {{60, 22}, {61, 21}, {62, 20}, {63, 19}, {64, 18}};
  const std::set<Cell> falling = {{20, 5}, {21, 6}, {22, 7}, {23, 8}};
  // Each line appears in both directions with the same set of cells; only the cursor tells them
  // apart. Row 20 ends at column 14 drawn rightwards, but at 11 drawn leftwards, because the last
  // cell is then column 10.
  const LineCase cases[] = {
      {{10, 20, 13, 20}, row20, {14, 20}},    {{13, 20, 10, 20}, row20, {11, 20}},
      {{30, 18, 30, 22}, column30, {31, 22}}, {{30, 22, 30, 18}, column30, {31, 18}},
      {{60, 22, 64, 18}, rising, {65, 18}},   {{64, 18, 60, 22}, rising, {61, 22}},
      {{20, 5, 23, 8}, falling, {24, 8}},     {{23, 8, 20, 5}, falling, {21, 5}},
      {{9, 9, 9, 9}, {{9, 9}}, {10, 9}},
  };
  for (const LineCase& c : cases) {
    const Stroke& e = c.ends;
    SCOPED_TRACE(::testing::Message()
                 << "DrawLine(" << e.x1 << ", " << e.y1 << ", " << e.x2 << ", " << e.y2 << ")");
    // Without this, the cells of the previous case would still be marked and the sets would
    // differ.
    console::ClearScreen();
    DrawLine(e.x1, e.y1, e.x2, e.y2, kFullBlock);
    EXPECT_EQ(Marked(console::Screen()), c.cells);
    // Marked only tells blank from not blank, so the character itself is checked here; the literal
    // also pins the value of kFullBlock.
    for (const auto& [x, y] : c.cells) EXPECT_EQ(console::Screen().cells[y - 1][x - 1].ch, 219);
    EXPECT_EQ((Cell{console::WhereX(), console::WhereY()}), c.cursor);
  }
}

TEST_F(SplashTest, DrawLineOfAnyOtherSlopeDrawsNothingAndLeavesTheCursorAtTheFirstEnd) {
  // The first four cases cover the four diagonal directions with 2 columns to 1 row; the last two
  // are steep, with 2 columns to 6 rows.
  const Stroke cases[] = {
      {2, 2, 4, 3}, {4, 3, 2, 2}, {2, 3, 4, 2}, {4, 2, 2, 3}, {10, 10, 12, 16}, {12, 16, 10, 10},
  };
  for (const Stroke& e : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "DrawLine(" << e.x1 << ", " << e.y1 << ", " << e.x2 << ", " << e.y2 << ")");
    console::ClearScreen();
    DrawLine(e.x1, e.y1, e.x2, e.y2, kFullBlock);
    EXPECT_TRUE(Marked(console::Screen()).empty());
    // DrawLine moves the cursor before it looks at the slope, so the move shows even when no cell
    // is written.
    EXPECT_EQ((Cell{console::WhereX(), console::WhereY()}), (Cell{e.x1, e.y1}));
  }
}

TEST_F(SplashTest, DrawLineWritesTheGivenCharacterInTheCurrentAttribute) {
  console::TextAttr = 0x1E;
  DrawLine(3, 4, 5, 4, 'x');
  for (int x = 3; x <= 5; ++x) {
    EXPECT_EQ(console::Screen().cells[3][x - 1].ch, 'x');
    EXPECT_EQ(console::Screen().cells[3][x - 1].attr, 0x1E);
  }
}

TEST(SplashLogo, HasTwentySevenStrokesOfTheRightKindsAndDirections) {
  const auto strokes = LogoStrokes();
  ASSERT_EQ(strokes.size(), 27u);
  int horizontal = 0, vertical = 0, downRight = 0, downLeft = 0, upRight = 0, upLeft = 0;
  for (const Stroke& s : strokes) {
    SCOPED_TRACE(::testing::Message()
                 << "stroke (" << s.x1 << ", " << s.y1 << ")-(" << s.x2 << ", " << s.y2 << ")");
    const int dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    // A stroke of a single cell has dx and dy both 0, fits none of the three kinds and ends in the
    // failure branch.
    if (dy == 0 && dx > 0) {
      ++horizontal;
    } else if (dx == 0 && dy > 0) {
      ++vertical;
    } else if (dx != 0 && std::abs(dx) == std::abs(dy)) {
      if (dx > 0 && dy > 0) ++downRight;
      if (dx < 0 && dy > 0) ++downLeft;
      if (dx > 0 && dy < 0) ++upRight;
      if (dx < 0 && dy < 0) ++upLeft;
    } else {
      ADD_FAILURE() << "neither a horizontal given left end first, a vertical given top end "
                       "first, nor a 45-degree diagonal";
    }
    for (int x : {s.x1, s.x2}) {
      EXPECT_GE(x, 5);
      EXPECT_LE(x, 70);
    }
    for (int y : {s.y1, s.y2}) {
      EXPECT_GE(y, 5);
      EXPECT_LE(y, 15);
    }
  }
  // The six counts add up to the 27 strokes: 14 + 7 + 2 + 2 + 1 + 1.
  EXPECT_EQ(horizontal, 14);
  EXPECT_EQ(vertical, 7);
  EXPECT_EQ(downRight, 2);
  EXPECT_EQ(downLeft, 2);
  EXPECT_EQ(upRight, 1);
  EXPECT_EQ(upLeft, 1);
}

TEST(SplashLogo, ContactLinesFitOnARow) {
  ASSERT_EQ(ContactLines().size(), 3u);
  for (std::string_view line : ContactLines()) {
    EXPECT_FALSE(line.empty());
    // The size counts code page 437 bytes, one to a cell. Staying below 80 keeps the text on row
    // 25 out of the last column.
    EXPECT_LT(line.size(), 80u) << line;
  }
}

class ShowSplashTest : public SplashTest {
 protected:
  // Runs ShowSplash and keeps what the screen showed while it waited.
  void Run() {
    // Must be queued before the call, since ShowSplash returns only after the pause and the second
    // clearing.
    term.AddAction([this] {
      shown = term.lastPresented;
      shownAtMs = term.NowMs();
    });
    ShowSplash();
  }
  console::ScreenImage shown{};
  // Stays -1 if the action never runs, which the tests' checks on the time then expose.
  int64_t shownAtMs = -1;
};

TEST_F(ShowSplashTest, ShowsTheWordInBlockLettersAndTheContactLinesWhileItWaits) {
  console::TextAttr = 0x1E;
  Run();
  ASSERT_EQ(shownAtMs, 0) << "the screen was not presented before the pause";
  const std::string text = scripted::ScreenText(shown);
  // Compares rows 1 to 22: the first contact line starts at column 1 of row 23, so the text before
  // it ends with a line break.
  EXPECT_EQ(text.substr(0, text.find("Textmodus")), R"(



      █████         ██        █      █████  ███████  ███████  █████
      █    █       █  █       █      █         █        █     █
      █    █      █    █      █      █         █        █     █
      █████      █      █     █      ████      █        █     ████
      █         ██████████    █      █         █        █     █
      █        █          █   █      █         █        █     █
      █       █            █  █████  █████     █        █     █████

      █                                                           █
       █                                                         █
        █████████████████████████████████████████████████████████







)") << text;
  // The text above shows the shape; this checks the raw character and attribute of every stroke
  // cell, found by Walk independently of DrawLine.
  for (const Stroke& s : LogoStrokes())
    for (const auto& [x, y] : Walk(s)) {
      EXPECT_EQ(shown.cells[y - 1][x - 1].ch, kFullBlock) << "(" << x << ", " << y << ")";
      EXPECT_EQ(shown.cells[y - 1][x - 1].attr, 0x1E) << "(" << x << ", " << y << ")";
    }
  for (int k = 0; k < 3; ++k) {
    const std::string_view line = ContactLines()[k];
    const console::ScreenCell* row = shown.cells[22 + k];
    // Covers the full row, so leftovers behind the text would fail too. The cast keeps bytes such
    // as 0x81 from turning negative where char is signed.
    for (int x = 0; x < console::kColumns; ++x)
      EXPECT_EQ(row[x].ch, x < static_cast<int>(line.size()) ? static_cast<uint8_t>(line[x]) : ' ')
          << "row " << 23 + k << ", column " << x + 1;
  }
  EXPECT_NE(scripted::RowText(shown, 23).find("Textmodus-Kurs"), std::string::npos);
  EXPECT_NE(scripted::RowText(shown, 24).find("Version 1.0"), std::string::npos);
  // RowText gives readable text, so the cell holding 0x81 is expected as ü here.
  EXPECT_NE(scripted::RowText(shown, 25).find("Menüpunkt \"Hilfe\""), std::string::npos);
  EXPECT_NE(scripted::RowText(shown, 25).find("bild_def.dok"), std::string::npos);
}

TEST_F(ShowSplashTest, WaitsEighteenHundredMillisecondsThenLeavesABlankScreen) {
  console::TextAttr = 0x1E;
  // Puts the cursor away from (1, 1), so that its final position must come from ShowSplash.
  console::GotoXY(40, 12);
  Run();
  EXPECT_EQ(term.NowMs() - shownAtMs, 1800);
  EXPECT_TRUE(term.Exhausted());
  for (const auto& row : console::Screen().cells)
    for (const console::ScreenCell& cell : row) {
      ASSERT_EQ(cell.ch, ' ');
      // Blank cells carry an attribute too: clearing fills them with the current TextAttr.
      ASSERT_EQ(cell.attr, 0x1E);
    }
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 1);
  EXPECT_EQ(console::TextAttr, 0x1E);
}

}  // namespace
}  // namespace pinsel
