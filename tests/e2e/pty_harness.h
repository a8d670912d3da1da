// End-to-end harness: runs a real program in a pseudo-terminal and reads its screen
// back through libvterm, cell by cell with colours, the way a user's terminal shows it.
//
// A Session is one program in one pseudo-terminal. Rows and columns are 1-based, as
// the programs count them. Nothing here sleeps for a fixed time: every wait polls the
// program's output until the screen matches or the time runs out.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

constexpr Ms kDefaultTimeout{10000};

// ---- Colours ---------------------------------------------------------------------

// A cell colour exactly as libvterm reports it.
struct Color {
  enum class Kind { kDefault, kIndexed, kRgb };
  Kind kind = Kind::kDefault;
  int index = 0;            // kIndexed: 0..255
  int r = 0, g = 0, b = 0;  // kRgb
};

// The PC's sixteen colours in their attribute order.
enum Vga {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

// "index 19", "rgb(0,0,170)", "default": for failure messages.
std::string Describe(const Color& c);

// The VGA colour (0..15) nearest to what an xterm shows for `c`; -1 for a default colour.
int NearestVga(const Color& c);

// True when `c` is a 256-colour index that an xterm shows as close to VGA colour `vga`
// as any of its 256 colours can (blue: 19, light grey: 248, white: 15 or 231).
bool IsVga256(const Color& c, int vga);

// ---- Screen ----------------------------------------------------------------------

struct Cell {
  std::string text;  // the character as UTF-8; a blank for an empty cell
  Color fg, bg;
  bool bold = false;
  bool underline = false;
  bool italic = false;
  bool blink = false;
  bool reverse = false;
};

struct Position {
  int col = 1;
  int row = 1;
  bool operator==(const Position&) const = default;
};

// Terminal properties as the program last set them.
struct Props {
  bool alt_screen = false;
  bool alt_screen_seen = false;  // the alternate screen was switched on at some time
  bool cursor_visible = true;
  bool cursor_blink = false;
  int mouse = 0;  // 0 off, 1 clicks, 2 drag, 3 all motion (libvterm's VTERM_PROP_MOUSE_*)
  std::string title;
};

struct ExitStatus {
  bool signaled = false;
  int code = 0;    // exit code when !signaled
  int signal = 0;  // terminating signal when signaled
  bool operator==(const ExitStatus&) const = default;
};
std::string Describe(const ExitStatus& s);
void PrintTo(const ExitStatus& s, std::ostream* out);  // for test failure messages
ExitStatus Exited(int code);
ExitStatus KilledBy(int signal);

// ---- Starting a program ----------------------------------------------------------

struct StartOptions {
  std::string path;
  std::vector<std::string> args;  // after argv[0], which is `path`
  std::filesystem::path cwd;      // empty: the test's own
  // "NAME=value" adds or replaces, "NAME" removes. The program starts from a small
  // clean environment (PATH, HOME, TMPDIR, the sanitizer options) plus TERM and LANG,
  // so that the caller's COLORTERM, LESS and the like do not change what it does.
  std::vector<std::string> env;
  int cols = 80;
  int rows = 25;
  std::string term = "xterm-256color";
  // Bytes the terminal shows before the program starts, as a shell would have left
  // them ("$ ls\r\n..."): fed to the emulated terminal only.
  std::string screen_before;
  // Standard input from /dev/null; standard output and error stay on the terminal.
  bool stdin_null = false;
  // Signals the program starts with ignored, as nohup leaves SIGHUP and a shell leaves
  // SIGINT and SIGQUIT for a background job; every other signal starts at its default.
  std::vector<int> ignored_signals;
  // Whether the terminal has an alternate screen; GNU screen as it comes ignores it.
  bool alt_screen = true;
};

// One program in one pseudo-terminal. Not copyable: libvterm calls back into it.
struct Session {
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session();  // kills a program still running

  pid_t pid = -1;
  int master = -1;
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int cols = 0;
  int rows = 0;

