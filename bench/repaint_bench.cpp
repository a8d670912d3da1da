// The menu readers' full repaints in an 80x25 pseudo-terminal with TERM=xterm-256color,
// against the least a terminal needs for them: the first screen (the menu drawn on the
// terminal's blank screen), a document shown over the menu, and the menu screen given
// back after the document. The least is the changed cells' characters, the shortest
// cursor move to each run of them, and an SGR sequence where the pen must change (a blank
// needs only its background); see screen_cost.h.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/screen_cost.h"
#include "menurecord/menu_record.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/viewer_expect.h"

namespace bench {
namespace {

namespace fs = std::filesystem;
using e2e::Key;
using e2e::Ms;
using e2e::Session;

struct Options {
  int quiet_ms = 60;
  bool show = false;
  std::string tamburin = TAMBURIN_PATH;
  std::string kastanie = KASTANIE_PATH;
};

[[noreturn]] void Fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "repaint_bench: %s\n%s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

struct Kind {
  std::string name;
  std::vector<size_t> sent;
  std::vector<size_t> least;
  std::vector<size_t> cells;
  std::vector<size_t> attributeBytes;
  std::string first;  // the bytes of the first step
};

// The number of entries in a menu file's last record.
size_t MenuEntries(const fs::path& bal) {
  const std::optional<menurecord::MenuRecord> r = menurecord::LastRecord(e2e::ReadFile(bal));
  size_t n = 0;
  while (r && n < menurecord::kSlots && r->rows[n] != 0) ++n;
  return n;
}

// The bytes that set the terminal up (alternate screen, keypad, no autowrap, cursor on)
// come before the first frame; they are not part of the screen.
size_t SetupEnd(const std::string& out) {
  const std::string last = "\x1b[?25h";
  const size_t at = out.find(last);
  return at == std::string::npos ? 0 : at + last.size();
}

struct Reader {
  const char* path;
  const char* menuFile;  // its menu file
  size_t documents;      // entries 1..documents each show a document
  Session s;
  Options o;
  Snapshot last;

  void Settle(const std::function<bool(const Session&)>& ready, const char* what) {
    if (testing::AssertionResult r = e2e::WaitFor(s, ready, what); !r) Fail(what, r.message());
    if (testing::AssertionResult q = e2e::WaitQuiet(s, Ms(o.quiet_ms)); !q)
      Fail("the output did not settle", q.message());
  }

  void Count(Kind& kind, const Snapshot& before, size_t mark) {
    const Snapshot now = Take(s);
    const Least least = LeastFor(before, now, true);
    if (kind.sent.empty()) kind.first = s.output.substr(mark);
    kind.sent.push_back(s.output.size() - mark);
    kind.least.push_back(least.bytes);
    kind.cells.push_back(least.cells);
    kind.attributeBytes.push_back(least.attributeBytes);
    last = now;
  }

  void Run(const fs::path& data, Kind& first, Kind& document, Kind& menu) {
    e2e::TempDir dir;
    for (const auto& f : fs::directory_iterator(data))
      fs::copy_file(f.path(), dir.path / f.path().filename());
    documents = std::min(documents, MenuEntries(dir.path / menuFile));
    e2e::StartOptions start;
    start.path = path;
    start.cwd = dir.path;
    start.term = "xterm-256color";
    if (testing::AssertionResult r = e2e::Start(s, start); !r) Fail("cannot start", r.message());
    Settle([](const Session& x) { return !x.output.empty(); }, "the first screen");
    Count(first, BlankSnapshot(), SetupEnd(s.output));
    for (size_t k = 0; k < documents; ++k) {
      for (size_t i = 0; i < k; ++i) e2e::SendKey(s, Key::kDown);
      Settle([](const Session&) { return true; }, "the highlight");
      const Snapshot beforeDocument = Take(s);
      size_t mark = s.output.size();
      e2e::SendKey(s, Key::kEnter);
      Settle([](const Session& x) { return e2e::Row(x, 25).find(e2e::kStatusText) == 0; },
             "a document");
      Count(document, beforeDocument, mark);
      const Snapshot shown = last;
      mark = s.output.size();
      e2e::SendKey(s, Key::kEsc);
      Settle([&](const Session& x) { return e2e::Row(x, 25).find(e2e::kStatusText) != 0; },
             "the menu");
      Count(menu, shown, mark);
    }
    e2e::Signal(s, SIGTERM);
    e2e::WaitExit(s);
  }
};

double Median(std::vector<size_t> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? static_cast<double>(v[n / 2])
               : (static_cast<double>(v[n / 2 - 1]) + static_cast<double>(v[n / 2])) / 2;
}

int Main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--quiet-ms" && i + 1 < argc) {
      o.quiet_ms = std::stoi(argv[++i]);
    } else if (a == "--show") {
      o.show = true;
    } else if (a == "--tamburin" && i + 1 < argc) {
      o.tamburin = argv[++i];
    } else if (a == "--kastanie" && i + 1 < argc) {
      o.kastanie = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: repaint_bench [--quiet-ms MS] [--show] [--tamburin PATH] "
                   "[--kastanie PATH]\n");
      return a == "--help" ? 0 : 2;
    }
  }
  std::vector<Kind> kinds;
  struct Program {
    const char* name;
    const char* path;
    const char* menu;
    size_t documents;
  };
  const Program programs[] = {{"tamburin", o.tamburin.c_str(), "tamburin.bal", 6},
                              {"kastanie", o.kastanie.c_str(), "kastanie.bal", 14}};
  for (const Program& p : programs) {
    std::fprintf(stderr, "%s ...\n", p.name);
    Kind first{std::string(p.name) + ": first screen", {}, {}, {}, {}, {}};
    Kind document{std::string(p.name) + ": a document over the menu", {}, {}, {}, {}, {}};
    Kind menu{std::string(p.name) + ": the menu given back", {}, {}, {}, {}, {}};
    Reader r{p.path, p.menu, p.documents, {}, o, {}};
    r.Run(SUITE_DATA_DIR, first, document, menu);
    kinds.push_back(first);
    kinds.push_back(document);
    kinds.push_back(menu);
  }
  std::printf(
      "80x25 pty, TERM=xterm-256color; a screen is settled after %d ms without output. "
      "Least: the changed cells' characters, the shortest cursor move to each run of "
      "them, an SGR sequence where the pen must change (a blank needs only its "
      "background).\n\n",
      o.quiet_ms);
  std::printf(
      "| repaint | times | bytes sent (median) | least (median) | sent / least | changed cells "
      "| least's SGR bytes |\n|---|---:|---:|---:|---:|---:|---:|\n");
  for (const Kind& k : kinds) {
    const double sent = Median(k.sent);
    const double least = Median(k.least);
    std::printf("| %s | %zu | %.0f | %.0f | %.2f | %.0f | %.0f |\n", k.name.c_str(), k.sent.size(),
                sent, least, least > 0 ? sent / least : 0.0, Median(k.cells),
                Median(k.attributeBytes));
  }
  if (o.show) {
    std::printf("\nThe first of each, as sent:\n\n");
    for (const Kind& k : kinds)
      std::printf("- %s: `%s`\n", k.name.c_str(), e2e::Escaped(k.first).c_str());
  }
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  return bench::Main(argc, argv);
}
