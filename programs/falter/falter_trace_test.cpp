// The calls falter's body makes, in order, with their arguments, their results and the
// lines they stand on: for a digit key, a click and Esc.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/program.h"
#include "programs/falter/falter.h"
#include "terminal/scripted/scripted_terminal.h"
#include "trace/capture.h"

namespace falter {
namespace {

// The button value in a mouse event, whose other two numbers are column and row counted from 0.
constexpr int kLeft = 1;

// What every run starts with.
const std::string kStart = R"(     0 ms  mouse::Start  [falter.cpp:51]
     0 ms  CheckVideoMode  [falter.cpp:54]
     0 ms  ClearScreen  [falter.cpp:55]
     0 ms  LoadMask("falter.mas")  [falter.cpp:60]
)";

// Compares the full trace of a run for each kind of event. The expected texts contain the line
// numbers of falter.cpp, so moving a call there means changing them here, in kStart too.
TEST(FalterTrace, EachEventIsAnsweredCallByCall) {
  struct Case {
    const char* what;
    // Fills the terminal made for this case, before the program starts.
    std::function<void(scripted::ScriptedTerminal&)> script;
    std::string trace;  // after kStart
  };
  const Case cases[] = {
      {"a digit", [](scripted::ScriptedTerminal& t) { t.AddKeys("2"); },
       R"(     0 ms  WaitClickOrKey -> Taste '2'  [falter.cpp:65]
     0 ms  HotZone(7, 7, 21, 9, '1') -> false  [falter.cpp:72]
     0 ms  HotZone(49, 9, 62, 11, '2') -> true  [falter.cpp:72]
     0 ms  HotZone(13, 13, 21, 15, '3') -> false  [falter.cpp:72]
     0 ms  GotoXY(23, 22)  [falter.cpp:75]
     0 ms  WriteInt(2)  [falter.cpp:77]
     0 ms  WaitClickOrKey -> abgebrochen  [falter.cpp:65]
)"},
      {"a click on (15, 14) in zone 3",
       [](scripted::ScriptedTerminal& t) {
         // Column 14 and row 13 from 0 are (15, 14) on the screen, inside zone 3, which spans
         // columns 13 to 21 and rows 13 to 15. The event without a button comes first, so the
         // press counts as new and not as held from before.
         t.AddMouse({0, 14, 13});
         t.AddMouse({kLeft, 14, 13});
         t.AddMouse({0, 14, 13});
       },
       R"(     0 ms  WaitClickOrKey -> Klick (15, 14)  [falter.cpp:65]
     0 ms  HotZone(7, 7, 21, 9, '1') -> false  [falter.cpp:72]
     0 ms  HotZone(49, 9, 62, 11, '2') -> false  [falter.cpp:72]
     0 ms  HotZone(13, 13, 21, 15, '3') -> true  [falter.cpp:72]
     0 ms  GotoXY(23, 22)  [falter.cpp:75]
     0 ms  WriteInt(3)  [falter.cpp:77]
     0 ms  WaitClickOrKey -> abgebrochen  [falter.cpp:65]
)"},
      {"a click beside the zones with a key in the same poll",
       [](scripted::ScriptedTerminal& t) {
         t.AddMouse({0, 69, 2});
         t.AddMouse({kLeft, 69, 2});
         // Key '1' alone would choose zone 1. With a click in the same event only the position
         // counts, and (70, 3) lies in no zone, so the answer is "?".
         t.AddKeys("1");
       },
       R"(     0 ms  WaitClickOrKey -> Klick (70, 3), Taste '1'  [falter.cpp:65]
     0 ms  HotZone(7, 7, 21, 9, '1') -> false  [falter.cpp:72]
     0 ms  HotZone(49, 9, 62, 11, '2') -> false  [falter.cpp:72]
     0 ms  HotZone(13, 13, 21, 15, '3') -> false  [falter.cpp:72]
     0 ms  GotoXY(23, 22)  [falter.cpp:75]
     0 ms  WriteChar('?')  [falter.cpp:79]
     0 ms  WaitClickOrKey -> abgebrochen  [falter.cpp:65]
)"},
      {"Esc", [](scripted::ScriptedTerminal& t) { t.AddKeys(scripted::keys::kEsc); },
       R"(     0 ms  WaitClickOrKey -> Taste Esc  [falter.cpp:65]
     0 ms  HotZone(7, 7, 21, 9, '1') -> false  [falter.cpp:72]
     0 ms  HotZone(49, 9, 62, 11, '2') -> false  [falter.cpp:72]
     0 ms  HotZone(13, 13, 21, 15, '3') -> false  [falter.cpp:72]
     0 ms  GotoXY(23, 22)  [falter.cpp:75]
     0 ms  WriteChar('?')  [falter.cpp:79]
     0 ms  Halt(0) -> Programmende  [falter.cpp:83]
)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    scripted::TestFolder folder;
    scripted::ScriptedTerminal term;
    term.hasMouse = true;
    c.script(term);
    // Must exist before the program starts, or the first calls would be absent from the text.
    trace::Capture trace;
    // Only the Esc case returns through Halt. In the others the script runs out inside
    // WaitClickOrKey, which the trace tells as "abgebrochen".
    try {
      console::RunProgram(term, falter::Run);
    } catch (const scripted::ScriptExhausted&) {
      // the program waits for the next event
    }
    EXPECT_EQ(trace.Text(), kStart + c.trace);
  }
}

// No mouse is set here, so this run also shows that the digit keys work without one.
TEST(FalterTrace, NobodyWatchingTellsNothingAndTheProgramRunsAsEver) {
  scripted::TestFolder folder;
  scripted::ScriptedTerminal term;
  term.AddKeys("3");
  term.AddKeys(scripted::keys::kEsc);
  std::vector<std::string> told;
  {
    trace::Capture trace;
    // Takes away the watcher that the capture has just set up, so its lines must stay empty during
    // the run.
    trace::Watch(nullptr);
    EXPECT_EQ(console::RunProgram(term, falter::Run), 0);
    // Copied out because the capture ends with this block.
    told = trace.lines;
  }
  EXPECT_TRUE(told.empty());
  // Row 22, column 23 counted from 0. The 3 written first is gone: Esc matches no zone, and its
  // "?" goes into the same cell before the loop ends.
  EXPECT_EQ(console::Screen().cells[21][22].ch, '?');
}

}  // namespace
}  // namespace falter
