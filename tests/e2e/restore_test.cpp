// Giving the terminal back: an ending signal at any moment, a non-blocking terminal that
// reads slowly, and the last screen left on the normal screen when a program ends.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <thread>

#include "tests/e2e/pty_harness.h"
#include "tests/e2e/viewer_expect.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// ---- A program on a non-blocking terminal ------------------------------------------

// When this variable names a program, this test binary is only the launcher: it makes
// its terminal non-blocking, as a parent that left it so would, and becomes the program.
// Standard input, output and error share the one open terminal, so all three are
// non-blocking, as they would be in that case.
constexpr const char* kLaunchVariable = "E2E_RUN_NONBLOCKING";

// Runs before main, so the launcher never starts GoogleTest.
[[maybe_unused]] const bool kLaunched = [] {
  const char* program = std::getenv(kLaunchVariable);
  if (program == nullptr) return false;
  const std::string path = program;
  unsetenv(kLaunchVariable);
  if (fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK) != 0) _exit(124);
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  execv(path.c_str(), argv);
  _exit(127);
}();

// ---- Documents and programs --------------------------------------------------------

// `n` lines of 80 different characters each, so every page is a full repaint.
Doc WideDoc(int n) {
  std::vector<DocLine> lines;
  for (int i = 1; i <= n; ++i) {
    char head[16];
    std::snprintf(head, sizeof head, "%05d ", i);
    std::string text = head;
    while (text.size() < 80) text += static_cast<char>('a' + (text.size() * 7 + i) % 26);
    lines.push_back({text, text});
  }
  return MakeDoc(lines);
}

// Copies every generated data file into `dir`.
void SeedWorkspace(const fs::path& dir) {
  for (const auto& f : fs::directory_iterator(SUITE_DATA_DIR))
    fs::copy_file(f.path(), dir / f.path().filename());
}

StartOptions In(const char* path, const fs::path& dir) {
  StartOptions o;
  o.path = path;
  o.cwd = dir;
  return o;
}

testing::AssertionResult WaitTamburinMenu(Session& s) {
  return WaitForText(s, 4, "LESEN VON DOKUMENTATIONEN");
}

// ---- Ending signals --------------------------------------------------------------

