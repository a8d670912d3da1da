// falter in a real pseudo-terminal with the mouse as xterm reports it: SGR and old-encoding
// clicks on the zones of the shipped mask, a drag, a held button, and input that is broken,
// oversized or a flood, which must neither crash nor hang the program.
#include <signal.h>

#include <filesystem>
#include <string>

#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kAnswerColumn = 23;
constexpr int kAnswerRow = 22;

// Reports for the 1-based cell (col, row), as xterm sends them.
std::string SgrPress(int col, int row, int b = 0) {
  return "\x1b[<" + std::to_string(b) + ";" + std::to_string(col) + ";" + std::to_string(row) + "M";
}
std::string SgrRelease(int col, int row, int b = 0) {
  return "\x1b[<" + std::to_string(b) + ";" + std::to_string(col) + ";" + std::to_string(row) + "m";
}
std::string SgrClick(int col, int row) {
  return SgrPress(col, row) + SgrRelease(col, row);
}
std::string OldReport(int b, int col, int row) {
  return std::string("\x1b[M") + static_cast<char>(32 + b) + static_cast<char>(32 + col) +
         static_cast<char>(32 + row);
}
constexpr int kOldRelease = 3;

class FalterOnRealTerminal : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(SUITE_DATA_DIR) / "falter.mas", dir.path / "falter.mas");
    StartOptions o;
    o.path = FALTER_PATH;
    o.cwd = dir.path;
    ASSERT_TRUE(Start(s, o));
    ASSERT_TRUE(WaitForText(s, 19, "Feld anklicken oder Ziffer 1, 2, 3 tippen; Esc beendet"));
    ASSERT_TRUE(WaitFor(
        s, [](const Session& x) { return x.props.mouse != 0; }, "mouse reporting on"));
  }

  std::string Answer() { return CellAt(s, kAnswerColumn, kAnswerRow).text; }
  // Sends the input and waits for the answer cell to show `answer`. A marker key first
  // clears it to "?" so that a repeated answer is seen as new.
  testing::AssertionResult Answers(const std::string& input, const std::string& answer) {
    Send(s, "x");
    if (auto r = WaitFor(
            s, [this](const Session&) { return Answer() == "?"; }, "answer ?");
        !r)
      return r;
    Send(s, input);
    return WaitFor(
        s, [&](const Session&) { return Answer() == answer; }, "answer " + answer);
  }
  void EndWithEsc() {
    SendKey(s, Key::kEsc);
    ASSERT_EQ(WaitExit(s), Exited(0)) << Dump(s);
    EXPECT_TRUE(TerminalRestored(s));
  }

  TempDir dir;
  Session s;
};

