#include "terminal/real_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <string_view>

#include "terminal/color_mode.h"
#include "terminal/input_decoder.h"
#include "terminal/last_image.h"
#include "terminal/renderer.h"
#include "terminal/signal_mask.h"

// terminfo's C interface, last: it defines macros named after capabilities.
#include <term.h>

namespace terminal {

namespace {

// What the signal handlers need, set up before any handler is installed.
struct termios gSaved;  // the terminal's modes as the user had them
struct termios gRaw;    // ours
char gLeave[512];       // bytes that take the terminal back to normal
size_t gLeaveLen = 0;
char gEnter[512];  // bytes that set it up for us
size_t gEnterLen = 0;
// Set while the terminal may be in our modes: from before the first switch into them to
// after the last switch back, so a handler that sees it clear has nothing to give back.
// Giving the terminal back twice does no harm.
volatile sig_atomic_t gActive = 0;
int gWakePipe[2] = {-1, -1};
// Set by every wake as well: without a wake pipe (pipe2 failed) WaitEvent looks at it at
// short intervals, so no resize or return from a stop goes unseen.
volatile sig_atomic_t gWakePending = 0;
// The terminal's descriptors, which the handlers use too.
int gIn = STDIN_FILENO;
int gOut = STDOUT_FILENO;
// What each signal we handle did before, put back before the signal is raised again, so
// an ignored one stays ignored and a sanitizer's or a caller's handler keeps working.
struct sigaction gBefore[NSIG];
bool gInstalled[NSIG];

// Press, release and motion with a button down, in the SGR encoding.
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// Alt with a key as Esc and the key. xterm as distributions ship it sends Alt+2 as "2"
// with the high bit set, which arrives as "²" and cannot be told from a typed ²; its
// modes 1036 (Meta sends Esc) and 1039 (Alt sends Esc) make it send Esc "2". The old
// values are saved first and restored when the terminal is given back; terminals without
// these modes ignore all three sequences.
constexpr std::string_view kAltSendsEscOn = "\x1b[?1036;1039s\x1b[?1036h\x1b[?1039h";
constexpr std::string_view kAltSendsEscRestore = "\x1b[?1036;1039r";

// The signals that end the program, after the terminal is given back, and the crashes.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The signals whose handlers switch the terminal. They are held back while it is being
// switched, so a handler never finds it half in our modes.
sigset_t SwitchSignals() {
  return SignalSet({SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH});
}

// Holds the switching signals back for its lifetime; what arrived meanwhile is handled
// when it ends (unless another part still holds it).
class SwitchSignalsHeld : public SignalsHeld {
 public:
  SwitchSignalsHeld() : SignalsHeld(SwitchSignals()) {}
};

// Writes everything, also to a descriptor left non-blocking by whoever started us: when
// the terminal cannot take more yet, waits until it can. False on a real error (the
// terminal is gone), with part of the bytes perhaps unwritten. Async-signal-safe.
bool WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    const ssize_t n = write(fd, data, len);
    if (n >= 0) {
      data += n;
      len -= static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd p = {fd, POLLOUT, 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) return false;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
  }
  return true;
}

bool WriteAll(int fd, std::string_view bytes) {
  return WriteAll(fd, bytes.data(), bytes.size());
}

// Both switches are async-signal-safe (write, poll, tcsetattr) and run with the switching
// signals held back, by the caller's SwitchSignalsHeld or by the handler's mask.
void LeaveTerminal() {
  if (!gActive) return;
  WriteAll(gOut, gLeave, gLeaveLen);
  tcsetattr(gIn, TCSADRAIN, &gSaved);
  gActive = 0;
}

void EnterTerminal() {
  gActive = 1;
  tcsetattr(gIn, TCSADRAIN, &gRaw);
  WriteAll(gOut, gEnter, gEnterLen);
}

void Wake(char why) {
  const int saved = errno;
  gWakePending = 1;
  if (gWakePipe[1] >= 0) {
    [[maybe_unused]] ssize_t n = write(gWakePipe[1], &why, 1);
  }
  errno = saved;
}

void InstallStopHandler();

// Ctrl-C, SIGTERM, SIGHUP, SIGQUIT and crashes: the terminal first, then the usual end.
// Keys typed ahead and reports still coming must not reach the shell.
void OnFatalSignal(int sig) {
  LeaveTerminal();
  tcflush(gIn, TCIFLUSH);
  // The disposition from before: the signal is held back until this handler returns and
  // is then handled by it. A crash that was ignored ends the program all the same.
  struct sigaction before = gBefore[sig];
  if (before.sa_handler == SIG_IGN) before.sa_handler = SIG_DFL;
  sigaction(sig, &before, nullptr);
  gInstalled[sig] = false;
  raise(sig);
}

// Ctrl-Z: give the user the normal terminal while stopped, take it back on return, unless
// the program had already given it back for good.
void OnStop(int) {
  const int saved = errno;
  const bool wasActive = gActive;
  LeaveTerminal();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  InstallStopHandler();
  if (wasActive) {
    EnterTerminal();
    Wake('c');
  }
  errno = saved;
}

void OnContinue(int) {
  if (!gActive) return;  // OnStop takes the terminal back itself
  const int saved = errno;
  EnterTerminal();
  Wake('c');
  errno = saved;
}

void OnResize(int) {
  Wake('w');
}

// Every handler runs with the switching signals held back, so none of them interrupts
// another halfway through a switch. OnStop lets SIGCONT through: it arrives while OnStop
// is still stopped, and OnContinue leaves the terminal to it (gActive is clear then).
// A signal that the program was started with ignored (SIGHUP under nohup, SIGINT and
// SIGQUIT for a background job, SIGTSTP without job control) stays ignored; a crash
// signal is always caught.
void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa = {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sa.sa_mask = SwitchSignals();
  if (handler == OnStop) sigdelset(&sa.sa_mask, SIGCONT);
  struct sigaction before = {};
  sigaction(sig, nullptr, &before);
  const bool crash =
      std::find(std::begin(kCrashSignals), std::end(kCrashSignals), sig) != std::end(kCrashSignals);
  if (before.sa_handler == SIG_IGN && !crash) return;
  // OnStop installs itself again on every return: the first disposition is the one kept.
  if (!gInstalled[sig]) gBefore[sig] = before;
  gInstalled[sig] = true;
  sigaction(sig, &sa, nullptr);
}

void InstallStopHandler() {
  Install(SIGTSTP, OnStop, 0);
}

// Every disposition as it was before Open.
void RestoreHandlers() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (!gInstalled[sig]) continue;
    sigaction(sig, &gBefore[sig], nullptr);
    gInstalled[sig] = false;
  }
}

