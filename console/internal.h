// Inside the console library: what its parts tell one another.
#pragma once

#include <string>

#include "terminal/terminal.h"

namespace console {

// The screen, window, cursor, TextAttr, keys and mouse back to their start state, on
// `terminal`.
void ResetScreen(terminal::Terminal& terminal);

// Shows the image on the terminal now.
void PresentScreen();
// The present at the program's end (see terminal::Terminal::PresentLast).
void PresentLastScreen();

// Ends the program with runtime error `number` reported at the code address `address`,
// with the German line for it (naming `fileName` when it is not empty).
[[noreturn]] void RunErrorAt(int number, const void* address, const std::string& fileName = {});

}  // namespace console
