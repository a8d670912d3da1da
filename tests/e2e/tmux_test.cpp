// Every program inside a real tmux server (keys by send-keys, the screen read back by
// capture-pane), and every program on the terminals people use, in the pseudo-terminal
// harness: the xterm family, tmux and screen, rxvt, the Linux console, an unknown
// terminal, truecolour and monochrome; a terminal that cannot place its cursor is refused.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_traits.h"
#include "tests/e2e/pty_harness.h"

// Drives the programs in two ways. The TmuxProgram tests create a Tmux object, send keys and poll
// the captured pane until the expected text is there; ColouredAs then takes a capture of its own
// without polling, so it has to follow such a wait. The TermMatrix tests walk the list from
// Programs() and run each entry in the harness's Session, one of them on each terminal type. Both
// work in folders that SeedData fills before a program starts. Under tmux the program's exit
// status is read from a line the shell prints, not from waitpid.
extern char** environ;

namespace e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Bin(const std::string& program) {
  return (fs::path(SUITE_BIN_DIR) / program).string();
}

// Copies the files of one flat folder. copy_file throws if the target exists, so the folder has to
// be free of these names.
void SeedData(const fs::path& dir) {
  for (const auto& f : fs::directory_iterator(SUITE_DATA_DIR))
    fs::copy_file(f.path(), dir / f.path().filename());
}

// Makes one shell word of any text: inside single quotes only the quote itself is special, so it
// closes the quotes, adds an escaped quote and opens them again. a'b becomes 'a'\''b'.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// ---- tmux ------------------------------------------------------------------------

struct RunResult {
  // Stays -1 when the pipe could not be made or the child died of a signal, so it differs from
  // every real exit code.
  int status = -1;
  std::string out;
};

// Runs a command with its standard output in a pipe, outside any tmux the tests run in,
// in a UTF-8 locale.
RunResult RunCommand(const std::vector<std::string>& argv) {
  std::vector<std::string> env;
  // The old values are left out rather than followed by new ones, since a lookup usually takes the
  // first of two entries with the same name. TMUX= does not cover TMUX_PANE=, so both are listed.
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    if (v.starts_with("TMUX=") || v.starts_with("TMUX_PANE=") || v.starts_with("LANG=") ||
        v.starts_with("LC_ALL=") || v.starts_with("TERM="))
      continue;
    env.push_back(v);
  }
  env.push_back("LANG=C.UTF-8");
  env.push_back("LC_ALL=C.UTF-8");
  env.push_back("TERM=xterm-256color");
  // These arrays only point into the strings of argv and env, so neither vector may change between
  // here and the exec.
  std::vector<char*> cargv, cenv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);

  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    // The child's standard output becomes the pipe; its standard error stays that of the tests, so
    // tmux's complaints appear in the test log.
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execvpe(cargv[0], cargv.data(), cenv.data());
    // Reached only if the exec failed. 127 is the shell's code for a command not found, and _exit
    // leaves the buffers copied from the parent unflushed.
    _exit(127);
  }
  // The parent has to give up its own write end, or read would wait for more after the child has
  // ended.
  close(fds[1]);
  RunResult r;
  char buf[4096];
  // The output is read to its end before waitpid: a child with more output than the pipe holds
  // would block in write, and both sides would wait for each other.
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// One tmux server on its own socket with one 80x25 window and no status line, running
// one program in its own folder; the server is killed at the end of its scope.
class Tmux {
 public:
  Tmux(const std::string& program, const fs::path& dir) {
    static int counter = 0;
    socket_ = "e2e-tmux-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    const std::string command = "cd " + ShellQuote(dir.string()) + " && " +
                                ShellQuote(Bin(program)) + "; echo EXIT=$?; sleep 30";
    started_ =
        Run({"set", "-g", "status", "off", ";", "set", "-g", "default-terminal", "tmux-256color",
             ";", "new-session", "-d", "-x", "80", "-y", "25", "-s", "s", command})
            .status == 0;
  }
  ~Tmux() { Run({"kill-server"}); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool started() const { return started_; }

  RunResult Run(std::vector<std::string> args) {
    // -L picks this object's own server, -f /dev/null keeps the user's tmux settings out, and -u
    // makes tmux use UTF-8.
    std::vector<std::string> argv = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv);
  }
  // Keys by their tmux names: Down, Enter, Escape, PageDown.
  void Keys(std::vector<std::string> keys) {
    std::vector<std::string> args = {"send-keys", "-t", "s"};
    args.insert(args.end(), keys.begin(), keys.end());
    Run(args);
  }
  // With -l tmux does not look for key names, so a text such as Enter would arrive as five
  // letters.
  void Literal(const std::string& text) { Run({"send-keys", "-t", "s", "-l", text}); }

