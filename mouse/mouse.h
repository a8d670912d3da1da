// The mouse library: waiting for one user event, a mouse click or a key, and asking of each
// hot zone (a screen rectangle with a key code) whether that event chose it. It reads the
// mouse through the mouse driver, converts the driver's positions to 1-based text cells and
// never writes to the screen.
#pragma once

#include <cstdint>

#include "trace/trace.h"

namespace mouse {

// The number of buttons the driver reported at start, or -1 when there is no driver.
extern int16_t MouseButtonCount;
// The event of the last WaitClickOrKey, kept until the next: the button bits of the last
// position read (bit 0 left, bit 1 right, bit 2 middle), that position (1-based text cells
// in the text modes, driver units in any other mode), and the key code (as ReadKeyCode
// gives it) that ended the wait, 0 when it ended on a button.
extern int16_t MouseButtons;
extern int16_t MouseColumn;
extern int16_t MouseRow;
extern int16_t LastKey;

// The library's start step: MouseButtonCount := DetectMouse(), the event values 0.
void Start(trace::Where where = {});

// The driver's button count, or -1 when no driver is installed (then the driver is not
// called). From here on the terminal reports the mouse until the program ends.
int16_t DetectMouse(trace::Where where = {});
// The mouse cursor shown and hidden (the terminal's own pointer; nothing to draw).
void ShowMouse(trace::Where where = {});
void HideMouse(trace::Where where = {});
// The driver's button bits and position, the position converted to 1-based text cells in
// the text video modes. Without a driver: no button down.
void ReadMouse(int16_t& buttons, int16_t& column, int16_t& row, trace::Where where = {});
// Whether (x, y) lies in the rectangle from (x1, y1) to (x2, y2), bounds included; a
// rectangle with x2 < x1 or y2 < y1 holds no point.
bool InRect(int16_t x, int16_t y, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
            trace::Where where = {});
// Waits until all buttons are up (keys typed meanwhile stay in the buffer), then for a
// fresh press or a key, and stores the event. A key read in the same poll as a press stays
// in LastKey beside the buttons.
void WaitClickOrKey(trace::Where where = {});
// Whether the last wait's event chose the zone: a press inside the rectangle, whatever key
// came with it, else a key equal to `key`.
bool HotZone(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t key, trace::Where where = {});

}  // namespace mouse
