#include "terminal/signal_mask.h"

#include <gtest/gtest.h>
#include <pthread.h>

namespace terminal {
namespace {

bool Blocked(int sig) {
  sigset_t now;
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  return sigismember(&now, sig) == 1;
}

// Two parts hold overlapping sets and let them go in the other order than they took
// them: a signal stays blocked while either holds it, and is free when both are done.
TEST(SignalMaskTest, OverlappingHoldsEndInAnyOrder) {
  const sigset_t switching = SignalSet({SIGINT, SIGTSTP, SIGWINCH});
  const sigset_t ending = SignalSet({SIGINT, SIGTERM});
  HoldSignals(switching);
  HoldSignals(ending);
  ReleaseSignals(switching);
  EXPECT_TRUE(Blocked(SIGINT)) << "still held by the second part";
  EXPECT_TRUE(Blocked(SIGTERM));
  EXPECT_FALSE(Blocked(SIGTSTP));
  EXPECT_FALSE(Blocked(SIGWINCH));
  EXPECT_TRUE(SignalHeld(SIGINT));
  ReleaseSignals(ending);
  for (int sig : {SIGINT, SIGTERM, SIGTSTP, SIGWINCH}) {
    EXPECT_FALSE(Blocked(sig)) << sig;
    EXPECT_FALSE(SignalHeld(sig)) << sig;
  }
}

// A signal the program was started with blocked stays blocked after the last hold, and
// one that came while it was held is handled when it is let go.
TEST(SignalMaskTest, WhatWasBlockedBeforeStaysBlockedAndAHeldSignalComesAfter) {
  const sigset_t usr2 = SignalSet({SIGUSR2});
  pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
  {
    SignalsHeld held(SignalSet({SIGUSR1, SIGUSR2}));
    EXPECT_TRUE(Blocked(SIGUSR1));
  }
  EXPECT_FALSE(Blocked(SIGUSR1));
  EXPECT_TRUE(Blocked(SIGUSR2)) << "blocked by the caller before";
  pthread_sigmask(SIG_UNBLOCK, &usr2, nullptr);

  static volatile sig_atomic_t got = 0;
  struct sigaction sa = {}, old = {};
  sa.sa_handler = [](int) { got = 1; };
  sigaction(SIGUSR1, &sa, &old);
  {
    SignalsHeld held(SignalSet({SIGUSR1}));
    raise(SIGUSR1);
    EXPECT_EQ(got, 0) << "held back";
  }
  EXPECT_EQ(got, 1) << "handled once let go";
  sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace
}  // namespace terminal
