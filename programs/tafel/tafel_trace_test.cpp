// The one call tafel's body makes: the teacher's notes shown in the viewer.
#include <gtest/gtest.h>

#include "console/program.h"
#include "programs/tafel/tafel.h"
#include "terminal/scripted/scripted_terminal.h"
#include "trace/capture.h"

namespace tafel {
namespace {

TEST(TafelTrace, TheNotesAreShownInTheViewer) {
  scripted::TestFolder folder;
  // No notes in the folder: the viewer says so and waits for a key.
  scripted::ScriptedTerminal term("x");
  trace::Capture trace;
  EXPECT_EQ(console::RunProgram(term, tafel::Run), 0);
  EXPECT_EQ(trace.Text(), R"(     0 ms  ViewText(1, 1, 80, 25, "lehrer-1.asc", "")  [tafel.cpp:9]
)");
}

}  // namespace
}  // namespace tafel
