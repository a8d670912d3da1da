#include "mouse/mouse.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"

namespace mouse {
namespace {

using scripted::ScriptedTerminal;
namespace keys = scripted::keys;

constexpr int kLeft = 1;
constexpr int kRight = 2;

class MouseTest : public ::testing::Test {
 protected:
  // The console and the library started on a terminal with a mouse, or without one.
  void StartWith(bool withMouse) {
    term.hasMouse = withMouse;
    console::Start(term);
    Start();
  }
  void SetUp() override { StartWith(hasMouse); }

  bool hasMouse = true;

  // A press or a release at the 0-based cell (col, row), as the terminal reports it.
  void Mouse(int buttons, int col, int row) { term.AddMouse({buttons, col, row}); }
  // The pointer comes to the cell with no button down, then the left button goes down and
  // stays: a wait that reads it all at its start sees the buttons up first.
  void Press(int col, int row) {
    Mouse(0, col, row);
    Mouse(kLeft, col, row);
  }

  // With the script spent, WaitClickOrKey waits without a time limit (the scripted
  // terminal then ends the test's wait), never in timed polls that wake it while nothing
  // comes: the fake clock stands still.
  void ExpectAsleepUntilInput() {
    const int64_t before = term.NowMs();
    try {
      WaitClickOrKey();
      ADD_FAILURE() << "the wait ended with nothing to read";
    } catch (const scripted::ScriptExhausted& e) {
      EXPECT_NE(std::string(e.what()).find("waits for a key"), std::string::npos) << e.what();
    }
    EXPECT_EQ(term.NowMs(), before) << "timed polls moved the clock";
  }

