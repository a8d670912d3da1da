// The calls pinsel's body makes, with their arguments, their results and the lines they
// stand on: the start screen, a new mask of three cells painted and saved, the end.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "barmenu/barmenu.h"
#include "console/program.h"
#include "programs/pinsel/pinsel.h"
#include "terminal/scripted/scripted_terminal.h"
#include "trace/capture.h"

namespace pinsel {
namespace {

TEST(PinselTrace, ANewMaskOfThreeCellsIsPaintedAndSaved) {
  scripted::TestFolder folder;
  std::ofstream("bild_def.mas", std::ios::binary) << std::string(4000, '\x07');
  barmenu::MenuRecord menu;
  for (int k = 1; k <= 6; ++k) menurecord::SetEntry(menu, k, 20, 6 + 2 * k, "Eintrag");
  uint8_t bytes[barmenu::kRecordSize];
  menurecord::EncodeRecord(menu, bytes);
  std::ofstream("bild_def.bal", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  using scripted::keys::kDown;
  using scripted::keys::kF1;
  using scripted::keys::kUp;
  // Entry 2, a key after the list of masks, the preset name, a key after the editor's
  // page, three cells and F1; up from entry 1 to the exit, no further masks.
  scripted::ScriptedTerminal term(kDown + "\r" + "x" + "\r" + "x" + "abc" + kF1 + kUp + "\r" + "n");
  trace::Capture trace;
  EXPECT_EQ(console::RunProgram(term, pinsel::Run), 0);
  // The start screen: the logo's blocks cell by cell, then the three lines below it.
  EXPECT_EQ(trace.Lines(0, 6), R"(     0 ms  barmenu::Start  [pinsel.cpp:116]
     0 ms  CheckVideoMode  [pinsel.cpp:117]
     0 ms  ClearScreen  [splash.cpp:99]
     0 ms  GotoXY(7, 5)  [splash.cpp:75]
     0 ms  GotoXY(7, 5)  [splash.cpp:60]
     0 ms  WriteChar('█')  [splash.cpp:61]
)");
  const size_t pause = trace.Find("Delay(");
  ASSERT_GE(pause, 6u);
  EXPECT_EQ(trace.Lines(pause - 6, trace.lines.size()),
            R"(     0 ms  GotoXY(1, 23)  [splash.cpp:103]
     0 ms  WriteText("Textmodus-Kurs: Maskenwerkstatt PINSEL")  [splash.cpp:104]
     0 ms  GotoXY(1, 24)  [splash.cpp:103]
     0 ms  WriteText("Version 1.0")  [splash.cpp:104]
     0 ms  GotoXY(1, 25)  [splash.cpp:103]
     0 ms  WriteText("Hilfe: Menüpunkt \"Hilfe\" oder die Datei bild_def.dok")  [splash.cpp:104]
  1800 ms  Delay(1800)  [splash.cpp:106]
  1800 ms  ClearScreen  [splash.cpp:107]
  1800 ms  ClearScreen  [pinsel.cpp:121]
  1800 ms  LoadMask("bild_def.MAS")  [pinsel.cpp:127]
  1800 ms  BarMenu(10, 15, "bild_def.BAL", 0) -> 2  [pinsel.cpp:130]
  1800 ms  ClearScreen  [pinsel.cpp:133]
  1800 ms  ListMaskFiles  [pinsel.cpp:54]
  1800 ms  WriteLine  [pinsel.cpp:55]
  1800 ms  WriteLine("Dateiname neu wählen oder alten Namen eingeben:")  [pinsel.cpp:56]
  1800 ms  WriteLine  [pinsel.cpp:57]
  1800 ms  WhereX -> 1  [pinsel.cpp:58]
  1800 ms  WhereY -> 6  [pinsel.cpp:59]
  1800 ms  PromptString(1, 6, "In welcher Datei wollen Sie das Bild speichern? Name= ", "x.mas", 12, FileNameChars) -> "x.mas"  [pinsel.cpp:62]
  1800 ms  Assign(Datei, "x.mas")  [saving.cpp:156]
  1800 ms  Reset(Datei "x.mas", 1) -> 2  [saving.cpp:157]
  1800 ms  PaintMask('n')  [pinsel.cpp:69]
  1800 ms  SaveMask("x.mas")  [saving.cpp:180]
  1800 ms  LoadMask("bild_def.MAS")  [pinsel.cpp:127]
  1800 ms  BarMenu(10, 15, "bild_def.BAL", 0) -> 6  [pinsel.cpp:130]
  1800 ms  ClearScreen  [pinsel.cpp:133]
  1800 ms  ClearScreen  [pinsel.cpp:143]
  1800 ms  PromptChar(1, 1, "Weitere Masken bearbeiten (j,n) ? ", '?', YesNoChars) -> 'n'  [pinsel.cpp:145]
  1800 ms  Halt(0) -> Programmende  [pinsel.cpp:147]
)");
}

}  // namespace
}  // namespace pinsel
