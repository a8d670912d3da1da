/*
 * Runs a program on a pseudo-terminal and plays the terminal for it. Start forks the program; Pump
 * reads what it wrote, keeps the raw bytes in the session and feeds them to libvterm, whose screen
 * CellAt, Row and Cursor then read. Keys go the other way: libvterm encodes them and
 * OnTerminalOutput writes them to the program. No thread reads in the background, so the screen
 * changes only while a wait function or Pump runs. Start must come first, and WaitExit should come
 * before TerminalRestored, so that the last output has been read. RunWithoutTerminal uses pipes
 * instead and needs no session.
 */
#include "tests/e2e/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cp437/cp437.h"

namespace e2e {

namespace {

// ---- Colours ---------------------------------------------------------------------

struct Rgb {
  // Signed, because Distance subtracts the parts before squaring them.
  int r, g, b;
};

// Indexed by VGA colour number, where blue is 1 and red is 4. The ANSI order in XtermRgb has these
// two the other way round, so an index of one table must not be used in the other.
constexpr Rgb kVgaRgb[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

// What xterm shows for a 256-colour index with its default palette: the sixteen
// ANSI colours, the 6x6x6 cube, the grey ramp.
Rgb XtermRgb(int index) {
  static constexpr Rgb kAnsi[16] = {
      {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},   {0, 0, 238}, {205, 0, 205},
      {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
      {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
  };
  static constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
  // The index must lie in 0..255; it is not checked here.
  if (index < 16) return kAnsi[index];
  if (index < 232) {
    // The cube counts in base 6 with red as the highest digit. Index 208 gives i = 192, the digits
    // 5, 2, 0 and so the colour 255, 135, 0.
    int i = index - 16;
    return {kLevel[i / 36], kLevel[(i / 6) % 6], kLevel[i % 6]};
  }
  // 232 gives grey level 8, 255 gives 238.
  int v = 8 + 10 * (index - 232);
  return {v, v, v};
}

// The squared distance is enough, since distances are only compared with each other. The largest,
// 3 * 255 * 255, fits an int easily.
int Distance(Rgb a, Rgb b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

Color FromVterm(const VTermColor& c) {
  Color out;
  // Asked first, because libvterm marks a default colour with a flag on top of an indexed or RGB
  // value; the later branches would take it for a colour the program chose.
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) {
    out.kind = Color::Kind::kDefault;
  } else if (VTERM_COLOR_IS_INDEXED(&c)) {
    out.kind = Color::Kind::kIndexed;
    out.index = c.indexed.idx;
  } else {
    out.kind = Color::Kind::kRgb;
    out.r = c.rgb.red;
    out.g = c.rgb.green;
    out.b = c.rgb.blue;
  }
  return out;
}

// ---- Text ------------------------------------------------------------------------

// ---- libvterm callbacks ----------------------------------------------------------

int OnSetTermProp(VTermProp prop, VTermValue* val, void* user) {
  Session& s = *static_cast<Session*>(user);
  switch (prop) {
    case VTERM_PROP_ALTSCREEN:
      s.props.alt_screen = val->boolean != 0;
      // Stays set after the program has left the alternate screen, so a test can still tell that
      // it was used.
      if (s.props.alt_screen) s.props.alt_screen_seen = true;
      break;
    case VTERM_PROP_CURSORVISIBLE: s.props.cursor_visible = val->boolean != 0; break;
    case VTERM_PROP_CURSORBLINK: s.props.cursor_blink = val->boolean != 0; break;
    case VTERM_PROP_MOUSE: s.props.mouse = val->number; break;
    case VTERM_PROP_TITLE: s.props.title = val->string ? val->string : ""; break;
    default: break;
  }
  return 1;  // accepted: libvterm records the property only then
}

// Only property changes are recorded as they happen; cells and cursor are asked for when a test
// reads them. libvterm keeps the pointer to this table, so it has to outlive every session.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr,        // damage
    nullptr,        // moverect
    nullptr,        // movecursor
    OnSetTermProp,  // settermprop
    nullptr,        // bell
    nullptr,        // resize
    nullptr,        // sb_pushline
    nullptr,        // sb_popline
};

void WriteAll(int fd, const char* bytes, size_t len) {
  while (len > 0) {
    // The master does not block, so a write may take only part of the bytes; the loop goes on with
    // the rest.
    ssize_t n = write(fd, bytes, len);
    if (n > 0) {
      bytes += n;
      len -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // The program has not read its input yet and the pty is full: wait up to 100 ms for room,
      // then try again.
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      return;  // the program is gone (EIO): what it did not read is lost, as on a real tty
    }
  }
}

// The terminal's answers (to a device attributes query, a cursor position report) and
// the key sequences libvterm encodes go to the program, as a real terminal's would.
void OnTerminalOutput(const char* bytes, size_t len, void* user) {
  Session& s = *static_cast<Session*>(user);
  // Start installs this callback before the pty exists, so an answer provoked by screen_before has
  // nowhere to go and is dropped.
  if (s.master < 0) return;
  // Answers count as input too: WaitSettled gives the program time to react to them.
  s.last_send_time = Clock::now();
  WriteAll(s.master, bytes, len);
}

// ---- Processes -------------------------------------------------------------------

// argv and envp built before fork, so the child only calls async-signal-safe functions.
struct ExecArgs {
  // Owns the characters that argv and envp point to. It must not change once the pointers are
  // taken: a growing vector moves its strings, and short ones hold their characters inside the
  // object.
  std::vector<std::string> strings;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

void BuildExecArgs(const StartOptions& o, ExecArgs& a) {
  std::vector<std::string> env;
  // The environment starts from this short list instead of a full copy, so that settings of the
  // calling shell such as NO_COLOR do not change what the tests see.
  for (const char* name : {"PATH", "HOME", "TMPDIR", "USER", "LOGNAME", "ASAN_OPTIONS",
                           "UBSAN_OPTIONS", "LSAN_OPTIONS", "ASAN_SYMBOLIZER_PATH"}) {
    if (const char* v = getenv(name)) env.push_back(std::string(name) + "=" + v);
  }
  // An empty term starts the program with no TERM at all, unless o.env sets one.
  if (!o.term.empty()) env.push_back("TERM=" + o.term);
  env.push_back("LANG=C.UTF-8");
  for (const std::string& e : o.env) {
    // "NAME=value" replaces an earlier entry of that name, while a bare "NAME" only removes it:
    // "LANG" alone takes out the LANG=C.UTF-8 set above.
    std::string name = e.substr(0, e.find('='));
    std::erase_if(env, [&](const std::string& x) { return x.substr(0, x.find('=')) == name; });
    if (e.find('=') != std::string::npos) env.push_back(e);
  }
  // The path counts as argv[0]. With two arguments, strings 0 to 2 go to argv and the rest to
  // envp.
  size_t argc = 1 + o.args.size();
  a.strings.push_back(o.path);
  a.strings.insert(a.strings.end(), o.args.begin(), o.args.end());
  a.strings.insert(a.strings.end(), env.begin(), env.end());
  for (size_t i = 0; i < a.strings.size(); ++i) {
    (i < argc ? a.argv : a.envp).push_back(a.strings[i].data());
  }
  // execve finds the end of both lists by a null pointer.
  a.argv.push_back(nullptr);
  a.envp.push_back(nullptr);
}

// In the child after fork: signals back to their defaults and unblocked (an ignored
// SIGINT would otherwise survive exec when the tests run in the background), then the
// working folder and the program.
[[noreturn]] void ExecChild(const StartOptions& o, const ExecArgs& a) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    // The system does not let these two be changed.
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
  }
  // Must follow the loop above, which would undo it. An ignored signal stays ignored across exec.
  for (int sig : o.ignored_signals) signal(sig, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) {
    const char msg[] = "e2e: cannot enter the working folder\n";
    (void)!write(2, msg, sizeof msg - 1);
    // _exit rather than exit: the child must not run the test process's exit handlers or flush its
    // copied stdio buffers.
    _exit(126);
  }
  // Returns only on failure. There is no PATH search, and since the folder has already changed, a
  // relative path counts from o.cwd.
  execve(a.argv[0], a.argv.data(), a.envp.data());
  const char msg[] = "e2e: cannot execute the program\n";
  (void)!write(2, msg, sizeof msg - 1);
  _exit(127);
}

ExitStatus FromWaitStatus(int st) {
  // Both callers wait without asking for stopped children, so a status that is not a signal is a
  // normal exit.
  if (WIFSIGNALED(st)) return KilledBy(WTERMSIG(st));
  return Exited(WEXITSTATUS(st));
}

// Collects the program's exit status if it has ended.
void Reap(Session& s) {
  // Once the status is collected the system may give the pid to another process, so it is not
  // waited for again.
  if (s.pid <= 0 || s.exit) return;
  int st = 0;
  pid_t r = waitpid(s.pid, &st, WNOHANG);
  // With WNOHANG waitpid returns 0 while the program still runs, and exit then stays empty.
  if (r == s.pid) s.exit = FromWaitStatus(st);
}

// How many bytes at the end of `bytes` begin a UTF-8 character that is not complete.
size_t IncompleteUtf8Tail(std::string_view bytes) {
  // Three bytes back are enough, since the longest character has four. The full block is E2 96 88:
  // when the bytes end in E2 96, the second step back finds E2 with length 3, and 2 bytes are held
  // back; with 88 there too, none are.
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// Hands the bytes to libvterm, all but the start of a character that is still to be
// completed by the next read.
void FeedScreen(Session& s, std::string_view bytes) {
  // What the last read left over comes first, so a character split between two reads reaches
  // libvterm in one piece.
  s.partial_utf8.append(bytes);
  const size_t keep = IncompleteUtf8Tail(s.partial_utf8);
  const size_t whole = s.partial_utf8.size() - keep;
  if (whole > 0) vterm_input_write(s.vt, s.partial_utf8.data(), whole);
  s.partial_utf8.erase(0, whole);
}

void ReadAvailable(Session& s) {
  char buf[65536];
  for (;;) {
    // Reads until nothing is left. This relies on the O_NONBLOCK set in Start; a blocking read
    // would hang here once the program falls silent.
    ssize_t n = read(s.master, buf, sizeof buf);
    if (n > 0) {
      s.output.append(buf, static_cast<size_t>(n));
      s.last_output_time = Clock::now();
      // May write to the program from within this loop, when the bytes hold a query that libvterm
      // answers.
      FeedScreen(s, std::string_view(buf, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    // 0 or EIO: Linux reports EIO on the master once every holder of the other side
    // has closed it, that is when the program has ended. A character left unfinished
    // goes to the screen as it is.
    if (!s.partial_utf8.empty()) {
      vterm_input_write(s.vt, s.partial_utf8.data(), s.partial_utf8.size());
      s.partial_utf8.clear();
    }
    // From here on Pump returns at once, so loops that wait after the end need a pause of their
    // own.
    s.eof = true;
    return;
  }
}

std::string FlagDiff(const char* what, tcflag_t before, tcflag_t after,
                     std::initializer_list<std::pair<tcflag_t, const char*>> names) {
  if (before == after) return "";
  std::ostringstream out;
  // With ICANON 0x2 and ECHO 0x8, going from 0xa to 0x8 gives "c_lflag 0xa -> 0x8 -ICANON". A
  // changed bit without a name still shows in the two hex values.
  out << what << " 0x" << std::hex << before << " -> 0x" << after << std::dec;
  for (auto [bit, name] : names) {
    // For a mask of several bits such as CSIZE the sign only tells whether any of them is still
    // set.
    if ((before & bit) != (after & bit)) out << ((after & bit) ? " +" : " -") << name;
  }
  out << "\n";
  return out.str();
}

}  // namespace

// Bytes as C-style text, for dumps of what the program sent.
std::string ThisExecutable() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no terminating zero, so the length comes from its result; on failure the path
  // is empty.
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string Escaped(std::string_view bytes) {
  std::string out;
  // Unsigned, so that bytes from 0x80 up are not taken for control characters: UTF-8 text stays
  // readable in the dump.
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 32 || c == 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// ---- Colours ---------------------------------------------------------------------

std::string Describe(const Color& c) {
  switch (c.kind) {
    case Color::Kind::kDefault: return "default";
    case Color::Kind::kIndexed: return "index " + std::to_string(c.index);
    case Color::Kind::kRgb:
      return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) +
             ")";
  }
  return "?";
}

int NearestVga(const Color& c) {
  // What the default colour looks like is up to the terminal, so it has no nearest VGA colour.
  if (c.kind == Color::Kind::kDefault) return -1;
  Rgb rgb = c.kind == Color::Kind::kIndexed ? XtermRgb(c.index) : Rgb{c.r, c.g, c.b};
  int best = 0;
  for (int v = 1; v < 16; ++v) {
    // On a tie the lower number stays. Index 4 is 0, 0, 238 and gives VGA 1: its distance to 0, 0,
    // 170 is 68 * 68 = 4624, less than to any other.
    if (Distance(rgb, kVgaRgb[v]) < Distance(rgb, kVgaRgb[best])) best = v;
  }
  return best;
}

// Stricter than NearestVga: the index must come as close to the VGA colour as any of the 256 can.
// For VGA 1 that is index 19, at 0, 0, 175 with distance 25; index 4 fails with 4624. Indexes that
// tie all pass, such as 0 and 16 for black. A colour sent as RGB fails even when its values match
// exactly.
bool IsVga256(const Color& c, int vga) {
  if (c.kind != Color::Kind::kIndexed || vga < 0 || vga > 15) return false;
  int nearest = Distance(XtermRgb(0), kVgaRgb[vga]);
  for (int i = 1; i < 256; ++i) nearest = std::min(nearest, Distance(XtermRgb(i), kVgaRgb[vga]));
  return Distance(XtermRgb(c.index), kVgaRgb[vga]) == nearest;
}

std::string Describe(const ExitStatus& s) {
  // SIGINT reads "killed by signal 2 (INT)".
  if (s.signaled)
    return std::string("killed by signal ") + std::to_string(s.signal) + " (" +
           sigabbrev_np(s.signal) + ")";
  return "exit code " + std::to_string(s.code);
}

void PrintTo(const ExitStatus& s, std::ostream* out) {
  *out << Describe(s);
}

ExitStatus Exited(int code) {
  // The field that does not apply is 0. FromWaitStatus builds its results through these same two
  // functions, so an expected status and a real one agree in every field.
  return ExitStatus{false, code, 0};
}
ExitStatus KilledBy(int signal) {
  return ExitStatus{true, 0, signal};
}

// ---- Session ---------------------------------------------------------------------

namespace {

// Kills every process of the session `sid`, also those in process groups of their own (a
// program behind a launcher that leads the session), so that none outlives its test.
void KillSession(pid_t sid) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only the all-digit names in /proc are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t p = static_cast<pid_t>(std::stol(name));
    // A process that has ended since the listing gives -1, which matches no session.
    if (getsid(p) == sid) kill(p, SIGKILL);
  }
}

}  // namespace

Session::~Session() {
  // After a collected exit the pid may belong to a stranger, so nothing is killed then.
  if (pid > 0 && !exit) {
    // The program leads its own session and process group: end it with whatever it
    // started.
    kill(-pid, SIGKILL);
    // Right after the fork the child may not lead a group yet, and the kill above then finds
    // nothing.
    kill(pid, SIGKILL);
    // Must come before waitpid: until the leader is collected its pid cannot be reused, so the
    // session number still means this session.
    KillSession(pid);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
  }
  if (master >= 0) close(master);
  // Frees the screen as well, which belongs to the vterm.
  if (vt) vterm_free(vt);
}

testing::AssertionResult Start(Session& s, const StartOptions& o) {
  // A session starts one program. A start that failed after this point cannot be repeated on the
  // same session either.
  if (s.vt) return testing::AssertionFailure() << "session already started";
  s.cols = o.cols;
  s.rows = o.rows;
  s.vt = vterm_new(o.rows, o.cols);
  vterm_set_utf8(s.vt, 1);
  // libvterm keeps the address of s here and in the screen callbacks, so the session must stay
  // where it is as long as it lives.
  vterm_output_set_callback(s.vt, OnTerminalOutput, &s);
  s.screen = vterm_obtain_screen(s.vt);
  // Without the alternate buffer libvterm refuses the switch to it, and props.alt_screen stays
  // false.
  vterm_screen_enable_altscreen(s.screen, o.alt_screen ? 1 : 0);
  vterm_screen_set_callbacks(s.screen, &kScreenCallbacks, &s);
  vterm_screen_reset(s.screen, 1);
  if (!o.screen_before.empty()) {
    // Goes straight to the screen and not into s.output, so it does not count as sent by the
    // program.
    vterm_input_write(s.vt, o.screen_before.data(), o.screen_before.size());
  }

  ExecArgs args;
  BuildExecArgs(o, args);
  int null_fd = -1;
  if (o.stdin_null) {
    // Closes itself on exec; the copy that dup2 puts on descriptor 0 does not.
    null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null_fd < 0) return testing::AssertionFailure() << "cannot open /dev/null";
  }

  winsize ws{};
  // The size is set when the pty is created, so the program finds it at its first look.
  ws.ws_col = static_cast<unsigned short>(o.cols);
  ws.ws_row = static_cast<unsigned short>(o.rows);
  int slave = -1;
  if (openpty(&s.master, &slave, nullptr, nullptr, &ws) != 0) {
    return testing::AssertionFailure() << "openpty: " << std::strerror(errno);
  }
  // Read before the fork: once the program runs it may already have changed them.
  tcgetattr(slave, &s.initial_termios);

  s.start_time = Clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    close(slave);
    return testing::AssertionFailure() << "fork: " << std::strerror(errno);
  }
  if (pid == 0) {
    // The close-on-exec flag is set only later and only in the parent, so the child has to close
    // its copy itself.
    close(s.master);
    if (login_tty(slave) != 0) _exit(125);  // new session, the pty its terminal, fds 0-2
    // Must follow login_tty, which puts the pty on descriptors 0 to 2.
    if (null_fd >= 0) dup2(null_fd, 0);
    ExecChild(o, args);
  }
  s.pid = pid;
  // As long as the parent held this side open, the end of the program would not show as EIO on the
  // master.
  close(slave);
  if (null_fd >= 0) close(null_fd);
  fcntl(s.master, F_SETFL, fcntl(s.master, F_GETFL) | O_NONBLOCK);
  // Keeps the master out of programs that other sessions start later.
  fcntl(s.master, F_SETFD, FD_CLOEXEC);
  return testing::AssertionSuccess();
}

// ---- Input -----------------------------------------------------------------------

void Send(Session& s, std::string_view bytes) {
  // The bytes go to the program as they are, without libvterm's encoding.
  if (s.master < 0) return;
  s.last_send_time = Clock::now();
  WriteAll(s.master, bytes.data(), bytes.size());
}

void SendKey(Session& s, Key key) {
  VTermKey k = VTERM_KEY_NONE;
  switch (key) {
    case Key::kUp: k = VTERM_KEY_UP; break;
    case Key::kDown: k = VTERM_KEY_DOWN; break;
    case Key::kLeft: k = VTERM_KEY_LEFT; break;
    case Key::kRight: k = VTERM_KEY_RIGHT; break;
    case Key::kPageUp: k = VTERM_KEY_PAGEUP; break;
    case Key::kPageDown: k = VTERM_KEY_PAGEDOWN; break;
    case Key::kHome: k = VTERM_KEY_HOME; break;
    case Key::kEnd: k = VTERM_KEY_END; break;
    case Key::kInsert: k = VTERM_KEY_INS; break;
    case Key::kDelete: k = VTERM_KEY_DEL; break;
    case Key::kEsc: k = VTERM_KEY_ESCAPE; break;
    case Key::kEnter: k = VTERM_KEY_ENTER; break;
    case Key::kTab: k = VTERM_KEY_TAB; break;
    case Key::kBackspace: k = VTERM_KEY_BACKSPACE; break;
    case Key::kF1: k = static_cast<VTermKey>(VTERM_KEY_FUNCTION(1)); break;
    case Key::kF10: k = static_cast<VTermKey>(VTERM_KEY_FUNCTION(10)); break;
  }
  // libvterm picks the sequence by the modes the program has set: Down is ESC [ B, or ESC O B in
  // application cursor mode. The result reaches the program through OnTerminalOutput.
  vterm_keyboard_key(s.vt, k, VTERM_MOD_NONE);
}

void Signal(Session& s, int sig) {
  // Reaches only the started process. A Ctrl-C typed through Send goes through the terminal
  // instead, which may signal the whole foreground group.
  if (s.pid > 0 && !s.exit) kill(s.pid, sig);
}

void Resize(Session& s, int cols, int rows) {
  s.cols = cols;
  s.rows = rows;
  // The screen changes before the kernel is told: the ioctl sends SIGWINCH to the foreground
  // group, and what the program then draws must meet the new size.
  vterm_set_size(s.vt, rows, cols);
  winsize ws{};
  ws.ws_col = static_cast<unsigned short>(cols);
  ws.ws_row = static_cast<unsigned short>(rows);
  ioctl(s.master, TIOCSWINSZ, &ws);
}

// ---- Output and waiting ----------------------------------------------------------

void Pump(Session& s, Ms wait) {
  if (s.master < 0 || s.eof) return;
  pollfd p{s.master, POLLIN, 0};
  // An interrupted poll counts as nothing to read; the callers loop anyway.
  int n = poll(&p, 1, static_cast<int>(wait.count()));
  if (n > 0) ReadAvailable(s);
}

testing::AssertionResult WaitFor(Session& s, const std::function<bool(const Session&)>& ready,
                                 std::string_view what, Ms timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    // Looked at before the end and the deadline, so a condition met by the very last output still
    // succeeds.
    if (ready(s)) return testing::AssertionSuccess();
    if (s.eof) {
      // Only collects the exit status, so that the dump can name it.
      WaitExit(s, Ms(1000));
      return testing::AssertionFailure() << "the program ended before: " << what << "\n" << Dump(s);
    }
    auto now = Clock::now();
    if (now >= deadline) {
      return testing::AssertionFailure()
             << "timed out after " << timeout.count() << " ms waiting for: " << what << "\n"
             << Dump(s);
    }
    // The cast rounds down, so a remainder under 1 ms would become 0 and make the loop spin; the
    // extra millisecond prevents that.
    Pump(s, std::min(Ms(50), std::chrono::duration_cast<Ms>(deadline - now) + Ms(1)));
  }
}

testing::AssertionResult WaitForText(Session& s, int row, std::string_view text, Ms timeout) {
  // Row cuts trailing blanks, so a text that ends in a blank is found only where something follows
  // it on the row.
  std::string want(text);
  return WaitFor(
      s, [&](const Session& x) { return Row(x, row).find(want) != std::string::npos; },
      "row " + std::to_string(row) + " to contain \"" + want + "\"", timeout);
}

testing::AssertionResult WaitQuiet(Session& s, Ms quiet, Ms timeout) {
  auto begin = Clock::now();
  auto deadline = begin + timeout;
  for (;;) {
    auto now = Clock::now();
    // Silence from before the call does not count.
    auto since = now - std::max(begin, s.last_output_time);
    if (since >= quiet || s.eof) return testing::AssertionSuccess();
    // Gives up as soon as the quiet time no longer fits. With quiet 400 and timeout 1000, output
    // at 700 ms fails at once, because 700 + 400 is past the deadline.
    if (now + (quiet - since) > deadline) {
      return testing::AssertionFailure() << "output did not stop for " << quiet.count()
                                         << " ms within " << timeout.count() << " ms\n"
                                         << Dump(s);
    }
    Pump(s, std::chrono::duration_cast<Ms>(quiet - since) + Ms(1));
  }
}

pid_t TerminalProcess(const Session& s) {
  if (s.master >= 0) {
    // The number of the foreground group is the pid of its leader. Behind a launcher this can be
    // the program itself rather than the process that Start forked.
    const pid_t group = tcgetpgrp(s.master);
    if (group > 0) return group;
  }
  return s.pid;
}

namespace {

// Whether the poll-like system call `nr` with arguments `args`, as /proc shows it, has no
// time limit; nullopt for any other call.
std::optional<bool> PollWithoutLimit(long nr, const std::vector<unsigned long>& args) {
  // The checks below read up to the fifth argument.
  if (args.size() < 5) return std::nullopt;
#ifdef SYS_poll
  // The timeout is an int: its low 32 bits, -1 for none.
  if (nr == SYS_poll) return static_cast<int32_t>(static_cast<uint32_t>(args[2])) < 0;
#endif
#ifdef SYS_select
  // select and pselect6 take the time limit as a pointer in the fifth argument, ppoll in the
  // third; null means no limit.
  if (nr == SYS_select) return args[4] == 0;
#endif
  if (nr == SYS_ppoll) return args[2] == 0;
  if (nr == SYS_pselect6) return args[4] == 0;
  return std::nullopt;
}

}  // namespace

// True when the process sleeps in a read, a write or a poll without time limit, false when it
// works, sleeps for a set time or is gone, nullopt when /proc does not tell.
std::optional<bool> WaitsForTerminal(const Session& s) {
  if (s.exit || s.eof) return false;
  const std::string proc = "/proc/" + std::to_string(TerminalProcess(s));
  std::ifstream statFile(proc + "/stat");
  std::string stat;
  if (!std::getline(statFile, stat)) return false;  // gone
  // The process name stands in parentheses and may itself hold blanks or a parenthesis, so the
  // last one is searched for. The state letter follows one blank after it.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
  if (stat[close + 2] != 'S') return false;
  // "NR 0xARG1 ... 0xARG6 0xSP 0xPC" while in a system call; "running", or -1 and the
  // stack and program counter, otherwise.
  std::ifstream syscallFile(proc + "/syscall");
  std::string field;
  if (!(syscallFile >> field)) return std::nullopt;
  if (field == "running") return false;
  const long nr = std::strtol(field.c_str(), nullptr, 10);
  if (nr < 0) return false;
  std::vector<unsigned long> args;
  while (syscallFile >> field) args.push_back(std::strtoul(field.c_str(), nullptr, 16));
  // The descriptor is not looked at: a read from any file or pipe counts as well.
  if (nr == SYS_read || nr == SYS_write || nr == SYS_readv || nr == SYS_writev) return true;
  return PollWithoutLimit(nr, args).value_or(false);
}

testing::AssertionResult WaitSettled(Session& s, Ms timeout) {
  const auto deadline = Clock::now() + timeout;
  int looks = 0;  // looks in a row that found the program waiting and nothing new
  size_t seen = s.output.size();
  for (;;) {
    const std::optional<bool> waits = WaitsForTerminal(s);
    if (!waits) {
      const auto left = std::chrono::duration_cast<Ms>(deadline - Clock::now());
      // At least 400 ms, because WaitQuiet fails at once when its quiet time does not fit into the
      // timeout.
      return WaitQuiet(s, Ms(400), std::max(left, Ms(400)));
    }
    // Everything the program sent before it went to sleep is in the terminal by now.
    Pump(s, Ms(0));
    if (s.eof) return testing::AssertionSuccess();
    const auto now = Clock::now();
    // Right after a key the program may still sleep in the read it was in before, without having
    // woken up for the key. The 20 ms keep that from passing as settled.
    const bool still = *waits && s.output.size() == seen && now - s.last_send_time >= Ms(20);
    looks = still ? looks + 1 : 0;
    if (looks >= 2) return testing::AssertionSuccess();
    if (now >= deadline) {
      return testing::AssertionFailure() << "the program did not settle within " << timeout.count()
                                         << " ms (still working, in a timed wait, or sending)\n"
                                         << Dump(s);
    }
    // Taken before the pause, so that output read during it counts as new in the next round and
    // resets the looks.
    seen = s.output.size();
    Pump(s, Ms(10));
  }
}

std::optional<ExitStatus> WaitExit(Session& s, Ms timeout) {
  auto deadline = Clock::now() + timeout;
  for (;;) {
    Reap(s);
    if (s.exit) break;
    // The program is left running; the session's destructor ends it.
    if (Clock::now() >= deadline) return std::nullopt;
    if (s.eof) {
      // A plain pause of 5 ms, since Pump no longer waits after the end.
      poll(nullptr, 0, 5);
    } else {
      // Reading has to go on while waiting: a program that fills the pty would block in its write
      // and not reach its exit.
      Pump(s, Ms(10));
    }
  }
  // What the program wrote before it ended is still in the pty: read it all.
  auto drain_deadline = Clock::now() + Ms(1000);
  while (!s.eof && Clock::now() < drain_deadline) Pump(s, Ms(20));
  return s.exit;
}

// ---- Reading the screen ----------------------------------------------------------

Cell CellAt(const Session& s, int col, int row) {
  Cell out;
  VTermScreenCell c{};
  // Columns and rows count from 1 here, from 0 and row first in libvterm. A position off the
  // screen reads as a blank in a default Color.
  VTermPos pos{row - 1, col - 1};
  if (col < 1 || row < 1 || col > s.cols || row > s.rows ||
      !vterm_screen_get_cell(s.screen, pos, &c)) {
    out.text = " ";
    return out;
  }
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
    if (c.chars[i] == static_cast<uint32_t>(-1)) break;  // right half of a wide character
    cp437::AppendUtf8(out.text, c.chars[i]);
  }
  // A cell that was never written has no characters; it compares equal to a written blank.
  if (out.text.empty()) out.text = " ";
  out.fg = FromVterm(c.fg);
  out.bg = FromVterm(c.bg);
  out.bold = c.attrs.bold;
  out.underline = c.attrs.underline != 0;
  out.italic = c.attrs.italic;
  out.blink = c.attrs.blink;
  out.reverse = c.attrs.reverse;
  return out;
}