// Stops the terminal's output, as a terminal that stops reading does: until Resume(),
// every write of the program waits, however short, so a switch under way stays under way.
class OutputHeld {
 public:
  explicit OutputHeld(const Session& s) {
    fd_ = open(ptsname(s.master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0) tcflow(fd_, TCOOFF);
  }
  ~OutputHeld() { Resume(); }
  OutputHeld(const OutputHeld&) = delete;
  OutputHeld& operator=(const OutputHeld&) = delete;
  bool Holding() const { return fd_ >= 0; }
  void Resume() {
    if (fd_ < 0) return;
    tcflow(fd_, TCOON);
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// SIGTERM at random moments of a program's life: while it starts, while it repaints,
// while Ctrl-Z or a SIGTSTP gives the terminal back and takes it again, after a stop and
// continue from outside, and while it ends. In all but the first the terminal's output
// is held while the signal comes, so a switch that has begun is still writing its bytes,
// and goes on after it. Every run must end with the terminal's modes as they were and
// the normal screen: by the signal, or on its own when the signal came too late.
TEST(Restore, SigtermAtAnyMomentLeavesTheTerminalAsItWas) {
  TempDir viewerDir;
  TempDir menuDir;
  const Doc doc = WideDoc(200);
  WriteFile(viewerDir.path / "flieders.asc", doc.bytes);
  SeedWorkspace(menuDir.path);

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  auto keepAway = [&](int loMs, int hiMs) {
    std::this_thread::sleep_for(Ms(std::uniform_int_distribution<int>(loMs, hiMs)(random)));
  };
  struct Moment {
    const char* what;
    bool holdOutput;   // after the first screen, until after the signal
    bool mayEndFirst;  // the program ends by itself unless the signal is in time
    std::function<void(Session&, bool viewer)> act;
  };
  const Moment moments[] = {
      {"while starting", false, false, [&](Session&, bool) { keepAway(0, 60); }},
      {"while repainting after keys", true, false,
       [&](Session& s, bool viewer) {
         for (int i = 0; i < 3; ++i) SendKey(s, viewer ? Key::kPageDown : Key::kDown);
         keepAway(0, 20);
       }},
      {"during Ctrl-Z", true, false,
       [&](Session& s, bool) {
         Send(s, "\x1a");
         keepAway(0, 20);
       }},
      {"during a SIGTSTP from outside", true, false,
       [&](Session& s, bool) {
         Signal(s, SIGTSTP);
         keepAway(0, 20);
       }},
      {"after a stop and continue", true, false,
       [&](Session& s, bool) {
         Signal(s, SIGSTOP);
         keepAway(0, 5);
         Signal(s, SIGCONT);
         keepAway(0, 20);
       }},
      {"while ending", true, true,
       [&](Session& s, bool viewer) {
         if (viewer) {
           SendKey(s, Key::kEsc);
         } else {  // the menu's last entry, "Ende"
           SendKey(s, Key::kUp);
           SendKey(s, Key::kEnter);
         }
         keepAway(0, 60);
       }},
  };

  constexpr int kRuns = 60;
  int failures = 0;
  for (int run = 0; run < kRuns; ++run) {
    const bool viewer = run % 2 == 0;
    const Moment& moment = moments[static_cast<size_t>(run / 2) % std::size(moments)];
    SCOPED_TRACE("run " + std::to_string(run) + " of seed " + std::to_string(seed) + ": " +
                 (viewer ? "flieders " : "tamburin ") + moment.what);
    Session s;
    ASSERT_TRUE(
        Start(s, viewer ? In(FLIEDERS_PATH, viewerDir.path) : In(TAMBURIN_PATH, menuDir.path)));
    std::optional<OutputHeld> held;
    if (moment.holdOutput) {
      ASSERT_TRUE(viewer ? WaitForText(s, 1, doc.shown[0]) : WaitTamburinMenu(s));
      held.emplace(s);
      ASSERT_TRUE(held->Holding());
    }
    moment.act(s, viewer);
    Signal(s, SIGTERM);
    if (held) {
      keepAway(0, 20);
      held->Resume();
    }
    const std::optional<ExitStatus> exit = WaitExit(s, 5000ms);
    const bool endedRight = exit == KilledBy(SIGTERM) || (moment.mayEndFirst && exit == Exited(0));
    EXPECT_TRUE(endedRight) << (exit ? Describe(*exit) : "still running");
    const testing::AssertionResult restored = TerminalRestored(s);
    EXPECT_TRUE(restored);
    if (!restored || !endedRight) ++failures;
  }
  std::printf("signal stress: %d runs, %d left the terminal wrong or ended wrong\n", kRuns,
              failures);
}

// ---- A non-blocking terminal that reads slowly -----------------------------------

// The terminal's buffer fills during a burst of page keys while nobody reads; a write
// that finds it full must wait, not drop the frame, so once the reader is back the
// screen ends as the last key left it.
TEST(Restore, ANonBlockingTerminalThatReadsSlowlyGetsEveryFrame) {
  TempDir dir;
  const Doc doc = WideDoc(3000);
  WriteFile(dir.path / "flieders.asc", doc.bytes);
  StartOptions o = In(ThisExecutable().c_str(), dir.path);
  o.env = {std::string(kLaunchVariable) + "=" + FLIEDERS_PATH};
  Session s;
  ASSERT_TRUE(Start(s, o));
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "the first page"));

  constexpr int kPages = 60;
  ASSERT_LT(kPages * 24u, LastTop(doc));
  const size_t before = s.output.size();
  for (int i = 0; i < kPages; ++i) SendKey(s, Key::kPageDown);
  std::this_thread::sleep_for(700ms);  // the reader away: the program fills the buffer
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, kPages * 24u), "the page after the burst"));
  std::printf("slow reader: %zu bytes sent for the burst of %d pages\n", s.output.size() - before,
              kPages);
  EXPECT_TRUE(ViewerColours(s));

  SendKey(s, Key::kEsc);
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_TRUE(TerminalRestored(s));
}

