// Start-up of the eight programs against less on a small file: the time from the start of
// the program to the last byte of its first screen, and to the last byte of the screen on
// which it waits for a key, each in an 80x25 pseudo-terminal with TERM=xterm-256color in a
// folder holding the suite's data files. Every round starts each program once, one after
// the other (the order turned by one each round), so all see the same machine load; the
// table gives medians over the rounds.
//
// A screen counts once it shows what it must and the output has then stopped for the
// quiet window; its time runs from the start (fork) to the last byte before the quiet.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/suite_programs.h"

namespace bench {

using e2e::Ms;
using e2e::Session;
namespace fs = std::filesystem;

struct Options {
  fs::path bin_dir = SUITE_BIN_DIR;
  fs::path data_dir = SUITE_DATA_DIR;
  std::string less = "/usr/bin/less";
  int rounds = 7;
  int quiet_ms = 100;
};

struct Times {
  std::vector<double> first_ms;
  std::vector<double> waiting_ms;
  std::vector<double> first_bytes;
};

double SinceStart(const Session& s) {
  return std::chrono::duration<double, std::milli>(s.last_output_time - s.start_time).count();
}

// Waits for the screen `ready` describes and then for the quiet window.
void Settle(Session& s, const BenchProgram& p, const std::function<bool(const Session&)>& ready,
            const char* what, const Options& o) {
  if (testing::AssertionResult r = e2e::WaitFor(s, ready, p.name + ": " + what); !r)
    Fail("startup_bench", "a screen did not come", r.message());
  if (testing::AssertionResult q = e2e::WaitQuiet(s, Ms(o.quiet_ms)); !q)
    Fail("startup_bench", p.name + ": the output did not settle", q.message());
}

void Measure(const BenchProgram& p, const Options& o, Times& into) {
  Session s;
  if (testing::AssertionResult r = e2e::Start(s, p.start); !r)
    Fail("startup_bench", "cannot start " + p.name, r.message());
  Settle(s, p, p.first, "the first screen", o);
  into.first_ms.push_back(SinceStart(s));
  into.first_bytes.push_back(static_cast<double>(s.output.size()));
  Settle(s, p, p.waiting, "the screen waiting for a key", o);
  into.waiting_ms.push_back(SinceStart(s));
  e2e::Signal(s, SIGTERM);
  if (!e2e::WaitExit(s)) Fail("startup_bench", p.name + " did not end on SIGTERM", e2e::Dump(s));
}

int Main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("startup_bench", "missing value after " + a, "");
      return argv[++i];
    };
    if (a == "--bin") {
      o.bin_dir = value();
    } else if (a == "--data") {
      o.data_dir = value();
    } else if (a == "--less") {
      o.less = value();
    } else if (a == "--rounds") {
      o.rounds = std::max(1, std::stoi(value()));
    } else if (a == "--quiet-ms") {
      o.quiet_ms = std::stoi(value());
    } else {
      std::fprintf(stderr,
                   "usage: startup_bench [--bin DIR] [--data DIR] [--less PATH] [--rounds N]\n"
                   "                     [--quiet-ms MS]\n");
      return a == "--help" ? 0 : 2;
    }
  }

  e2e::TempDir folder;
  SeedFolder(folder.path, o.data_dir);
  const std::vector<BenchProgram> programs = Programs(o.bin_dir, o.less, folder.path);
  std::vector<Times> times(programs.size());
  for (int round = 0; round < o.rounds; ++round) {
    std::fprintf(stderr, "round %d of %d ...\n", round + 1, o.rounds);
    for (size_t k = 0; k < programs.size(); ++k) {
      const size_t i = (k + static_cast<size_t>(round)) % programs.size();
      Measure(programs[i], o, times[i]);
    }
  }

  const double lessFirst = Median(times.back().first_ms);
  std::printf(
      "80x25 pty, TERM=xterm-256color, the suite's data files in the working folder, less on "
      "a file of 100 short lines; %d rounds, each program started once a round; a screen is "
      "settled after %d ms without output; times from the start (fork) to the screen's last "
      "byte.\n\n",
      o.rounds, o.quiet_ms);
  std::printf(
      "| program | first screen, median (ms) | min (ms) | max (ms) | first screen / less | "
      "bytes of the first screen | waiting for a key, median (ms) |\n"
      "|---|---:|---:|---:|---:|---:|---:|\n");
  for (size_t i = 0; i < programs.size(); ++i) {
    const Times& t = times[i];
    const double first = Median(t.first_ms);
    std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.0f | %.2f |\n", programs[i].name.c_str(),
                first, *std::min_element(t.first_ms.begin(), t.first_ms.end()),
                *std::max_element(t.first_ms.begin(), t.first_ms.end()),
                lessFirst > 0 ? first / lessFirst : 0.0, Median(t.first_bytes),
                Median(t.waiting_ms));
  }
  return 0;
}

}  // namespace bench

int main(int argc, char** argv) {
  return bench::Main(argc, argv);
}
