// The painting editor: the user paints a mask straight onto the screen with typed
// characters, cursor keys, the row-shifting keys and quick drawing, until F1.
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "masks/masks.h"

namespace masks {
namespace {

using console::ScreenCell;

// The cells the cursor may stand on: columns 1..80 of rows 1..24. Row 25 is the status
// row and is never painted.
constexpr int kLastDrawRow = 24;
constexpr int kStatusRow = 25;
// Typed characters land only up to column 79; quick drawing and the shifts reach 80.
constexpr int kLastTypedColumn = 79;
constexpr int kHintColumn = 45;

// No extended key read yet in this call: quick drawing then stays in its cell. No real
// key has scan code 0.
constexpr uint8_t kNoExtendedKey = 0;
constexpr uint8_t kQuickDraw = '#';
constexpr uint8_t kBlank = ' ';

constexpr std::string_view kEquals = "======================================================";
static_assert(kEquals.size() == 54);

// The introduction page, one line end after each row. Code page 437: \x94 is "ö".
constexpr std::string_view kIntroduction[] = {
    kEquals,
    "Sie k\x94nnen nun den Bildschirm-Inhalt durch \"Malen\" mit",
    "Hilfe der Tasten oder Alt-Codes und Cursorbewegungen",
    "erstellen.",
    "",
    "Der Zeichenbereich: Spalten [1..80], Zeilen [1..24]",
    kEquals,
    "",
    "Hinweis zur \"Schnellzeichnung\":",
    "",
    " 1) Mit Cursortaste Richtung bestimmen",
    " 2) # eingeben      (nicht sichtbar)",
    " 3) Anzahl eingeben (nicht sichtbar)",
    " 4) Zeichen eingeben",
    "",
    kEquals,
    "Zeichnung beenden mit der F1-Taste!",
    kEquals,
};

constexpr std::string_view kHint = "Ende der Zeichnung --> F1-Taste";

struct Position {
  int col;
  int row;
};

bool InDrawingArea(Position p) {
  return p.col >= 1 && p.col <= console::kColumns && p.row >= 1 && p.row <= kLastDrawRow;
}

// The position display in columns 1..22 of the status row, then the console cursor back
// at the painting position, where the next character goes.
void ShowPosition(Position p) {
  console::GotoXY(1, kStatusRow);
  console::WriteText("(Spalte,Zeile)=(");
  console::WriteInt(p.col, 2);
  console::WriteText(",");
  console::WriteInt(p.row, 2);
  console::WriteText(")");
  console::GotoXY(p.col, p.row);
}

ScreenCell* Row(int row) {
  return ScreenMemory().cells[row - 1];
}

// Takes the cell of column `col` out of the row: the cells right of it move one place
// left, and column 80 keeps its attribute with a blank character. Whole cells move, so
// the painted colours go with their characters.
void RemoveCell(int row, int col) {
  ScreenCell* cells = Row(row);
  for (int c = col; c < console::kColumns; ++c) cells[c - 1] = cells[c];
  cells[console::kColumns - 1].ch = kBlank;
}

// Opens a blank in column `col`: the cells from there to column 79 move one place right,
// the one in column 80 is lost, and the opened cell keeps its attribute.
void InsertBlank(int row, int col) {
  ScreenCell* cells = Row(row);
  for (int c = console::kColumns; c > col; --c) cells[c - 1] = cells[c - 2];
  cells[col - 1].ch = kBlank;
}

// Applies a key's move or shift to the position. A move may leave the drawing area; the
// caller then takes it back.
void ApplyKey(uint8_t key, uint8_t scan, Position& p) {
  switch (key) {
    case console::kKeyEnter: p = {1, p.row + 1}; return;
    case console::kKeyBackspace:
      if (p.col > 1) RemoveCell(p.row, p.col - 1);
      --p.col;
      return;
    case 0: break;
    default: return;
  }
  switch (scan) {
    case console::kScanUp: --p.row; break;
    case console::kScanDown: ++p.row; break;
    case console::kScanLeft: --p.col; break;
    case console::kScanRight: ++p.col; break;
    case console::kScanHome: p.col = 1; break;
    case console::kScanEnd: p.col = console::kColumns; break;
    case terminal::kScanInsert: InsertBlank(p.row, p.col); break;
    case terminal::kScanDelete: RemoveCell(p.row, p.col); break;
    default: break;
  }
}

// One step of quick drawing in the direction of the last extended key; any key other
// than the four cursor keys draws into the same cell again.
Position Step(Position p, uint8_t direction) {
  switch (direction) {
    case console::kScanUp: return {p.col, p.row - 1};
    case console::kScanDown: return {p.col, p.row + 1};
    case console::kScanLeft: return {p.col - 1, p.row};
    case console::kScanRight: return {p.col + 1, p.row};
    default: return p;
  }
}

// After "#": a count 1..9 (other bytes before it are dropped) and a fill character, then
// the character that many times along `direction`, neither "#" nor the count shown.
// Returns false when a step would leave the drawing area: the rest is dropped, what is
// drawn stays, and the caller puts the cursor back where "#" was typed.
bool QuickDraw(Position& p, uint8_t direction) {
  uint8_t digit = console::ReadKey();
  while (digit < '1' || digit > '9') digit = console::ReadKey();
  const uint8_t fill = console::ReadKey();
  for (int i = 0; i < digit - '0'; ++i) {
    console::WriteChar(fill);
    p = Step(p, direction);
    if (!InDrawingArea(p)) return false;
    ShowPosition(p);
  }
  return true;
}

// Ctrl-C, Ctrl-Z and Ctrl-\ come as keys for as long as it lives, on every way out too:
// in the editor they are bytes to paint, where as signals they would throw the picture
// away.
class SignalKeysAsInput {
 public:
  SignalKeysAsInput() { console::SetSignalKeysAsInput(true); }
  ~SignalKeysAsInput() { console::SetSignalKeysAsInput(false); }
  SignalKeysAsInput(const SignalKeysAsInput&) = delete;
  SignalKeysAsInput& operator=(const SignalKeysAsInput&) = delete;
};

void Paint(char mode) {
  const SignalKeysAsInput signalKeys;
  console::ClearScreen();
  for (std::string_view line : kIntroduction) console::WriteLine(line);
  // One key ends the page, an extended key with its scan code, which would otherwise be
  // painted as the first character.
  if (console::ReadKey() == 0) console::ReadKey();

  console::ClearScreen();
  // The caller has just found the mask there: if it has gone meanwhile, a cleared screen
  // would be painted on and saved in its place.
  if (mode == 'j' || mode == 'J') LoadMaskOrEnd(MaskName);
  console::GotoXY(kHintColumn, kStatusRow);
  console::WriteText(kHint);

  Position p{1, 1};
  uint8_t lastScan = kNoExtendedKey;
  for (;;) {
    const Position start = p;
    ShowPosition(p);
    const uint8_t key = console::ReadKey();
    uint8_t scan = 0;
    if (key == 0) {
      scan = console::ReadKey();
      lastScan = scan;
    }
    ApplyKey(key, scan, p);
    if (!InDrawingArea(p)) {
      p = start;  // refused: the key has no further effect
      continue;
    }
    ShowPosition(p);
    if (key == kQuickDraw) {
      if (!QuickDraw(p, lastScan)) {
        p = start;
        continue;
      }
    } else if (key != 0 && key != console::kKeyBackspace && key != console::kKeyEnter) {
      if (p.col > kLastTypedColumn) continue;  // column 80 takes no typed character
      // Through the console, so control bytes keep their meaning (7 rings, 10 goes
      // down) and leave no character; the column advances all the same.
      console::WriteChar(key);
      ++p.col;
    }
    if (key == 0 && scan == console::kScanF1) break;
  }

  // Not column 80: writing the last cell through the console would move the cursor past
  // the end of the screen and scroll it up a row.
  console::GotoXY(1, kStatusRow);
  for (int c = 1; c < console::kColumns; ++c) console::WriteChar(kBlank);
}

}  // namespace

void PaintMask(char mode, trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return Paint(mode);
  trace::Call call(where, "PaintMask", {trace::Char(static_cast<uint8_t>(mode))});
  Paint(mode);
  call.Return();
}

}  // namespace masks
