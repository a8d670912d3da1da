// kastanie: notes on fourteen school subjects, chosen from a bar menu and read in the
// viewer, until the menu's exit entry.
#include "programs/kastanie/kastanie.h"

#include <string>

#include "barmenu/barmenu.h"
#include "console/console.h"
#include "console/files.h"
#include "console/program.h"
#include "viewer/viewer.h"

namespace kastanie {

namespace {

const char* const kDocuments[] = {"Deutsch.dok", "Geschich.dok", "Erdkunde.dok", "Englisch.dok",
                                  "Franz.dok",   "Latein.dok",   "Mathe.dok",    "Physik.dok",
                                  "Chemie.dok",  "Biologie.dok", "Informat.dok", "Musik.dok",
                                  "Kunst.dok",   "Sport.dok"};
constexpr int kExitEntry = 17;

}  // namespace

void Run() {
  barmenu::Start();
  int16_t choice = 0;
  do {
    console::ClearScreen();
    const std::string name = "kastanie.bal";
    choice = 0;
    barmenu::BarMenu(14, 12, name, choice);
    if (choice == 0) barmenu::EndForEmptyMenu(name);
    console::ClearScreen();
    if (choice >= 1 && choice <= 14) viewer::ViewText(1, 1, 80, 25, kDocuments[choice - 1], "");
  } while (choice != kExitEntry);
}

}  // namespace kastanie
