// The CPU the eight programs and less use while they wait for a key (falter for a click or
// a key), all nine alive side by side in one run, each in an 80x25 pseudo-terminal with
// TERM=xterm-256color in a folder holding the suite's data files. Once every program shows
// the screen on which it waits and its output has stopped, the benchmark measures several
// windows of waiting at the same time for all of them: the run time and the number of
// times each was put on a CPU from /proc/PID/schedstat, the clock ticks of user and system
// time from /proc/PID/stat, and the bytes each sent meanwhile.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/suite_programs.h"

namespace bench {

using e2e::Clock;
using e2e::Ms;
using e2e::Session;
namespace fs = std::filesystem;

struct Options {
  fs::path bin_dir = SUITE_BIN_DIR;
  fs::path data_dir = SUITE_DATA_DIR;
  std::string less = "/usr/bin/less";
  int windows = 3;
  int window_ms = 5000;
  int quiet_ms = 300;
};

struct Running {
  const BenchProgram* program = nullptr;
  std::unique_ptr<Session> session;
  std::vector<double> cpu_us_per_s;   // per window
  std::vector<double> wakeups_per_s;  // per window
  size_t bytes = 0;                   // sent during the windows
  long ticks = 0;                     // over all windows
  int mouse = 0;                      // the mouse reporting the program switched on
};

// Reads every program's output until `end`, sleeping in poll while none comes.
void PumpAll(std::vector<Running>& runs, Clock::time_point end) {
  for (;;) {
    const auto now = Clock::now();
    if (now >= end) return;
    std::vector<pollfd> fds;
    for (Running& r : runs) {
      if (r.session->eof)
        Fail("idle_bench", r.program->name + " ended while waiting", e2e::Dump(*r.session));
      fds.push_back({r.session->master, POLLIN, 0});
    }
    const auto left = std::chrono::duration_cast<Ms>(end - now).count() + 1;
    if (poll(fds.data(), fds.size(), static_cast<int>(left)) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents) e2e::Pump(*runs[i].session, Ms(0));
  }
}

int Main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("idle_bench", "missing value after " + a, "");
      return argv[++i];
    };
    if (a == "--bin") {
      o.bin_dir = value();
    } else if (a == "--data") {
      o.data_dir = value();
    } else if (a == "--less") {
      o.less = value();
    } else if (a == "--windows") {
      o.windows = std::max(1, std::stoi(value()));
    } else if (a == "--window-ms") {
      o.window_ms = std::max(100, std::stoi(value()));
    } else if (a == "--quiet-ms") {
      o.quiet_ms = std::stoi(value());
    } else {
      std::fprintf(stderr,
                   "usage: idle_bench [--bin DIR] [--data DIR] [--less PATH] [--windows N]\n"
                   "                  [--window-ms MS] [--quiet-ms MS]\n");
      return a == "--help" ? 0 : 2;
    }
  }

  e2e::TempDir folder;
  SeedFolder(folder.path, o.data_dir);
  const std::vector<BenchProgram> programs = Programs(o.bin_dir, o.less, folder.path);
  std::vector<Running> runs(programs.size());
  for (size_t i = 0; i < programs.size(); ++i) {
    Running& r = runs[i];
    r.program = &programs[i];
    r.session = std::make_unique<Session>();
    std::fprintf(stderr, "starting %s ...\n", r.program->name.c_str());
    if (testing::AssertionResult ok = e2e::Start(*r.session, r.program->start); !ok)
      Fail("idle_bench", "cannot start " + r.program->name, ok.message());
  }
  // All start at once; each is then waited for until it shows its waiting screen.
  for (Running& r : runs) {
    Session& s = *r.session;
    if (testing::AssertionResult ok =
            e2e::WaitFor(s, r.program->waiting, r.program->name + ": the waiting screen");
        !ok)
      Fail("idle_bench", "a program did not reach its waiting screen", ok.message());
  }
  for (Running& r : runs) {
    if (testing::AssertionResult q = e2e::WaitQuiet(*r.session, Ms(o.quiet_ms)); !q)
      Fail("idle_bench", r.program->name + ": the output did not settle", q.message());
  }
  PumpAll(runs, Clock::now() + Ms(500));

  std::vector<long> ticksBefore;
  for (Running& r : runs) {
    ticksBefore.push_back(ReadStatTicks(r.session->pid));
    r.mouse = r.session->props.mouse;
  }
  for (int w = 0; w < o.windows; ++w) {
    std::fprintf(stderr, "window %d of %d (%d ms) ...\n", w + 1, o.windows, o.window_ms);
    std::vector<RunTime> before;
    std::vector<size_t> bytesBefore;
    for (Running& r : runs) {
      before.push_back(ReadRunTime(r.session->pid));
      bytesBefore.push_back(r.session->output.size());
    }
    const auto start = Clock::now();
    PumpAll(runs, start + Ms(o.window_ms));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (size_t i = 0; i < runs.size(); ++i) {
      Running& r = runs[i];
      const RunTime after = ReadRunTime(r.session->pid);
      r.cpu_us_per_s.push_back((after.ns - before[i].ns) / 1000.0 / seconds);
      r.wakeups_per_s.push_back((after.slices - before[i].slices) / seconds);
      r.bytes += r.session->output.size() - bytesBefore[i];
    }
  }
  for (size_t i = 0; i < runs.size(); ++i)
    runs[i].ticks = ReadStatTicks(runs[i].session->pid) - ticksBefore[i];
  for (Running& r : runs) {
    e2e::Signal(*r.session, SIGTERM);
    if (!e2e::WaitExit(*r.session))
      Fail("idle_bench", r.program->name + " did not end on SIGTERM", e2e::Dump(*r.session));
  }

  const long tick = sysconf(_SC_CLK_TCK);
  std::printf(
      "80x25 pty, TERM=xterm-256color, all nine programs waiting side by side; %d windows of "
      "%d ms each, measured once every program showed its waiting screen and its output had "
      "stopped for %d ms. CPU and times put on a CPU from /proc/PID/schedstat, ticks "
      "(1/%ld s) of user and system time from /proc/PID/stat over all windows.\n\n",
      o.windows, o.window_ms, o.quiet_ms, tick);
  std::printf(
      "| program | mouse reports on | CPU while waiting, median (us per s) | share of a core "
      "| times put on a CPU per s, median | ticks over %.0f s | bytes sent while waiting |\n"
      "|---|:---:|---:|---:|---:|---:|---:|\n",
      o.windows * o.window_ms / 1000.0);
  for (const Running& r : runs) {
    const double cpu = Median(r.cpu_us_per_s);
    std::printf("| %s | %s | %.1f | %.4f%% | %.1f | %ld | %zu |\n", r.program->name.c_str(),
                r.mouse ? "yes" : "no", cpu, cpu / 1e4, Median(r.wakeups_per_s), r.ticks, r.bytes);
  }
  return 0;
}

}  // namespace bench

int main(int argc, char** argv) {
  return bench::Main(argc, argv);
}