void Append(char* buf, size_t& len, size_t cap, std::string_view s) {
  if (len + s.size() >= cap) return;
  std::memcpy(buf + len, s.data(), s.size());
  len += s.size();
}

// A terminfo string, which may be missing.
void Append(char* buf, size_t& len, size_t cap, const char* s) {
  if (s) Append(buf, len, cap, std::string_view(s));
}

// A terminfo string, or null when the entry has none.
const char* Cap(const char* name, bool haveTerminfo) {
  if (!haveTerminfo) return nullptr;
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

RealTerminal::RealTerminal(int in, int out) {
  gIn = in;
  gOut = out;
}

termios RawModeOf(const termios& saved) {
  termios raw = saved;
  // Bytes as they are typed: no line editing, no echo, no translation of CR or of
  // output line ends, no flow control, so Ctrl-S and Ctrl-Q reach the program. Ctrl-C,
  // Ctrl-Z and Ctrl-\ stay signals (ISIG is kept as it was), so the user can always get
  // out.
  raw.c_iflag &=
      static_cast<tcflag_t>(~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON));
  raw.c_oflag &= static_cast<tcflag_t>(~OPOST);
  raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | IEXTEN));
  raw.c_cflag = (raw.c_cflag & static_cast<tcflag_t>(~(CSIZE | PARENB))) | CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool RealTerminal::Identify() {
  int err = 0;
  haveTerminfo_ = setupterm(nullptr, gOut, &err) == 0;
  return !haveTerminfo_ || Cap("cup", haveTerminfo_) != nullptr;
}

// Everything Open needs from the heap comes before the terminal is touched, so a heap
// that runs out leaves the terminal as it was.
void RealTerminal::Open() {
  ChooseLooks();
  ReadKeyStrings();
  MakeSwitchBytes();
  MakeRawMode();
  InstallHandlers();
}

void RealTerminal::ChooseLooks() {
  caps_.color = ChooseColorMode(ReadColorSignals(haveTerminfo_));
  // tmux erases with the current background whatever its terminfo entry (screen-256color,
  // tmux-256color: no bce) says, so inside it blank runs are erased rather than written.
  // GNU screen is not counted in: its background erase is off unless the user turns it on.
  const char* tmux = std::getenv("TMUX");
  caps_.bce = (haveTerminfo_ && tigetflag(const_cast<char*>("bce")) > 0) || (tmux && *tmux);
  hasMouse_ = Cap("kmous", haveTerminfo_) != nullptr;
  // Autowrap stays on where the terminal defers the wrap to the next character (am with
  // xenl) and can insert a character, with which the renderer writes the bottom-right
  // cell; tmux takes a slower path for every line while it is off. Elsewhere it is off.
  caps_.autowrap = haveTerminfo_ && tigetflag(const_cast<char*>("am")) > 0 &&
                   tigetflag(const_cast<char*>("xenl")) > 0 &&
                   (Cap("ich", true) != nullptr || Cap("ich1", true) != nullptr);
  // A user whose window is too small is told so, over its last row.
  caps_.sizeHint = true;
  ReadSize();
}

