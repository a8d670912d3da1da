#include "terminal/real_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "terminal/input_decoder.h"
#include "terminal/renderer.h"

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
volatile sig_atomic_t gActive = 0;
int gWakePipe[2] = {-1, -1};

void WriteAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    const ssize_t n = write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
}

// Async-signal-safe: only write and tcsetattr.
void LeaveTerminal() {
  if (!gActive) return;
  gActive = 0;
  WriteAll(STDOUT_FILENO, gLeave, gLeaveLen);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &gSaved);
}

void EnterTerminal() {
  tcsetattr(STDIN_FILENO, TCSADRAIN, &gRaw);
  WriteAll(STDOUT_FILENO, gEnter, gEnterLen);
  gActive = 1;
}

void Wake(char why) {
  const int saved = errno;
  if (gWakePipe[1] >= 0) {
    [[maybe_unused]] ssize_t n = write(gWakePipe[1], &why, 1);
  }
  errno = saved;
}

// Ctrl-C, SIGTERM, SIGHUP, SIGQUIT and crashes: the terminal first, then the usual end.
// Keys typed ahead and reports still coming must not reach the shell.
void OnFatalSignal(int sig) {
  LeaveTerminal();
  tcflush(STDIN_FILENO, TCIFLUSH);
  signal(sig, SIG_DFL);
  raise(sig);
}

// Ctrl-Z: give the user the normal terminal while stopped, take it back on return.
void OnStop(int) {
  const int saved = errno;
  LeaveTerminal();
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  struct sigaction sa = {};
  sa.sa_handler = OnStop;
  sigaction(SIGTSTP, &sa, nullptr);
  EnterTerminal();
  Wake('c');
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

void Append(char* buf, size_t& len, size_t cap, const char* s) {
  if (!s) return;
  const size_t n = std::strlen(s);
  if (len + n >= cap) return;
  std::memcpy(buf + len, s, n);
  len += n;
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

bool RealTerminal::Identify() {
  int err = 0;
  haveTerminfo_ = setupterm(nullptr, STDOUT_FILENO, &err) == 0;
  return !haveTerminfo_ || Cap("cup", haveTerminfo_) != nullptr;
}

void RealTerminal::Open() {
  const char* noColor = std::getenv("NO_COLOR");
  const char* colorTerm = std::getenv("COLORTERM");
  const int colors = haveTerminfo_ ? tigetnum(const_cast<char*>("colors")) : 8;
  if (noColor && *noColor) {
    caps_.color = ColorMode::kMono;
  } else if (colorTerm &&
             (!std::strcmp(colorTerm, "truecolor") || !std::strcmp(colorTerm, "24bit"))) {
    caps_.color = ColorMode::kTrue;
  } else if (colors >= 256) {
    caps_.color = ColorMode::k256;
  } else if (colors >= 16) {
    caps_.color = ColorMode::k16;
  } else if (colors >= 8) {
    caps_.color = ColorMode::k8;
  } else {
    caps_.color = ColorMode::kMono;
  }
  caps_.bce = haveTerminfo_ && tigetflag(const_cast<char*>("bce")) > 0;
  hasMouse_ = Cap("kmous", haveTerminfo_) != nullptr;
  ReadSize();

  static const struct {
    const char* cap;
    uint8_t scan;
  } kKeyCaps[] = {{"kcuu1", 72}, {"kcud1", 80}, {"kcub1", 75}, {"kcuf1", 77}, {"khome", 71},
                  {"kend", 79},  {"kpp", 73},   {"knp", 81},   {"kich1", 82}, {"kdch1", 83},
                  {"kf1", 59},   {"kf2", 60},   {"kf3", 61},   {"kf4", 62},   {"kf5", 63},
                  {"kf6", 64},   {"kf7", 65},   {"kf8", 66},   {"kf9", 67},   {"kf10", 68},
                  {"kf11", 133}, {"kf12", 134}};
  for (const auto& k : kKeyCaps)
    if (const char* s = Cap(k.cap, haveTerminfo_)) AddKeyString(decoder_, s, k.scan);

  // A terminal that terminfo does not know is most likely a newer emulator of the
  // xterm family; asking one that has no alternate screen for it does no harm.
  const char* smcup = haveTerminfo_ ? Cap("smcup", true) : "\x1b[?1049h";
  altScreen_ = smcup != nullptr;
  Append(gEnter, gEnterLen, sizeof gEnter, smcup);
  Append(gEnter, gEnterLen, sizeof gEnter, Cap("smkx", haveTerminfo_));
  Append(gEnter, gEnterLen, sizeof gEnter, "\x1b[?7l\x1b[?25h");

  Append(gLeave, gLeaveLen, sizeof gLeave,
         "\x1b[0m\x1b[r\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[?7h\x1b[?25h");
  Append(gLeave, gLeaveLen, sizeof gLeave, Cap("rmkx", haveTerminfo_));
  if (altScreen_) {
    Append(gLeave, gLeaveLen, sizeof gLeave, haveTerminfo_ ? Cap("rmcup", true) : "\x1b[?1049l");
  } else {
    Append(gLeave, gLeaveLen, sizeof gLeave, "\x1b[H\x1b[2J");
  }

  tcgetattr(STDIN_FILENO, &gSaved);
  gRaw = gSaved;
  // Bytes as they are typed: no line editing, no echo, no translation of CR or of
  // output line ends, no flow control, so Ctrl-S and Ctrl-Q reach the program. Ctrl-C,
  // Ctrl-Z and Ctrl-\ stay signals, so the user can always get out.
  gRaw.c_iflag &=
      static_cast<tcflag_t>(~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON));
  gRaw.c_oflag &= static_cast<tcflag_t>(~OPOST);
  gRaw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | IEXTEN));
  gRaw.c_cflag = (gRaw.c_cflag & static_cast<tcflag_t>(~(CSIZE | PARENB))) | CS8;
  gRaw.c_cc[VMIN] = 1;
  gRaw.c_cc[VTIME] = 0;

  if (pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) gWakePipe[0] = gWakePipe[1] = -1;
  // A stack overflow is a crash too: its handler runs on a stack of its own.
  static char altStack[64 * 1024];
  stack_t ss = {};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  sigaltstack(&ss, nullptr);
  struct sigaction sa = {};
  sa.sa_handler = OnFatalSignal;
  sa.sa_flags = SA_ONSTACK;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    sigaction(sig, &sa, nullptr);
  sa.sa_flags = 0;
  sa.sa_handler = OnStop;
  sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_handler = OnContinue;
  sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = OnResize;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  EnterTerminal();
}

