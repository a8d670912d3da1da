// The calls holunder's body and its marquee make, with their arguments, their results and
// the lines they stand on: the band's frame, the steps of the texts with their pauses, and
// the line typed at the end.
#include <gtest/gtest.h>

#include "console/program.h"
#include "programs/holunder/holunder.h"
#include "terminal/scripted/scripted_terminal.h"
#include "trace/capture.h"

namespace holunder {
namespace {

TEST(HolunderTrace, TheBandIsDrawnStepByStepThenALineIsRead) {
  scripted::ScriptedTerminal term;
  term.AddKeys("ja\r");
  trace::Capture trace;
  EXPECT_EQ(console::RunProgram(term, holunder::Run), 0);
  // The frame, then the offer's first step and the pause after it.
  EXPECT_EQ(trace.Lines(0, 12), R"(     0 ms  barmenu::Start  [holunder.cpp:52]
     0 ms  ClearScreen  [holunder.cpp:53]
     0 ms  DrawFrame(1, 4, 80, 10, '█', '█', 6, 6)  [holunder.cpp:56]
     0 ms  TextColor(4)  [holunder.cpp:59]
     0 ms  RangeCheck(2, 0, 255) -> 2  [marquee.cpp:25]
     0 ms  RangeCheck(6, 0, 255) -> 6  [marquee.cpp:26]
     0 ms  GotoXY(2, 6)  [marquee.cpp:27]
     0 ms  WriteChar(' ')  [marquee.cpp:28]
     0 ms  WriteText("Sonderangebot --> Parfüm Odiennise --> greifen Sie zu")  [marquee.cpp:29]
     0 ms  WriteLine  [marquee.cpp:30]
     0 ms  RangeCheck(200, 0, 2147483647) -> 200  [marquee.cpp:32]
   200 ms  Delay(200)  [marquee.cpp:31]
)");
  // Nine steps of eight calls for each of the two texts.
  ASSERT_EQ(trace.lines.size(), 4u + 2 * 9 * 8 + 2);
  // The price's last step, then the line typed at the end.
  EXPECT_EQ(trace.Lines(trace.lines.size() - 10, 10),
            R"(  3400 ms  RangeCheck(10, 0, 255) -> 10  [marquee.cpp:25]
  3400 ms  RangeCheck(8, 0, 255) -> 8  [marquee.cpp:26]
  3400 ms  GotoXY(10, 8)  [marquee.cpp:27]
  3400 ms  WriteChar(' ')  [marquee.cpp:28]
  3400 ms  WriteText("Besonders preiswert, nur 8.99 DM")  [marquee.cpp:29]
  3400 ms  WriteLine  [marquee.cpp:30]
  3400 ms  RangeCheck(200, 0, 2147483647) -> 200  [marquee.cpp:32]
  3600 ms  Delay(200)  [marquee.cpp:31]
  3600 ms  TextColor(7)  [holunder.cpp:65]
  3600 ms  ReadLine -> "ja"  [holunder.cpp:66]
)");
}

}  // namespace
}  // namespace holunder
