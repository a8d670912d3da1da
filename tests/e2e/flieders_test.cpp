// flieders and tafel in a real pseudo-terminal: the two programs that show one file in
// the viewer, as a user meets them. What they share runs for both, each with its own
// file, over the screen of the shell it was started from; what only flieders is tested
// for (a short file, resizes, signals, no terminal on stdin) follows.
#include <signal.h>

#include <algorithm>
#include <functional>

#include "tests/e2e/pty_harness.h"
#include "tests/e2e/viewer_expect.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A program that shows one file in the viewer.
struct ViewerProgram {
  const char* name;
  const char* path;
  // The tests pass no argument for this: the program looks for the name by itself, so a test puts
  // a file of this name into the working folder before the start.
  const char* file;
};

// The names end up in the generated test names and in the shell line that ShellScreen prints, so
// they have to stay plain words without spaces or dashes.
const ViewerProgram kFlieders = {"flieders", FLIEDERS_PATH, "flieders.asc"};
const ViewerProgram kTafel = {"tafel", TAFEL_PATH, "lehrer-1.asc"};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ViewerProgram; without it a failed test would print the parameter as raw bytes.
void PrintTo(const ViewerProgram& p, std::ostream* out) {
  *out << p.name;
}

// 60 lines; among the first 24 the ones that only a real terminal shows right: code
// page 437 letters and boxes, a tab and other control bytes, a line wider than 80.
Doc TestDoc() {
  // Each entry pairs the bytes written to the file with the UTF-8 text expected on the screen;
  // MakeDoc builds the file and the expectation from the same list, so the two cannot drift apart.
  std::vector<DocLine> lines;
  for (int i = 1; i <= 60; ++i) {
    char head[16];
    std::snprintf(head, sizeof head, "Zeile %02d:", i);
    std::string h = head;
    switch (i) {
      case 3:
        // The literal is split before the "e" because a hex escape takes in as many hex digits as
        // follow: unsplit, \xE1 and the "e" would be read as one number too large for a char.
        lines.push_back({h + " Gr\x81\xE1"
                             "e aus K\x94ln, \x84rger \x8E\x99\x9A",
                         h + " Grüße aus Köln, ärger ÄÖÜ"});
        break;
      case 5: lines.push_back({h + "\tnach dem Tab", h + " nach dem Tab"}); break;
      case 7: {
        // 9 bytes of heading, a space and 100 letters make 110 columns; the viewer should show the
        // first 80, which are the heading, the space and 70 of the letters.
        std::string wide = h + " " + std::string(100, 'w');
        lines.push_back({wide, wide.substr(0, 80)});
        break;
      }
      case 9: lines.push_back({h + " \xC9\xCD\xCD\xBB \xB0\xB1\xB2\xDB", h + " ╔══╗ ░▒▓█"}); break;
      case 11: lines.push_back({"", ""}); break;
      case 13:
        // The control bytes 01, 1B and 0C should each take up one blank column. Sent on as they
        // are, the escape byte would start a terminal sequence and swallow what follows. B, C and
        // D are hex digits, hence the split literals.
        lines.push_back({h + " A\x01"
                             "B\x1b"
                             "C\x0c"
                             "D",
                         h + " A B C D"});
        break;
      default: {
        std::string text = h;
        for (int w = 0; w < (i * 7) % 11; ++w) text += " Flieder";
        lines.push_back({text, text.substr(0, 80)});  // some are wider than 80
      }
    }
  }
  return MakeDoc(lines);
}

// What a shell had printed before the program was called, a folder name in bold blue
// among it; the cursor stands below it.
std::string ShellScreen(const ViewerProgram& p) {
  // Three lines, each ended by CR LF, leave the cursor in column 1 of row 4. ShellRows gives the
  // same lines without colours and ExpectShellScreenBack relies on that cursor position and on the
  // bold blue word, so the three are changed together.
  return std::string("lehrer@pc:~/kurs$ ls\r\n\x1b[1;34mnotizen\x1b[0m  ") + p.file +
         "\r\nlehrer@pc:~/kurs$ " + p.name + "\r\n";
}
std::vector<std::string> ShellRows(const ViewerProgram& p) {
  return {"lehrer@pc:~/kurs$ ls", std::string("notizen  ") + p.file,
          std::string("lehrer@pc:~/kurs$ ") + p.name};
}

