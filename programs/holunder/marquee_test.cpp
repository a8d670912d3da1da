#include "programs/holunder/marquee.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"

namespace holunder {
namespace {

using Frame = scripted::ScriptedTerminal::Frame;

// A scripted terminal that keeps every presented frame: MoveText presents once per step,
// at the start of its pause, so the frames are the screens the user sees while waiting.
struct RecordingTerminal : scripted::ScriptedTerminal {
  RecordingTerminal() { keepFrames = true; }
};

// The 25 rows as text: the listed rows as given, every other row blank.
std::string Screen(const std::vector<std::pair<int, std::string>>& rows) {
  std::vector<std::string> lines(25);
  for (const auto& [r, text] : rows) lines[static_cast<size_t>(r - 1)] = text;
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

class MoveTextTest : public ::testing::Test {
 protected:
  void SetUp() override { console::Start(term); }
  RecordingTerminal term;
};

TEST_F(MoveTextTest, StepsLeaveTheTextAtTheLastColumnAndPauseOncePerStep) {
  struct Case {
    const char* name;
    int row, first, last;
    std::string text;
    int pause;
    std::string screen;  // after the call
    int steps;
    int cursorRowInPause;  // where each step leaves the cursor, at column 1
  };
  const std::string x80(80, 'x');
  const Case cases[] = {
      {"first column above the last: nothing", 5, 4, 3, "abc", 100, Screen({}), 0, 0},
      {"first column equal to the last: one step", 5, 4, 4, "abc", 100, Screen({{5, "    abc"}}), 1,
       6},
      {"the blank covers what the step before left", 3, 1, 3, "xyz", 7, Screen({{3, "   xyz"}}), 3,
       4},
      {"an empty text: only the blanks", 5, 2, 4, "", 10, Screen({}), 3, 6},
      {"past the right edge the text goes on at the next row", 2, 75, 75, "abcdefghij", 1,
       Screen({{2, std::string(74, ' ') + " abcde"}, {3, "fghij"}}), 1, 4},
      // The console moves the cursor to the next row as soon as column 80 is written, so
      // the line end then leaves a blank row below the text.
      {"a text ending at column 80 puts the cursor two rows down", 1, 1, 1, x80.substr(0, 79), 1,
       Screen({{1, " " + x80.substr(0, 79)}}), 1, 3},
      {"on the last row every step scrolls its copy up", 25, 1, 3, "ab", 5,
       Screen({{22, " ab"}, {23, "  ab"}, {24, "   ab"}}), 3, 25},
      {"a text longer than 255 characters is cut to 255", 1, 1, 1, std::string(300, 'a'), 0,
       Screen({{1, " " + std::string(79, 'a')},
               {2, std::string(80, 'a')},
               {3, std::string(80, 'a')},
               {4, std::string(16, 'a')}}),
       1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Start(term);
    term.frames.clear();
    const int64_t start = term.NowMs();
    MoveText(c.row, c.first, c.last, c.text, c.pause);
    EXPECT_EQ(scripted::ScreenText(console::Screen()), c.screen);
    ASSERT_EQ(term.frames.size(), static_cast<size_t>(c.steps)) << "one present per pause";
    for (int k = 0; k < c.steps; ++k) {
      const Frame& f = term.frames[static_cast<size_t>(k)];
      EXPECT_EQ(f.atMs - start, int64_t{k} * c.pause) << "step " << k;
      EXPECT_EQ(f.col, 1) << "step " << k;
      EXPECT_EQ(f.row, c.cursorRowInPause) << "step " << k;
    }
    EXPECT_EQ(term.NowMs() - start, int64_t{c.steps} * c.pause);
    if (c.steps == 0) {
      EXPECT_EQ(console::WhereX(), 1);
      EXPECT_EQ(console::WhereY(), 1) << "the cursor does not move without a step";
    }
  }
}

// On a row full of marks each step's blank shows: the marks from the first column on
// are gone, the rest stay, and the text is in the current TextAttr, the blanks too.
TEST_F(MoveTextTest, EachStepWritesItsBlankAndTextInTheCurrentAttribute) {
  for (auto& cell : console::Screen().cells[4]) cell = {'#', 0x07};
  console::TextColor(4);
  MoveText(5, 3, 6, "", 10);
  EXPECT_EQ(scripted::RowText(console::Screen(), 5), "##    " + std::string(74, '#'));
  MoveText(5, 3, 4, "ok", 10);
  EXPECT_EQ(scripted::RowText(console::Screen(), 5), "##  ok" + std::string(74, '#'));
  for (int c = 3; c <= 6; ++c) EXPECT_EQ(console::Screen().cells[4][c - 1].attr, 0x04) << c;
  EXPECT_EQ(console::Screen().cells[4][6].attr, 0x07) << "column 7 untouched";
}

// The steps show the text one column further right each time, with nothing behind it.
TEST_F(MoveTextTest, EveryPauseShowsTheTextOneColumnFurther) {
  MoveText(7, 2, 5, "Hallo", 50);
  ASSERT_EQ(term.frames.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    const int x = 2 + k;
    EXPECT_EQ(scripted::RowText(term.frames[static_cast<size_t>(k)].image, 7),
              std::string(static_cast<size_t>(x), ' ') + "Hallo" + std::string(75 - x, ' '))
        << "step at column " << x;
  }
}

// A row or column outside 0..255 or a negative pause, once MoveText uses it, ends the
// program with runtime error 201; the checks come before the value is used, so a bad
// pause shows the step's text first, but waits for nothing.
struct BadCase {
  const char* name;
  int row, first, last, pause;
  int code;
  int stepsShown;  // steps written before the end
};
const BadCase* current = nullptr;

void MoveCurrent() {
  MoveText(current->row, current->first, current->last, "abc", current->pause);
}

TEST_F(MoveTextTest, BadValuesEndWithRangeErrorWhenUsed) {
  const BadCase cases[] = {
      {"row -1", -1, 2, 4, 10, 201, 0},
      {"row 256", 256, 2, 4, 10, 201, 0},
      {"first column 256", 3, 256, 256, 10, 201, 0},
      {"first column -1", 3, -1, 4, 10, 201, 0},
      {"last column 256: fails at the step that reaches it", 3, 254, 256, 0, 201, 2},
      {"pause -1: after the first step's text", 3, 2, 4, -1, 201, 1},
      {"no step uses the values: no error", -1, 5, 4, -1, 0, 0},
      {"0 and 255 are in range, though off the screen", 255, 0, 0, 0, 0, 1},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    current = &c;
    RecordingTerminal t;
    console::ProgramEnd end{0, {}, {}};
    EXPECT_EQ(console::RunProgram(t, MoveCurrent, {}, &end), c.code);
    if (c.code != 0) {
      EXPECT_TRUE(end.report.starts_with("Runtime error 201 at ")) << end.report;
    }
    EXPECT_EQ(t.NowMs(), 0) << "no pause is waited";
    // Off-screen coordinates make GotoXY ignore the move, so count the copies, not places.
    const std::string text = scripted::ScreenText(console::Screen());
    int copies = 0;
    for (size_t at = text.find("abc"); at != std::string::npos; at = text.find("abc", at + 1))
      ++copies;
    EXPECT_EQ(copies, c.stepsShown) << text;
  }
}

// Each check reports its own place, and one fault always reads the same.
TEST_F(MoveTextTest, RowColumnAndPauseErrorsReportTheirOwnAddresses) {
  const BadCase cases[] = {
      {"row", -1, 2, 2, 0, 201, 0},
      {"column", 2, -1, 2, 0, 201, 0},
      {"pause", 2, 2, 2, -1, 201, 1},
  };
  std::set<std::string> reports;
  for (const BadCase& c : cases) {
    std::string first;
    for (int run = 0; run < 2; ++run) {
      current = &c;
      RecordingTerminal t;
      console::ProgramEnd end{0, {}, {}};
      console::RunProgram(t, MoveCurrent, {}, &end);
      if (run == 0) first = end.report;
      EXPECT_EQ(end.report, first) << c.name;
    }
    reports.insert(first);
  }
  EXPECT_EQ(reports.size(), 3u);
}

}  // namespace
}  // namespace holunder
