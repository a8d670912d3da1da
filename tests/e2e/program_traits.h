// The eight programs as every test and benchmark that starts them all sees them: what their
// first screen and the screen on which they wait for a key look like, how long they may take
// to get there, and the keys of their normal end. One table, so that a program whose screens
// change is mended in one place.
#pragma once

#include <functional>
#include <ostream>
#include <string_view>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace e2e {

struct ProgramTraits {
  const char* name;
  // Its first screen is all there: for pinsel its start screen, for holunder the band's
  // first step, for the others the screen they then wait on.
  std::function<bool(const Session&)> first;
  // The screen on which it waits for a key, where that comes after the first one (pinsel's
  // menu after the start screen's pause, holunder's band at rest with the cursor in the echo
  // row); empty when the first screen is that screen.
  std::function<bool(const Session&)> later;
  // How long the start may take until the program waits for a key.
  Ms ready_within;
  // From the screen on which it waits: the keys of its normal end, with exit code 0.
  std::function<testing::AssertionResult(Session&)> end;

  // The screen on which it waits for a key.
  const std::function<bool(const Session&)>& waiting() const { return later ? later : first; }
};

void PrintTo(const ProgramTraits& p, std::ostream* out);

// All eight, in the order of the suite's list.
const std::vector<ProgramTraits>& AllPrograms();
// The one named `name`; a name not in the list fails the test that asks.
const ProgramTraits& Traits(std::string_view name);

// Waits for the program's first screen, or for the one on which it waits for a key.
testing::AssertionResult WaitFirst(Session& s, const ProgramTraits& p);
testing::AssertionResult WaitWaiting(Session& s, const ProgramTraits& p);

}  // namespace e2e
