/*
 * Drives the hot-zone menu with scripted mouse reports and keys, then reads the one cell in which
 * it answers. The menu loops until Esc, so scripts without Esc end in ScriptExhausted while it
 * waits, and those with Esc end with an exit code. Mouse reports carry 0-based cells, whereas the
 * zones and the click cases count from 1. Tests with several cases put a fresh terminal in place
 * for each, so no input is carried over.
 */
#include "programs/falter/falter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"

namespace falter {
namespace {

namespace keys = scripted::keys;
constexpr int kLeft = 1;

class FalterTest : public ::testing::Test {
 protected:
  // Set before any run, because the program looks for the mouse as it starts.
  FalterTest() { term.hasMouse = true; }

  // A click on the 1-based cell (col, row): the pointer comes there, the left button goes
  // down and up again.
  void Click(int col, int row) {
    term.AddMouse({0, col - 1, row - 1});
    term.AddMouse({kLeft, col - 1, row - 1});
    term.AddMouse({0, col - 1, row - 1});
  }
  // Runs the program to its end and returns the exit code.
  int RunToEnd() { return console::RunProgram(term, falter::Run); }
  // Runs the program until it waits for input the script does not hold.
  void RunUntilWait() {
    EXPECT_THROW(console::RunProgram(term, falter::Run), scripted::ScriptExhausted);
  }
  // Row 22, column 23, the cell the program moves to before each answer; it still holds the latest
  // one after the run.
  std::string Answer() {
    return std::string(1, static_cast<char>(console::Screen().cells[21][22].ch));
  }

