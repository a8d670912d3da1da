#include "viewer/viewer.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/files.h"
#include "console/program.h"

namespace viewer {

namespace {

// Offsets are kept in 64 bits, but only the first 2^31 - 1 bytes of a file are read:
// the viewer's positions are 32-bit, and a larger file simply ends there.
constexpr int64_t kReadLimit = 2147483647;
constexpr size_t kLineLimit = 255;
constexpr int kBufferSize = 1024;

// The status row: ↑,↓,Bild↑,Bild↓:Blättern   Esc:Ende
constexpr std::string_view kStatusText = "\x18,\x19,Bild\x18,Bild\x19:Bl\x84ttern   Esc:Ende";

// The state of one call; nothing outlives it.
struct View {
  int x1, y1, x2, y2;
  int W, R;
  uint8_t textAttr, statusAttr;
  int64_t lineStart[27];  // 1..R+1 used
  uint8_t buffer[kBufferSize];
  int64_t bufferStart = 0;
  int bufferCount = 0;
  console::File file;   // closed on every way out of the call, an unwinding one too
  int numberWidth = 7;  // widest position number written so far
};

void Refill(View& v) {
  v.bufferCount = 0;
  if (console::Seek(v.file, v.bufferStart) != 0) return;
  int got = 0;
  if (console::ReadBlock(v.file, v.buffer, kBufferSize, &got) != 0) return;
  v.bufferCount = static_cast<int>(std::min<int64_t>(got, kReadLimit - v.bufferStart));
}

// The byte at `offset`, or -1 where there is none. Reading backwards the window is
// placed so the wanted byte is its last, reading forwards its first: collecting a line
// in either direction costs one refill per 1024 bytes.
int FileByte(View& v, int64_t offset) {
  if (offset < 0 || offset >= kReadLimit) return -1;
  if (offset < v.bufferStart) {
    v.bufferStart = std::max<int64_t>(0, offset - (kBufferSize - 1));
    Refill(v);
  } else if (offset >= v.bufferStart + v.bufferCount) {
    v.bufferStart = offset;
    Refill(v);
  }
  if (offset >= v.bufferStart && offset < v.bufferStart + v.bufferCount)
    return v.buffer[offset - v.bufferStart];
  return -1;
}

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
  int64_t p = v.lineStart[v.R + 1];
  std::string text;
  for (int b = FileByte(v, p); b != -1 && b != 10; b = FileByte(v, ++p))
    if (text.size() < kLineLimit) text += static_cast<char>(b);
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
  int64_t p = v.lineStart[1] - 2;
  // Collected backwards; of a long line only its first 255 bytes are kept, which are
  // the last ones collected.
  std::string reversed;
  for (int b = FileByte(v, p); b != -1 && b != 10; b = FileByte(v, --p)) {
    reversed += static_cast<char>(b);
    if (reversed.size() >= 4 * kLineLimit) reversed.erase(0, reversed.size() - kLineLimit);
  }
  if (reversed.size() > kLineLimit) reversed.erase(0, reversed.size() - kLineLimit);
  const std::string text(reversed.rbegin(), reversed.rend());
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
  do {
    const int64_t b = p;
    std::string text;
    for (;;) {
      last = FileByte(v, p);
      ++p;
      if (last == -1 || last == 10) break;
      if (text.size() < kLineLimit) text += static_cast<char>(last);
    }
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

}  // namespace

void ViewText(int x1, int y1, int x2, int y2, std::string fileName, std::string startText) {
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

  console::Assign(v.file, fileName);
  bool opened = console::Reset(v.file, 1) == 0;
  if (!opened) {
    console::Assign(v.file, console::ProgramDirectory() + fileName);
    opened = console::Reset(v.file, 1) == 0;
  }
  if (!opened) {
    console::WriteText("TEXTDATEI <" + fileName + "> NICHT GEFUNDEN!");
    console::ReadKeyCode();
  } else {
    v.bufferStart = 0;
    v.bufferCount = 0;
    const int64_t start = startText.empty() ? 0 : FindStart(v, startText);
    for (int i = 1; i <= v.R + 1; ++i) v.lineStart[i] = start;
    ClearTextArea(v);
    for (int i = 0; i < v.R; ++i) NextLine(v);
    for (;;) {
      WritePosition(v);
      const int key = console::ReadKeyCode();
      if (key == console::kKeyEsc) break;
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
    console::IoCheck(console::Close(v.file));
  }

  console::SetWindow(savedWindow.x1, savedWindow.y1, savedWindow.x2, savedWindow.y2);
  console::GotoXY(savedX, savedY);
  console::TextAttr = savedAttr;
  console::Screen() = savedScreen;
}

}  // namespace viewer
