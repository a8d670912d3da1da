// PromptString and PromptInteger over key scripts, run as a program on the scripted
// terminal.
//
// Input: mode, column, row, field length, a preset's length and its bytes, then the PC
// key bytes. Mode: bit 0 PromptInteger (at the cursor set by column and row) instead of
// PromptString; bits 1-3 the character set PromptString allows. Checked for a returned
// PromptString: TextAttr 07h, and the text no longer than the field unless its preset was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/program.h"
#include "prompts/prompts.h"
#include "terminal/scripted/scripted_terminal.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Input {
  uint8_t mode = 0;
  int x = 1, y = 1, maxLength = 0;
  std::string preset;
};
Input input;

const prompts::CharSet& Allowed(int which) {
  static const prompts::CharSet kAll = ~prompts::CharSet{};
  switch (which) {
    case 0: return prompts::FileNameChars;
    case 1: return prompts::MaskNameChars;
    case 2: return prompts::YesNoChars;
    case 3: return prompts::TemplateChars;
    case 4: return prompts::OneTwoEscChars;
    case 5: return prompts::RepeatAbortChars;
    case 6: return prompts::YesNoEscChars;
    default: return kAll;
  }
}

void Body() {
  if (input.mode & 1) {
    console::GotoXY(input.x, input.y);
    int16_t number = 0;
    prompts::PromptInteger(number);
    return;
  }
  std::string text = input.preset;
  prompts::PromptString(input.x, input.y, "Name: ", text, input.maxLength,
                        Allowed((input.mode >> 1) & 7));
  Check(console::TextAttr == 0x07);
  Check(text.size() <= std::max<size_t>(input.maxLength, input.preset.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  input = Input{};
  input.mode = data[0];
  input.x = 1 + data[1] % 80;
  input.y = 1 + data[2] % 25;
  input.maxLength = data[3] % 90;
  size_t i = 5;
  size_t presetLength = data[4] % 100;
  if (presetLength > size - i) presetLength = size - i;
  input.preset.assign(reinterpret_cast<const char*>(data + i), presetLength);
  i += presetLength;

  scripted::ScriptedTerminal term(
      std::string_view(reinterpret_cast<const char*>(data + i), size - i));
  try {
    console::RunProgram(term, Body);
  } catch (const scripted::ScriptExhausted&) {
    // the field still waits for a key: a normal end for a script
  }
  return 0;
}
