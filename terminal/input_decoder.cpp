#include "terminal/input_decoder.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "cp437/cp437.h"

namespace terminal {

namespace {

// The keys that come as sequences, with their scan codes: plain, shifted, with Ctrl,
// with Alt (the PC gives a shifted cursor key the same code as the plain one).
struct KeyCodes {
  uint8_t plain, shift, ctrl, alt;
};
constexpr KeyCodes kUp = {72, 72, 141, 152};
constexpr KeyCodes kDown = {80, 80, 145, 160};
constexpr KeyCodes kLeft = {75, 75, 115, 155};
constexpr KeyCodes kRight = {77, 77, 116, 157};
constexpr KeyCodes kHome = {71, 71, 119, 151};
constexpr KeyCodes kEnd = {79, 79, 117, 159};
constexpr KeyCodes kPgUp = {73, 73, 132, 153};
constexpr KeyCodes kPgDn = {81, 81, 118, 161};
constexpr KeyCodes kIns = {82, 82, 146, 162};
constexpr KeyCodes kDel = {83, 83, 147, 163};
constexpr KeyCodes kF11 = {133, 135, 137, 139};
constexpr KeyCodes kF12 = {134, 136, 138, 140};

KeyCodes FunctionKey(int n) {  // F1..F10
  return {static_cast<uint8_t>(58 + n), static_cast<uint8_t>(83 + n), static_cast<uint8_t>(93 + n),
          static_cast<uint8_t>(103 + n)};
}

// Scan codes of Alt with the letters a..z.
constexpr uint8_t kAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

// xterm's modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl).
uint8_t WithModifier(const KeyCodes& k, int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  if (bits & 4) return k.ctrl;
  if (bits & 2) return k.alt;
  if (bits & 1) return k.shift;
  return k.plain;
}

Event KeyEvent(uint8_t a) {
  Event e;
  e.kind = Event::Kind::kKey;
  e.bytes[0] = a;
  e.count = 1;
  return e;
}

Event ExtendedKey(uint8_t scan) {
  Event e = KeyEvent(0);
  e.bytes[1] = scan;
  e.count = 2;
  return e;
}

void FlushAltCode(InputDecoder& d, std::vector<Event>& out) {
  if (d.altDigits == 0) return;
  const int code = d.altValue % 256;
  d.altDigits = 0;
  d.altValue = 0;
  if (code != 0) out.push_back(KeyEvent(static_cast<uint8_t>(code)));
}

// Every key except an Alt-digit ends an Alt-code that is being typed.
void EmitKey(InputDecoder& d, const Event& e, std::vector<Event>& out) {
  FlushAltCode(d, out);
  out.push_back(e);
}

void EmitMouse(InputDecoder& d, std::vector<Event>& out) {
  Event e;
  e.kind = Event::Kind::kMouse;
  e.mouse = d.mouse;
  out.push_back(e);
}

// Button number of a report (0 left, 1 middle, 2 right) as the PC driver's bit.
int ButtonBit(int button) {
  return button == 0 ? 1 : button == 1 ? 4 : button == 2 ? 2 : 0;
}

void MouseReport(InputDecoder& d, int b, int col, int row, bool release, bool sgr,
                 std::vector<Event>& out) {
  if (b & 64) return;  // wheel
  d.mouse.col = col < 0 ? 0 : col;
  d.mouse.row = row < 0 ? 0 : row;
  const int button = b & 3;
  if (b & 32) {
    // motion: only the position changes
  } else if (!sgr && button == 3) {
    d.mouse.buttons = 0;  // the old encoding does not say which button went up
  } else if (release) {
    d.mouse.buttons &= ~ButtonBit(button);
  } else {
    d.mouse.buttons |= ButtonBit(button);
  }
  EmitMouse(d, out);
}

// A sequence's number, clamped to 0..kMaxNumber: no key or screen cell needs more, and a
// run of digits from a broken or hostile sequence must neither overflow nor wrap round
// to a small number that means a key.
constexpr int kMaxNumber = 9999;
int Number(std::string_view text) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc::result_out_of_range) return text.starts_with('-') ? 0 : kMaxNumber;
  return std::clamp(v, 0, kMaxNumber);
}

