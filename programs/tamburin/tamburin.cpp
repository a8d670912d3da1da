// tamburin: the documentation of the libraries, chosen from a bar menu on a framed
// screen, read in the viewer, until the menu's exit entry.
#include "programs/tamburin/tamburin.h"

#include <string>
#include <string_view>

#include "barmenu/barmenu.h"
#include "console/console.h"
#include "console/files.h"
#include "console/program.h"
#include "viewer/viewer.h"

namespace tamburin {

namespace {

const char* const kDocuments[] = {"ino_u.dok",  "balk_u.dok", "bild_u.dok",
                                  "maus_u.dok", "hilf_u.dok", "a1-32.asc"};
constexpr int kExitEntry = 7;

// 51 characters, columns 8 to 58: the title, the date and the credit.
constexpr std::string_view kTitle = "LESEN VON DOKUMENTATIONEN    3.10.92 Textmodus-Kurs";
// "Menüpunkt auswählen mit ↑ ↓ und <─┘", columns 4 to 38.
constexpr std::string_view kHint = "Men\x81punkt ausw\x84hlen mit \x18 \x19 und <\xc4\xd9";

}  // namespace

void Run() {
  barmenu::Start();
  int16_t choice = 0;
  do {
    console::ClearScreen();
    barmenu::DrawFrame(1, 2, 66, 24, 186, 205, 6, 6);
    console::GotoXY(8, 4);
    console::WriteText(kTitle);
    console::GotoXY(4, 22);
    console::WriteText(kHint);
    const std::string name = "tamburin.bal";
    choice = 0;
    barmenu::BarMenu(4, 3, name, choice);
    if (choice == 0) barmenu::EndForEmptyMenu(name);
    if (choice >= 1 && choice <= 6) viewer::ViewText(1, 1, 80, 25, kDocuments[choice - 1], "");
  } while (choice != kExitEntry);
  console::TextColor(7);
  console::ClearScreen();
}

}  // namespace tamburin
