// A heap that runs out at any allocation of a program's run ends it as the PC ended such
// a program: with its normal end when the allocation was not needed, else runtime error
// 203 with its report and German line, never with an exception that escapes or an abort.
// In-process, every allocation of a whole run of each program's body on the scripted
// terminal is refused in turn, alone or with every one after it (a full heap); on the real
// terminal a driver starts a program as its main does and the same is done from main's
// first allocation to the last screen printed after the end, the terminal given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"
#include "tests/e2e/heap_faults.h"
#include "tests/e2e/heap_programs.h"
#include "tests/e2e/pty_harness.h"

namespace {

namespace fs = std::filesystem;
using scripted::ScriptedTerminal;
namespace keys = scripted::keys;

constexpr std::string_view kHeapLine =
    "Der Arbeitsspeicher reicht nicht aus: Das Programm bekam keinen Speicher mehr.";

// The keys that choose entry k of a menu whose highlight stands on entry 1.
std::string Entry(int k) {
  std::string s;
  for (int i = 1; i < k; ++i) s += keys::kDown;
  return s + keys::kEnter;
}

// Each program's body with a script that takes it through its main paths to its end.
struct Script {
  std::string_view program;
  std::function<void(ScriptedTerminal&)> feed;
};
void PrintTo(const Script& s, std::ostream* out) {
  *out << s.program;
}

void Click(ScriptedTerminal& t, int col, int row) {
  t.AddMouse({0, col - 1, row - 1});
  t.AddMouse({1, col - 1, row - 1});
  t.AddMouse({0, col - 1, row - 1});
}

const Script kScripts[] = {
    // Help, then a new mask painted and saved under the offered name, then the end.
    {"pinsel",
     [](ScriptedTerminal& t) {
       t.AddKeys(" " + Entry(1) + keys::kPageDown + keys::kEsc + Entry(2) + " \r AB" + keys::kDown +
                 "\xDB" + keys::kF1 + Entry(6) + "n");
     }},
    {"tamburin",
     [](ScriptedTerminal& t) {
       t.AddKeys(Entry(2) + keys::kPageDown + keys::kEsc + keys::kUp + keys::kEnter);
     }},
    {"kastanie",
     [](ScriptedTerminal& t) { t.AddKeys(Entry(3) + keys::kEsc + keys::kUp + keys::kEnter); }},
    {"anemonen",
     [](ScriptedTerminal& t) { t.AddKeys("falter\r\r" + keys::kPageDown + keys::kEsc + "n"); }},
    {"flieders",
     [](ScriptedTerminal& t) {
       t.AddKeys(keys::kPageDown + keys::kDown + keys::kUp + keys::kPageUp + keys::kEsc);
     }},
    {"tafel", [](ScriptedTerminal& t) { t.AddKeys(keys::kPageDown + keys::kEsc); }},
    {"falter",
     [](ScriptedTerminal& t) {
       Click(t, 49, 9);
       t.AddKeys(keys::kEsc);
     }},
    {"holunder", [](ScriptedTerminal& t) { t.AddKeys("\r"); }},
};

void (*BodyOf(std::string_view name))() {
  for (const heapfaults::ProgramBody& p : heapfaults::kPrograms)
    if (p.name == name) return p.body;
  return nullptr;
}

// One run with allocation `refuse` refused (0: none), and what came of it.
struct Outcome {
  int code = -1;
  console::ProgramEnd end{-1, {}, {}};
  bool escaped = false;  // an exception came out of RunProgram
  std::string what;
  long allocations = 0;  // made by the run
  long refused = 0;
  bool ranOut = false;  // the script was used up
};

Outcome RunOnce(const Script& s, long refuse, bool heapFull) {
  ScriptedTerminal term;
  term.hasMouse = true;
  s.feed(term);
  void (*body)() = BodyOf(s.program);
  Outcome o;
  const long before = heapfaults::Allocations();
  heapfaults::RefuseFrom(refuse, heapFull);
  try {
    o.code = console::RunProgram(term, body, {}, &o.end);
  } catch (const std::exception& e) {
    heapfaults::RefuseFrom(0, false);
    o.escaped = true;
    o.what = e.what();
  } catch (...) {
    heapfaults::RefuseFrom(0, false);
    o.escaped = true;
    o.what = "an exception that is no std::exception";
  }
  o.refused = heapfaults::Refused();
  o.ranOut = term.Exhausted();
  heapfaults::RefuseFrom(0, false);
  o.allocations = heapfaults::Allocations() - before;
  return o;
}

// Whether a file of RewriteReplacing was left behind.
bool NewFileLeft() {
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().filename().string().starts_with(".neu-")) return true;
  return false;
}

