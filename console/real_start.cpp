// A program on the user's own terminal: the one place that names the real backend.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/internal.h"
#include "console/program.h"
#include "terminal/real_terminal.h"
#include "trace/trace_file.h"

namespace console {

namespace {

// Writes the text on standard output without the C library's buffer, which would want
// heap of its own the first time it is used.
void WriteOut(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// The end of a program whose heap ran out while the terminal was not taken (before Open
// took it, or after Close gave it back): its report where the shell's cursor stands.
int HeapOverflowReported(void (*body)()) {
  WriteOut(EndMessageOf(HeapOverflowEnd(body)));
  return kHeapOverflow;
}

// The terminal is ours from Open to Close: every way out of here between the two gives it
// back before the report is printed.
int RunOn(terminal::RealTerminal& terminal, const char* name, int argc, char** argv,
          void (*body)()) {
  if (!terminal.Identify()) {
    const char* term = std::getenv("TERM");
    std::fprintf(stderr,
                 "%s: braucht ein Terminal, das seinen Cursor setzen kann (TERM=%s kann es "
                 "nicht)\n",
                 name, Printable(term ? term : "").c_str());
    return 1;
  }
  // Taken before the terminal is: a heap that runs out here leaves it untouched.
  std::string path = terminal::ExecutablePath(argc > 0 ? argv[0] : nullptr);
  // TEXTMODUS_SPUR=FILE: the body's calls into the libraries go into FILE as they happen,
  // for a second window to follow. A file that cannot be written ends the program here,
  // before the terminal is touched, and never later inside it.
  trace::TraceFile traceFile;
  if (const char* spur = std::getenv("TEXTMODUS_SPUR"); spur != nullptr && spur[0] != '\0') {
    if (const int error = trace::OpenTraceFile(traceFile, spur); error != 0) {
      std::fprintf(
          stderr, "%s: Die Spurdatei \"%s\" (TEXTMODUS_SPUR) lässt sich nicht schreiben: %s\n",
          name, Printable(spur).c_str(), std::string(trace::WhyNotWritable(error)).c_str());
      return 1;
    }
  }
  // Open takes what it needs from the heap before it touches the terminal, so a
  // bad_alloc from it leaves the terminal as the user had it.
  terminal.Open();
  // RunProgram ends the program on the terminal (RealTerminal::End): the last screen stays
  // on the normal screen, as on the PC, with a runtime error's report below it.
  try {
    return RunProgram(terminal, body, std::move(path));
  } catch (const std::exception& e) {
    terminal.Close();
    std::fprintf(stderr, "%s: interner Fehler: %s\n", name, Printable(e.what()).c_str());
    return 70;
  }
}

}  // namespace

int RunOnRealTerminal(int argc, char** argv, void (*body)()) {
  const char* path = argc > 0 && argv[0] ? argv[0] : "program";
  const char* slash = std::strrchr(path, '/');
  const auto name = Printable(slash ? slash + 1 : path);
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr,
                 "%s: braucht ein Terminal; bitte in einem Terminalfenster starten, ohne Ein- "
                 "oder Ausgabe umzuleiten\n",
                 name.c_str());
    return 1;
  }
  try {
    // Its input queues take heap as it is made.
    terminal::RealTerminal terminal;
    return RunOn(terminal, name.c_str(), argc, argv, body);
  } catch (const std::bad_alloc&) {
    // Before Open had taken the terminal, or in Open before it touched it.
    return HeapOverflowReported(body);
  }
}

}  // namespace console
