// The attribute changer: one attribute byte for every cell of a stored mask or of a
// rectangle of it, saved under the mask's own name or a new one.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "masks/masks.h"
#include "programs/pinsel/pinsel.h"
#include "programs/pinsel/saving.h"
#include "prompts/prompts.h"

namespace pinsel {

namespace {

constexpr int kMaxNameLength = 12;
constexpr std::string_view kNamePreset = "x.mas";
constexpr uint8_t kEsc = console::kKeyEsc;
// A name field holding only Esc when Enter is pressed gives the pass up; Esc among other
// characters is part of a file name like any other.
constexpr char kEscOnlyText[] = {static_cast<char>(kEsc), '\0'};
constexpr std::string_view kEscOnly(kEscOnlyText, 1);

constexpr int kLowestAttribute = 0;
constexpr int kHighestAttribute = 255;

// The area answers: '1' the whole screen, '2' a rectangle asked for next.
constexpr uint8_t kRectangle = '2';

constexpr std::string_view kTitle =
    "\x8E"
    "nderung von Bildschirm-Attributen auf Bildschirm-Masken";
constexpr std::string_view kTitleRule = "--------------------------------------------------------";
static_assert(kTitleRule.size() == kTitle.size(), "the rule is as long as the title");

// Code page 437: \x81 "ü", \xE1 "ß". The blanks at the end of the fifth line belong to it.
constexpr std::string_view kAttributeList[] = {
    " ATTRIBUT-LISTE",
    " 1 dunkelblau ,  2 dunkelgr\x81"
    "n,   3 hellblau,     4 dunkelrot",
    " 5 magenta    ,  6 braun      ,  7 grau    ,     8 schwarz",
    " 9 leucht-blau, 10 leucht-gr\x81"
    "n, 11 leucht-blau, 12 leucht-rot",
    "13 magenta    , 14 gelb       , 15 wei\xE1"
    "       ",
    "17 ff. blinken mit Farbe      ,143 hell und blinken   usw.",
};

struct Position {
  int col;
  int row;
};

Position Cursor() {
  return {console::WhereX(), console::WhereY()};
}

// Back to the place of a question for another try: what the last try left on the row
// is wiped, so the answer shown is the one typed now.
void AskAgainAt(Position p) {
  console::GotoXY(p.col, p.row);
  console::ClearEol();
}

bool IsYes(uint8_t answer) {
  return answer == 'j' || answer == 'J';
}

bool IsNo(uint8_t answer) {
  return answer == 'n' || answer == 'N';
}

// A range of columns or rows: two numbers asked on one row, again until both lie within
// 1..last and the second is not below the first.
struct Range {
  int16_t first = 1;
  int16_t last = 1;
};

Range AskRange(Position at, std::string_view label, std::string_view from, std::string_view to,
               int highest) {
  Range r;
  do {
    AskAgainAt(at);
    console::WriteText(label);
    console::WriteText(from);
    prompts::PromptInteger(r.first);
    console::WriteText(to);
    prompts::PromptInteger(r.last);
  } while (r.first < 1 || r.first > highest || r.last < 1 || r.last > highest || r.last < r.first);
  return r;
}

// One pass of the changer; returns early, writing nothing, where the user gives up.
void ChangeOneMask() {
  console::ClearScreen();
  masks::ListMaskFiles();
  console::WriteLine();
  console::WriteLine();
  // The listing clears the screen first, so the title goes under the list: the user
  // sees it with the first question, on the page that would otherwise look just like
  // the one of "show a mask".
  console::WriteLine(kTitle);
  console::WriteLine(kTitleRule);
  console::WriteLine();

  // An empty name is asked for again in the same place, not where the last answer left
  // the cursor, which would move the question along and off its row.
  const Position maskQuestionAt = Cursor();
  do {
    masks::MaskName = kNamePreset;
    prompts::PromptString(maskQuestionAt.col, maskQuestionAt.row,
                          "Maske zeigen, Maskenname = ", masks::MaskName, kMaxNameLength,
                          prompts::MaskNameChars);
    if (masks::MaskName == kEscOnly) return;
  } while (masks::MaskName.empty());

  bool found = false;
  masks::CheckMaskFile(masks::MaskName, found);
  if (!found) return;
  masks::LoadMask(masks::MaskName);
  console::ReadKey();
  // Only the working copy is changed, so no dialogue text ever reaches the file.
  masks::LoadMaskImage(masks::MaskName, masks::MaskBuffer);
  console::ClearScreen();

  uint8_t keep = '?';
  prompts::PromptChar(1, 1, "Maskenname beibehalten (j,n) = ", keep, prompts::YesNoEscChars);
  if (keep == kEsc) return;
  std::string newName;
  if (IsNo(keep)) {
    // The recoloured mask may replace a mask or make a new file, never turn another file
    // (a menu, a document) into a mask: such a name is refused and asked for again.
    bool refused = false;
    for (;;) {
      newName = kNamePreset;
      prompts::PromptString(1, 3, "Neuer Maskenname             = ", newName, kMaxNameLength,
                            prompts::MaskNameChars);
      if (newName == kEscOnly) return;
      if (newName.empty()) continue;
      if (MayBecomeMask(newName)) break;
      RefuseName(3);
      refused = true;
    }
    if (refused) {
      // The refusal goes; the cursor stays where the answer left it.
      const int col = console::WhereX(), row = console::WhereY();
      console::GotoXY(1, 4);
      console::ClearEol();
      console::GotoXY(col, row);
    }
  }

  console::WriteLine();
  console::WriteLine();
  for (std::string_view line : kAttributeList) console::WriteLine(line);
  console::WriteLine();
  const Position attributeAt = Cursor();
  int16_t attribute = 0;
  do {
    AskAgainAt(attributeAt);
    console::WriteText("Neues Attribut [0<=Zahl<=255] = ");
    prompts::PromptInteger(attribute);
  } while (attribute < kLowestAttribute || attribute > kHighestAttribute);
  console::WriteLine();
  console::WriteLine();

  uint8_t area = '?';
  prompts::PromptChar(console::WhereX(), console::WhereY(),
                      "\x8E"
                      "ndern: 1:Bildschirm insgesamt;    2: Teilbereich (Rechteck) ",
                      area, prompts::OneTwoEscChars);
  if (area == kEsc) return;
  console::WriteLine();
  console::WriteLine();

  Range columns{1, console::kColumns};
  Range rows{1, console::kRows};
  if (area == kRectangle) {
    columns = AskRange(
        Cursor(), "Spaltenbereich  1..80 :", "     von x = ", "     bis x = ", console::kColumns);
    console::WriteLine();
    rows = AskRange(Cursor(),
                    "Zeilenbereich   1..25 :", "     von y = ", "     bis y = ", console::kRows);
  }

  const auto value = static_cast<uint8_t>(attribute);
  for (int row = rows.first; row <= rows.last; ++row)
    for (int col = columns.first; col <= columns.last; ++col)
      masks::MaskBuffer.cells[row - 1][col - 1].attr = value;

  // What the screen shows now is read back from the file just written.
  const std::string& target = IsYes(keep) ? masks::MaskName : newName;
  masks::SaveMaskImage(target, masks::MaskBuffer);
  masks::LoadMask(target);
}

}  // namespace

void ChangeAttributes() {
  console::TextColor(7);
  console::TextBackground(0);
  uint8_t more = '?';
  do {
    ChangeOneMask();
    more = '?';
    prompts::PromptChar(1, 25, "Weiter (j,n) = ", more, prompts::YesNoChars);
  } while (IsYes(more));
}

}  // namespace pinsel
