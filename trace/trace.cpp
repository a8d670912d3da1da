#include "trace/trace.h"

#include <cstdio>
#include <cstring>

#include "cp437/cp437.h"

namespace trace {

namespace internal {
bool watching = false;
}  // namespace internal

namespace {

// The trace's state, all of it. The sink outlives a program's start: whoever watches sets
// it before the program runs and takes it away after.
struct TraceState {
  Sink sink = nullptr;
  void* context = nullptr;
  int64_t (*nowMs)(void*) = nullptr;
  void* clock = nullptr;
  int64_t startMs = 0;
  // What a call that the program ends in returned, noted by the end itself ("" none yet).
  char end[48] = {};
  // The file asked about last, and whether it is a body's: calls come from few files, and
  // each file's name is one string the compiler keeps, so its address tells it again.
  const char* lastFile = nullptr;
  bool lastFromBody = false;
};
TraceState state;

// This file's path as the compiler was given it tells where the source tree's top is, in
// the form the compiler gives every other file's: what stands before "trace/trace.cpp".
constexpr std::string_view kOwnFile = __FILE__;
constexpr std::string_view kOwnName = "trace/trace.cpp";

std::string_view SourceTop() {
  if (!kOwnFile.ends_with(kOwnName)) return {};
  return kOwnFile.substr(0, kOwnFile.size() - kOwnName.size());
}

// The file from the tree's top ("programs/falter/falter.cpp"), or "" when it is no body's:
// a body is a file under programs/, a test beside it is not.
std::string_view BodyFile(const char* file) {
  if (file == nullptr) return {};
  std::string_view f = file;
  const std::string_view top = SourceTop();
  if (!top.empty() && f.starts_with(top)) f.remove_prefix(top.size());
  if (!f.starts_with("programs/") || f.ends_with("_test.cpp")) return {};
  return f;
}

int64_t Now() {
  return state.nowMs ? state.nowMs(state.clock) - state.startMs : 0;
}

void Emit(const Where& where, std::string_view call, std::string_view result) {
  if (state.sink == nullptr) return;
  // Watching never ends a program: a sink that fails (its heap gone, say) loses the event.
  try {
    const Event event{call, result, BodyFile(where.file), where.line, Now()};
    state.sink(event, state.context);
  } catch (...) {
  }
}

std::string CallText(std::string_view name, std::initializer_list<Arg> args) {
  std::string text(name);
  if (args.size() == 0) return text;
  text += '(';
  bool first = true;
  for (const Arg& a : args) {
    if (!first) text += ", ";
    text += a.text;
    first = false;
  }
  text += ')';
  return text;
}

// A byte of a text or character: its glyph, or, for a byte the console takes as a control
// (and the blank 0, Tab, Esc and Delete), its escape as C++ writes it.
void AppendByte(std::string& out, uint8_t b, char quote) {
  switch (b) {
    case 0: out += "\\0"; return;
    case 7: out += "\\a"; return;
    case 8: out += "\\b"; return;
    case 9: out += "\\t"; return;
    case 10: out += "\\n"; return;
    case 13: out += "\\r"; return;
    case '\\': out += "\\\\"; return;
    default: break;
  }
  // The other bytes below 32 are characters the screen shows (the arrows, ☺, ♥), as the
  // programs use them; only Esc and Delete are written as codes.
  if (b == static_cast<uint8_t>(quote)) {
    out += '\\';
    out += quote;
  } else if (b == 27 || b == 127) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    out += hex;
  } else {
    cp437::AppendUtf8(out, cp437::Cp437ToUnicode(b));
  }
}

struct ScanName {
  uint8_t scan;
  const char* name;
};
constexpr ScanName kScanNames[] = {
    {15, "Umschalt+Tab"},
    {71, "Pos1"},
    {72, "Pfeil hoch"},
    {73, "Bild hoch"},
    {75, "Pfeil links"},
    {77, "Pfeil rechts"},
    {79, "Ende"},
    {80, "Pfeil runter"},
    {81, "Bild runter"},
    {82, "Einfg"},
    {83, "Entf"},
    {115, "Strg+Pfeil links"},
    {116, "Strg+Pfeil rechts"},
    {117, "Strg+Ende"},
    {118, "Strg+Bild runter"},
    {119, "Strg+Pos1"},
    {132, "Strg+Bild hoch"},
    {133, "F11"},
    {134, "F12"},
};
// The letters of the Alt keys, by their scan codes in rows as the keys lie.
constexpr std::string_view kAltRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr uint8_t kAltRowStarts[] = {16, 30, 44};

// The function keys F1..F10 and their shifted forms: ten scan codes each.
struct FunctionRow {
  uint8_t first;
  const char* prefix;
};
constexpr FunctionRow kFunctionRows[] = {{59, ""}, {84, "Umschalt+"}, {94, "Strg+"}, {104, "Alt+"}};

}  // namespace

