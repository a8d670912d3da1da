// The viewer against less on one large file, side by side in one run, each in an 80x25
// pseudo-terminal with TERM=xterm-256color: bytes sent per line and page step, time
// from a key to the last byte of its screen, time to the first screen, peak memory.
//
// A step counts only once the screen shows what the step must show and the output has
// then stopped for the quiet window; its time runs from the key to the last byte.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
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

constexpr uint64_t kFileSize = 1ull << 30;
constexpr uint64_t kSeed = 0x5EED1DEA;
const char kFileName[] = "viewer-bench-1GiB.asc";

struct Options {
  fs::path data_dir = BENCH_DATA_DIR;
  std::string flieders = FLIEDERS_PATH;
  std::string less = "/usr/bin/less";
  int line_steps = 200;
  int page_steps = 50;
  int quiet_ms = 30;
};

// ---- The file ----------------------------------------------------------------------

uint64_t Next(uint64_t& state) {  // splitmix64: the same text on every machine
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Lines of words, each line 0 to 79 characters, CR LF ended, up to 1 GiB in all.
void Generate(const fs::path& path) {
  static const char* const kWords[] = {
      "der",      "die",      "das",     "und",      "ist",        "nicht",    "ein",
      "eine",     "mit",      "auf",     "dem",      "Bildschirm", "Zeile",    "Seite",
      "Taste",    "Maske",    "Datei",   "Programm", "Fenster",    "Farbe",    "Text",
      "Menue",    "Eingabe",  "Ausgabe", "wird",     "kann",       "muss",     "zeigt",
      "liest",    "schreibt", "oben",    "unten",    "links",      "rechts",   "Cursor",
      "Zeichen",  "Attribut", "Lehrer",  "Schueler", "Beispiel",   "Flieder",  "Kastanie",
      "Holunder", "Tafel",    "Pinsel",  "Anemone",  "Tamburin",   "Falter",   "wenn",
      "dann",     "sonst",    "bis",     "solange",  "Prozedur",   "Funktion", "Variable",
      "Wert",     "Zahl",     "Name",    "Ende",     "1024",       "80",       "25",
      "Esc",      "Enter",    "Bild",    "A",        "B",          "C",        "x",
      "y",        "z",        "im",      "am",       "zum",
  };
  constexpr size_t kWordCount = sizeof kWords / sizeof kWords[0];
  fs::path part = path;
  part += ".part";
  FILE* out = std::fopen(part.c_str(), "wb");
  if (!out) {
    std::perror(part.c_str());
    std::exit(1);
  }
  std::vector<char> buf(1 << 20);
  std::setvbuf(out, buf.data(), _IOFBF, buf.size());
  uint64_t state = kSeed;
  uint64_t total = 0;
  std::string line;
  for (;;) {
    size_t limit = Next(state) % 80;
    line.clear();
    for (;;) {
      const char* w = kWords[Next(state) % kWordCount];
      size_t add = std::strlen(w) + (line.empty() ? 0 : 1);
      if (line.size() + add > limit) break;
      if (!line.empty()) line += ' ';
      line += w;
    }
    line += "\r\n";
    if (total + line.size() > kFileSize) break;
    std::fwrite(line.data(), 1, line.size(), out);
    total += line.size();
  }
  if (std::fclose(out) != 0) {
    std::perror(part.c_str());
    std::exit(1);
  }
  fs::rename(part, path);  // only a whole file ever has the final name
}

// The first `count` lines, for the screens each step must show.
e2e::Doc FirstLines(const fs::path& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::vector<e2e::DocLine> lines;
  std::string line;
  while (lines.size() < count && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back({line, line});
  }
  return e2e::MakeDoc(lines);
}

// ---- Measuring ---------------------------------------------------------------------

struct Steps {
  std::vector<double> ms;
  std::vector<size_t> bytes;
};

struct Result {
  std::string name;
  double first_ms = 0;
  size_t first_bytes = 0;
  Steps down, up, page_down, page_up;
  long peak_kb = -1;
};

struct Program {
  std::string name;
  e2e::StartOptions start;
  bool status_row;   // the viewer's status row is part of each expected screen
  const char* quit;  // what ends it
};

// Rows 1-24 show the lines from `top`; for the viewer row 25 shows the offset after them.
bool Shows(const Session& s, const e2e::Doc& doc, size_t top, bool status_row) {
  std::vector<std::string> want = e2e::ViewerScreen(doc, top);
  for (int r = 1; r <= 24; ++r) {
    if (e2e::Row(s, r) != want[r - 1]) return false;
  }
  return !status_row || e2e::Row(s, 25) == want[24];
}

[[noreturn]] void Fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "viewer_bench: %s\n%s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

void Step(Session& s, const Program& p, const e2e::Doc& doc, Key key, size_t top, const Options& o,
          Steps& into) {
  size_t before = s.output.size();
  e2e::SendKey(s, key);
  auto sent = s.last_send_time;
  testing::AssertionResult r = e2e::WaitFor(
      s, [&](const Session& x) { return Shows(x, doc, top, p.status_row); },
      p.name + ": the screen with line " + std::to_string(top + 1) + " on top");
  if (!r) Fail("a step did not reach its screen", r.message());
  if (testing::AssertionResult q = e2e::WaitQuiet(s, Ms(o.quiet_ms)); !q) {
    Fail("the output did not settle", q.message());
  }
  into.bytes.push_back(s.output.size() - before);
  into.ms.push_back(std::chrono::duration<double, std::milli>(s.last_output_time - sent).count());
}

Result Measure(const Program& p, const e2e::Doc& doc, const Options& o) {
  std::fprintf(stderr, "measuring %s ...\n", p.name.c_str());
  Result res;
  res.name = p.name;
  Session s;
  if (testing::AssertionResult r = e2e::Start(s, p.start); !r) Fail("cannot start", r.message());
  testing::AssertionResult first = e2e::WaitFor(
      s, [&](const Session& x) { return Shows(x, doc, 0, p.status_row); },
      p.name + ": the first screen");
  if (!first) Fail("no first screen", first.message());
  // The first screen may come in several writes: let it settle for longer.
  if (testing::AssertionResult q = e2e::WaitQuiet(s, Ms(300)); !q) {
    Fail("the first screen did not settle", q.message());
  }
  res.first_ms =
      std::chrono::duration<double, std::milli>(s.last_output_time - s.start_time).count();
  res.first_bytes = s.output.size();

  size_t top = 0;
  for (int i = 0; i < o.line_steps; ++i) Step(s, p, doc, Key::kDown, ++top, o, res.down);
  for (int i = 0; i < o.line_steps; ++i) Step(s, p, doc, Key::kUp, --top, o, res.up);
  for (int i = 0; i < o.page_steps; ++i)
    Step(s, p, doc, Key::kPageDown, top += 24, o, res.page_down);
  for (int i = 0; i < o.page_steps; ++i) Step(s, p, doc, Key::kPageUp, top -= 24, o, res.page_up);

  res.peak_kb = e2e::ProcStatusKb(s, "VmHWM");
  e2e::Send(s, p.quit);
  std::optional<e2e::ExitStatus> end = e2e::WaitExit(s);
  if (!end) Fail(p.name + " did not end", e2e::Dump(s));
  return res;
}

// ---- Report ------------------------------------------------------------------------

double Mean(const std::vector<size_t>& v) {
  return v.empty() ? 0
                   : static_cast<double>(std::accumulate(v.begin(), v.end(), size_t{0})) /
                         static_cast<double>(v.size());
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[i];
}

std::string Fmt(const char* format, double a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a);
  return buf;
}