  // The pane's rows, as plain text or with their SGR sequences.
  std::vector<std::string> Capture(bool escapes = false) {
    const RunResult r = escapes ? Run({"capture-pane", "-p", "-e", "-t", "s"})
                                : Run({"capture-pane", "-p", "-t", "s"});
    std::vector<std::string> rows;
    size_t pos = 0;
    while (pos < r.out.size()) {
      size_t end = r.out.find('\n', pos);
      if (end == std::string::npos) end = r.out.size();
      rows.push_back(r.out.substr(pos, end - pos));
      pos = end + 1;
    }
    rows.resize(25);
    return rows;
  }
  std::string Text() {
    std::string all;
    for (const auto& r : Capture()) all += r + "\n";
    return all;
  }

  // Polls the pane until `ready` holds for its rows (1-based: rows[0] is unused).
  testing::AssertionResult WaitFor(
      const std::function<bool(const std::vector<std::string>&)>& ready, const std::string& what,
      Ms timeout = kDefaultTimeout) {
    const auto end = Clock::now() + timeout;
    std::vector<std::string> rows;
    while (true) {
      rows = Capture();
      rows.insert(rows.begin(), std::string());
      if (ready(rows)) return testing::AssertionSuccess();
      if (Clock::now() > end) break;
      std::this_thread::sleep_for(20ms);
    }
    std::string screen;
    for (size_t i = 1; i < rows.size(); ++i) screen += rows[i] + "\n";
    return testing::AssertionFailure() << "timed out waiting for " << what << "\n" << screen;
  }
  testing::AssertionResult WaitText(const std::string& text) {
    return WaitFor(
        [&](const std::vector<std::string>& rows) {
          for (const auto& r : rows)
            if (r.find(text) != std::string::npos) return true;
          return false;
        },
        "\"" + text + "\"");
  }
  testing::AssertionResult WaitRow(int row, const std::string& text) {
    return WaitFor(
        [&](const std::vector<std::string>& rows) {
          return rows[static_cast<size_t>(row)].find(text) != std::string::npos;
        },
        "\"" + text + "\" on row " + std::to_string(row));
  }
  // Waits for the shell's EXIT= line after the program and returns the status, -1 on a
  // timeout.
  int WaitExitStatus() {
    int code = -1;
    const auto found = WaitFor(
        [&](const std::vector<std::string>& rows) {
          for (const auto& r : rows) {
            const size_t at = r.find("EXIT=");
            if (at != std::string::npos && at + 5 < r.size()) {
              code = std::atoi(r.c_str() + at + 5);
              return true;
            }
          }
          return false;
        },
        "the exit status");
    if (!found) ADD_FAILURE() << found.message();
    return found ? code : -1;
  }

 private:
  std::string socket_;
  bool started_ = false;
};

