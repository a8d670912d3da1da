// The PC console the programs see: the one 80x25 screen image, the window, the cursor,
// the text attribute, writing, keys, waiting, the mouse as the terminal reports it and
// the video mode. Everything a library or program does with the screen and keyboard goes
// through here; files are in console/files.h, a program's start and end in
// console/program.h. Coordinates are 1-based; the cursor is relative to the window.
//
// Each operation takes its call's place in the source as a last argument that the compiler
// fills in (trace/trace.h): a call from a program's body is told to whoever watches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/terminal.h"
#include "trace/trace.h"

namespace console {

using terminal::kColumns;
using terminal::kRows;
using terminal::MouseState;
using terminal::ScreenCell;
using terminal::ScreenImage;

// ---- Screen ------------------------------------------------------------------------

// The live screen: every console write changes it, and cells written into it directly
// show at the next present exactly as console writes do.
ScreenImage& Screen(trace::Where where = {});

extern uint8_t TextAttr;

struct Window {
  int x1, y1, x2, y2;  // absolute, inclusive
};
Window CurrentWindow(trace::Where where = {});

void SetWindow(int x1, int y1, int x2, int y2, trace::Where where = {});
void GotoXY(int col, int row, trace::Where where = {});
int WhereX(trace::Where where = {});
int WhereY(trace::Where where = {});
void ClearScreen(trace::Where where = {});
void ClearEol(trace::Where where = {});
void InsertLine(trace::Where where = {});
void DeleteLine(trace::Where where = {});
void TextColor(int color, trace::Where where = {});
void TextBackground(int color, trace::Where where = {});

// Writes at the cursor in TextAttr; past the right edge the output goes on at the next
// row, below the last row the window scrolls up. 7 rings, 8 steps left (not past the
// window's left edge), 13 goes to column 1, 10 goes down one row.
void WriteChar(uint8_t c, trace::Where where = {});
void WriteText(std::string_view text, trace::Where where = {});
// A decimal number, right-aligned in `width` columns when it is shorter.
void WriteInt(long value, int width = 0, trace::Where where = {});
// The text, then a line end (13 and 10).
void WriteLine(std::string_view text = {}, trace::Where where = {});

// ---- Keys and time -----------------------------------------------------------------

// Waits for a key. An extended key gives 0 first and its scan code at the next call.
uint8_t ReadKey(trace::Where where = {});
// True when a key, or the second half of an extended key, is waiting.
bool KeyPressed(trace::Where where = {});
// One key as a code: an ordinary key 1..255, an extended key 256 plus its scan code.
int ReadKeyCode(trace::Where where = {});
// Waits for Enter, echoing what is typed; Backspace takes back a character.
std::string ReadLine(trace::Where where = {});
void Delay(int ms, trace::Where where = {});

// Key bytes of ReadKey: the scan codes that follow a 0.
using terminal::kScanDown;
using terminal::kScanEnd;
using terminal::kScanF1;
using terminal::kScanHome;
using terminal::kScanLeft;
using terminal::kScanPageDown;
using terminal::kScanPageUp;
using terminal::kScanRight;
using terminal::kScanUp;

// Key codes of ReadKeyCode: an extended key is 256 plus its scan code.
constexpr int kExtended = 256;
constexpr int kKeyUp = kExtended + kScanUp;
constexpr int kKeyDown = kExtended + kScanDown;
constexpr int kKeyLeft = kExtended + kScanLeft;
constexpr int kKeyRight = kExtended + kScanRight;
constexpr int kKeyPageUp = kExtended + kScanPageUp;
constexpr int kKeyPageDown = kExtended + kScanPageDown;
constexpr int kKeyF1 = kExtended + kScanF1;
constexpr int kKeyEsc = terminal::kKeyEscape;
constexpr int kKeyEnter = terminal::kKeyEnter;
constexpr int kKeyBackspace = terminal::kKeyBackspace;

// ---- Mouse and video mode ----------------------------------------------------------------

// The mouse as the terminal last reported it.
MouseState Mouse(trace::Where where = {});
bool TerminalHasMouse(trace::Where where = {});
void SetMouseReporting(bool on, trace::Where where = {});
// While on, Ctrl-C, Ctrl-Z and Ctrl-\ are keys like any other (ReadKey gives 3, 26 and 28)
// instead of ending, stopping or quitting the program; off, as at the start, they do that.
void SetSignalKeysAsInput(bool on, trace::Where where = {});
// The mouse's changes in the order the terminal reported them, for a driver that must see
// every press and release even when several come in between two looks (a click's press and
// release often arrive in one read). Takes in the input already there, without waiting,
// then gives the oldest change not yet taken; false when there is none. Changes that only
// move the pointer with the same buttons merge into one, so a flood of motion keeps few.
bool TakeMouseChange(MouseState& state, trace::Where where = {});
// For a polling loop: shows the screen, takes in the input already there and returns at
// once when some came or a mouse change is still to be taken; otherwise waits up to
// timeoutMs for input. True when something came or waits to be taken. Keys already in the
// buffer do not count: they are there for KeyPressed.
bool WaitInput(int timeoutMs, trace::Where where = {});
// The video mode the BIOS would report: colour text, monochrome text, or a screen the
// programs cannot use (a terminal smaller than 80x25).
constexpr int kVideoColor = 3;
constexpr int kVideoMono = 7;
constexpr int kVideoUnusable = 1;
int GetVideoMode(trace::Where where = {});
// The terminal's size in cells now, which may be smaller than the screen (kVideoUnusable).
int TerminalColumns(trace::Where where = {});
int TerminalRows(trace::Where where = {});

}  // namespace console
