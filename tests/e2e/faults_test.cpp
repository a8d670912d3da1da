// The programs in a pseudo-terminal under faults from outside: a save that fails part way
// (a file size limit, a full file system), read-only files and folders, files that may not
// be opened, a document that changes while the viewer shows it, the terminal hanging up,
// storms of resizes, bursts of megabytes of input, and a terminal that stops reading.
// Each must end or go on as the program would, with the terminal given back and no mask
// lost.
//
// The faults that need a process of their own (a limit, another user, a session leader in
// front of the program) are set up by this binary itself, started as a launcher in front
// of the program: see kLaunched.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "cp437/cp437.h"
#include "menurecord/menu_record.h"
#include "tests/e2e/program_traits.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/viewer_expect.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// ---- The launcher ------------------------------------------------------------------

// When kProgramVariable names a program, this binary is only the launcher in front of it:
// it sets up what the other variables ask for and becomes the program, or, behind a
// session leader, starts it and waits for it. An exit code of kCannotSetUp says that what
// was asked for could not be set up here.
constexpr const char* kProgramVariable = "FAULTS_PROGRAM";
constexpr const char* kFileLimitVariable = "FAULTS_FILE_LIMIT";  // bytes: RLIMIT_FSIZE
constexpr const char* kNobodyVariable = "FAULTS_AS_NOBODY";      // when root: user 65534
// The launcher stays the terminal's session leader, ignoring SIGHUP, and starts the program
// as its foreground process group: a hangup then reaches the program only as the end of
// its input, as behind a shell that does not pass SIGHUP on.
constexpr const char* kBehindLeaderVariable = "FAULTS_BEHIND_LEADER";
// The terminal non-blocking, as a parent that left it so hands it on: standard input,
// output and error share the one open terminal, so all three are non-blocking.
constexpr const char* kNonBlockingVariable = "FAULTS_NONBLOCKING";
constexpr int kCannotSetUp = 124;
constexpr uid_t kNobody = 65534;

[[noreturn]] void LaunchFailed(const char* what) {
  (void)!write(2, what, std::strlen(what));
  _exit(kCannotSetUp);
}

[[noreturn]] void RunBehindLeader(const std::string& path, char** argv) {
  int sync[2];
  if (pipe(sync) != 0) LaunchFailed("faults: pipe\n");
  const pid_t child = fork();
  if (child < 0) LaunchFailed("faults: fork\n");
  if (child == 0) {
    setpgid(0, 0);
    close(sync[1]);
    char go;
    // Only once it is the terminal's foreground group may the program take the terminal.
    if (read(sync[0], &go, 1) != 1) _exit(kCannotSetUp);
    close(sync[0]);
    execv(path.c_str(), argv);
    _exit(127);
  }
  close(sync[0]);
  setpgid(child, child);
  signal(SIGTTOU, SIG_IGN);
  if (tcsetpgrp(STDIN_FILENO, child) != 0) LaunchFailed("faults: tcsetpgrp\n");
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP}) signal(sig, SIG_IGN);
  (void)!write(sync[1], "x", 1);
  close(sync[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The program's end as this process's own, so the test sees it.
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
}

// Runs before main, so the launcher never starts GoogleTest.
[[maybe_unused]] const bool kLaunched = [] {
  const char* program = std::getenv(kProgramVariable);
  if (program == nullptr) return false;
  const std::string path = program;
  const char* limit = std::getenv(kFileLimitVariable);
  const bool nobody = std::getenv(kNobodyVariable) != nullptr;
  const bool behindLeader = std::getenv(kBehindLeaderVariable) != nullptr;
  const bool nonBlocking = std::getenv(kNonBlockingVariable) != nullptr;
  for (const char* v : {kProgramVariable, kFileLimitVariable, kNobodyVariable,
                        kBehindLeaderVariable, kNonBlockingVariable})
    unsetenv(v);
  if (nonBlocking && fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK) != 0)
    LaunchFailed("faults: cannot make the terminal non-blocking\n");
  if (limit != nullptr) {
    // The limit binds root too; with SIGXFSZ ignored the excess is a failed write.
    const rlim_t bytes = std::strtoull(limit, nullptr, 10);
    const rlimit l{bytes, bytes};
    if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &l) != 0)
      LaunchFailed("faults: setrlimit\n");
  }
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  if (nobody && geteuid() == 0) {
    // The build may stand where user 65534 may not go (under /root, say): the program is
    // opened while still root and started from the open file.
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) LaunchFailed("faults: cannot open the program\n");
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 ||
        geteuid() != kNobody)
      LaunchFailed("faults: cannot become user 65534\n");
    fexecve(file, argv, environ);
    _exit(127);
  }
  if (behindLeader) RunBehindLeader(path, argv);
  execv(path.c_str(), argv);
  _exit(127);
}();

std::string ProgramPath(const std::string& name) {
  return std::string(SUITE_BIN_DIR) + "/" + name;
}

// Starts `program` in `dir` through the launcher with `launch` ("NAME=value" of the
// variables above).
StartOptions Launched(const std::string& program, const fs::path& dir,
                      std::vector<std::string> launch) {
  StartOptions o;
  o.path = ThisExecutable();
  o.cwd = dir;
  o.env = std::move(launch);
  o.env.push_back(std::string(kProgramVariable) + "=" + ProgramPath(program));
  return o;
}

StartOptions Direct(const std::string& program, const fs::path& dir) {
  StartOptions o;
  o.path = ProgramPath(program);
  o.cwd = dir;
  return o;
}

// ---- Folders and screens -----------------------------------------------------------

