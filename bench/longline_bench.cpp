// The viewer against less on files with very long lines, all running side by side, each
// in an 80x25 pseudo-terminal with TERM=xterm-256color: a file whose first line is
// 100 MB long (short lines after it), and a file of 2 GiB that is one line. For each:
// the time from the start to the last byte of the first screen; for the first file also
// the steps that move the long line out of the window and back (down then up, page down
// then page up), from the key to the last byte of the step, and the CPU per step. The
// programs take turns, step by step, over several rounds, so all see the same load.
//
// The same keys mean different steps: the viewer moves by lines and shows the first
// 80 characters of each, so up brings the whole long line back and must find where it
// starts; less -n wraps the long line into rows of 80 and moves by rows. A step counts
// once the screen shows what it must and the output has then stopped for the quiet
// window.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"
#include "tests/e2e/viewer_expect.h"

namespace bench {

using e2e::Key;
using e2e::Ms;
using e2e::Session;
namespace fs = std::filesystem;

constexpr int64_t kChunk = 80;                  // the long lines are made of 80-byte pieces
constexpr int64_t kLongLine = 100'000'000;      // the first line of the first file
constexpr int64_t kOneLine = int64_t{1} << 31;  // the second file, one line without an end
constexpr int kShortLines = 300;
constexpr int64_t kViewerLimit = 2147483647;  // the viewer reads no further

struct Options {
  fs::path data_dir = BENCH_DATA_DIR;
  std::vector<std::string> viewers = {FLIEDERS_PATH};
  std::string less = "/usr/bin/less";
  int rounds = 5;
  int cycles = 5;  // step cycles (down, up, page down, page up) per round
  int quiet_ms = 30;
};

// Piece i of a long line: its number, then letters, 80 bytes in all.
std::string Chunk(int64_t i) {
  char head[32];
  std::snprintf(head, sizeof head, "Abschnitt %010lld ", static_cast<long long>(i));
  std::string s = head;
  while (static_cast<int64_t>(s.size()) < kChunk) s += static_cast<char>('a' + (i + s.size()) % 26);
  return s;
}

std::string ShortLine(int k) {
  return "Zeile " + std::to_string(k);
}

void WriteLong(FILE* out, int64_t length) {
  std::string buf;
  for (int64_t i = 0; i * kChunk < length; ++i) {
    buf += Chunk(i);
    if (buf.size() >= (1 << 20)) {
      std::fwrite(buf.data(), 1, buf.size(), out);
      buf.clear();
    }
  }
  buf.resize(buf.size() - static_cast<size_t>((length + kChunk - 1) / kChunk * kChunk - length));
  std::fwrite(buf.data(), 1, buf.size(), out);
}

void Generate(const fs::path& path, bool oneLine) {
  std::fprintf(stderr, "generating %s ...\n", path.c_str());
  fs::path part = path;
  part += ".part";
  FILE* out = std::fopen(part.c_str(), "wb");
  if (!out) {
    std::perror(part.c_str());
    std::exit(1);
  }
  if (oneLine) {
    WriteLong(out, kOneLine);
  } else {
    WriteLong(out, kLongLine);
    std::fputs("\r\n", out);
    for (int k = 1; k <= kShortLines; ++k) std::fprintf(out, "%s\r\n", ShortLine(k).c_str());
  }
  if (std::fclose(out) != 0) {
    std::perror(part.c_str());
    std::exit(1);
  }
  fs::rename(part, path);
}

// The viewer's status row: the number ends in column 79, at least seven columns wide.
std::string StatusRow(int64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 7) digits.insert(0, 7 - digits.size(), ' ');
  return e2e::kStatusText + std::string(79 - 35 - digits.size(), ' ') + digits;
}

// What each program shows, rows 1-24 (and the viewer's status row), with `top` the
// first line (viewer) or row (less) shown.
struct Expect {
  bool oneLine;
  bool viewer;

  std::vector<std::string> Rows(int64_t top) const {
    std::vector<std::string> rows(24);
    if (oneLine) {
      if (viewer) {
        rows[23] = Chunk(0);
        rows.push_back(StatusRow(kViewerLimit + 1));
      } else {
        for (int r = 0; r < 24; ++r) rows[static_cast<size_t>(r)] = Chunk(top + r);
      }
      return rows;
    }
    if (viewer) {
      // Line 0 is the long line, shown by its first 80 characters; lines 1.. are short.
      int64_t next = 0;  // the offset of the line after the last one shown
      for (int64_t line = 0; line < top + 24; ++line) {
        if (line >= top)
          rows[static_cast<size_t>(line - top)] =
              line == 0 ? Chunk(0) : ShortLine(static_cast<int>(line));
        next += line == 0 ? kLongLine + 2
                          : static_cast<int64_t>(ShortLine(static_cast<int>(line)).size()) + 2;
      }
      rows.push_back(StatusRow(next));
      return rows;
    }
    const int64_t longRows = kLongLine / kChunk;
    for (int r = 0; r < 24; ++r) {
      const int64_t row = top + r;
      rows[static_cast<size_t>(r)] =
          row < longRows ? Chunk(row) : ShortLine(static_cast<int>(row - longRows + 1));
    }
    return rows;
  }
};

