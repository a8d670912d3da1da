#include "bench/screen_cost.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace bench {
namespace {

using e2e::Cell;
using e2e::Color;
using e2e::Position;

bool SameColor(const Color& a, const Color& b) {
  return a.kind == b.kind && a.index == b.index && a.r == b.r && a.g == b.g && a.b == b.b;
}

size_t Digits(int n) {
  return std::to_string(n).size();
}

// ESC [ H, ESC [ r H, ESC [ ; c H or ESC [ r ; c H.
size_t Placement(int col, int row) {
  size_t n = 3;
  if (row > 1) n += Digits(row);
  if (col > 1) n += 1 + Digits(col);
  return n;
}

// ESC [ A (and B, C, D) for one step, ESC [ n A for n.
size_t Relative(int n) {
  return n == 0 ? 0 : n == 1 ? 3 : 3 + Digits(n);
}

// The shortest way from one cursor position to another: nothing, CR, backspaces, a
// relative move or an absolute placement. Column 81 stands for the pending wrap after
// column 80, where only an absolute placement or CR is sure to land.
size_t Move(Position from, Position to) {
  if (from == to) return 0;
  size_t best = Placement(to.col, to.row);
  if (from.col > 80) return from.row == to.row && to.col == 1 ? 1 : best;
  size_t across = Relative(std::abs(to.col - from.col));
  if (to.col < from.col) across = std::min<size_t>(across, static_cast<size_t>(from.col - to.col));
  if (to.col == 1) across = std::min<size_t>(across, 1);
  return std::min(best, Relative(std::abs(to.row - from.row)) + across);
}

// The parameter of one colour: 3N / 9N (4N / 10N) for the sixteen, 38;5;N (48;5;N) for
// the rest of the 256, 38;2;R;G;B for a direct colour, 39 (49) for the default.
size_t ColorParam(const Color& c, bool background) {
  switch (c.kind) {
    case Color::Kind::kDefault: return 2;
    case Color::Kind::kIndexed:
      if (c.index < 8) return 2;
      if (c.index < 16) return background ? 3 : 2;
      return 5 + Digits(c.index);
    case Color::Kind::kRgb: return 5 + Digits(c.r) + 1 + Digits(c.g) + 1 + Digits(c.b);
  }
  return 0;
}

bool IsBlank(const Cell& c) {
  return (c.text == " " || c.text.empty()) && !c.underline && !c.reverse;
}

// The pen as far as the terminal is known to have it; unset fields are unknown.
struct Pen {
  std::optional<Color> fg, bg;
  std::optional<bool> bold, underline, blink, reverse;
};

// The bytes of one SGR sequence that makes the pen able to write `cell`, or 0 when it
// already can; updates the pen.
size_t Change(Pen& pen, const Cell& cell) {
  const bool blank = IsBlank(cell);
  size_t params = 0;
  int count = 0;
  auto add = [&](size_t n) {
    params += n;
    ++count;
  };
  if (!pen.bg || !SameColor(*pen.bg, cell.bg)) {
    add(ColorParam(cell.bg, true));
    pen.bg = cell.bg;
  }
  if (!pen.reverse || *pen.reverse != cell.reverse) {
    add(cell.reverse ? 1 : 2);
    pen.reverse = cell.reverse;
  }
  if (!blank) {
    if (!pen.fg || !SameColor(*pen.fg, cell.fg)) {
      add(ColorParam(cell.fg, false));
      pen.fg = cell.fg;
    }
    auto flag = [&](std::optional<bool>& have, bool want) {
      if (!have || *have != want) {
        add(want ? 1 : 2);
        have = want;
      }
    };
    flag(pen.bold, cell.bold);
    flag(pen.underline, cell.underline);
    flag(pen.blink, cell.blink);
  }
  if (count == 0) return 0;
  return 3 + params + static_cast<size_t>(count - 1);  // ESC [ p;p;p m
}

}  // namespace

Snapshot Take(const e2e::Session& s) {
  Snapshot shot;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) shot.cells.push_back(e2e::CellAt(s, col, row));
  shot.cursor = e2e::Cursor(s);
  return shot;
}

Snapshot BlankSnapshot() {
  Snapshot shot;
  Cell blank;
  blank.text = " ";
  shot.cells.assign(25 * 80, blank);
  shot.cursor = {1, 1};
  return shot;
}

bool SameLook(const Cell& a, const Cell& b) {
  return SameColor(a.fg, b.fg) && SameColor(a.bg, b.bg) && a.bold == b.bold &&
         a.underline == b.underline && a.blink == b.blink && a.reverse == b.reverse;
}

