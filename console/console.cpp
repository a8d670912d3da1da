#include "console/console.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "console/internal.h"
#include "console/program.h"

namespace console {

using terminal::Event;
using terminal::ScrollMove;
using terminal::Terminal;

uint8_t TextAttr = 7;

namespace {

Terminal* term = nullptr;
ScreenImage screen;
Window win = {1, 1, kColumns, kRows};
int curX = 1;  // absolute column of the cursor, 1-based
int curY = 1;  // absolute row
// The keys typed and not yet read: keys[keysRead] on. A vector, not a deque: these live
// from before main, and a deque takes heap as it is made.
std::vector<uint8_t> keys;
size_t keysRead = 0;
std::vector<ScrollMove> moves;
MouseState mouse;
// Mouse changes not yet taken by TakeMouseChange, oldest first, in a ring of its own.
// Bounded: beyond the limit the oldest go, so a driver that never looks cannot make it
// grow without end. An entry is a change of the buttons or, after one, the pointer's
// latest position with the same buttons; a run of moves keeps only its last, so the press
// keeps its own position.
struct MouseChange {
  MouseState state;
  bool move;
};
constexpr size_t kMaxMouseChanges = 64;
struct MouseChanges {
  MouseChange ring[kMaxMouseChanges];
  size_t first = 0;
  size_t count = 0;