  ScriptedTerminal term;
};

TEST(InRectTest, BoundsAreInsideAndTheCellsBeyondThemAreNot) {
  struct Case {
    int x, y;
    bool inside;
  };
  // The rectangle (7, 7) to (21, 9).
  const Case cases[] = {
      {7, 7, true},    {21, 9, true}, {7, 9, true},   {21, 7, true},
      {14, 8, true},   {6, 7, false}, {22, 9, false}, {7, 6, false},
      {21, 10, false}, {0, 0, false}, {-7, 8, false}, {14, -8, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InRect(static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), 7, 7, 21, 9), c.inside)
        << "(" << c.x << ", " << c.y << ")";
  }
}

TEST(InRectTest, ARectangleTurnedTheWrongWayHoldsNoPoint) {
  EXPECT_FALSE(InRect(10, 5, 12, 5, 8, 5));
  EXPECT_FALSE(InRect(10, 5, 10, 6, 10, 4));
  EXPECT_TRUE(InRect(10, 5, 10, 5, 10, 5)) << "one cell";
}

TEST_F(MouseTest, TerminalMouseIsADriverWithThreeButtonsThatReportsFromDetectOn) {
  EXPECT_EQ(MouseButtonCount, 3);
  EXPECT_TRUE(term.mouseReporting);
  term.mouseReporting = false;
  EXPECT_EQ(DetectMouse(), 3);
  EXPECT_TRUE(term.mouseReporting);
}

TEST_F(MouseTest, ReadMouseGivesTextCellsOneBasedInTheTextModes) {
  struct Case {
    bool monochrome;
    int col0, row0;
    int column, row;
  };
  const Case cases[] = {
      {false, 0, 0, 1, 1},
      {false, 79, 24, 80, 25},
      {true, 0, 0, 1, 1},
      {true, 79, 24, 80, 25},
      {false, 48, 8, 49, 9},
      // Beyond the 80x25 screen of a larger terminal: the driver keeps to the screen.
      {false, 120, 40, 80, 25},
  };
  for (const Case& c : cases) {
    term.monochrome = c.monochrome;
    Mouse(kLeft, c.col0, c.row0);
    int16_t buttons = -1, column = -1, row = -1;
    ReadMouse(buttons, column, row);
    EXPECT_EQ(buttons, kLeft) << "cell " << c.col0 << "," << c.row0;
    EXPECT_EQ(column, c.column) << "cell " << c.col0 << "," << c.row0;
    EXPECT_EQ(row, c.row) << "cell " << c.col0 << "," << c.row0;
  }
}

TEST_F(MouseTest, ReadMouseGivesDriverUnitsInAnyOtherMode) {
  term.columns = 79;  // too small for the text screen: not a text mode
  ASSERT_NE(console::GetVideoMode(), console::kVideoColor);
  Mouse(kRight, 3, 2);
  int16_t buttons = 0, column = 0, row = 0;
  ReadMouse(buttons, column, row);
  EXPECT_EQ(buttons, kRight);
  EXPECT_EQ(column, 24);
  EXPECT_EQ(row, 16);
}

TEST_F(MouseTest, ReadMouseKeepsTheButtonStateBetweenReports) {
  Mouse(kLeft, 5, 5);
  int16_t buttons = 0, column = 0, row = 0;
  ReadMouse(buttons, column, row);
  ReadMouse(buttons, column, row);
  EXPECT_EQ(buttons, kLeft) << "still held: no release came";
  EXPECT_EQ(column, 6);
}

TEST_F(MouseTest, ReleaseAndAQuickSecondClickInOneReadEndTheNextWait) {
  Press(9, 3);
  WaitClickOrKey();
  Mouse(0, 9, 3);
  Mouse(kLeft, 20, 7);
  Mouse(0, 20, 7);
  WaitClickOrKey();
  EXPECT_EQ(MouseButtons, kLeft);
  EXPECT_EQ(MouseColumn, 21);
  EXPECT_EQ(MouseRow, 8);
  EXPECT_EQ(LastKey, 0);
}

TEST_F(MouseTest, AButtonHeldThroughTheStartOfAWaitDoesNotEndIt) {
  Press(9, 3);
  WaitClickOrKey();
  ASSERT_EQ(MouseColumn, 10);
  // Still held and dragged, then released and pressed again elsewhere.
  Mouse(kLeft, 30, 6);
  Mouse(0, 30, 6);
  Mouse(kLeft, 40, 8);
  WaitClickOrKey();
  EXPECT_EQ(MouseButtons, kLeft);
  EXPECT_EQ(MouseColumn, 41);
  EXPECT_EQ(MouseRow, 9);
}

TEST_F(MouseTest, AKeyTypedWhileAButtonIsHeldWaitsForTheRelease) {
  Press(9, 3);
  WaitClickOrKey();
  term.AddKeys("5");
  // The button never comes up: the wait goes on, asleep until input comes, not spinning.
  ExpectAsleepUntilInput();
  EXPECT_TRUE(console::KeyPressed()) << "the key stays in the buffer";

  Mouse(0, 9, 3);
  WaitClickOrKey();
  EXPECT_EQ(LastKey, '5');
  EXPECT_EQ(MouseButtons, 0);
}

TEST_F(MouseTest, AWaitWithNothingToReadSleepsUntilInputComes) {
  ExpectAsleepUntilInput();
}

TEST_F(MouseTest, AClickAndAKeyInOnePollAreJudgedByThePosition) {
  Press(40, 20);
  WaitClickOrKey();
  Mouse(0, 40, 20);
  Mouse(kLeft, 6, 6);  // cell (7, 7)
  term.AddKeys(keys::kEsc);
  WaitClickOrKey();
  EXPECT_EQ(MouseButtons, kLeft);
  EXPECT_EQ(LastKey, 27);
  EXPECT_TRUE(HotZone(7, 7, 21, 9, '1'));
  EXPECT_FALSE(HotZone(49, 9, 62, 11, 27)) << "the key does not count beside a press";
}

TEST_F(MouseTest, AfterAKeyOnlyTheKeyCodeCountsWhereverTheMouseStands) {
  struct Case {
    std::string key;
    int code;
  };
  const Case cases[] = {
      {"1", 49}, {"2", 50}, {"9", 57}, {keys::kF1, 315}, {keys::kUp, 328}, {keys::kEsc, 27},
  };
  for (const Case& c : cases) {
    Mouse(0, 10, 7);  // the pointer inside the zone, no button down
    term.AddKeys(c.key);
    WaitClickOrKey();
    EXPECT_EQ(LastKey, c.code);
    EXPECT_EQ(MouseButtons, 0);
    EXPECT_TRUE(HotZone(1, 1, 1, 1, static_cast<int16_t>(c.code))) << c.code;
    EXPECT_FALSE(HotZone(7, 7, 21, 9, static_cast<int16_t>(c.code - 1))) << c.code;
  }
  // F1 is 256 + 59, not its scan code 59 (";").
  term.AddKeys(keys::kF1);
  WaitClickOrKey();
  EXPECT_FALSE(HotZone(1, 1, 80, 25, 59));
}

class NoDriverTest : public MouseTest {
 protected:
  NoDriverTest() { hasMouse = false; }
};

TEST_F(NoDriverTest, TheKeysStillWorkAndNoButtonIsEverDown) {
  EXPECT_EQ(MouseButtonCount, -1);
  EXPECT_FALSE(term.mouseReporting) << "no driver, no driver call";
  Mouse(kLeft, 10, 7);
  term.AddKeys("2");
  WaitClickOrKey();
  EXPECT_EQ(MouseButtons, 0);
  EXPECT_EQ(LastKey, '2');
  EXPECT_TRUE(HotZone(49, 9, 62, 11, '2'));
}

TEST_F(MouseTest, AFloodOfMotionKeepsTheOrderOfPressesAndReleases) {
  for (int i = 0; i < 1000; ++i) Mouse(0, i % 80, i % 25);
  Mouse(kLeft, 50, 10);
  for (int i = 0; i < 1000; ++i) Mouse(kLeft, i % 80, i % 25);  // a drag
  Mouse(0, 0, 0);
  WaitClickOrKey();
  EXPECT_EQ(MouseButtons, kLeft);
  EXPECT_EQ(MouseColumn, 51);
  EXPECT_EQ(MouseRow, 11);
  term.AddKeys("3");
  WaitClickOrKey();
  EXPECT_EQ(LastKey, '3') << "the drag and the release end no wait";
}

}  // namespace
}  // namespace mouse