void RealTerminal::ReadKeyStrings() {
  static const struct {
    const char* cap;
    uint8_t scan;
  } kKeyCaps[] = {
      {"kcuu1", kScanUp},     {"kcud1", kScanDown},   {"kcub1", kScanLeft}, {"kcuf1", kScanRight},
      {"khome", kScanHome},   {"kend", kScanEnd},     {"kpp", kScanPageUp}, {"knp", kScanPageDown},
      {"kich1", kScanInsert}, {"kdch1", kScanDelete}, {"kf1", kScanF1},     {"kf2", kScanF1 + 1},
      {"kf3", kScanF1 + 2},   {"kf4", kScanF1 + 3},   {"kf5", kScanF1 + 4}, {"kf6", kScanF1 + 5},
      {"kf7", kScanF1 + 6},   {"kf8", kScanF1 + 7},   {"kf9", kScanF1 + 8}, {"kf10", kScanF1 + 9},
      {"kf11", kScanF11},     {"kf12", kScanF12}};
  for (const auto& k : kKeyCaps)
    if (const char* s = Cap(k.cap, haveTerminfo_)) AddKeyString(decoder_, s, k.scan);
}

// The bytes that take the terminal over and give it back, worked out once, so that a
// signal handler can send them.
void RealTerminal::MakeSwitchBytes() {
  gEnterLen = gLeaveLen = 0;
  // A terminal that terminfo does not know is most likely a newer emulator of the
  // xterm family; asking one that has no alternate screen for it does no harm.
  const char* smcup = haveTerminfo_ ? Cap("smcup", true) : "\x1b[?1049h";
  altScreen_ = smcup != nullptr;
  Append(gEnter, gEnterLen, sizeof gEnter, smcup);
  Append(gEnter, gEnterLen, sizeof gEnter, Cap("smkx", haveTerminfo_));
  Append(gEnter, gEnterLen, sizeof gEnter, caps_.autowrap ? "\x1b[?25h" : "\x1b[?7l\x1b[?25h");
  Append(gEnter, gEnterLen, sizeof gEnter, kAltSendsEscOn);

  Append(gLeave, gLeaveLen, sizeof gLeave, "\x1b[0m\x1b[r");
  Append(gLeave, gLeaveLen, sizeof gLeave, kMouseOff);
  Append(gLeave, gLeaveLen, sizeof gLeave, kAltSendsEscRestore);
  Append(gLeave, gLeaveLen, sizeof gLeave, "\x1b[?7h\x1b[?25h");
  Append(gLeave, gLeaveLen, sizeof gLeave, Cap("rmkx", haveTerminfo_));
  // Cleared before it is left: GNU screen ignores the alternate screen unless the user
  // turned it on, and a program that ends blank must leave a blank screen there too.
  Append(gLeave, gLeaveLen, sizeof gLeave, "\x1b[H\x1b[2J");
  if (altScreen_)
    Append(gLeave, gLeaveLen, sizeof gLeave, haveTerminfo_ ? Cap("rmcup", true) : "\x1b[?1049l");
}

void RealTerminal::MakeRawMode() {
  tcgetattr(gIn, &gSaved);
  gRaw = RawModeOf(gSaved);
}

