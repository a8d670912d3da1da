// The mask loaders over files of any length, run as a program on the scripted terminal.
//
// Input: flags, then the file's bytes. Flags: 1 LoadMaskImage instead of LoadMask; 2 no
// file at all; 4 a window and a text attribute set from the next five bytes before the
// load; 8 a monochrome terminal; 16 a terminal smaller than 80x25. Checked: a file of at
// least 4000 bytes gives its first 4000 bytes as the image, a shorter one ends with
// runtime error 100 and leaves the image as it was, and the cursor, window and text
// attribute stay; a saved image reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "console/console.h"
#include "console/program.h"
#include "masks/masks.h"
#include "terminal/scripted/scripted_terminal.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Input {
  uint8_t flags = 0;
  uint8_t setup[5] = {};
  std::string file;
};
Input input;
bool loaded = false;  // the load returned

bool SameImage(const console::ScreenImage& a, const console::ScreenImage& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void CheckImageIsFile(const console::ScreenImage& image) {
  Check(std::memcmp(&image, input.file.data(), masks::kMaskSize) == 0);
}

void Body() {
  masks::CheckVideoMode();
  if (input.flags & 4) {
    const uint8_t* s = input.setup;
    const int x1 = 1 + s[0] % 80, y1 = 1 + s[1] % 25;
    console::SetWindow(x1, y1, x1 + s[2] % (81 - x1), y1 + s[3] % (26 - y1));
    console::TextAttr = s[4];
    console::GotoXY(1 + s[2] % 7, 1 + s[3] % 3);
  }
  console::WriteText("vorher");
  const console::ScreenImage before = console::Screen();
  const console::Window window = console::CurrentWindow();
  const int x = console::WhereX(), y = console::WhereY();
  const uint8_t attr = console::TextAttr;
  const bool present = !(input.flags & 2);
  const bool whole = present && input.file.size() >= masks::kMaskSize;

  if (input.flags & 1) {
    console::ScreenImage image{};
    image.cells[3][4] = {'x', 0x1E};
    const console::ScreenImage old = image;
    try {
      masks::LoadMaskImage("bild.mas", image);
    } catch (const console::ProgramEnd& e) {
      Check(present && !whole && e.code == 100);
      Check(SameImage(image, old));
      throw;
    }
    Check(whole || !present);
    if (whole)
      CheckImageIsFile(image);
    else
      Check(SameImage(image, old));
    Check(SameImage(console::Screen(), before));
  } else {
    try {
      masks::LoadMask("bild.mas");
    } catch (const console::ProgramEnd& e) {
      Check(present && !whole && e.code == 100);
      Check(SameImage(console::Screen(), before));
      throw;
    }
    Check(whole || !present);
    if (whole) {
      CheckImageIsFile(masks::ScreenMemory());
      Check(console::WhereX() == x && console::WhereY() == y);
    }
  }
  const console::Window after = console::CurrentWindow();
  Check(after.x1 == window.x1 && after.y1 == window.y1 && after.x2 == window.x2 &&
        after.y2 == window.y2);
  Check(console::TextAttr == attr);
  loaded = true;

  if (whole) {
    console::ScreenImage back{};
    masks::SaveMask("kopie.mas");
    masks::LoadMaskImage("kopie.mas", back);
    Check(SameImage(back, console::Screen()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static scripted::TestFolder folder;  // one folder for the whole run: the files are rewritten
  if (size < 1) return 0;
  input = Input{};
  input.flags = data[0];
  size_t i = 1;
  if (input.flags & 4)
    for (uint8_t& b : input.setup)
      if (i < size) b = data[i++];
  input.file.assign(reinterpret_cast<const char*>(data + i), size - i);

  std::remove("bild.mas");
  std::remove("kopie.mas");
  if (!(input.flags & 2)) std::ofstream("bild.mas", std::ios::binary) << input.file;

  scripted::ScriptedTerminal term;
  term.monochrome = (input.flags & 8) != 0;
  if (input.flags & 16) term.rows = 24;
  loaded = false;
  console::ProgramEnd end{};
  const int code = console::RunProgram(term, Body, {}, &end);
  if (input.flags & 16)
    Check(code == 0 && !loaded);  // the mode check refuses the screen
  else
    Check(loaded || code == 100);
  return 0;
}
