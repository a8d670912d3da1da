// Inside the mouse library: the mouse driver as the library reaches it, one call with the
// function number in AX and the results in the registers, as on the PC. The driver stands
// on the terminal's mouse reports through the console.
#pragma once

#include <cstdint>

namespace mouse {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

// The driver functions the library uses.
constexpr uint16_t kResetAndStatus = 0;
constexpr uint16_t kShowCursor = 1;
constexpr uint16_t kHideCursor = 2;
constexpr uint16_t kPositionAndButtons = 3;

// AX after function 0 when a driver is there.
constexpr uint16_t kDriverPresent = 0xFFFF;
// The driver's positions: this many units to a text cell, each way.
constexpr int kUnitsPerCell = 8;

// Whether a driver is installed: exactly when the terminal can report a mouse. Without one
// nothing may call the driver.
bool DriverInstalled();

// One driver call. Function 0 switches the terminal's mouse reports on for the rest of the
// program and answers AX = FFFFh, BX = 3 (a terminal mouse has three buttons). Functions 1
// and 2 have nothing to draw: the terminal's own pointer is the mouse cursor. Function 3
// gives BX = the button bits, CX and DX = the position in driver units, of the oldest change
// of the mouse not yet given, else of the state as last reported. Other functions and a
// call without a driver leave the registers as they are.
void CallDriver(Registers& r);

}  // namespace mouse
