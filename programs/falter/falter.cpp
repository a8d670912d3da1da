// falter: eine gespeicherte Maske wird zum Menü. Das Programm lädt die
// Maske falter.mas in den Bildschirm. Drei Felder darauf lassen sich mit
// der Maus anklicken oder mit den Ziffern 1, 2 und 3 wählen. Die Nummer
// des gewählten Feldes erscheint in Spalte 23 der Zeile 22, ein "?", wenn
// nichts getroffen wurde. Esc beendet das Programm.
//
// Die Technik: heiße Zonen. Eine heiße Zone ist ein Rechteck auf dem
// Bildschirm mit einer Taste dazu. Das Programm wartet auf ein Ereignis,
// einen Klick oder eine Taste, und fragt dann jede Zone, ob sie gemeint
// war. Was die Felder zeigen, steht allein in der Maske; das Programm
// kennt nur ihre Rechtecke.
#include "programs/falter/falter.h"

#include <cstdint>
#include <iterator>

#include "console/console.h"
#include "console/program.h"
#include "masks/masks.h"
#include "mouse/mouse.h"

namespace falter {

namespace {

// Eine Zone: das Rechteck in Bildschirmzellen, die Ränder gehören dazu,
// und die Taste, die die Zone ebenfalls wählt.
struct Zone {
  int16_t x1, y1, x2, y2;  // Spalte und Zeile oben links, unten rechts
  int16_t key;             // der Zeichencode der Taste, '1' ist 49
};

// Die drei Felder der Maske, in dieser Reihenfolge geprüft. Sie
// überdecken sich nicht und haben verschiedene Tasten, also trifft ein
// Ereignis höchstens eines.
constexpr Zone kZones[] = {
    {7, 7, 21, 9, '1'},
    {49, 9, 62, 11, '2'},
    {13, 13, 21, 15, '3'},
};

// Die Zelle für die Antwort.
constexpr int kAnswerColumn = 23;
constexpr int kAnswerRow = 22;

}  // namespace

void Run() {
  // Start der Maus-Bibliothek: Sie fragt, ob es eine Maus gibt. Ohne Maus
  // gehen die Zifferntasten trotzdem.
  mouse::Start();
  // Nur ein Textbildschirm von 80 x 25 Zeichen taugt für eine Maske;
  // sonst endet das Programm hier mit einer Meldung.
  masks::CheckVideoMode();
  console::ClearScreen();
  // LoadMask kopiert die 4000 Byte der Datei in einem Stück in den
  // Bildschirm: 2000 Zellen zu je einem Zeichen und einem Farbbyte. Fehlt
  // die Datei, bleibt der Bildschirm leer, und die Felder wirken trotzdem.
  masks::MaskName = "falter.mas";
  masks::LoadMask(masks::MaskName);
  do {
    // Warten, bis alle Maustasten losgelassen sind, dann auf einen neuen
    // Klick oder eine Taste. So antwortet eine festgehaltene Maustaste
    // nur einmal.
    mouse::WaitClickOrKey();
    // Jede Zone fragen. Nach einem Klick zählt nur, ob er in ihrem
    // Rechteck liegt, sonst, ob ihre Taste gedrückt wurde. Zone 0 heißt:
    // keine getroffen. std::size(kZones) ist die Zahl der Zonen, 3.
    int zone = 0;
    for (int i = 0; i < static_cast<int>(std::size(kZones)); ++i) {
      const Zone& z = kZones[i];
      if (mouse::HotZone(z.x1, z.y1, z.x2, z.y2, z.key)) zone = i + 1;
    }
    // Die Antwort überschreibt immer dieselbe Zelle.
    console::GotoXY(kAnswerColumn, kAnswerRow);
    if (zone != 0) {
      console::WriteInt(zone);
    } else {
      console::WriteChar('?');
    }
  } while (mouse::LastKey != console::kKeyEsc);
  // Die Maske und die letzte Antwort bleiben auf dem Bildschirm stehen.
  console::Halt(0);
}

}  // namespace falter
