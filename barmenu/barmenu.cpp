#include "barmenu/barmenu.h"

#include <algorithm>
#include <string_view>

#include "console/console.h"
#include "console/files.h"
#include "console/program.h"

namespace barmenu {

namespace {

// The menu last loaded; it lives as long as the program.
MenuRecord KeptMenu;

constexpr int kSlotSize = menurecord::kSlotSize;
using console::kScanDown;
using console::kScanUp;

// The text of entry k (0-based), its length byte taken as at most 79.
std::string EntryText(int k) {
  const auto& slot = KeptMenu.texts[k];
  const int length = std::min<int>(slot[0], kSlotSize - 1);
  return std::string(reinterpret_cast<const char*>(slot.data() + 1), static_cast<size_t>(length));
}

// The German line of a menu file whose length is not a whole number of records (UTF-8, as
// the report is printed), with @ for the file's name.
constexpr std::string_view kNotAMenuFile =
    "Die Datei @ ist keine Menüdatei; ihre Länge ist kein Vielfaches der Satzlänge von "
    "6966 Bytes.";
static_assert(kRecordSize == 6966, "the line names the record's length");

void GotoEntry(int k) {
  console::GotoXY(KeptMenu.columns[k], KeptMenu.rows[k]);
}

void Redraw(int k, uint8_t color) {
  GotoEntry(k);
  console::TextColor(color);
  console::WriteText(EntryText(k));
  GotoEntry(k);
}

void Choose(uint8_t highlight, uint8_t normal, const std::string& fileName, int16_t& choice) {
  // The file closes itself on every way out, a runtime error included; the ordinary
  // ways out close it with Close, whose failure is a runtime error of its own.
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
      int got = 0;
      console::IoCheck(console::ReadBlock(file, record, 1, &got));
      // Bytes left, but not a whole record: the file is longer than its records, so it is
      // no menu file (or a damaged one), which the read error's own line would not say.
      if (got != 1) console::RunError(console::kDiskReadError, kNotAMenuFile, fileName);
      KeptMenu = menurecord::DecodeRecord(record);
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
    if (key == console::kKeyEnter) break;
    if (key != 0) continue;
    // The first half of an extended key: wait for cursor up or down, whatever comes
    // between (so a capital H or P here also moves the highlight).
    uint8_t scan;
    do {
      scan = console::ReadKey();
    } while (scan != kScanUp && scan != kScanDown);
    Redraw(c, normal);
    if (scan == kScanUp) {
      c = c > 0 ? c - 1 : n - 1;
    } else {
      c = c < n - 1 ? c + 1 : 0;
    }
    Redraw(c, highlight);
  }
  choice = static_cast<int16_t>(c + 1);
  closeFile();
}

[[noreturn]] void EndEmpty(const std::string& fileName) {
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

void Frame(int left, int top, int right, int bottom, uint8_t vertical, uint8_t horizontal,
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

}  // namespace

void Start(trace::Where where) {
  KeptMenu = MenuRecord{};
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] { trace::Record(where, "barmenu::Start"); });
}

void BarMenu(uint8_t highlight, uint8_t normal, const std::string& fileName, int16_t& choice,
             trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return Choose(highlight, normal, fileName, choice);
  trace::Call call(where, "BarMenu", {highlight, normal, trace::Text(fileName), choice});
  Choose(highlight, normal, fileName, choice);
  call.Return(std::to_string(choice));
}

void EndForEmptyMenu(const std::string& fileName, trace::Where where) {
  if (!trace::On(where)) [[likely]]
    EndEmpty(fileName);
  trace::Call call(where, "EndForEmptyMenu", {trace::Text(fileName)});
  EndEmpty(fileName);
}

void DrawFrame(int left, int top, int right, int bottom, uint8_t vertical, uint8_t horizontal,
               int verticalColor, int horizontalColor, trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return Frame(left, top, right, bottom, vertical, horizontal, verticalColor, horizontalColor);
  trace::Call call(where, "DrawFrame",
                   {left, top, right, bottom, trace::Char(vertical), trace::Char(horizontal),
                    verticalColor, horizontalColor});
  Frame(left, top, right, bottom, vertical, horizontal, verticalColor, horizontalColor);
  call.Return();
}

}  // namespace barmenu