void Watch(Sink sink, void* context) {
  state.sink = sink;
  state.context = context;
  internal::watching = sink != nullptr;
}

void StartClock(int64_t (*nowMs)(void*), void* context) {
  state.nowMs = nowMs;
  state.clock = context;
  state.startMs = nowMs ? nowMs(context) : 0;
  state.end[0] = '\0';
}

bool internal::FromBody(const char* file) {
  if (file != state.lastFile) {
    state.lastFile = file;
    state.lastFromBody = !BodyFile(file).empty();
  }
  return state.lastFromBody;
}

std::string Text(std::string_view cp437) {
  std::string out = "\"";
  for (char c : cp437) AppendByte(out, static_cast<uint8_t>(c), '"');
  out += '"';
  return out;
}

std::string Utf8Text(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    const auto b = static_cast<uint8_t>(c);
    if (b >= 0x80) {
      out += c;  // a part of a character, which stays as it is
    } else {
      AppendByte(out, b, '"');
    }
  }
  out += '"';
  return out;
}

std::string Char(uint8_t c) {
  std::string out = "'";
  AppendByte(out, c, '\'');
  out += '\'';
  return out;
}

std::string ScanCode(uint8_t scan) {
  for (const ScanName& n : kScanNames)
    if (n.scan == scan) return n.name;
  for (const FunctionRow& row : kFunctionRows)
    if (scan >= row.first && scan < row.first + 10)
      return row.prefix + ("F" + std::to_string(scan - row.first + 1));
  for (size_t r = 0; r < std::size(kAltRows); ++r)
    if (scan >= kAltRowStarts[r] && scan < kAltRowStarts[r] + kAltRows[r].size())
      return std::string("Alt+") + kAltRows[r][scan - kAltRowStarts[r]];
  if (scan >= 120 && scan <= 129) return "Alt+" + std::to_string((scan - 120 + 1) % 10);
  return std::to_string(scan);
}

std::string Key(int code) {
  if (code >= 256) {
    const auto scan = static_cast<uint8_t>(code - 256);
    const std::string name = ScanCode(scan);
    return name == std::to_string(scan) ? "Sondertaste " + name : name;
  }
  switch (code) {
    case 8: return "Rücktaste";
    case 9: return "Tab";
    case 13: return "Enter";
    case 27: return "Esc";
    default: break;
  }
  if (code >= 1 && code <= 26) return std::string("Strg+") + static_cast<char>('A' + code - 1);
  if (code < 0 || code > 255) return std::to_string(code);
  return Char(static_cast<uint8_t>(code));
}

std::string Bool(bool b) {
  return b ? "true" : "false";
}

void Record(const Where& where, std::string_view name, std::initializer_list<Arg> args,
            std::string_view result) {
  try {
    Emit(where, CallText(name, args), result);
  } catch (...) {
  }
}

Call::Call(const Where& where, std::string_view name, std::initializer_list<Arg> args)
    : where_(where) {
  state.end[0] = '\0';
  try {
    call_ = CallText(name, args);
  } catch (...) {
    told_ = true;  // nothing to tell
  }
}

Call::~Call() {
  if (told_) return;
  // Left without returning: by the program's end, or by something outside it (a test's
  // script that ran out).
  Emit(where_, call_, state.end[0] != '\0' ? std::string_view(state.end) : "abgebrochen");
}

void Call::Return(std::string_view result) {
  told_ = true;
  Emit(where_, call_, result);
}

void NoteHalt(int code) {
  if (code == 0) {
    std::snprintf(state.end, sizeof state.end, "Programmende");
  } else {
    std::snprintf(state.end, sizeof state.end, "Programmende mit Code %d", code);
  }
}

void NoteRunError(int number) {
  std::snprintf(state.end, sizeof state.end, "Laufzeitfehler %d", number);
}

std::string Line(const Event& event) {
  char ms[32];
  std::snprintf(ms, sizeof ms, "%6lld ms  ", static_cast<long long>(event.ms));
  std::string line = ms;
  line += event.call;
  if (!event.result.empty()) {
    line += " -> ";
    line += event.result;
  }
  std::string_view file = event.file;
  if (const size_t slash = file.rfind('/'); slash != std::string_view::npos)
    file.remove_prefix(slash + 1);
  line += "  [";
  line += file;
  line += ':';
  line += std::to_string(event.line);
  line += ']';
  return line;
}

}  // namespace trace