// ---- The last screen -------------------------------------------------------------

// A runtime error leaves the screen it happened on: tamburin draws its frame, title and
// hint, then finds no menu file. The image is printed from the shell's cursor (row 1
// here) down to its last row, the frame's bottom on row 24; the report and its German
// line follow, and the shell's prompt comes below. On a terminal of 25 rows the lines
// after the image scroll its top away.
TEST(Restore, ARuntimeErrorLeavesTheLastScreenAboveItsReport) {
  for (int rows : {30, 25}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    TempDir dir;
    SeedWorkspace(dir.path);
    fs::remove(dir.path / "tamburin.bal");
    StartOptions o = In(TAMBURIN_PATH, dir.path);
    o.rows = rows;
    Session s;
    ASSERT_TRUE(Start(s, o));
    ASSERT_EQ(WaitExit(s), Exited(2));
    EXPECT_TRUE(TerminalRestored(s));

    // 24 rows of image, two of report, one for the prompt.
    const int shift = std::max(0, 24 + 2 + 1 - rows);
    auto at = [&](int imageRow) { return imageRow - shift; };
    EXPECT_TRUE(Row(s, at(25)).starts_with("Runtime error 2 at ")) << ScreenText(s);
    EXPECT_EQ(Row(s, at(26)), "Die Datei tamburin.bal wurde nicht gefunden.");
    EXPECT_EQ(Cursor(s), (Position{1, at(27)}));
    EXPECT_EQ(Row(s, at(27)), "");

    if (at(1) >= 1) {
      EXPECT_EQ(Row(s, at(1)), "");
    }
    for (int r = 2; r <= 24; ++r) {
      if (at(r) < 1) continue;
      SCOPED_TRACE("image row " + std::to_string(r));
      const bool border = r == 2 || r == 24;
      for (int c = 1; c <= 66; ++c) {
        const bool side = c == 1 || c == 66;
        if (!side && !border) continue;
        const Cell cell = CellAt(s, c, at(r));
        ASSERT_EQ(cell.text, side ? "║" : "═") << "column " << c << "\n" << ScreenText(s);
        EXPECT_TRUE(IsVga256(cell.fg, kBrown)) << "column " << c << ": " << Describe(cell.fg);
      }
      EXPECT_EQ(CellAt(s, 67, at(r)).text, " ");
    }
    if (at(4) >= 1) {
      EXPECT_TRUE(Row(s, at(4)).find("LESEN VON DOKUMENTATIONEN") != std::string::npos);
    }
    EXPECT_TRUE(Row(s, at(22)).find("Menüpunkt auswählen mit ↑ ↓ und <─┘") != std::string::npos)
        << Row(s, at(22));
  }
}

// The viewers restore the blank screen they started on, and tamburin clears its screen
// before it ends: a blank last image prints nothing, so the shell's screen is exactly as
// it was, row for row, with the cursor where the shell left it.
// A program started with SIGHUP ignored (nohup), or SIGINT and SIGQUIT ignored (a
// background job), keeps them ignored: neither the signals nor Ctrl-C and Ctrl-\\ end
// it, and it still ends on its own with the terminal given back.
TEST(Restore, SignalsTheCallerIgnoresStayIgnored) {
  TempDir dir;
  const Doc doc = WideDoc(60);
  WriteFile(dir.path / "flieders.asc", doc.bytes);
  StartOptions o = In(FLIEDERS_PATH, dir.path);
  o.ignored_signals = {SIGHUP, SIGINT, SIGQUIT};
  Session s;
  ASSERT_TRUE(Start(s, o));
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "page 1"));
  for (int sig : {SIGHUP, SIGINT, SIGQUIT}) ASSERT_EQ(kill(s.pid, sig), 0);
  Send(s, "\x03\x1c");  // Ctrl-C and Ctrl-\\ as the terminal's keys
  SendKey(s, Key::kPageDown);
  EXPECT_TRUE(WaitForScreen(s, ViewerScreen(doc, 24), "page 2 after the signals"));
  SendKey(s, Key::kEsc);
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_TRUE(TerminalRestored(s));
}