void Print(const std::vector<Result>& results, const Options& o, uint64_t size) {
  std::printf(
      "File: %llu bytes of generated text lines (0-79 characters, CR LF), 80x25 pty, "
      "TERM=xterm-256color; %d line steps and %d page steps each way; "
      "a step is settled after %d ms without output.\n\n",
      static_cast<unsigned long long>(size), o.line_steps, o.page_steps, o.quiet_ms);
  std::printf("| |");
  for (const Result& r : results) std::printf(" %s |", r.name.c_str());
  std::printf("\n|---|");
  for (size_t i = 0; i < results.size(); ++i) std::printf("---:|");
  std::printf("\n");
  auto row = [&](const char* label, auto value) {
    std::printf("| %s |", label);
    for (const Result& r : results) std::printf(" %s |", value(r).c_str());
    std::printf("\n");
  };
  row("first screen: time (ms)", [](const Result& r) { return Fmt("%.1f", r.first_ms); });
  row("first screen: bytes", [](const Result& r) { return Fmt("%.0f", double(r.first_bytes)); });
  struct Kind {
    const char* name;
    Steps Result::*steps;
  };
  for (Kind k : {Kind{"line down", &Result::down}, Kind{"line up", &Result::up},
                 Kind{"page down", &Result::page_down}, Kind{"page up", &Result::page_up}}) {
    std::string bytes = std::string(k.name) + ": bytes per step";
    std::string median = std::string(k.name) + ": key to last byte, median (ms)";
    std::string p95 = std::string(k.name) + ": key to last byte, 95th percentile (ms)";
    row(bytes.c_str(), [&](const Result& r) { return Fmt("%.1f", Mean((r.*k.steps).bytes)); });
    row(median.c_str(),
        [&](const Result& r) { return Fmt("%.3f", Quantile((r.*k.steps).ms, 0.5)); });
    row(p95.c_str(), [&](const Result& r) { return Fmt("%.3f", Quantile((r.*k.steps).ms, 0.95)); });
  }
  row("peak memory, VmHWM (kB)", [](const Result& r) { return Fmt("%.0f", double(r.peak_kb)); });
}

