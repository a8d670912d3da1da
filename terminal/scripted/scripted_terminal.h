// For tests only, never linked into a program. A terminal for tests: input comes from a script, the
// screen is only the image, time is a fake clock that Delay and timeouts advance, and a script that
// runs out while the program waits for a key fails the test instead of hanging it.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal.h"

namespace scripted {

using terminal::Event;
using terminal::MouseState;
using terminal::ScreenImage;
using terminal::ScrollMove;

// Thrown when the program waits for input that the script does not hold.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// PC key bytes for scripts.
namespace keys {
inline const std::string kUp("\0H", 2);
inline const std::string kDown("\0P", 2);
inline const std::string kLeft("\0K", 2);
inline const std::string kRight("\0M", 2);
inline const std::string kPageUp("\0I", 2);
inline const std::string kPageDown("\0Q", 2);
inline const std::string kHome("\0G", 2);
inline const std::string kEnd("\0O", 2);
inline const std::string kDel("\0S", 2);
inline const std::string kF1("\0;", 2);
inline const std::string kEsc("\x1b");
inline const std::string kEnter("\r");
}  // namespace keys

class ScriptedTerminal : public terminal::Terminal {
 public:
  explicit ScriptedTerminal(std::string_view keys = {}) { AddKeys(keys); }

  // Appends PC key bytes; a 0 byte and the byte after it form one extended key.
  void AddKeys(std::string_view keys);
  void AddMouse(MouseState state);
  void AddResize();
  // Runs `action` when the program reaches this point of the script, as if something
  // outside the program acted while it waited (a file changed, say).
  void AddAction(std::function<void()> action);

  // Presents the last image and keeps the message and code for the test to look at.
  bool End(const ScreenImage& image, int col, int row, std::span<const terminal::ScrollMove> moves,
           std::string_view message, int code) override;

  void Present(const ScreenImage& image, int col, int row,
               std::span<const ScrollMove> moves) override;
  bool WaitEvent(Event& event, int timeoutMs) override;
  int64_t NowMs() override { return now_; }
  int Columns() override { return columns; }
  int Rows() override { return rows; }
  bool Monochrome() override { return monochrome; }
  void Bell() override { ++bells; }
  bool HasMouse() override { return hasMouse; }
  void SetMouseReporting(bool on) override { mouseReporting = on; }
  // Script bytes are keys whatever this says; it is kept for tests to look at.
  void SetSignalKeysAsInput(bool on) override { signalKeysAsInput = on; }

  bool Exhausted() const { return events_.empty(); }

  int columns = terminal::kColumns;
  int rows = terminal::kRows;
  bool monochrome = false;
  bool hasMouse = false;
  bool mouseReporting = false;
  bool signalKeysAsInput = false;
  int bells = 0;
  int ends = 0;            // calls of End
  std::string endMessage;  // the message of the last End
  int endCode = -1;        // and its exit code
  int presents = 0;
  int scrollMoves = 0;
  ScreenImage lastPresented{};
  int lastCol = 0, lastRow = 0;

  // With keepFrames, every frame presented, with the cursor (1-based, as the console
  // counts), the fake clock's time and the row moves told with it: for tests that look at
  // each step. Off by default, since a polling program presents very many frames.
  struct Frame {
    ScreenImage image;
    int col, row;
    int64_t atMs;
    std::vector<ScrollMove> moves;
  };
  bool keepFrames = false;
  std::vector<Frame> frames;

 private:
  struct Step {
    Event event;
    std::function<void()> action;  // when set, run instead of delivering the event
  };
  std::deque<Step> events_;
  int64_t now_ = 0;
  long idlePolls_ = 0;
  long framesSinceWait_ = 0;  // frames presented since the program last waited or polled
};

// A fresh empty folder as the current directory for the length of a test: the old
// current directory comes back and the folder goes, with what is in it, at its end.
struct TestFolder {
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  std::filesystem::path path;
  std::filesystem::path previous;
};

// The 25 rows of an image as text, code page 437 shown as UTF-8, trailing blanks cut,
// each row ending in a line feed.
std::string ScreenText(const ScreenImage& image);
// One row (1-based) as UTF-8, trailing blanks kept.
std::string RowText(const ScreenImage& image, int row);

// Where two screen images as bytes (mask files, screens: 160 bytes a row, character then
// attribute) first differ, for a readable failure: empty when they are the same.
std::string FirstDifference(std::string_view got, std::string_view want);

}  // namespace scripted
