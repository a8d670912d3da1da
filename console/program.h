// A program's life: its start on a terminal, its end through Halt or a runtime error,
// the range checks that end it, and the path of its executable.
#pragma once

#include <string>

#include "terminal/terminal.h"

namespace console {

// Resets the console to its start state on `terminal`: the image blank in attribute 7,
// the window the whole screen, the cursor at (1, 1), TextAttr 7, no keys waiting, no
// mouse state, and `programPath` as the running program's executable (empty: unknown).
// The libraries with state of their own have a start step each, which the program's
// body calls first, in the order it links them.
void Start(terminal::Terminal& terminal, std::string programPath = {});

// Thrown by Halt and the runtime errors; only the program's start and the test harness
// catch it.
struct ProgramEnd {
  int code;
  std::string report;   // "Runtime error N at XXXX:XXXX" for a runtime error, else empty
  std::string meaning;  // for a runtime error: one German line, UTF-8, on what went wrong
};

// Runs a program body on `terminal` from a fresh start (as Start) and returns its exit
// code. A runtime error's report and meaning go to *end when it is given.
int RunProgram(terminal::Terminal& terminal, void (*body)(), std::string programPath = {},
               ProgramEnd* end = nullptr);

// Starts the console on the user's controlling terminal, runs `body`, gives the terminal
// back and returns the exit code. Without a usable terminal it says why on stderr (in
// German) and returns 1. Only a program's main() calls it.
int RunOnRealTerminal(int argc, char** argv, void (*body)());

[[noreturn]] void Halt(int code);

// Ends the program with "Runtime error N at XXXX:XXXX" and exit code N; the address is
// that of the call to RunError, so every place that fails reports its own.
[[noreturn]] void RunError(int number);

// Returns v when lo <= v <= hi, else ends the program with runtime error 201 reported at
// the address of the call to RangeCheck.
long RangeCheck(long v, long lo, long hi);

// The runtime error numbers that are not file results.
constexpr int kRangeError = 201;

// The running program's executable and its directory (up to and including the last "/");
// empty when unknown.
std::string ProgramPath();
std::string ProgramDirectory();

}  // namespace console
