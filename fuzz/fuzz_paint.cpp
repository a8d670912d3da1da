// The painting editor and the choice of a mask file over key scripts, run as a program on
// the scripted terminal.
//
// Input: flags, the key script's length (two bytes, low first) and its PC key bytes, then
// the bytes of the file bild.mas. Flags: 1 the editor starts from the mask bild.mas
// (change mode), else from a cleared screen; 2 no file at all; 4 ChooseMask first, the
// name typed in the script, and the editor then starts from the chosen mask when the
// choice holds; 8 a monochrome terminal; 16 ListMaskFiles before all. F1 ends every
// script. Checked: a choice holds only when bild.mas, the folder's one file, is there
// with 4000 bytes (a name matches it in any case, as on DOS), and one given up leaves
// "***"; when the editor returns, columns 1..79 of row 25 are blank, the cursor stands in
// column 80 of row 25, and the window and TextAttr are as before.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

uint8_t flags = 0;
bool wholeMask = false;  // bild.mas is there with exactly 4000 bytes

void Body() {
  masks::CheckVideoMode();
  const uint8_t attr = console::TextAttr;
  char mode = (flags & 1) ? 'j' : 'n';
  masks::MaskName = "bild.mas";
  if (flags & 16) masks::ListMaskFiles();
  if (flags & 4) {
    bool ok = false;
    masks::ChooseMask(ok);
    Check(ok ? wholeMask : masks::MaskName == "***");
    mode = ok ? 'j' : 'n';
  }
  masks::PaintMask(mode);
  const console::ScreenImage& screen = console::Screen();
  for (int c = 0; c < console::kColumns - 1; ++c) Check(screen.cells[24][c].ch == ' ');
  Check(console::WhereX() == console::kColumns && console::WhereY() == console::kRows);
  const console::Window w = console::CurrentWindow();
  Check(w.x1 == 1 && w.y1 == 1 && w.x2 == console::kColumns && w.y2 == console::kRows);
  Check(console::TextAttr == attr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static scripted::TestFolder folder;  // one folder for the whole run: the file is rewritten
  if (size < 3) return 0;
  flags = data[0];
  size_t keyLength = data[1] | (size_t{data[2]} << 8);
  size_t i = 3;
  if (keyLength > size - i) keyLength = size - i;
  std::string keys(reinterpret_cast<const char*>(data + i), keyLength);
  i += keyLength;
  keys += scripted::keys::kF1;

  std::remove("bild.mas");
  wholeMask = !(flags & 2) && size - i == masks::kMaskSize;
  if (!(flags & 2))
    std::ofstream("bild.mas", std::ios::binary)
        << std::string(reinterpret_cast<const char*>(data + i), size - i);

  scripted::ScriptedTerminal term(keys);
  term.monochrome = (flags & 8) != 0;
  try {
    console::RunProgram(term, Body);
  } catch (const scripted::ScriptExhausted&) {
    // the editor or a prompt still waits for a key: a normal end for a script
  }
  return 0;
}