std::vector<int> Params(const std::string& p) {
  std::vector<int> v;
  size_t i = 0;
  while (i <= p.size()) {
    const size_t semi = p.find(';', i);
    const std::string part = p.substr(i, semi == std::string::npos ? std::string::npos : semi - i);
    v.push_back(Number(part));
    if (semi == std::string::npos) break;
    i = semi + 1;
  }
  return v;
}

const KeyCodes* TildeKey(int n) {
  static const KeyCodes kF[10] = {FunctionKey(1), FunctionKey(2), FunctionKey(3), FunctionKey(4),
                                  FunctionKey(5), FunctionKey(6), FunctionKey(7), FunctionKey(8),
                                  FunctionKey(9), FunctionKey(10)};
  switch (n) {
    case 1:
    case 7: return &kHome;
    case 2: return &kIns;
    case 3: return &kDel;
    case 4:
    case 8: return &kEnd;
    case 5: return &kPgUp;
    case 6: return &kPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return &kF[n - 11];
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return &kF[n - 12];
    case 23: return &kF11;
    case 24: return &kF12;
    default: return nullptr;
  }
}

// rxvt and the Linux console send Shift+F3..F10 as the keys F13..F20 (25~ to 34~);
// Shift+F1 and F2 come as 23~ and 24~, indistinguishable from F11 and F12.
int ShiftedFunctionKey(int n) {
  switch (n) {
    case 25: return 86;
    case 26: return 87;
    case 28: return 88;
    case 29: return 89;
    case 31: return 90;
    case 32: return 91;
    case 33: return 92;
    case 34: return 93;
    default: return 0;
  }
}

const KeyCodes* LetterKey(char final) {
  static const KeyCodes kF1 = FunctionKey(1), kF2 = FunctionKey(2), kF3 = FunctionKey(3),
                        kF4 = FunctionKey(4);
  switch (final) {
    case 'A':
    case 'a': return &kUp;
    case 'B':
    case 'b': return &kDown;
    case 'C':
    case 'c': return &kRight;
    case 'D':
    case 'd': return &kLeft;
    case 'H': return &kHome;
    case 'F': return &kEnd;
    case 'P': return &kF1;
    case 'Q': return &kF2;
    case 'R': return &kF3;
    case 'S': return &kF4;
    default: return nullptr;
  }
}

// A complete CSI sequence: ESC [ params final.
void CsiSequence(InputDecoder& d, const std::string& params, char final, std::vector<Event>& out) {
  if (!params.empty() && params[0] == '<') {  // SGR mouse report
    if (final != 'M' && final != 'm') return;
    const std::vector<int> v = Params(params.substr(1));
    if (v.size() < 3) return;
    MouseReport(d, v[0], v[1] - 1, v[2] - 1, final == 'm', true, out);
    return;
  }
  if (!params.empty() && params[0] == '[') {  // Linux console F1..F5: ESC [ [ A..E
    if (final >= 'A' && final <= 'E')
      EmitKey(d, ExtendedKey(FunctionKey(final - 'A' + 1).plain), out);
    return;
  }
  if (!params.empty() && (params[0] < '0' || params[0] > ';')) return;  // private replies
  const std::vector<int> v = Params(params);
  const int modifier = v.size() >= 2 ? v[1] : 1;
  if (final == '~' && ShiftedFunctionKey(v[0]) != 0) {
    EmitKey(d, ExtendedKey(static_cast<uint8_t>(ShiftedFunctionKey(v[0]))), out);
    return;
  }
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    const KeyCodes* k = TildeKey(v[0]);
    if (!k) return;
    int mod = modifier;
    if (final == '$') mod = 2;  // rxvt: shifted
    if (final == '^') mod = 5;  // rxvt: with Ctrl
    if (final == '@') mod = 6;
    EmitKey(d, ExtendedKey(WithModifier(*k, mod)), out);
    return;
  }
  if (final == 'Z') {
    EmitKey(d, ExtendedKey(15), out);  // Shift+Tab
    return;
  }
  if (const KeyCodes* k = LetterKey(final)) {
    int mod = modifier;
    if (final >= 'a' && final <= 'd') mod = 2;  // rxvt: shifted cursor keys
    EmitKey(d, ExtendedKey(WithModifier(*k, mod)), out);
  }
  // Focus reports and anything else unknown: nothing.
}

