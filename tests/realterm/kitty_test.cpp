// The viewer in Debian's kitty, with none of the user's configuration: flieders' read-me moved
// through line by line and by pages with keys typed through the X server, the screen read back
// as text over kitty's remote control socket, and compared with what the same keys give on
// the terminal the end-to-end tests emulate (libvterm) and with what the file itself says.
#include <algorithm>
#include <sstream>
#include <thread>

#include "tests/e2e/pty_harness.h"
#include "tests/e2e/viewer_expect.h"
#include "tests/realterm/realterm.h"

namespace realterm {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string Numbered(const std::vector<std::string>& rows) {
  std::ostringstream s;
  for (size_t i = 0; i < rows.size(); ++i)
    s << (i + 1 < 10 ? " " : "") << i + 1 << "|" << rows[i] << "\n";
  return s.str();
}

// A key as xdotool names it, as the harness sends it, and where it moves the viewer's top line.
struct ViewerKey {
  const char* keysym;
  e2e::Key key;
  long step;  // lines; the viewer stops at the file's top and at its last page
};
constexpr ViewerKey kDown = {"Down", e2e::Key::kDown, 1};
constexpr ViewerKey kUp = {"Up", e2e::Key::kUp, -1};
constexpr ViewerKey kPageDown = {"Next", e2e::Key::kPageDown, 24};
constexpr ViewerKey kPageUp = {"Prior", e2e::Key::kPageUp, -24};

size_t Moved(const e2e::Doc& doc, size_t top, const ViewerKey& k) {
  const long to = static_cast<long>(top) + k.step;
  return static_cast<size_t>(std::clamp(to, 0L, static_cast<long>(e2e::LastTop(doc))));
}

class KittyDefaults : public testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = MissingProgram({"Xvfb", "kitty", "xdotool", "import", "convert"});
    if (!missing.empty())
      GTEST_SKIP() << missing << " is not installed (./run --prepare sanitize installs it)";
    ASSERT_TRUE(CopyDataFiles(ws, SUITE_DATA_DIR));
    ASSERT_TRUE(StartDisplay(display, ws));
    // kitty draws with OpenGL, which on Xvfb only Mesa's software renderer gives.
    env = TerminalEnvironment(ws, display, {"LIBGL_ALWAYS_SOFTWARE=1"});
    socket = ws.run / "kitty.sock";
  }

  // kitty with its built-in defaults (no configuration file read), 80x25 cells, remote control
  // on a socket of the test's own.
  void StartKitty(const std::string& program) {
    ASSERT_TRUE(Spawn(kitty,
                      {FindProgram("kitty"), "--config", "NONE", "-o", "allow_remote_control=yes",
                       "--listen-on", "unix:" + socket.string(), "-o", "initial_window_width=80c",
                       "-o", "initial_window_height=25c", "-o", "remember_window_size=no", program},
                      env, ws.path, ws.path / "kitty.log"));
    window = WaitForWindow(env, "kitty");
    ASSERT_FALSE(window.empty()) << "no kitty window\n" << LogTail(kitty);
  }

  std::vector<std::string> Text() { return Lines(KittyScreenText(socket).value_or("")); }

  // Waits for kitty's screen to be different from `before` and then to stay the same for a
  // while; returns it.
  std::vector<std::string> NextSettled(const std::vector<std::string>& before,
                                       Ms timeout = Ms(5000)) {
    const Clock::time_point start = Clock::now();
    std::vector<std::string> last = before;
    Clock::time_point since = start;
    while (Clock::now() - start < timeout) {
      std::vector<std::string> now = Text();
      if (now != last) {
        last = now;
        since = Clock::now();
      } else if (last != before && Clock::now() - since >= Ms(200)) {
        break;
      }
      std::this_thread::sleep_for(Ms(20));
    }
    return last;
  }

  Workspace ws;
  Display display;
  Child kitty;
  std::vector<std::string> env;
  fs::path socket;
  std::string window;
};

