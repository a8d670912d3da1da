// What a screen change costs a terminal at the least, taken from the screens themselves:
// the settled screens before and after a step, read back through the end-to-end harness.
#pragma once

#include <cstddef>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace bench {

struct Snapshot {
  std::vector<e2e::Cell> cells;  // row by row, 25 rows of 80
  e2e::Position cursor;
};

// The screen and the cursor as the session shows them now.
Snapshot Take(const e2e::Session& s);

// A blank screen in the terminal's default colours, the cursor at the top left: what a
// terminal shows before a program's first screen.
Snapshot BlankSnapshot();

bool SameLook(const e2e::Cell& a, const e2e::Cell& b);

struct Least {
  size_t bytes = 0;
  size_t cells = 0;           // the changed cells
  int attributeChanges = 0;   // changes of the pen between the changed cells written
  size_t attributeBytes = 0;  // their bytes (counted in `bytes` only when asked for)
};

// The least bytes that change `before` into `after`: the changed cells' characters in
// UTF-8, in runs row after row (in either order of rows, whichever is shorter), each run
// reached by the shortest cursor move from where the last one left the cursor (or, within
// a row, by rewriting the unchanged cells between when that is shorter), then the cursor
// moved to where the program puts it. With `withAttributes`, also the SGR sequences
// (xterm-256color style) for each change of the pen between the cells written: a blank
// needs only its background, and the pen before the first run is taken as unknown.
Least LeastFor(const Snapshot& before, const Snapshot& after, bool withAttributes);

}  // namespace bench
