// The harness checked against standard programs: what it reads back must be what a
// terminal would show, or every end-to-end test built on it proves nothing.
#include <signal.h>
#include <stdlib.h>

#include <string>

#include "tests/e2e/program_traits.h"
#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Wraps a script for /bin/sh -c. The script is a single argument, so the shell parses its quotes,
// variables and semicolons itself. Callers may still set env, screen_before or stdin_null on the
// result before Start.
StartOptions Shell(std::string script) {
  StartOptions o;
  o.path = "/bin/sh";
  o.args = {"-c", std::move(script)};
  return o;
}

// The table the tests and benchmarks start the programs from has every program of the
// suite's list, in its order, and nothing else.
TEST(ProgramTraits, NameTheSuitesProgramsInItsOrder) {
  // The space goes in front of each name but the first, so the joined string has no space at
  // either end and can be compared whole.
  std::string names;
  for (const ProgramTraits& p : AllPrograms())
    names += (names.empty() ? "" : " ") + std::string(p.name);
  EXPECT_EQ(names, SUITE_PROGRAM_NAMES);
}

TEST(Harness, ReadsBackTextAndColoursAsSent) {
  // The text fills columns 1 to 11, which leaves the cursor at column 12; positions count from 1,
  // column first. The final sleep keeps the program alive while the cells are read.
  Session s;
  ASSERT_TRUE(Start(s, Shell("printf '\\033[38;5;231;48;5;19mAB\\033[0m \\033[44mC\\033[0m "
                             "\\033[48;2;0;0;170mD\\033[1;5;7mE\\033[0m \\342\\206\\221\\303\\244"
                             "\\342\\226\\221'; sleep 5")));
  ASSERT_TRUE(WaitForText(s, 1, "DE ↑ä░"));
  EXPECT_EQ(Row(s, 1), "AB C DE ↑ä░");
  EXPECT_EQ(Cursor(s), (Position{12, 1}));

  // In the 256-colour cube, index 19 is 16 + 3, or (0,0,175), close to the VGA blue (0,0,170);
  // index 231 is the cube's white corner.
  Cell a = CellAt(s, 1, 1);
  EXPECT_EQ(a.text, "A");
  EXPECT_TRUE(IsVga256(a.fg, kWhite)) << Describe(a.fg);
  EXPECT_TRUE(IsVga256(a.bg, kBlue)) << Describe(a.bg);
  EXPECT_FALSE(IsVga256(a.bg, kLightBlue));

  // ANSI blue looks blue but is not the 256-colour index nearest the VGA blue.
  Cell c = CellAt(s, 4, 1);
  EXPECT_EQ(c.bg.kind, Color::Kind::kIndexed);
  EXPECT_EQ(c.bg.index, 4);
  EXPECT_EQ(NearestVga(c.bg), kBlue);
  EXPECT_FALSE(IsVga256(c.bg, kBlue));
  EXPECT_EQ(c.fg.kind, Color::Kind::kDefault);
  // A default colour has no fixed RGB value, so it matches no VGA colour and gives -1.
  EXPECT_EQ(NearestVga(c.fg), -1);

  Cell d = CellAt(s, 6, 1);
  EXPECT_EQ(d.bg.kind, Color::Kind::kRgb);
  EXPECT_EQ(Describe(d.bg), "rgb(0,0,170)");
  EXPECT_EQ(NearestVga(d.bg), kBlue);

  // No reset stands between D and E, so the attributes must begin exactly at E and not reach back
  // to D.
  Cell e = CellAt(s, 7, 1);
  EXPECT_TRUE(e.bold && e.blink && e.reverse);
  EXPECT_FALSE(d.bold || d.blink || d.reverse);

  // This space was sent after the reset that follows AB; a blue background here would mean that
  // the reset was lost.
  Cell blank = CellAt(s, 3, 1);
  EXPECT_EQ(blank.text, " ");
  EXPECT_EQ(blank.bg.kind, Color::Kind::kDefault);
}