int Main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("missing value after " + a, "");
      return argv[++i];
    };
    if (a == "--data") {
      o.data_dir = value();
    } else if (a == "--flieders") {
      o.flieders = value();
    } else if (a == "--less") {
      o.less = value();
    } else if (a == "--line-steps") {
      o.line_steps = std::stoi(value());
    } else if (a == "--page-steps") {
      o.page_steps = std::stoi(value());
    } else if (a == "--quiet-ms") {
      o.quiet_ms = std::stoi(value());
    } else {
      std::fprintf(stderr,
                   "usage: viewer_bench [--data DIR] [--flieders PATH] [--less PATH]\n"
                   "                    [--line-steps N] [--page-steps N] [--quiet-ms MS]\n");
      return a == "--help" ? 0 : 2;
    }
  }

  fs::create_directories(o.data_dir);
  fs::path file = o.data_dir / kFileName;
  if (!fs::exists(file)) {
    std::fprintf(stderr, "generating %s ...\n", file.c_str());
    Generate(file);
  }
  uint64_t size = fs::file_size(file);
  size_t needed = static_cast<size_t>(std::max(o.line_steps, 24 * o.page_steps)) + 25;
  e2e::Doc doc = FirstLines(file, needed);
  if (doc.visible < needed) Fail("the file holds too few lines for the steps", "");

  // Both read the same file under the viewer's fixed name, in a folder of their own.
  std::string tmpl = (o.data_dir / "ws-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) Fail("cannot make a workspace", tmpl);
  fs::path ws = tmpl;
  std::error_code ec;
  fs::create_hard_link(file, ws / "flieders.asc", ec);
  if (ec) fs::create_symlink(fs::absolute(file), ws / "flieders.asc");

  Program flieders{"flieders", {}, true, "\x1b"};
  flieders.start.path = o.flieders;
  flieders.start.cwd = ws;
  Program less{"less -n", {}, false, "q"};
  less.start.path = o.less;
  less.start.args = {"-n", "flieders.asc"};
  less.start.cwd = ws;
  less.start.env = {"LESSHISTFILE=-"};

  std::vector<Result> results;
  results.push_back(Measure(flieders, doc, o));
  results.push_back(Measure(less, doc, o));
  fs::remove_all(ws, ec);
  Print(results, o, size);
  return 0;
}

}  // namespace bench

int main(int argc, char** argv) {
  return bench::Main(argc, argv);
}
