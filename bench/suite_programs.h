// The eight programs and less as the start-up and idle benchmarks run them: each in an
// 80x25 pseudo-terminal with TERM=xterm-256color, in a folder holding the suite's data
// files and a small text file for less, with what its first screen and the screen on which
// it waits for a key look like.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/program_traits.h"
#include "tests/e2e/pty_harness.h"

namespace bench {

// The file less shows: 100 short lines of plain ASCII.
constexpr char kLessFile[] = "kurz.txt";

struct BenchProgram {
  std::string name;
  e2e::StartOptions start;
  // Its first screen is all there (for pinsel the start screen, for holunder the band's
  // first step).
  std::function<bool(const e2e::Session&)> first;
  // The screen on which it waits for a key (for most programs the first screen).
  std::function<bool(const e2e::Session&)> waiting;
};

// Copies every file of `dataDir` into `folder` and writes the file for less there.
void SeedFolder(const std::filesystem::path& folder, const std::filesystem::path& dataDir);

// The eight programs from `binDir`, then less from `lessPath`, all working in `folder`.
std::vector<BenchProgram> Programs(const std::filesystem::path& binDir, const std::string& lessPath,
                                   const std::filesystem::path& folder);

// Nanoseconds the process has run on a CPU, and the number of times it was put on one,
// from /proc/PID/schedstat; both 0 when it cannot be read.
struct RunTime {
  double ns = 0;
  double slices = 0;
};
RunTime ReadRunTime(pid_t pid);

// User plus system time in clock ticks from /proc/PID/stat; -1 when it cannot be read.
long ReadStatTicks(pid_t pid);

[[noreturn]] void Fail(const char* bench, const std::string& what, const std::string& detail);

// The median of `v` (0 for none).
double Median(std::vector<double> v);

}  // namespace bench