void SeedAll(const fs::path& dir) {
  for (const auto& f : fs::directory_iterator(SUITE_DATA_DIR))
    fs::copy_file(f.path(), dir / f.path().filename());
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A test name made of a case's description: its letters and digits.
std::string CaseName(const char* what) {
  std::string name;
  for (const char* c = what; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

// A folder that everyone (user 65534 too) may enter, and write into when `writable`;
// else not even its owner may.
void OpenTo(const fs::path& dir, bool writable) {
  fs::permissions(dir, writable ? fs::perms::all
                                : fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
}

// Gives the folders back to their owner, so that they can be removed.
void Reopen(const std::vector<fs::path>& dirs) {
  std::error_code ec;
  for (const fs::path& d : dirs) fs::permissions(d, fs::perms::owner_all, ec);
}

// The screen as the user sees it: every cell's character and look, and the cursor.
struct Shot {
  std::vector<Cell> cells;
  Position cursor;
  std::string text;
};

Shot Take(const Session& s) {
  Shot shot;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) shot.cells.push_back(CellAt(s, c, r));
  shot.cursor = Cursor(s);
  shot.text = ScreenText(s);
  return shot;
}

// What a cell looks like. A blank shows only its background: its foreground, bold and
// blink are the terminal's pen at the time, which depends on how the screen was painted.
std::string Look(const Cell& c) {
  if (c.text == " " && !c.reverse && !c.underline) return "blank on " + Describe(c.bg);
  return "\"" + c.text + "\" " + Describe(c.fg) + " on " + Describe(c.bg) +
         (c.bold ? " bold" : "") + (c.reverse ? " reverse" : "") + (c.blink ? " blink" : "") +
         (c.underline ? " underline" : "");
}

// The first difference between two screens, "" when they are the same; `cols` x `rows`
// limits the comparison to the top-left part.
std::string Difference(const Shot& want, const Shot& got, int cols = 80, int rows = 25,
                       bool cursor = true) {
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) {
      const Cell& a = want.cells[static_cast<size_t>((r - 1) * 80 + c - 1)];
      const Cell& b = got.cells[static_cast<size_t>((r - 1) * 80 + c - 1)];
      if (Look(a) != Look(b))
        return "column " + std::to_string(c) + " row " + std::to_string(r) + ": want " + Look(a) +
               ", got " + Look(b) + "\nwanted:\n" + want.text + "got:\n" + got.text;
    }
  if (cursor && !(want.cursor == got.cursor))
    return "cursor: want column " + std::to_string(want.cursor.col) + " row " +
           std::to_string(want.cursor.row) + ", got column " + std::to_string(got.cursor.col) +
           " row " + std::to_string(got.cursor.row);
  return "";
}

// CPU time (user and system) the process has used, in ms; -1 when it is gone.
long CpuMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return -1;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // State is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

// The time the process has spent on a CPU and waiting for one, in ms, from
// /proc/PID/schedstat; -1 when it is gone. A program that spins is always one or the
// other, however many others share the CPUs with it; one that sleeps is neither.
long BusyMs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long onCpuNs = 0, waitingNs = 0;
  if (!(in >> onCpuNs >> waitingNs)) return -1;
  return static_cast<long>((onCpuNs + waitingNs) / 1000000);
}

std::string SanitizerReport(const std::string& output) {
  for (const char* marker :
       {"AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"}) {
    const size_t at = output.find(marker);
    if (at != std::string::npos) return output.substr(at > 200 ? at - 200 : 0, 1500);
  }
  return {};
}

// ---- Key bytes ----------------------------------------------------------------------

// The bytes an xterm sends for keys, in its normal cursor mode: the programs take both
// modes, and these can be written without libvterm, also while nobody reads the output.
const std::string kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kLeft = "\x1b[D";
const std::string kPageUp = "\x1b[5~", kPageDown = "\x1b[6~", kEnter = "\r", kEsc = "\x1b";
const std::string kBackspace = "\x7f";
const std::string kOtherKeys[] = {"\x1b[H",   "\x1b[F",    "\x1b[2~",  "\x1b[3~",  "\x1bOP",
                                  "\x1bOQ",   "\x1bOR",    "\x1bOS",   "\x1b[15~", "\x1b[17~",
                                  "\x1b[18~", "\x1b[19~",  "\x1b[20~", "\x1b[21~", "\x1b[23~",
                                  "\x1b[24~", "\x1b[1;5A", "\x1b[5;3~"};

// ---- A pinsel mask saved where it cannot be ----------------------------------------

constexpr int kMaskBytes = 4000;

// The old mask: every byte differs from its neighbours.
std::string OldMask() {
  std::string bytes(kMaskBytes, '\0');
  for (int i = 0; i < kMaskBytes; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(i * 7 + 3);
  return bytes;
}

struct MenuEntry {
  int row = 0;
  std::string text;
};

// The first entry of the shipped workshop menu, read from the menu file's last record.
MenuEntry FirstEntry(const fs::path& bal) {
  const std::optional<menurecord::MenuRecord> r = menurecord::LastRecord(ReadFile(bal));
  if (!r) return {};
  std::string text = cp437::Cp437ToUtf8Text(menurecord::EntryText(*r, 1));
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return {r->rows[0], text};
}

MenuEntry PinselMenu() {
  return FirstEntry(fs::path(SUITE_DATA_DIR) / "bild_def.bal");
}

// From pinsel's start: a new mask named `name`, "AB" painted, F1, which saves it.
testing::AssertionResult PaintAndSave(Session& s, const std::string& name) {
  const MenuEntry menu = PinselMenu();
  if (auto r = WaitForText(s, menu.row, menu.text); !r) return r;
  SendKey(s, Key::kDown);
  SendKey(s, Key::kEnter);
  if (auto r = WaitForText(s, 1, "Im aktuellen Directory gibt es folgende  *.MAS-Dateien"); !r)
    return r;
  Send(s, " ");
  if (auto r = WaitForText(s, 6, "In welcher Datei wollen Sie das Bild speichern? Name= x.mas"); !r)
    return r;
  Send(s, name);
  SendKey(s, Key::kEnter);
  if (auto r = WaitForText(s, 17, "Zeichnung beenden mit der F1-Taste!"); !r) return r;
  Send(s, " ");
  if (auto r = WaitForText(s, 25, "(Spalte,Zeile)=( 1, 1)"); !r) return r;
  Send(s, "AB");
  if (auto r = WaitForText(s, 1, "AB"); !r) return r;
  SendKey(s, Key::kF1);
  return testing::AssertionSuccess();
}

// Where the old mask lives and how the save over it must fail.
struct SaveFault {
  const char* what;
  // Sets up the folder (the old mask bild.mas is in it already) and says how to start;
  // an empty result is a case that cannot be made here, with `skip` saying why.
  std::function<std::vector<std::string>(const fs::path& dir, std::string& skip)> prepare;
  int error;
  const char* meaning;
  const char* saveAs = "bild.mas";
};

// The file system of its own for the full-disk case: a small tmpfs over the folder, in a
// mount namespace of this test process alone, so nothing outside ever sees it.
bool MountSmallFileSystem(const fs::path& dir, std::string& why) {
  static bool ownNamespace = false;
  if (geteuid() != 0) {
    why =
        "mounting a file system needs root here (the mask unit test covers a full disk "
        "in a user namespace)";
    return false;
  }
  if (!ownNamespace) {
    // Tried first in a child: where the namespace cannot be made private (a chroot, whose
    // / is no mount point), this process stays as it was, so later tests start programs
    // as before.
    const pid_t probe = fork();
    if (probe == 0)
      _exit(unshare(CLONE_NEWNS) == 0 &&
                    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                ? 0
                : 1);
    int status = 0;
    if (probe < 0 || waitpid(probe, &status, 0) != probe || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      why = "no private mount namespace here (/ is no mount point, or no right to one)";
      return false;
    }
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      why = std::string("no mount namespace of its own: ") + std::strerror(errno);
      return false;
    }
    ownNamespace = true;
  }
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
    why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    return false;
  }
  return true;
}