// The colours of the cell where `text` starts on a row captured with -e, decoded from its
// SGR sequences; false when the text is not on the row.
// tmux carries the attributes from one row of its output into the next, so the rows
// before `rowIndex` are decoded too.
bool ColoursAt(const std::vector<std::string>& rows, size_t rowIndex, const std::string& text,
               Color& fg, Color& bg) {
  Color curFg, curBg;
  std::string plain;
  std::vector<std::pair<Color, Color>> cells;  // per byte of `plain`
  for (size_t ri = 0; ri <= rowIndex && ri < rows.size(); ++ri) {
    const std::string& row = rows[ri];
    plain.clear();
    cells.clear();
    for (size_t i = 0; i < row.size();) {
      if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
        size_t end = row.find_first_of("ABCDEFGHJKSTfmnsu", i + 2);
        if (end == std::string::npos) break;
        if (row[end] == 'm') {
          std::vector<int> p;
          std::string num;
          for (size_t k = i + 2; k <= end; ++k) {
            if (row[k] == ';' || row[k] == ':' || k == end) {
              p.push_back(num.empty() ? 0 : std::atoi(num.c_str()));
              num.clear();
            } else {
              num += row[k];
            }
          }
          for (size_t k = 0; k < p.size(); ++k) {
            const int v = p[k];
            if (v == 0) {
              curFg = curBg = Color{};
            } else if ((v == 38 || v == 48) && k + 2 < p.size() && p[k + 1] == 5) {
              (v == 38 ? curFg : curBg) = Color{Color::Kind::kIndexed, p[k + 2]};
              k += 2;
            } else if ((v == 38 || v == 48) && k + 4 < p.size() && p[k + 1] == 2) {
              (v == 38 ? curFg : curBg) = Color{Color::Kind::kRgb, 0, p[k + 2], p[k + 3], p[k + 4]};
              k += 4;
            } else if (v >= 30 && v <= 37) {
              curFg = Color{Color::Kind::kIndexed, v - 30};
            } else if (v >= 90 && v <= 97) {
              curFg = Color{Color::Kind::kIndexed, v - 90 + 8};
            } else if (v >= 40 && v <= 47) {
              curBg = Color{Color::Kind::kIndexed, v - 40};
            } else if (v >= 100 && v <= 107) {
              curBg = Color{Color::Kind::kIndexed, v - 100 + 8};
            } else if (v == 39) {
              curFg = Color{};
            } else if (v == 49) {
              curBg = Color{};
            }
          }
        }
        i = end + 1;
        continue;
      }
      plain += row[i];
      cells.emplace_back(curFg, curBg);
      ++i;
    }
  }
  const size_t at = plain.find(text);
  if (at == std::string::npos) return false;
  fg = cells[at].first;
  bg = cells[at].second;
  return true;
}

// The text on `row` of the pane has the VGA foreground `fgVga` (and background `bgVga`
// unless -1) in its SGR sequences.
testing::AssertionResult ColouredAs(Tmux& t, int row, const std::string& text, int fgVga,
                                    int bgVga = -1) {
  // All rows are needed, not just the one asked for, because its colours may have been set further
  // up. Rows count from 1 for the caller and from 0 in the capture.
  const std::vector<std::string> rows = t.Capture(true);
  const std::string& r = rows[static_cast<size_t>(row - 1)];
  Color fg, bg;
  if (!ColoursAt(rows, static_cast<size_t>(row - 1), text, fg, bg))
    return testing::AssertionFailure() << "\"" << text << "\" not on row " << row << ": " << r;
  // The test is for 0 and above because black is a background that can be asked for.
  if (!IsVga256(fg, fgVga) || (bgVga >= 0 && !IsVga256(bg, bgVga)))
    return testing::AssertionFailure() << "\"" << text << "\" on row " << row << ": fg "
                                       << Describe(fg) << ", bg " << Describe(bg);
  return testing::AssertionSuccess();
}

bool Contains(const std::vector<std::string>& rows, const std::string& text) {
  for (const auto& r : rows)
    if (r.find(text) != std::string::npos) return true;
  return false;
}

class TmuxProgram : public testing::Test {
 protected:
  void SetUp() override {
    SeedData(dir.path);
    // A tmux that cannot be run gives 127 from RunCommand, and a fatal failure in SetUp keeps the
    // test body from running.
    ASSERT_EQ(RunCommand({"tmux", "-V"}).status, 0) << "tmux is needed";
  }
  TempDir dir;
};

