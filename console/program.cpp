#include "console/program.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

#include "console/files.h"
#include "console/internal.h"
#include "cp437/cp437.h"

namespace console {

namespace {

std::string programPath;

// What a runtime error number means, in one German line for the user: with the name of
// the file whose operation failed (put where the @ stands), or without one.
struct MeaningText {
  int number;
  const char* withFile;
  const char* withoutFile;
};
constexpr MeaningText kMeanings[] = {
    {kFileNotFound, "Die Datei @ wurde nicht gefunden.", "Eine Datei wurde nicht gefunden."},
    {kPathNotFound, "Der Pfad der Datei @ wurde nicht gefunden.", "Ein Pfad wurde nicht gefunden."},
    {kTooManyOpenFiles, "Zu viele Dateien sind zugleich offen (bei @).",
     "Zu viele Dateien sind zugleich offen."},
    {kAccessDenied, "Der Zugriff auf @ wurde verweigert.",
     "Der Zugriff auf eine Datei wurde verweigert."},
    {kDiskReadError,
     "Die Datei @ ließ sich nicht lesen: sie ist kürzer als erwartet oder beschädigt.",
     "Eine Datei ließ sich nicht lesen."},
    {kDiskWriteError,
     "Die Datei @ ließ sich nicht schreiben: der Datenträger ist voll oder schreibgeschützt.",
     "Eine Datei ließ sich nicht schreiben."},
    {kFileNotOpen, "Die Datei @ ist nicht geöffnet.", "Eine Datei ist nicht geöffnet."},
    {kRangeError, "Ein Wert für die Datei @ liegt außerhalb seines Bereichs.",
     "Ein Wert liegt außerhalb seines erlaubten Bereichs."},
};

std::string Meaning(int number, const std::string& fileName) {
  const std::string file = cp437::Cp437ToUtf8Text(fileName);
  for (const MeaningText& m : kMeanings) {
    if (m.number != number) continue;
    if (file.empty()) return m.withoutFile;
    std::string line = m.withFile;
    line.replace(line.find('@'), 1, file);
    return line;
  }
  return "Das Programm wurde mit Laufzeitfehler " + std::to_string(number) + " beendet.";
}

}  // namespace

void Start(terminal::Terminal& terminal, std::string path) {
  ResetScreen(terminal);
  programPath = std::move(path);
}

int RunProgram(terminal::Terminal& terminal, void (*body)(), std::string path, ProgramEnd* end) {
  Start(terminal, std::move(path));
  int code = 0;
  try {
    body();
  } catch (const ProgramEnd& e) {
    code = e.code;
    if (end) *end = e;
  }
  PresentLastScreen();
  return code;
}

void Halt(int code) {
  throw ProgramEnd{code, {}, {}};
}

// The address is given as segment:offset of the code address relative to the start of
// the program's code, so one fault always reports the same address, whatever address
// the system loaded the program at.
void RunErrorAt(int number, const void* address, const std::string& fileName) {
  uintptr_t offset = reinterpret_cast<uintptr_t>(address);
  Dl_info info;
  if (dladdr(address, &info) != 0 && info.dli_fbase != nullptr)
    offset -= reinterpret_cast<uintptr_t>(info.dli_fbase);
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %d at %04X:%04X", number,
                static_cast<unsigned>((offset >> 16) & 0xFFFF),
                static_cast<unsigned>(offset & 0xFFFF));
  throw ProgramEnd{number, text, Meaning(number, fileName)};
}

[[gnu::noinline]] void RunError(int number) {
  RunErrorAt(number, __builtin_return_address(0));
}

[[gnu::noinline]] long RangeCheck(long v, long lo, long hi) {
  if (v < lo || v > hi) RunErrorAt(kRangeError, __builtin_return_address(0));
  return v;
}

std::string ProgramPath() {
  return programPath;
}

std::string ProgramDirectory() {
  const size_t slash = programPath.rfind('/');
  if (slash == std::string::npos) return {};
  return programPath.substr(0, slash + 1);
}

}  // namespace console
