// The viewer against less on one large file, both running side by side, each in an 80x25
// pseudo-terminal with TERM=xterm-256color (with --tmux: each inside a tmux server of its
// own, the bytes being what tmux forwards to its client): bytes sent per line and page
// step, time from a key to the last byte of its screen, CPU per step, time to the first
// screen, peak memory. The steps alternate between the programs (one of the viewer, one
// of less, ...), over several rounds, so all see the same machine load; --flieders given
// more than once runs each of those builds beside the others.
//
// A step counts only once the screen shows what the step must show and the output has
// then stopped for the quiet window; its time runs from the key to the last byte, its CPU
// is the program's run time from /proc/PID/schedstat over the same span.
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

constexpr uint64_t kFileSize = 1ull << 30;
constexpr uint64_t kSeed = 0x5EED1DEA;
const char kFileName[] = "viewer-bench-1GiB.asc";

struct Options {
  fs::path data_dir = BENCH_DATA_DIR;
  std::vector<std::string> flieders = {FLIEDERS_PATH};  // more than one: each beside the others
  std::string less = "/usr/bin/less";
  int line_steps = 200;
  int page_steps = 50;
  int quiet_ms = 30;
  int rounds = 3;
  bool tmux = false;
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
  std::vector<double> cpu_us;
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
  bool status_row;          // the viewer's status row is part of each expected screen
  const char* quit;         // what ends it
  std::string tmux_socket;  // non-empty: it runs inside a tmux server on this socket
};

// The program's own process: the session's child, or the process in tmux's pane.
pid_t ProgramPid(const Session& s, const Program& p) {
  if (p.tmux_socket.empty()) return s.pid;
  std::string cmd = "tmux -L " + p.tmux_socket + " list-panes -F '#{pane_pid}' 2>/dev/null";
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return -1;
  long pid = -1;
  if (std::fscanf(f, "%ld", &pid) != 1) pid = -1;
  pclose(f);
  return static_cast<pid_t>(pid);
}

// Nanoseconds the process has run on a CPU, user and system.
double RunNs(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns;
}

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

void Step(Session& s, const Program& p, pid_t pid, const e2e::Doc& doc, Key key, size_t top,
          const Options& o, Steps& into) {
  size_t before = s.output.size();
  const double cpuBefore = RunNs(pid);
  e2e::SendKey(s, key);
  auto sent = s.last_send_time;
  testing::AssertionResult r = e2e::WaitFor(
      s, [&](const Session& x) { return Shows(x, doc, top, p.status_row); },
      p.name + ": the screen with line " + std::to_string(top + 1) + " on top");
  if (!r) Fail("a step did not reach its screen", r.message());
  if (testing::AssertionResult q = e2e::WaitQuiet(s, Ms(o.quiet_ms)); !q) {
    Fail("the output did not settle", q.message());
  }
  into.cpu_us.push_back((RunNs(pid) - cpuBefore) / 1000.0);
  into.bytes.push_back(s.output.size() - before);
  into.ms.push_back(std::chrono::duration<double, std::milli>(s.last_output_time - sent).count());
}

// One program, started and shown its first screen, ready for steps.
struct Running {
  const Program* program;
  std::unique_ptr<Session> session;
  pid_t pid = -1;
  size_t top = 0;
  Result result;
};

void StartProgram(Running& run, const e2e::Doc& doc) {
  const Program& p = *run.program;
  std::fprintf(stderr, "starting %s ...\n", p.name.c_str());
  run.result.name = p.name;
  run.session = std::make_unique<Session>();
  Session& s = *run.session;
  if (testing::AssertionResult r = e2e::Start(s, p.start); !r) Fail("cannot start", r.message());
  testing::AssertionResult first = e2e::WaitFor(
      s, [&](const Session& x) { return Shows(x, doc, 0, p.status_row); },
      p.name + ": the first screen");
  if (!first) Fail("no first screen", first.message());
  // The first screen may come in several writes: let it settle for longer.
  if (testing::AssertionResult q = e2e::WaitQuiet(s, Ms(300)); !q) {
    Fail("the first screen did not settle", q.message());
  }
  run.result.first_ms =
      std::chrono::duration<double, std::milli>(s.last_output_time - s.start_time).count();
  run.result.first_bytes = s.output.size();
  run.pid = ProgramPid(s, p);
  if (run.pid <= 0) Fail(p.name + ": no process to read the CPU time of", "");
}

