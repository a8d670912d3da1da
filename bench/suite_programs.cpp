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

bool RowHas(const Session& s, int row, const std::string& text) {
  return e2e::Row(s, row).find(text) != std::string::npos;
}

bool RowStarts(const Session& s, int row, const std::string& text) {
  return e2e::Row(s, row).starts_with(text);
}

std::string LessLine(int i) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "Zeile %03d der kurzen Datei fuer less", i);
  return buf;
}

const std::string kBlocks = [] {
  std::string row;
  for (int i = 0; i < 80; ++i) row += "█";
  return row;
}();

// The viewer's first page: the title row, and the status row with the offset at its end.
std::function<bool(const Session&)> ViewerPage(std::string title) {
  return [title](const Session& s) {
    const std::string status = e2e::Row(s, 25);
    return RowHas(s, 2, title) && status.find("Esc:Ende") != std::string::npos && !status.empty() &&
           status.back() >= '0' && status.back() <= '9';
  };
}

}  // namespace

void SeedFolder(const fs::path& folder, const fs::path& dataDir) {
  for (const auto& f : fs::directory_iterator(dataDir))
    fs::copy_file(f.path(), folder / f.path().filename(), fs::copy_options::overwrite_existing);
  std::string text;
  for (int i = 1; i <= 100; ++i) text += LessLine(i) + "\n";
  e2e::WriteFile(folder / kLessFile, text);
}

std::vector<BenchProgram> Programs(const fs::path& binDir, const std::string& lessPath,
                                   const fs::path& folder) {
  auto program = [&](const std::string& name, std::function<bool(const Session&)> first,
                     std::function<bool(const Session&)> waiting = nullptr) {
    BenchProgram p;
    p.name = name;
    p.start.path = (binDir / name).string();
    p.start.cwd = folder;
    p.first = first;
    p.waiting = waiting ? waiting : first;
    return p;
  };
  std::vector<BenchProgram> all = {
      program(
          "pinsel",
          [](const Session& s) {
            return RowHas(s, 25, "bild_def.dok") && RowHas(s, 15, "███████");
          },
          [](const Session& s) {
            return RowHas(s, 8, "Hilfe zur Maskenwerkstatt") && RowHas(s, 18, "Ende") &&
                   RowHas(s, 25, "Malen beenden mit F1");
          }),
      program("tamburin",
              [](const Session& s) {
                return RowHas(s, 4, "LESEN VON DOKUMENTATIONEN") &&
                       RowHas(s, 22, "Menüpunkt auswählen") && RowHas(s, 20, "Ende");
              }),
      program("kastanie",
              [](const Session& s) {
                return RowHas(s, 19, "Zurück zum Anfang") && RowHas(s, 19, "Menü neu laden") &&
                       RowHas(s, 22, "Ende");
              }),
      program("anemonen",
              [](const Session& s) {
                return RowHas(s, 1, "Sie können folgende Quelldateien lesen:") &&
                       RowHas(s, 10, "Dateiname =         .PAS");
              }),
      program("flieders", ViewerPage("LIES MICH")),
      program("tafel", ViewerPage("HINWEISE FÜR DEN UNTERRICHT")),
      program("falter",
              [](const Session& s) {
                return RowHas(s, 19, "Feld anklicken oder Ziffer 1, 2, 3 tippen; Esc beendet") &&
                       RowHas(s, 22, "Gewählt:");
              }),
      program(
          "holunder",
          [](const Session& s) {
            return e2e::Row(s, 4) == kBlocks && e2e::Row(s, 10) == kBlocks &&
                   RowHas(s, 6, "Sonderangebot");
          },
          [](const Session& s) {
            return RowStarts(s, 6, "█         Sonderangebot") &&
                   RowStarts(s, 8, "█         Besonders preiswert, nur 8.99 DM");
          }),
  };
  BenchProgram less;
  less.name = "less";
  less.start.path = lessPath;
  less.start.args = {kLessFile};
  less.start.cwd = folder;
  less.start.env = {"LESSHISTFILE=-"};
  less.first = [](const Session& s) {
    for (int r = 1; r <= 24; ++r)
      if (e2e::Row(s, r) != LessLine(r)) return false;
    return RowHas(s, 25, kLessFile);
  };
  less.waiting = less.first;
  all.push_back(less);
  return all;
}

RunTime ReadRunTime(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  RunTime t;
  double waitNs = 0;
  if (!(in >> t.ns >> waitNs >> t.slices)) return {};
  return t;
}

long ReadStatTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace bench