// One run of a viewer program in a folder of its own.
class ProgramRun {
 protected:
  // Not itself a googletest fixture: the parameterised and the plain fixture below both take it as
  // a second base, which lets them share the helpers while each picks its program its own way.
  explicit ProgramRun(ViewerProgram p) : program(p) {}

  StartOptions Options() const {
    StartOptions o;
    o.path = program.path;
    // The working folder is the run's own temporary one, so what a test writes there, or leaves
    // out, decides what the program finds.
    o.cwd = dir.path;
    return o;
  }
  // Started as from the shell whose screen ShellScreen gives.
  StartOptions FromShell() const {
    StartOptions o = Options();
    o.screen_before = ShellScreen(program);
    return o;
  }
  testing::AssertionResult StartWith(const Doc& doc, const StartOptions& o) {
    // The file has to be there before the start, as the program may open it at once.
    WriteFile(dir.path / program.file, doc.bytes);
    return Start(s, o);
  }
  testing::AssertionResult StartWith(const Doc& doc) { return StartWith(doc, Options()); }

  // After the end: the shell's lines as they were, in their colours, the cursor below.
  void ExpectShellScreenBack() {
    EXPECT_TRUE(ScreenIs(s, ShellRows(program)));
    // Positions are column first, then row: column 1 of row 4, just below the three shell lines.
    EXPECT_EQ(Cursor(s), (Position{1, 4}));
    // Column 1 of row 2 is the first letter of the folder name, printed with 1;34: bold, and
    // palette colour 4. Text alone would not show that the colours came back too.
    Cell dir_name = CellAt(s, 1, 2);
    EXPECT_TRUE(dir_name.bold);
    EXPECT_EQ(dir_name.fg.kind, Color::Kind::kIndexed);
    EXPECT_EQ(dir_name.fg.index, 4);
    EXPECT_EQ(CellAt(s, 1, 1).bg.kind, Color::Kind::kDefault);
  }

  ViewerProgram program;
  TempDir dir;  // declared before the session: the program ends before its folder goes
  Session s;
};

class ViewerPrograms : public ProgramRun, public testing::TestWithParam<ViewerProgram> {
 protected:
  ViewerPrograms() : ProgramRun(GetParam()) {}
};

INSTANTIATE_TEST_SUITE_P(FliedersAndTafel, ViewerPrograms, testing::Values(kFlieders, kTafel),
                         [](const testing::TestParamInfo<ViewerProgram>& param) {
                           // googletest accepts only letters, digits and underscores here and
                           // wants the names to be unique.
                           return std::string(param.param.name);
                         });

TEST_P(ViewerPrograms, FirstScreenShowsTheFileTopInWhiteOnBlueWithTheStatusRow) {
  Doc doc = TestDoc();
  ASSERT_TRUE(StartWith(doc, FromShell()));
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "the first screen, over the shell's"));
  EXPECT_EQ(Row(s, 25), StatusRow(doc.start[24]));
  EXPECT_TRUE(ViewerColours(s));
  EXPECT_TRUE(s.props.alt_screen);
  EXPECT_EQ(s.props.mouse, 0) << "the viewer has no use for the mouse";
}

TEST_P(ViewerPrograms, LineAndPageKeysMoveThroughTheFile) {
  Doc doc = TestDoc();
  // 60 lines less the 24 rows of text give 36 as the highest top line; the tops in the table below
  // are worked out from it, so a change to the length of TestDoc shows here first.
  ASSERT_EQ(LastTop(doc), 36u);
  struct Step {
    const char* what;
    std::function<void(Session&)> press;
    size_t top;  // index of the line on row 1 afterwards
  };
  // Both helpers return a closure that outlives the call, so the key or the pointer is captured by
  // value; the pointers are to string literals, which stay valid.
  auto key = [](Key k) { return [k](Session& x) { SendKey(x, k); }; };
  auto text = [](const char* t) { return [t](Session& x) { Send(x, t); }; };
  // The steps run in one session and each starts from the top the one before left. From 1 a page
  // down gives 25; the next would give 49 and stops at 36. Going back, 35 less 24 is 11, and the
  // next page stops at 0. The keys without effect are tried at top 1, where a jump to either end
  // would change the screen.
  const Step steps[] = {
      {"up at the start", key(Key::kUp), 0},
      {"page up at the start", key(Key::kPageUp), 0},
      {"down", key(Key::kDown), 1},
      {"down again", key(Key::kDown), 2},
      {"up", key(Key::kUp), 1},
      {"page down", key(Key::kPageDown), 25},
      {"page down with fewer than 24 lines left", key(Key::kPageDown), 36},
      {"down at the end", key(Key::kDown), 36},
      {"page down at the end", key(Key::kPageDown), 36},
      {"up from the end", key(Key::kUp), 35},
      {"page up", key(Key::kPageUp), 11},
      {"page up with fewer than 24 lines above", key(Key::kPageUp), 0},
      {"down once more", key(Key::kDown), 1},
      {"a letter", text("x"), 1},
      {"Enter", key(Key::kEnter), 1},
      {"cursor left", key(Key::kLeft), 1},
      {"cursor right", key(Key::kRight), 1},
      {"Home", key(Key::kHome), 1},
      {"End", key(Key::kEnd), 1},
      {"F1", key(Key::kF1), 1},
  };
  ASSERT_TRUE(StartWith(doc));
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "the first screen"));
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.press(s);
    // A failed step ends the test, since the tops after it would be counted from the wrong place.
    ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, step.top), step.what));
  }
  EXPECT_TRUE(ViewerColours(s)) << "after moving";
}

