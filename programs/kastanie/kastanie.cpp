// kastanie: Notizen zu vierzehn Schulfächern. Ein Balkenmenü zeigt die
// Fächer; das gewählte Fach erscheint im Textbetrachter. Das geht so
// lange, bis im Menü "Ende" gewählt wird.
//
// Die Technik: ein Balkenmenü, dessen Einträge samt ihren Stellen auf
// dem Bildschirm aus einer Menüdatei kommen. Das Programm selbst kennt
// nur die Nummern der Einträge.
#include "programs/kastanie/kastanie.h"

#include <string>

#include "barmenu/barmenu.h"
#include "console/console.h"
#include "console/files.h"
#include "console/program.h"
#include "viewer/viewer.h"

namespace kastanie {

namespace {

// Die Notizen zu den Menüeinträgen 1 bis 14, in der Reihenfolge des Menüs.
const char* const kDocuments[] = {
    "Deutsch.dok",   //  1: Deutsch
    "Geschich.dok",  //  2: Geschichte
    "Erdkunde.dok",  //  3: Erdkunde
    "Englisch.dok",  //  4: Englisch
    "Franz.dok",     //  5: Französisch
    "Latein.dok",    //  6: Latein
    "Mathe.dok",     //  7: Mathematik
    "Physik.dok",    //  8: Physik
    "Chemie.dok",    //  9: Chemie
    "Biologie.dok",  // 10: Biologie
    "Informat.dok",  // 11: Informatik
    "Musik.dok",     // 12: Musik
    "Kunst.dok",     // 13: Kunst
    "Sport.dok",     // 14: Sport
};
// Die Einträge 15 ("Zurück zum Anfang") und 16 ("Menü neu laden") zeigen
// keinen Text: Das Menü kommt sofort wieder, frisch aus der Datei gelesen
// und mit dem Balken auf Eintrag 1. Eintrag 17 beendet das Programm.
constexpr int kExitEntry = 17;

}  // namespace

void Run() {
  // Start der Menü-Bibliothek: Sie hat noch kein Menü gelesen. (Ein
  // gelesenes Menü merkt sie sich für den Dateinamen "leer", der es noch
  // einmal zeigt, ohne die Datei zu lesen.)
  barmenu::Start();
  int16_t choice = 0;
  do {
    console::ClearScreen();
    // Die Menüdatei wird bei jedem Durchgang neu gelesen; eine geänderte
    // Datei gilt also schon beim nächsten Mal. BarMenu bekommt die Farbe
    // des Balkens, gelb (14), und die der übrigen Einträge, hellrot (12).
    // Der Balken beginnt auf Eintrag 1; nach Enter steht die Nummer des
    // gewählten Eintrags in choice.
    const std::string name = "kastanie.bal";
    choice = 0;
    barmenu::BarMenu(14, 12, name, choice);
    // Ein Menü ohne Einträge lässt keine Wahl und keinen Ausweg: Dann
    // sagt EndForEmptyMenu das, wartet auf eine Taste und beendet das
    // Programm.
    if (choice == 0) barmenu::EndForEmptyMenu(name);
    console::ClearScreen();
    // Einträge 1 bis 14 zeigen ihre Notizen auf dem ganzen Bildschirm,
    // ohne Starttext, also von Anfang an. Esc im Betrachter führt zurück.
    if (choice >= 1 && choice <= 14) {
      viewer::ViewText(1, 1, 80, 25, kDocuments[choice - 1], "");
    }
  } while (choice != kExitEntry);
  // Der Bildschirm bleibt leer; die Schriftfarbe bleibt, wie das Menü
  // sie gelassen hat.
}

}  // namespace kastanie
