// flieders on the terminals people use: the xterm family, tmux and screen (no background
// colour erase), rxvt, the Linux console (eight colours, no alternate screen), truecolour
// and monochrome. Each shows the same text, moves the same way, and ends clean.
#include <signal.h>

#include "tests/e2e/pty_harness.h"
#include "tests/e2e/viewer_expect.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

Doc TestDoc() {
  std::vector<DocLine> lines;
  for (int i = 1; i <= 60; ++i) {
    std::string t = "Zeile " + std::to_string(i) + (i % 3 ? " mit Text \x84\x94\x81 \xCD\xBA" : "");
    std::string shown = "Zeile " + std::to_string(i) + (i % 3 ? " mit Text äöü ═║" : "");
    lines.push_back({t, shown});
  }
  return MakeDoc(lines);
}

// How a terminal shows the viewer's two attributes.
enum class Look { k256, k8, kTrue, kMono };

struct Terminal {
  const char* term;
  std::vector<std::string> env;
  Look look;
  bool altScreen;
};

// Rows 1-24 white on blue and row 25 black on light grey, as this terminal can show them.
testing::AssertionResult Colours(const Session& s, Look look) {
  if (look == Look::k256) return ViewerColours(s);
  for (int row : {1, 12, 24, 25}) {
    const Cell c = CellAt(s, 40, row);
    const bool status = row == 25;
    bool ok = false;
    switch (look) {
      case Look::k8:  // the ANSI colours: blue is 4, light grey 7
        ok = c.bg.kind == Color::Kind::kIndexed && c.bg.index == (status ? 7 : 4);
        break;
      case Look::kTrue:
        ok = c.bg.kind == Color::Kind::kRgb &&
             (status ? (c.bg.r == 170 && c.bg.g == 170 && c.bg.b == 170)
                     : (c.bg.r == 0 && c.bg.g == 0 && c.bg.b == 170));
        break;
      case Look::kMono:  // black on light grey in both: reverse video
        ok = c.reverse && c.bg.kind == Color::Kind::kDefault;
        break;
      default: break;
    }
    if (!ok)
      return testing::AssertionFailure()
             << "row " << row << ": bg " << Describe(c.bg) << (c.reverse ? " reverse" : "") << "\n"
             << Dump(s);
  }
  return testing::AssertionSuccess();
}

TEST(Terminals, EveryTerminalShowsMovesAndEndsClean) {
  const Terminal terminals[] = {
      {"xterm-256color", {}, Look::k256, true},
      {"xterm", {}, Look::k8, true},
      {"screen", {}, Look::k8, true},
      {"tmux-256color", {}, Look::k256, true},
      {"rxvt-unicode-256color", {}, Look::k256, true},
      {"linux", {}, Look::k8, false},
      {"no-such-terminal", {}, Look::k8, true},  // unknown to terminfo: plain xterm ways
      {"xterm-256color", {"COLORTERM=truecolor"}, Look::kTrue, true},
      {"xterm-256color", {"NO_COLOR=1"}, Look::kMono, true},
  };
  const Doc doc = TestDoc();
  for (const Terminal& t : terminals) {
    SCOPED_TRACE(std::string(t.term) + (t.env.empty() ? "" : " " + t.env[0]));
    TempDir dir;
    Session s;
    WriteFile(dir.path / "flieders.asc", doc.bytes);
    StartOptions o;
    o.path = FLIEDERS_PATH;
    o.cwd = dir.path;
    o.term = t.term;
    o.env = t.env;
    ASSERT_TRUE(Start(s, o));
    ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "the first screen"));
    EXPECT_TRUE(Colours(s, t.look));
    SendKey(s, Key::kDown);
    ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 1), "one line down"));
    SendKey(s, Key::kPageDown);
    ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 25), "a page down"));
    SendKey(s, Key::kUp);
    ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 24), "one line up"));
    EXPECT_TRUE(Colours(s, t.look)) << "after moving";
    EXPECT_EQ(s.props.alt_screen, t.altScreen);
    SendKey(s, Key::kEsc);
    ASSERT_EQ(WaitExit(s), Exited(0));
    EXPECT_TRUE(TerminalRestored(s));
    if (!t.altScreen) {
      EXPECT_EQ(ScreenText(s).find("Zeile"), std::string::npos) << "nothing left on the screen";
    }
  }
}

TEST(Terminals, ATerminalThatCannotPlaceItsCursorIsRefused) {
  TempDir dir;
  Session s;
  StartOptions o;
  o.path = FLIEDERS_PATH;
  o.cwd = dir.path;
  o.term = "dumb";
  ASSERT_TRUE(Start(s, o));
  ASSERT_EQ(WaitExit(s), Exited(1));
  EXPECT_NE(ScreenText(s).find("braucht ein Terminal, das seinen Cursor setzen kann"),
            std::string::npos)
      << ScreenText(s);
  EXPECT_FALSE(s.props.alt_screen_seen);
  EXPECT_TRUE(TerminalRestored(s));
}

// Ctrl-Z only stops a program that a job-control shell started: run it under one, which
// says "gestoppt" when it stopped and continues it with fg after a line is typed.
TEST(Terminals, CtrlZSuspendsWithTheTerminalRestoredAndResumesWithARepaint) {
  const Doc doc = TestDoc();
  TempDir dir;
  Session s;
  WriteFile(dir.path / "flieders.asc", doc.bytes);
  StartOptions o;
  o.path = "/bin/bash";
  o.args = {"--norc", "-c",
            std::string("set -m; ") + FLIEDERS_PATH + "; echo gestoppt; read x; fg"};
  o.cwd = dir.path;
  o.screen_before = "$ flieders\r\n";
  ASSERT_TRUE(Start(s, o));
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "the first screen"));
  SendKey(s, Key::kDown);
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 1), "one line down"));
  Send(s, "\x1a");  // Ctrl-Z
  ASSERT_TRUE(WaitFor(
      s, [](const Session& x) { return ScreenText(x).find("gestoppt") != std::string::npos; },
      "the shell saying the program stopped"));
  EXPECT_FALSE(s.props.alt_screen);
  EXPECT_EQ(Row(s, 1), "$ flieders");
  EXPECT_TRUE(Termios(s).c_lflag & ICANON) << "cooked while stopped";
  Send(s, "\r");  // the shell's fg
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 1), "the screen back after resuming"));
  EXPECT_TRUE(ViewerColours(s));
  SendKey(s, Key::kDown);
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 2), "keys work again"));
  SendKey(s, Key::kEsc);
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_TRUE(TerminalRestored(s));
}

}  // namespace
}  // namespace e2e
