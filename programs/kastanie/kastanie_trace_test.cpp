// The calls kastanie's body makes, with their arguments, their results and the lines they
// stand on: a subject chosen and read, the exit chosen; a menu file without entries.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "barmenu/barmenu.h"
#include "console/program.h"
#include "programs/kastanie/kastanie.h"
#include "terminal/scripted/scripted_terminal.h"
#include "trace/capture.h"

namespace kastanie {
namespace {

void WriteMenu(int entries) {
  std::ofstream out("kastanie.bal", std::ios::binary);
  if (entries == 0) return;  // no record at all
  barmenu::MenuRecord menu;
  for (int k = 1; k <= entries; ++k) menurecord::SetEntry(menu, k, 10, 2 + k, "Fach");
  uint8_t bytes[barmenu::kRecordSize];
  menurecord::EncodeRecord(menu, bytes);
  out.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(KastanieTrace, ASubjectIsReadThenTheExitIsChosen) {
  scripted::TestFolder folder;
  WriteMenu(17);
  std::ofstream("Geschich.dok") << "Geschichte\r\n";
  using scripted::keys::kDown;
  using scripted::keys::kEsc;
  using scripted::keys::kUp;
  // Entry 2, a line down in its text and back to the menu; up from entry 1 to the exit.
  scripted::ScriptedTerminal term(kDown + "\r" + kDown + kEsc + kUp + "\r");
  trace::Capture trace;
  EXPECT_EQ(console::RunProgram(term, kastanie::Run), 0);
  EXPECT_EQ(trace.Text(), R"(     0 ms  barmenu::Start  [kastanie.cpp:50]
     0 ms  ClearScreen  [kastanie.cpp:53]
     0 ms  BarMenu(14, 12, "kastanie.bal", 0) -> 2  [kastanie.cpp:61]
     0 ms  ClearScreen  [kastanie.cpp:66]
     0 ms  ViewText(1, 1, 80, 25, "Geschich.dok", "")  [kastanie.cpp:70]
     0 ms  ClearScreen  [kastanie.cpp:53]
     0 ms  BarMenu(14, 12, "kastanie.bal", 0) -> 17  [kastanie.cpp:61]
     0 ms  ClearScreen  [kastanie.cpp:66]
)");
}

TEST(KastanieTrace, AMenuWithoutEntriesEndsTheProgramInTheCallThatSaysSo) {
  scripted::TestFolder folder;
  WriteMenu(0);
  scripted::ScriptedTerminal term("x");
  trace::Capture trace;
  EXPECT_EQ(console::RunProgram(term, kastanie::Run), 0);
  EXPECT_EQ(trace.Text(), R"(     0 ms  barmenu::Start  [kastanie.cpp:50]
     0 ms  ClearScreen  [kastanie.cpp:53]
     0 ms  BarMenu(14, 12, "kastanie.bal", 0) -> 0  [kastanie.cpp:61]
     0 ms  EndForEmptyMenu("kastanie.bal") -> Programmende  [kastanie.cpp:65]
)");
}

TEST(KastanieTrace, AMissingMenuFileEndsTheProgramInBarMenuWithItsRuntimeError) {
  scripted::TestFolder folder;
  scripted::ScriptedTerminal term;
  trace::Capture trace;
  EXPECT_EQ(console::RunProgram(term, kastanie::Run), 2);
  EXPECT_EQ(trace.Text(), R"(     0 ms  barmenu::Start  [kastanie.cpp:50]
     0 ms  ClearScreen  [kastanie.cpp:53]
     0 ms  BarMenu(14, 12, "kastanie.bal", 0) -> Laufzeitfehler 2  [kastanie.cpp:61]
)");
}

}  // namespace
}  // namespace kastanie