// Fills the file system that holds `dir` to the last byte.
bool FillUp(const fs::path& dir) {
  const int fd = open((dir / "fuellung").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::string block(512, 'f');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
  return true;
}

void PrintTo(const SaveFault& f, std::ostream* out) {
  *out << f.what;
}

class PinselSaveFault : public testing::TestWithParam<SaveFault> {
 protected:
  void TearDown() override {
    if (mounted) umount2(work.c_str(), MNT_DETACH);
    Reopen({dir.path, work});
  }
  TempDir dir;
  fs::path work;
  bool mounted = false;
};

TEST_P(PinselSaveFault, EndsWithItsRuntimeErrorAndKeepsTheOldMask) {
  const SaveFault& fault = GetParam();
  work = dir.path / "arbeit";
  fs::create_directory(work);
  std::string skip;
  if (std::string(fault.what) == "a full file system") {
    if (!MountSmallFileSystem(work, skip)) GTEST_SKIP() << skip;
    mounted = true;
  }
  for (const char* f : {"bild_def.mas", "bild_def.bal", "bild_def.dok"})
    fs::copy_file(fs::path(SUITE_DATA_DIR) / f, work / f);
  WriteFile(work / "bild.mas", OldMask());
  std::vector<std::string> launch = fault.prepare(work, skip);
  if (!skip.empty()) GTEST_SKIP() << skip;
  // A picture that is kept where its save failed goes here, not into the user's own home.
  const fs::path state = dir.path / "zustand";
  launch.push_back("XDG_STATE_HOME=" + state.string());
  const std::vector<std::string> before = Names(work);

  Session s;
  ASSERT_TRUE(Start(s, Launched("pinsel", work, launch)));
  ASSERT_TRUE(PaintAndSave(s, fault.saveAs));
  const std::optional<ExitStatus> exit = WaitExit(s);
  if (exit == Exited(kCannotSetUp)) GTEST_SKIP() << "the launcher could not set up: " << s.output;
  EXPECT_EQ(exit, Exited(fault.error)) << Dump(s);
  EXPECT_TRUE(TerminalRestored(s));
  const std::string screen = ScreenText(s);
  EXPECT_NE(screen.find("Runtime error " + std::to_string(fault.error) + " at "), std::string::npos)
      << screen;
  EXPECT_NE(screen.find(fault.meaning), std::string::npos) << screen;
  EXPECT_EQ(ReadFile(work / "bild.mas"), OldMask()) << "the old mask changed";
  EXPECT_EQ(Names(work), before) << "a file was left or lost";
  // Where the state folder could be written, the painting is kept there.
  if (fs::is_directory(state / "textmodus-kurs")) {
    for (const auto& e : fs::directory_iterator(state / "textmodus-kurs")) {
      const std::string kept = ReadFile(e.path());
      EXPECT_EQ(kept.size(), static_cast<size_t>(kMaskBytes)) << e.path();
      EXPECT_TRUE(
          kept.starts_with(std::string("A\x07"
                                       "B\x07",
                                       4)))
          << e.path();
    }
  }
  EXPECT_EQ(SanitizerReport(s.output), "");
}

const SaveFault kSaveFaults[] = {
    {"a file size limit below the mask's size",
     [](const fs::path&, std::string&) {
       return std::vector<std::string>{std::string(kFileLimitVariable) + "=3000"};
     },
     101, "Die Datei bild.mas ließ sich nicht schreiben"},
    {"a full file system",
     [](const fs::path& dir, std::string& skip) {
       if (!FillUp(dir)) skip = "cannot fill the file system";
       return std::vector<std::string>{};
     },
     101, "Die Datei bild.mas ließ sich nicht schreiben"},
    // As root the permission bits do not bind: the program runs as user 65534 then.
    {"a read-only folder",
     [](const fs::path& dir, std::string&) {
       OpenTo(dir.parent_path(), false);
       OpenTo(dir, false);
       return std::vector<std::string>{std::string(kNobodyVariable) + "=1"};
     },
     5, "Der Zugriff auf bild.mas wurde verweigert."},
    {"a read-only mask in a writable folder",
     [](const fs::path& dir, std::string&) {
       OpenTo(dir.parent_path(), false);
       OpenTo(dir, true);
       fs::permissions(dir / "bild.mas",
                       fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       return std::vector<std::string>{std::string(kNobodyVariable) + "=1"};
     },
     5, "Der Zugriff auf bild.mas wurde verweigert."},
};

INSTANTIATE_TEST_SUITE_P(Faults, PinselSaveFault, testing::ValuesIn(kSaveFaults),
                         [](const testing::TestParamInfo<SaveFault>& p) {
                           return CaseName(p.param.what);
                         });

// How a program can be ended from outside while it works.
struct Ending {
  const char* what;
  void (*end)(Session&);
  int signal;
};

const Ending kEndings[] = {
    {"the terminal hanging up",
     [](Session& s) {
       close(s.master);
       s.master = -1;
       s.eof = true;
     },
     SIGHUP},
    {"SIGTERM", [](Session& s) { Signal(s, SIGTERM); }, SIGTERM},
    {"Ctrl-C", [](Session& s) { Send(s, "\x03"); }, SIGINT},
};

void PrintTo(const Ending& e, std::ostream* out) {
  *out << e.what;
}

class PinselEndedWhileSaving : public testing::TestWithParam<Ending> {};

// pinsel is ended around the moment it saves a mask over an old one: whenever that comes,
// the mask is the old one or the new one, whole, nothing else is left in the folder, and a
// terminal that is still there is given back.
TEST_P(PinselEndedWhileSaving, TheMaskIsOldOrNewAndNothingIsLeftBeside) {
  const Ending& ending = GetParam();
  std::mt19937 random(std::random_device{}());
  int old = 0, saved = 0;
  for (int run = 0; run < 4; ++run) {
    TempDir dir;
    for (const char* f : {"bild_def.mas", "bild_def.bal", "bild_def.dok"})
      fs::copy_file(fs::path(SUITE_DATA_DIR) / f, dir.path / f);
    WriteFile(dir.path / "bild.mas", OldMask());
    const std::vector<std::string> before = Names(dir.path);
    Session s;
    ASSERT_TRUE(Start(s, Direct("pinsel", dir.path)));
    ASSERT_TRUE(PaintAndSave(s, "bild.mas"));
    // The editor takes Ctrl-C as a key to paint: the moments come once it has handed the
    // keys back to the terminal, where the save begins.
    ASSERT_TRUE(WaitFor(
        s, [](const Session& x) { return (Termios(x).c_lflag & ISIG) != 0; },
        "the signal keys given back after F1"));
    const int delayMs = std::uniform_int_distribution<int>(0, 15)(random);
    SCOPED_TRACE("run " + std::to_string(run) + ": " + ending.what + " " + std::to_string(delayMs) +
                 " ms after F1");
    std::this_thread::sleep_for(Ms(delayMs));
    ending.end(s);
    const std::optional<ExitStatus> exit = WaitExit(s, 5000ms);
    EXPECT_EQ(exit, KilledBy(ending.signal))
        << (exit ? Describe(*exit) : "still running after 5 s");
    if (ending.signal != SIGHUP) {
      EXPECT_TRUE(TerminalRestored(s));
    }
    const std::string mask = ReadFile(dir.path / "bild.mas");
    if (mask == OldMask()) {
      ++old;
    } else {
      ++saved;
      EXPECT_EQ(mask.size(), static_cast<size_t>(kMaskBytes));
      EXPECT_TRUE(
          mask.starts_with(std::string("A\x07"
                                       "B\x07",
                                       4)))
          << "not the painted mask";
    }
    EXPECT_EQ(Names(dir.path), before) << "a file was left or lost";
  }
  std::printf("[ended while saving] %s: the old mask stayed %d times, the new one came %d times\n",
              ending.what, old, saved);
}

INSTANTIATE_TEST_SUITE_P(Faults, PinselEndedWhileSaving, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<Ending>& p) {
                           return CaseName(p.param.what);
                         });

// ---- A file that may not be opened -------------------------------------------------

// What each program does with a file it needs and may not open: the viewer's message, a
// missing menu's runtime error, a mask that silently is not shown. As root, mode 000
// does not stop reading, so the program runs as user 65534 then; a folder in the file's
// place is refused as root too.
struct OpenFault {
  const char* what;
  const char* program;
  const char* file;
  bool folder;  // a folder of the file's name instead of a file of mode 000
  // Checks the screen from the start and ends the program.
  std::function<void(Session&)> check;
  ExitStatus exit;
  const char* meaning;  // the runtime error's German line, or ""
};

void PrintTo(const OpenFault& f, std::ostream* out) {
  *out << f.what;
}

class OpenDenied : public testing::TestWithParam<OpenFault> {};

TEST_P(OpenDenied, GoesOnOrEndsAsTheProgramSays) {
  const OpenFault& fault = GetParam();
  TempDir dir;
  SeedAll(dir.path);
  const fs::path file = dir.path / fault.file;
  fs::remove(file);
  if (fault.folder) {
    fs::create_directory(file);
  } else {
    WriteFile(file, "nicht zu lesen\r\n");
    fs::permissions(file, fs::perms::none);
  }
  OpenTo(dir.path, false);
  Session s;
  ASSERT_TRUE(Start(s, Launched(fault.program, dir.path, {std::string(kNobodyVariable) + "=1"})));
  fault.check(s);
  const std::optional<ExitStatus> exit = WaitExit(s);
  ASSERT_NE(exit, Exited(kCannotSetUp)) << s.output;
  EXPECT_EQ(exit, fault.exit) << Dump(s);
  EXPECT_TRUE(TerminalRestored(s));
  if (*fault.meaning) {
    EXPECT_NE(ScreenText(s).find(fault.meaning), std::string::npos) << ScreenText(s);
  }
  EXPECT_EQ(SanitizerReport(s.output), "");
  Reopen({dir.path});
}

void ViewerNotFound(Session& s, const std::string& name) {
  EXPECT_TRUE(WaitForScreen(s, NotFoundScreen(name), "the viewer's message"));
  Send(s, " ");
}

const OpenFault kOpenFaults[] = {
    {"flieders, its text of mode 000", "flieders", "flieders.asc", false,
     [](Session& s) { ViewerNotFound(s, "flieders.asc"); }, Exited(0), ""},
    {"tafel, a folder in its text's place", "tafel", "lehrer-1.asc", true,
     [](Session& s) { ViewerNotFound(s, "lehrer-1.asc"); }, Exited(0), ""},
    {"tamburin, its menu of mode 000", "tamburin", "tamburin.bal", false, [](Session&) {},
     Exited(5), "Der Zugriff auf tamburin.bal wurde verweigert."},
    {"kastanie, a folder in its menu's place", "kastanie", "kastanie.bal", true, [](Session&) {},
     Exited(5), "Der Zugriff auf kastanie.bal wurde verweigert."},
    {"pinsel, its menu of mode 000", "pinsel", "bild_def.bal", false, [](Session&) {}, Exited(5),
     "Der Zugriff auf bild_def.BAL wurde verweigert."},
    // The mask is not shown, the screen stays blank, and the digits still choose.
    {"falter, its mask of mode 000", "falter", "falter.mas", false,
     [](Session& s) {
       ASSERT_TRUE(WaitSettled(s));
       Send(s, "2");
       ASSERT_TRUE(WaitForText(s, 22, "2"));
       EXPECT_EQ(Row(s, 22), std::string(22, ' ') + "2");
       for (int r = 1; r <= 25; ++r) {
         if (r != 22) {
           EXPECT_EQ(Row(s, r), "") << "row " << r;
         }
       }
       SendKey(s, Key::kEsc);
     },
     Exited(0), ""},
    {"anemonen, a source of mode 000", "anemonen", "FALTER.PAS", false,
     [](Session& s) {
       ASSERT_TRUE(WaitForText(s, 1, "Sie können folgende Quelldateien lesen:"));
       ASSERT_TRUE(WaitSettled(s));
       Send(s, "falter\r");
       ASSERT_TRUE(WaitForText(s, 11, "FALTER  .PAS"));
       Send(s, "\r");
       ViewerNotFound(s, "FALTER  .PAS");
       ASSERT_TRUE(WaitForText(s, 25, "Weiter (j,n) = "));
       Send(s, "n");
     },
     Exited(0), ""},
};

INSTANTIATE_TEST_SUITE_P(Faults, OpenDenied, testing::ValuesIn(kOpenFaults),
                         [](const testing::TestParamInfo<OpenFault>& p) {
                           return CaseName(p.param.what);
                         });

// ---- A document that changes while the viewer shows it -----------------------------

// Lines of different lengths, each one different from every other, so a row that shows
// anything but a piece of a line is seen at once.
Doc Lines(const char* tag, int n) {
  std::vector<DocLine> lines;
  for (int i = 1; i <= n; ++i) {
    char head[32];
    std::snprintf(head, sizeof head, "%s %04d ", tag, i);
    std::string text = head;
    const size_t length = 12 + static_cast<size_t>((i * 37) % 60);
    while (text.size() < length) text += static_cast<char>('a' + (text.size() * 5 + i) % 26);
    lines.push_back({text, text});
  }
  return MakeDoc(lines);
}

// Whether every text row shows a piece of one line of one of `docs`: the viewer may go
// on with what it read before a change, or read the new bytes from where it stands, but
// never show anything that was in neither.
testing::AssertionResult RowsArePiecesOf(const Session& s, const std::vector<const Doc*>& docs) {
  for (int r = 1; r <= 24; ++r) {
    const std::string row = Row(s, r);
    if (row.empty()) continue;
    bool found = false;
    for (const Doc* d : docs)
      for (const std::string& line : d->shown)
        if (line.find(row) != std::string::npos) found = true;
    if (!found)
      return testing::AssertionFailure() << "row " << r << " \"" << row << "\"\n" << Dump(s);
  }
  if (!Row(s, 25).starts_with(kStatusText))
    return testing::AssertionFailure() << "the status row\n" << Dump(s);
  return testing::AssertionSuccess();
}

struct Change {
  const char* what;
  // Changes the shown file `path` of content `old`; returns the new content's Doc, or
  // nullptr when the file is gone.
  std::function<const Doc*(const fs::path& path, const Doc& old)> apply;
};

const Doc& NewDoc() {
  static const Doc doc = Lines("neu", 500);
  return doc;
}

void Truncate(const fs::path& path, long size) {
  ASSERT_EQ(truncate(path.c_str(), size), 0) << std::strerror(errno);
}

const Change kChanges[] = {
    {"truncated to nothing",
     [](const fs::path& p, const Doc&) {
       Truncate(p, 0);
       return static_cast<const Doc*>(nullptr);
     }},
    {"cut in the middle of the shown page",
     [](const fs::path& p, const Doc& old) {
       Truncate(p, old.start[60] + 5);
       return static_cast<const Doc*>(nullptr);
     }},
    {"cut before the shown page",
     [](const fs::path& p, const Doc& old) {
       Truncate(p, old.start[10]);
       return static_cast<const Doc*>(nullptr);
     }},
    {"removed",
     [](const fs::path& p, const Doc&) {
       fs::remove(p);
       return static_cast<const Doc*>(nullptr);
     }},
    {"replaced by another file",
     [](const fs::path& p, const Doc&) {
       WriteFile(p.string() + ".neu", NewDoc().bytes);
       fs::rename(p.string() + ".neu", p);
       return &NewDoc();
     }},
    {"rewritten in place with other lines",
     [](const fs::path& p, const Doc&) {
       WriteFile(p, NewDoc().bytes);
       return &NewDoc();
     }},
    {"grown",
     [](const fs::path& p, const Doc&) {
       std::ofstream(p, std::ios::binary | std::ios::app) << NewDoc().bytes;
       return &NewDoc();
     }},
};

struct ChangeCase {
  const char* program;
  const char* file;
  const Change* change;
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.program << ", its text " << c.change->what;
}

class DocumentChanges : public testing::TestWithParam<ChangeCase> {};

TEST_P(DocumentChanges, TheViewerGoesOnWithoutGarbageAndEndsOnEsc) {
  const ChangeCase& c = GetParam();
  const Doc old = Lines("alt", 300);
  TempDir dir;
  const fs::path path = dir.path / c.file;
  WriteFile(path, old.bytes);
  Session s;
  ASSERT_TRUE(Start(s, Direct(c.program, dir.path)));
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(old, 0), "the first page"));
  // Into the middle: the page of lines 49..72 shown, the read window behind it.
  SendKey(s, Key::kPageDown);
  SendKey(s, Key::kPageDown);
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(old, 48), "the third page"));

  const Doc* now = c.change->apply(path, old);
  std::vector<const Doc*> docs = {&old};
  if (now) docs.push_back(now);
  const Key steps[] = {Key::kDown,   Key::kDown,   Key::kPageDown, Key::kUp,       Key::kPageUp,
                       Key::kPageUp, Key::kPageUp, Key::kPageDown, Key::kPageDown, Key::kDown};
  for (int round = 0; round < 4; ++round) {
    for (Key k : steps) {
      SendKey(s, k);
      ASSERT_TRUE(WaitSettled(s));
      ASSERT_TRUE(RowsArePiecesOf(s, docs));
    }
    ASSERT_FALSE(s.exit) << Dump(s);
  }
  // Still answering: the keys move it as far as the file goes.
  const long busyBefore = BusyMs(s.pid);
  ASSERT_TRUE(WaitQuiet(s, 300ms));
  EXPECT_LT(BusyMs(s.pid) - busyBefore, 150) << "busy while waiting for a key";
  SendKey(s, Key::kEsc);
  EXPECT_EQ(WaitExit(s), Exited(0)) << Dump(s);
  EXPECT_TRUE(TerminalRestored(s));
  EXPECT_EQ(SanitizerReport(s.output), "");
}

