// The calls tamburin's body makes, with their arguments, their results and the lines they
// stand on: the menu screen built from its parts, a document chosen, the exit chosen.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "barmenu/barmenu.h"
#include "console/program.h"
#include "programs/tamburin/tamburin.h"
#include "terminal/scripted/scripted_terminal.h"
#include "trace/capture.h"

namespace tamburin {
namespace {

// The menu screen as the body builds it, before the menu.
const std::string kMenuScreen = R"(     0 ms  ClearScreen  [tamburin.cpp:61]
     0 ms  DrawFrame(1, 2, 66, 24, '║', '═', 6, 6)  [tamburin.cpp:66]
     0 ms  GotoXY(8, 4)  [tamburin.cpp:67]
     0 ms  WriteText("LESEN VON DOKUMENTATIONEN    3.10.92 Textmodus-Kurs")  [tamburin.cpp:68]
     0 ms  GotoXY(4, 22)  [tamburin.cpp:69]
     0 ms  WriteText("Menüpunkt auswählen mit ↑ ↓ und <─┘")  [tamburin.cpp:70]
)";

TEST(TamburinTrace, ADocumentAndThenTheExitAreChosenFromTheMenu) {
  scripted::TestFolder folder;
  barmenu::MenuRecord menu;
  for (int k = 1; k <= 7; ++k) menurecord::SetEntry(menu, k, 10, 5 + 2 * k, "Eintrag");
  uint8_t bytes[barmenu::kRecordSize];
  menurecord::EncodeRecord(menu, bytes);
  std::ofstream("tamburin.bal", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  // Entry 1, whose document is missing, a key for the viewer's message; then up from entry 1
  // to the last, the exit.
  scripted::ScriptedTerminal term("\rx" + scripted::keys::kUp + "\r");
  trace::Capture trace;
  EXPECT_EQ(console::RunProgram(term, tamburin::Run), 0);
  EXPECT_EQ(trace.Text(), "     0 ms  barmenu::Start  [tamburin.cpp:56]\n" + kMenuScreen +
                              R"(     0 ms  BarMenu(4, 3, "tamburin.bal", 0) -> 1  [tamburin.cpp:78]
     0 ms  ViewText(1, 1, 80, 25, "ino_u.dok", "")  [tamburin.cpp:86]
)" + kMenuScreen + R"(     0 ms  BarMenu(4, 3, "tamburin.bal", 0) -> 7  [tamburin.cpp:78]
     0 ms  TextColor(7)  [tamburin.cpp:90]
     0 ms  ClearScreen  [tamburin.cpp:91]
)");
}

}  // namespace
}  // namespace tamburin
