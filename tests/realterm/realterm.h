// The programs in the terminal emulators users run, each on an X server of its own: Xvfb,
// the emulator started on it as a user starts it, keys typed through the X server (XTEST, as a
// keyboard types them) and the window read back as a screenshot or, for kitty, as text over its
// remote control socket.
//
// Everything a test starts owns itself and goes on every way out: a child process is stopped by
// its destructor and killed by the kernel when the test process dies (even by SIGKILL), and the
// workspace folder is removed by its destructor or, if the test process is killed, by a small
// watcher process that waits for it to go.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace realterm {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// The exit code that CTest counts as a skipped test (SKIP_RETURN_CODE): the test binary's main
// returns it when every test that ran was skipped.
constexpr int kSkipReturnCode = 77;

// The full path of `name` on PATH, or empty when it is not installed.
std::string FindProgram(const std::string& name);

// The first of `names` that is not on PATH, or empty when all are; for GTEST_SKIP.
std::string MissingProgram(const std::vector<std::string>& names);

// ---- The workspace -------------------------------------------------------------------

// A fresh folder under TMPDIR with the build's data files, a home folder with nothing of the
// user's in it (no X resources, no terminal configuration) and a private runtime folder.
struct Workspace {
  Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace();

  std::filesystem::path path;  // the programs' working folder, with the data files
  std::filesystem::path home;  // HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME below it
  std::filesystem::path run;   // XDG_RUNTIME_DIR, mode 0700
  pid_t watcher = -1;
  int watcher_pipe = -1;  // its other end is in the watcher: closing it ends the watcher
};

// Copies every file of `from` into the workspace's folder.
testing::AssertionResult CopyDataFiles(const Workspace& ws, const std::filesystem::path& from);

std::string ReadFile(const std::filesystem::path& path);

// ---- Processes -----------------------------------------------------------------------

// A process started in a process group of its own, its output into a log file. Stopped
// (SIGTERM to its group, then SIGKILL) when it goes out of scope.
struct Child {
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid = -1;
  std::filesystem::path log;
};

// Starts argv[0] (a full path) with exactly the environment `env`, in `cwd`, standard input
// from /dev/null, standard output and error into `log`. `keep_fd` (if not -1) stays open in
// the child under its own number.
testing::AssertionResult Spawn(Child& c, const std::vector<std::string>& argv,
                               const std::vector<std::string>& env,
                               const std::filesystem::path& cwd, const std::filesystem::path& log,
                               int keep_fd = -1);

// Stops the child: SIGTERM to its process group, SIGKILL after `grace`.
void Stop(Child& c, Ms grace = Ms(3000));

// The last lines of the child's log, for failure messages.
std::string LogTail(const Child& c);

struct RunResult {
  bool ok = false;  // ran and exited with code 0 within the time
  std::string out;  // standard output
  std::string err;  // standard error, and how it ended when not ok
};

// Runs a command to its end (killed after `timeout`), with the environment `env`.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              Ms timeout = Ms(10000));

// ---- The X server --------------------------------------------------------------------

// Xvfb on a display number it chooses itself (-displayfd), so tests may run side by side.
struct Display {
  Child server;
  std::string name;  // ":N"
};

// Starts Xvfb with a 24-bit screen and waits until it takes connections.
testing::AssertionResult StartDisplay(Display& d, const Workspace& ws);

// The environment a terminal emulator is started with: PATH, the user's names and the
// sanitizer options from the test's own, then HOME, XDG_* folders in the workspace, DISPLAY,
// LANG=C.UTF-8; nothing else, so no COLORTERM, TERM, NO_COLOR, TMUX or terminal version of the
// test's environment reaches the program. `extra` adds "NAME=value" entries.
std::vector<std::string> TerminalEnvironment(const Workspace& ws, const Display& d,
                                             const std::vector<std::string>& extra = {});

// The X window id of the visible top-level window of WM_CLASS `window_class`, waiting for it
// to be mapped; empty after `timeout`.
std::string WaitForWindow(const std::vector<std::string>& env, const std::string& window_class,
                          Ms timeout = Ms(20000));

// Gives the window the keyboard focus, then runs `xdotool ARGS...` (keys typed through XTEST,
// as a keyboard types them).
testing::AssertionResult Type(const std::vector<std::string>& env, const std::string& window,
                              const std::vector<std::string>& xdotool_args);

// ---- Screenshots ---------------------------------------------------------------------

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3, row by row from the top
  bool operator==(const Image&) const = default;
};

uint32_t PixelAt(const Image& im, int x, int y);  // 0xRRGGBB
std::string Hex(uint32_t rgb);                    // "#RRGGBB"

// The window as ImageMagick's import grabs it; empty when it could not be taken.
std::optional<Image> Grab(const std::vector<std::string>& env, const std::string& window);

// `import -window ID png:FILE`, read back (through ImageMagick's convert) as RGB.
std::optional<Image> Screenshot(const std::vector<std::string>& env, const std::string& window,
                                const std::filesystem::path& png);

// Waits for a screen that `ready` accepts and that then stays the same for `quiet`: grabs the
// window again and again until both hold. Empty after `timeout`.
std::optional<Image> WaitSettled(const std::vector<std::string>& env, const std::string& window,
                                 const std::function<bool(const Image&)>& ready, Ms quiet = Ms(300),
                                 Ms timeout = Ms(15000));

// Copies a screenshot into the folder named by REALTERM_SHOTS, when it is set, for a person to
// look at what the test saw.
void KeepShot(const std::filesystem::path& png, const std::string& name);

// ---- kitty's remote control ----------------------------------------------------------

// The screen's text, one line a row, from a kitty that listens on the unix socket `socket`
// (kitty's remote control protocol, as `kitty @ get-text` speaks it); empty when kitty does not
// answer.
std::optional<std::string> KittyScreenText(const std::filesystem::path& socket);

// ---- The program inside ----------------------------------------------------------------

// The environment of the running program `exe` whose working folder is `cwd` (as the terminal
// emulator set it up: TERM, its version variables), read from /proc; empty when none runs.
std::optional<std::vector<std::string>> ProgramEnvironment(const std::string& exe,
                                                           const std::filesystem::path& cwd);

}  // namespace realterm