void EndProgram(Running& run) {
  const Program& p = *run.program;
  Session& s = *run.session;
  run.result.peak_kb = e2e::ProcStatusKb(s, "VmHWM");
  if (!p.tmux_socket.empty()) {
    std::ifstream in("/proc/" + std::to_string(run.pid) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.starts_with("VmHWM:")) run.result.peak_kb = std::stol(line.substr(6));
  }
  e2e::Send(s, p.quit);
  if (!p.tmux_socket.empty()) {
    // The server ends with its last session; the client then ends too.
    e2e::Pump(s, Ms(200));
    std::system(("tmux -L " + p.tmux_socket + " kill-server 2>/dev/null").c_str());
  }
  std::optional<e2e::ExitStatus> end = e2e::WaitExit(s);
  if (!end) Fail(p.name + " did not end", e2e::Dump(s));
}

// The steps of all rounds, one of each program in turn.
void MeasureInterleaved(std::vector<Running>& runs, const e2e::Doc& doc, const Options& o) {
  for (int round = 0; round < o.rounds; ++round) {
    std::fprintf(stderr, "round %d of %d ...\n", round + 1, o.rounds);
    struct Phase {
      Key key;
      int steps;
      int delta;
      Steps Result::*into;
    };
    for (Phase ph : {Phase{Key::kDown, o.line_steps, 1, &Result::down},
                     Phase{Key::kUp, o.line_steps, -1, &Result::up},
                     Phase{Key::kPageDown, o.page_steps, 24, &Result::page_down},
                     Phase{Key::kPageUp, o.page_steps, -24, &Result::page_up}}) {
      for (int i = 0; i < ph.steps; ++i) {
        for (Running& run : runs) {
          run.top = static_cast<size_t>(static_cast<long>(run.top) + ph.delta);
          Step(*run.session, *run.program, run.pid, doc, ph.key, run.top, o, run.result.*ph.into);
        }
      }
    }
  }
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
      "TERM=xterm-256color%s; %d rounds of %d line steps and %d page steps each way, the "
      "steps of the programs alternating; a step is settled after %d ms without "
      "output.\n\n",
      static_cast<unsigned long long>(size),
      o.tmux ? ", each program inside its own tmux server (bytes: what tmux forwards)" : "",
      o.rounds, o.line_steps, o.page_steps, o.quiet_ms);
  std::printf("| |");
  for (const Result& r : results) std::printf(" %s |", r.name.c_str());
  // A ratio to less, the last program, for each of the others.
  const size_t others = results.size() - 1;
  if (others == 1) {
    std::printf(" ratio |");
  } else {
    for (size_t i = 0; i < others; ++i) std::printf(" %s / less |", results[i].name.c_str());
  }
  std::printf("\n|---|");
  for (size_t i = 0; i < results.size() + others; ++i) std::printf("---:|");
  std::printf("\n");
  // Each value also as a number, for the ratios.
  auto row = [&](const char* label, auto value) {
    std::printf("| %s |", label);
    for (const Result& r : results) std::printf(" %s |", value(r).c_str());
    const double b = std::stod(value(results.back()));
    for (size_t i = 0; i < others; ++i)
      std::printf(" %s |", b > 0 ? Fmt("%.2f", std::stod(value(results[i])) / b).c_str() : "-");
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
    std::string cpu = std::string(k.name) + ": CPU per step, median (us)";
    std::string cpuMean = std::string(k.name) + ": CPU per step, mean (us)";
    row(bytes.c_str(), [&](const Result& r) { return Fmt("%.1f", Mean((r.*k.steps).bytes)); });
    row(median.c_str(),
        [&](const Result& r) { return Fmt("%.3f", Quantile((r.*k.steps).ms, 0.5)); });
    row(p95.c_str(), [&](const Result& r) { return Fmt("%.3f", Quantile((r.*k.steps).ms, 0.95)); });
    row(cpu.c_str(),
        [&](const Result& r) { return Fmt("%.1f", Quantile((r.*k.steps).cpu_us, 0.5)); });
    row(cpuMean.c_str(), [&](const Result& r) {
      const std::vector<double>& v = (r.*k.steps).cpu_us;
      return Fmt("%.1f",
                 v.empty() ? 0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()));
    });
  }
  row("peak memory, VmHWM (kB)", [](const Result& r) { return Fmt("%.0f", double(r.peak_kb)); });
}