// A complete SS3 sequence: ESC O [digits] final.
void Ss3Sequence(InputDecoder& d, const std::string& params, char final, std::vector<Event>& out) {
  const int modifier = params.empty() ? 1 : Number(params);
  if (final >= 'a' && final <= 'd') {  // rxvt: cursor keys with Ctrl
    EmitKey(d, ExtendedKey(WithModifier(*LetterKey(final), 5)), out);
    return;
  }
  if (const KeyCodes* k = LetterKey(final)) {
    EmitKey(d, ExtendedKey(WithModifier(*k, modifier)), out);
    return;
  }
  // The keypad in application mode.
  if (final == 'M') {
    EmitKey(d, KeyEvent(13), out);
  } else if (final >= 'p' && final <= 'y') {
    EmitKey(d, KeyEvent(static_cast<uint8_t>('0' + (final - 'p'))), out);
  } else if (final >= 'j' && final <= 'o') {
    EmitKey(d, KeyEvent(static_cast<uint8_t>("*+,-./"[final - 'j'])), out);
  } else if (final == 'X') {
    EmitKey(d, KeyEvent('='), out);
  }
}

void PlainByte(InputDecoder& d, uint8_t b, int64_t now, std::vector<Event>& out);

// Alt held with a key: ESC followed by the key's byte.
void AltByte(InputDecoder& d, uint8_t b, int64_t now, std::vector<Event>& out) {
  if (b >= '0' && b <= '9') {
    d.altValue = d.altValue * 10 + (b - '0');
    d.altLast = now;
    if (++d.altDigits == 3) FlushAltCode(d, out);
    return;
  }
  const uint8_t lower = (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b - 'A' + 'a') : b;
  if (lower >= 'a' && lower <= 'z') {
    EmitKey(d, ExtendedKey(kAltLetter[lower - 'a']), out);
    return;
  }
  PlainByte(d, b, now, out);
}

// Tries to finish the sequence in d.seq. Returns false while it needs more bytes.
bool TrySequence(InputDecoder& d, int64_t now, std::vector<Event>& out) {
  const std::string& s = d.seq;
  if (s.size() < 2) return false;
  // An Esc inside a sequence cuts it off: what came before goes out as an unfinished
  // sequence does at its timeout (Esc, then the rest as typed), and the new Esc starts
  // the next sequence, so a key pressed after a cut-off one still arrives. A cut-off
  // mouse report is dropped: it is no key, and its Esc would end many a program.
  if (s.back() == '\x1b') {
    const std::string cut = s.substr(1, s.size() - 2);
    d.seq.assign(1, '\x1b');
    d.seqStart = now;
    if (cut.starts_with("[<") || cut.starts_with("[M")) return false;
    EmitKey(d, KeyEvent(kKeyEscape), out);
    for (char c : cut) PlainByte(d, static_cast<uint8_t>(c), now, out);
    return false;
  }
  if (auto it = d.extraKeys.find(s); it != d.extraKeys.end()) {
    bool longer = false;  // a longer terminfo string may start with this one
    for (auto j = std::next(it); j != d.extraKeys.end() && j->first.compare(0, s.size(), s) == 0;
         ++j)
      longer = true;
    if (!longer) {
      Event e = KeyEvent(static_cast<uint8_t>(it->second[0]));
      if (it->second.size() > 1) e = ExtendedKey(static_cast<uint8_t>(it->second[1]));
      d.seq.clear();
      EmitKey(d, e, out);
      return true;
    }
  }
  const auto last = static_cast<uint8_t>(s.back());
  if (s[1] == '[') {
    if (s.size() == 2) return false;
    if (s.size() >= 3 && s[2] == 'M') {  // old mouse encoding: ESC [ M b x y
      if (s.size() < 6) return false;
      const int b = static_cast<uint8_t>(s[3]) - 32;
      const int x = static_cast<uint8_t>(s[4]) - 33;
      const int y = static_cast<uint8_t>(s[5]) - 33;
      d.seq.clear();
      MouseReport(d, b, x, y, false, false, out);
      return true;
    }
    if (s[2] == '[') {  // Linux console: ESC [ [ letter
      if (s.size() < 4) return false;
      const std::string params = "[";
      const char final = s[3];
      d.seq.clear();
      CsiSequence(d, params, final, out);
      return true;
    }
    const bool isFinal = (last >= 0x40 && last <= 0x7E) || (last == '$' && s.size() > 3);
    if (s.size() > 2 && isFinal) {
      const std::string params = s.substr(2, s.size() - 3);
      const char final = static_cast<char>(last);
      d.seq.clear();
      CsiSequence(d, params, final, out);
      return true;
    }
    if (last < 0x20 || s.size() > 32) {  // not a sequence after all
      d.seq.clear();
      return true;
    }
    return false;
  }
  if (s[1] == 'O') {
    if (s.size() == 2) return false;
    if (last >= '0' && last <= '9' && s.size() < 5) return false;
    const std::string params = s.substr(2, s.size() - 3);
    const char final = static_cast<char>(last);
    d.seq.clear();
    Ss3Sequence(d, params, final, out);
    return true;
  }
  const uint8_t b = static_cast<uint8_t>(s[1]);
  d.seq.clear();
  AltByte(d, b, now, out);
  return true;
}

