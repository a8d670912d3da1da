// A program on the page's terminal: the one place that names the web backend.
#include "console/web_start.h"

#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "console/console.h"
#include "console/internal.h"
#include "console/program.h"
#include "terminal/web/web_terminal.h"
#include "trace/trace.h"

namespace console {

namespace {

// The page's panel of the body's calls (web/suite.js). Module.suiteCall, when the page has
// it, is given each call with the screen as the call left it (the 4000 bytes of
// console::Screen(), read at once and not kept) and answers whether the page is paused;
// Module.suiteHold then resolves when the page goes on. The page's own faults end at its
// side, so that the sink never throws.
EM_JS(int, SuiteWatchesCalls, (), { return typeof Module.suiteCall == 'function' ? 1 : 0; });

EM_JS(int, SuiteCall,
      (const char* call, int callLength, const char* result, int resultLength, const char* file,
       int fileLength, int line, double ms, const void* screen),
      {
        try {
          return Module.suiteCall(UTF8ToString(call, callLength),
                                  UTF8ToString(result, resultLength),
                                  UTF8ToString(file, fileLength), line, ms,
                                  HEAPU8.subarray(screen, screen + 4000))
                     ? 1
                     : 0;
        } catch (e) {
          console.error(e);
          return 0;
        }
      });

// Waits, giving the browser its turns, until the page goes on.
EM_ASYNC_JS(void, SuiteHold, (), {
  try {
    await Module.suiteHold();
  } catch (e) {
    console.error(e);
  }
});

// Runs after each call of the body: the program stops right after the call while the page
// is paused. Only the paused page costs a wait; a live one only the hand-over.
void PageSink(const trace::Event& event, void* /*context*/) {
  static_assert(sizeof(ScreenImage) == 4000);
  if (SuiteCall(event.call.data(), static_cast<int>(event.call.size()), event.result.data(),
                static_cast<int>(event.result.size()), event.file.data(),
                static_cast<int>(event.file.size()), event.line, static_cast<double>(event.ms),
                &Screen().cells[0][0]))
    SuiteHold();
}

// The page's watch over one run: set when the page has a panel for the calls, taken away
// as the run ends in any way.
struct PageWatch {
  PageWatch() {
    if (SuiteWatchesCalls()) trace::Watch(PageSink, nullptr);
  }
  PageWatch(const PageWatch&) = delete;
  PageWatch& operator=(const PageWatch&) = delete;
  ~PageWatch() { trace::Watch(nullptr); }
};

int RunOn(terminal::WebTerminal& terminal, const char* path, const char* name, void (*body)()) {
  // RunProgram ends the program on the page's terminal (WebTerminal::End).
  try {
    const PageWatch watch;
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
