// Choosing a mask file: the listing of the current directory's masks, the check that a
// name denotes a mask with its retry-or-abort page, and the question for a mask to show.
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/files.h"
#include "masks/masks.h"
#include "prompts/prompts.h"

namespace masks {

namespace {

constexpr int kNameColumns = 14;  // each name right-aligned in a field this wide
constexpr int kNamesPerRow = 5;   // 70 columns
constexpr int kMaxNameLength = 12;

constexpr char kBlock = '\xDB';

// The name CheckMaskFile leaves when the user gives up.
const std::string kAborted = "***";

void WriteName(const std::string& name) {
  for (int pad = kNameColumns - static_cast<int>(name.size()); pad > 0; --pad)
    console::WriteChar(' ');
  console::WriteText(name);
}

// Whether `name` opens as a file of exactly one mask's length. The file is closed again
// before the caller asks anything, so retries never pile up open files.
bool IsMaskFile(const std::string& name) {
  console::File file;
  console::Assign(file, name);
  if (console::Reset(file, 1) != 0) return false;
  int64_t size = 0;
  console::IoCheck(console::FileSize(file, &size));
  console::IoCheck(console::Close(file));
  return size == kMaskSize;
}

void ListNames() {
  console::ClearScreen();
  console::SearchRec rec;
  int result = console::FindFirst("*.mas", console::kAttrArchive, rec);
  if (result == console::kNoMoreFiles) {
    console::WriteLine("Im aktuellen Directory keine *.MAS-Dateien vorhanden.");
  } else {
    console::WriteLine("Im aktuellen Directory gibt es folgende  *.MAS-Dateien");
    console::WriteLine();
  }
  for (long count = 1; result == 0; ++count) {
    WriteName(rec.name);
    if (count % kNamesPerRow == 0) console::WriteLine();
    result = console::FindNext(rec);
  }
  console::ReadKey();
}

void CheckName(std::string& name, bool& ok) {
  for (;;) {
    ok = true;
    console::ClearScreen();
    if (IsMaskFile(name)) return;
    ok = false;
    console::WriteLine("Diese Datei gibt es noch nicht oder ist keine");
    console::WriteLine("\"Bildschirm-Datei\".");
    console::WriteLine();
    uint8_t answer = '?';
    const std::string question = std::string(1, kBlock) + " w: Eingabe wiederholen   " + kBlock +
                                 " a: Eingabe abbrechen    " + kBlock + "  =  ";
    prompts::PromptChar(console::WhereX(), console::WhereY(), question, answer,
                        prompts::RepeatAbortChars);
    console::WriteLine();
    if (answer == 'a' || answer == 'A') {
      name = kAborted;
      return;
    }
    console::WriteLine();
    name = "?";
    prompts::PromptString(console::WhereX(), console::WhereY(), "Name der Bildschirmdatei = ", name,
                          kMaxNameLength, prompts::FileNameChars);
  }
}

void Choose(bool& ok) {
  console::WriteLine();
  MaskName = "?";
  prompts::PromptString(1, 1, "In welcher Datei ist das Bild gespeichert? Dateiname = ", MaskName,
                        kMaxNameLength, prompts::FileNameChars);
  CheckName(MaskName, ok);
  if (ok) {
    LoadMask(MaskName);
    console::ReadKey();
  }
}

}  // namespace

void ListMaskFiles(trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return ListNames();
  trace::Call call(where, "ListMaskFiles");
  ListNames();
  call.Return();
}

void CheckMaskFile(std::string& name, bool& ok, trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return CheckName(name, ok);
  trace::Call call(where, "CheckMaskFile", {trace::Text(name), ok});
  CheckName(name, ok);
  call.Return(trace::Text(name) + ", " + trace::Bool(ok));
}

void ChooseMask(bool& ok, trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return Choose(ok);
  trace::Call call(where, "ChooseMask", {ok});
  Choose(ok);
  call.Return(trace::Bool(ok));
}

}  // namespace masks