std::vector<ChangeCase> ChangeCases() {
  std::vector<ChangeCase> out;
  for (const auto& [program, file] :
       {std::pair{"flieders", "flieders.asc"}, std::pair{"tafel", "lehrer-1.asc"}})
    for (const Change& c : kChanges) out.push_back({program, file, &c});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Faults, DocumentChanges, testing::ValuesIn(ChangeCases()),
                         [](const testing::TestParamInfo<ChangeCase>& p) {
                           return p.param.program + CaseName(p.param.change->what);
                         });

// ---- Every program --------------------------------------------------------------------

// Writes `bytes` to the program as typed, reading its output meanwhile so that neither
// side waits for the other. False when not everything went within `timeout`.
bool Feed(Session& s, std::string_view bytes, Ms timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        write(s.master, bytes.data() + done, std::min<size_t>(4096, bytes.size() - done));
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    if (Clock::now() >= deadline || s.exit) return false;
    pollfd p{s.master, POLLOUT | POLLIN, 0};
    poll(&p, 1, 50);
    if (p.revents & POLLIN) Pump(s, Ms(0));
    if (s.eof) return false;
  }
  s.last_send_time = Clock::now();
  return true;
}

// What each program starts from and how it ends: the states the faults below are tried
// in, and the inputs that leave those states as they were.
enum class Noise { kViewer, kFalter, kHolunder };

