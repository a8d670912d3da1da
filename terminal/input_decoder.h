// Turns the bytes a terminal sends into PC keys and mouse changes. A pure state
// machine: bytes and the time they came in, events out; a lone Esc is told apart from
// the start of a key sequence only by the explicit timeout call.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "terminal/terminal.h"

namespace terminal {

// How long an Esc waits for the rest of a key sequence before it counts as the Esc key.
constexpr int kEscTimeoutMs = 40;
// How long an Alt-code waits for its next digit.
constexpr int kAltCodeTimeoutMs = 1200;

struct InputDecoder {
  std::string seq;       // an escape sequence being collected, starting with ESC
  int64_t seqStart = 0;  // when its ESC came
  std::string utf8;      // a UTF-8 character being collected
  int utf8Need = 0;      // continuation bytes it still needs
  int altValue = 0;      // an Alt-code being typed
  int altDigits = 0;
  int64_t altLast = 0;
  MouseState mouse;  // the buttons and cell as last reported
  // Key strings for the current terminal (from its terminfo entry), checked before
  // the built-in tables: the whole sequence, mapped to the PC key bytes.
  std::map<std::string, std::string> extraKeys;
};

// Feeds one byte that arrived at now_ms; appends the events it completes.
void Feed(InputDecoder& d, uint8_t byte, int64_t nowMs, std::vector<Event>& out);

// Completes what waits for time (a lone Esc, a paused Alt-code) if its time has come.
void Expire(InputDecoder& d, int64_t nowMs, std::vector<Event>& out);

// Milliseconds until Expire has work to do, or -1 when nothing is waiting.
int TimeoutMs(const InputDecoder& d, int64_t nowMs);

// Registers a terminal's key string for an extended key with the given scan code.
void AddKeyString(InputDecoder& d, const std::string& sequence, uint8_t scan);

}  // namespace terminal
