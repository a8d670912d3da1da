// The console on the user's real terminal. Only a program's main() names this.
#pragma once

namespace console {

// Starts the console on the controlling terminal, runs `body`, restores the terminal
// and returns the exit code. A runtime error's report is printed on the normal screen
// once the terminal is restored; so is a message the program wrote but never waited
// on (the refusal of a screen the program cannot use). Without a terminal on stdin and
// stdout the program says so on stderr and returns 1.
int RunOnRealTerminal(int argc, char** argv, void (*body)());

}  // namespace console