int Main(int argc, char** argv) {
  Options o;
  bool fliedersGiven = false;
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
      if (!fliedersGiven) o.flieders.clear();
      fliedersGiven = true;
      o.flieders.push_back(value());
    } else if (a == "--less") {
      o.less = value();
    } else if (a == "--line-steps") {
      o.line_steps = std::stoi(value());
    } else if (a == "--page-steps") {
      o.page_steps = std::stoi(value());
    } else if (a == "--quiet-ms") {
      o.quiet_ms = std::stoi(value());
    } else if (a == "--rounds") {
      o.rounds = std::stoi(value());
    } else if (a == "--tmux") {
      o.tmux = true;
    } else {
      std::fprintf(stderr,
                   "usage: viewer_bench [--data DIR] [--flieders PATH]... [--less PATH]\n"
                   "                    [--line-steps N] [--page-steps N] [--quiet-ms MS]\n"
                   "                    [--rounds N] [--tmux]\n");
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

  std::vector<Program> viewers;
  for (size_t i = 0; i < o.flieders.size(); ++i) {
    Program flieders{o.flieders.size() == 1 ? "flieders" : "flieders " + std::to_string(i + 1),
                     {},
                     true,
                     "\x1b",
                     {}};
    flieders.start.path = o.flieders[i];
    flieders.start.cwd = ws;
    viewers.push_back(flieders);
  }
  Program less{"less -n", {}, false, "q", {}};
  less.start.path = o.less;
  less.start.args = {"-n", "flieders.asc"};
  less.start.cwd = ws;
  less.start.env = {"LESSHISTFILE=-"};

  if (o.tmux) {
    // Each inside a tmux server of its own, with no configuration but the status line
    // off, so the program has all 25 rows; the harness's terminal is tmux's client.
    auto inTmux = [&](Program& p, const std::string& command, size_t index) {
      p.tmux_socket = "viewer-bench-" + std::to_string(getpid()) + "-" + std::to_string(index);
      p.start.args = {"-L", p.tmux_socket, "-f",  "/dev/null", "start-server", ";",  "set",
                      "-g", "status",      "off", ";",         "new-session",  "-x", "80",
                      "-y", "25",          "-c",  ws.string(), command};
      p.start.path = "/usr/bin/tmux";
    };
    for (size_t i = 0; i < viewers.size(); ++i) inTmux(viewers[i], o.flieders[i], i);
    inTmux(less, "env LESSHISTFILE=- " + o.less + " -n flieders.asc", viewers.size());
  }
  std::vector<Running> runs(viewers.size() + 1);
  for (size_t i = 0; i < viewers.size(); ++i) runs[i].program = &viewers[i];
  runs.back().program = &less;
  for (Running& run : runs) StartProgram(run, doc);
  MeasureInterleaved(runs, doc, o);
  std::vector<Result> results;
  for (Running& run : runs) {
    EndProgram(run);
    results.push_back(run.result);
  }
  fs::remove_all(ws, ec);
  Print(results, o, size);
  return 0;
}

}  // namespace bench

int main(int argc, char** argv) {
  return bench::Main(argc, argv);
}
