// The viewer's line and page stepping over arbitrary file bytes and key scripts, run as a
// program on the scripted terminal.
//
// Input: the window's x1, y1, x2, y2 (slightly past the screen's bounds too), a start
// text's length and bytes, a key script's length and its PC key bytes, then the file.
// Flags in the start text's length byte: 128 no file at all. An Esc ends every script.
// Checked when ViewText returns: the screen, cursor, TextAttr and window are as before.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "console/console.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"
#include "viewer/viewer.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Input {
  int x1 = 1, y1 = 1, x2 = 80, y2 = 25;
  std::string startText;
};
Input input;

void Body() {
  console::TextAttr = 0x4E;
  console::SetWindow(3, 2, 70, 20);
  console::WriteText("Der Bildschirm vor dem Betrachter");
  console::GotoXY(5, 7);
  const console::ScreenImage before = console::Screen();
  viewer::ViewText(input.x1, input.y1, input.x2, input.y2, "text.asc", input.startText);
  Check(std::memcmp(&before, &console::Screen(), sizeof before) == 0);
  Check(console::WhereX() == 5 && console::WhereY() == 7);
  Check(console::TextAttr == 0x4E);
  const console::Window w = console::CurrentWindow();
  Check(w.x1 == 3 && w.y1 == 2 && w.x2 == 70 && w.y2 == 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static scripted::TestFolder folder;  // one folder for the whole run: the file is rewritten
  if (size < 6) return 0;
  input = Input{};
  input.x1 = data[0] % 82;
  input.y1 = data[1] % 27;
  input.x2 = data[2] % 82;
  input.y2 = data[3] % 27;
  const bool noFile = (data[4] & 128) != 0;
  size_t i = 6;
  size_t startLength = data[4] % 16;
  if (startLength > size - i) startLength = size - i;
  input.startText.assign(reinterpret_cast<const char*>(data + i), startLength);
  i += startLength;
  size_t keyLength = data[5];
  if (keyLength > size - i) keyLength = size - i;
  std::string keys(reinterpret_cast<const char*>(data + i), keyLength);
  i += keyLength;
  keys += scripted::keys::kEsc;

  std::remove("text.asc");
  if (!noFile)
    std::ofstream("text.asc", std::ios::binary)
        << std::string(reinterpret_cast<const char*>(data + i), size - i);

  scripted::ScriptedTerminal term(keys);
  try {
    console::RunProgram(term, Body);
  } catch (const scripted::ScriptExhausted&) {
    // a key script that ends inside an extended key, say: a normal end for a script
  }
  return 0;
}
