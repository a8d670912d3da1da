#include "mouse/mouse.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "console/console.h"
#include "mouse/driver.h"

namespace mouse {

int16_t MouseButtonCount = -1;
int16_t MouseButtons = 0;
int16_t MouseColumn = 0;
int16_t MouseRow = 0;
int16_t LastKey = 0;

namespace {

constexpr int16_t kNoDriver = -1;

void Call(uint16_t function, Registers& r) {
  r.ax = function;
  CallDriver(r);
}

bool TextMode(int mode) {
  return mode == console::kVideoColor || mode == console::kVideoMono;
}

int16_t Detect() {
  if (!DriverInstalled()) return kNoDriver;
  Registers r;
  Call(kResetAndStatus, r);
  if (r.ax != kDriverPresent) return kNoDriver;
  // A count that does not fit is kept as the largest that does, never as the -1 of "none".
  return static_cast<int16_t>(std::min<int>(r.bx, std::numeric_limits<int16_t>::max()));
}

void Read(int16_t& buttons, int16_t& column, int16_t& row) {
  Registers r;  // without a driver BX, CX, DX stay 0: no button down
  Call(kPositionAndButtons, r);
  buttons = static_cast<int16_t>(r.bx);
  column = static_cast<int16_t>(r.cx);
  row = static_cast<int16_t>(r.dx);
  if (TextMode(console::GetVideoMode())) {
    column = static_cast<int16_t>(column / kUnitsPerCell + 1);
    row = static_cast<int16_t>(row / kUnitsPerCell + 1);
  }
}

bool Inside(int16_t x, int16_t y, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

// The buttons, the position and the keys change only when input comes, so the wait for
// a click or a key sleeps until input comes: no wake-ups while nothing happens.
constexpr int kUntilInput = -1;

void Wait() {
  ShowMouse();
  // A button still down from before the wait must not end it: first all buttons up.
  for (;;) {
    Read(MouseButtons, MouseColumn, MouseRow);
    if (MouseButtons == 0) break;
    console::WaitInput(kUntilInput);
  }
  for (;;) {
    Read(MouseButtons, MouseColumn, MouseRow);
    LastKey = console::KeyPressed() ? static_cast<int16_t>(console::ReadKeyCode()) : 0;
    if (MouseButtons > 0 || LastKey > 0) break;
    console::WaitInput(kUntilInput);
  }
  HideMouse();
}

bool Chosen(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t key) {
  if (MouseButtons > 0) return Inside(MouseColumn, MouseRow, x1, y1, x2, y2);
  return key == LastKey;
}

// The buttons and a position as the trace tells them: "Klick (15, 14)", with the buttons
// named when it is not the left one alone.
std::string ClickText(int16_t buttons, int16_t column, int16_t row) {
  constexpr int16_t kLeft = 1, kRight = 2, kMiddle = 4;
  std::string text = "Klick";
  if (buttons != kLeft) {
    std::string names;
    for (const auto& [bit, name] :
         {std::pair{kLeft, "links"}, std::pair{kRight, "rechts"}, std::pair{kMiddle, "Mitte"}}) {
      if (!(buttons & bit)) continue;
      names += names.empty() ? " " : "+";
      names += name;
    }
    text += names;
  }
  return text + " (" + std::to_string(column) + ", " + std::to_string(row) + ")";
}

// The event of the last wait: the click, the key, or both when they came in one poll.
std::string EventText() {
  std::string text;
  if (MouseButtons > 0) text = ClickText(MouseButtons, MouseColumn, MouseRow);
  if (LastKey > 0) text += (text.empty() ? "Taste " : ", Taste ") + trace::Key(LastKey);
  return text;
}

}  // namespace

void Start(trace::Where where) {
  MouseButtonCount = Detect();
  MouseButtons = MouseColumn = MouseRow = LastKey = 0;
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] { trace::Record(where, "mouse::Start"); });
}

int16_t DetectMouse(trace::Where where) {
  const int16_t count = Detect();
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] { trace::Record(where, "DetectMouse", {}, std::to_string(count)); });
  return count;
}

void ShowMouse(trace::Where where) {
  Registers r;
  Call(kShowCursor, r);
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] { trace::Record(where, "ShowMouse"); });
}

void HideMouse(trace::Where where) {
  Registers r;
  Call(kHideCursor, r);
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] { trace::Record(where, "HideMouse"); });
}

void ReadMouse(int16_t& buttons, int16_t& column, int16_t& row, trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return Read(buttons, column, row);
  trace::Call call(where, "ReadMouse", {buttons, column, row});
  Read(buttons, column, row);
  call.Return(std::to_string(buttons) + ", " + std::to_string(column) + ", " + std::to_string(row));
}

bool InRect(int16_t x, int16_t y, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
            trace::Where where) {
  const bool inside = Inside(x, y, x1, y1, x2, y2);
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] {
      trace::Record(where, "InRect", {x, y, x1, y1, x2, y2}, trace::Bool(inside));
    });
  return inside;
}

void WaitClickOrKey(trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return Wait();
  trace::Call call(where, "WaitClickOrKey");
  Wait();
  call.Return(EventText());
}

bool HotZone(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t key, trace::Where where) {
  const bool chosen = Chosen(x1, y1, x2, y2, key);
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] {
      trace::Record(where, "HotZone", {x1, y1, x2, y2, trace::Key(key)}, trace::Bool(chosen));
    });
  return chosen;
}

}  // namespace mouse
