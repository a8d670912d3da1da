// The input decoder over arbitrary bytes and arrival times, as the real terminal's read
// loop drives it: Expire whenever TimeoutMs says its time has come.
//
// Input: a header byte n, then n % 4 key strings for the terminal's table (a length byte,
// that many bytes, a scan code), then pairs of a byte and a time step. A step of 255 waits
// out the decoder's timeout instead of feeding the byte; below 128 it is milliseconds,
// above it tens of milliseconds, so Alt-code pauses are reached too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "terminal/input_decoder.h"

namespace {

using terminal::Event;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckEvents(const std::vector<Event>& events) {
  for (const Event& e : events) {
    if (e.kind == Event::Kind::kKey) {
      Check(e.count == 1 || e.count == 2);
      if (e.count == 2) Check(e.bytes[0] == 0);
    } else {
      Check(e.kind == Event::Kind::kMouse);
      Check(e.mouse.col >= 0 && e.mouse.row >= 0);
      Check(e.mouse.buttons >= 0 && e.mouse.buttons <= 7);
    }
  }
}

// Expires what is due at now, as the read loop does before it waits again.
void ExpireDue(terminal::InputDecoder& d, int64_t now, std::vector<Event>& out) {
  const int t = terminal::TimeoutMs(d, now);
  Check(t >= -1);
  if (t == 0) terminal::Expire(d, now, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  terminal::InputDecoder d;
  size_t i = 0;
  if (i < size) {
    int strings = data[i++] % 4;
    while (strings-- > 0 && i < size) {
      const size_t length = data[i++] % 8;
      std::string s = "\x1b";
      for (size_t k = 0; k < length && i < size; ++k) s += static_cast<char>(data[i++]);
      const uint8_t scan = i < size ? data[i++] : 0;
      terminal::AddKeyString(d, s, scan);
    }
  }

  std::vector<Event> out;
  int64_t now = 1000;
  for (; i + 1 < size; i += 2) {
    const uint8_t byte = data[i];
    const uint8_t step = data[i + 1];
    if (step == 255) {
      const int t = terminal::TimeoutMs(d, now);
      if (t > 0) now += t;
      if (t >= 0) terminal::Expire(d, now, out);
      continue;
    }
    now += step < 128 ? step : (step - 128) * 10;
    ExpireDue(d, now, out);
    terminal::Feed(d, byte, now, out);
    // An Esc always starts a sequence of its own, whatever was being collected.
    if (byte == 0x1b) Check(d.seq == "\x1b");
    ExpireDue(d, now, out);
  }

  // Given time, everything waiting completes: a few rounds of timeouts leave nothing.
  for (int round = 0; round < 8 && terminal::TimeoutMs(d, now) >= 0; ++round) {
    now += terminal::TimeoutMs(d, now);
    terminal::Expire(d, now, out);
  }
  Check(terminal::TimeoutMs(d, now) == -1);
  CheckEvents(out);
  return 0;
}
