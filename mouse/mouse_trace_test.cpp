// The mouse library's operations as the trace tells them when a body calls them.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/program.h"
#include "mouse/mouse.h"
#include "terminal/scripted/scripted_terminal.h"
#include "trace/capture.h"

namespace mouse {
namespace {

trace::Where At(int line) {
  return trace::Capture::InBody(line);
}

TEST(MouseTrace, ClicksKeysAndZonesAreToldAsTheyCame) {
  scripted::ScriptedTerminal term;
  term.hasMouse = true;
  console::Start(term);
  trace::Capture trace;
  constexpr int kRight = 2, kLeftAndMiddle = 5;
  Start(At(1));
  DetectMouse(At(2));
  ShowMouse(At(3));
  HideMouse(At(4));
  // Each event comes while the call waits for it; a press comes after the pointer, so the
  // wait does not take it for a button held from before.
  term.AddMouse({0, 4, 2});
  int16_t buttons = 0, column = 0, row = 0;
  ReadMouse(buttons, column, row, At(5));
  term.AddMouse({0, 4, 2});
  term.AddMouse({kRight, 4, 2});
  term.AddMouse({0, 4, 2});
  WaitClickOrKey(At(6));
  HotZone(1, 1, 5, 3, '1', At(7));
  term.AddKeys(scripted::keys::kF1);
  WaitClickOrKey(At(8));
  HotZone(1, 1, 5, 3, console::kKeyF1, At(9));
  term.AddMouse({0, 9, 0});
  term.AddMouse({kLeftAndMiddle, 9, 0});
  WaitClickOrKey(At(10));
  InRect(10, 1, 1, 1, 5, 3, At(11));
  EXPECT_EQ(trace.Text(), R"(     0 ms  mouse::Start  [lesson.cpp:1]
     0 ms  DetectMouse -> 3  [lesson.cpp:2]
     0 ms  ShowMouse  [lesson.cpp:3]
     0 ms  HideMouse  [lesson.cpp:4]
     0 ms  ReadMouse(0, 0, 0) -> 0, 5, 3  [lesson.cpp:5]
     0 ms  WaitClickOrKey -> Klick rechts (5, 3)  [lesson.cpp:6]
     0 ms  HotZone(1, 1, 5, 3, '1') -> true  [lesson.cpp:7]
     0 ms  WaitClickOrKey -> Taste F1  [lesson.cpp:8]
     0 ms  HotZone(1, 1, 5, 3, F1) -> true  [lesson.cpp:9]
     0 ms  WaitClickOrKey -> Klick links+Mitte (10, 1)  [lesson.cpp:10]
     0 ms  InRect(10, 1, 1, 1, 5, 3) -> false  [lesson.cpp:11]
)");
}

}  // namespace
}  // namespace mouse
