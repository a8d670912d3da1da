/*
 * Drives the console's operations against a scripted terminal and checks what they leave in the
 * screen image, the cursor, `TextAttr` and the terminal's counters. The console's state is shared
 * by the whole process, so the fixture calls `Start` before each test body. Cursor positions are
 * relative to the current window, whereas cells are checked at screen positions. Keys are queued
 * with `AddKeys` before a call that reads them. A runtime error arrives as a thrown `ProgramEnd`,
 * or as an exit code when the body runs under `RunProgram`.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/files.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"

namespace console {
namespace {

using scripted::RowText;
using scripted::ScriptedTerminal;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(term); }
  // Takes screen coordinates counted from 1, column first, while the cells are indexed from 0, row
  // first. A window does not shift them: in a window that starts at (10, 5), its cell (1, 1) is
  // `Ch(10, 5)`.
  uint8_t Ch(int col, int row) { return Screen().cells[row - 1][col - 1].ch; }
  uint8_t Attr(int col, int row) { return Screen().cells[row - 1][col - 1].attr; }
  ScriptedTerminal term;
};

TEST_F(ConsoleTest, StartsWithWholeScreenWindowAttributeSevenAndCursorHome) {
  EXPECT_EQ(TextAttr, 7);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  const Window w = CurrentWindow();
  EXPECT_EQ(w.x1, 1);
  EXPECT_EQ(w.y1, 1);
  EXPECT_EQ(w.x2, 80);
  EXPECT_EQ(w.y2, 25);
}

TEST_F(ConsoleTest, WriteTextUsesTextAttrAndAdvancesCursor) {
  TextAttr = 0x1E;
  GotoXY(5, 3);
  WriteText("Hallo");
  EXPECT_EQ(Ch(5, 3), 'H');
  EXPECT_EQ(Ch(9, 3), 'o');
  EXPECT_EQ(Attr(7, 3), 0x1E);
  EXPECT_EQ(WhereX(), 10);
  EXPECT_EQ(WhereY(), 3);
}

TEST_F(ConsoleTest, WritingPastTheRightEdgeGoesOnAtTheNextRow) {
  SetWindow(10, 5, 14, 8);
  // The window is five columns wide, so "abcde" fills its first row and "fg" starts the second.
  // The cursor ends at (3, 2) in the window, which is (12, 6) on the screen.
  WriteText("abcdefg");
  EXPECT_EQ(Ch(14, 5), 'e');
  EXPECT_EQ(Ch(10, 6), 'f');
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 2);
}

TEST_F(ConsoleTest, WritingTheBottomRightCellScrollsTheWindowUp) {
  SetWindow(1, 1, 80, 25);
  GotoXY(1, 1);
  WriteText("top");
  GotoXY(80, 25);
  // The cursor wraps as soon as the last cell is filled, not at the next write. The scroll
  // therefore happens within this call and carries the X itself up to row 24.
  WriteChar('X');
  EXPECT_EQ(Ch(1, 1), ' ') << "row 1 scrolled away";
  EXPECT_EQ(Ch(80, 24), 'X');
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 25);
}

TEST_F(ConsoleTest, ScrollingStaysInsideTheWindow) {
  GotoXY(1, 1);
  WriteText("outside");
  // Setting the window also moves the cursor to its top left, so "a" lands in screen row 10 and
  // not behind "outside".
  SetWindow(1, 10, 80, 12);
  WriteText("a");
  WriteLine();
  WriteText("b");
  WriteLine();
  WriteText("c");
  WriteLine();  // past the last row: the window scrolls
  EXPECT_EQ(Ch(1, 1), 'o');
  EXPECT_EQ(Ch(1, 10), 'b');
  EXPECT_EQ(Ch(1, 11), 'c');
  EXPECT_EQ(Ch(1, 12), ' ');
}

TEST_F(ConsoleTest, ControlCharactersActAsOnThePc) {
  SetWindow(5, 5, 20, 10);
  WriteText("ab");
  // Backspace only steps the cursor back from column 3 to 2; the X then replaces the "b" at screen
  // column 6.
  WriteChar(8);
  WriteChar('X');
  EXPECT_EQ(Ch(6, 5), 'X');
  WriteChar(13);
  EXPECT_EQ(WhereX(), 1);
  WriteChar(8);
  EXPECT_EQ(WhereX(), 1) << "backspace stops at the window's left edge";
  WriteChar(10);
  EXPECT_EQ(WhereY(), 2);
  EXPECT_EQ(WhereX(), 1);
  const int before = term.bells;
  WriteChar(7);
  EXPECT_EQ(term.bells, before + 1);
  EXPECT_EQ(WhereX(), 1) << "the bell moves nothing";
  // Screen cell (5, 6) is the window's (1, 2), where the cursor stood for the bell: it must not
  // leave a character there either.
  EXPECT_EQ(Ch(5, 6), ' ');
}

TEST_F(ConsoleTest, SetWindowIgnoresBadRectangles) {
  SetWindow(10, 10, 20, 20);
  // In turn: column 0, right before left, a column past 80, bottom above top, a row past 25. These
  // values all fit in a byte, so the call is ignored; a value such as 300 would end the program
  // with error 201.
  for (auto bad : {Window{0, 1, 10, 10}, Window{5, 1, 4, 10}, Window{1, 1, 81, 10},
                   Window{1, 5, 10, 4}, Window{1, 1, 10, 26}}) {
    SetWindow(bad.x1, bad.y1, bad.x2, bad.y2);
    EXPECT_EQ(CurrentWindow().x1, 10) << bad.x1 << "," << bad.y1 << "," << bad.x2 << "," << bad.y2;
    EXPECT_EQ(CurrentWindow().y2, 20);
  }
}

TEST_F(ConsoleTest, GotoXYOutsideTheWindowIsIgnored) {
  SetWindow(10, 10, 20, 15);
  GotoXY(3, 4);
  // The window has 11 columns and 6 rows, so 12 and 7 are the first values past its edges and 0
  // the last one before. The cursor must stay at (3, 4).
  GotoXY(12, 1);
  GotoXY(1, 7);
  GotoXY(0, 1);
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 4);
}

TEST_F(ConsoleTest, CoordinateOutsideAByteIsARangeError) {
  try {
    GotoXY(256, 1);
    FAIL() << "no runtime error";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 201);
    EXPECT_TRUE(end.report.starts_with("Runtime error 201 at ")) << end.report;
  }
  EXPECT_THROW(GotoXY(1, -1), ProgramEnd);
  EXPECT_THROW(TextColor(300), ProgramEnd);
}

TEST_F(ConsoleTest, RuntimeErrorReportHasSegmentAndOffset) {
  ProgramEnd end{0, {}, {}};
  const int code = RunProgram(
      term, [] { RunError(100); }, {}, &end);
  const std::string_view report = end.report;
  EXPECT_EQ(code, 100);
  // The address depends on the build, so only its width is checked. The length must match before
  // the report is indexed below: the prefix takes 21 characters and the segment four, which puts
  // the colon at index 25.
  ASSERT_EQ(report.size(), std::string("Runtime error 100 at 0000:0000").size()) << report;
  EXPECT_TRUE(report.starts_with("Runtime error 100 at ")) << report;
  EXPECT_EQ(report[25], ':');
}

// The address in a report is that of the call of the failing operation: two places that
// call one operation report two addresses, and one place reports the same on every run.
// An operation that reported a place of its own would give both places one address.
TEST_F(ConsoleTest, RuntimeErrorReportsTheAddressOfTheFailingCall) {
  struct Case {
    const char* what;
    void (*here)();
    void (*there)();  // the same operation failing at another place
    int code;         // of `here`
  } cases[] = {
      {"RunError", [] { RunError(100); }, [] { RunError(101); }, 100},
      {"RangeCheck", [] { RangeCheck(5, 0, 3); }, [] { RangeCheck(-1, 0, 3); }, 201},
      {"IoCheck", [] { IoCheck(kFileNotFound); }, [] { IoCheck(kDiskReadError); }, 2},
      {"GotoXY", [] { GotoXY(256, 1); }, [] { GotoXY(1, 256); }, 201},
      {"SetWindow", [] { SetWindow(1, 1, 80, 300); }, [] { SetWindow(-1, 1, 80, 25); }, 201},
      {"TextColor", [] { TextColor(256); }, [] { TextColor(-2); }, 201},
      {"TextBackground", [] { TextBackground(-1); }, [] { TextBackground(999); }, 201},
  };
  // Runs `body` as a program and returns what follows the last " at " of its report. Without that
  // marker it returns an empty string and the check fails.
  auto address = [&](void (*body)()) {
    ProgramEnd end{0, {}, {}};
    const int code = RunProgram(term, body, {}, &end);
    EXPECT_NE(code, 0);
    EXPECT_EQ(end.code, code);
    const size_t at = end.report.rfind(" at ");
    EXPECT_NE(at, std::string::npos) << end.report;
    return at == std::string::npos ? std::string() : std::string(end.report.substr(at + 4));
  };
  std::vector<std::string> seen;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string here = address(c.here), there = address(c.there);
    EXPECT_EQ(address(c.here), here) << "the same place run again";
    EXPECT_NE(here, there) << "two places of one operation";
    // Addresses must also differ between operations, so each pair is compared with those of all
    // earlier cases.
    for (const std::string& a : seen) {
      EXPECT_NE(here, a);
      EXPECT_NE(there, a);
    }
    seen.push_back(here);
    seen.push_back(there);
    ProgramEnd end{0, {}, {}};
    EXPECT_EQ(RunProgram(term, c.here, {}, &end), c.code);
    EXPECT_TRUE(end.report.starts_with("Runtime error " + std::to_string(c.code) + " at "))
        << end.report;
  }
}

TEST_F(ConsoleTest, HaltEndsTheProgramWithItsCode) {
  EXPECT_EQ(RunProgram(term, [] { Halt(3); }), 3);
  EXPECT_EQ(RunProgram(term, [] {}), 0);
}

TEST_F(ConsoleTest, ClearScreenAndClearEolUseTextAttr) {
  WriteText("xxxxxxxx");
  TextAttr = 0x4F;
  GotoXY(3, 1);
  ClearEol();
  EXPECT_EQ(Ch(2, 1), 'x');
  EXPECT_EQ(Ch(3, 1), ' ');
  EXPECT_EQ(Attr(80, 1), 0x4F);
  EXPECT_EQ(WhereX(), 3);
  // Columns 2 to 4 only: the cell at column 5 must keep attribute 7, which shows that clearing
  // stops at the window's edge.
  SetWindow(2, 2, 4, 4);
  ClearScreen();
  EXPECT_EQ(Attr(2, 2), 0x4F);
  EXPECT_EQ(Attr(5, 2), 7);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
}

TEST_F(ConsoleTest, InsertAndDeleteLineMoveRowsBelowTheCursor) {
  for (int r = 1; r <= 5; ++r) {
    GotoXY(1, r);
    WriteChar(static_cast<uint8_t>('0' + r));
  }
  SetWindow(1, 1, 80, 5);
  TextAttr = 0x1F;
  GotoXY(1, 2);
  // Rows 3 to 5 move up and row 5 becomes blank in the current attribute, giving 1, 3, 4, 5,
  // blank. The insert at row 1 then pushes that blank out at the bottom and brings the 5 back to
  // row 5.
  DeleteLine();
  EXPECT_EQ(Ch(1, 1), '1');
  EXPECT_EQ(Ch(1, 2), '3');
  EXPECT_EQ(Ch(1, 4), '5');
  EXPECT_EQ(Ch(1, 5), ' ');
  EXPECT_EQ(Attr(1, 5), 0x1F);
  GotoXY(1, 1);
  InsertLine();
  EXPECT_EQ(Ch(1, 1), ' ');
  EXPECT_EQ(Ch(1, 2), '1');
  EXPECT_EQ(Ch(1, 5), '5');
}

TEST_F(ConsoleTest, TextColorAndBackgroundSetTheirBits) {
  // The low four bits hold the text colour, the next three the background and the top bit
  // blinking. `TextColor` replaces colour and blinking: 20 is 16 + 4, so 0x17 becomes 0x94, while
  // 3 turns 0x97 into 0x13. `TextBackground` keeps the blink bit and uses three bits of its
  // argument: 12 counts as 4, so 0x8F becomes 0xCF.
  struct Case {
    uint8_t before;
    int color;
    bool background;
    uint8_t after;
  } cases[] = {
      {0x07, 14, false, 0x0E},
      {0x17, 4, false, 0x14},
      {0x17, 20, false, 0x94},
      {0x97, 3, false, 0x13},
      {0x07, 1, true, 0x17},
      {0x8F, 12, true, 0xCF},
      // The last colour without blinking and the first with it.
      {0x17, 15, false, 0x1F},
      {0x17, 16, false, 0x90},
  };
  for (const Case& c : cases) {
    TextAttr = c.before;
    if (c.background) {
      TextBackground(c.color);
    } else {
      TextColor(c.color);
    }
    // The cast makes the message show a number; a `uint8_t` would be printed as a character.
    EXPECT_EQ(TextAttr, c.after) << "attr " << int(c.before) << " color " << c.color
                                 << (c.background ? " background" : " foreground");
  }
}

TEST_F(ConsoleTest, WriteIntRightAlignsInItsField) {
  WriteInt(42, 7);
  WriteInt(-5);
  EXPECT_EQ(RowText(Screen(), 1).substr(0, 9), "     42-5");
}

TEST_F(ConsoleTest, ReadKeyGivesExtendedKeysInTwoHalves) {
  term.AddKeys("a" + scripted::keys::kDown);
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_TRUE(KeyPressed());
  // A 0 announces an extended key, and the caller has to read once more to get its scan code.
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(KeyPressed()) << "the scan code waits";
  EXPECT_EQ(ReadKey(), 80);
  EXPECT_FALSE(KeyPressed());
}

TEST_F(ConsoleTest, ReadKeyCodeCombinesTheHalves) {
  term.AddKeys(scripted::keys::kUp + scripted::keys::kPageDown + "\x1b" + scripted::keys::kF1);
  // An extended key is 256 plus its scan code: 256 + 72 = 328 for the up arrow. Esc has no second
  // half and stays 27, even with another key right behind it.
  EXPECT_EQ(ReadKeyCode(), 328);
  EXPECT_EQ(ReadKeyCode(), 337);
  EXPECT_EQ(ReadKeyCode(), 27);
  EXPECT_EQ(ReadKeyCode(), 315);
}

TEST_F(ConsoleTest, ReadKeyPresentsTheScreenBeforeWaiting) {
  WriteText("sichtbar");
  term.AddKeys("x");
  ReadKey();
  EXPECT_EQ(term.lastPresented.cells[0][0].ch, 's');
}

TEST_F(ConsoleTest, ReadLineEchoesAndTakesBackspace) {
  term.AddKeys("abx\bc" + scripted::keys::kLeft + "\r");
  EXPECT_EQ(ReadLine(), "abc");
  // The blank in column 4 shows that the left arrow was neither echoed nor taken into the line.
  EXPECT_EQ(RowText(Screen(), 1).substr(0, 4), "abc ");
  EXPECT_EQ(WhereY(), 2);
  EXPECT_EQ(WhereX(), 1);
}

// A line holds at most 255 characters, as a string does: what is typed beyond them is
// neither kept nor echoed.
TEST_F(ConsoleTest, ReadLineTakesAtMost255Characters) {
  term.AddKeys(std::string(300, 'x') + "\r");
  EXPECT_EQ(ReadLine(), std::string(255, 'x'));
  // 255 echoed from the top left: three full rows and 15 cells of the fourth.
  EXPECT_EQ(RowText(Screen(), 4).substr(0, 16), std::string(15, 'x') + " ");
  // Enter moves on from row 4. All 300 characters would have ended in row 4 as well, so it is the
  // check of the cells that proves the limit.
  EXPECT_EQ(WhereY(), 5);
}

TEST_F(ConsoleTest, DelayAdvancesTheClockAndKeepsKeys) {
  const int64_t t0 = term.NowMs();
  Delay(1800);
  EXPECT_EQ(term.NowMs() - t0, 1800);
  term.AddKeys("q");
  Delay(10);
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 'q');
}

TEST_F(ConsoleTest, ScriptThatRunsOutFailsInsteadOfHanging) {
  EXPECT_THROW(ReadKey(), scripted::ScriptExhausted);
}

// A body caught in a loop that draws and never asks for a key fails its test instead of
// holding it; one that draws and waits in turn may draw as long as it likes.
TEST(ScriptedTerminalTest, DrawingWithoutEverWaitingFailsTheTest) {
  scripted::ScriptedTerminal term;
  const terminal::ScreenImage image{};
  EXPECT_THROW(for (;;) term.Present(image, 0, 0, {}), scripted::ScriptExhausted);
  scripted::ScriptedTerminal waits;
  terminal::Event e;
  for (int i = 0; i < 300000; ++i) {
    waits.Present(image, 0, 0, {});
    // The terminal gives up on too many presents without a wait between them, not on their total.
    // Waiting once per 1000 keeps each run short while the total reaches 300000.
    if (i % 1000 == 0) waits.WaitEvent(e, 0);
  }
  EXPECT_EQ(waits.presents, 300000);
}

TEST_F(ConsoleTest, FullWidthLineMovesAreToldToTheTerminal) {
  SetWindow(1, 1, 80, 24);
  DeleteLine();
  DeleteLine();
  term.AddKeys("x");
  // Line moves reach the terminal when the screen is presented, which `ReadKey` does, so both
  // deletes are still pending here and can be merged.
  ReadKey();
  EXPECT_EQ(term.scrollMoves, 1) << "two deletes of one band merge into one move";
  SetWindow(2, 1, 80, 24);
  DeleteLine();
  term.AddKeys("x");
  ReadKey();
  EXPECT_EQ(term.scrollMoves, 1) << "a window narrower than the screen moves no terminal rows";
}

TEST_F(ConsoleTest, ProgramDirectoryEndsWithSlash) {
  Start(term, "/opt/suite/bin/flieders");
  // The slash is kept so that a file name can be appended directly. A program path without a slash
  // gives an empty string, not "./".
  EXPECT_EQ(ProgramDirectory(), "/opt/suite/bin/");
  Start(term, "flieders");
  EXPECT_EQ(ProgramDirectory(), "");
}

}  // namespace
}  // namespace console
