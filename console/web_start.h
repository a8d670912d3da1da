// A program in a web page: the start that a program's web main calls, on the page's
// xterm.js terminal (terminal/web/). Only in the web build.
#pragma once

namespace console {

// Starts the console on the page's terminal, runs `body`, and leaves the last screen shown
// with a runtime error's report below it, as a real terminal leaves it above the shell's
// prompt. argv[0] is the program's path in the page's file system, so the viewer finds
// the documents beside it. Returns the exit code.
int RunOnWebTerminal(int argc, char** argv, void (*body)());

}  // namespace console