bool Shows(const Session& s, const std::vector<std::string>& rows) {
  for (size_t r = 0; r < rows.size(); ++r)
    if (e2e::Row(s, static_cast<int>(r) + 1) != rows[r]) return false;
  return true;
}

double RunNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns;
}

[[noreturn]] void Fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "longline_bench: %s\n%s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

struct Samples {
  std::vector<double> ms, cpu_us;
};

struct Program {
  std::string name;
  e2e::StartOptions start;
  bool viewer;
  const char* quit;
  std::unique_ptr<Session> session;
  int64_t top = 0;
  Samples first[2], down, up, page_down, page_up;
  long peak_kb[2] = {-1, -1};
};

constexpr Ms kPatience{60000};  // a build from before may take seconds for one screen

void StartProgram(Program& p, const Expect& e, int file, const Options& o) {
  p.session = std::make_unique<Session>();
  Session& s = *p.session;
  if (testing::AssertionResult r = e2e::Start(s, p.start); !r) Fail("cannot start", r.message());
  const std::vector<std::string> want = e.Rows(0);
  testing::AssertionResult first = e2e::WaitFor(
      s, [&](const Session& x) { return Shows(x, want); }, p.name + ": the first screen",
      kPatience);
  if (!first) Fail("no first screen", first.message());
  if (testing::AssertionResult q = e2e::WaitQuiet(s, Ms(std::max(o.quiet_ms, 100)), kPatience); !q)
    Fail("the first screen did not settle", q.message());
  p.first[file].ms.push_back(
      std::chrono::duration<double, std::milli>(s.last_output_time - s.start_time).count());
  p.top = 0;
}

void EndProgram(Program& p, int file) {
  Session& s = *p.session;
  p.peak_kb[file] = std::max(p.peak_kb[file], e2e::ProcStatusKb(s, "VmHWM"));
  e2e::Send(s, p.quit);
  if (!e2e::WaitExit(s, kPatience)) Fail(p.name + " did not end", e2e::Dump(s));
  p.session.reset();
}

void Step(Program& p, const Expect& e, Key key, int delta, const Options& o, Samples& into) {
  Session& s = *p.session;
  const double cpuBefore = RunNs(s.pid);
  e2e::SendKey(s, key);
  const auto sent = s.last_send_time;
  p.top += delta;
  const std::vector<std::string> want = e.Rows(p.top);
  testing::AssertionResult r = e2e::WaitFor(
      s, [&](const Session& x) { return Shows(x, want); },
      p.name + ": the screen with " + std::to_string(p.top) + " on top", kPatience);
  if (!r) Fail("a step did not reach its screen", r.message());
  if (testing::AssertionResult q = e2e::WaitQuiet(s, Ms(o.quiet_ms), kPatience); !q)
    Fail("the output did not settle", q.message());
  into.cpu_us.push_back((RunNs(s.pid) - cpuBefore) / 1000.0);
  into.ms.push_back(std::chrono::duration<double, std::milli>(s.last_output_time - sent).count());
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

std::string Fmt(double a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, a >= 100 ? "%.0f" : a >= 10 ? "%.1f" : "%.2f", a);
  return buf;
}

// Median, and least to greatest.
std::string Spread(const std::vector<double>& v) {
  return Fmt(Quantile(v, 0.5)) + " (" + Fmt(Quantile(v, 0)) + "–" + Fmt(Quantile(v, 1)) + ")";
}

void Print(const std::vector<Program>& programs, const Options& o) {
  std::printf(
      "Files: a first line of %lld bytes (80-byte pieces) and %d short lines, CR LF; one "
      "line of %lld bytes without a line end. 80x25 pty, TERM=xterm-256color; %d rounds "
      "(each program started once a round), %d cycles of down, up, page down, page up a "
      "round, the programs taking turns step by step; settled after %d ms without output. "
      "Times in ms: median (least–greatest); CPU in µs: median.\n\n",
      static_cast<long long>(kLongLine), kShortLines, static_cast<long long>(kOneLine), o.rounds,
      o.cycles, o.quiet_ms);
  const Program& less = programs.back();
  std::printf("| |");
  for (const Program& p : programs) std::printf(" %s |", p.name.c_str());
  for (size_t i = 0; i + 1 < programs.size(); ++i)
    std::printf(" %s / less |", programs[i].name.c_str());
  std::printf("\n|---|");
  for (size_t i = 0; i < 2 * programs.size() - 1; ++i) std::printf("---:|");
  std::printf("\n");
  auto row = [&](const char* label, auto samples) {
    std::printf("| %s |", label);
    for (const Program& p : programs) std::printf(" %s |", Spread(samples(p)).c_str());
    const double b = Quantile(samples(less), 0.5);
    for (size_t i = 0; i + 1 < programs.size(); ++i)
      std::printf(" %s |", b > 0 ? Fmt(Quantile(samples(programs[i]), 0.5) / b).c_str() : "-");
    std::printf("\n");
  };
  row("100 MB line: first screen", [](const Program& p) { return p.first[0].ms; });
  row("100 MB line: down (the line goes)", [](const Program& p) { return p.down.ms; });
  row("100 MB line: up (the line comes back)", [](const Program& p) { return p.up.ms; });
  row("100 MB line: page down", [](const Program& p) { return p.page_down.ms; });
  row("100 MB line: page up (the line comes back)", [](const Program& p) { return p.page_up.ms; });
  row("100 MB line: up, CPU (µs)", [](const Program& p) { return p.up.cpu_us; });
  row("100 MB line: page up, CPU (µs)", [](const Program& p) { return p.page_up.cpu_us; });
  row("2 GiB line: first screen", [](const Program& p) { return p.first[1].ms; });
  std::printf("| peak memory, VmHWM (kB): 100 MB line / 2 GiB line |");
  for (const Program& p : programs) std::printf(" %ld / %ld |", p.peak_kb[0], p.peak_kb[1]);
  for (size_t i = 0; i + 1 < programs.size(); ++i) std::printf(" |");
  std::printf("\n");
}

