#include "console/program.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <new>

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
  std::string_view withFile;
  std::string_view withoutFile;
};
constexpr MeaningText kMeanings[] = {
    {kFileNotFound, "Die Datei @ wurde nicht gefunden.", "Eine Datei wurde nicht gefunden."},
    {kPathNotFound, "Der Pfad der Datei @ wurde nicht gefunden.", "Ein Pfad wurde nicht gefunden."},
    {kTooManyOpenFiles, "Zu viele Dateien sind zugleich offen (bei @).",
     "Zu viele Dateien sind zugleich offen."},
    {kAccessDenied, "Der Zugriff auf @ wurde verweigert.",
     "Der Zugriff auf eine Datei wurde verweigert."},
    {kDiskReadError,
     "Die Datei @ ließ sich nicht lesen; sie ist kürzer als erwartet oder beschädigt.",
     "Eine Datei ließ sich nicht lesen."},
    {kDiskWriteError,
     "Die Datei @ ließ sich nicht schreiben: Der Datenträger ist voll oder schreibgeschützt.",
     "Eine Datei ließ sich nicht schreiben."},
    {kFileNotOpen, "Die Datei @ ist nicht geöffnet.", "Eine Datei ist nicht geöffnet."},
    {kRangeError, "Bei der Datei @ liegt ein Wert außerhalb seines erlaubten Bereichs.",
     "Ein Wert liegt außerhalb seines erlaubten Bereichs."},
    {kHeapOverflow,
     "Der Arbeitsspeicher reicht nicht aus: Das Programm bekam keinen Speicher mehr.",
     "Der Arbeitsspeicher reicht nicht aus: Das Programm bekam keinen Speicher mehr."},
};

using MeaningBuffer = decltype(ProgramEnd::meaning);

// The longest line of a runtime error's German line, in columns: the terminal's width, so
// that no line wraps on its own.
constexpr size_t kMeaningColumns = 80;

// Appends u as UTF-8.
template <size_t N>
void AppendUtf8(EndText<N>& out, char32_t u) {
  char bytes[4];
  size_t n = 0;
  if (u < 0x80) {
    bytes[n++] = static_cast<char>(u);
  } else if (u < 0x800) {
    bytes[n++] = static_cast<char>(0xC0 | (u >> 6));
    bytes[n++] = static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    bytes[n++] = static_cast<char>(0xE0 | (u >> 12));
    bytes[n++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (u & 0x3F));
  } else {
    bytes[n++] = static_cast<char>(0xF0 | (u >> 18));
    bytes[n++] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    bytes[n++] = static_cast<char>(0x80 | (u & 0x3F));
  }
  out.Append(std::string_view(bytes, n));
}

bool StartsCharacter(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The columns UTF-8 text takes: one for each character.
size_t Columns(std::string_view text) {
  size_t n = 0;
  for (char b : text) n += StartsCharacter(b);
  return n;
}

// The bytes of the first `columns` characters of the text.
size_t BytesOfColumns(std::string_view text, size_t columns) {
  size_t i = 0;
  for (size_t seen = 0; i < text.size(); ++i) {
    if (StartsCharacter(text[i]) && seen++ == columns) break;
  }
  return i;
}

// The line broken into lines of at most kMeaningColumns columns between words: a blank
// where a line ends becomes the line end. Only a word longer than a line is cut.
void BreakIntoLines(std::string_view text, MeaningBuffer& out) {
  constexpr size_t kWidth = kMeaningColumns;
  out.Assign({});
  size_t column = 0;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    size_t width = Columns(word);
    if (at > 0) {
      if (column + 1 + width <= kWidth) {
        out.Append(" ");
        ++column;
      } else {
        out.Append("\n");
        column = 0;
      }
    }
    while (column + width > kWidth) {
      const size_t cut = BytesOfColumns(word, kWidth - column);
      out.Append(word.substr(0, cut));
      out.Append("\n");
      word.remove_prefix(cut);
      width -= kWidth - column;
      column = 0;
    }
    out.Append(word);
    column += width;
    at = end + 1;
  }
  // A line cut off where the buffer ends ends with its text, not with a blank or a line end.
  const size_t kept = out.view().find_last_not_of(" \n");
  out.Truncate(kept == std::string_view::npos ? 0 : kept + 1);
}