TEST_F(TmuxProgram, PinselShowsItsStartScreenThenTheMenuAndEndeEndsIt) {
  Tmux t("pinsel", dir.path);
  ASSERT_TRUE(t.started());
  // No key is sent between the start screen and the menu, so the program has to move on by itself.
  ASSERT_TRUE(t.WaitText("PINSEL"));
  ASSERT_TRUE(t.WaitText("Hilfe zur Maskenwerkstatt"));
  ASSERT_TRUE(t.WaitText("Ende"));
  const std::vector<std::string> rows = t.Capture();
  int row = 0;
  // Finds the row by its text, so the test does not depend on where the menu starts. The next
  // entry stands two rows lower.
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].find("Hilfe zur Maskenwerkstatt") != std::string::npos)
      row = static_cast<int>(i) + 1;
  ASSERT_GT(row, 0);
  // The highlighted first entry in light green, the next one in white.
  EXPECT_TRUE(ColouredAs(t, row, "Hilfe zur Maskenwerkstatt", kLightGreen));
  EXPECT_TRUE(ColouredAs(t, row + 2, "Neue Maske malen", kWhite));
  // All six keys go in one call, so the program has to take them from its input one after another
  // without losing any.
  t.Keys({"Down", "Down", "Down", "Down", "Down", "Enter"});
  ASSERT_TRUE(t.WaitRow(1, "Weitere Masken bearbeiten (j,n) ?"));
  t.Literal("n");
  EXPECT_EQ(t.WaitExitStatus(), 0);
}

TEST_F(TmuxProgram, TamburinOpensAChosenTextEscComesBackAndEndeEnds) {
  Tmux t("tamburin", dir.path);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitRow(4, "LESEN VON DOKUMENTATIONEN"));
  ASSERT_TRUE(t.WaitText("Menüpunkt auswählen mit ↑ ↓ und <─┘"));
  EXPECT_TRUE(ColouredAs(t, 4, "LESEN VON DOKUMENTATIONEN", kLightGrey));
  EXPECT_TRUE(ColouredAs(t, 2, "═", kBrown));
  t.Keys({"Down", "Down", "Enter"});
  ASSERT_TRUE(t.WaitRow(25, "Esc:Ende"));
  // SeedData put the texts into the program's folder, so the chosen one has to open instead of
  // giving the not-found message.
  EXPECT_FALSE(Contains(t.Capture(), "NICHT GEFUNDEN")) << t.Text();
  EXPECT_FALSE(Contains(t.Capture(), "LESEN VON DOKUMENTATIONEN")) << t.Text();
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitRow(4, "LESEN VON DOKUMENTATIONEN"));
  // Row 4 can be back while the viewer's last row is still there. The next keys wait until both
  // ends of the screen belong to the menu.
  ASSERT_TRUE(t.WaitFor(
      [](const std::vector<std::string>& r) { return r[25].find("Esc:Ende") == std::string::npos; },
      "the viewer's status row gone"));
  // The same two keys end a freshly started tamburin in Programs().
  t.Keys({"Up", "Enter"});
  EXPECT_EQ(t.WaitExitStatus(), 0);
}

TEST_F(TmuxProgram, KastanieOpensASubjectEscComesBackAndEndeEnds) {
  Tmux t("kastanie", dir.path);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitText("Zurück zum Anfang"));
  ASSERT_TRUE(t.WaitText("Menü neu laden"));
  const std::vector<std::string> rows = t.Capture();
  int row = 0;
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].find("Geschichte") != std::string::npos) row = static_cast<int>(i) + 1;
  ASSERT_GT(row, 0);
  EXPECT_TRUE(ColouredAs(t, row, "Geschichte", kLightRed));
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitRow(25, "Esc:Ende"));
  EXPECT_FALSE(Contains(t.Capture(), "NICHT GEFUNDEN")) << t.Text();
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitText("Zurück zum Anfang"));
  std::vector<std::string> down(16, "Down");
  down.push_back("Enter");
  t.Keys(down);
  EXPECT_EQ(t.WaitExitStatus(), 0);
}

TEST_F(TmuxProgram, AnemonenOpensItsOwnSourceAndNEndsIt) {
  Tmux t("anemonen", dir.path);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitRow(1, "Sie können folgende Quelldateien lesen:"));
  ASSERT_TRUE(t.WaitRow(10, "Dateiname =         .PAS"));
  // Typed in small letters and without an ending; the program has to show it as ANEMONEN.PAS
  // before the second Enter opens it.
  t.Literal("anemonen");
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitRow(11, "ANEMONEN.PAS"));
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitRow(25, "Esc:Ende"));
  EXPECT_TRUE(Contains(t.Capture(), "können")) << "the source's comment\n" << t.Text();
  EXPECT_TRUE(ColouredAs(t, 25, "Esc:Ende", kBlack, kLightGrey));
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitRow(25, "Weiter (j,n) = ?"));
  t.Literal("n");
  EXPECT_EQ(t.WaitExitStatus(), 0);
}

