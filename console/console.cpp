#include "console/console.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <vector>

#include "console/internal.h"
#include "console/program.h"

namespace console {

using terminal::Event;
using terminal::ScrollMove;
using terminal::Terminal;

uint8_t TextAttr = 7;

namespace {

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

// The console's state, all of it: ResetScreen starts it afresh in one step. Nothing in it
// takes heap as it is made, since it lives from before main.
struct ConsoleState {
  Terminal* term = nullptr;
  ScreenImage screen = BlankScreen();
  Window win = {1, 1, kColumns, kRows};
  int curX = 1;  // absolute column of the cursor, 1-based
  int curY = 1;  // absolute row
  // The keys typed and not yet read: keys[keysRead] on. A vector, not a deque: a deque
  // takes heap as it is made.
  std::vector<uint8_t> keys;
  size_t keysRead = 0;
  std::vector<ScrollMove> moves;  // row moves since the last present
  MouseState mouse;
  MouseChanges mouseChanges;

  static ScreenImage BlankScreen() {
    ScreenImage image;
    for (auto& row : image.cells)
      for (auto& c : row) c = {' ', 7};
    return image;
  }
};
ConsoleState st;

bool NoKeys() {
  return st.keysRead == st.keys.size();
}

uint8_t TakeKey() {
  const uint8_t k = st.keys[st.keysRead++];
  // Read to the end: the vector starts again. A long burst read slowly gives back the
  // part already read once it is most of the vector.
  if (st.keysRead == st.keys.size()) {
    st.keys.clear();
    st.keysRead = 0;
  } else if (st.keysRead >= 4096 && st.keysRead * 2 >= st.keys.size()) {
    st.keys.erase(st.keys.begin(), st.keys.begin() + static_cast<std::ptrdiff_t>(st.keysRead));
    st.keysRead = 0;
  }
  return k;
}

ScreenCell& Cell(int x, int y) {
  return st.screen.cells[y - 1][x - 1];
}

bool WindowIsFullWidth() {
  return st.win.x1 == 1 && st.win.x2 == kColumns;
}

// Tells the renderer that whole rows top..bottom moved by `count`, so it can move the
// terminal's rows instead of repainting them. Consecutive st.moves of one band merge.
void NoteMove(int top, int bottom, int count) {
  if (!WindowIsFullWidth()) return;
  if (!st.moves.empty()) {
    ScrollMove& last = st.moves.back();
    if (last.top == top - 1 && last.bottom == bottom - 1 && (last.count > 0) == (count > 0)) {
      last.count += count;
      return;
    }
  }
  st.moves.push_back({top - 1, bottom - 1, count});
}

void BlankRow(int y, int x1, int x2) {
  for (int x = x1; x <= x2; ++x) Cell(x, y) = {' ', TextAttr};
}

// Rows top..bottom of the window move up by one; the bottom row becomes blank.
void ShiftUp(int top, int bottom) {
  for (int y = top; y < bottom; ++y)
    std::copy(&Cell(st.win.x1, y + 1), &Cell(st.win.x2, y + 1) + 1, &Cell(st.win.x1, y));
  BlankRow(bottom, st.win.x1, st.win.x2);
  NoteMove(top, bottom, 1);
}

// Rows top..bottom of the window move down by one; the top row becomes blank.
void ShiftDown(int top, int bottom) {
  for (int y = bottom; y > top; --y)
    std::copy(&Cell(st.win.x1, y - 1), &Cell(st.win.x2, y - 1) + 1, &Cell(st.win.x1, y));
  BlankRow(top, st.win.x1, st.win.x2);
  NoteMove(top, bottom, -1);
}

void LineFeed() {
  if (st.curY < st.win.y2) {
    ++st.curY;
  } else {
    ShiftUp(st.win.y1, st.win.y2);
  }
}

void Present() {
  st.term->Present(st.screen, st.curX - 1, st.curY - 1, st.moves);
  st.moves.clear();
}

void HandleEvent(const Event& e) {
  switch (e.kind) {
    case Event::Kind::kKey:
      for (int i = 0; i < e.count; ++i) st.keys.push_back(e.bytes[i]);
      break;
    case Event::Kind::kMouse:
      st.mouse = e.mouse;
      if (!st.mouseChanges.empty() && st.mouseChanges.back().move &&
          st.mouseChanges.back().state.buttons == e.mouse.buttons) {
        st.mouseChanges.back().state = e.mouse;
      } else {
        const bool move =
            !st.mouseChanges.empty() && st.mouseChanges.back().state.buttons == e.mouse.buttons;
        st.mouseChanges.push_back({e.mouse, move});
      }
      break;
    case Event::Kind::kResize: Present(); break;
  }
}

}  // namespace

void ResetScreen(Terminal& terminal) {
  // Whole, in one step: the keys' and the moves' heap given back too, so a fresh run starts
  // as a program's first does.
  st = ConsoleState();
  st.term = &terminal;
  TextAttr = 7;
}

void PresentScreen() {
  Present();
}

bool EndOnTerminal(std::string_view message, int code) noexcept {
  try {
    return st.term->End(st.screen, st.curX - 1, st.curY - 1, st.moves, message, code);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

namespace {

// The console's operations take their numbers as bytes: a value outside 0..255 is a
// range error, reported at the call of the operation that got it.
void CheckByte(long v, const void* caller) {
  if (v < 0 || v > 255) RunErrorAt(kRangeError, caller);
}

// ---- The operations themselves ------------------------------------------------------

void SetWindowFor(int x1, int y1, int x2, int y2, const void* caller) {
  for (int v : {x1, y1, x2, y2}) CheckByte(v, caller);
  if (x1 < 1 || x1 > x2 || x2 > kColumns || y1 < 1 || y1 > y2 || y2 > kRows) return;
  st.win = {x1, y1, x2, y2};
  st.curX = x1;
  st.curY = y1;
}

void GotoXYFor(int col, int row, const void* caller) {
  CheckByte(col, caller);
  CheckByte(row, caller);
  const int x = st.win.x1 + col - 1;
  const int y = st.win.y1 + row - 1;
  if (col < 1 || row < 1 || x > st.win.x2 || y > st.win.y2) return;
  st.curX = x;
  st.curY = y;
}

int CursorX() {
  return st.curX - st.win.x1 + 1;
}
int CursorY() {
  return st.curY - st.win.y1 + 1;
}

void ClearWindow() {
  for (int y = st.win.y1; y <= st.win.y2; ++y) BlankRow(y, st.win.x1, st.win.x2);
  if (st.win.x1 == 1 && st.win.y1 == 1 && st.win.x2 == kColumns && st.win.y2 == kRows)
    st.moves.clear();
  st.curX = st.win.x1;
  st.curY = st.win.y1;
}

void TextColorFor(int color, const void* caller) {
  CheckByte(color, caller);
  TextAttr = static_cast<uint8_t>((TextAttr & 0x70) | (color & 0x0F) | (color > 15 ? 0x80 : 0));
}

void TextBackgroundFor(int color, const void* caller) {
  CheckByte(color, caller);
  TextAttr = static_cast<uint8_t>((TextAttr & 0x8F) | ((color & 7) << 4));
}

// Inline wherever it is used: it is the whole of WriteChar, and a text is written through
// it character by character.
[[gnu::always_inline]] inline void Put(uint8_t c) {
  switch (c) {
    case 7: st.term->Bell(); break;
    case 8:
      if (st.curX > st.win.x1) --st.curX;
      break;
    case 10: LineFeed(); break;
    case 13: st.curX = st.win.x1; break;
    default:
      Cell(st.curX, st.curY) = {c, TextAttr};
      if (++st.curX > st.win.x2) {
        st.curX = st.win.x1;
        LineFeed();
      }
      break;
  }
}

void PutText(std::string_view text) {
  for (char c : text) Put(static_cast<uint8_t>(c));
}

void PutInt(long value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width)
    digits.insert(0, static_cast<size_t>(width) - digits.size(), ' ');
  PutText(digits);
}

void PutLine(std::string_view text) {
  PutText(text);
  Put(13);
  Put(10);
}

uint8_t TakeKeyWaiting() {
  if (NoKeys()) {
    Present();
    while (NoKeys()) {
      Event e;
      if (st.term->WaitEvent(e, -1)) HandleEvent(e);
    }
  }
  return TakeKey();
}

bool AnyKey() {
  if (!NoKeys()) return true;
  Present();
  Event e;
  while (NoKeys() && st.term->WaitEvent(e, 0)) HandleEvent(e);
  return !NoKeys();
}

int TakeKeyCode() {
  const uint8_t k = TakeKeyWaiting();
  if (k != 0) return k;
  return kExtended + TakeKeyWaiting();
}

std::string TakeLine() {
  std::string line;
  for (;;) {
    const uint8_t k = TakeKeyWaiting();
    if (k == kKeyEnter) break;
    if (k == 0) {
      TakeKeyWaiting();  // the scan code of an extended key: not part of a line
    } else if (k == kKeyBackspace) {
      if (!line.empty()) {
        line.pop_back();
        PutText("\b \b");
      }
    } else if (k >= 32 && line.size() < 255) {
      line += static_cast<char>(k);
      Put(k);
    }
  }
  Put(13);
  Put(10);
  return line;
}

void Wait(int ms) {
  Present();
  const int64_t deadline = st.term->NowMs() + ms;
  for (int64_t now = st.term->NowMs(); now < deadline; now = st.term->NowMs()) {
    Event e;
    if (st.term->WaitEvent(e, static_cast<int>(deadline - now))) HandleEvent(e);
  }
}

// Takes in every event the terminal has ready; true when there was one.
bool TakeInReady() {
  bool any = false;
  Event e;
  while (st.term->WaitEvent(e, 0)) {
    HandleEvent(e);
    any = true;
  }
  return any;
}

bool TakeChange(MouseState& state) {
  TakeInReady();
  if (st.mouseChanges.empty()) return false;
  state = st.mouseChanges.front().state;
  st.mouseChanges.pop_front();
  return true;
}

bool AnyInput(int timeoutMs) {
  Present();
  if (TakeInReady() || !st.mouseChanges.empty()) return true;
  Event e;
  if (!st.term->WaitEvent(e, timeoutMs)) return false;
  HandleEvent(e);
  TakeInReady();
  return true;
}

int VideoMode() {
  if (st.term->Columns() < kColumns || st.term->Rows() < kRows) return kVideoUnusable;
  return st.term->Monochrome() ? kVideoMono : kVideoColor;
}

// ---- The operations while somebody watches ------------------------------------------
//
// Each runs the operation as above and, for a call in a body, tells it: after it returned,
// or, where it may end the program or changes what it was given, through a trace::Call
// made before it runs. Out of line and cold, so that the operations themselves, while
// nobody watches, are one test and what they always were.

// A key byte as the trace tells it: the byte that follows a 0 is an extended key's scan
// code, a 0 the first half of one.
std::string KeyByteText(uint8_t k, bool scan) {
  if (scan) return std::to_string(k) + " (" + trace::ScanCode(k) + ")";
  if (k == 0) return "0 (Sondertaste)";
  return trace::Key(k);
}

// Whether the next key byte to be read is a scan code: the byte read before it was a 0.
bool ScanCodeNext() {
  return !NoKeys() && st.keysRead > 0 && st.keys[st.keysRead - 1] == 0;
}

std::string MouseText(const MouseState& m) {
  return std::to_string(m.buttons) + " (" + std::to_string(m.col + 1) + ", " +
         std::to_string(m.row + 1) + ")";
}

[[gnu::cold, gnu::noinline]] void ScreenWatched(trace::Where where) {
  if (trace::On(where)) trace::Record(where, "Screen");
}

[[gnu::cold, gnu::noinline]] void CurrentWindowWatched(trace::Where where) {
  if (!trace::On(where)) return;
  const Window& w = st.win;
  trace::Record(where, "CurrentWindow", {},
                "(" + std::to_string(w.x1) + ", " + std::to_string(w.y1) + ", " +
                    std::to_string(w.x2) + ", " + std::to_string(w.y2) + ")");
}

[[gnu::cold, gnu::noinline]] void SetWindowWatched(int x1, int y1, int x2, int y2,
                                                   const void* caller, trace::Where where) {
  if (!trace::On(where)) return SetWindowFor(x1, y1, x2, y2, caller);
  trace::Call call(where, "SetWindow", {x1, y1, x2, y2});
  SetWindowFor(x1, y1, x2, y2, caller);
  call.Return();
}

[[gnu::cold, gnu::noinline]] void GotoXYWatched(int col, int row, const void* caller,
                                                trace::Where where) {
  if (!trace::On(where)) return GotoXYFor(col, row, caller);
  trace::Call call(where, "GotoXY", {col, row});
  GotoXYFor(col, row, caller);
  call.Return();
}

[[gnu::cold, gnu::noinline]] void TellNumber(trace::Where where, std::string_view name, int value) {
  if (trace::On(where)) trace::Record(where, name, {}, std::to_string(value));
}

// An operation without arguments or result that cannot end the program, told after it ran.
[[gnu::cold, gnu::noinline]] void TellDone(trace::Where where, std::string_view name) {
  if (trace::On(where)) trace::Record(where, name);
}

[[gnu::cold, gnu::noinline]] void TextColorWatched(int color, const void* caller,
                                                   trace::Where where) {
  if (!trace::On(where)) return TextColorFor(color, caller);
  trace::Call call(where, "TextColor", {color});
  TextColorFor(color, caller);
  call.Return();
}

[[gnu::cold, gnu::noinline]] void TextBackgroundWatched(int color, const void* caller,
                                                        trace::Where where) {
  if (!trace::On(where)) return TextBackgroundFor(color, caller);
  trace::Call call(where, "TextBackground", {color});
  TextBackgroundFor(color, caller);
  call.Return();
}

[[gnu::cold, gnu::noinline]] void WriteCharWatched(uint8_t c, trace::Where where) {
  Put(c);
  if (trace::On(where)) trace::Record(where, "WriteChar", {trace::Char(c)});
}

[[gnu::cold, gnu::noinline]] void WriteTextWatched(std::string_view text, trace::Where where) {
  PutText(text);
  if (trace::On(where)) trace::Record(where, "WriteText", {trace::Text(text)});
}

[[gnu::cold, gnu::noinline]] void WriteIntWatched(long value, int width, trace::Where where) {
  PutInt(value, width);
  if (!trace::On(where)) return;
  if (width == 0) {
    trace::Record(where, "WriteInt", {value});
  } else {
    trace::Record(where, "WriteInt", {value, width});
  }
}

[[gnu::cold, gnu::noinline]] void WriteLineWatched(std::string_view text, trace::Where where) {
  PutLine(text);
  if (!trace::On(where)) return;
  if (text.empty()) {
    trace::Record(where, "WriteLine");
  } else {
    trace::Record(where, "WriteLine", {trace::Text(text)});
  }
}

[[gnu::cold, gnu::noinline]] uint8_t ReadKeyWatched(trace::Where where) {
  if (!trace::On(where)) return TakeKeyWaiting();
  const bool scan = ScanCodeNext();
  trace::Call call(where, "ReadKey");
  const uint8_t k = TakeKeyWaiting();
  call.Return(KeyByteText(k, scan));
  return k;
}

[[gnu::cold, gnu::noinline]] bool KeyPressedWatched(trace::Where where) {
  if (!trace::On(where)) return AnyKey();
  trace::Call call(where, "KeyPressed");
  const bool any = AnyKey();
  call.Return(trace::Bool(any));
  return any;
}

[[gnu::cold, gnu::noinline]] int ReadKeyCodeWatched(trace::Where where) {
  if (!trace::On(where)) return TakeKeyCode();
  trace::Call call(where, "ReadKeyCode");
  const int code = TakeKeyCode();
  call.Return(trace::Key(code));
  return code;
}

[[gnu::cold, gnu::noinline]] std::string ReadLineWatched(trace::Where where) {
  if (!trace::On(where)) return TakeLine();
  trace::Call call(where, "ReadLine");
  std::string line = TakeLine();
  call.Return(trace::Text(line));
  return line;
}

[[gnu::cold, gnu::noinline]] void DelayWatched(int ms, trace::Where where) {
  if (!trace::On(where)) return Wait(ms);
  trace::Call call(where, "Delay", {ms});
  Wait(ms);
  call.Return();
}

[[gnu::cold, gnu::noinline]] void MouseWatched(trace::Where where) {
  if (trace::On(where)) trace::Record(where, "Mouse", {}, MouseText(st.mouse));
}

[[gnu::cold, gnu::noinline]] void TellBool(trace::Where where, std::string_view name, bool value) {
  if (trace::On(where)) trace::Record(where, name, {}, trace::Bool(value));
}

[[gnu::cold, gnu::noinline]] void TellSwitch(trace::Where where, std::string_view name, bool on) {
  if (trace::On(where)) trace::Record(where, name, {on});
}

[[gnu::cold, gnu::noinline]] bool TakeMouseChangeWatched(MouseState& state, trace::Where where) {
  if (!trace::On(where)) return TakeChange(state);
  trace::Call call(where, "TakeMouseChange", {MouseText(state)});
  const bool taken = TakeChange(state);
  call.Return(taken ? "true, " + MouseText(state) : "false");
  return taken;
}

[[gnu::cold, gnu::noinline]] bool WaitInputWatched(int timeoutMs, trace::Where where) {
  if (!trace::On(where)) return AnyInput(timeoutMs);
  trace::Call call(where, "WaitInput", {timeoutMs});
  const bool came = AnyInput(timeoutMs);
  call.Return(trace::Bool(came));
  return came;
}

}  // namespace

// ---- The operations ---------------------------------------------------------------
//
// While nobody watches, each is one well-predicted test and then the operation itself.

ScreenImage& Screen(trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    ScreenWatched(where);
  return st.screen;
}

Window CurrentWindow(trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    CurrentWindowWatched(where);
  return st.win;
}

[[gnu::noinline]] void SetWindow(int x1, int y1, int x2, int y2, trace::Where where) {
  const void* caller = __builtin_return_address(0);
  if (trace::Watching()) [[unlikely]]
    return SetWindowWatched(x1, y1, x2, y2, caller, where);
  SetWindowFor(x1, y1, x2, y2, caller);
}

[[gnu::noinline]] void GotoXY(int col, int row, trace::Where where) {
  const void* caller = __builtin_return_address(0);
  if (trace::Watching()) [[unlikely]]
    return GotoXYWatched(col, row, caller, where);
  GotoXYFor(col, row, caller);
}

int WhereX(trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    TellNumber(where, "WhereX", CursorX());
  return CursorX();
}
int WhereY(trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    TellNumber(where, "WhereY", CursorY());
  return CursorY();
}

void ClearScreen(trace::Where where) {
  ClearWindow();
  if (trace::Watching()) [[unlikely]]
    TellDone(where, "ClearScreen");
}

void ClearEol(trace::Where where) {
  BlankRow(st.curY, st.curX, st.win.x2);
  if (trace::Watching()) [[unlikely]]
    TellDone(where, "ClearEol");
}

void InsertLine(trace::Where where) {
  ShiftDown(st.curY, st.win.y2);
  if (trace::Watching()) [[unlikely]]
    TellDone(where, "InsertLine");
}

void DeleteLine(trace::Where where) {
  ShiftUp(st.curY, st.win.y2);
  if (trace::Watching()) [[unlikely]]
    TellDone(where, "DeleteLine");
}

[[gnu::noinline]] void TextColor(int color, trace::Where where) {
  const void* caller = __builtin_return_address(0);
  if (trace::Watching()) [[unlikely]]
    return TextColorWatched(color, caller, where);
  TextColorFor(color, caller);
}

[[gnu::noinline]] void TextBackground(int color, trace::Where where) {
  const void* caller = __builtin_return_address(0);
  if (trace::Watching()) [[unlikely]]
    return TextBackgroundWatched(color, caller, where);
  TextBackgroundFor(color, caller);
}

void WriteChar(uint8_t c, trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    return WriteCharWatched(c, where);
  Put(c);
}

void WriteText(std::string_view text, trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    return WriteTextWatched(text, where);
  PutText(text);
}

void WriteInt(long value, int width, trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    return WriteIntWatched(value, width, where);
  PutInt(value, width);
}

void WriteLine(std::string_view text, trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    return WriteLineWatched(text, where);
  PutLine(text);
}

uint8_t ReadKey(trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    return ReadKeyWatched(where);
  return TakeKeyWaiting();
}

bool KeyPressed(trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    return KeyPressedWatched(where);
  return AnyKey();
}

int ReadKeyCode(trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    return ReadKeyCodeWatched(where);
  return TakeKeyCode();
}

std::string ReadLine(trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    return ReadLineWatched(where);
  return TakeLine();
}

void Delay(int ms, trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    return DelayWatched(ms, where);
  Wait(ms);
}

MouseState Mouse(trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    MouseWatched(where);
  return st.mouse;
}

bool TerminalHasMouse(trace::Where where) {
  const bool has = st.term->HasMouse();
  if (trace::Watching()) [[unlikely]]
    TellBool(where, "TerminalHasMouse", has);
  return has;
}

void SetMouseReporting(bool on, trace::Where where) {
  st.term->SetMouseReporting(on);
  if (trace::Watching()) [[unlikely]]
    TellSwitch(where, "SetMouseReporting", on);
}

void SetSignalKeysAsInput(bool on, trace::Where where) {
  st.term->SetSignalKeysAsInput(on);
  if (trace::Watching()) [[unlikely]]
    TellSwitch(where, "SetSignalKeysAsInput", on);
}

bool TakeMouseChange(MouseState& state, trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    return TakeMouseChangeWatched(state, where);
  return TakeChange(state);
}

bool WaitInput(int timeoutMs, trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    return WaitInputWatched(timeoutMs, where);
  return AnyInput(timeoutMs);
}

int GetVideoMode(trace::Where where) {
  const int mode = VideoMode();
  if (trace::Watching()) [[unlikely]]
    TellNumber(where, "GetVideoMode", mode);
  return mode;
}

int TerminalColumns(trace::Where where) {
  const int columns = st.term->Columns();
  if (trace::Watching()) [[unlikely]]
    TellNumber(where, "TerminalColumns", columns);
  return columns;
}

int TerminalRows(trace::Where where) {
  const int rows = st.term->Rows();
  if (trace::Watching()) [[unlikely]]
    TellNumber(where, "TerminalRows", rows);
  return rows;
}

}  // namespace console