class HeapSweep : public ::testing::TestWithParam<Script> {};

TEST_P(HeapSweep, EveryAllocationRefusedEndsNormallyOrWithRuntimeError203) {
  const Script& s = GetParam();
  scripted::TestFolder folder;
  for (const auto& f : fs::directory_iterator(SUITE_DATA_DIR))
    fs::copy_file(f.path(), folder.path / f.path().filename());

  const Outcome clean = RunOnce(s, 0, false);
  ASSERT_FALSE(clean.escaped) << clean.what;
  ASSERT_EQ(clean.code, 0) << clean.end.report << "\n" << clean.end.meaning;
  ASSERT_TRUE(clean.ranOut) << "the script was not used up";
  std::printf("%s: %ld allocations in a run\n", std::string(s.program).c_str(), clean.allocations);

  for (bool heapFull : {false, true}) {
    SCOPED_TRACE(heapFull ? "every allocation from the refused one on refused"
                          : "only the one allocation refused");
    std::string report;  // the first 203's: every other must read the same
    int ended203 = 0;
    for (long n = 1; n <= clean.allocations + 1; ++n) {
      const Outcome o = RunOnce(s, n, heapFull);
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(clean.allocations));
      ASSERT_FALSE(o.escaped) << "escaped: " << o.what;
      ASSERT_FALSE(NewFileLeft()) << "a half-written file was left beside the old one";
      if (o.refused == 0) {
        EXPECT_EQ(o.code, 0) << "nothing refused, yet " << o.end.report;
        continue;
      }
      if (o.code == 0) continue;  // a refusal the run could do without (a nothrow allocation)
      ASSERT_EQ(o.code, console::kHeapOverflow) << o.end.report << "\n" << o.end.meaning;
      ASSERT_EQ(o.end.code, console::kHeapOverflow);
      ASSERT_TRUE(o.end.report.starts_with("Runtime error 203 at ")) << o.end.report;
      ASSERT_EQ(o.end.meaning, kHeapLine);
      if (report.empty()) report = o.end.report;
      ASSERT_EQ(o.end.report, report) << "one fault, one address";
      ++ended203;
    }
    // The first allocation is always needed, so the sweep saw 203 at least there.
    if (clean.allocations > 0) {
      EXPECT_GT(ended203, 0);
    }
    std::printf("%s, %s: %d of %ld runs ended with 203\n", std::string(s.program).c_str(),
                heapFull ? "full heap" : "one refusal", ended203, clean.allocations);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, HeapSweep, ::testing::ValuesIn(kScripts),
                         [](const auto& p) { return std::string(p.param.program); });

// ---- On the real terminal ------------------------------------------------------------

using e2e::Cursor;
using e2e::Exited;
using e2e::ExitStatus;
using e2e::Row;
using e2e::ScreenText;
using e2e::Session;
using e2e::StartOptions;

// Pumps the output until `ready` holds with the program waiting for a key, or the program
// has ended; true when ready. A screen that holds while the program ends after drawing it
// (its heap run out before the wait) is not ready: keys sent then would reach the shell.
bool ReadyOrEnded(Session& s, const std::function<bool(const Session&)>& ready) {
  const auto until = e2e::Clock::now() + e2e::kDefaultTimeout;
  while (e2e::Clock::now() < until) {
    if (ready(s) && e2e::WaitsForTerminal(s).value_or(true)) return true;
    if (s.eof) return false;
    e2e::Pump(s, e2e::Ms(20));
  }
  return false;
}

StartOptions DriverOptions(const fs::path& dir, std::vector<std::string> args) {
  StartOptions o;
  o.path = HEAP_DRIVER_PATH;
  o.args = std::move(args);
  o.cwd = dir;
  return o;
}

// A program on the real terminal, led through its main paths: each step waits for its
// screen, then sends its keys.
struct Step {
  std::function<bool(const Session&)> ready;
  std::string keys;
};
struct RealRun {
  std::string_view program;
  std::vector<Step> steps;
};
void PrintTo(const RealRun& r, std::ostream* out) {
  *out << r.program;
}