  std::string output;  // every byte the program sent to the terminal
  // The start of a UTF-8 character whose last bytes have not come yet: libvterm would make
  // a character split across two reads into U+FFFD, so it waits for the rest.
  std::string partial_utf8;
  Props props;
  termios initial_termios{};  // the terminal's modes before the program started
  Clock::time_point start_time{};
  Clock::time_point last_output_time{};  // when the last byte arrived
  Clock::time_point last_send_time{};    // when the last input went to the program
  bool eof = false;  // the terminal's other side is closed: no more output can come
  std::optional<ExitStatus> exit;
};

// Starts the program; fails when it cannot be started.
testing::AssertionResult Start(Session& s, const StartOptions& options);

// ---- Input -----------------------------------------------------------------------

// Writes bytes as if typed.
void Send(Session& s, std::string_view bytes);

enum class Key {
  kUp,
  kDown,
  kLeft,
  kRight,
  kPageUp,
  kPageDown,
  kHome,
  kEnd,
  kInsert,
  kDelete,
  kEsc,
  kEnter,
  kTab,
  kBackspace,
  kF1,
  kF10,
};
// Sends a key as the emulated terminal encodes it in its current modes (an
// application cursor mode switched on by the program gives ESC O A for up).
void SendKey(Session& s, Key key);

// Sends a signal to the program.
void Signal(Session& s, int sig);

// Resizes the terminal: the emulated screen, then the pty (which sends SIGWINCH).
void Resize(Session& s, int cols, int rows);

// ---- Output and waiting ----------------------------------------------------------

// Reads what the program sent, waiting up to `wait` for the first byte.
void Pump(Session& s, Ms wait);

// Polls the output until `ready` holds. On a timeout, or when the program ends first,
// the failure names `what` and dumps the screen.
testing::AssertionResult WaitFor(Session& s, const std::function<bool(const Session&)>& ready,
                                 std::string_view what, Ms timeout = kDefaultTimeout);

// Waits until row `row` contains `text`.
testing::AssertionResult WaitForText(Session& s, int row, std::string_view text,
                                     Ms timeout = kDefaultTimeout);

// Waits until no byte has come for `quiet`.
testing::AssertionResult WaitQuiet(Session& s, Ms quiet, Ms timeout = kDefaultTimeout);

// The process that reads and writes the terminal now: its foreground process group's
// leader, which is the program itself when it leads the session or was started behind a
// launcher that made it the foreground group.
pid_t TerminalProcess(const Session& s);

// Whether the program can go on only through the terminal: asleep in a read or a write,
// or in a poll without a time limit (a key wait, a full terminal). Running, waiting for a
// CPU, or in a poll with a time limit (a Delay, the wait that decides a lone Esc) is not.
// Read from /proc for the terminal's foreground process (the program also behind a
// launcher that leads the session); empty where /proc does not tell.
std::optional<bool> WaitsForTerminal(const Session& s);

// Waits until the screen stays as it is until the next input or signal: the program waits
// for the terminal alone and every byte it sent has been read, at two looks 10 ms apart
// with nothing new between them and no input in the last 20 ms (what was typed may take
// that long to reach it). Where /proc does not tell, until no byte has come for 400 ms.
testing::AssertionResult WaitSettled(Session& s, Ms timeout = kDefaultTimeout);

// Waits for the program to end, reading its output meanwhile, then reads what is
// left. Empty when it is still running after `timeout`.
std::optional<ExitStatus> WaitExit(Session& s, Ms timeout = kDefaultTimeout);

// ---- Reading the screen ----------------------------------------------------------

// Row `row` as UTF-8 text without its trailing blanks.
std::string Row(const Session& s, int row);
// All rows, one per line, for failure messages.
std::string ScreenText(const Session& s);
Cell CellAt(const Session& s, int col, int row);
Position Cursor(const Session& s);
// The screen, cursor, properties, exit status and the last bytes sent.
std::string Dump(const Session& s);
// Bytes as C-style text (\r, \n, \xHH for the other control bytes), for reading what a
// program sent.
std::string Escaped(std::string_view bytes);

// The path of the running test binary, for tests that start it again in front of a
// program (to set up a fault the program is to meet).
std::string ThisExecutable();

// The terminal's modes now (after the program ends: as it left them).
termios Termios(const Session& s);

// Whether the program left the terminal as it found it: the normal screen, the cursor
// visible, no mouse reporting, and the same line discipline modes (cooked, echo).
testing::AssertionResult TerminalRestored(Session& s);

// A field of /proc/PID/status in kB ("VmHWM", "VmRSS"), or -1. Only while running.
long ProcStatusKb(const Session& s, const char* field);

// ---- Without a terminal ----------------------------------------------------------

struct DetachedResult {
  std::optional<ExitStatus> exit;  // empty: killed after the timeout
  std::string out;
  std::string err;
};
// Runs the program in a new session with no controlling terminal: standard input from
// /dev/null, standard output and error into pipes.
DetachedResult RunWithoutTerminal(const StartOptions& options, Ms timeout = kDefaultTimeout);

// ---- Files -----------------------------------------------------------------------

// A fresh folder under TMPDIR, removed with everything in it at the end of its scope.
struct TempDir {
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  std::filesystem::path path;
};

void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);

}  // namespace e2e