// A character whose bytes come in two reads is one character on the screen, not U+FFFD.
TEST(Harness, ACharacterSplitAcrossTwoReadsStaysWhole) {
  // The sleeps keep the printf writes apart, so the harness reads the pieces separately. Waiting
  // for c, the last byte sent, means that every split character has been completed.
  Session s;
  // One character cut after its first byte, one after two bytes of three, one of two.
  ASSERT_TRUE(
      Start(s, Shell("printf 'a\\342'; sleep 0.3; printf '\\224\\200b\\342\\226'; "
                     "sleep 0.3; printf '\\221\\303'; sleep 0.3; printf '\\244c'; sleep 5")));
  ASSERT_TRUE(WaitForText(s, 1, "c"));
  EXPECT_EQ(Row(s, 1), "a─b░äc");
}

TEST(Harness, StartsFromACleanEnvironmentWithTermAndLang) {
  // Set in the test's own environment, so a harness that passed it on would print [truecolor]
  // instead of the expected [].
  setenv("COLORTERM", "truecolor", 1);
  Session s;
  StartOptions o = Shell("echo \"[$TERM] [$LANG] [$COLORTERM] [$X] [$COLUMNS]\"; sleep 5");
  o.env = {"X=1"};
  ASSERT_TRUE(Start(s, o));
  // X appears beside TERM and LANG, so o.env adds to the clean environment and does not replace
  // it.
  ASSERT_TRUE(WaitForText(s, 1, "[xterm-256color] [C.UTF-8] [] [1] []"));
  unsetenv("COLORTERM");
}

TEST(Harness, ReportsExitCodeAndSignal) {
  struct Case {
    const char* script;
    ExitStatus want;
  };
  // $$ is the shell's own process id, so the last script ends by a signal and not with an exit
  // code.
  const Case cases[] = {
      {"exit 0", Exited(0)},
      {"exit 3", Exited(3)},
      {"kill -TERM $$", KilledBy(SIGTERM)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Session s;
    ASSERT_TRUE(Start(s, Shell(c.script)));
    std::optional<ExitStatus> got = WaitExit(s);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.want) << Describe(*got);
    // On Linux, reading the master side gives EIO once the program's side is closed, so eof shows
    // that the output was read to its end.
    EXPECT_TRUE(s.eof) << "the pty's EIO at exit was not seen";
  }
}

TEST(Harness, ReadsEveryByteWrittenJustBeforeExit) {
  Session s;
  ASSERT_TRUE(Start(s, Shell("i=0; while [ $i -lt 2000 ]; do printf 'line %d\\r\\n' $i; "
                             "i=$((i+1)); done; printf 'last'")));
  ASSERT_TRUE(WaitExit(s).has_value());
  EXPECT_EQ(Row(s, 25), "last");
  EXPECT_EQ(Row(s, 24), "line 1999");
  EXPECT_NE(s.output.find("line 0\r"), std::string::npos);
}

TEST(Harness, ResizeReachesTheProgramAndTheScreen) {
  Session s;
  // The trap runs after each short sleep, so the new size is printed soon after.
  ASSERT_TRUE(Start(s, Shell("trap 'echo now $(stty size)' WINCH; echo start $(stty size); "
                             "while :; do sleep 0.02; done")));
  // The trap is set before this line is printed, so waiting for it ensures that the first resize
  // finds the trap in place.
  ASSERT_TRUE(WaitForText(s, 1, "start 25 80"));
  // Resize takes columns first, while stty size prints rows first: 100, 30 comes back as 30 100.
  Resize(s, 100, 30);
  ASSERT_TRUE(WaitForText(s, 2, "now 30 100"));
  EXPECT_EQ(s.cols, 100);
  Resize(s, 40, 10);
  ASSERT_TRUE(WaitForText(s, 3, "now 10 40"));
  EXPECT_EQ(Row(s, 10), "");  // libvterm's screen has the new size: row 10 exists
}

