/*
 * Prepares the folder and the list of programs that a benchmark runs, and reads CPU counters from
 * /proc. SeedFolder has to run before less is started, because the screen test for less compares
 * rows with the text written there. The /proc readers report failure in their return value, while
 * Fail ends the process.
 */
#include "bench/suite_programs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {

namespace fs = std::filesystem;
using e2e::Session;

namespace {

// Both the file's text and the expected rows come from here, so the two cannot drift apart.
std::string LessLine(int i) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "Zeile %03d der kurzen Datei fuer less", i);
  return buf;
}

}  // namespace

void SeedFolder(const fs::path& folder, const fs::path& dataDir) {
  for (const auto& f : fs::directory_iterator(dataDir))
    fs::copy_file(f.path(), folder / f.path().filename(), fs::copy_options::overwrite_existing);
  std::string text;
  for (int i = 1; i <= 100; ++i) text += LessLine(i) + "\n";
  // Written after the copying, so it replaces a data file of the same name.
  e2e::WriteFile(folder / kLessFile, text);
}

std::vector<BenchProgram> Programs(const fs::path& binDir, const std::string& lessPath,
                                   const fs::path& folder) {
  std::vector<BenchProgram> all;
  for (const e2e::ProgramTraits& t : e2e::AllPrograms()) {
    BenchProgram p;
    p.name = t.name;
    p.start.path = (binDir / t.name).string();
    p.start.cwd = folder;
    p.first = t.first;
    p.waiting = t.waiting();
    all.push_back(p);
  }
  BenchProgram less;
  less.name = "less";
  less.start.path = lessPath;
  less.start.args = {kLessFile};
  less.start.cwd = folder;
  less.start.env = {"LESSHISTFILE=-"};
  less.first = [](const Session& s) {
    for (int r = 1; r <= 24; ++r)
      if (e2e::Row(s, r) != LessLine(r)) return false;
    return e2e::Row(s, 25).find(kLessFile) != std::string::npos;
  };
  less.waiting = less.first;
  // Stays last: startup_bench takes the final entry as the reference for its ratios.
  all.push_back(less);
  return all;
}

RunTime ReadRunTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  RunTime t;
  double waitNs = 0;
  // One missing field discards the values already read, so no half-filled result gets out.
  if (!(in >> t.ns >> waitNs >> t.slices)) return {};
  return t;
}

long ReadStatTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name in parentheses may itself hold spaces or ')'. In "7 (a) b) S 1" only the last ')'
  // ends it.
  const size_t close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(all.substr(close + 1));
  std::string f;
  long utime = -1, stime = -1;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::atol(f.c_str());
    if (i == 15) stime = std::atol(f.c_str());
  }
  return utime < 0 || stime < 0 ? -1 : utime + stime;
}

void Fail(const char* bench, const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n%s\n", bench, what.c_str(), detail.c_str());
  std::exit(1);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  // Sorted 1 2 3 4 gives (2 + 3) / 2 = 2.5; 1 2 3 gives v[1] = 2.
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace bench
