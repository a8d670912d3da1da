// The trace of a program's own calls: every public operation of the libraries that a
// program's body calls tells, once it has returned, what was called (its name and its
// arguments as a learner writes them), what it gave back, from which line of the body, and
// when. Someone who watches (a file on the terminal, a panel in the page) sets a sink;
// with nobody watching an operation pays one well-predicted branch and nothing else.
//
// Only calls made in a program's body count, that is in a source file under programs/ that
// is not a test; a library's calls to other operations inside itself are not told. An
// operation takes the place of its call as a last argument `trace::Where where = {}`,
// which the compiler fills in where the call stands.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace trace {

// Where a call stands in the source. As a defaulted last argument of an operation it is
// made at each call, so it holds the caller's file and line, not the operation's.
struct Where {
  constexpr Where(const char* callFile = __builtin_FILE(), int callLine = __builtin_LINE())
      : file(callFile), line(callLine) {}
  const char* file;
  int line;
};

// One call, told after it returned: the screen (console::Screen()), the cursor and the
// colours are as the call left them while the sink runs, so a sink may keep a picture of
// the screen after each call. The texts are UTF-8 and live only as long as the sink's call.
struct Event {
  std::string_view call;    // "GotoXY(23, 22)", "ClearScreen": the name, the arguments
  std::string_view result;  // "Klick (15, 14)", "'a'"; empty when it gives nothing back
  std::string_view file;    // the body's source file from the source tree's top:
                            // "programs/falter/falter.cpp"
  int line;                 // the line of the call in that file
  int64_t ms;               // since the program started
};

// Gets every event while it is set; `context` is the one given to Watch. It must not throw.
// Its own calls are no body's and are not told: it may look at the console as the call left
// it (console::Screen(), WhereX, WhereY, TextAttr), and may wait (a page that pauses after
// each call), but must not draw or read keys.
using Sink = void (*)(const Event& event, void* context);

// Starts telling the events to `sink`, or stops with nullptr (nobody watches: the start).
void Watch(Sink sink, void* context = nullptr);

// The clock the events are timed by: `nowMs(context)` in milliseconds, counted from this
// call on. The console sets it to its terminal's clock when a program starts.
void StartClock(int64_t (*nowMs)(void* context), void* context);

namespace internal {
extern bool watching;
bool FromBody(const char* file);
}  // namespace internal

inline bool Watching() {
  return internal::watching;
}

// Whether a call made at `where` is told: somebody watches and it stands in a body. The
// first test is all an operation pays while nobody watches.
inline bool On(const Where& where) {
  return internal::watching && internal::FromBody(where.file);
}

// ---- Arguments and results as a learner writes them -------------------------------

// A text in quotes: code page 437 shown as the screen shows it (UTF-8: "↑", "█"); the bytes
// the console takes as controls (7, 8, 10, 13), 0, Tab, Esc, Delete, the backslash and the
// quote as C++ writes them ("\r", "\x1B", "\"").
std::string Text(std::string_view cp437);
// A text that is UTF-8 already (a German line of the program's own, a path), in quotes.
std::string Utf8Text(std::string_view utf8);
// A character in quotes: 'a', '█', '\r'.
std::string Char(uint8_t c);
// A key as ReadKeyCode gives it: 'a', Enter, Esc, Pfeil hoch, F1.
std::string Key(int code);
// An extended key's scan code: Pfeil hoch, F1; the number where it has no name.
std::string ScanCode(uint8_t scan);
std::string Bool(bool b);

// One argument: a number as it is, anything else as one of the texts above.
struct Arg {
  template <std::integral T>
  Arg(T v) : text(std::to_string(v)) {}
  Arg(bool b) : text(Bool(b)) {}
  Arg(std::string s) : text(std::move(s)) {}
  std::string text;
};

// For an operation that tells its call after it ran: `tell` (which calls Record) runs when
// the call stands in a body. Out of line and cold, so that the operation pays no more than
// its test of Watching() in front of it:
//   if (trace::Watching()) [[unlikely]] trace::Tell(where, [&] { trace::Record(...); });
template <typename Told>
[[gnu::cold, gnu::noinline]] void Tell(const Where& where, Told tell) {
  if (internal::FromBody(where.file)) tell();
}

// Tells a call that has returned: `name(args) -> result` (a call without arguments is
// told by its name alone). Only after On(where).
void Record(const Where& where, std::string_view name, std::initializer_list<Arg> args = {},
            std::string_view result = {});

// A call told once it returns, for an operation whose arguments must be read before it runs
// (a preset it changes) or that may end the program: made after On(where), before the
// operation; Return tells it. A call that never returns, because the program ended in it,
// is told when it is left, with the end as its result ("Laufzeitfehler 2").
class Call {
 public:
  Call(const Where& where, std::string_view name, std::initializer_list<Arg> args = {});
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  ~Call();
  void Return(std::string_view result = {});

 private:
  Where where_;
  std::string call_;
  bool told_ = false;
};

// For the calls that end a program: what a call that ends in it returned. Halt notes its
// code, a runtime error its number.
void NoteHalt(int code);
void NoteRunError(int number);

// The line a trace file shows for the event, without a line end:
// "    12 ms  GotoXY(23, 22)  [falter.cpp:77]": the milliseconds in six columns, so the calls
// stand one below the other for the first quarter of an hour.
std::string Line(const Event& event);

}  // namespace trace
