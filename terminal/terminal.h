// The terminal layer: what puts the PC's 80x25 text screen on a real terminal. It turns
// cell images into bytes (renderer.h) and bytes into PC keys and mouse changes
// (input_decoder.h), and knows nothing of windows, TextAttr or files. A `Terminal` is
// one transport: the user's terminal (real_terminal.h) or a script (scripted/).
#pragma once

#include <cstdint>
#include <span>

namespace terminal {

struct ScreenCell {
  uint8_t ch;
  uint8_t attr;
};

// The whole text screen: 25 rows of 80 cells, row by row, as screen memory and
// mask files hold it. cells[row - 1][col - 1].
struct ScreenImage {
  ScreenCell cells[25][80];
};
static_assert(sizeof(ScreenImage) == 4000, "a screen image is exactly 4000 bytes");

constexpr int kColumns = 80;
constexpr int kRows = 25;

// PC key bytes. An ordinary key is its code page 437 byte; an extended key is 0 followed
// by its scan code, as the PC keyboard gives them.
constexpr uint8_t kKeyBackspace = 8;
constexpr uint8_t kKeyTab = 9;
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEscape = 27;
constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanDown = 80;
constexpr uint8_t kScanLeft = 75;
constexpr uint8_t kScanRight = 77;
constexpr uint8_t kScanHome = 71;
constexpr uint8_t kScanEnd = 79;
constexpr uint8_t kScanPageUp = 73;
constexpr uint8_t kScanPageDown = 81;
constexpr uint8_t kScanInsert = 82;
constexpr uint8_t kScanDelete = 83;
constexpr uint8_t kScanF1 = 59;  // F1..F10 are 59..68
constexpr uint8_t kScanF11 = 133;
constexpr uint8_t kScanF12 = 134;
constexpr uint8_t kScanShiftTab = 15;

// A band of whole 80-column rows that moved since the last present: rows top..bottom
// (0-based, inclusive) moved up by `count` rows (count < 0: down), the freed rows blank.
struct ScrollMove {
  int top;
  int bottom;
  int count;
};

// Mouse buttons as the PC driver numbers them: bit 0 left, bit 1 right, bit 2 middle.
struct MouseState {
  int buttons = 0;
  int col = 0;  // 0-based cell
  int row = 0;
};

struct Event {
  enum class Kind { kKey, kMouse, kResize };
  Kind kind = Kind::kKey;
  // kKey: one PC key: an ordinary key is one byte, an extended key is 0 then its scan code.
  uint8_t bytes[2] = {0, 0};
  int count = 0;
  // kMouse: the state after the change.
  MouseState mouse;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Shows the image with the hardware cursor at the 0-based cell (col, row); `moves`
  // tells which bands of rows were shifted since the last present, in order.
  virtual void Present(const ScreenImage& image, int col, int row,
                       std::span<const ScrollMove> moves) = 0;

  // Ends the program's time on the terminal, as the program ends: shows its last screen
  // (the image with the cursor at the 0-based cell (col, row), `moves` as for Present),
  // gives the terminal back, and tells `message` (a runtime error's report and its German
  // line, UTF-8, each line ended by "\n"; empty when there is none) and the exit `code`,
  // each as the transport does. False when the last screen could not be shown because the
  // heap ran out; the message is told all the same. Called again after that, it only tells
  // the new message and code.
  virtual bool End(const ScreenImage& image, int col, int row, std::span<const ScrollMove> moves,
                   std::string_view message, int code) {
    (void)message;
    (void)code;
    Present(image, col, row, moves);
    return true;
  }

  // Waits up to timeout_ms (negative: without limit) for the next input event.
  // Returns false when the time passed with no event.
  virtual bool WaitEvent(Event& event, int timeout_ms) = 0;

  // Milliseconds on a clock that only moves forward.
  virtual int64_t NowMs() = 0;

  // The terminal's size in cells, and whether it shows no colours (or should not).
  virtual int Columns() = 0;
  virtual int Rows() = 0;
  virtual bool Monochrome() = 0;

  virtual void Bell() = 0;

  // Whether the terminal can report a mouse, and switching its reports on or off.
  virtual bool HasMouse() = 0;
  virtual void SetMouseReporting(bool on) = 0;

  // While on, Ctrl-C, Ctrl-Z and Ctrl-\ come as the key bytes 3, 26 and 28 instead of
  // interrupting, stopping or quitting the program; off, as at the start, they do that
  // again. A transport whose keys never raise signals has nothing to switch.
  virtual void SetSignalKeysAsInput(bool) {}
};

}  // namespace terminal
