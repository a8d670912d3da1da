#include "mouse/mouse.h"

#include <algorithm>
#include <limits>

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

}  // namespace

void Start() {
  MouseButtonCount = DetectMouse();
  MouseButtons = MouseColumn = MouseRow = LastKey = 0;
}

int16_t DetectMouse() {
  if (!DriverInstalled()) return kNoDriver;
  Registers r;
  Call(kResetAndStatus, r);
  if (r.ax != kDriverPresent) return kNoDriver;
  // A count that does not fit is kept as the largest that does, never as the -1 of "none".
  return static_cast<int16_t>(std::min<int>(r.bx, std::numeric_limits<int16_t>::max()));
}

void ShowMouse() {
  Registers r;
  Call(kShowCursor, r);
}

void HideMouse() {
  Registers r;
  Call(kHideCursor, r);
}

void ReadMouse(int16_t& buttons, int16_t& column, int16_t& row) {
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

bool InRect(int16_t x, int16_t y, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

// The buttons, the position and the keys change only when input comes, so the wait for
// a click or a key sleeps until input comes: no wake-ups while nothing happens.
constexpr int kUntilInput = -1;

void WaitClickOrKey() {
  ShowMouse();
  // A button still down from before the wait must not end it: first all buttons up.
  for (;;) {
    ReadMouse(MouseButtons, MouseColumn, MouseRow);
    if (MouseButtons == 0) break;
    console::WaitInput(kUntilInput);
  }
  for (;;) {
    ReadMouse(MouseButtons, MouseColumn, MouseRow);
    LastKey = console::KeyPressed() ? static_cast<int16_t>(console::ReadKeyCode()) : 0;
    if (MouseButtons > 0 || LastKey > 0) break;
    console::WaitInput(kUntilInput);
  }
  HideMouse();
}

bool HotZone(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t key) {
  if (MouseButtons > 0) return InRect(MouseColumn, MouseRow, x1, y1, x2, y2);
  return key == LastKey;
}

}  // namespace mouse