void RealTerminal::InstallHandlers() {
  if (gWakePipe[0] < 0 && pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    gWakePipe[0] = gWakePipe[1] = -1;
  // A stack overflow is a crash too: its handler runs on a stack of its own.
  static char altStack[64 * 1024];
  stack_t ss = {};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  sigaltstack(&ss, nullptr);
  // Held back from before the first handler is in place until the terminal is ours:
  // an ending signal meanwhile is handled after the switch and gives the terminal back.
  SwitchSignalsHeld held;
  for (int sig : kEndingSignals) Install(sig, OnFatalSignal, SA_ONSTACK);
  for (int sig : kCrashSignals) Install(sig, OnFatalSignal, SA_ONSTACK);
  InstallStopHandler();
  Install(SIGCONT, OnContinue, 0);
  Install(SIGWINCH, OnResize, SA_RESTART);
  signal(SIGPIPE, SIG_IGN);
  EnterTerminal();
}

void RealTerminal::Close() {
  if (mouseOn_) {
    // Reports already on their way must not reach the shell.
    WriteAll(gOut, kMouseOff);
    tcdrain(gOut);
    usleep(30000);
  }
  {
    SwitchSignalsHeld held;
    LeaveTerminal();
    RestoreHandlers();
  }
  tcflush(gIn, TCIFLUSH);
}

bool RealTerminal::End(const ScreenImage& image, int, int row, std::span<const ScrollMove>,
                       std::string_view message, int) {
  if (ended_) {
    WriteAll(gOut, message);
    return true;
  }
  ended_ = true;
  Close();
  // The image's bytes are made on the heap; a heap that has run out leaves the report
  // without the image above it rather than no report at all.
  bool imageMade = true;
  try {
    WriteAll(gOut, LastImageBytes(image, row + 1, caps_.color, caps_.cols));
  } catch (const std::bad_alloc&) {
    imageMade = false;
  }
  WriteAll(gOut, message);
  return imageMade;
}

void RealTerminal::Present(const ScreenImage& image, int col, int row,
                           std::span<const ScrollMove> moves) {
  const std::string out = RenderFrame(renderer_, caps_, image, col, row, moves);
  // The renderer counts the frame as shown; what did not arrive must be sent again.
  if (!out.empty() && !WriteAll(gOut, out)) Invalidate(renderer_);
}

bool RealTerminal::WaitEvent(Event& event, int timeoutMs) {
  const int64_t start = MonotonicMs();
  for (;;) {
    if (!queue_.empty()) {
      event = queue_.front();
      queue_.pop_front();
      return true;
    }
    const int64_t now = MonotonicMs();
    int wait = -1;
    if (timeoutMs >= 0) wait = static_cast<int>(std::max<int64_t>(0, start + timeoutMs - now));
    const int decoderWait = TimeoutMs(decoder_, now);
    if (decoderWait >= 0 && (wait < 0 || decoderWait < wait)) wait = decoderWait;
    // Without a wake pipe a signal's wake is seen within this much.
    constexpr int kWakeCheckMs = 50;
    if (gWakePipe[0] < 0 && (wait < 0 || wait > kWakeCheckMs)) wait = kWakeCheckMs;
    pollfd fds[2] = {{gIn, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
    const int n = poll(fds, gWakePipe[0] >= 0 ? 2 : 1, wait);
    if (n < 0 && errno != EINTR) Hangup();
    if (gWakePending) DrainWakePipe();
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) ReadInput();
    decoded_.clear();
    Expire(decoder_, MonotonicMs(), decoded_);
    queue_.insert(queue_.end(), decoded_.begin(), decoded_.end());
    if (queue_.empty() && timeoutMs >= 0 && MonotonicMs() - start >= timeoutMs) return false;
  }
}

int64_t RealTerminal::NowMs() {
  return MonotonicMs();
}

void RealTerminal::Bell() {
  WriteAll(gOut, "\a", 1);
}

void RealTerminal::SetMouseReporting(bool on) {
  if (!hasMouse_ || on == mouseOn_) return;
  mouseOn_ = on;
  WriteAll(gOut, on ? kMouseOn : kMouseOff);
}

// The line discipline's ISIG: off, it passes Ctrl-C, Ctrl-Z and Ctrl-\ on as bytes. Our
// raw mode changes with it, so a return from a stop takes the same mode back; switched
// back, the keys are as the user had them.
void RealTerminal::SetSignalKeysAsInput(bool on) {
  SwitchSignalsHeld held;
  if (on)
    gRaw.c_lflag &= static_cast<tcflag_t>(~ISIG);
  else
    gRaw.c_lflag |= gSaved.c_lflag & ISIG;
  if (gActive) tcsetattr(gIn, TCSADRAIN, &gRaw);
}

void RealTerminal::ReadSize() {
  winsize ws = {};
  if (ioctl(gOut, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    caps_.cols = ws.ws_col;
    caps_.rows = ws.ws_row;
  }
}

void RealTerminal::DrainWakePipe() {
  char buf[64];
  bool repaint = gWakePending != 0;
  gWakePending = 0;
  if (gWakePipe[0] >= 0)
    while (read(gWakePipe[0], buf, sizeof buf) > 0) repaint = true;
  if (!repaint) return;
  ReadSize();
  Invalidate(renderer_);
  if (mouseOn_) WriteAll(gOut, kMouseOn);
  Event e;
  e.kind = Event::Kind::kResize;
  queue_.push_back(e);
}

void RealTerminal::ReadInput() {
  unsigned char buf[4096];
  const ssize_t n = read(gIn, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) Hangup();
  const int64_t now = MonotonicMs();
  decoded_.clear();
  for (ssize_t i = 0; i < n; ++i) Feed(decoder_, buf[i], now, decoded_);
  queue_.insert(queue_.end(), decoded_.begin(), decoded_.end());
}

// The terminal is gone: given back as far as it can be, the program ends as a hangup
// ends it, or, where the caller ignores hangups, with the exit code of one.
void RealTerminal::Hangup() {
  {
    SwitchSignalsHeld held;
    LeaveTerminal();
    RestoreHandlers();
  }
  raise(SIGHUP);
  _exit(129);
}

std::string ExecutablePath(const char* argv0) {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
  return argv0 ? argv0 : "";
}

}  // namespace terminal
