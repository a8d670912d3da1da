// A program on the user's own terminal: the one place that names the real backend.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "console/console.h"
#include "console/program.h"
#include "terminal/real_terminal.h"

namespace console {

int RunOnRealTerminal(int argc, char** argv, void (*body)()) {
  const char* name = argc > 0 && argv[0] ? argv[0] : "program";
  if (const char* slash = std::strrchr(name, '/')) name = slash + 1;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr,
                 "%s: braucht ein Terminal: bitte in einem Terminalfenster starten, ohne Ein- "
                 "oder Ausgabe umzuleiten\n",
                 name);
    return 1;
  }
  terminal::RealTerminal terminal;
  if (!terminal.Identify()) {
    std::fprintf(stderr,
                 "%s: braucht ein Terminal, das seinen Cursor setzen kann (TERM=%s kann es "
                 "nicht)\n",
                 name, std::getenv("TERM") ? std::getenv("TERM") : "");
    return 1;
  }
  terminal.Open();
  ProgramEnd end{0, {}, {}};
  int code = 0;
  try {
    code = RunProgram(terminal, body, terminal::ExecutablePath(argc > 0 ? argv[0] : nullptr), &end);
  } catch (const std::exception& e) {
    terminal.Close();
    std::fprintf(stderr, "%s: interner Fehler: %s\n", name, e.what());
    return 70;
  }
  // The last screen stays on the normal screen, as on the PC, with a runtime error's
  // report below it.
  const Window window = CurrentWindow();
  const int cursorRow = window.y1 + WhereY() - 1;
  std::string message;
  if (!end.report.empty()) message = end.report + "\n";
  if (!end.meaning.empty()) message += end.meaning + "\n";
  terminal.Close(Screen(), cursorRow, message);
  return code;
}

}  // namespace console
