// anemonen: Quelltexte lesen. Das Programm zeigt, welche Quelltexte es
// gibt, fragt in einem Eingabefeld mit fester Vorlage nach einem Namen,
// nimmt nur bekannte Namen an und zeigt die Datei im Textbetrachter.
// Danach fragt es, ob es weitergehen soll.
//
// Die Technik: ein Eingabefeld mit Vorlage. Das Feld gibt den Aufbau des
// Namens vor; der Benutzer tippt nur über die freien Stellen.
#include "programs/anemonen/anemonen.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/program.h"
#include "prompts/prompts.h"
#include "viewer/viewer.h"

namespace anemonen {

namespace {

// Die drei Zeilen oben auf dem Bildschirm. Der Bildschirm kennt nur die
// Zeichen der Codepage 437; darin ist \x94 das ö von "können".
const char* const kListing[] = {
    "Sie k\x94nnen folgende Quelldateien lesen:",
    "TAMBURIN.PAS, FALTER.PAS, KASTANIE.PAS, HOLUNDER.PAS",
    "FLIEDERS.PAS, ANEMONEN.PAS",
};

// Die Vorlage: acht Leerzeichen für den Namen, dann ".PAS". Weil das Feld
// überschreibt statt einzufügen, schiebt das Tippen den Punkt nicht weiter:
// Er bleibt an Stelle 9, solange man nur die acht Leerstellen überschreibt.
const std::string kTemplate = "        .PAS";
constexpr int kNameLength = 12;

// Die angenommenen Namen, jeder genau 12 Zeichen lang, so wie die Vorlage
// sie liefert: Ist der Name kürzer als acht Buchstaben, bleiben Leerzeichen
// vor dem Punkt ("FALTER  .PAS"). ROSMARIN.PAS steht in keiner Liste auf
// dem Bildschirm und hat kein Programm, wird aber trotzdem angenommen.
const char* const kAccepted[] = {
    "TAMBURIN.PAS", "FALTER  .PAS", "KASTANIE.PAS", "HOLUNDER.PAS",
    "FLIEDERS.PAS", "ROSMARIN.PAS", "ANEMONEN.PAS",
};

// Macht aus a bis z große Buchstaben. Klein- und Großbuchstaben stehen im
// Zeichensatz je in einer Reihe, mit demselben Abstand für jeden
// Buchstaben. Alles andere bleibt, wie es ist, auch die Umlaute: ihre
// Bytes in der Codepage 437 liegen nicht zwischen a und z.
std::string UpperCased(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

// Ob der Name in der Liste steht; verglichen wird der ganze Name mit
// allen 12 Zeichen. std::any_of ruft die kleine Funktion in [&](...) {}
// für einen Eintrag der Liste nach dem anderen auf, bis sie für einen
// davon "gleich" meldet.
bool Accepted(const std::string& name) {
  return std::any_of(std::begin(kAccepted), std::end(kAccepted),
                     [&](const char* a) { return name == a; });
}

// Fragt so lange, bis ein angenommener Name getippt ist. Ein falscher
// Name bringt ohne Meldung die leere Vorlage zurück, im selben Feld.
std::string AskName() {
  std::string name;
  do {
    // Jede Runde beginnt wieder mit der leeren Vorlage.
    name = kTemplate;
    // Das Feld steht in Zeile 10 hinter "Dateiname = ", also ab Spalte
    // 13. Erlaubt sind alle Zeichen vom Leerzeichen bis zum Zeichen 127;
    // andere Tasten nimmt das Feld nicht an.
    const prompts::CharSet& allowed = prompts::TemplateChars;
    prompts::PromptString(1, 10, "Dateiname = ", name, kNameLength, allowed);
    name = UpperCased(name);
    // Den Namen am Anfang von Zeile 11 zeigen. ClearEol löscht den Rest
    // der Zeile: Ein kürzerer Name soll nicht das Ende eines längeren
    // Namens von vorher stehen lassen.
    console::WriteLine();
    console::WriteText(name);
    console::ClearEol();
    // In Zeile 12 erscheint, was bis zum nächsten Enter getippt wird;
    // auch hier darf nichts von der letzten Runde stehen bleiben.
    console::WriteLine();
    console::ClearEol();
    // Der Name bleibt zu lesen, bis Enter gedrückt wird.
    console::ReadLine();
  } while (!Accepted(name));
  return name;
}

}  // namespace

void Run() {
  console::ClearScreen();
  // Die Antwort auf die Frage "Weiter (j,n)", ein Zeichen. Sie beginnt
  // mit "j", damit die Schleife beim ersten Mal läuft.
  uint8_t answer = 'j';
  while (answer == 'j' || answer == 'J') {
    console::ClearScreen();
    for (const char* line : kListing) console::WriteLine(line);
    const std::string name = AskName();
    // Der Textbetrachter bekommt den ganzen Bildschirm (Spalte 1, Zeile 1
    // bis Spalte 80, Zeile 25) und keinen Starttext: Die Datei wird von
    // Anfang an gezeigt. Fehlt sie, meldet er das selbst.
    viewer::ViewText(1, 1, 80, 25, name, "");
    console::ClearScreen();
    // Im Feld steht zuerst "?". PromptChar liest Tasten, bis eine davon
    // j, J, n oder N ist; mit j oder J geht es wieder von vorn los.
    answer = '?';
    const prompts::CharSet& yesNo = prompts::YesNoChars;
    prompts::PromptChar(1, 25, " Weiter (j,n) = ", answer, yesNo);
  }
  // Halt beendet das Programm mit dem Rückgabewert 0.
  console::Halt(0);
}

}  // namespace anemonen