TEST(Harness, PropertiesFollowTheProgramAndTheShellScreenComesBack) {
  Session s;
  StartOptions o = Shell(
      "tput smcup; tput clear; tput civis; printf '\\033[?1002h'; printf 'on the alternate "
      "screen'; "
      "read x; printf '\\033[?1002l'; tput cnorm; tput rmcup");
  // Stands for what the shell had on the screen before the program. The program must bring back
  // both this text and the cursor after the last "$ ", at column 3 of row 3.
  o.screen_before = "$ ls\r\nnotes.txt\r\n$ ";
  ASSERT_TRUE(Start(s, o));
  ASSERT_TRUE(WaitForText(s, 1, "on the alternate screen"));
  EXPECT_TRUE(s.props.alt_screen);
  EXPECT_FALSE(s.props.cursor_visible);
  EXPECT_EQ(s.props.mouse, 2);
  EXPECT_FALSE(TerminalRestored(s));
  // The terminal is still in its normal line mode, where the carriage return becomes a newline and
  // ends the script's read.
  Send(s, "\r");
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_EQ(Row(s, 1), "$ ls");
  EXPECT_EQ(Row(s, 2), "notes.txt");
  // Row drops trailing blanks, so the prompt's space is missing here, though the cursor position
  // still accounts for it.
  EXPECT_EQ(Row(s, 3), "$");
  EXPECT_EQ(Cursor(s), (Position{3, 3}));
  // Stays true after the return to the main screen, so a program that switched and came back can
  // be told from one that never switched.
  EXPECT_TRUE(s.props.alt_screen_seen);
  EXPECT_TRUE(TerminalRestored(s));
}

TEST(Harness, TermiosAfterExitShowsWhetherTheModesWereRestored) {
  struct Case {
    const char* script;
    bool restored;
  };
  // The modes belong to the terminal and not to the process, so what stty set is still there after
  // the shell exits.
  const Case cases[] = {
      {"stty raw -echo", false},
      {"old=$(stty -g); stty raw -echo; stty \"$old\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Session s;
    ASSERT_TRUE(Start(s, Shell(c.script)));
    ASSERT_EQ(WaitExit(s), Exited(0));
    termios t = Termios(s);
    EXPECT_EQ((t.c_lflag & ICANON) != 0, c.restored);
    EXPECT_EQ((t.c_lflag & ECHO) != 0, c.restored);
    EXPECT_TRUE(s.initial_termios.c_lflag & ICANON);
    EXPECT_TRUE(s.initial_termios.c_lflag & ECHO);
    testing::AssertionResult r = TerminalRestored(s);
    EXPECT_EQ(static_cast<bool>(r), c.restored) << r.message();
    if (!c.restored) {
      EXPECT_NE(std::string(r.message()).find("-ICANON"), std::string::npos);
    }
  }
}

TEST(Harness, KeysFollowTheTerminalsCursorKeyMode) {
  // Declared before the session and so destroyed after it, which keeps the program's working
  // directory object alive for the whole session.
  TempDir dir;
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\n";
  WriteFile(dir.path / "f.txt", text);
  Session s;
  StartOptions o;
  o.path = "/usr/bin/less";
  o.args = {"f.txt"};
  o.cwd = dir.path;
  o.env = {"LESSHISTFILE=-"};
  ASSERT_TRUE(Start(s, o));
  ASSERT_TRUE(WaitFor(
      s, [](const Session& x) { return Row(x, 24) == "line 24"; }, "less"));
  EXPECT_TRUE(s.props.alt_screen);
  SendKey(s, Key::kDown);
  ASSERT_TRUE(WaitFor(
      s, [](const Session& x) { return Row(x, 1) == "line 2"; }, "one down"));
  SendKey(s, Key::kPageDown);
  ASSERT_TRUE(WaitFor(
      s, [](const Session& x) { return Row(x, 1) == "line 26"; }, "page"));
  Send(s, "q");
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_TRUE(TerminalRestored(s));
}

TEST(Harness, AFailedWaitShowsTheScreen) {
  Session s;
  ASSERT_TRUE(Start(s, Shell("echo visible text; sleep 5")));
  ASSERT_TRUE(WaitForText(s, 1, "visible"));
  // The text never comes, so the short limit is spent in full; the message must then hold the
  // screen with numbered rows.
  testing::AssertionResult r = WaitForText(s, 1, "never shown", 100ms);
  EXPECT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find(" 1|visible text"), std::string::npos) << r.message();
}

