// The prompt fields' and the screen-mask library's operations as the trace tells them when
// a body calls them: presets as they were, answers as they came back.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "console/console.h"
#include "console/program.h"
#include "masks/masks.h"
#include "prompts/prompts.h"
#include "terminal/scripted/scripted_terminal.h"
#include "trace/capture.h"

namespace masks {
namespace {

// The line number given here comes back in the bracket that ends the told call, so At(3) reads
// [lesson.cpp:3] in the expected text.
trace::Where At(int line) {
  return trace::Capture::InBody(line);
}

class MasksTrace : public testing::Test {
 protected:
  // Members are built before this body runs, so the console is started on a finished terminal.
  MasksTrace() { console::Start(term); }

  scripted::ScriptedTerminal term;
  scripted::TestFolder folder;
  trace::Capture trace;
};

TEST_F(MasksTrace, PromptsAreToldWithTheirPresetsAndAnswers) {
  // Shared out in call order: x and Enter for the name, n alone for the yes/no question, then 42
  // and 2.5, each with Enter.
  term.AddKeys("x\rn42\r2.5\r");
  std::string name = "x.mas";
  prompts::PromptString(1, 2, "Name = ", name, 12, prompts::FileNameChars, At(1));
  uint8_t answer = 'j';
  prompts::PromptChar(1, 1, "Weiter? ", answer, prompts::YesNoChars, At(2));
  int16_t number = 7;
  prompts::PromptInteger(number, At(3));
  const prompts::CharSet decimals = prompts::Chars("\r.", {{'0', '9'}}, At(4));
  prompts::PromptReal(decimals, At(5));
  // The same characters as a named set, so the trace answers YesNoChars; the decimals set above is
  // spelled out instead.
  prompts::Chars("JNjn", {}, At(6));
  EXPECT_EQ(
      trace.Text(),
      R"(     0 ms  PromptString(1, 2, "Name = ", "x.mas", 12, FileNameChars) -> "x.mas"  [lesson.cpp:1]
     0 ms  PromptChar(1, 1, "Weiter? ", 'j', YesNoChars) -> 'n'  [lesson.cpp:2]
     0 ms  PromptInteger(7) -> 42  [lesson.cpp:3]
     0 ms  Chars("\r.", {{'0', '9'}}) -> Chars("\r.", {{'0', '9'}})  [lesson.cpp:4]
     0 ms  PromptReal(Chars("\r.", {{'0', '9'}})) -> 2.5  [lesson.cpp:5]
     0 ms  Chars("JNjn") -> YesNoChars  [lesson.cpp:6]
)");
}

TEST_F(MasksTrace, MasksAreToldByTheirFileNames) {
  // Exactly one full image, since a shorter file would end the program with runtime error 100.
  std::ofstream("bild.mas", std::ios::binary) << std::string(kMaskSize, 'x');
  // A key after the list, the name for ChooseMask and a key after its mask, a key after the
  // editor's page and F1.
  term.AddKeys("a" + std::string("bild.mas\r") + "b" + "c" + scripted::keys::kF1);
  CheckVideoMode(At(1));
  ScreenMemory(At(2));
  ScreenImage image{};
  LoadMaskImage("bild.mas", image, At(3));
  // The failed load leaves the image alone, so kopie.mas below still receives the contents of
  // bild.mas.
  LoadMaskImage("fehlt.mas", image, At(4));
  SaveMaskImage("kopie.mas", image, At(5));
  SaveMask("bild2.mas", At(6));
  LoadMask("fehlt.mas", At(7));
  ListMaskFiles(At(8));
  std::string name = "kopie.mas";
  bool ok = false;
  // Step 5 wrote this file at full size, so the check passes without taking a key from the script.
  CheckMaskFile(name, ok, At(9));
  // ok is already true from the check, which is why the trace shows true as the preset too.
  ChooseMask(ok, At(10));
  PaintMask('n', At(11));
  // The call ends by exception, yet its line is still written, with the runtime error in place of
  // a result.
  EXPECT_THROW(LoadMaskOrEnd("fehlt.mas", At(12)), console::ProgramEnd);
  // One line for each call made here; what the library calls internally adds none.
  EXPECT_EQ(trace.Text(), R"(     0 ms  CheckVideoMode  [lesson.cpp:1]
     0 ms  ScreenMemory  [lesson.cpp:2]
     0 ms  LoadMaskImage("bild.mas", Bild) -> geladen  [lesson.cpp:3]
     0 ms  LoadMaskImage("fehlt.mas", Bild) -> nicht geladen (2)  [lesson.cpp:4]
     0 ms  SaveMaskImage("kopie.mas", Bild)  [lesson.cpp:5]
     0 ms  SaveMask("bild2.mas")  [lesson.cpp:6]
     0 ms  LoadMask("fehlt.mas")  [lesson.cpp:7]
     0 ms  ListMaskFiles  [lesson.cpp:8]
     0 ms  CheckMaskFile("kopie.mas", false) -> "kopie.mas", true  [lesson.cpp:9]
     0 ms  ChooseMask(true) -> true  [lesson.cpp:10]
     0 ms  PaintMask('n')  [lesson.cpp:11]
     0 ms  LoadMaskOrEnd("fehlt.mas") -> Laufzeitfehler 2  [lesson.cpp:12]
)");
}

}  // namespace
}  // namespace masks