void RealTerminal::Close() {
  if (mouseOn_) {
    // Reports already on their way must not reach the shell.
    WriteAll(STDOUT_FILENO, "\x1b[?1006l\x1b[?1002l\x1b[?1000l", 24);
    tcdrain(STDOUT_FILENO);
    usleep(30000);
  }
  LeaveTerminal();
  tcflush(STDIN_FILENO, TCIFLUSH);
}

void RealTerminal::Present(const ScreenImage& image, int col, int row,
                           std::span<const ScrollMove> moves) {
  const std::string out = RenderFrame(renderer_, caps_, image, col, row, moves);
  if (!out.empty()) WriteAll(STDOUT_FILENO, out.data(), out.size());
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
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
    const int n = poll(fds, gWakePipe[0] >= 0 ? 2 : 1, wait);
    if (n < 0 && errno != EINTR) Hangup();
    if (n > 0 && (fds[1].revents & POLLIN)) DrainWakePipe();
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) ReadInput();
    std::vector<Event> out;
    Expire(decoder_, MonotonicMs(), out);
    queue_.insert(queue_.end(), out.begin(), out.end());
    if (queue_.empty() && timeoutMs >= 0 && MonotonicMs() - start >= timeoutMs) return false;
  }
}

int64_t RealTerminal::NowMs() {
  return MonotonicMs();
}

void RealTerminal::Bell() {
  WriteAll(STDOUT_FILENO, "\a", 1);
}

void RealTerminal::SetMouseReporting(bool on) {
  if (!hasMouse_ || on == mouseOn_) return;
  mouseOn_ = on;
  // Press, release and motion with a button down, in the SGR encoding.
  if (on) {
    WriteAll(STDOUT_FILENO, "\x1b[?1000h\x1b[?1002h\x1b[?1006h", 24);
  } else {
    WriteAll(STDOUT_FILENO, "\x1b[?1006l\x1b[?1002l\x1b[?1000l", 24);
  }
}

void RealTerminal::ReadSize() {
  winsize ws = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    caps_.cols = ws.ws_col;
    caps_.rows = ws.ws_row;
  }
}

void RealTerminal::DrainWakePipe() {
  char buf[64];
  bool repaint = false;
  while (read(gWakePipe[0], buf, sizeof buf) > 0) repaint = true;
  if (!repaint) return;
  ReadSize();
  Invalidate(renderer_);
  if (mouseOn_) WriteAll(STDOUT_FILENO, "\x1b[?1000h\x1b[?1002h\x1b[?1006h", 24);
  Event e;
  e.kind = Event::Kind::kResize;
  queue_.push_back(e);
}

void RealTerminal::ReadInput() {
  unsigned char buf[4096];
  const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) Hangup();
  const int64_t now = MonotonicMs();
  std::vector<Event> out;
  for (ssize_t i = 0; i < n; ++i) Feed(decoder_, buf[i], now, out);
  queue_.insert(queue_.end(), out.begin(), out.end());
}

void RealTerminal::Hangup() {
  LeaveTerminal();
  signal(SIGHUP, SIG_DFL);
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