struct Program {
  const char* name;
  // Typed at the screen on which it waits: leads to the state the input bursts and the
  // stalled reader start from, the one `primed` waits for.
  std::string prime;
  std::function<testing::AssertionResult(Session&)> primed;
  // From the primed state back to the screen its normal end starts from; none where the
  // end's keys work from the primed state too.
  std::function<testing::AssertionResult(Session&)> back;
  Noise noise;
  // Keys with much output that lead from the primed state back to it.
  std::string busy;
};

// The document the single-file viewers show: many pages of lines that all differ.
const Doc& ViewerDoc() {
  static const Doc doc = Lines("zeile", 2000);
  return doc;
}

// The screen a wait found, once the program has sent all of it and waits for input.
testing::AssertionResult Settled(Session& s, testing::AssertionResult r) {
  if (!r) return r;
  return WaitSettled(s);
}

testing::AssertionResult ViewerShown(Session& s) {
  return Settled(s, WaitFor(
                        s,
                        [](const Session& x) {
                          return Row(x, 25).starts_with(kStatusText) && !Row(x, 1).empty();
                        },
                        "a page in the viewer"));
}

const std::string kViewerBusy = [] {
  std::string keys;
  for (int i = 0; i < 15; ++i) {
    for (int k = 0; k < 6; ++k) keys += kPageDown;
    for (int k = 0; k < 6; ++k) keys += kPageUp;
  }
  return keys;
}();

// One program for each way a program waits and draws: the faults below meet the
// programs in the console's waits and its one write per frame, which all programs share.
// - flieders: the viewer from the first frame on, waiting for keys only (tafel is the same
//   viewer on another file);
// - pinsel: a timed wait first (the start screen's Delay) and the video mode check, then
//   the bar menu and from it the viewer and back, as tamburin and kastanie go, and a prompt
//   at its end;
// - falter: the wait for a click or a key, with mouse reporting on, and mouse noise;
// - holunder: the band's timed steps on every start, then a line read with its echo and
//   the cursor standing in it (anemonen's name prompt, before its viewer, waits in the
//   same key wait).
const Program kPrograms[] = {
    {"flieders", "", ViewerShown, nullptr, Noise::kViewer, kViewerBusy},
    {"pinsel", kEnter, ViewerShown,
     [](Session& s) {
       Send(s, kEsc);
       return Settled(s, WaitWaiting(s, Traits("pinsel")));
     },
     Noise::kViewer, kViewerBusy},
    {"falter", "3",
     [](Session& s) {
       return Settled(s, WaitFor(
                             s, [](const Session& x) { return CellAt(x, 23, 22).text == "3"; },
                             "the 3 of the third field"));
     },
     nullptr, Noise::kFalter,
     [] {
       std::string keys;
       for (int i = 0; i < 400; ++i) keys += "123";
       return keys;
     }()},
    // Typing over the echo row's first cells replaces the frame's block there for good.
    {"holunder", "ab" + kBackspace + kBackspace,
     [](Session& s) {
       return Settled(s, WaitFor(
                             s, [](const Session& x) { return CellAt(x, 1, 9).text == " "; },
                             "the echo row typed over and cleared"));
     },
     nullptr, Noise::kHolunder,
     [] {
       std::string keys;
       for (int i = 0; i < 300; ++i) keys += "ab" + kBackspace + kBackspace;
       return keys;
     }()},
};

void PrintTo(const Program& p, std::ostream* out) {
  *out << p.name;
}

std::string ProgramName(const testing::TestParamInfo<Program>& p) {
  return p.param.name;
}