int Main(int argc, char** argv) {
  Options o;
  bool viewerGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("missing value after " + a, "");
      return argv[++i];
    };
    if (a == "--data") {
      o.data_dir = value();
    } else if (a == "--flieders") {
      // Given more than once: each build runs beside the others (an older one, say).
      if (!viewerGiven) o.viewers.clear();
      viewerGiven = true;
      o.viewers.push_back(value());
    } else if (a == "--less") {
      o.less = value();
    } else if (a == "--rounds") {
      o.rounds = std::stoi(value());
    } else if (a == "--cycles") {
      o.cycles = std::stoi(value());
    } else if (a == "--quiet-ms") {
      o.quiet_ms = std::stoi(value());
    } else {
      std::fprintf(stderr,
                   "usage: longline_bench [--data DIR] [--flieders PATH]... [--less PATH]\n"
                   "                      [--rounds N] [--cycles N] [--quiet-ms MS]\n");
      return a == "--help" ? 0 : 2;
    }
  }
  fs::create_directories(o.data_dir);
  const fs::path files[2] = {o.data_dir / "longline-100MB.asc", o.data_dir / "oneline-2GiB.asc"};
  for (int f = 0; f < 2; ++f)
    if (!fs::exists(files[f])) Generate(files[f], f == 1);

  std::string tmpl = (o.data_dir / "ws-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) Fail("cannot make a workspace", tmpl);
  const fs::path ws = tmpl;

  std::vector<Program> programs;
  for (size_t i = 0; i < o.viewers.size(); ++i) {
    Program p;
    p.name = o.viewers.size() == 1 ? "flieders" : "flieders " + std::to_string(i + 1);
    p.start.path = o.viewers[i];
    p.viewer = true;
    p.quit = "\x1b";
    programs.push_back(std::move(p));
  }
  {
    Program p;
    p.name = "less -n";
    p.start.path = o.less;
    p.start.args = {"-n", "flieders.asc"};
    p.start.env = {"LESSHISTFILE=-"};
    p.viewer = false;
    p.quit = "q";
    programs.push_back(std::move(p));
  }
  for (int f = 0; f < 2; ++f) {
    // Every program reads the file under the viewer's fixed name, in a folder of its own.
    std::vector<fs::path> dirs;
    for (Program& p : programs) {
      fs::path dir = ws / (std::to_string(f) + "-" + std::to_string(dirs.size()));
      fs::create_directories(dir);
      std::error_code ec;
      fs::create_hard_link(files[f], dir / "flieders.asc", ec);
      if (ec) fs::create_symlink(fs::absolute(files[f]), dir / "flieders.asc");
      p.start.cwd = dir;
      dirs.push_back(dir);
    }
    for (int round = 0; round < o.rounds; ++round) {
      std::fprintf(stderr, "%s, round %d of %d ...\n", files[f].filename().c_str(), round + 1,
                   o.rounds);
      // Started in a turned order each round, so none always comes first.
      for (size_t k = 0; k < programs.size(); ++k) {
        Program& p = programs[(k + static_cast<size_t>(round)) % programs.size()];
        StartProgram(p, Expect{f == 1, p.viewer}, f, o);
      }
      if (f == 0) {
        for (int c = 0; c < o.cycles; ++c) {
          struct Phase {
            Key key;
            int delta;
            Samples Program::*into;
          };
          for (Phase ph : {Phase{Key::kDown, 1, &Program::down}, Phase{Key::kUp, -1, &Program::up},
                           Phase{Key::kPageDown, 24, &Program::page_down},
                           Phase{Key::kPageUp, -24, &Program::page_up}}) {
            for (Program& p : programs)
              Step(p, Expect{false, p.viewer}, ph.key, ph.delta, o, p.*ph.into);
          }
        }
      }
      for (Program& p : programs) EndProgram(p, f);
    }
  }
  std::error_code ec;
  fs::remove_all(ws, ec);
  Print(programs, o);
  return 0;
}

}  // namespace bench

int main(int argc, char** argv) {
  return bench::Main(argc, argv);
}
