#include "barmenu/barmenu.h"

#include <algorithm>

#include "console/console.h"

namespace barmenu {

MenuRecord KeptMenu;

namespace {

constexpr int kColumnsAt = 0;
constexpr int kSpareAt = 162;
constexpr int kRowsAt = 324;
constexpr int kTextsAt = 486;
constexpr int kSlotSize = 80;

int16_t Int16At(const uint8_t* p) {
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}

void PutInt16(uint8_t* p, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u & 0xFF);
  p[1] = static_cast<uint8_t>(u >> 8);
}

// The text of entry k (0-based), its length byte taken as at most 79.
std::string EntryText(int k) {
  const auto& slot = KeptMenu.texts[k];
  const int length = std::min<int>(slot[0], kSlotSize - 1);
  return std::string(reinterpret_cast<const char*>(slot.data() + 1), static_cast<size_t>(length));
}

void GotoEntry(int k) {
  console::GotoXY(KeptMenu.columns[k], KeptMenu.rows[k]);
}

void Redraw(int k, uint8_t color) {
  GotoEntry(k);
  console::TextColor(color);
  console::WriteText(EntryText(k));
  GotoEntry(k);
}

}  // namespace

MenuRecord DecodeRecord(const uint8_t* bytes) {
  MenuRecord r;
  for (int k = 0; k < kSlots; ++k) {
    r.columns[k] = Int16At(bytes + kColumnsAt + 2 * k);
    r.spare[k] = Int16At(bytes + kSpareAt + 2 * k);
    r.rows[k] = Int16At(bytes + kRowsAt + 2 * k);
    std::copy_n(bytes + kTextsAt + kSlotSize * k, kSlotSize, r.texts[k].begin());
  }
  return r;
}

void EncodeRecord(const MenuRecord& r, uint8_t* bytes) {
  for (int k = 0; k < kSlots; ++k) {
    PutInt16(bytes + kColumnsAt + 2 * k, r.columns[k]);
    PutInt16(bytes + kSpareAt + 2 * k, r.spare[k]);
    PutInt16(bytes + kRowsAt + 2 * k, r.rows[k]);
    std::copy_n(r.texts[k].begin(), kSlotSize, bytes + kTextsAt + kSlotSize * k);
  }
}

void BarMenu(uint8_t highlight, uint8_t normal, const std::string& fileName, int16_t& choice) {
  console::File file;
  const bool readFile = fileName != "leer";
  if (readFile) {
    console::Assign(file, fileName);
    console::IoCheck(console::Reset(file, kRecordSize));
    // A file without records leaves a menu without entries.
    KeptMenu.rows[0] = 0;
    for (;;) {
      bool atEnd = true;
      console::IoCheck(console::Eof(file, &atEnd));
      if (atEnd) break;
      uint8_t record[kRecordSize];
      console::IoCheck(console::ReadRecord(file, record));
      KeptMenu = DecodeRecord(record);
    }
  }
  auto closeFile = [&] {
    if (readFile) console::IoCheck(console::Close(file));
  };

  int n = 0;
  while (n < kSlots && KeptMenu.rows[n] != 0) ++n;
  if (n == kSlots) {
    closeFile();
    console::RunError(console::kRangeError);  // the count ran past the last entry
  }
  if (n == 0) {
    closeFile();
    return;
  }

  GotoEntry(0);
  console::TextColor(highlight);
  console::WriteText(EntryText(0));
  console::TextColor(normal);
  for (int k = 1; k < n; ++k) {
    GotoEntry(k);
    console::WriteText(EntryText(k));
  }
  GotoEntry(0);

  int c = 0;  // the highlighted entry, 0-based
  for (;;) {
    const uint8_t key = console::ReadKey();
    if (key == 13) break;
    if (key != 0) continue;
    // The first half of an extended key: wait for cursor up or down, whatever comes
    // between (so a capital H or P here also moves the highlight).
    uint8_t scan;
    do {
      scan = console::ReadKey();
    } while (scan != 72 && scan != 80);
    Redraw(c, normal);
    if (scan == 72) {
      c = c > 0 ? c - 1 : n - 1;
    } else {
      c = c < n - 1 ? c + 1 : 0;
    }
    Redraw(c, highlight);
  }
  choice = static_cast<int16_t>(c + 1);
  closeFile();
}

void EndForEmptyMenu(const std::string& fileName) {
  console::TextColor(7);
  console::TextBackground(0);
  console::ClearScreen();
  console::WriteLine(
      "Die Men\x81"
      "datei " +
      fileName + " enth\x84lt keinen Men\x81punkt.");
  console::WriteLine(
      "Das Programm wird beendet. Bitte eine Taste dr\x81"
      "cken.");
  console::ReadKey();
  console::Halt(0);
}

void DrawFrame(int left, int top, int right, int bottom, uint8_t vertical, uint8_t horizontal,
               int verticalColor, int horizontalColor) {
  console::TextColor(horizontalColor);
  for (int x = left; x <= right; ++x) {
    console::GotoXY(x, top);
    console::WriteChar(horizontal);
    console::GotoXY(x, bottom);
    console::WriteChar(horizontal);
  }
  console::TextColor(verticalColor);
  for (int y = top; y <= bottom; ++y) {
    console::GotoXY(left, y);
    console::WriteChar(vertical);
    console::GotoXY(right, y);
    console::WriteChar(vertical);
  }
  console::TextColor(7);
}

}  // namespace barmenu