std::string Row(const Session& s, int row) {
  std::string out;
  for (int col = 1; col <= s.cols; ++col) {
    VTermScreenCell c{};
    // A row off the screen fails at its first cell and gives an empty string.
    if (!vterm_screen_get_cell(s.screen, VTermPos{row - 1, col - 1}, &c)) break;
    // The right half of a wide character adds nothing, so its text appears once.
    if (c.chars[0] == static_cast<uint32_t>(-1)) continue;
    if (c.chars[0] == 0) {
      // Unwritten cells become blanks, so that the text after them keeps its distance.
      out += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
      cp437::AppendUtf8(out, c.chars[i]);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string ScreenText(const Session& s) {
  std::string out;
  for (int r = 1; r <= s.rows; ++r) out += Row(s, r) + "\n";
  return out;
}

Position Cursor(const Session& s) {
  VTermPos pos{};
  // Taken from the state layer, which counts from 0; the upper left corner becomes column 1, row
  // 1.
  vterm_state_get_cursorpos(vterm_obtain_state(s.vt), &pos);
  return Position{pos.col + 1, pos.row + 1};
}

std::string Dump(const Session& s) {
  std::ostringstream out;
  Position cur = Cursor(s);
  out << "screen " << s.cols << "x" << s.rows << ", cursor at column " << cur.col << " row "
      << cur.row << (s.props.cursor_visible ? " (visible)" : " (hidden)") << ", "
      << (s.props.alt_screen ? "alternate" : "normal") << " screen, mouse mode " << s.props.mouse
      << ", " << (s.exit ? Describe(*s.exit) : std::string("running")) << "\n";
  for (int r = 1; r <= s.rows; ++r) {
    char num[16];
    std::snprintf(num, sizeof num, "%2d|", r);
    out << num << Row(s, r) << "\n";
  }
  // The last bytes tell most about where a program got stuck, and they show sequences that leave
  // no trace on the screen.
  size_t tail = std::min<size_t>(s.output.size(), 400);
  out << "last " << tail << " of " << s.output.size()
      << " bytes sent: " << Escaped(std::string_view(s.output).substr(s.output.size() - tail))
      << "\n";
  return out.str();
}

termios Termios(const Session& s) {
  termios t{};
  tcgetattr(s.master, &t);  // on a master this reads the terminal side's modes
  return t;
}

testing::AssertionResult TerminalRestored(Session& s) {
  // Collects every difference instead of stopping at the first, so that one failure shows all of
  // them.
  std::string problems;
  if (s.props.alt_screen) problems += "still on the alternate screen\n";
  if (!s.props.cursor_visible) problems += "cursor hidden\n";
  if (s.props.mouse != 0)
    problems += "mouse reporting on (mode " + std::to_string(s.props.mouse) + ")\n";
  // xterm's Alt-sends-Esc modes, saved and set while the program runs, are restored after
  // every time they were set (libvterm does not keep them, so the bytes tell).
  const size_t saved = s.output.rfind("\x1b[?1036;1039s");
  if (saved != std::string::npos && s.output.find("\x1b[?1036;1039r", saved) == std::string::npos)
    problems += "the Alt key's modes are not given back\n";
  // Autowrap, turned off while a program runs on some terminals, is on again after it.
  const size_t noWrap = s.output.rfind("\x1b[?7l");
  if (noWrap != std::string::npos && s.output.find("\x1b[?7h", noWrap) == std::string::npos)
    problems += "autowrap left off\n";
  termios now = Termios(s);
  // Read in Start before the fork, so these are the modes from before the program could touch
  // them.
  const termios& was = s.initial_termios;
  problems += FlagDiff("c_lflag", was.c_lflag, now.c_lflag,
                       {{ICANON, "ICANON"},
                        {ECHO, "ECHO"},
                        {ISIG, "ISIG"},
                        {IEXTEN, "IEXTEN"},
                        {ECHOE, "ECHOE"},
                        {ECHOK, "ECHOK"}});
  problems += FlagDiff(
      "c_iflag", was.c_iflag, now.c_iflag,
      {{ICRNL, "ICRNL"}, {IXON, "IXON"}, {BRKINT, "BRKINT"}, {INPCK, "INPCK"}, {ISTRIP, "ISTRIP"}});
  problems += FlagDiff("c_oflag", was.c_oflag, now.c_oflag, {{OPOST, "OPOST"}, {ONLCR, "ONLCR"}});
  problems += FlagDiff("c_cflag", was.c_cflag, now.c_cflag, {{CSIZE, "CSIZE"}, {PARENB, "PARENB"}});
  if (problems.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "terminal not restored:\n" << problems << Dump(s);
}

long ProcStatusKb(const Session& s, const char* field) {
  if (s.pid <= 0 || s.exit) return -1;
  std::ifstream in("/proc/" + std::to_string(s.pid) + "/status");
  std::string line;
  // With the colon a field name does not match a longer one that begins the same way. From "VmRSS:
  // 5120 kB" strtol skips the blanks, reads 5120 and stops before the unit.
  std::string key = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
  }
  // Also the answer for a field that is not listed, as the memory fields are for a program that
  // has ended but is not collected yet.
  return -1;
}

// ---- Without a terminal ----------------------------------------------------------

DetachedResult RunWithoutTerminal(const StartOptions& o, Ms timeout) {
  DetachedResult result;
  ExecArgs args;
  BuildExecArgs(o, args);
  int out[2], err[2];
  // The pipe ends close on exec, while the copies that dup2 makes on 1 and 2 stay open in the
  // program.
  if (pipe2(out, O_CLOEXEC) != 0) return result;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return result;
  }
  int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: /dev/tty cannot be opened either
    dup2(null_fd, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    ExecChild(o, args);
  }
  // With a write end still open here, the reads below would not see the end of the output.
  close(out[1]);
  close(err[1]);
  if (null_fd >= 0) close(null_fd);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    return result;
  }

  auto deadline = Clock::now() + timeout;
  pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sink[2] = {&result.out, &result.err};
  int open_pipes = 2;
  int st = 0;
  bool reaped = false;
  while (Clock::now() < deadline) {
    // The exit status is asked for only after both pipes have ended, so the output is complete by
    // then.
    if (open_pipes == 0) {
      if (waitpid(pid, &st, WNOHANG) == pid) {
        reaped = true;
        break;
      }
      poll(nullptr, 0, 5);
      continue;
    }
    // Both pipes are watched together: reading one to its end first could leave the program
    // blocked on the other when that is full. poll skips a negative descriptor, which marks a pipe
    // already closed.
    poll(p, 2, 20);
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        sink[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(p[i].fd);
        p[i].fd = -1;
        --open_pipes;
      }
    }
  }
  if (!reaped) {
    // Out of time: result.exit stays empty, and the output read so far is still returned.
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
  } else {
    result.exit = FromWaitStatus(st);
  }
  for (auto& x : p) {
    if (x.fd >= 0) close(x.fd);
  }
  return result;
}

// ---- Files -----------------------------------------------------------------------

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/e2e-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place. On failure path stays empty, and the
  // destructor then removes nothing.
  if (mkdtemp(tmpl.data()) != nullptr) path = tmpl;
}

TempDir::~TempDir() {
  if (path.empty()) return;
  std::error_code ec;
  // The error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path, ec);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  // Binary, so the bytes arrive unchanged; an existing file is replaced.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string, so tests compare the size or the
  // content.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace e2e