// The German line for runtime error `number`: `own` or the number's line, with the file's
// name where the @ stands. The name is shown as the screen shows it: every byte as its
// code page 437 glyph, control bytes as their pictures, so none of them reaches the
// terminal as a control character.
void BuildMeaning(MeaningBuffer& out, int number, std::string_view fileName, std::string_view own) {
  std::string_view line = own;
  if (line.empty()) {
    for (const MeaningText& m : kMeanings) {
      if (m.number == number) line = fileName.empty() ? m.withoutFile : m.withFile;
    }
  }
  char unknown[80];
  if (line.empty()) {
    std::snprintf(unknown, sizeof unknown, "Das Programm wurde mit Laufzeitfehler %d beendet.",
                  number);
    line = unknown;
  }
  MeaningBuffer flat;
  const size_t at = line.find('@');
  flat.Append(line.substr(0, at));
  if (at != std::string_view::npos) {
    for (char b : fileName) AppendUtf8(flat, cp437::Cp437ToUnicode(static_cast<uint8_t>(b)));
    flat.Append(line.substr(at + 1));
  }
  BreakIntoLines(flat, out);
}

}  // namespace

void Start(terminal::Terminal& terminal, std::string path) {
  ResetScreen(terminal);
  ResetFiles();
  programPath = std::move(path);
  // The trace's times count from the start, on the terminal's clock (the fake one of a test).
  trace::StartClock([](void* t) { return static_cast<terminal::Terminal*>(t)->NowMs(); },
                    &terminal);
}

int RunProgram(terminal::Terminal& terminal, void (*body)(), std::string path, ProgramEnd* end) {
  Start(terminal, std::move(path));
  ProgramEnd ended{0, {}, {}};
  bool stopped = false;  // by Halt, a runtime error or the heap, not by returning
  try {
    body();
  } catch (const ProgramEnd& e) {
    ended = e;
    stopped = true;
  } catch (const std::bad_alloc&) {
    ended = HeapOverflowEnd(body);
    stopped = true;
  }
  // The one place a program's end is told to its terminal. A last screen that finds no
  // heap turns a normal end into the heap's; an end that has its report keeps it.
  if (!EndOnTerminal(EndMessageOf(ended), ended.code) && ended.report.empty()) {
    ended = HeapOverflowEnd(body);
    stopped = true;
    EndOnTerminal(EndMessageOf(ended), ended.code);
  }
  if (end && stopped) *end = ended;
  return ended.code;
}

namespace {

// Halt while somebody watches: a call that the program ends in is told with the end.
[[noreturn]] void HaltWatched(int code, const trace::Where& where) {
  if (trace::On(where)) {
    trace::Call call(where, "Halt", {code});
    trace::NoteHalt(code);
    throw ProgramEnd{code, {}, {}};
  }
  trace::NoteHalt(code);
  throw ProgramEnd{code, {}, {}};
}

}  // namespace

void Halt(int code, trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    HaltWatched(code, where);
  throw ProgramEnd{code, {}, {}};
}

// The address is given as segment:offset of the code address relative to the start of
// the program's code, so one fault always reports the same address, whatever address
// the system loaded the program at.
ProgramEnd RunErrorEnd(int number, const void* address, std::string_view fileName,
                       std::string_view meaning) noexcept {
  uintptr_t offset = reinterpret_cast<uintptr_t>(address);
  Dl_info info;
  if (dladdr(address, &info) != 0 && info.dli_fbase != nullptr)
    offset -= reinterpret_cast<uintptr_t>(info.dli_fbase);
  ProgramEnd end{number, {}, {}};
  char text[sizeof end.report];
  std::snprintf(text, sizeof text, "Runtime error %d at %04X:%04X", number,
                static_cast<unsigned>((offset >> 16) & 0xFFFF),
                static_cast<unsigned>(offset & 0xFFFF));
  end.report.Assign(text);
  BuildMeaning(end.meaning, number, fileName, meaning);
  return end;
}

