// The painting editor in an 80x25 pseudo-terminal with TERM=xterm-256color: the bytes
// sent to the terminal per typed character, cursor move, quick drawing of nine cells,
// Insert and Delete, next to the least a terminal needs for the same change.
//
// The least is taken from the screen itself: the cells that differ between the settled
// screens before and after the step, their characters in UTF-8, one cursor move per run
// of changed cells (the shortest of none, CR, backspaces, ESC [ n A..D and ESC [ r ; c H
// from where the cursor stands), one for the hardware cursor at the end, and the count
// of attribute changes (the table shows it; it is 0 here, as the editor never changes
// a colour and every cell keeps the start attribute).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/screen_cost.h"
#include "tests/e2e/pty_harness.h"

namespace bench {

using e2e::Escaped;
using e2e::Key;
using e2e::Ms;
using e2e::Session;

struct Options {
  std::string driver = PAINT_DRIVER_PATH;
  int quiet_ms = 30;
  int rounds = 40;
  bool show = false;  // print the bytes of each kind's first step
};

[[noreturn]] void Fail(const std::string& what, const std::string& detail) {
  std::fprintf(stderr, "paint_bench: %s\n%s\n", what.c_str(), detail.c_str());
  std::exit(1);
}

// ---- Steps -------------------------------------------------------------------------

struct Kind {
  const char* name;
  std::vector<size_t> sent;
  std::vector<size_t> least;
  size_t cells = 0;
  int attributeChanges = 0;
  std::string first;  // the bytes of the first step
};

struct Bench {
  Session s;
  Options o;
  int col = 1, row = 1;  // the painting position, as the editor keeps it
  Snapshot last;

  std::string Display() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "(Spalte,Zeile)=(%2d,%2d)", col, row);
    return buf;
  }

  // Waits until the screen is settled in the state `ready` describes, then counts the
  // bytes since `mark` for `into` (when given) against the least for the change.
  void Settle(size_t mark, const std::function<bool(const Session&)>& ready, const char* what,
              Kind* into) {
    if (testing::AssertionResult r = e2e::WaitFor(s, ready, what); !r) Fail(what, r.message());
    if (testing::AssertionResult q = e2e::WaitQuiet(s, Ms(o.quiet_ms)); !q)
      Fail("the output did not settle", q.message());
    Snapshot now = Take(s);
    if (into) {
      const Least least = LeastFor(last, now, false);
      if (into->sent.empty()) into->first = s.output.substr(mark);
      into->sent.push_back(s.output.size() - mark);
      into->least.push_back(least.bytes);
      into->cells += least.cells;
      into->attributeChanges += least.attributeChanges;
    }
    last = std::move(now);
  }

  // The position display and the cursor both show the painting position.
  bool AtPosition(const Session& x) const {
    return e2e::Row(x, 25).starts_with(Display()) && e2e::Cursor(x) == e2e::Position{col, row};
  }

  void Press(e2e::Key key, int dcol, int drow, Kind* into) {
    const size_t mark = s.output.size();
    e2e::SendKey(s, key);
    col += dcol;
    row += drow;
    Settle(
        mark, [&](const Session& x) { return AtPosition(x); }, "a cursor move", into);
  }

  void Type(char ch, Kind* into) {
    const size_t mark = s.output.size();
    e2e::Send(s, std::string(1, ch));
    const int at = col++;
    Settle(
        mark,
        [&](const Session& x) {
          return e2e::CellAt(x, at, row).text == std::string(1, ch) && AtPosition(x);
        },
        "a typed character", into);
  }

  // Quick drawing of nine asterisks to the right of the position.
  void QuickDraw(Kind* into) {
    const size_t mark = s.output.size();
    e2e::Send(s, "#9*");
    const int from = col;
    col += 9;
    Settle(
        mark,
        [&](const Session& x) {
          for (int c = from; c < from + 9; ++c)
            if (e2e::CellAt(x, c, row).text != "*") return false;
          return AtPosition(x);
        },
        "quick drawing", into);
  }

  // Insert or Delete at the position: the row as it must read afterwards, from the
  // settled screen before.
  void Shift(bool insert, Kind* into) {
    std::vector<std::string> want;
    for (int c = 1; c <= 80; ++c) want.push_back(last.cells[(row - 1) * 80 + (c - 1)].text);
    if (insert) {
      want.insert(want.begin() + (col - 1), " ");
      want.pop_back();
    } else {
      want.erase(want.begin() + (col - 1));
      want.push_back(" ");
    }
    const size_t mark = s.output.size();
    e2e::SendKey(s, insert ? Key::kInsert : Key::kDelete);
    Settle(
        mark,
        [&](const Session& x) {
          for (int c = 1; c <= 80; ++c)
            if (e2e::CellAt(x, c, row).text != want[c - 1]) return false;
          return AtPosition(x);
        },
        insert ? "Insert" : "Delete", into);
  }

  void Home() { Press(Key::kHome, 1 - col, 0, nullptr); }
  void Enter() {
    const size_t mark = s.output.size();
    e2e::SendKey(s, Key::kEnter);
    col = 1;
    ++row;
    Settle(
        mark, [&](const Session& x) { return AtPosition(x); }, "Enter", nullptr);
  }
};

