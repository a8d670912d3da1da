// Inside the console library: what its parts tell one another.
#pragma once

#include <string_view>

#include "console/program.h"
#include "terminal/terminal.h"

namespace console {

// The screen, window, cursor, TextAttr, keys and mouse back to their start state, on
// `terminal`.
void ResetScreen(terminal::Terminal& terminal);

// Shows the image on the terminal now.
void PresentScreen();
// The file layer's start step: no file has failed yet.
void ResetFiles();

// Ends the program on its terminal with the screen as it stands, `message` and `code` (see
// terminal::Terminal::End); false when the last screen could not be shown for want of heap.
bool EndOnTerminal(std::string_view message, int code) noexcept;

// The end by runtime error `number` reported at the code address `address`, with the
// German line for it (naming `fileName`, code page 437, when it is not empty; `meaning`,
// with @ for the name, in place of the number's own line when it is not empty). Built in
// the object itself: it needs no heap.
ProgramEnd RunErrorEnd(int number, const void* address, std::string_view fileName = {},
                       std::string_view meaning = {}) noexcept;

// Ends the program with that runtime error.
[[noreturn]] void RunErrorAt(int number, const void* address, std::string_view fileName = {},
                             std::string_view meaning = {});

// The end of a program whose heap ran out, runtime error 203, reported at the address of
// its body: the same for every allocation that fails.
ProgramEnd HeapOverflowEnd(void (*body)()) noexcept;

// The text printed below the last screen at the end: the report and the German line, each
// ended by "\n"; empty for an end without a report.
using EndMessage =
    EndText<decltype(ProgramEnd::report)::kCapacity + decltype(ProgramEnd::meaning)::kCapacity>;
EndMessage EndMessageOf(const ProgramEnd& end) noexcept;

// Text from the system (a program's name, TERM, an exception's text; UTF-8) as it may be
// printed: its control characters (0-31, 127) as their code page 437 pictures, so that
// none of them reaches the terminal as a control. Cut at 255 bytes.
EndText<256> Printable(std::string_view text) noexcept;

}  // namespace console
