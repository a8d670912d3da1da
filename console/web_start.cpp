// A program on the page's terminal: the one place that names the web backend.
#include "console/web_start.h"

#include <cstring>
#include <exception>
#include <string>

#include "console/console.h"
#include "console/program.h"
#include "terminal/web/web_terminal.h"

namespace console {

int RunOnWebTerminal(int argc, char** argv, void (*body)()) {
  const char* path = argc > 0 && argv[0] ? argv[0] : "";
  const char* name = std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path;
  terminal::WebTerminal terminal;
  ProgramEnd end{0, {}, {}};
  int code = 0;
  try {
    code = RunProgram(terminal, body, path, &end);
  } catch (const std::exception& e) {
    // ProgramEnd is not a std::exception and RunProgram has already caught it, so what arrives
    // here is an internal failure; page and caller both get 70.
    terminal.Close(std::string(name) + ": interner Fehler: " + e.what() + "\n", 70);
    return 70;
  }
  std::string message;
  // Both texts stay empty after a normal end or Halt, so the page then gets no message, just the
  // code.
  if (!end.report.empty()) message = end.report + "\n";
  if (!end.meaning.empty()) message += end.meaning + "\n";
  terminal.Close(message, code);
  return code;
}

}  // namespace console
