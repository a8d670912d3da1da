#include "programs/holunder/marquee.h"

#include <limits>

#include "console/console.h"
#include "console/program.h"

namespace holunder {

namespace {

constexpr long kLowestCoordinate = 0;
constexpr long kHighestCoordinate = 255;

}  // namespace

void MoveText(int row, int firstColumn, int lastColumn, std::string text, int pause) {
  if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
  // x never passes 256: the check of that step ends the program first, so lastColumn
  // up to INT_MAX cannot overflow the counter.
  for (int x = firstColumn; x <= lastColumn; ++x) {
    // Checked here rather than left to GotoXY, so the contract holds whatever the console
    // checks, and a bad row, column or pause each reports its own address.
    const int column =
        static_cast<int>(console::RangeCheck(x, kLowestCoordinate, kHighestCoordinate));
    const int y = static_cast<int>(console::RangeCheck(row, kLowestCoordinate, kHighestCoordinate));
    console::GotoXY(column, y);
    console::WriteChar(' ');
    console::WriteText(text);
    console::WriteLine();
    console::Delay(
        static_cast<int>(console::RangeCheck(pause, 0, std::numeric_limits<int>::max())));
  }
}

}  // namespace holunder