  bool empty() const { return count == 0; }
  MouseChange& front() { return ring[first]; }
  MouseChange& back() { return ring[(first + count - 1) % kMaxMouseChanges]; }
  void clear() { first = count = 0; }
  void pop_front() {
    first = (first + 1) % kMaxMouseChanges;
    --count;
  }
  // When full, the oldest goes.
  void push_back(const MouseChange& change) {
    if (count == kMaxMouseChanges) pop_front();
    ring[(first + count++) % kMaxMouseChanges] = change;
  }
};
MouseChanges mouseChanges;

bool NoKeys() {
  return keysRead == keys.size();
}

uint8_t TakeKey() {
  const uint8_t k = keys[keysRead++];
  // Read to the end: the vector starts again. A long burst read slowly gives back the
  // part already read once it is most of the vector.
  if (keysRead == keys.size()) {
    keys.clear();
    keysRead = 0;
  } else if (keysRead >= 4096 && keysRead * 2 >= keys.size()) {
    keys.erase(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(keysRead));
    keysRead = 0;
  }
  return k;
}

ScreenCell& Cell(int x, int y) {
  return screen.cells[y - 1][x - 1];
}

bool WindowIsFullWidth() {
  return win.x1 == 1 && win.x2 == kColumns;
}

// Tells the renderer that whole rows top..bottom moved by `count`, so it can move the
// terminal's rows instead of repainting them. Consecutive moves of one band merge.
void NoteMove(int top, int bottom, int count) {
  if (!WindowIsFullWidth()) return;
  if (!moves.empty()) {
    ScrollMove& last = moves.back();
    if (last.top == top - 1 && last.bottom == bottom - 1 && (last.count > 0) == (count > 0)) {
      last.count += count;
      return;
    }
  }
  moves.push_back({top - 1, bottom - 1, count});
}

void BlankRow(int y, int x1, int x2) {
  for (int x = x1; x <= x2; ++x) Cell(x, y) = {' ', TextAttr};
}

// Rows top..bottom of the window move up by one; the bottom row becomes blank.
void ShiftUp(int top, int bottom) {
  for (int y = top; y < bottom; ++y)
    std::copy(&Cell(win.x1, y + 1), &Cell(win.x2, y + 1) + 1, &Cell(win.x1, y));
  BlankRow(bottom, win.x1, win.x2);
  NoteMove(top, bottom, 1);
}

// Rows top..bottom of the window move down by one; the top row becomes blank.
void ShiftDown(int top, int bottom) {
  for (int y = bottom; y > top; --y)
    std::copy(&Cell(win.x1, y - 1), &Cell(win.x2, y - 1) + 1, &Cell(win.x1, y));
  BlankRow(top, win.x1, win.x2);
  NoteMove(top, bottom, -1);
}

void LineFeed() {
  if (curY < win.y2) {
    ++curY;
  } else {
    ShiftUp(win.y1, win.y2);
  }
}

void Present() {
  term->Present(screen, curX - 1, curY - 1, moves);
  moves.clear();
}

void HandleEvent(const Event& e) {
  switch (e.kind) {
    case Event::Kind::kKey:
      for (int i = 0; i < e.count; ++i) keys.push_back(e.bytes[i]);
      break;
    case Event::Kind::kMouse:
      mouse = e.mouse;
      if (!mouseChanges.empty() && mouseChanges.back().move &&
          mouseChanges.back().state.buttons == e.mouse.buttons) {
        mouseChanges.back().state = e.mouse;
      } else {
        const bool move =
            !mouseChanges.empty() && mouseChanges.back().state.buttons == e.mouse.buttons;
        mouseChanges.push_back({e.mouse, move});
      }
      break;
    case Event::Kind::kResize: Present(); break;
  }
}

}  // namespace

void ResetScreen(Terminal& terminal) {
  term = &terminal;
  for (auto& row : screen.cells)
    for (auto& c : row) c = {' ', 7};
  win = {1, 1, kColumns, kRows};
  curX = curY = 1;
  TextAttr = 7;
  // Given back, not only emptied: a fresh run starts as a program's first does.
  keys = std::vector<uint8_t>();
  keysRead = 0;
  moves = std::vector<ScrollMove>();
  mouse = {};
  mouseChanges.clear();
}

void PresentScreen() {
  Present();
}

void PresentLastScreen() {
  term->PresentLast(screen, curX - 1, curY - 1, moves);
  moves.clear();
}

ScreenImage& Screen() {
  return screen;
}

Window CurrentWindow() {
  return win;
}

namespace {

// The console's operations take their numbers as bytes: a value outside 0..255 is a
// range error, reported at the call of the operation that got it.
void CheckByte(long v, const void* caller) {
  if (v < 0 || v > 255) RunErrorAt(kRangeError, caller);
}

}  // namespace

[[gnu::noinline]] void SetWindow(int x1, int y1, int x2, int y2) {
  const void* caller = __builtin_return_address(0);
  for (int v : {x1, y1, x2, y2}) CheckByte(v, caller);
  if (x1 < 1 || x1 > x2 || x2 > kColumns || y1 < 1 || y1 > y2 || y2 > kRows) return;
  win = {x1, y1, x2, y2};
  curX = x1;
  curY = y1;
}

[[gnu::noinline]] void GotoXY(int col, int row) {
  const void* caller = __builtin_return_address(0);
  CheckByte(col, caller);
  CheckByte(row, caller);
  const int x = win.x1 + col - 1;
  const int y = win.y1 + row - 1;
  if (col < 1 || row < 1 || x > win.x2 || y > win.y2) return;
  curX = x;
  curY = y;
}

int WhereX() {
  return curX - win.x1 + 1;
}
int WhereY() {
  return curY - win.y1 + 1;
}

void ClearScreen() {
  for (int y = win.y1; y <= win.y2; ++y) BlankRow(y, win.x1, win.x2);
  if (win.x1 == 1 && win.y1 == 1 && win.x2 == kColumns && win.y2 == kRows) moves.clear();
  curX = win.x1;
  curY = win.y1;
}

void ClearEol() {
  BlankRow(curY, curX, win.x2);
}

void InsertLine() {
  ShiftDown(curY, win.y2);
}

void DeleteLine() {
  ShiftUp(curY, win.y2);
}

[[gnu::noinline]] void TextColor(int color) {
  CheckByte(color, __builtin_return_address(0));
  TextAttr = static_cast<uint8_t>((TextAttr & 0x70) | (color & 0x0F) | (color > 15 ? 0x80 : 0));
}

[[gnu::noinline]] void TextBackground(int color) {
  CheckByte(color, __builtin_return_address(0));
  TextAttr = static_cast<uint8_t>((TextAttr & 0x8F) | ((color & 7) << 4));
}

void WriteChar(uint8_t c) {
  switch (c) {
    case 7: term->Bell(); break;
    case 8:
      if (curX > win.x1) --curX;
      break;
    case 10: LineFeed(); break;
    case 13: curX = win.x1; break;
    default:
      Cell(curX, curY) = {c, TextAttr};
      if (++curX > win.x2) {
        curX = win.x1;
        LineFeed();
      }
      break;
  }
}

void WriteText(std::string_view text) {
  for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void WriteInt(long value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<size_t>(width) - digits.size(), ' ');
  WriteText(digits);
}

void WriteLine(std::string_view text) {
  WriteText(text);
  WriteChar(13);
  WriteChar(10);
}

uint8_t ReadKey() {
  if (NoKeys()) {
    Present();
    while (NoKeys()) {
      Event e;
      if (term->WaitEvent(e, -1)) HandleEvent(e);
    }
  }
  return TakeKey();
}

bool KeyPressed() {
  if (!NoKeys()) return true;
  Present();
  Event e;
  while (NoKeys() && term->WaitEvent(e, 0)) HandleEvent(e);
  return !NoKeys();
}

int ReadKeyCode() {
  const uint8_t k = ReadKey();
  if (k != 0) return k;
  return kExtended + ReadKey();
}

std::string ReadLine() {
  std::string line;
  for (;;) {
    const uint8_t k = ReadKey();
    if (k == kKeyEnter) break;
    if (k == 0) {
      ReadKey();  // the scan code of an extended key: not part of a line
    } else if (k == kKeyBackspace) {
      if (!line.empty()) {
        line.pop_back();
        WriteText("\b \b");
      }
    } else if (k >= 32 && line.size() < 255) {
      line += static_cast<char>(k);
      WriteChar(k);
    }
  }
  WriteChar(13);
  WriteChar(10);
  return line;
}

void Delay(int ms) {
  Present();
  const int64_t deadline = term->NowMs() + ms;
  for (int64_t now = term->NowMs(); now < deadline; now = term->NowMs()) {
    Event e;
    if (term->WaitEvent(e, static_cast<int>(deadline - now))) HandleEvent(e);
  }
}

MouseState Mouse() {
  return mouse;
}
bool TerminalHasMouse() {
  return term->HasMouse();
}
void SetMouseReporting(bool on) {
  term->SetMouseReporting(on);
}
void SetSignalKeysAsInput(bool on) {
  term->SetSignalKeysAsInput(on);
}

namespace {

// Takes in every event the terminal has ready; true when there was one.
bool TakeInReady() {
  bool any = false;
  Event e;
  while (term->WaitEvent(e, 0)) {
    HandleEvent(e);
    any = true;
  }
  return any;
}

}  // namespace

bool TakeMouseChange(MouseState& state) {
  TakeInReady();
  if (mouseChanges.empty()) return false;
  state = mouseChanges.front().state;
  mouseChanges.pop_front();
  return true;
}

bool WaitInput(int timeoutMs) {
  Present();
  if (TakeInReady() || !mouseChanges.empty()) return true;
  Event e;
  if (!term->WaitEvent(e, timeoutMs)) return false;
  HandleEvent(e);
  TakeInReady();
  return true;
}

int GetVideoMode() {
  if (term->Columns() < kColumns || term->Rows() < kRows) return kVideoUnusable;
  return term->Monochrome() ? kVideoMono : kVideoColor;
}

int TerminalColumns() {
  return term->Columns();
}

int TerminalRows() {
  return term->Rows();
}

}  // namespace console
