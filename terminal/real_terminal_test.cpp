// The real backend in-process on a pseudo-terminal of its own: its raw mode, what Open and
// Close do to the terminal, a key and a resize through WaitEvent, and Ctrl-Z (in a child,
// since a stop stops the whole process).
#include "terminal/real_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace terminal {
namespace {

// Each flag the raw mode turns off or on, from a terminal in its usual cooked mode.
TEST(RawModeTest, TurnsOffLineEditingEchoAndTranslationAndKeepsTheSignalKeys) {
  termios cooked = {};
  cooked.c_iflag = ICRNL | IXON | BRKINT | ISTRIP | INLCR | IGNCR | IUTF8;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_lflag = ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN;
  cooked.c_cflag = CS7 | PARENB | CREAD;
  const termios raw = RawModeOf(cooked);
  struct Flag {
    const char* name;
    tcflag_t termios::*field;
    tcflag_t bit;
    bool on;
  } flags[] = {
      {"ICRNL", &termios::c_iflag, ICRNL, false},     {"IXON", &termios::c_iflag, IXON, false},
      {"BRKINT", &termios::c_iflag, BRKINT, false},   {"ISTRIP", &termios::c_iflag, ISTRIP, false},
      {"INLCR", &termios::c_iflag, INLCR, false},     {"IGNCR", &termios::c_iflag, IGNCR, false},
      {"IUTF8 kept", &termios::c_iflag, IUTF8, true}, {"OPOST", &termios::c_oflag, OPOST, false},
      {"ICANON", &termios::c_lflag, ICANON, false},   {"ECHO", &termios::c_lflag, ECHO, false},
      {"ECHONL", &termios::c_lflag, ECHONL, false},   {"IEXTEN", &termios::c_lflag, IEXTEN, false},
      {"ISIG kept", &termios::c_lflag, ISIG, true},   {"PARENB", &termios::c_cflag, PARENB, false},
      {"CREAD kept", &termios::c_cflag, CREAD, true},
  };
  for (const Flag& f : flags) EXPECT_EQ((raw.*f.field & f.bit) != 0, f.on) << f.name;
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
}

// A pseudo-terminal of 80x25 in cooked mode, the backend on its other side.
class RealTerminalOnAPty : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize ws = {};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    setenv("TERM", "xterm-256color", 1);
    tcgetattr(slave, &cooked);
  }
  void TearDown() override {
    close(master);
    close(slave);
  }
  // What the backend wrote so far.
  std::string Output() {
    std::string out;
    char buf[4096];
    for (;;) {
      pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) break;
      const ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  termios Modes() const {
    termios t = {};
    tcgetattr(slave, &t);
    return t;
  }
  int master = -1, slave = -1;
  termios cooked = {};
};

TEST_F(RealTerminalOnAPty, OpenTakesTheTerminalAndCloseGivesItBackAsItWas) {
  RealTerminal t(slave, slave);
  ASSERT_TRUE(t.Identify());
  t.Open();
  const std::string entered = Output();
  EXPECT_NE(entered.find("\x1b[?1049h"), std::string::npos) << "the alternate screen";
  EXPECT_NE(entered.find("\x1b[?1036;1039s"), std::string::npos) << "Alt's modes saved";
  EXPECT_EQ(Modes().c_lflag & (ICANON | ECHO), 0u) << "raw mode";
  EXPECT_EQ(t.Columns(), 80);
  EXPECT_EQ(t.Rows(), 25);
  t.Close();
  const std::string left = Output();
  EXPECT_NE(left.find("\x1b[?1049l"), std::string::npos) << "the normal screen";
  EXPECT_NE(left.find("\x1b[?1036;1039r"), std::string::npos) << "Alt's modes given back";
  const termios after = Modes();
  EXPECT_EQ(after.c_lflag, cooked.c_lflag);
  EXPECT_EQ(after.c_iflag, cooked.c_iflag);
  EXPECT_EQ(after.c_oflag, cooked.c_oflag);
}

TEST_F(RealTerminalOnAPty, WaitEventGivesAKeyAndAResize) {
  RealTerminal t(slave, slave);
  ASSERT_TRUE(t.Identify());
  t.Open();
  Output();
  Event e;
  EXPECT_FALSE(t.WaitEvent(e, 20)) << "nothing typed yet";
  ASSERT_EQ(write(master, "\x1b[B", 3), 3);
  ASSERT_TRUE(t.WaitEvent(e, 2000));
  ASSERT_EQ(e.kind, Event::Kind::kKey);
  EXPECT_EQ(e.count, 2);
  EXPECT_EQ(e.bytes[0], 0);
  EXPECT_EQ(e.bytes[1], 80) << "cursor down";

  winsize ws = {};
  ws.ws_col = 100;
  ws.ws_row = 30;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
  raise(SIGWINCH);  // the pseudo-terminal is not this process's controlling terminal
  ASSERT_TRUE(t.WaitEvent(e, 2000));
  EXPECT_EQ(e.kind, Event::Kind::kResize);
  EXPECT_EQ(t.Columns(), 100);
  EXPECT_EQ(t.Rows(), 30);
  t.Close();
}

// Ctrl-Z gives the terminal back while the program is stopped and takes it again when it
// goes on. In a child, which stops and is continued by the test.
TEST_F(RealTerminalOnAPty, CtrlZGivesTheTerminalBackUntilTheProgramGoesOn) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A process group of its own, whose parent (the test) stands outside it: a group
    // without one is orphaned, and the system drops a stop signal sent to it, as it would
    // under a test runner started without a terminal.
    setpgid(0, 0);
    RealTerminal t(slave, slave);
    if (!t.Identify()) _exit(2);
    t.Open();
    raise(SIGTSTP);  // as the line discipline does for Ctrl-Z
    // Back: the terminal is ours again (the screen to be drawn anew, told as a resize);
    // a key ends the child.
    Event e;
    bool repaint = false;
    for (int i = 0; i < 50; ++i) {
      if (!t.WaitEvent(e, 100)) continue;
      if (e.kind == Event::Kind::kResize) repaint = true;
      if (e.kind == Event::Kind::kKey) break;
    }
    t.Close();
    _exit(e.kind == Event::Kind::kKey && repaint ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the child stopped";
  termios stopped = Modes();
  EXPECT_EQ(stopped.c_lflag & (ICANON | ECHO), cooked.c_lflag & (ICANON | ECHO))
      << "cooked while stopped";
  EXPECT_NE(Output().find("\x1b[?1049l"), std::string::npos) << "the normal screen while stopped";
  kill(child, SIGCONT);
  // Raw again once it goes on.
  bool raw = false;
  for (int i = 0; i < 200 && !raw; ++i) {
    raw = (Modes().c_lflag & ICANON) == 0;
    if (!raw) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(raw) << "raw mode again after SIGCONT";
  ASSERT_EQ(write(master, "x", 1), 1);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Modes().c_lflag, cooked.c_lflag) << "given back at the end";
}

}  // namespace
}  // namespace terminal
