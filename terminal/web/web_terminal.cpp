#include "terminal/web/web_terminal.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace terminal {

namespace {

// The page's side, in web/suite.js: Module.suiteWrite shows bytes on the xterm.js
// terminal, Module.suiteTake hands over what it sent, Module.suiteWait resolves when it
// sends something or the time is up, Module.suiteEnd is told the program's end.
EM_JS(void, SuiteWrite, (const char* data, int length),
      { Module.suiteWrite(HEAPU8.slice(data, data + length)); });

EM_JS(int, SuiteTake, (unsigned char* buffer, int capacity), {
  const bytes = Module.suiteTake(capacity);
  HEAPU8.set(bytes, buffer);
  return bytes.length;
});

// Gives the browser its turn: returns when input came or after timeoutMs (negative: no
// limit; 0: as soon as the browser has done what was waiting).
EM_ASYNC_JS(void, SuiteWait, (int timeoutMs), { await Module.suiteWait(timeoutMs); });

EM_JS(void, SuiteEnd, (int code, const char* message),
      { Module.suiteEnd(code, UTF8ToString(message)); });

// Press, release and motion with a button down, in the SGR encoding.
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// The VGA's character blink: 16 frames on, 16 off, at 70 frames a second.
constexpr int kBlinkHalfMs = 229;
constexpr uint8_t kAttrBlink = 0x80;

int BlinkPhase(int64_t nowMs) {
  return static_cast<int>((nowMs / kBlinkHalfMs) % 2);
}

void Write(std::string_view bytes) {
  if (!bytes.empty()) SuiteWrite(bytes.data(), static_cast<int>(bytes.size()));
}

}  // namespace

WebTerminal::WebTerminal() {
  // xterm.js: 24-bit colour (its palette holds the VGA colours too), erasing in the
  // current background, a fixed 80x25 that only shows the screen image.
  caps_.color = ColorMode::kTrue;
  caps_.bce = true;
  caps_.cols = kColumns;
  caps_.rows = kRows;
  caps_.sizeHint = false;
  // Autowrap off, so the last cell of the screen can be written; cursor shown.
  Write("\x1b[?7l\x1b[?25h");
}

void WebTerminal::Close(std::string_view message, int code) {
  SetMouseReporting(false);
  // The last screen stays with its blinking cells shown, as nothing blinks them any more.
  // Showing them takes heap; a heap that has run out leaves them as they stand, and the
  // end is still told.
  try {
    if (blinking_) Show(0, {});
  } catch (const std::bad_alloc&) {
  }
  // The page reads the message up to its NUL: copied into a buffer of its own, since the
  // heap may have nothing left for a copy.
  char text[4096];
  const size_t n = std::min(message.size(), sizeof text - 1);
  std::memcpy(text, message.data(), n);
  text[n] = '\0';
  SuiteEnd(code, text);
}

bool WebTerminal::End(const ScreenImage& image, int col, int row, std::span<const ScrollMove> moves,
                      std::string_view message, int code) {
  // The last screen takes heap to show; a heap that has run out leaves the page's screen
  // as it stands, and the end is told all the same.
  bool shown = true;
  try {
    Present(image, col, row, moves);
  } catch (const std::bad_alloc&) {
    shown = false;
  }
  Close(message, code);
  return shown;
}

void WebTerminal::Present(const ScreenImage& image, int col, int row,
                          std::span<const ScrollMove> moves) {
  image_ = image;
  col_ = col;
  row_ = row;
  blinking_ = false;
  for (const auto& line : image.cells)
    for (const ScreenCell& c : line) blinking_ = blinking_ || (c.attr & kAttrBlink);
  Show(blinking_ ? BlinkPhase(NowMs()) : -1, moves);
}

void WebTerminal::Show(int phase, std::span<const ScrollMove> moves) {
  blinkPhase_ = phase;
  ScreenImage shown = image_;
  if (blinking_) {
    for (auto& line : shown.cells) {
      for (ScreenCell& c : line) {
        if (!(c.attr & kAttrBlink)) continue;
        const uint8_t background = (c.attr >> 4) & 7;
        // Off: the character in its own background colour, so it is still there to read.
        c.attr = blinkPhase_ == 1 ? static_cast<uint8_t>(background << 4 | background)
                                  : static_cast<uint8_t>(c.attr & ~kAttrBlink);
      }
    }
  }
  Write(RenderFrame(renderer_, caps_, shown, col_, row_, moves));
}

bool WebTerminal::WaitEvent(Event& event, int timeoutMs) {
  const int64_t start = NowMs();
  bool yielded = false;
  for (;;) {
    TakeInput();
    std::vector<Event> out;
    Expire(decoder_, NowMs(), out);
    queue_.insert(queue_.end(), out.begin(), out.end());
    if (!queue_.empty()) {
      event = queue_.front();
      queue_.pop_front();
      return true;
    }
    const int64_t now = NowMs();
    // Even a poll that finds nothing lets the browser run once, so a program that polls
    // in a loop neither freezes the page nor misses the input it is polling for.
    if (timeoutMs >= 0 && now - start >= timeoutMs && yielded) return false;
    int wait = -1;
    if (timeoutMs >= 0) wait = static_cast<int>(std::max<int64_t>(0, start + timeoutMs - now));
    const int decoderWait = TimeoutMs(decoder_, now);
    if (decoderWait >= 0 && (wait < 0 || decoderWait < wait)) wait = decoderWait;
    if (blinking_) {
      const int blinkWait = static_cast<int>(kBlinkHalfMs - now % kBlinkHalfMs);
      if (wait < 0 || blinkWait < wait) wait = blinkWait;
    }
    SuiteWait(wait);
    yielded = true;
    if (blinking_ && BlinkPhase(NowMs()) != blinkPhase_) Show(BlinkPhase(NowMs()), {});
  }
}

void WebTerminal::TakeInput() {
  unsigned char buf[4096];
  for (;;) {
    const int n = SuiteTake(buf, sizeof buf);
    if (n <= 0) return;
    const int64_t now = NowMs();
    std::vector<Event> out;
    for (int i = 0; i < n; ++i) Feed(decoder_, buf[i], now, out);
    queue_.insert(queue_.end(), out.begin(), out.end());
  }
}

int64_t WebTerminal::NowMs() {
  return static_cast<int64_t>(emscripten_get_now());
}

void WebTerminal::Bell() {
  Write("\a");
}

void WebTerminal::SetMouseReporting(bool on) {
  if (on == mouseOn_) return;
  mouseOn_ = on;
  Write(on ? kMouseOn : kMouseOff);
}

}  // namespace terminal
