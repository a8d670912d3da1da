// The calls anemonen's body makes, with their arguments, their results and the lines they
// stand on: a name typed into the template, checked, shown in the viewer, and the question
// whether to go on.
#include <gtest/gtest.h>

#include "console/program.h"
#include "programs/anemonen/anemonen.h"
#include "terminal/scripted/scripted_terminal.h"
#include "trace/capture.h"

namespace anemonen {
namespace {

TEST(AnemonenTrace, ANameIsTypedCheckedShownAndTheQuestionAnswered) {
  scripted::TestFolder folder;
  // The name over the template's blanks, Enter; Enter after the echo; a key for the viewer's
  // message (the source is not in the folder); n.
  scripted::ScriptedTerminal term("falter\r\rxn");
  trace::Capture trace;
  EXPECT_EQ(console::RunProgram(term, anemonen::Run), 0);
  EXPECT_EQ(trace.Text(), R"(     0 ms  ClearScreen  [anemonen.cpp:98]
     0 ms  ClearScreen  [anemonen.cpp:103]
     0 ms  WriteLine("Sie können folgende Quelldateien lesen:")  [anemonen.cpp:104]
     0 ms  WriteLine("TAMBURIN.PAS, FALTER.PAS, KASTANIE.PAS, HOLUNDER.PAS")  [anemonen.cpp:104]
     0 ms  WriteLine("FLIEDERS.PAS, ANEMONEN.PAS")  [anemonen.cpp:104]
     0 ms  PromptString(1, 10, "Dateiname = ", "        .PAS", 12, TemplateChars) -> "falter  .PAS"  [anemonen.cpp:77]
     0 ms  WriteLine  [anemonen.cpp:82]
     0 ms  WriteText("FALTER  .PAS")  [anemonen.cpp:83]
     0 ms  ClearEol  [anemonen.cpp:84]
     0 ms  WriteLine  [anemonen.cpp:87]
     0 ms  ClearEol  [anemonen.cpp:88]
     0 ms  ReadLine -> ""  [anemonen.cpp:90]
     0 ms  ViewText(1, 1, 80, 25, "FALTER  .PAS", "")  [anemonen.cpp:109]
     0 ms  ClearScreen  [anemonen.cpp:110]
     0 ms  PromptChar(1, 25, " Weiter (j,n) = ", '?', YesNoChars) -> 'n'  [anemonen.cpp:115]
     0 ms  Halt(0) -> Programmende  [anemonen.cpp:118]
)");
}

}  // namespace
}  // namespace anemonen
