// A program on the page's terminal: the one place that names the web backend.
#include "console/web_start.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "console/console.h"
#include "console/internal.h"
#include "console/program.h"
#include "terminal/web/web_terminal.h"

namespace console {

namespace {

int RunOn(terminal::WebTerminal& terminal, const char* path, const char* name, void (*body)()) {
  // RunProgram ends the program on the page's terminal (WebTerminal::End).
  try {
    return RunProgram(terminal, body, path);
  } catch (const std::bad_alloc&) {
    // The path's copy, before the body started.
    const ProgramEnd end = HeapOverflowEnd(body);
    terminal.Close(EndMessageOf(end), end.code);
    return end.code;
  } catch (const std::exception& e) {
    EndText<512> message;
    message.Append(name);
    message.Append(": interner Fehler: ");
    message.Append(Printable(e.what()));
    message.Append("\n");
    terminal.Close(message, 70);
    return 70;
  }
}

}  // namespace

int RunOnWebTerminal(int argc, char** argv, void (*body)()) {
  const char* path = argc > 0 && argv[0] ? argv[0] : "";
  const char* slash = std::strrchr(path, '/');
  const auto name = Printable(slash ? slash + 1 : path);
  try {
    // Its input queue takes heap as it is made.
    terminal::WebTerminal terminal;
    return RunOn(terminal, path, name.c_str(), body);
  } catch (const std::bad_alloc&) {
    // No terminal to show the end on: the report goes to the page's console.
    std::fputs(EndMessageOf(HeapOverflowEnd(body)).c_str(), stderr);
    return kHeapOverflow;
  }
}

}  // namespace console
