// tamburin: die Dokumentation der Bibliotheken lesen. Ein Bildschirm mit
// Rahmen, Titel, Hinweiszeile und einem Balkenmenü; der gewählte Text
// erscheint im Textbetrachter. Das geht so lange, bis im Menü "Ende"
// gewählt wird.
//
// Die Technik: ein Bildschirm wird aus Teilen aufgebaut (Rahmen, Texte an
// festen Stellen, Menü aus einer Datei) und nach jedem Text neu gezeichnet.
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

// Die Texte zu den Menüeinträgen 1 bis 6, in der Reihenfolge des Menüs.
const char* const kDocuments[] = {
    "ino_u.dok",   // 1: Textanzeige und Eingabefelder
    "balk_u.dok",  // 2: Balkenmenüs und Rahmen
    "bild_u.dok",  // 3: Bildschirmmasken und Maleditor
    "maus_u.dok",  // 4: Maus und heiße Zonen
    "hilf_u.dok",  // 5: Hilfsroutinen für die Konsole
    "a1-32.asc",   // 6: Kurzreferenz
};
// Eintrag 7 beendet das Programm.
constexpr int kExitEntry = 7;

// Die Titelzeile, 51 Zeichen lang, Spalte 8 bis 58: der Titel, vier
// Leerzeichen, das Datum und der Name des Kurses. Zwei Texte in
// Anführungszeichen direkt hintereinander sind für C++ ein einziger.
constexpr std::string_view kTitle =
    "LESEN VON DOKUMENTATIONEN    "
    "3.10.92 Textmodus-Kurs";
// Die Hinweiszeile, Spalte 4 bis 38: "Menüpunkt auswählen mit", die
// Pfeile nach oben und unten, dann "und <─┘", das Bild der Enter-Taste.
// Der Bildschirm zeigt Zeichen der Codepage 437, je ein Byte; darum
// stehen diese Zeichen hier als Bytes: \x81 ist ü, \x84 ist ä, \x18 und
// \x19 sind die beiden Pfeile, \xc4 ist ─ und \xd9 ist ┘.
constexpr std::string_view kHint =
    "Men\x81punkt ausw\x84hlen mit "
    "\x18 \x19 und <\xc4\xd9";

}  // namespace

void Run() {
  // Start der Menü-Bibliothek: Sie hat noch kein Menü gelesen. (Ein
  // gelesenes Menü merkt sie sich für den Dateinamen "leer", der es noch
  // einmal zeigt, ohne die Datei zu lesen.)
  barmenu::Start();
  int16_t choice = 0;
  do {
    // Der ganze Bildschirm wird jedes Mal neu aufgebaut, denn der
    // Textbetrachter hat ihn zwischendurch gebraucht.
    console::ClearScreen();
    // Der Rahmen von Spalte 1, Zeile 2 bis Spalte 66, Zeile 24: erst das
    // Zeichen der senkrechten Seiten, ║ (186), dann das der waagrechten,
    // ═ (205), dann ihre Farben, beide braun (6). Ecken gibt es nicht.
    // Danach ist die Schriftfarbe hellgrau, für Titel und Hinweis.
    barmenu::DrawFrame(1, 2, 66, 24, 186, 205, 6, 6);
    console::GotoXY(8, 4);
    console::WriteText(kTitle);
    console::GotoXY(4, 22);
    console::WriteText(kHint);
    // Das Menü steht in der Datei tamburin.bal: die Texte der Einträge
    // und ihre Stellen auf dem Bildschirm. BarMenu bekommt die Farbe des
    // Balkens, rot (4), und die der übrigen Einträge, türkis (3). Gewählt
    // wird mit den Pfeiltasten und Enter; danach steht die Nummer des
    // Eintrags in choice.
    const std::string name = "tamburin.bal";
    choice = 0;
    barmenu::BarMenu(4, 3, name, choice);
    // Ein Menü ohne Einträge lässt keine Wahl und keinen Ausweg: Dann
    // sagt EndForEmptyMenu das, wartet auf eine Taste und beendet das
    // Programm.
    if (choice == 0) barmenu::EndForEmptyMenu(name);
    // Einträge 1 bis 6 zeigen ihren Text auf dem ganzen Bildschirm, ohne
    // Starttext, also von Anfang an. Esc im Betrachter führt zurück.
    if (choice >= 1 && choice <= 6) {
      viewer::ViewText(1, 1, 80, 25, kDocuments[choice - 1], "");
    }
  } while (choice != kExitEntry);
  // Zum Schluss hellgrau (7) und ein leerer Bildschirm.
  console::TextColor(7);
  console::ClearScreen();
}

}  // namespace tamburin