void PlainByte(InputDecoder& d, uint8_t b, int64_t now, std::vector<Event>& out) {
  if (d.utf8Need > 0) {
    if ((b & 0xC0) == 0x80) {
      d.utf8 += static_cast<char>(b);
      if (--d.utf8Need == 0) {
        std::string cp;
        size_t bad = 0;
        if (cp437::Utf8ToCp437(d.utf8, cp, &bad) && cp.size() == 1)
          EmitKey(d, KeyEvent(static_cast<uint8_t>(cp[0])), out);
        d.utf8.clear();
      }
      return;
    }
    d.utf8.clear();  // a broken character is dropped
    d.utf8Need = 0;
  }
  if (b == 0x1B) {
    d.seq.assign(1, '\x1b');
    d.seqStart = now;
  } else if (b >= 0xC2 && b <= 0xF4) {
    d.utf8.assign(1, static_cast<char>(b));
    d.utf8Need = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  } else if (b >= 0x80) {
    // a stray continuation or invalid lead byte: dropped
  } else if (b == 0x7F) {
    EmitKey(d, KeyEvent(8), out);  // the Backspace key
  } else if (b == 0) {
    EmitKey(d, ExtendedKey(3), out);  // Ctrl+Space as the PC's Ctrl+@
  } else {
    EmitKey(d, KeyEvent(b), out);
  }
}

}  // namespace

void Feed(InputDecoder& d, uint8_t byte, int64_t nowMs, std::vector<Event>& out) {
  if (d.altDigits > 0 && nowMs - d.altLast >= kAltCodeTimeoutMs) FlushAltCode(d, out);
  if (d.seq.empty()) {
    PlainByte(d, byte, nowMs, out);
    return;
  }
  d.seq += static_cast<char>(byte);
  TrySequence(d, nowMs, out);
}

void Expire(InputDecoder& d, int64_t nowMs, std::vector<Event>& out) {
  if (!d.seq.empty() && nowMs - d.seqStart >= kEscTimeoutMs) {
    // Esc alone, or a sequence that never finished: Esc, then the rest as typed.
    std::string rest = d.seq.substr(1);
    d.seq.clear();
    EmitKey(d, KeyEvent(27), out);
    for (char c : rest) PlainByte(d, static_cast<uint8_t>(c), nowMs, out);
  }
  if (d.altDigits > 0 && d.seq.empty() && nowMs - d.altLast >= kAltCodeTimeoutMs)
    FlushAltCode(d, out);
}

int TimeoutMs(const InputDecoder& d, int64_t nowMs) {
  int64_t wait = -1;
  if (!d.seq.empty()) wait = std::max<int64_t>(0, d.seqStart + kEscTimeoutMs - nowMs);
  // A paused Alt-code waits behind a sequence being collected: Expire completes it only
  // once the sequence is done, and the sequence's own timeout comes sooner.
  if (d.altDigits > 0 && d.seq.empty()) {
    const int64_t alt = std::max<int64_t>(0, d.altLast + kAltCodeTimeoutMs - nowMs);
    if (wait < 0 || alt < wait) wait = alt;
  }
  return static_cast<int>(wait);
}

void AddKeyString(InputDecoder& d, const std::string& sequence, uint8_t scan) {
  // A string with a second Esc could never match: that Esc starts a new sequence.
  if (sequence.size() < 2 || sequence[0] != '\x1b' || sequence.find('\x1b', 1) != std::string::npos)
    return;
  d.extraKeys[sequence] = std::string{'\0', static_cast<char>(scan)};
}

}  // namespace terminal
