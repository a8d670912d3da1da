// pinsel, the mask workshop: its body with the workshop menu, and the three workflows that
// paint and show masks. The attribute changer is in attributes.cpp, the start screen in
// splash.cpp.
#include "programs/pinsel/pinsel.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "barmenu/barmenu.h"
#include "console/console.h"
#include "console/program.h"
#include "masks/masks.h"
#include "programs/pinsel/saving.h"
#include "programs/pinsel/splash.h"
#include "prompts/prompts.h"
#include "viewer/viewer.h"

namespace pinsel {

namespace {

// The workshop's own look: the background picture, the menu over it and the help text.
// The file layer matches names without regard to case, so bild_def.mas is found too.
constexpr std::string_view kBackgroundMask = "bild_def.MAS";
constexpr std::string_view kMenuFile = "bild_def.BAL";
constexpr std::string_view kHelpFile = "bild_def.dok";

constexpr uint8_t kHighlightColor = 10;  // light green
constexpr uint8_t kNormalColor = 15;     // white

// The menu's entries, in the order of the menu file.
constexpr int16_t kEntryHelp = 1;
constexpr int16_t kEntryNewMask = 2;
constexpr int16_t kEntryShowMask = 3;
constexpr int16_t kEntryChangeMask = 4;
constexpr int16_t kEntryAttributes = 5;
constexpr int16_t kEntryExit = 6;
// Never an entry's number: BarMenu leaves it in place only for a menu without entries.
constexpr int16_t kNoChoice = 0;

constexpr int kMaxNameLength = 12;
constexpr std::string_view kNamePreset = "x.mas";

constexpr char kNewMode = 'n';
constexpr char kChangeMode = 'j';

constexpr std::string_view kRule = "----------------------------------------------------";
static_assert(kRule.size() == 52, "the rule under the questions");

}  // namespace

void NewMask() {
  masks::ListMaskFiles();
  console::WriteLine();
  console::WriteLine("Dateiname neu w\x84hlen oder alten Namen eingeben:");
  console::WriteLine();
  const int x = console::WhereX();
  const int y = console::WhereY();
  for (;;) {
    masks::MaskName = kNamePreset;
    prompts::PromptString(x, y,
                          "In welcher Datei wollen Sie das Bild speichern? Name= ", masks::MaskName,
                          kMaxNameLength, prompts::FileNameChars);
    if (masks::MaskName.empty()) continue;
    if (MayBecomeMask(masks::MaskName)) break;
    RefuseName(y);
  }
  masks::PaintMask(kNewMode);
  SaveMaskRescuing(masks::MaskName);
}

void ShowMask() {
  masks::ListMaskFiles();
  console::WriteLine();
  console::WriteLine();
  bool maskFound = false;
  masks::ChooseMask(maskFound);
}

void ChangeMask() {
  masks::ListMaskFiles();
  console::WriteLine();
  console::WriteLine();
  bool maskFound = false;
  masks::ChooseMask(maskFound);
  if (!maskFound) return;

  console::ClearScreen();
  console::WriteLine(kRule);
  console::WriteLine("In welcher Datei wollen Sie das neue Bild speichern?");
  console::WriteLine("Hinweise: Sie k\x94nnen nat\x81rlich auch die alte Datei");
  console::WriteLine(
      "\x81"
      "berschreiben!");
  console::WriteLine(kRule);
  const int x = console::WhereX();
  const int y = console::WhereY();
  std::string newMaskName;
  for (;;) {
    newMaskName = kNamePreset;
    prompts::PromptString(x, y, "Name der Bildschirmdatei = ", newMaskName, kMaxNameLength,
                          prompts::FileNameChars);
    console::WriteLine();
    if (newMaskName.empty()) continue;
    if (MayBecomeMask(newMaskName)) break;
    RefuseName(y);
  }
  console::WriteLine(kRule);
  // Change mode loads the mask MaskName, the one just chosen; only the copy is saved.
  masks::PaintMask(kChangeMode);
  SaveMaskRescuing(newMaskName);
}

void Run() {
  barmenu::Start();
  masks::CheckVideoMode();
  ShowSplash();
  uint8_t answer = 'j';
  while (answer == 'j' || answer == 'J') {
    console::ClearScreen();
    int16_t choice = kNoChoice;
    do {
      // Loaded afresh before every menu, so a workflow may use the whole screen and
      // MaskName as it likes.
      masks::MaskName = kBackgroundMask;
      masks::LoadMask(masks::MaskName);
      const std::string menuFile(kMenuFile);
      choice = kNoChoice;
      barmenu::BarMenu(kHighlightColor, kNormalColor, menuFile, choice);
      // Nothing to choose and no way out: the menu would come again without a key.
      if (choice == kNoChoice) barmenu::EndForEmptyMenu(menuFile);
      console::ClearScreen();
      switch (choice) {
        case kEntryHelp: viewer::ViewText(1, 1, 80, 25, std::string(kHelpFile), ""); break;
        case kEntryNewMask: NewMask(); break;
        case kEntryShowMask: ShowMask(); break;
        case kEntryChangeMask: ChangeMask(); break;
        case kEntryAttributes: ChangeAttributes(); break;
        default: break;  // the exit entry, and entries past it, which do nothing
      }
    } while (choice != kEntryExit);
    console::ClearScreen();
    answer = '?';
    prompts::PromptChar(1, 1, "Weitere Masken bearbeiten (j,n) ? ", answer, prompts::YesNoChars);
  }
  console::Halt(0);
}

}  // namespace pinsel