// A working folder for every program: the shipped data files, the viewers' texts
// replaced by the many pages of ViewerDoc.
void SeedFor(const fs::path& dir) {
  SeedAll(dir);
  WriteFile(dir / "flieders.asc", ViewerDoc().bytes);
  WriteFile(dir / "lehrer-1.asc", ViewerDoc().bytes);
}

int Pick(std::mt19937& random, int lo, int hi) {
  return std::uniform_int_distribution<int>(lo, hi)(random);
}

std::string MouseEvent(std::mt19937& random, int b, int col, int row, bool release) {
  if (Pick(random, 0, 1) == 0 || col > 223 || row > 223)
    return "\x1b[<" + std::to_string(b) + ";" + std::to_string(col) + ";" + std::to_string(row) +
           (release ? "m" : "M");
  std::string bytes = "\x1b[M";
  bytes += static_cast<char>(32 + (release ? 3 : b));
  bytes += static_cast<char>(32 + col);
  bytes += static_cast<char>(32 + row);
  return bytes;
}

// Mouse reports, inside the screen and far beyond it: with `clicks`, whole clicks (press,
// perhaps a drag, release), as a mouse gives them; else only what presses nothing: motion
// without a button, the wheel.
std::string MouseReport(std::mt19937& random, bool clicks) {
  auto col = [&] { return Pick(random, 1, 300); };
  // Clicks never on rows 9 to 11, where falter's second field lies: its 2 is the probe
  // that shows a burst has been taken.
  auto row = [&] {
    const int r = Pick(random, 1, 117);
    return r >= 9 ? r + 3 : r;
  };
  if (!clicks || Pick(random, 0, 1) == 0) {
    static const int kNoPress[] = {35, 64, 65};
    return MouseEvent(random, kNoPress[Pick(random, 0, 2)], col(), row(), false);
  }
  const int button = Pick(random, 0, 2);
  std::string bytes = MouseEvent(random, button, col(), row(), false);
  if (Pick(random, 0, 1)) bytes += MouseEvent(random, 32 + button, col(), row(), false);
  return bytes + MouseEvent(random, button, col(), row(), true);
}

// A control byte that neither ends the program by a signal (Ctrl-C, Ctrl-\, Ctrl-Z) nor
// starts an escape sequence, nor is one of `avoid`.
std::string ControlByte(std::mt19937& random, std::string_view avoid = "") {
  for (;;) {
    const char c = static_cast<char>(Pick(random, 0, 31));
    if (c == 3 || c == 26 || c == 28 || c == 27 || avoid.find(c) != std::string_view::npos)
      continue;
    return std::string(1, c);
  }
}

// One random input that leaves the program's primed state as it is.
std::string NoiseInput(Noise kind, std::mt19937& random) {
  const int roll = Pick(random, 0, 99);
  const std::string& other =
      kOtherKeys[Pick(random, 0, static_cast<int>(std::size(kOtherKeys)) - 1)];
  if (kind == Noise::kHolunder) {
    // Only what the line input neither echoes nor takes: extended keys, mouse reports and
    // control bytes other than Enter and Backspace.
    if (roll < 40) return other;
    if (roll < 60) return std::string(Pick(random, 0, 1) ? kUp : kPageDown);
    if (roll < 80) return MouseReport(random, true);
    return ControlByte(random, std::string_view("\b\r\n\0", 4));
  }
  if (roll < 25) {  // a pasted run of text
    std::string text;
    for (int i = Pick(random, 1, 40); i > 0; --i) text += static_cast<char>(Pick(random, 32, 126));
    return text;
  }
  if (roll < 35) {  // bytes that are not UTF-8, and some that are
    std::string bytes;
    for (int i = Pick(random, 1, 8); i > 0; --i) bytes += static_cast<char>(Pick(random, 128, 255));
    if (Pick(random, 0, 1)) bytes += "äöü█▓░═║";
    return bytes;
  }
  if (roll < 45) return ControlByte(random);
  if (roll < 50) return kBackspace;
  if (roll < 65) return other;
  if (roll < 75) return Pick(random, 0, 1) ? kLeft : kRight;
  if (roll < 85) return MouseReport(random, kind == Noise::kFalter);
  // Never the 2 of the second field: it is kept for the probe after the burst.
  if (kind == Noise::kFalter) return Pick(random, 0, 1) ? "1" : "3";
  // The viewer from its first page: a step and its way back.
  return Pick(random, 0, 1) ? kDown + kUp : kPageDown + kPageUp;
}

class EveryWayOfWaiting : public testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    SeedFor(dir.path);
    before = Names(dir.path);
  }
  // The program started and at its ready screen.
  testing::AssertionResult StartReady(Session& s, StartOptions o) {
    if (auto r = Start(s, o); !r) return r;
    return Ready(s);
  }
  // The screen on which the program waits for a key, all sent.
  testing::AssertionResult Ready(Session& s) {
    return Settled(s, WaitWaiting(s, Traits(GetParam().name)));
  }
  testing::AssertionResult StartReady(Session& s) {
    return StartReady(s, Direct(GetParam().name, dir.path));
  }
  testing::AssertionResult Prime(Session& s) {
    if (!GetParam().prime.empty()) Send(s, GetParam().prime);
    return GetParam().primed(s);
  }
  // Ends the program the normal way from its primed state, or from its ready screen
  // through the primed state, and checks its end.
  void EndNormally(Session& s, bool primed = true) {
    ASSERT_FALSE(s.exit) << Dump(s);
    if (!primed) {
      ASSERT_TRUE(Prime(s));
    }
    if (GetParam().back) {
      ASSERT_TRUE(GetParam().back(s));
    }
    ASSERT_TRUE(Traits(GetParam().name).end(s));
    EXPECT_EQ(WaitExit(s), Exited(0)) << Dump(s);
    EXPECT_TRUE(TerminalRestored(s));
    EXPECT_EQ(SanitizerReport(s.output), "");
    EXPECT_EQ(Names(dir.path), before);
  }
  // Stalls the terminal's reading with the program started by `o` in its primed state.
  void Stall(const StartOptions& o);
  // Closes the terminal with the program at its ready screen, or with its output stalled.
  void HangUp(bool behindLeader, bool stalled);
  TempDir dir;
  std::vector<std::string> before;
};

// ---- Waiting without reading -----------------------------------------------------------

// Whether the program waits for the terminal alone; where /proc does not tell, whether
// `fallback` has passed since `since`.
bool WaitsForTerminalOr(const Session& s, Clock::time_point since, Ms fallback) {
  return WaitsForTerminal(s).value_or(Clock::now() >= since + fallback);
}

// The bytes the process has written so far, from /proc/PID/io; -1 where it does not tell.
long long Written(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = 0;
  while (in >> key >> value)
    if (key == "wchar:") return value;
  return -1;
}