TEST_P(ViewerPrograms, ShowsTheShippedFileToItsEndAndGivesTheShellScreenBack) {
  fs::path shipped = fs::path(SUITE_DATA_DIR) / program.file;
  ASSERT_TRUE(fs::exists(shipped)) << shipped << " was not generated";
  fs::copy_file(shipped, dir.path / program.file);
  // The expectation is parsed from the shipped file itself, so its text can change without a
  // change here.
  Doc doc = ParseDoc(ReadFile(shipped));
  ASSERT_GT(doc.visible, 24u);
  // The start after the last visible line equals the file size only if no bytes are left over
  // behind what the viewer shows.
  EXPECT_EQ(doc.start[doc.visible], static_cast<long>(doc.bytes.size()))
      << "the shipped file should be readable to its end";
  ASSERT_TRUE(Start(s, FromShell()));
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "the first page"));
  EXPECT_TRUE(ViewerColours(s));
  size_t top = 0;
  while (top < LastTop(doc)) {
    // The last page may be a short step: a file of 100 lines has its last top at 76, so the tops
    // run 24, 48, 72, 76.
    top = std::min(top + 24, LastTop(doc));
    SendKey(s, Key::kPageDown);
    ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, top), "page " + std::to_string(top)));
  }
  SendKey(s, Key::kPageUp);
  // Going back counts a full 24 lines from the last top, not from the page before it: from 76 to
  // 52 in a file of 100 lines, not to 72.
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, top - 24), "a page back"));
  SendKey(s, Key::kEsc);
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_TRUE(TerminalRestored(s));
  ExpectShellScreenBack();
}

TEST_P(ViewerPrograms, EscEndsAtOnceAndGivesTheShellScreenBack) {
  Doc doc = TestDoc();
  ASSERT_TRUE(StartWith(doc, FromShell()));
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "the first screen"));
  // Moving first means the program is left from a screen other than its first one.
  SendKey(s, Key::kPageDown);
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 24), "a page down"));
  SendKey(s, Key::kEsc);
  // Arrow and page keys also begin with the Esc byte, so a program may wait to see whether more
  // follows; the clock measures that wait. It stops when the alternate screen is left, not when
  // the process ends. The wait allows 2000 ms, so that an end after, say, 900 ms is reported as a
  // time and not as a timeout.
  auto sent = Clock::now();
  ASSERT_TRUE(WaitFor(
      s, [](const Session& x) { return !x.props.alt_screen; }, "the normal screen back", 2000ms));
  auto took = std::chrono::duration_cast<Ms>(Clock::now() - sent);
  EXPECT_LT(took.count(), 500) << "a lone Esc must count at once, not after a long delay";
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_TRUE(TerminalRestored(s));
  ExpectShellScreenBack();
}