// Each key moves the viewer by a line or a page; every frame after the first is written as
// relative cursor moves after text that may end in column 80, where terminals differ in where
// the cursor stands.
TEST_F(KittyDefaults, FliedersStatusRowShowsTheSameOffsetAsTheEmulatedTerminal) {
  const e2e::Doc doc = e2e::ParseDoc(ReadFile(fs::path(SUITE_DATA_DIR) / "flieders.asc"));
  std::vector<ViewerKey> keys(30, kDown);
  keys.insert(keys.end(), {kPageDown, kPageUp, kUp, kUp, kUp});
  size_t top = 0;
  for (const ViewerKey& k : keys) top = Moved(doc, top, k);
  ASSERT_GE(e2e::LastTop(doc), 30u + 24u) << "flieders.asc should be long enough for the keys";
  const std::vector<std::string> want = e2e::ViewerScreen(doc, top);

  // The same keys on the emulated terminal of the end-to-end tests.
  std::string vtermStatus;
  {
    const fs::path vtermDir = ws.path / "libvterm";
    fs::create_directory(vtermDir);
    fs::copy_file(fs::path(SUITE_DATA_DIR) / "flieders.asc", vtermDir / "flieders.asc");
    e2e::Session s;
    e2e::StartOptions o;
    o.path = FLIEDERS_PATH;
    o.cwd = vtermDir;
    ASSERT_TRUE(e2e::Start(s, o));
    ASSERT_TRUE(e2e::WaitForScreen(s, e2e::ViewerScreen(doc, 0), "the first page in libvterm"));
    size_t t = 0;
    for (const ViewerKey& k : keys) {
      e2e::SendKey(s, k.key);
      t = Moved(doc, t, k);
      ASSERT_TRUE(e2e::WaitForScreen(s, e2e::ViewerScreen(doc, t), k.keysym));
    }
    vtermStatus = e2e::Row(s, 25);
    e2e::SendKey(s, e2e::Key::kEsc);
    ASSERT_EQ(e2e::WaitExit(s), e2e::Exited(0));
  }
  ASSERT_EQ(vtermStatus, want[24]);

  ASSERT_NO_FATAL_FAILURE(StartKitty(FLIEDERS_PATH));
  std::vector<std::string> screen;
  const Clock::time_point start = Clock::now();
  while (screen != e2e::ViewerScreen(doc, 0) && Clock::now() - start < Ms(20000)) {
    std::this_thread::sleep_for(Ms(50));
    screen = Text();
  }
  ASSERT_EQ(screen, e2e::ViewerScreen(doc, 0)) << "the first page in kitty:\n"
                                               << Numbered(screen) << LogTail(kitty);
  {
    std::optional<std::vector<std::string>> pe = ProgramEnvironment(FLIEDERS_PATH, ws.path);
    ASSERT_TRUE(pe.has_value());
    EXPECT_NE(std::find(pe->begin(), pe->end(), "TERM=xterm-kitty"), pe->end())
        << "TERM as kitty sets it";
  }

  // One key at a time, as a user presses them: each waits for the screen it brings.
  int unchanged = 0;
  for (const ViewerKey& k : keys) {
    ASSERT_TRUE(Type(env, window, {"key", k.keysym}));
    std::vector<std::string> next = NextSettled(screen);
    unchanged += next == screen;
    screen = next;
  }
  const fs::path shot = ws.path / "flieders.png";
  EXPECT_TRUE(Screenshot(env, window, shot).has_value());
  KeepShot(shot, "kitty-flieders");

  ASSERT_EQ(screen.size(), 25u) << Numbered(screen);
  EXPECT_EQ(screen[24], vtermStatus)
      << "the status row in kitty and in libvterm after the same keys; kitty's screen:\n"
      << Numbered(screen) << unchanged << " keys changed nothing on kitty's screen";
  screen.resize(24);
  EXPECT_EQ(screen, std::vector<std::string>(want.begin(), want.begin() + 24))
      << "the text rows, lines " << top + 1 << " to " << top + 24 << " of flieders.asc";
}

}  // namespace
}  // namespace realterm