double Mean(const std::vector<size_t>& v) {
  if (v.empty()) return 0;
  double sum = 0;
  for (size_t x : v) sum += static_cast<double>(x);
  return sum / static_cast<double>(v.size());
}

int Main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("missing value after " + a, "");
      return argv[++i];
    };
    if (a == "--driver") {
      o.driver = value();
    } else if (a == "--quiet-ms") {
      o.quiet_ms = std::stoi(value());
    } else if (a == "--show") {
      o.show = true;
    } else if (a == "--rounds") {
      o.rounds = std::clamp(std::stoi(value()), 1, 70);
    } else {
      std::fprintf(stderr,
                   "usage: paint_bench [--driver PATH] [--quiet-ms MS] [--rounds N] [--show]\n");
      return a == "--help" ? 0 : 2;
    }
  }

  e2e::TempDir dir;
  Bench b;
  b.o = o;
  e2e::StartOptions start;
  start.path = o.driver;
  start.cwd = dir.path;
  start.term = "xterm-256color";
  if (testing::AssertionResult r = e2e::Start(b.s, start); !r) Fail("cannot start", r.message());
  if (testing::AssertionResult r = e2e::WaitForText(b.s, 17, "Zeichnung beenden"); !r)
    Fail("no introduction page", r.message());
  const size_t mark = b.s.output.size();
  e2e::Send(b.s, " ");
  b.Settle(
      mark, [&](const Session& x) { return b.AtPosition(x); }, "the painting screen", nullptr);

  Kind typed{"typed character", {}, {}, 0, 0, {}};
  Kind moves{"cursor move", {}, {}, 0, 0, {}};
  Kind quick{"quick drawing of nine cells", {}, {}, 0, 0, {}};
  Kind insert{"Insert", {}, {}, 0, 0, {}};
  Kind del{"Delete", {}, {}, 0, 0, {}};

  std::fprintf(stderr, "typing ...\n");
  const std::string text = "Der Pinsel malt Zeichen um Zeichen in die Maske, Zeile um Zeile.";
  for (int line = 0; line < 4; ++line) {
    for (int i = 0; i < o.rounds; ++i) b.Type(text[(i + line * 7) % text.size()], &typed);
    b.Enter();
  }

  std::fprintf(stderr, "moving ...\n");
  for (int i = 0; i < o.rounds / 4 + 1; ++i) {
    b.Press(Key::kRight, 1, 0, &moves);
    b.Press(Key::kDown, 0, 1, &moves);
    b.Press(Key::kLeft, -1, 0, &moves);
    b.Press(Key::kUp, 0, -1, &moves);
  }

  std::fprintf(stderr, "quick drawing ...\n");
  for (int i = 0; i < 10; ++i) {
    b.Enter();
    b.Press(Key::kRight, 1, 0, nullptr);  // the direction
    b.QuickDraw(&quick);
  }

  std::fprintf(stderr, "Insert and Delete ...\n");
  while (b.row > 1) b.Press(Key::kUp, 0, -1, nullptr);
  b.Home();
  for (int i = 0; i < o.rounds / 2; ++i) {
    b.Shift(true, &insert);
    b.Shift(false, &del);
    b.Press(Key::kRight, 1, 0, nullptr);
  }

  e2e::SendKey(b.s, Key::kF1);
  if (!e2e::WaitExit(b.s)) Fail("the driver did not end", e2e::Dump(b.s));

  std::printf(
      "80x25 pty, TERM=xterm-256color; a step is settled after %d ms without output. "
      "Least: the changed cells' characters, the shortest cursor move to each run of "
      "changed cells and to the cursor's place at the end, attribute changes.\n\n",
      o.quiet_ms);
  std::printf(
      "| step | steps | bytes sent per step | least per step | sent / least | changed cells per "
      "step | attribute changes |\n|---|---:|---:|---:|---:|---:|---:|\n");
  for (const Kind* k : {&typed, &moves, &quick, &insert, &del}) {
    const double sent = Mean(k->sent);
    const double least = Mean(k->least);
    std::printf("| %s | %zu | %.1f | %.1f | %.2f | %.1f | %d |\n", k->name, k->sent.size(), sent,
                least, least > 0 ? sent / least : 0.0,
                static_cast<double>(k->cells) / static_cast<double>(k->sent.size()),
                k->attributeChanges);
  }
  if (o.show) {
    std::printf("\nThe first step of each kind, as sent:\n\n");
    for (const Kind* k : {&typed, &moves, &quick, &insert, &del})
      std::printf("- %s: `%s`\n", k->name, Escaped(k->first).c_str());
  }
  return 0;
}

}  // namespace bench

int main(int argc, char** argv) {
  return bench::Main(argc, argv);
}