// A signal at its default disposition still ends the program by that signal, after the
// terminal is given back.
TEST(Restore, SignalsAtTheirDefaultEndTheProgramAsUsual) {
  for (int sig : {SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    const Doc doc = WideDoc(60);
    WriteFile(dir.path / "flieders.asc", doc.bytes);
    Session s;
    ASSERT_TRUE(Start(s, In(FLIEDERS_PATH, dir.path)));
    ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "page 1"));
    ASSERT_EQ(kill(s.pid, sig), 0);
    ASSERT_EQ(WaitExit(s), KilledBy(sig));
    EXPECT_TRUE(TerminalRestored(s));
  }
}

// On a terminal that ignores the alternate screen (GNU screen without `altscreen on`),
// a program that ends blank leaves a blank screen, not its last frame for the shell to
// write over.
TEST(Restore, WithoutAnAlternateScreenABlankEndLeavesABlankScreen) {
  TempDir dir;
  const Doc doc = WideDoc(60);
  WriteFile(dir.path / "flieders.asc", doc.bytes);
  StartOptions o = In(FLIEDERS_PATH, dir.path);
  o.term = "screen";
  o.alt_screen = false;
  o.screen_before = "$ ls\r\nNotizen\r\n$ flieders\r\n";
  Session s;
  ASSERT_TRUE(Start(s, o));
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "page 1"));
  SendKey(s, Key::kEsc);
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_TRUE(TerminalRestored(s));
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(Row(s, r), "") << "row " << r;
}

TEST(Restore, ABlankLastScreenLeavesTheShellScreenAsItWas) {
  struct Case {
    const char* name;
    const char* path;
    std::function<void(const fs::path&)> prepare;
    std::function<testing::AssertionResult(Session&)> ready;
    std::function<void(Session&)> end;
  };
  const Doc doc = WideDoc(60);
  auto viewerFile = [&](const char* name) {
    return [&doc, name](const fs::path& dir) { WriteFile(dir / name, doc.bytes); };
  };
  auto viewerReady = [&doc](Session& s) {
    return WaitForScreen(s, ViewerScreen(doc, 0), "page 1");
  };
  auto esc = [](Session& s) {
    SendKey(s, Key::kPageDown);
    SendKey(s, Key::kEsc);
  };
  const Case cases[] = {
      {"flieders", FLIEDERS_PATH, viewerFile("flieders.asc"), viewerReady, esc},
      {"tafel", TAFEL_PATH, viewerFile("lehrer-1.asc"), viewerReady, esc},
      {"tamburin", TAMBURIN_PATH, SeedWorkspace, WaitTamburinMenu,
       [](Session& s) {
         SendKey(s, Key::kUp);  // wraps to the last entry, "Ende"
         SendKey(s, Key::kEnter);
       }},
  };
  const std::vector<std::string> shell = {"$ ls", "Notizen", "$ programm"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.prepare(dir.path);
    StartOptions o = In(c.path, dir.path);
    o.screen_before = "$ ls\r\n\x1b[1;34mNotizen\x1b[0m\r\n$ programm\r\n";
    Session s;
    ASSERT_TRUE(Start(s, o));
    ASSERT_TRUE(c.ready(s));
    c.end(s);
    ASSERT_EQ(WaitExit(s), Exited(0));
    EXPECT_TRUE(TerminalRestored(s));
    for (int r = 1; r <= 25; ++r) {
      EXPECT_EQ(Row(s, r), r <= 3 ? shell[static_cast<size_t>(r - 1)] : "") << "row " << r;
    }
    EXPECT_EQ(Cursor(s), (Position{1, 4}));
    EXPECT_TRUE(CellAt(s, 1, 2).bold) << "the shell's colours stay";
    EXPECT_EQ(CellAt(s, 1, 2).fg.index, 4);
  }
}

}  // namespace
}  // namespace e2e