bool ViewerShown(const Session& s) {
  return Row(s, 25).find("Esc:Ende") != std::string::npos;
}
bool TamburinMenuShown(const Session& s) {
  return Row(s, 4).find("LESEN VON DOKUMENTATIONEN") != std::string::npos && !ViewerShown(s);
}

const RealRun kRealRuns[] = {
    {"flieders", {{ViewerShown, "\x1b[6~\x1b[B"}, {ViewerShown, "\x1b"}}},
    {"tamburin",
     {{TamburinMenuShown, "\x1b[B\r"}, {ViewerShown, "\x1b"}, {TamburinMenuShown, "\x1b[A\r"}}},
};

// Runs the driver with `args` in the folder and leads the program through the steps, as
// far as it gets; returns how it ended.
std::optional<ExitStatus> Lead(Session& s, const fs::path& dir, const RealRun& run,
                               std::vector<std::string> args) {
  if (!e2e::Start(s, DriverOptions(dir, std::move(args)))) return std::nullopt;
  for (const Step& step : run.steps) {
    if (!ReadyOrEnded(s, step.ready)) break;
    e2e::Send(s, step.keys);
  }
  return e2e::WaitExit(s);
}

class HeapOnRealTerminal : public ::testing::TestWithParam<RealRun> {};

// The program on the real terminal, its heap running out at one allocation after another
// of main: in the terminal's making, before Open touches the terminal, in the body, and in
// the last screen's printing after the end. Every run gives the terminal back and ends
// with 0 or with 203, its report and its line below the last screen.
TEST_P(HeapOnRealTerminal, EveryAllocationRefusedEndsNormallyOrWith203TheTerminalRestored) {
  const RealRun& run = GetParam();
  const std::string program(run.program);
  e2e::TempDir dir;
  for (const auto& f : fs::directory_iterator(SUITE_DATA_DIR))
    fs::copy_file(f.path(), dir.path / f.path().filename());

  long total = 0;
  {
    Session s;
    ASSERT_EQ(Lead(s, dir.path, run, {"--count", program, "zahl.txt"}), Exited(0)) << ScreenText(s);
    std::ifstream(dir.path / "zahl.txt") >> total;
  }
  ASSERT_GT(total, 0);
  int ended203 = 0;
  for (long n = 1; n <= total + 1; ++n) {
    for (bool full : {true, false}) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total) +
                   (full ? ", every one after it too" : ", only that one"));
      std::vector<std::string> args = {program, std::to_string(n)};
      if (full) args.push_back("full");
      Session s;
      const std::optional<ExitStatus> exit = Lead(s, dir.path, run, args);
      ASSERT_TRUE(exit.has_value()) << ScreenText(s);
      EXPECT_TRUE(e2e::TerminalRestored(s));
      if (*exit == Exited(0)) continue;
      ASSERT_EQ(*exit, Exited(203)) << ScreenText(s);
      ++ended203;
      // The report and its line, then the shell's line; above them the last screen, or
      // nothing where the terminal was never taken.
      const int at = Cursor(s).row;
      ASSERT_GE(at, 3) << ScreenText(s);
      EXPECT_TRUE(Row(s, at - 2).starts_with("Runtime error 203 at ")) << ScreenText(s);
      EXPECT_EQ(Row(s, at - 1), kHeapLine) << ScreenText(s);
    }
  }
  EXPECT_GT(ended203, 0);
  std::printf("%s on the real terminal: %ld allocations in main, %d of %ld runs ended with 203\n",
              program.c_str(), total, ended203, 2 * (total + 1));
}

INSTANTIATE_TEST_SUITE_P(Programs, HeapOnRealTerminal, ::testing::ValuesIn(kRealRuns),
                         [](const auto& p) { return std::string(p.param.program); });

// No global needs the heap before main: a program whose heap is full from its first
// allocation still starts, and reports.
TEST(HeapBeforeMain, NoProgramAllocatesBeforeMain) {
  const e2e::DetachedResult r = e2e::RunWithoutTerminal(DriverOptions({}, {"--before-main"}));
  ASSERT_EQ(r.exit, Exited(0)) << r.err;
  EXPECT_EQ(r.out, "0\n") << "allocations made before main by the eight programs' globals";
}

}  // namespace
