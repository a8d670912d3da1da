#include "terminal/signal_mask.h"

#include <pthread.h>

namespace terminal {

namespace {

// How many holds each signal has, and whether it was blocked already before the first
// (by whoever started the program): such a one stays blocked when the last hold ends.
// Only the program's own thread changes them, never a signal handler.
int held[NSIG] = {};
bool blockedBefore[NSIG] = {};

}  // namespace

sigset_t SignalSet(std::initializer_list<int> signals) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : signals) sigaddset(&set, sig);
  return set;
}

void HoldSignals(const sigset_t& set) {
  // Blocked first, counted after: a signal never comes between a count and its block.
  sigset_t old;
  pthread_sigmask(SIG_BLOCK, &set, &old);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&set, sig) != 1) continue;
    if (held[sig]++ == 0) blockedBefore[sig] = sigismember(&old, sig) == 1;
  }
}

void ReleaseSignals(const sigset_t& set) {
  sigset_t free;
  sigemptyset(&free);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&set, sig) != 1 || held[sig] == 0) continue;
    if (--held[sig] == 0 && !blockedBefore[sig]) sigaddset(&free, sig);
  }
  pthread_sigmask(SIG_UNBLOCK, &free, nullptr);
}

bool SignalHeld(int signal) {
  return signal > 0 && signal < NSIG && held[signal] > 0;
}

}  // namespace terminal