// Writes what the terminal takes of `bytes` from `done` on, without reading any output,
// while the terminal's width changes between 81 and 80 columns every 20 ms, each change a
// whole new frame to send (it is left at 81 or 80 columns); returns how many bytes of
// `bytes` have gone in all. For `time`, or with `untilFull` until the terminal is full
// before that: the program asleep in a wait that only the terminal can end, and the last
// change of width brought no frame more from it, where a program that waits for keys draws
// one for it. `full` tells whether that came. Where /proc does not tell, the terminal
// counts as full when its side holds 2 KiB unread after 2 s.
size_t FeedWithoutReading(Session& s, std::string_view bytes, size_t done, Ms time,
                          bool untilFull = false, bool* full = nullptr) {
  const bool told = Written(TerminalProcess(s)) >= 0;
  const Clock::time_point end =
      Clock::now() + (untilFull && !told ? std::min(time, Ms(2000)) : time);
  long long writtenBefore = -1;
  bool filled = false;
  for (int step = 0; Clock::now() < end; ++step) {
    while (done < bytes.size()) {
      const ssize_t n = write(s.master, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (step % 4 == 0) {
      const std::optional<bool> waits = WaitsForTerminal(s);
      const long long written = Written(TerminalProcess(s));
      // Less than any frame: the byte its signal handler writes to wake it, and no more.
      filled = waits.value_or(true) && writtenBefore >= 0 && written - writtenBefore < 64;
      if (untilFull && filled) break;
      writtenBefore = written;
      Resize(s, step % 8 == 0 ? 81 : 80, 25);
    }
    std::this_thread::sleep_for(5ms);
  }
  if (untilFull && !told) {
    int unread = 0;
    filled = ioctl(s.master, FIONREAD, &unread) == 0 && unread >= 2048;
  }
  if (full) *full = filled;
  return done;
}

// ---- The terminal hanging up ----------------------------------------------------------

// The terminal's other side closed, as when the window is closed or the line drops: the
// program ends at once, by SIGHUP, whether it leads the terminal's session itself (and
// gets the signal) or runs behind a leader that keeps the signal from it, so that it
// learns of the hangup only from its input or its output; also while it waits for a
// terminal that has stopped reading. Nothing is written into its folder.
void EveryWayOfWaiting::HangUp(bool behindLeader, bool stalled) {
  Session s;
  StartOptions o = behindLeader ? Launched(GetParam().name, dir.path,
                                           {std::string(kBehindLeaderVariable) + "=1"})
                                : Direct(GetParam().name, dir.path);
  ASSERT_TRUE(StartReady(s, o));
  if (stalled) {
    ASSERT_TRUE(Prime(s));
    // The keys' frames, and a whole frame for each change of width, fill the terminal, and
    // the program waits in its write.
    bool full = false;
    FeedWithoutReading(s, GetParam().busy, 0, 10000ms, true, &full);
    ASSERT_TRUE(full) << "the program never waited for room\n" << Dump(s);
  }
  ASSERT_EQ(SanitizerReport(s.output), "");
  close(s.master);
  s.master = -1;
  s.eof = true;
  const Clock::time_point closed = Clock::now();
  const std::optional<ExitStatus> exit = WaitExit(s, 5000ms);
  EXPECT_EQ(exit, KilledBy(SIGHUP)) << (exit ? Describe(*exit) : "still running after 5 s");
  std::printf(
      "[hangup] %s %s%s: ended %lld ms after the hangup\n", GetParam().name,
      behindLeader ? "behind a leader" : "as leader", stalled ? ", output stalled" : "",
      static_cast<long long>(std::chrono::duration_cast<Ms>(Clock::now() - closed).count()));
  EXPECT_EQ(Names(dir.path), before);
}

TEST_P(EveryWayOfWaiting, EndsWhenTheTerminalHangsUp) {
  HangUp(false, false);
}

TEST_P(EveryWayOfWaiting, EndsWhenTheTerminalHangsUpWhileItWaitsToWrite) {
  HangUp(false, true);
}

TEST_P(EveryWayOfWaiting, EndsWhenTheTerminalHangsUpBehindASessionLeader) {
  HangUp(true, false);
}

TEST_P(EveryWayOfWaiting, EndsWhenTheTerminalHangsUpBehindASessionLeaderWhileItWaitsToWrite) {
  HangUp(true, true);
}

// ---- A storm of resizes ---------------------------------------------------------------

// Many size changes, one right after the other, through sizes below 80x25 and far above:
// once the terminal is 80x25 again, the screen is exactly what it was. At a size below
// 80x25 the top-left part shows, with the hint over the last row.
TEST_P(EveryWayOfWaiting, AResizeStormLeavesTheScreenAsItWas) {
  Session s;
  ASSERT_TRUE(StartReady(s));
  const Shot want = Take(s);
  std::mt19937 random(static_cast<unsigned>(std::strlen(GetParam().name)) * 7919u);
  auto storm = [&](int n) {
    for (int i = 0; i < n; ++i) {
      static const std::pair<int, int> kSizes[] = {{80, 25}, {79, 25},  {80, 24},
                                                   {81, 26}, {200, 70}, {1, 1}};
      const auto size = Pick(random, 0, 3) == 0
                            ? kSizes[Pick(random, 0, static_cast<int>(std::size(kSizes)) - 1)]
                            : std::pair{Pick(random, 10, 160), Pick(random, 3, 60)};
      Resize(s, size.first, size.second);
      if (Pick(random, 0, 4) == 0) Pump(s, Ms(Pick(random, 0, 3)));
    }
  };
  for (int round = 0; round < 3; ++round) {
    storm(150);
    Resize(s, 80, 25);
    ASSERT_TRUE(WaitSettled(s));
    ASSERT_EQ(Difference(want, Take(s)), "") << "after storm " << round;
  }
  storm(100);
  Resize(s, 60, 20);
  ASSERT_TRUE(WaitSettled(s));
  EXPECT_NE(Row(s, 20).find("Fenster zu klein: 80x25 nötig, 60x20 vorhanden"), std::string::npos)
      << ScreenText(s);
  EXPECT_EQ(Difference(want, Take(s), 60, 19, false), "") << "the top-left part";
  Resize(s, 80, 25);
  ASSERT_TRUE(WaitSettled(s));
  EXPECT_EQ(Difference(want, Take(s)), "") << "back at 80x25";
  EndNormally(s, false);
}

// The same while the program draws its first screen (the start screen's and the band's
// steps among them), from its first output on, when it has taken the terminal's size for
// its start: the screen it settles on is the one it settles on without the storm.
TEST_P(EveryWayOfWaiting, AResizeStormWhileStartingLeavesTheSameFirstScreen) {
  Session twin;
  ASSERT_TRUE(StartReady(twin));
  const Shot want = Take(twin);
  EndNormally(twin, false);

  Session s;
  ASSERT_TRUE(Start(s, Direct(GetParam().name, dir.path)));
  ASSERT_TRUE(WaitFor(
      s, [](const Session& x) { return !x.output.empty(); }, "the first output"));
  std::mt19937 random(static_cast<unsigned>(std::strlen(GetParam().name)) * 31337u);
  // For 1.5 s, so that the last size comes in the middle of a start with timed steps (the
  // start screen's Delay, the band); a start done before then ends the storm after 150
  // sizes, when the program waits for keys, where the storm above has it.
  const Clock::time_point end = Clock::now() + 1500ms;
  for (int n = 0; Clock::now() < end; ++n) {
    Resize(s, Pick(random, 10, 160), Pick(random, 3, 60));
    Pump(s, Ms(Pick(random, 0, 10)));
    if (n >= 150 && WaitsForTerminal(s).value_or(false)) break;
  }
  Resize(s, 80, 25);
  ASSERT_TRUE(Ready(s));
  EXPECT_EQ(Difference(want, Take(s)), "");
  EndNormally(s, false);
}

// ---- Bursts of input ------------------------------------------------------------------

// How much each burst holds: FAULTS_BURST bytes in the environment, else 64 KiB, which a
// sanitized build takes in some five seconds (the programs draw a frame for every key).
size_t BurstBytes() {
  const char* v = std::getenv("FAULTS_BURST");
  if (v == nullptr || *v == '\0') return 64 * 1024;
  return std::strtoul(v, nullptr, 10);
}

// Pasted text, bytes that are no UTF-8, control bytes, key sequences and mouse reports, as
// fast as the terminal takes them (megabytes with FAULTS_BURST): the program keeps up, its
// memory stays bounded, the screen afterwards is what the few keys that move anything
// left, and it still ends on its key.
TEST_P(EveryWayOfWaiting, MegabytesOfInputLeaveItAnswering) {
  Session s;
  StartOptions o = Direct(GetParam().name, dir.path);
  // The sanitizer's quarantine of freed memory would hide what the program itself holds.
  const char* asan = std::getenv("ASAN_OPTIONS");
  o.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                  "quarantine_size_mb=16");
  ASSERT_TRUE(StartReady(s, o));
  ASSERT_TRUE(Prime(s));
  const Shot want = Take(s);
  const long hwmBefore = ProcStatusKb(s, "VmHWM");

  std::mt19937 random(static_cast<unsigned>(std::strlen(GetParam().name)) * 104729u);
  const size_t bytes = BurstBytes();
  std::string burst;
  while (burst.size() < bytes) burst += NoiseInput(GetParam().noise, random);
  const Clock::time_point began = Clock::now();
  const long cpuBefore = CpuMs(s.pid);
  ASSERT_TRUE(Feed(s, burst, 120000ms)) << Dump(s);
  if (GetParam().noise == Noise::kFalter) {
    // falter draws only when it has no key left, so a quiet terminal does not say that it
    // has taken everything: the 2 that no burst holds does, and the 3 brings it back.
    for (const char* probe : {"2", "3"}) {
      ASSERT_TRUE(Feed(s, probe, 10000ms));
      ASSERT_TRUE(WaitFor(
          s, [&](const Session& x) { return CellAt(x, 23, 22).text == probe; },
          std::string("the answer ") + probe + " after the burst", 120000ms));
    }
  }
  ASSERT_TRUE(WaitSettled(s, 60000ms));
  const long ms = std::chrono::duration_cast<Ms>(Clock::now() - began).count();
  const long hwmAfter = ProcStatusKb(s, "VmHWM");
  std::printf(
      "[burst] %s: %zu bytes taken in %ld ms (%ld ms CPU), VmHWM %ld kB before, %ld kB "
      "after\n",
      GetParam().name, burst.size(), ms, CpuMs(s.pid) - cpuBefore, hwmBefore, hwmAfter);
  ASSERT_FALSE(s.exit) << Dump(s);
  EXPECT_EQ(Difference(want, Take(s)), "");
  // Bounded: a program that kept something for each byte of the input would grow with it.
  EXPECT_LT(hwmAfter - hwmBefore, 64 * 1024 + static_cast<long>(bytes / 1024))
      << "VmHWM grew from " << hwmBefore << " kB";
  EndNormally(s);
}

// ---- A terminal that stops reading ----------------------------------------------------

// The terminal stops reading while the program has much to show (its keys, and a whole
// frame for each of many resizes): the program waits for it without spinning, also on a
// terminal left non-blocking, and once it reads again the screen ends as the keys left it.
TEST_P(EveryWayOfWaiting, AStalledReaderGetsTheRightScreenWithoutSpinning) {
  Stall(Direct(GetParam().name, dir.path));
}

TEST_P(EveryWayOfWaiting, AStalledReaderGetsTheRightScreenWithoutSpinningOnANonBlockingTerminal) {
  Stall(Launched(GetParam().name, dir.path, {std::string(kNonBlockingVariable) + "=1"}));
}

void EveryWayOfWaiting::Stall(const StartOptions& o) {
  Session s;
  ASSERT_TRUE(StartReady(s, o));
  ASSERT_TRUE(Prime(s));
  const Shot want = Take(s);
  const std::string& busy = GetParam().busy;
  // Until the terminal is full and the program waits for room; then 2 s more, where a
  // program that spun would show it, and one that gave up writing after a while would lose
  // its frames.
  bool full = false;
  size_t went = FeedWithoutReading(s, busy, 0, 10000ms, true, &full);
  ASSERT_TRUE(full) << "the program never waited for room\n" << Dump(s);
  constexpr Ms kStall = 2000ms;
  const long busyBefore = BusyMs(s.pid);
  const long cpuBefore = CpuMs(s.pid);
  went = FeedWithoutReading(s, busy, went, kStall);
  const long busyMs = BusyMs(s.pid) - busyBefore;
  const long cpu = CpuMs(s.pid) - cpuBefore;
  // The system call the program waits in at the end of the stall, for the record: 1, a
  // write the terminal has no room for; 7, a poll (for room on a non-blocking terminal, or
  // for input when what it had to send fitted).
  std::string syscall;
  std::ifstream("/proc/" + std::to_string(s.pid) + "/syscall") >> syscall;
  Resize(s, 80, 25);
  std::printf(
      "[stall] %s%s: %zu of %zu key bytes taken while stalled, %ld ms on or waiting for a "
      "CPU (%ld ms CPU) in %lld ms, in system call %s\n",
      GetParam().name, o.env.empty() ? "" : " (non-blocking)", went, busy.size(), busyMs, cpu,
      static_cast<long long>(kStall.count()), syscall.c_str());
  // A program that spun while it could not write would be on a CPU, or waiting for one,
  // the whole stall.
  EXPECT_LT(busyMs, kStall.count() / 2) << "busy while the terminal did not read";
  const size_t shown = s.output.size();
  ASSERT_TRUE(Feed(s, std::string_view(busy).substr(went), 60000ms));
  ASSERT_TRUE(WaitSettled(s, 60000ms));
  std::printf("[stall] %s: %zu bytes of output came once the terminal read again\n",
              GetParam().name, s.output.size() - shown);
  EXPECT_EQ(Difference(want, Take(s)), "");
  EndNormally(s);
}

// The same from the very start, while the program draws its first screen (holunder's
// moving band among them): the screen it settles on is the one it settles on when read
// at once.
TEST_P(EveryWayOfWaiting, AReaderStalledFromTheStartGetsTheSameFirstScreen) {
  Session twin;
  ASSERT_TRUE(StartReady(twin));
  const Shot want = Take(twin);
  EndNormally(twin, false);

  Session s;
  ASSERT_TRUE(Start(s, Direct(GetParam().name, dir.path)));
  // Nothing read until the program can go on only through the terminal: its first screen
  // all sent, or the terminal full.
  const Clock::time_point began = Clock::now();
  int looks = 0;
  while (looks < 2 && Clock::now() < began + 20000ms) {
    std::this_thread::sleep_for(10ms);
    looks = WaitsForTerminalOr(s, began, 1500ms) ? looks + 1 : 0;
  }
  ASSERT_GE(looks, 2) << "the program never waited for the terminal";
  ASSERT_TRUE(Ready(s));
  EXPECT_EQ(Difference(want, Take(s)), "");
  EndNormally(s, false);
}

INSTANTIATE_TEST_SUITE_P(Faults, EveryWayOfWaiting, testing::ValuesIn(kPrograms), ProgramName);

}  // namespace
}  // namespace e2e
