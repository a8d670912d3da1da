#include "mouse/driver.h"

#include <algorithm>

#include "console/console.h"

namespace mouse {

namespace {

constexpr uint16_t kTerminalButtons = 3;

// A PC driver keeps its pointer on the screen; a terminal larger than 80x25 reports cells
// beyond it, which come to the nearest edge cell.
uint16_t Units(int cell, int cells) {
  return static_cast<uint16_t>(std::clamp(cell, 0, cells - 1) * kUnitsPerCell);
}

}  // namespace

bool DriverInstalled() {
  return console::TerminalHasMouse();
}

void CallDriver(Registers& r) {
  if (!DriverInstalled()) return;
  switch (r.ax) {
    case kResetAndStatus:
      console::SetMouseReporting(true);
      r.ax = kDriverPresent;
      r.bx = kTerminalButtons;
      break;
    case kShowCursor:
    case kHideCursor: break;
    case kPositionAndButtons: {
      console::MouseState m;
      if (!console::TakeMouseChange(m)) m = console::Mouse();
      r.bx = static_cast<uint16_t>(m.buttons);
      r.cx = Units(m.col, console::kColumns);
      r.dx = Units(m.row, console::kRows);
      break;
    }
    default: break;
  }
}

}  // namespace mouse
