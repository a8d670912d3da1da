#include "programs/falter/falter.h"

#include <cstdint>
#include <iterator>

#include "console/console.h"
#include "console/program.h"
#include "masks/masks.h"
#include "mouse/mouse.h"

namespace falter {

namespace {

struct Zone {
  int16_t x1, y1, x2, y2;  // screen cells, bounds included
  int16_t key;             // the key code that chooses the zone as well
};

// The three fields of the mask, tested in this order; they do not overlap and their keys
// differ, so at most one is chosen.
constexpr Zone kZones[] = {
    {7, 7, 21, 9, '1'},
    {49, 9, 62, 11, '2'},
    {13, 13, 21, 15, '3'},
};

constexpr int kAnswerColumn = 23;
constexpr int kAnswerRow = 22;

}  // namespace

void Run() {
  mouse::Start();
  masks::CheckVideoMode();
  console::ClearScreen();
  masks::MaskName = "falter.mas";
  masks::LoadMask(masks::MaskName);
  do {
    mouse::WaitClickOrKey();
    int zone = 0;
    for (int i = 0; i < static_cast<int>(std::size(kZones)); ++i) {
      const Zone& z = kZones[i];
      if (mouse::HotZone(z.x1, z.y1, z.x2, z.y2, z.key)) zone = i + 1;
    }
    console::GotoXY(kAnswerColumn, kAnswerRow);
    if (zone != 0) {
      console::WriteInt(zone);
    } else {
      console::WriteChar('?');
    }
  } while (mouse::LastKey != console::kKeyEsc);
  console::Halt(0);
}

}  // namespace falter