namespace {

// The least from `before` with the pen as `start` has it.
Least LeastFrom(const Snapshot& before, const Snapshot& after, bool withAttributes,
                const Pen& start) {
  auto at = [](const Snapshot& shot, int col, int row) -> const Cell& {
    return shot.cells[static_cast<size_t>((row - 1) * 80 + (col - 1))];
  };
  // A blank that stays blank in the same background has not changed, whatever its
  // foreground colour says.
  auto changed = [&](int col, int row) {
    const Cell& a = at(before, col, row);
    const Cell& b = at(after, col, row);
    if (IsBlank(a) && IsBlank(b)) return !SameColor(a.bg, b.bg);
    return a.text != b.text || !SameLook(a, b);
  };
  struct Run {
    int row, first, last;
  };
  std::vector<Run> runs;
  Least least;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (!changed(col, row)) continue;
      const int first = col;
      for (; col <= 80 && changed(col, row); ++col) ++least.cells;
      runs.push_back({row, first, col - 1});
    }
  }
  struct Cost {
    size_t bytes = 0;
    size_t attributeBytes = 0;
    int attributeChanges = 0;
  };
  auto cost = [&](const std::vector<Run>& order) {
    Cost total;
    Pen pen = start;
    // Without attributes, only the changes between the cells written are counted.
    if (!withAttributes && !order.empty()) {
      const Cell& first = at(after, order.front().first, order.front().row);
      pen = {first.fg, first.bg, first.bold, first.underline, first.blink, first.reverse};
    }
    Position cursor = before.cursor;
    auto write = [&](const Cell& cell) {
      const size_t sgr = Change(pen, cell);
      if (sgr > 0) {
        ++total.attributeChanges;
        total.attributeBytes += sgr;
      }
      total.bytes += cell.text.empty() ? 1 : cell.text.size();
    };
    for (const Run& r : order) {
      size_t reach = Move(cursor, {r.first, r.row});
      bool rewrite = false;
      if (cursor.row == r.row && cursor.col < r.first) {
        size_t gap = 0;
        bool same = true;
        Pen trial = pen;
        for (int c = cursor.col; c < r.first; ++c) {
          const Cell& cell = at(after, c, r.row);
          gap += cell.text.size() + (withAttributes ? Change(trial, cell) : 0);
          same = same && SameLook(cell, at(after, r.first, r.row));
        }
        if (gap < reach && (withAttributes || same)) rewrite = true;
      }
      if (rewrite) {
        for (int c = cursor.col; c < r.first; ++c) write(at(after, c, r.row));
      } else {
        total.bytes += reach;
      }
      for (int c = r.first; c <= r.last; ++c) write(at(after, c, r.row));
      cursor = {r.last + 1, r.row};
    }
    total.bytes += Move(cursor, after.cursor);
    if (withAttributes) total.bytes += total.attributeBytes;
    return total;
  };
  std::vector<Run> reversed;
  for (auto it = runs.rbegin(); it != runs.rend();) {
    auto rowEnd = std::find_if(it, runs.rend(), [&](const Run& r) { return r.row != it->row; });
    reversed.insert(reversed.end(), rowEnd.base(), it.base());
    it = rowEnd;
  }
  const Cost forward = cost(runs);
  const Cost backward = cost(reversed);
  const Cost& best = backward.bytes < forward.bytes ? backward : forward;
  least.bytes = best.bytes;
  least.attributeBytes = best.attributeBytes;
  least.attributeChanges = best.attributeChanges;
  return least;
}

}  // namespace

Least LeastFor(const Snapshot& before, const Snapshot& after, bool withAttributes) {
  Least best = LeastFrom(before, after, withAttributes, Pen{});
  if (!withAttributes) return best;
  // Or the screen erased first in the background of some of the new screen's blanks
  // (SGR for it and ESC [ 2 J, which leaves the cursor where it is), then the rest.
  std::vector<Color> backgrounds;
  for (const Cell& c : after.cells) {
    if (!IsBlank(c)) continue;
    if (std::none_of(backgrounds.begin(), backgrounds.end(),
                     [&](const Color& b) { return SameColor(b, c.bg); }))
      backgrounds.push_back(c.bg);
  }
  for (const Color& bg : backgrounds) {
    Snapshot erased = before;
    for (Cell& c : erased.cells) {
      c = Cell{};
      c.text = " ";
      c.bg = bg;
    }
    Pen pen;
    pen.bg = bg;
    const size_t erase = 3 + ColorParam(bg, true) + 4;
    Least trial = LeastFrom(erased, after, true, pen);
    trial.bytes += erase;
    trial.attributeBytes += 3 + ColorParam(bg, true);
    ++trial.attributeChanges;
    if (trial.bytes < best.bytes) best = trial;
  }
  return best;
}

}  // namespace bench
