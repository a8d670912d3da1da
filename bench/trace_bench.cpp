// The cost of the trace, in-process on the scripted terminal: with nobody watching, with a
// watcher that keeps nothing, and with a trace file written, taking turns over several
// rounds so that all see the same machine load.
//
// Two loads: the viewer's line steps (flieders on a generated file, cursor down and up),
// where the body makes one call and the library very many that the trace must pass over;
// and pinsel's start screen, whose body makes some hundreds of calls of its own, every one
// of them told. The CPU time is the process's, per step and per call.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/program.h"
#include "programs/flieders/flieders.h"
#include "programs/pinsel/splash.h"
#include "terminal/scripted/scripted_terminal.h"
#include "trace/trace.h"
#include "trace/trace_file.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

struct Options {
  int steps = 2000;  // line steps down, then as many up
  int rounds = 7;
};

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Lines of words, 0 to 79 characters each, CR LF ended.
void WriteText(const fs::path& path, int lines) {
  std::ofstream out(path, std::ios::binary);
  uint64_t state = 0x5EED;
  for (int i = 0; i < lines; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const int length = static_cast<int>((state >> 33) % 80);
    std::string line;
    for (int k = 0; k < length; ++k) line += (k % 7 == 6) ? ' ' : static_cast<char>('a' + k % 26);
    out << line << "\r\n";
  }
}

enum class Mode { kOff, kWatched, kFile };
const char* const kModeNames[] = {"aus", "an, Beobachter ohne Ausgabe", "an, Spurdatei"};

void Discard(const trace::Event&, void*) {}

// Runs `load` once in `mode`; the CPU seconds it took.
template <typename Load>
double Measure(Mode mode, const fs::path& traceFile, Load load) {
  trace::TraceFile file;
  if (mode == Mode::kWatched) trace::Watch(Discard);
  if (mode == Mode::kFile && trace::OpenTraceFile(file, traceFile.c_str()) != 0) {
    std::perror(traceFile.c_str());
    std::exit(1);
  }
  const double start = CpuSeconds();
  load();
  const double used = CpuSeconds() - start;
  trace::Watch(nullptr);
  return used;
}

void ViewerSteps(int steps) {
  std::string keys;
  for (int i = 0; i < steps; ++i) keys += scripted::keys::kDown;
  for (int i = 0; i < steps; ++i) keys += scripted::keys::kUp;
  keys += scripted::keys::kEsc;
  scripted::ScriptedTerminal term(keys);
  console::RunProgram(term, flieders::Run);
}

void Splash() {
  scripted::ScriptedTerminal term;
  console::RunProgram(term, pinsel::ShowSplash);
}

int Run(const Options& o) {
  char pattern[] = "/tmp/trace_bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  WriteText("flieders.asc", 2 * o.steps + 100);
  const fs::path traceFile = dir / "spur.txt";

  // The splash's calls, counted once.
  size_t splashCalls = 0;
  trace::Watch([](const trace::Event&, void* n) { ++*static_cast<size_t*>(n); }, &splashCalls);
  Splash();
  trace::Watch(nullptr);

  constexpr Mode kModes[] = {Mode::kOff, Mode::kWatched, Mode::kFile};
  std::vector<double> viewer[3], splash[3];
  for (int round = 0; round < o.rounds; ++round) {
    std::fprintf(stderr, "round %d of %d\n", round + 1, o.rounds);
    for (int k = 0; k < 3; ++k) {
      const Mode m = kModes[(k + round) % 3];  // the order turned each round
      const auto i = static_cast<size_t>(m);
      viewer[i].push_back(Measure(m, traceFile, [&] { ViewerSteps(o.steps); }));
      double s = 0;
      for (int rep = 0; rep < 20; ++rep) s += Measure(m, traceFile, Splash);
      splash[i].push_back(s / 20);
    }
  }

  const double steps = 2.0 * o.steps;
  const double viewerOff = Median(viewer[0]) / steps;
  const double splashOff = Median(splash[0]);
  std::printf("| Messung | Modus | CPU | zu \"aus\" |\n|---|---|---:|---:|\n");
  for (int i = 0; i < 3; ++i) {
    const double v = Median(viewer[i]) / steps;
    std::printf(
        "| Betrachter, je Zeilenschritt (%d Schritte, Median aus %d) | %s | %.2f µs | %+.1f %% |\n",
        static_cast<int>(steps), o.rounds, kModeNames[i], v * 1e6, (v / viewerOff - 1) * 100);
  }
  for (int i = 0; i < 3; ++i) {
    const double v = Median(splash[i]);
    std::printf(
        "| pinsel-Startbild, %zu Aufrufe des Rumpfs | %s | %.1f µs (%.2f µs je Aufruf) | %+.1f %% "
        "|\n",
        splashCalls, kModeNames[i], v * 1e6, v * 1e6 / static_cast<double>(splashCalls),
        (v / splashOff - 1) * 100);
  }
  fs::current_path(previous);
  fs::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  bench::Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--steps" && i + 1 < argc) {
      o.steps = std::atoi(argv[++i]);
    } else if (a == "--rounds" && i + 1 < argc) {
      o.rounds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: trace_bench [--steps N] [--rounds N]\n");
      return 2;
    }
  }
  if (o.steps < 1 || o.rounds < 1) return 2;
  return bench::Run(o);
}
