// The screen as one 4000-byte image, the library's state and start step, and the moves of
// one image between a mask file and the screen or an image variable.
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/files.h"
#include "console/program.h"
#include "masks/masks.h"

namespace masks {

ScreenImage MaskBuffer{};
std::string MaskName;

namespace {

// The video modes of an 80x25 text screen: 2 is the colour mode with the colour burst
// off, which no terminal reports but which is just as usable.
constexpr int kVideoColorNoBurst = 2;

constexpr int kRowBytes = 2 * console::kColumns;
static_assert(kRowBytes * console::kRows == kMaskSize, "a mask is one screen image");

using MaskBytes = uint8_t[kMaskSize];

// The file's layout: row by row, each cell its character, then its attribute.
void ImageToBytes(const ScreenImage& image, MaskBytes& bytes) {
  for (int r = 0; r < console::kRows; ++r)
    for (int c = 0; c < console::kColumns; ++c) {
      bytes[r * kRowBytes + 2 * c] = image.cells[r][c].ch;
      bytes[r * kRowBytes + 2 * c + 1] = image.cells[r][c].attr;
    }
}

void BytesToImage(const MaskBytes& bytes, ScreenImage& image) {
  for (int r = 0; r < console::kRows; ++r)
    for (int c = 0; c < console::kColumns; ++c)
      image.cells[r][c] = {bytes[r * kRowBytes + 2 * c], bytes[r * kRowBytes + 2 * c + 1]};
}

// Reads the first 4000 bytes of the file into `image`. The open's I/O result, with `image`
// untouched, when the file cannot be opened; a shorter file ends the program with runtime
// error 100 and leaves `image` untouched too.
int ReadMask(const std::string& name, ScreenImage& image) {
  console::File file;
  console::Assign(file, name);
  if (const int result = console::Reset(file, kMaskSize); result != 0) return result;
  MaskBytes bytes;
  console::IoCheck(console::ReadRecord(file, bytes));
  console::IoCheck(console::Close(file));
  BytesToImage(bytes, image);
  return 0;
}

// Writes `image` as the file `name`. The old file of that name is replaced only once the
// new one is whole on disk: a full disk or a failed write ends the program with its
// runtime error and leaves the old mask as it was, where truncating it in place would
// have lost it.
void WriteMask(const std::string& name, const ScreenImage& image) {
  MaskBytes bytes;
  ImageToBytes(image, bytes);
  console::File file;
  console::Assign(file, name);
  console::IoCheck(console::RewriteReplacing(file, kMaskSize));
  console::IoCheck(console::WriteRecord(file, bytes));
  console::IoCheck(console::Close(file));
}

// The checks and moves below as the operations make them; each operation tells its call to
// the trace around it.
void CheckMode() {
  MaskName.clear();
  MaskBuffer = {};
  const int mode = console::GetVideoMode();
  if (mode == console::kVideoColor || mode == kVideoColorNoBurst || mode == console::kVideoMono)
    return;
  console::WriteLine("Dieses Programm l\x84uft nicht in dem zur Zeit");
  console::WriteLine("eingestellten Bildschirm-Modus!");
  // The one mode the console refuses is a terminal smaller than the screen: the user is
  // told the size, in the words of the hint a program shows in such a window.
  const int columns = console::TerminalColumns();
  const int rows = console::TerminalRows();
  if (columns < console::kColumns || rows < console::kRows) {
    char line[64];
    std::snprintf(line, sizeof line, "Fenster zu klein: %dx%d n\x94tig, %dx%d vorhanden",
                  console::kColumns, console::kRows, columns, rows);
    console::WriteLine(line);
  }
  console::Halt(0);
}

void Load(const std::string& name) {
  if (ReadMask(name, ScreenMemory()) != 0) console::ClearScreen();
}

void LoadOrEnd(const std::string& name) {
  console::IoCheck(ReadMask(name, ScreenMemory()));
}

}  // namespace

ScreenImage& ScreenMemory(trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] { trace::Record(where, "ScreenMemory"); });
  return console::Screen();
}

void CheckVideoMode(trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return CheckMode();
  trace::Call call(where, "CheckVideoMode");
  CheckMode();
  call.Return();
}

void LoadMask(const std::string& name, trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return Load(name);
  trace::Call call(where, "LoadMask", {trace::Text(name)});
  Load(name);
  call.Return();
}

void LoadMaskOrEnd(const std::string& name, trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return LoadOrEnd(name);
  trace::Call call(where, "LoadMaskOrEnd", {trace::Text(name)});
  LoadOrEnd(name);
  call.Return();
}

void SaveMask(const std::string& name, trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return WriteMask(name, ScreenMemory());
  trace::Call call(where, "SaveMask", {trace::Text(name)});
  WriteMask(name, ScreenMemory());
  call.Return();
}

void LoadMaskImage(const std::string& name, ScreenImage& image, trace::Where where) {
  if (!trace::On(where)) [[likely]] {
    ReadMask(name, image);
    return;
  }
  trace::Call call(where, "LoadMaskImage", {trace::Text(name), std::string("Bild")});
  const int result = ReadMask(name, image);
  call.Return(result == 0 ? "geladen" : "nicht geladen (" + std::to_string(result) + ")");
}

void SaveMaskImage(const std::string& name, const ScreenImage& image, trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return WriteMask(name, image);
  trace::Call call(where, "SaveMaskImage", {trace::Text(name), std::string("Bild")});
  WriteMask(name, image);
  call.Return();
}

}  // namespace masks
