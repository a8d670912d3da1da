#include "viewer/viewer.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "console/files.h"
#include "console/program.h"
#include "viewer/read_window.h"

namespace viewer {

namespace {

// The status row: ↑,↓,Bild↑,Bild↓:Blättern   Esc:Ende
constexpr std::string_view kStatusText = "\x18,\x19,Bild\x18,Bild\x19:Bl\x84ttern   Esc:Ende";

// The state of one call; nothing outlives it.
struct View {
  int x1, y1, x2, y2;
  int W, R;
  uint8_t textAttr, statusAttr;
  int64_t lineStart[27];  // 1..R+1 used
  ReadWindow in;          // the file, closed on every way out of the call, an unwinding one too
  int numberWidth = 7;    // widest position number written so far
};

bool IsMarker(const std::string& text) {
  return text.compare(0, 4, "{**}") == 0;
}

void PutLine(const View& v, std::string text) {
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (static_cast<int>(text.size()) > v.W) text.resize(static_cast<size_t>(v.W));
  for (char c : text) {
    const auto b = static_cast<uint8_t>(c);
    console::WriteChar(b < 32 ? ' ' : b);
  }
}

void ClearTextArea(const View& v) {
  console::SetWindow(v.x1, v.y1, v.x2, v.y2 - 1);
  console::ClearScreen();
  console::SetWindow(v.x1, v.y1, v.x2, v.y2);
}

void NextLine(View& v) {
  std::string text;
  int last = 0;
  const int64_t p = ScanForward(v.in, v.lineStart[v.R + 1], text, last);
  if (text.empty() || IsMarker(text)) return;  // the end of the file or of the section
  for (int i = 1; i <= v.R; ++i) v.lineStart[i] = v.lineStart[i + 1];
  v.lineStart[v.R + 1] = p + 1;
  console::SetWindow(v.x1, v.y1, v.x2, v.y2 - 1);
  console::GotoXY(1, 1);
  console::DeleteLine();
  console::SetWindow(v.x1, v.y1, v.x2, v.y2);
  console::GotoXY(1, v.R);
  PutLine(v, text);
}

void PreviousLine(View& v) {
  // Collected backwards; of a long line only its first 255 bytes are kept, which are
  // the last ones collected.
  std::string text;
  const int64_t p = ScanBackward(v.in, v.lineStart[1] - 2, text);
  if (text.empty() || IsMarker(text)) return;  // the start of the file or of the section
  for (int i = v.R + 1; i >= 2; --i) v.lineStart[i] = v.lineStart[i - 1];
  v.lineStart[1] = p + 1;
  console::SetWindow(v.x1, v.y1, v.x2, v.y2 - 1);
  console::GotoXY(1, 1);
  console::InsertLine();
  console::SetWindow(v.x1, v.y1, v.x2, v.y2);
  console::GotoXY(1, 1);
  PutLine(v, text);
}

int64_t FindStart(View& v, const std::string& startText) {
  console::GotoXY(1, 1);
  console::WriteText("Suche....");
  int64_t p = 0;
  int last = 0;
  std::string text;
  do {
    const int64_t b = p;
    p = ScanForward(v.in, p, text, last) + 1;  // past the byte that ended the line
    if (text.find(startText) != std::string::npos) return IsMarker(text) ? p : b;
  } while (last != -1);
  return 0;
}

// The offset of the next line, right-aligned so that it ends in column W - 1: in the
// seven columns before it while it has up to seven digits, further left when longer,
// so its last digit never lands in the bottom-right cell, whose writing would scroll.
void WritePosition(View& v) {
  const std::string digits = std::to_string(v.lineStart[v.R + 1]);
  v.numberWidth = std::max(v.numberWidth, static_cast<int>(digits.size()));
  if (v.W - v.numberWidth < 1) return;
  console::TextAttr = v.statusAttr;
  console::GotoXY(v.W - v.numberWidth, v.R + 1);
  console::WriteInt(v.lineStart[v.R + 1], v.numberWidth);
  console::TextAttr = v.textAttr;
}

// The viewer itself; ViewText tells its call to the trace around it.
void Show(int x1, int y1, int x2, int y2, std::string fileName, std::string startText) {
  if (x1 < 1 || x1 > x2 || x2 > console::kColumns || y1 < 1 || y1 >= y2 || y2 > console::kRows)
    return;
  if (fileName.size() > 40) fileName.resize(40);
  if (startText.size() > 40) startText.resize(40);

  View v;
  v.x1 = x1, v.y1 = y1, v.x2 = x2, v.y2 = y2;
  v.W = x2 - x1 + 1;
  v.R = y2 - y1;
  const bool mono = console::GetVideoMode() == 7;
  v.textAttr = mono ? 0x70 : 0x1F;
  v.statusAttr = 0x70;

  const int savedX = console::WhereX(), savedY = console::WhereY();
  const uint8_t savedAttr = console::TextAttr;
  const console::Window savedWindow = console::CurrentWindow();
  const console::ScreenImage savedScreen = console::Screen();

  console::SetWindow(x1, y1, x2, y2);
  console::GotoXY(1, v.R + 1);
  console::TextAttr = v.statusAttr;
  console::WriteText(kStatusText);
  console::ClearEol();
  console::TextAttr = v.textAttr;
  ClearTextArea(v);

  console::Assign(v.in.file, fileName);
  bool opened = console::Reset(v.in.file, 1) == 0;
  if (!opened) {
    console::Assign(v.in.file, console::ProgramDirectory() + fileName);
    opened = console::Reset(v.in.file, 1) == 0;
  }
  if (!opened) {
    console::WriteText("TEXTDATEI <" + fileName + "> NICHT GEFUNDEN!");
    console::ReadKeyCode();
  } else {
    StartReading(v.in);
    const int64_t start = startText.empty() ? 0 : FindStart(v, startText);
    for (int i = 1; i <= v.R + 1; ++i) v.lineStart[i] = start;
    ClearTextArea(v);
    for (int i = 0; i < v.R; ++i) NextLine(v);
    for (;;) {
      WritePosition(v);
      const int key = console::ReadKeyCode();
      if (key == console::kKeyEsc) break;
      CheckForChanges(v.in);
      switch (key) {
        case console::kKeyUp: PreviousLine(v); break;
        case console::kKeyDown: NextLine(v); break;
        case console::kKeyPageUp:
          for (int i = 0; i < v.R; ++i) PreviousLine(v);
          break;
        case console::kKeyPageDown:
          for (int i = 0; i < v.R; ++i) NextLine(v);
          break;
        default: break;
      }
    }
    console::IoCheck(console::Close(v.in.file));
  }

  console::SetWindow(savedWindow.x1, savedWindow.y1, savedWindow.x2, savedWindow.y2);
  console::GotoXY(savedX, savedY);
  console::TextAttr = savedAttr;
  console::Screen() = savedScreen;
}

}  // namespace

void ViewText(int x1, int y1, int x2, int y2, std::string fileName, std::string startText,
              trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return Show(x1, y1, x2, y2, std::move(fileName), std::move(startText));
  trace::Call call(where, "ViewText",
                   {x1, y1, x2, y2, trace::Text(fileName), trace::Text(startText)});
  Show(x1, y1, x2, y2, std::move(fileName), std::move(startText));
  call.Return();
}

}  // namespace viewer
