// The one owner of the program's signal mask. Each part that must not be interrupted by
// some signals holds them back for a while; a signal stays held while any part holds it,
// and is handled as soon as the last one lets it go. Holds may overlap in any order: the
// terminal's switch to and from the program's screen, and a file being put in its place,
// each say only what they hold.
#pragma once

#include <signal.h>

#include <initializer_list>

namespace terminal {

// The set of the signals named.
sigset_t SignalSet(std::initializer_list<int> signals);

// Holds back each signal of the set; ReleaseSignals with the same set lets them go again.
void HoldSignals(const sigset_t& set);
void ReleaseSignals(const sigset_t& set);

// Whether some part holds the signal back now.
bool SignalHeld(int signal);

// Holds the set for its lifetime.
class SignalsHeld {
 public:
  explicit SignalsHeld(const sigset_t& set) : set_(set) { HoldSignals(set_); }
  ~SignalsHeld() { ReleaseSignals(set_); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t set_;
};

}  // namespace terminal
