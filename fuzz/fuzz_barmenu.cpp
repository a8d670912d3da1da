// BarMenu over arbitrary menu files and key scripts, run as a program on the scripted
// terminal; DrawFrame over arbitrary coordinates and colours.
//
// Input: flags, highlight colour, normal colour, a key script's length and its PC key
// bytes, then the menu. Flags: 1 the rest is the file's bytes as they stand (8: padded with
// zeros to whole records), else the rest builds one record entry by entry (column, row,
// a byte whose bits put column and row out of range, a length byte, the text); 2 shows
// the kept menu ("leer") after the file's; 4 draws a frame from the next 8 bytes first;
// 16 writes no file at all; 32 gives every row of the record a value, so none ends the list.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "barmenu/barmenu.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"

namespace {

struct Input {
  uint8_t flags = 0, highlight = 0, normal = 0;
  uint8_t frame[8] = {};
};
Input input;

void Body() {
  barmenu::Start();
  if (input.flags & 4) {
    const uint8_t* f = input.frame;
    barmenu::DrawFrame(f[0] % 90, f[1] % 30, f[2] % 90, f[3] % 30, f[4], f[5], f[6] % 32,
                       f[7] % 32);
  }
  int16_t choice = -1;
  barmenu::BarMenu(input.highlight, input.normal, "menu.bal", choice);
  if (input.flags & 2) barmenu::BarMenu(input.highlight, input.normal, "leer", choice);
}

std::string MenuBytes(const uint8_t* data, size_t size) {
  std::string bytes;
  if (input.flags & 1) {
    bytes.assign(reinterpret_cast<const char*>(data), size);
    if ((input.flags & 8) && bytes.size() % barmenu::kRecordSize != 0)
      bytes.resize((bytes.size() / barmenu::kRecordSize + 1) * barmenu::kRecordSize, '\0');
    return bytes;
  }
  menurecord::MenuRecord r;
  size_t i = 0;
  for (int k = 0; k < barmenu::kSlots && i + 4 <= size; ++k) {
    const uint8_t col = data[i], row = data[i + 1], range = data[i + 2], length = data[i + 3];
    i += 4;
    r.columns[k] = static_cast<int16_t>((range & 1) ? col + 256 : (range & 2) ? -col : col);
    r.rows[k] = static_cast<int16_t>((range & 4) ? row + 256 : (range & 8) ? -row : row);
    r.spare[k] = static_cast<int16_t>(range);
    r.texts[k][0] = length;
    for (int c = 1; c < menurecord::kSlotSize && i < size && c <= length; ++c)
      r.texts[k][c] = data[i++];
  }
  if (input.flags & 32)
    for (auto& row : r.rows)
      if (row == 0) row = 1;
  bytes.resize(barmenu::kRecordSize);
  menurecord::EncodeRecord(r, reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static scripted::TestFolder
      folder;  // one folder for the whole run: the file is rewritten each time
  if (size < 4) return 0;
  input = Input{};
  input.flags = data[0];
  input.highlight = data[1] % 32;
  input.normal = data[2] % 32;
  size_t keyLength = data[3];
  size_t i = 4;
  if (keyLength > size - i) keyLength = size - i;
  const std::string keys(reinterpret_cast<const char*>(data + i), keyLength);
  i += keyLength;
  if (input.flags & 4) {
    for (uint8_t& b : input.frame)
      if (i < size) b = data[i++];
  }

  std::remove("menu.bal");
  if (!(input.flags & 16)) {
    const std::string bytes = MenuBytes(data + i, size - i);
    std::ofstream("menu.bal", std::ios::binary) << bytes;
  }

  scripted::ScriptedTerminal term(keys);
  console::ProgramEnd end{};
  try {
    console::RunProgram(term, Body, {}, &end);
  } catch (const scripted::ScriptExhausted&) {
    // the menu still waits for a key: a normal end for a script
  }
  return 0;
}
