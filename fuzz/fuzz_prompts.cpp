// PromptString, PromptChar, PromptInteger and PromptReal over key scripts, run as a
// program on the scripted terminal.
//
// Input: mode, column, row, field length, a preset's length and its bytes, then the PC
// key bytes. Mode: bit 0 a number typed at the cursor set by column and row, else a text
// field. For a number, bit 4 PromptReal instead of PromptInteger, with bits 5-6 its set:
// number characters with Enter and blank, the same with the comma, only digits and Enter,
// or every character. For a text field, bits 1-3 the character set it allows and bit 4
// PromptChar (the preset's first byte its answer) instead of PromptString. Checked for a
// returned PromptString: TextAttr 07h, and the text no longer than the field unless its
// preset was; for PromptChar: TextAttr 07h and an answer in the set; for PromptReal: not
// a NaN, as no number text reads as one.
#include <cmath>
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

const prompts::CharSet& RealAllowed(int which) {
  static const prompts::CharSet kNumber = prompts::Chars("\r +-.Ee", {{'0', '9'}});
  static const prompts::CharSet kNumberComma = prompts::Chars("\r +-.,Ee", {{'0', '9'}});
  static const prompts::CharSet kDigits = prompts::Chars("\r", {{'0', '9'}});
  static const prompts::CharSet kAll = ~prompts::CharSet{};
  switch (which) {
    case 0: return kNumber;
    case 1: return kNumberComma;
    case 2: return kDigits;
    default: return kAll;
  }
}

void Body() {
  if (input.mode & 1) {
    console::GotoXY(input.x, input.y);
    if (input.mode & 16) {
      const double value = prompts::PromptReal(RealAllowed((input.mode >> 5) & 3));
      Check(!std::isnan(value));
      return;
    }
    int16_t number = 0;
    prompts::PromptInteger(number);
    return;
  }
  const prompts::CharSet& allowed = Allowed((input.mode >> 1) & 7);
  if (input.mode & 16) {
    uint8_t answer = input.preset.empty() ? 'x' : static_cast<uint8_t>(input.preset[0]);
    prompts::PromptChar(input.x, input.y, "Wahl: ", answer, allowed);
    Check(console::TextAttr == 0x07);
    Check(allowed[answer]);
    return;
  }
  std::string text = input.preset;
  prompts::PromptString(input.x, input.y, "Name: ", text, input.maxLength, allowed);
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
