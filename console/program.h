// A program's life: its start on a terminal, its end through Halt or a runtime error,
// the range checks that end it, and the path of its executable.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

#include "terminal/terminal.h"
#include "trace/trace.h"

namespace console {

// Resets the console to its start state on `terminal`: the image blank in attribute 7,
// the window the whole screen, the cursor at (1, 1), TextAttr 7, no keys waiting, no
// mouse state, and `programPath` as the running program's executable (empty: unknown).
// The libraries with state of their own have a start step each, which the program's
// body calls first, in the order it links them.
void Start(terminal::Terminal& terminal, std::string programPath = {});

// A text held in the object itself, at most N - 1 bytes: a program's end is told with it
// also when the heap has nothing left, so nothing of a report is built on the heap. It
// reads as a std::string_view; Assign and Append cut what does not fit at a character's
// start, so it stays whole UTF-8.
template <size_t N>
class EndText {
 public:
  static constexpr size_t kCapacity = N;

  operator std::string_view() const noexcept { return {text_, size_}; }
  std::string_view view() const noexcept { return {text_, size_}; }
  const char* c_str() const noexcept { return text_; }
  bool empty() const noexcept { return size_ == 0; }
  size_t size() const noexcept { return size_; }
  char operator[](size_t i) const noexcept { return text_[i]; }
  bool starts_with(std::string_view s) const noexcept { return view().starts_with(s); }
  size_t find(std::string_view s, size_t pos = 0) const noexcept { return view().find(s, pos); }
  size_t rfind(std::string_view s) const noexcept { return view().rfind(s); }
  std::string_view substr(size_t pos, size_t n = std::string_view::npos) const {
    return view().substr(pos, n);
  }

  void Assign(std::string_view s) noexcept {
    size_ = 0;
    Append(s);
  }
  // Keeps the first n bytes.
  void Truncate(size_t n) noexcept {
    size_ = std::min(n, size_);
    text_[size_] = '\0';
  }
  void Append(std::string_view s) noexcept {
    size_t n = std::min(s.size(), N - 1 - size_);
    // A UTF-8 character that does not fit goes whole.
    if (n < s.size())
      while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    if (n > 0) std::memcpy(text_ + size_, s.data(), n);
    size_ += n;
    text_[size_] = '\0';
  }

  friend bool operator==(const EndText& a, std::string_view b) noexcept { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const EndText& t) { return out << t.view(); }

 private:
  char text_[N] = {};
  size_t size_ = 0;
};

// Thrown by Halt and the runtime errors; only the program's start and the test harness
// catch it.
struct ProgramEnd {
  int code;
  EndText<48> report;     // "Runtime error N at XXXX:XXXX" for a runtime error, else empty
  EndText<1024> meaning;  // for a runtime error: German, UTF-8, on what went wrong; lines
                          // of at most 80 columns, broken between words, "\n" between
};

// Runs a program body on `terminal` from a fresh start (as Start) and returns its exit
// code. A runtime error's report and meaning go to *end when it is given. A heap that
// runs out (std::bad_alloc) in the body or in the last present ends it as the PC ended
// such a program: runtime error 203, reported at the body's address, so one fault reads
// the same wherever the allocation failed.
int RunProgram(terminal::Terminal& terminal, void (*body)(), std::string programPath = {},
               ProgramEnd* end = nullptr);

// Starts the console on the user's controlling terminal, runs `body`, gives the terminal
// back and returns the exit code. Without a usable terminal it says why on stderr (in
// German) and returns 1. A heap that runs out, also before the body starts or while the
// last screen is printed, ends it with runtime error 203, the terminal given back. Only a
// program's main() calls it.
int RunOnRealTerminal(int argc, char** argv, void (*body)());

[[noreturn]] void Halt(int code, trace::Where where = {});

// Ends the program with "Runtime error N at XXXX:XXXX" and exit code N; the address is
// that of the call to RunError, so every place that fails reports its own.
[[noreturn]] void RunError(int number, trace::Where where = {});

// As RunError(number), with a German line of the caller's own (UTF-8) in place of the
// number's: for a failure whose cause the caller knows better than the number tells.
// An @ in it stands for `fileName` (code page 437).
[[noreturn]] void RunError(int number, std::string_view meaning, std::string_view fileName,
                           trace::Where where = {});

// Ends the program again as the runtime error `end` ended it, with the same report and exit
// code, its German line followed by one of the caller's own (UTF-8) on the next line: for a
// caller that did something about the failure and says what. An @ in it stands for
// `fileName` (code page 437).
[[noreturn]] void RunError(const ProgramEnd& end, std::string_view more, std::string_view fileName,
                           trace::Where where = {});

// Returns v when lo <= v <= hi, else ends the program with runtime error 201 reported at
// the address of the call to RangeCheck.
long RangeCheck(long v, long lo, long hi, trace::Where where = {});

// The runtime error numbers that are not file results.
constexpr int kRangeError = 201;
constexpr int kHeapOverflow = 203;

// The running program's executable and its directory (up to and including the last "/");
// empty when unknown.
std::string ProgramPath(trace::Where where = {});
std::string ProgramDirectory(trace::Where where = {});

}  // namespace console
