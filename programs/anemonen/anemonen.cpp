// anemonen: the suite's own program sources, one chosen by typing its name into a fixed
// template, read in the viewer, until the user says not to go on.
#include "programs/anemonen/anemonen.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/program.h"
#include "prompts/prompts.h"
#include "viewer/viewer.h"

namespace anemonen {

namespace {

// "Sie können folgende Quelldateien lesen:"
const char* const kListing[] = {
    "Sie k\x94nnen folgende Quelldateien lesen:",
    "TAMBURIN.PAS, FALTER.PAS, KASTANIE.PAS, HOLUNDER.PAS",
    "FLIEDERS.PAS, ANEMONEN.PAS",
};

// Eight blanks for the base name, so the point stays at position 9 whatever is typed.
const std::string kTemplate = "        .PAS";
constexpr int kNameLength = 12;

// Each exactly 12 characters, as the template gives them: a shorter base name keeps the
// template's blanks before the point, which the file layer takes as DOS padding.
// ROSMARIN.PAS is not listed and has no program; it is accepted all the same.
const char* const kAccepted[] = {"TAMBURIN.PAS", "FALTER  .PAS", "KASTANIE.PAS", "HOLUNDER.PAS",
                                 "FLIEDERS.PAS", "ROSMARIN.PAS", "ANEMONEN.PAS"};

// Only a..z: code page 437 umlauts and every other byte stay as typed.
std::string UpperCased(std::string name) {
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

bool Accepted(const std::string& name) {
  return std::any_of(std::begin(kAccepted), std::end(kAccepted),
                     [&](const char* a) { return name == a; });
}

// Asks until an accepted name is typed; a refused one brings the template back into the
// same field without a word.
std::string AskName() {
  std::string name;
  do {
    name = kTemplate;
    prompts::PromptString(1, 10, "Dateiname = ", name, kNameLength, prompts::TemplateChars);
    name = UpperCased(name);
    console::WriteLine();
    console::WriteLine(name);
    console::ReadLine();  // the name stays to be read until Enter
  } while (!Accepted(name));
  return name;
}

}  // namespace

void Run() {
  console::ClearScreen();
  uint8_t answer = 'j';
  while (answer == 'j' || answer == 'J') {
    console::ClearScreen();
    for (const char* line : kListing) console::WriteLine(line);
    const std::string name = AskName();
    viewer::ViewText(1, 1, 80, 25, name, "");
    console::ClearScreen();
    answer = '?';
    prompts::PromptChar(1, 25, " Weiter (j,n) = ", answer, prompts::YesNoChars);
  }
  console::Halt(0);
}

}  // namespace anemonen