  scripted::ScriptedTerminal term;
  scripted::TestFolder folder;
};

struct ClickCase {
  int col, row;
  const char* answer;
};

TEST_F(FalterTest, AClickAnswersWithTheZoneItHitCornersIncluded) {
  // Zone 1 is (7, 7) to (21, 9), zone 2 (49, 9) to (62, 11) and zone 3 (13, 13) to (21, 15). The
  // misses lie mostly one cell outside: (22, 9) is just right of zone 1, (17, 16) just below zone
  // 3.
  const ClickCase cases[] = {
      {7, 7, "1"},   {21, 9, "1"},  {14, 8, "1"},  {22, 9, "?"},  {6, 7, "?"},   {49, 9, "2"},
      {62, 11, "2"}, {62, 9, "2"},  {63, 11, "?"}, {49, 12, "?"}, {13, 13, "3"}, {21, 15, "3"},
      {13, 15, "3"}, {12, 13, "?"}, {17, 16, "?"}, {1, 1, "?"},   {80, 25, "?"},
  };
  for (const ClickCase& c : cases) {
    term = scripted::ScriptedTerminal();
    // The assignment replaces the whole terminal, including the setting made in the fixture's
    // constructor.
    term.hasMouse = true;
    Click(c.col, c.row);
    RunUntilWait();
    EXPECT_EQ(Answer(), c.answer) << "click on (" << c.col << ", " << c.row << ")";
  }
}

TEST_F(FalterTest, ADigitKeyAnswersItsZoneWhereverTheMouseStands) {
  struct Case {
    std::string key;
    const char* answer;
  };
  const Case cases[] = {
      {"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "?"}, {"0", "?"}, {keys::kF1, "?"}, {"a", "?"},
  };
  for (const Case& c : cases) {
    term = scripted::ScriptedTerminal();
    term.hasMouse = true;
    // Report (15, 13) is screen cell (16, 14). The key "1" must still answer 1 there, which shows
    // that the position does not count without a press.
    term.AddMouse({0, 15, 13});  // the pointer in zone 3, no button down
    term.AddKeys(c.key);
    RunUntilWait();
    EXPECT_EQ(Answer(), c.answer) << "key " << static_cast<int>(c.key.back());
  }
}

TEST_F(FalterTest, EscAloneAnswersQuestionMarkAndEndsWithExitCodeZero) {
  // The "2" is answered first, so the final "?" proves that Esc overwrites it: the loop writes its
  // answer before it tests for Esc.
  term.AddKeys("2");
  term.AddKeys(keys::kEsc);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(Answer(), "?");
  EXPECT_TRUE(term.Exhausted());
}

TEST_F(FalterTest, EscWithAClickInTheSamePollAnswersTheClickAndEnds) {
  // Cell (50, 10) lies in zone 2. The press decides the answer, while the Esc read with it still
  // ends the loop.
  Click(50, 10);
  term.AddKeys(keys::kEsc);
  EXPECT_EQ(RunToEnd(), 0);
  EXPECT_EQ(Answer(), "2");
}

TEST_F(FalterTest, AHeldButtonGivesNoSecondAnswerUntilReleasedAndPressedAgain) {
  // Pressed in zone 1 and dragged into zone 2 with the button held.
  term.AddMouse({0, 9, 7});
  term.AddMouse({kLeft, 9, 7});
  // Cell (56, 10) in zone 2; an answer of 2 would mean that the drag had counted as a new press.
  term.AddMouse({kLeft, 55, 9});
  RunUntilWait();
  EXPECT_EQ(Answer(), "1");

  term = scripted::ScriptedTerminal();
  term.hasMouse = true;
  term.AddMouse({0, 9, 7});
  term.AddMouse({kLeft, 9, 7});
  term.AddMouse({kLeft, 55, 9});
  // The release is what makes the following press count as a new one.
  term.AddMouse({0, 55, 9});
  term.AddMouse({kLeft, 55, 9});
  RunUntilWait();
  EXPECT_EQ(Answer(), "2");
}

TEST_F(FalterTest, WithoutAMaskFileTheScreenIsBlankApartFromTheAnswer) {
  Click(30, 20);
  term.AddKeys(keys::kEsc);
  EXPECT_EQ(RunToEnd(), 0);
  std::string want(25, '\n');
  // Index 21 follows 21 line ends, which is the start of row 22; 22 blanks then bring the mark to
  // column 23.
  want.insert(21, std::string(22, ' ') + "?");
  EXPECT_EQ(scripted::ScreenText(console::Screen()), want);
}

TEST_F(FalterTest, TheMaskStaysOnTheScreenWithTheLastAnswer) {
  // 80 x 25 cells of two bytes each, the character first and its attribute second.
  std::vector<char> mask(4000);
  for (int i = 0; i < 4000; i += 2) {
    mask[i] = '.';
    mask[i + 1] = 0x1E;
  }
  std::ofstream("falter.mas", std::ios::binary).write(mask.data(), 4000);
  term.AddKeys("3");
  term.AddKeys(keys::kEsc);
  EXPECT_EQ(RunToEnd(), 0);
  const auto& s = console::Screen();
  EXPECT_EQ(s.cells[0][0].ch, '.');
  EXPECT_EQ(s.cells[24][79].ch, '.');
  EXPECT_EQ(s.cells[24][79].attr, 0x1E);
  // Columns 22 and 24 are the neighbours of the answer cell and must keep the mask's points.
  EXPECT_EQ(s.cells[21][21].ch, '.');
  EXPECT_EQ(Answer(), "?");
  EXPECT_EQ(s.cells[21][23].ch, '.') << "only the answer cell is written";
}

TEST_F(FalterTest, WithoutAMouseTheKeysStillAnswer) {
  term.hasMouse = false;
  term.AddMouse({kLeft, 9, 7});  // a report that no driver passes on
  term.AddKeys("1");
  RunUntilWait();
  EXPECT_EQ(Answer(), "1");
  EXPECT_FALSE(term.mouseReporting);
}

TEST_F(FalterTest, ATerminalTooSmallStopsAtTheStartWithTheMessage) {
  // Too narrow for the 80-column text screen, so the video-mode check ends the program before it
  // waits for input.
  term.columns = 60;
  EXPECT_EQ(RunToEnd(), 0);
  // The cut counts bytes: the text has 43 characters, and "ä" takes two bytes in UTF-8, which
  // makes 44.
  EXPECT_EQ(scripted::RowText(console::Screen(), 1).substr(0, 44),
            "Dieses Programm läuft nicht in dem zur Zeit");
  EXPECT_TRUE(term.mouseReporting) << "the mouse starts before the video-mode check";
}

}  // namespace
}  // namespace falter