TEST_P(ViewerPrograms, MissingFileShowsTheMessageWaitsForAKeyAndEnds) {
  // The viewer also looks in the folder of its own program, so a file lying there would keep the
  // message from appearing and make this test meaningless.
  fs::path beside_program = fs::path(program.path).parent_path() / program.file;
  ASSERT_FALSE(fs::exists(beside_program))
      << beside_program << " exists, so the viewer would find it there";
  struct Case {
    const char* what;
    std::function<void(Session&)> press;
  } cases[] = {
      {"a letter", [](Session& x) { Send(x, "x"); }},
      {"Enter", [](Session& x) { SendKey(x, Key::kEnter); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case ends its program, so each needs a session of its own. No file is written into the
    // folder, which is what makes it missing.
    Session run;
    ASSERT_TRUE(Start(run, FromShell()));
    ASSERT_TRUE(WaitForScreen(run, NotFoundScreen(program.file), "the not-found message"));
    EXPECT_TRUE(ViewerColours(run));
    // An empty result means the program was still running after 300 ms.
    EXPECT_FALSE(WaitExit(run, 300ms).has_value()) << "the message must wait for a key";
    c.press(run);
    ASSERT_EQ(WaitExit(run), Exited(0));
    EXPECT_TRUE(TerminalRestored(run));
    // Spelled out here because ExpectShellScreenBack reads the fixture's session and not this one.
    EXPECT_TRUE(ScreenIs(run, ShellRows(program)));
    EXPECT_EQ(Cursor(run), (Position{1, 4}));
  }
}

TEST_P(ViewerPrograms, RefusesWithoutTerminalWithOneLineOnStandardError) {
  // With the file in place, a missing file cannot be the reason for the refusal.
  WriteFile(dir.path / program.file, TestDoc().bytes);
  EXPECT_TRUE(RefusesWithoutTerminal(Options()));
}

// ---- flieders alone ----------------------------------------------------------------

class Flieders : public ProgramRun, public testing::Test {
 protected:
  Flieders() : ProgramRun(kFlieders) {}
};

TEST_F(Flieders, AShortFileFillsTheBottomRowsAndDoesNotMove) {
  std::vector<DocLine> lines;
  for (int i = 1; i <= 10; ++i) {
    std::string t = "kurz " + std::to_string(i);
    lines.push_back({t, t});
  }
  Doc doc = MakeDoc(lines);
  std::vector<std::string> want = ViewerScreen(doc, 0);
  // Ten lines in 24 rows leave 14 empty ones above, so the first stands on row 15, index 14. The
  // two checks test the expectation itself before the program is measured against it.
  ASSERT_EQ(want[14], "kurz 1");
  ASSERT_EQ(want[24], StatusRow(static_cast<long>(doc.bytes.size())));
  ASSERT_TRUE(StartWith(doc));
  ASSERT_TRUE(WaitForScreen(s, want, "the short file at the bottom"));
  EXPECT_TRUE(ViewerColours(s));
  for (Key k : {Key::kDown, Key::kPageDown, Key::kUp, Key::kPageUp}) {
    SendKey(s, k);
    ASSERT_TRUE(WaitForScreen(s, want, "no movement in a short file"));
  }
}

// The screen a terminal of cols x rows shows: the top-left of `rows`, and over its last row
// the hint that it is too small.
std::vector<std::string> WithSizeHint(std::vector<std::string> screen, int cols, int rows) {
  // For 60x20 this is 48 columns but 49 bytes, as the ö takes two bytes in UTF-8. The numbers are
  // the only use of cols: the rows are not cut to the terminal's width here.
  const std::string hint = " Fenster zu klein: 80x25 nötig, " + std::to_string(cols) + "x" +
                           std::to_string(rows) + " vorhanden ";
  const auto hintColumns = static_cast<int>(std::count_if(hint.begin(), hint.end(), [](char c) {
    return (static_cast<uint8_t>(c) & 0xC0) != 0x80;  // the first byte of each character
  }));
  // rows has to lie between 1 and the number of rows in screen.
  std::string& last = screen[static_cast<size_t>(rows - 1)];
  // The part under the hint is measured in columns and then removed by its length in bytes; box
  // characters and umlauts take several bytes, so cutting at byte 48 could split one or shift the
  // rest.
  const std::string left = FirstColumns(last, hintColumns);
  last = hint + last.substr(left.size());
  return screen;
}

TEST_F(Flieders, ASmallerTerminalShowsTheTopLeftAndAResizeRepaintsAll) {
  Doc doc = TestDoc();
  WriteFile(dir.path / kFlieders.file, doc.bytes);
  StartOptions o = Options();
  o.cols = 60;
  o.rows = 20;
  ASSERT_TRUE(Start(s, o));
  ASSERT_TRUE(WaitForScreen(s, WithSizeHint(ViewerScreen(doc, 0), 60, 20),
                            "the top-left 60x20 of the first screen, the size hint over row 20"));
  // Column 1 of the hint is a space; column 2 is its first letter.
  EXPECT_TRUE(CellAt(s, 2, 20).reverse) << "the hint is in reverse video";
  Resize(s, 80, 25);
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "the whole screen after growing"));
  EXPECT_TRUE(ViewerColours(s));

  SendKey(s, Key::kDown);
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 1), "one line down"));
  Resize(s, 70, 22);
  ASSERT_TRUE(WaitForScreen(s, WithSizeHint(ViewerScreen(doc, 1), 70, 22),
                            "the top-left 70x22 after shrinking"));
  // Keys still count while the terminal is too small: the top goes from 1 to 2 and is kept when
  // the window grows again.
  SendKey(s, Key::kDown);
  ASSERT_TRUE(
      WaitForScreen(s, WithSizeHint(ViewerScreen(doc, 2), 70, 22), "a line down while small"));
  Resize(s, 80, 25);
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 2), "the whole screen after growing back"));
  EXPECT_TRUE(ViewerColours(s));
  Resize(s, 100, 30);
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 2), "80x25 at the top-left of 100x30"));
  SendKey(s, Key::kEsc);
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_TRUE(TerminalRestored(s));
}

