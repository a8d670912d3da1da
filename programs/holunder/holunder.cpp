// holunder: ein Werbeband. Zwei Textzeilen gleiten in einem Rahmen aus
// Vollblöcken nacheinander nach rechts; dann wartet das Programm auf
// Enter. Das Band bleibt nach dem Ende auf dem Bildschirm stehen.
//
// Die Technik: Bewegung durch Schreiben, Warten und Überschreiben.
// MoveText (in marquee.cpp) schreibt bei jedem Schritt ein Leerzeichen
// und dahinter den Text, eine Spalte weiter rechts als beim Schritt
// davor, und wartet dann. Das Leerzeichen überschreibt das erste Zeichen
// des vorigen Schritts, so bleibt hinter dem Text keine Spur.
#include "programs/holunder/holunder.h"

#include <string>
#include <string_view>

#include "barmenu/barmenu.h"
#include "console/console.h"
#include "programs/holunder/marquee.h"

namespace holunder {

namespace {

// Die beiden Werbezeilen, 53 und 32 Zeichen lang. \x81 ist das ü der
// Codepage 437, des Zeichensatzes, den der Bildschirm zeigt. Zwei Texte in
// Anführungszeichen direkt hintereinander sind für C++ ein einziger.
constexpr std::string_view kOffer =
    "Sonderangebot --> Parf\x81m Odiennise "
    "--> greifen Sie zu";
constexpr std::string_view kPrice = "Besonders preiswert, nur 8.99 DM";

// Zeichen und Farben: 219 ist der Vollblock █; die Farbnummern sind die
// von TextColor.
constexpr uint8_t kFullBlock = 219;
constexpr int kBrown = 6;
constexpr int kRed = 4;
constexpr int kLightGrey = 7;

// Die Zeilen, auf denen die Texte laufen, und die Spalten des ersten und
// des letzten Schritts. Der Text steht eine Spalte hinter dem Leerzeichen:
// Beim ersten Schritt beginnt er in Spalte 3, beim letzten in Spalte 11.
constexpr int kOfferRow = 6, kPriceRow = 8;
constexpr int kFirstStep = 2, kLastStep = 10;
// Die Pause nach jedem Schritt in Millisekunden: neun Schritte je Zeile,
// zusammen 18 Pausen, also 3,6 Sekunden Bewegung.
constexpr int kStepMs = 200;

}  // namespace

void Run() {
  // MoveText merkt sich nichts und braucht keinen Start; die Bibliothek
  // mit den Rahmen hat einen.
  barmenu::Start();
  console::ClearScreen();
  // Der Rahmen des Bandes von Spalte 1, Zeile 4 bis Spalte 80, Zeile 10:
  // oben, unten, links und rechts derselbe Vollblock in Braun.
  barmenu::DrawFrame(1, 4, 80, 10, kFullBlock, kFullBlock, kBrown, kBrown);
  // Beide Texte in Rot; die zweite Zeile beginnt erst, wenn die erste
  // stehen geblieben ist.
  console::TextColor(kRed);
  MoveText(kOfferRow, kFirstStep, kLastStep, std::string(kOffer), kStepMs);
  MoveText(kPriceRow, kFirstStep, kLastStep, std::string(kPrice), kStepMs);
  // Nach jedem Schritt beendet MoveText die Zeile; der Cursor steht also
  // in Spalte 1 von Zeile 9, auf dem linken Rand des Rahmens. Was man vor
  // Enter tippt, erscheint dort in Hellgrau.
  console::TextColor(kLightGrey);
  console::ReadLine();
}

}  // namespace holunder