TEST(Harness, WaitQuietWaitsForTheOutputToStop) {
  Session s;
  ASSERT_TRUE(Start(s, Shell("for i in 1 2 3 4 5; do echo $i; sleep 0.05; done; sleep 5")));
  ASSERT_TRUE(WaitForText(s, 1, "1"));
  // The pauses of 50 ms are shorter than the 150 ms of quiet asked for, so the wait can end only
  // after the 5. The long sleep keeps the exit out of it.
  ASSERT_TRUE(WaitQuiet(s, 150ms));
  EXPECT_EQ(Row(s, 5), "5");
}

TEST(Harness, WaitQuietFailsWhileTheProgramKeepsWriting) {
  Session s;
  ASSERT_TRUE(Start(s, Shell("while :; do echo x; sleep 0.01; done")));
  ASSERT_TRUE(WaitForText(s, 1, "x"));
  // Output comes about every 10 ms, so 100 ms of quiet never occurs and the 400 ms limit ends the
  // wait.
  EXPECT_FALSE(WaitQuiet(s, 100ms, 400ms));
}

// Settled is when the program can go on only through the terminal: not while it sleeps for
// a time, nor while it runs, and again after the next input.
TEST(Harness, WaitSettledWaitsUntilTheProgramWaitsForTheTerminal) {
  Session s;
  ASSERT_TRUE(Start(s, Shell("printf a; sleep 0.3; printf b; read x; i=0; "
                             "while [ $i -lt 200000 ]; do i=$((i+1)); done; printf c; read x")));
  ASSERT_TRUE(WaitForText(s, 1, "a"));
  // No value means that the state cannot be known, which is different from false, so the test is
  // skipped and not failed.
  if (!WaitsForTerminal(s).has_value())
    GTEST_SKIP() << "/proc does not tell what a program waits in";
  EXPECT_EQ(WaitsForTerminal(s), false) << "sleeping for a time";
  ASSERT_TRUE(WaitSettled(s));
  EXPECT_EQ(Row(s, 1), "ab");
  EXPECT_EQ(WaitsForTerminal(s), true) << "reading the terminal";
  // The terminal echoes the newline, which puts c on row 2. The counting loop writes nothing, so
  // silence alone would not show that the program is still busy.
  Send(s, "\r");
  ASSERT_TRUE(WaitSettled(s));
  EXPECT_EQ(Row(s, 2), "c");
}

TEST(Harness, RunsWithoutATerminal) {
  // Opening /dev/tty succeeds only with a controlling terminal. The subshell contains a failed
  // exec, which could otherwise end the script before exit 4, and its error message is dropped so
  // that err can be compared exactly.
  StartOptions o = Shell(
      "if [ -t 0 ]; then echo tty; else echo no terminal >&2; fi; "
      "(exec 3</dev/tty) 2>/dev/null && echo controlling terminal; exit 4");
  DetachedResult r = RunWithoutTerminal(o);
  ASSERT_TRUE(r.exit.has_value());
  EXPECT_EQ(*r.exit, Exited(4));
  EXPECT_EQ(r.err, "no terminal\n");
  EXPECT_EQ(r.out, "");
}

TEST(Harness, StdinFromDevNullKeepsTheTerminalForOutput) {
  Session s;
  StartOptions o = Shell("[ -t 0 ] || echo stdin is no terminal; [ -t 1 ] && echo stdout is");
  o.stdin_null = true;
  ASSERT_TRUE(Start(s, o));
  // The script's status is that of its last test, so 0 also confirms that stdout is a terminal.
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_EQ(Row(s, 1), "stdin is no terminal");
  EXPECT_EQ(Row(s, 2), "stdout is");
}

}  // namespace
}  // namespace e2e