TEST_F(FalterOnRealTerminal, SgrClicksOnTheZonesAndTheirCornersAnswerTheirNumbers) {
  EXPECT_EQ(Row(s, 8), "      │ 1 Auskunft  │");
  struct Case {
    int col, row;
    const char* answer;
  };
  const Case cases[] = {
      {7, 7, "1"},   {21, 9, "1"}, {49, 9, "2"},  {62, 11, "2"}, {13, 13, "3"},
      {21, 15, "3"}, {22, 9, "?"}, {12, 13, "?"}, {80, 25, "?"},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(Answers(SgrClick(c.col, c.row), c.answer)) << c.col << "," << c.row;
  EndWithEsc();
  EXPECT_EQ(Answer(), "?") << "the mask and the last answer stay on the screen";
  EXPECT_EQ(Row(s, 22), "             Gewählt: ?");
}

TEST_F(FalterOnRealTerminal, OldEncodingClicksAnswerToo) {
  EXPECT_TRUE(Answers(OldReport(0, 7, 7) + OldReport(kOldRelease, 7, 7), "1"));
  EXPECT_TRUE(Answers(OldReport(0, 62, 11) + OldReport(kOldRelease, 62, 11), "2"));
  EXPECT_TRUE(Answers(OldReport(0, 21, 15) + OldReport(kOldRelease, 21, 15), "3"));
  EndWithEsc();
}

// Ended by a signal while it waits for a click, falter gives the mouse back too: the shell
// gets no reports of the clicks that follow.
TEST_F(FalterOnRealTerminal, ASignalWhileItWaitsForAClickTurnsTheMouseReportsOff) {
  Signal(s, SIGTERM);
  ASSERT_EQ(WaitExit(s), KilledBy(SIGTERM)) << Dump(s);
  EXPECT_TRUE(TerminalRestored(s));
}

TEST_F(FalterOnRealTerminal, CtrlCWhileItWaitsForAClickTurnsTheMouseReportsOff) {
  Send(s, "\x03");
  ASSERT_EQ(WaitExit(s), KilledBy(SIGINT)) << Dump(s);
  EXPECT_TRUE(TerminalRestored(s));
}

// A click reported right behind the Esc that ends falter, while it gives the terminal back,
// is not left for the shell to read as typed text: a reader started after falter on the
// same terminal gets nothing.
TEST(FalterAndTheShell, AClickRightAfterEscIsNotLeftForTheShell) {
  TempDir dir;
  fs::copy_file(fs::path(SUITE_DATA_DIR) / "falter.mas", dir.path / "falter.mas");
  StartOptions o;
  o.path = "/bin/sh";
  o.args = {"-c", "\"$0\"; stty raw -echo min 0 time 5; od -An -c; echo ENDE", FALTER_PATH};
  o.cwd = dir.path;
  Session s;
  ASSERT_TRUE(Start(s, o));
  ASSERT_TRUE(WaitFor(
      s, [](const Session& x) { return x.props.mouse != 0; }, "mouse reporting on"));
  // The reports a terminal still sends while falter turns the mouse off.
  Send(s, "\x1b");
  ASSERT_TRUE(WaitFor(
      s, [](const Session& x) { return x.props.mouse == 0; }, "mouse reporting off"));
  Send(s, SgrClick(30, 10) + SgrClick(31, 10));
  ASSERT_TRUE(WaitExit(s).has_value()) << Dump(s);
  const std::string text = ScreenText(s);
  const size_t end = text.find("ENDE");
  ASSERT_NE(end, std::string::npos) << text;
  EXPECT_EQ(text.find('<'), std::string::npos) << "a report reached the shell:\n" << text;
}

TEST_F(FalterOnRealTerminal, DigitKeysAnswerAndEscEnds) {
  EXPECT_TRUE(Answers("2", "2"));
  EXPECT_TRUE(Answers("3", "3"));
  EXPECT_TRUE(Answers("1", "1"));
  EndWithEsc();
  EXPECT_EQ(Answer(), "?");
}

TEST_F(FalterOnRealTerminal, AHeldButtonAndADragGiveNoSecondAnswerUntilReleaseAndPress) {
  ASSERT_TRUE(Answers(SgrPress(10, 8), "1"));
  // Dragged with the button held (motion reports, b = 32) into zone 2: a second answer
  // from the held button would show 2.
  Send(s, SgrPress(30, 9, 32) + SgrPress(55, 10, 32));
  EXPECT_TRUE(WaitSettled(s));
  Send(s, SgrPress(56, 10, 32));
  EXPECT_TRUE(WaitSettled(s));
  EXPECT_EQ(Answer(), "1") << "no answer while the button stays down";
  Send(s, SgrRelease(56, 10) + SgrPress(56, 10));
  EXPECT_TRUE(WaitFor(
      s, [this](const Session&) { return Answer() == "2"; }, "answer 2"));
  Send(s, SgrRelease(56, 10));
  EndWithEsc();
}

TEST_F(FalterOnRealTerminal, BadAndFloodedInputNeverCrashesOrHangs) {
  const std::string bad[] = {
      SgrClick(200, 90),                                // beyond 80x25
      SgrClick(99999999, 99999999),                     // numbers far too long
      "\x1b[<0;5M",                                     // too few numbers
      "\x1b[<0;;M",                                     // empty numbers
      "\x1b[<;;;;;;;;;;;;;;;;;;;;;;;;;;;m",             // only separators
      "\x1b[M",                                         // an old report cut short
      "\x1b[M !",                                       // and another
      OldReport(0, 223, 223) + OldReport(3, 223, 223),  // the old encoding's largest cell
      "\x1b[<64;10;8M",                                 // the wheel
  };
  // Each piece whole, as a terminal sends it: a sequence cut by a pause of the sender ends
  // as Esc when the pause is longer than the wait for its rest, which ends falter.
  std::string all;
  for (const std::string& b : bad) all += b;
  Send(s, all);
  ASSERT_TRUE(WaitSettled(s));
  for (int slice = 0; slice < 25; ++slice) {
    std::string flood;
    for (int i = slice * 200; i < (slice + 1) * 200; ++i)
      flood += SgrPress(1 + i % 80, 1 + i % 25, 35);  // motion
    Send(s, flood);
    ASSERT_TRUE(WaitSettled(s));
  }
  // Keys and clicks in one read: the keys are read in order, the click is judged too.
  EXPECT_TRUE(Answers("12" + SgrClick(50, 10) + "3", "3"));
  EXPECT_TRUE(Answers(SgrClick(8, 8), "1")) << "still answering after it all";
  EndWithEsc();
}

}  // namespace
}  // namespace e2e