void RunErrorAt(int number, const void* address, std::string_view fileName,
                std::string_view meaning) {
  if (trace::Watching()) [[unlikely]]
    trace::NoteRunError(number);
  throw RunErrorEnd(number, address, fileName, meaning);
}

ProgramEnd HeapOverflowEnd(void (*body)()) noexcept {
  return RunErrorEnd(kHeapOverflow, reinterpret_cast<const void*>(body));
}

EndText<256> Printable(std::string_view text) noexcept {
  EndText<256> shown;
  size_t run = 0;  // where the bytes start that go as they are
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b >= 32 && b != 127) continue;
    shown.Append(text.substr(run, i - run));
    AppendUtf8(shown, cp437::Cp437ToUnicode(b));
    run = i + 1;
  }
  shown.Append(text.substr(run));
  return shown;
}

EndMessage EndMessageOf(const ProgramEnd& end) noexcept {
  EndMessage message;
  if (end.report.empty()) return message;
  message.Append(end.report);
  message.Append("\n");
  if (!end.meaning.empty()) {
    message.Append(end.meaning);
    message.Append("\n");
  }
  return message;
}

[[gnu::noinline]] void RunError(int number, trace::Where where) {
  const void* caller = __builtin_return_address(0);
  if (!trace::On(where)) [[likely]]
    RunErrorAt(number, caller);
  trace::Call call(where, "RunError", {number});
  RunErrorAt(number, caller);
}

[[gnu::noinline]] void RunError(int number, std::string_view meaning, std::string_view fileName,
                                trace::Where where) {
  const void* caller = __builtin_return_address(0);
  if (!trace::On(where)) [[likely]]
    RunErrorAt(number, caller, fileName, meaning);
  trace::Call call(where, "RunError", {number, trace::Utf8Text(meaning), trace::Text(fileName)});
  RunErrorAt(number, caller, fileName, meaning);
}

namespace {

[[noreturn]] void RunErrorAgain(const ProgramEnd& end, std::string_view more,
                                std::string_view fileName) {
  ProgramEnd again = end;
  MeaningBuffer line;
  BuildMeaning(line, end.code, fileName, more);
  if (!again.meaning.empty()) again.meaning.Append("\n");
  again.meaning.Append(line);
  if (trace::Watching()) [[unlikely]]
    trace::NoteRunError(again.code);
  throw again;
}

long CheckRange(long v, long lo, long hi, const void* caller) {
  if (v < lo || v > hi) RunErrorAt(kRangeError, caller);
  return v;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

// RangeCheck while somebody watches: a value outside its range is told with the end.
[[gnu::cold, gnu::noinline]] long RangeCheckWatched(long v, long lo, long hi, const void* caller,
                                                    trace::Where where) {
  if (!trace::On(where)) return CheckRange(v, lo, hi, caller);
  trace::Call call(where, "RangeCheck", {v, lo, hi});
  const long checked = CheckRange(v, lo, hi, caller);
  call.Return(std::to_string(checked));
  return checked;
}

}  // namespace

void RunError(const ProgramEnd& end, std::string_view more, std::string_view fileName,
              trace::Where where) {
  if (!trace::On(where)) [[likely]]
    RunErrorAgain(end, more, fileName);
  trace::Call call(
      where, "RunError",
      {"Laufzeitfehler " + std::to_string(end.code), trace::Utf8Text(more), trace::Text(fileName)});
  RunErrorAgain(end, more, fileName);
}

[[gnu::noinline]] long RangeCheck(long v, long lo, long hi, trace::Where where) {
  const void* caller = __builtin_return_address(0);
  if (trace::Watching()) [[unlikely]]
    return RangeCheckWatched(v, lo, hi, caller, where);
  return CheckRange(v, lo, hi, caller);
}

std::string ProgramPath(trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where,
                [&] { trace::Record(where, "ProgramPath", {}, trace::Utf8Text(programPath)); });
  return programPath;
}

std::string ProgramDirectory(trace::Where where) {
  std::string directory = DirectoryOf(programPath);
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where,
                [&] { trace::Record(where, "ProgramDirectory", {}, trace::Utf8Text(directory)); });
  return directory;
}

}  // namespace console