// flieders and tafel: the first page, a page down, Esc.
void ViewerInTmux(const fs::path& dir, const std::string& program, const std::string& title) {
  Tmux t(program, dir);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitRow(2, title));
  ASSERT_TRUE(t.WaitRow(25, "Esc:Ende"));
  EXPECT_TRUE(ColouredAs(t, 2, title, kWhite, kBlue));
  EXPECT_TRUE(ColouredAs(t, 25, "Esc:Ende", kBlack, kLightGrey));
  // Both rows are kept before PageDown is sent, since they serve as the old state to compare with.
  const std::string status = t.Capture()[24];
  const std::string firstRow5 = t.Capture()[4];
  t.Keys({"PageDown"});
  ASSERT_TRUE(t.WaitFor(
      [&](const std::vector<std::string>& r) {
        // Three signs together mean a finished page: the status row is there, it differs from the
        // old one, and the title has left row 2. Any one alone could hold on a half-drawn screen.
        return r[25].find("Esc:Ende") != std::string::npos && r[25] != status &&
               r[2].find(title) == std::string::npos;
      },
      "a page down"));
  // A page of 24 rows: the old row 24 is not above the new window's first row, so row 5 differs.
  EXPECT_NE(t.Capture()[4], firstRow5);
  t.Keys({"Escape"});
  EXPECT_EQ(t.WaitExitStatus(), 0);
}

TEST_F(TmuxProgram, FliedersPagesDownAndEscEnds) {
  ViewerInTmux(dir.path, "flieders", "LIES MICH");
}

TEST_F(TmuxProgram, TafelPagesDownAndEscEnds) {
  ViewerInTmux(dir.path, "tafel", "HINWEISE FÜR DEN UNTERRICHT");
}

TEST_F(TmuxProgram, FalterAnswersADigitAndAClickAndEscEnds) {
  Tmux t("falter", dir.path);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitRow(19, "Feld anklicken oder Ziffer 1, 2, 3 tippen; Esc beendet"));
  EXPECT_TRUE(ColouredAs(t, 8, "1 Auskunft", kYellow));
  t.Literal("2");
  ASSERT_TRUE(t.WaitRow(22, "Gewählt: 2"));
  // A key that is not one of the offered digits turns the answer into a question mark. The answers
  // run 2, ?, 1, so each wait needs a new text and cannot succeed on the one before.
  t.Literal("x");
  ASSERT_TRUE(t.WaitRow(22, "Gewählt: ?"));
  // tmux forwards mouse reports only from a client; the bytes a terminal sends for a
  // click on zone 1 go in as literal input.
  t.Literal("\x1b[<0;10;8M\x1b[<0;10;8m");
  // The report names button 0 at column 10, row 8, the row where 1 Auskunft was found above; M is
  // the press and m the release.
  ASSERT_TRUE(t.WaitRow(22, "Gewählt: 1"));
  t.Keys({"Escape"});
  EXPECT_EQ(t.WaitExitStatus(), 0);
  // Esc clears the answer to "?", and the mask stays on the screen.
  EXPECT_TRUE(Contains(t.Capture(), "Feld anklicken oder Ziffer")) << t.Text();
  EXPECT_TRUE(Contains(t.Capture(), "Gewählt: ?")) << t.Text();
}