TEST(FliedersSignals, CtrlCAndTerminationSignalsEndWithTheTerminalRestored) {
  struct Case {
    const char* what;
    std::function<void(Session&)> act;
    ExitStatus want;
  };
  // The wanted status is death by the signal and not an exit code, so the program has to put the
  // terminal back first and then still end by that signal, as a calling shell expects.
  const Case cases[] = {
      {"Ctrl-C typed", [](Session& x) { Send(x, "\x03"); }, KilledBy(SIGINT)},
      {"SIGTERM", [](Session& x) { Signal(x, SIGTERM); }, KilledBy(SIGTERM)},
      {"SIGHUP", [](Session& x) { Signal(x, SIGHUP); }, KilledBy(SIGHUP)},
  };
  Doc doc = TestDoc();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Declared after the folder, so that it is destroyed first and the program is gone before its
    // folder.
    Session s;
    WriteFile(dir.path / kFlieders.file, doc.bytes);
    StartOptions o;
    o.path = FLIEDERS_PATH;
    o.cwd = dir.path;
    ASSERT_TRUE(Start(s, o));
    ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "the first screen"));
    c.act(s);
    std::optional<ExitStatus> got = WaitExit(s);
    ASSERT_TRUE(got.has_value()) << "still running\n" << Dump(s);
    EXPECT_EQ(*got, c.want);
    EXPECT_TRUE(TerminalRestored(s));
  }
}

TEST(FliedersWithoutTerminal, StdinNotATerminalIsRefusedAndTheTerminalLeftAlone) {
  TempDir dir;
  WriteFile(dir.path / kFlieders.file, TestDoc().bytes);
  Session s;
  StartOptions o;
  o.path = FLIEDERS_PATH;
  o.cwd = dir.path;
  o.stdin_null = true;
  ASSERT_TRUE(Start(s, o));
  std::optional<ExitStatus> got = WaitExit(s);
  ASSERT_TRUE(got.has_value()) << "still running with stdin from /dev/null\n" << Dump(s);
  EXPECT_FALSE(got->signaled) << Describe(*got);
  EXPECT_NE(got->code, 0);
  // alt_screen would be false again if the program had switched and gone back; alt_screen_seen
  // remembers the switch.
  EXPECT_FALSE(s.props.alt_screen_seen) << "switched to the alternate screen anyway";
  EXPECT_TRUE(TerminalRestored(s));
  // One line of explanation (the terminal turns its LF into CR LF), and nothing else.
  ASSERT_GT(s.output.size(), 2u);
  // The first LF being the last byte proves there is exactly one line. The size check above is
  // needed for this: with no output, size() - 1 wraps round to npos and the comparison would hold.
  EXPECT_EQ(s.output.find('\n'), s.output.size() - 1) << Dump(s);
  EXPECT_EQ(s.output.find('\x1b'), std::string::npos) << "terminal controls sent\n" << Dump(s);
  EXPECT_FALSE(Row(s, 1).empty());
}

}  // namespace
}  // namespace e2e