TEST_F(TmuxProgram, HolunderPlaysItsBandAndEnterEnds) {
  Tmux t("holunder", dir.path);
  ASSERT_TRUE(t.started());
  ASSERT_TRUE(t.WaitRow(6, "Sonderangebot --> Parfüm Odiennise --> greifen Sie zu"));
  ASSERT_TRUE(t.WaitRow(8, "█         Besonders preiswert, nur 8.99 DM"));
  // WaitRow accepts the text anywhere on the row; this also requires the frame and nine blanks
  // before it, so the line has to stand in its final place.
  EXPECT_TRUE(t.Capture()[5].starts_with("█         Sonderangebot")) << t.Text();
  EXPECT_TRUE(ColouredAs(t, 6, "Sonderangebot", kRed));
  EXPECT_TRUE(ColouredAs(t, 4, "█", kBrown));
  t.Keys({"Enter"});
  EXPECT_EQ(t.WaitExitStatus(), 0);
  EXPECT_TRUE(Contains(t.Capture(), "Besonders preiswert, nur 8.99 DM")) << "the band stays";
}

// ---- The terminal matrix ---------------------------------------------------------

struct TerminalCase {
  const char* term;
  const char* env;  // nullptr: none
};
const TerminalCase kTerminals[] = {
    {"xterm-256color", nullptr},
    {"xterm", nullptr},
    {"tmux-256color", nullptr},
    {"screen", nullptr},
    {"linux", nullptr},
    {"rxvt-unicode", nullptr},
    {"no-such-terminal", nullptr},
    {"xterm-256color", "COLORTERM=truecolor"},
    {"xterm-256color", "NO_COLOR=1"},
};

// One test for each program, so that they run side by side.
class EveryTerminal : public testing::TestWithParam<ProgramTraits> {};

// Each program on each terminal up to the screen on which it waits and through its normal
// end; pinsel and holunder, which wait only after a pause or a band, are ended by SIGTERM
// on their first screen (their ends by key are tried in the tests above).
TEST_P(EveryTerminal, TheProgramStartsAndEndsClean) {
  const ProgramTraits& p = GetParam();
  TempDir dir;
  SeedData(dir.path);
  for (const TerminalCase& t : kTerminals) {
    SCOPED_TRACE(std::string(p.name) + " on " + t.term + (t.env ? std::string(" ") + t.env : ""));
    Session s;
    StartOptions o;
    o.path = Bin(p.name);
    o.cwd = dir.path;
    o.term = t.term;
    if (t.env) o.env = {t.env};
    ASSERT_TRUE(Start(s, o));
    ASSERT_TRUE(WaitFirst(s, p));
    if (p.later) {
      Signal(s, SIGTERM);
      ASSERT_EQ(WaitExit(s), KilledBy(SIGTERM)) << Dump(s);
    } else {
      ASSERT_TRUE(p.end(s));
      ASSERT_EQ(WaitExit(s), Exited(0)) << Dump(s);
    }
    EXPECT_TRUE(TerminalRestored(s));
  }
}

INSTANTIATE_TEST_SUITE_P(TermMatrix, EveryTerminal, testing::ValuesIn(AllPrograms()),
                         [](const testing::TestParamInfo<ProgramTraits>& p) {
                           return std::string(p.param.name);
                         });

TEST(TermMatrix, ADumbTerminalIsRefusedByEveryProgram) {
  TempDir dir;
  SeedData(dir.path);
  for (const ProgramTraits& p : AllPrograms()) {
    SCOPED_TRACE(p.name);
    const fs::path err = dir.path / (std::string(p.name) + ".err");
    Session s;
    StartOptions o;
    o.path = "/bin/sh";
    o.args = {"-c", "exec " + ShellQuote(Bin(p.name)) + " 2>" + ShellQuote(err.string())};
    o.cwd = dir.path;
    o.term = "dumb";
    ASSERT_TRUE(Start(s, o));
    ASSERT_EQ(WaitExit(s), Exited(1));
    EXPECT_FALSE(s.props.alt_screen_seen);
    EXPECT_TRUE(TerminalRestored(s));
    EXPECT_EQ(ScreenText(s).find_first_not_of(" \n"), std::string::npos)
        << "nothing on standard output\n"
        << ScreenText(s);
    const std::string message = ReadFile(err);
    ASSERT_FALSE(message.empty());
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
    EXPECT_NE(message.find("braucht ein Terminal, das seinen Cursor setzen kann"),
              std::string::npos)
        << message;
  }
}

}  // namespace
}  // namespace e2e
