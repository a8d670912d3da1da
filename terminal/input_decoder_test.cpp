/*
 * Feeds raw terminal bytes with made-up arrival times into the decoder and checks the key and
 * mouse events that come out. Nothing sleeps: time is just a number passed to Feed, Expire and
 * TimeoutMs, so timeouts can be tested to the millisecond. The table tests go through Decode,
 * which flattens the events into one string that a case can spell out. The timing tests call the
 * three functions themselves, because there the moment of each call matters. A run of
 * pseudo-random bytes checks the rules that hold for whatever input arrives.
 */
#include "terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <utility>

namespace terminal {
namespace {

// The PC key bytes (and "M<buttons>,<col>,<row>" for mouse changes) of a byte string fed
// at once, followed by a pause long enough for every timeout.
std::string Decode(InputDecoder& d, const std::string& bytes, int64_t t = 1000) {
  std::vector<Event> out;
  // All bytes share one time, so neither timeout can pass between two of them.
  for (char c : bytes) Feed(d, static_cast<uint8_t>(c), t, out);
  // One call is enough: Expire first gives up an unfinished sequence, then completes an Alt-code,
  // and 10000 ms is beyond both waits.
  Expire(d, t + 10000, out);
  std::string keys;
  for (const Event& e : out) {
    if (e.kind == Event::Kind::kKey) {
      // The explicit length matters: an extended key starts with a 0 byte, at which a plain C
      // string append would stop.
      keys.append(reinterpret_cast<const char*>(e.bytes), static_cast<size_t>(e.count));
    } else if (e.kind == Event::Kind::kMouse) {
      // Buttons are bits (1 left, 2 right, 4 middle) and the cell counts from 0, so a left press
      // reported at column 10, row 5 reads "M1,9,4;".
      keys += "M" + std::to_string(e.mouse.buttons) + "," + std::to_string(e.mouse.col) + "," +
              std::to_string(e.mouse.row) + ";";
    }
  }
  return keys;
}

std::string Ext(int scan) {
  // The braces make a string of these two characters. Parentheses would take the first as a repeat
  // count of 0 and give an empty string.
  return std::string{'\0', static_cast<char>(scan)};
}

TEST(InputDecoderTest, TerminalKeysBecomePcKeys) {
  struct Case {
    const char* what;
    // A hex escape swallows any hex digits that follow it, so Esc before a digit has to be written
    // as two adjacent literals.
    std::string in;
    // This is a std::string because the results of Ext contain a 0 byte, which a char pointer
    // would lose.
    std::string out;
  } cases[] = {
      {"letter", "a", "a"},
      {"Enter", "\r", "\r"},
      {"Backspace as DEL", "\x7f", "\b"},
      {"Backspace as BS", "\b", "\b"},
      {"Tab", "\t", "\t"},
      {"Ctrl+A", "\x01", "\x01"},
      {"umlaut", "\xc3\xa4", "\x84"},
      {"sharp s", "\xc3\x9f", "\xe1"},
      {"typed box character", "\xe2\x95\x90", "\xcd"},
      {"full block", "\xe2\x96\x88", "\xdb"},
      {"no code page 437 byte: dropped", "\xe2\x82\xac", ""},
      {"broken UTF-8 dropped",
       "\xc3"
       "a",
       "a"},
      {"xterm up", "\x1b[A", Ext(72)},
      {"xterm down", "\x1b[B", Ext(80)},
      {"application right", "\x1bOC", Ext(77)},
      {"application left", "\x1bOD", Ext(75)},
      {"Home CSI H", "\x1b[H", Ext(71)},
      {"End SS3 F", "\x1bOF", Ext(79)},
      {"Home 1~", "\x1b[1~", Ext(71)},
      {"End 4~", "\x1b[4~", Ext(79)},
      {"rxvt Home 7~", "\x1b[7~", Ext(71)},
      {"rxvt End 8~", "\x1b[8~", Ext(79)},
      {"PgUp", "\x1b[5~", Ext(73)},
      {"PgDn", "\x1b[6~", Ext(81)},
      {"Ins", "\x1b[2~", Ext(82)},
      {"Del", "\x1b[3~", Ext(83)},
      {"F1 SS3", "\x1bOP", Ext(59)},
      {"F4 SS3", "\x1bOS", Ext(62)},
      {"F5", "\x1b[15~", Ext(63)},
      {"F10", "\x1b[21~", Ext(68)},
      {"F11", "\x1b[23~", Ext(133)},
      {"F12", "\x1b[24~", Ext(134)},
      {"Linux console F1", "\x1b[[A", Ext(59)},
      {"Linux console F5", "\x1b[[E", Ext(63)},
      {"Ctrl+Left", "\x1b[1;5D", Ext(115)},
      {"Ctrl+Right", "\x1b[1;5C", Ext(116)},
      {"Shift+Up is Up", "\x1b[1;2A", Ext(72)},
      {"Alt+Down", "\x1b[1;3B", Ext(160)},
      {"Ctrl+PgDn", "\x1b[6;5~", Ext(118)},
      {"Shift+F1", "\x1b[1;2P", Ext(84)},
      {"rxvt Shift+F3", "\x1b[25~", Ext(86)},
      {"rxvt Shift+F10", "\x1b[34~", Ext(93)},
      {"rxvt Shift+PgUp", "\x1b[5$", Ext(73)},
      {"rxvt Ctrl+PgUp", "\x1b[5^", Ext(132)},
      {"rxvt Ctrl+Left", "\x1bOd", Ext(115)},
      {"Shift+Tab", "\x1b[Z", Ext(15)},
      {"keypad Enter", "\x1bOM", "\r"},
      {"keypad 7", "\x1bOw", "7"},
      {"Alt+x", "\x1bx", Ext(45)},
      {"Alt+Q", "\x1bQ", Ext(16)},
      {"focus report ignored", "\x1b[I", ""},
      {"unknown sequence ignored", "\x1b[99~", ""},
      {"number that overflows is not Del", "\x1b[4294967299~", ""},
      {"number that overflows an int64 is not Del", "\x1b[18446744073709551619~", ""},
      {"two keys in one read", "\x1b[A\x1b[B", Ext(72) + Ext(80)},
      {"Esc then Esc sequence", "\x1b\x1b[A", "\x1b" + Ext(72)},
      {"SS3 cut off by a new sequence", "\x1bO\x1b[A", "\x1bO" + Ext(72)},
      {"CSI cut off by a new sequence", "\x1b[1;\x1b[B", "\x1b[1;" + Ext(80)},
      {"CSI with no parameters cut off", "\x1b[\x1bOB", "\x1b[" + Ext(80)},
      {"SGR mouse report cut off: dropped", "\x1b[<0;10\x1b[<0;3;4M", "M1,2,3;"},
      {"old mouse report cut off: dropped", "\x1b[M \x1b[B", Ext(80)},
      {"Linux console F-key cut off", "\x1b[[\x1b[[A", "\x1b[[" + Ext(59)},
      {"cut-off sequence then a lone Esc", "\x1bO\x1b", "\x1bO\x1b"},
      {"lone Esc after the pause", "\x1b", "\x1b"},
      {"Alt-code of three digits",
       "\x1b"
       "2\x1b"
       "1\x1b"
       "9",
       "\xdb"},
      {"Alt-code ended by another key",
       "\x1b"
       "6\x1b"
       "5x",
       "Ax"},
      {"Alt-code ended by the pause",
       "\x1b"
       "6\x1b"
       "6",
       "B"},
      // The code is taken modulo 256, as the PC did; a code of 0 gives no key.
      {"Alt-code 255, the largest byte",
       "\x1b"
       "2\x1b"
       "5\x1b"
       "5",
       "\xff"},
      {"Alt-code 256 wraps to 0: nothing",
       "\x1b"
       "2\x1b"
       "5\x1b"
       "6x",
       "x"},
      {"Alt-code 300 wraps to 44",
       "\x1b"
       "3\x1b"
       "0\x1b"
       "0",
       ","},
  };
  for (const Case& c : cases) {
    // A fresh decoder for each case keeps a half-typed Alt-code or a collected sequence from
    // leaking into the next one.
    InputDecoder d;
    EXPECT_EQ(Decode(d, c.in), c.out) << c.what;
  }
}

TEST(InputDecoderTest, LoneEscWaitsOnlyForTheTimeout) {
  InputDecoder d;
  std::vector<Event> out;
  Feed(d, 0x1b, 100, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(TimeoutMs(d, 100), kEscTimeoutMs);
  // At 139 the Esc is 39 ms old and must still wait; at 140 it is exactly 40 ms old, and the limit
  // itself counts as expired.
  Expire(d, 100 + kEscTimeoutMs - 1, out);
  EXPECT_TRUE(out.empty()) << "too early";
  Expire(d, 100 + kEscTimeoutMs, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].bytes[0], 27);
  EXPECT_EQ(TimeoutMs(d, 200), -1);
  // However long the wait is set, the user's Esc is there within 50 ms.
  InputDecoder fresh;
  std::vector<Event> soon;
  Feed(fresh, 0x1b, 100, soon);
  // The time is written out instead of built from kEscTimeoutMs, so raising that constant above 50
  // fails here, while the checks above would simply move with it.
  Expire(fresh, 150, soon);
  ASSERT_EQ(soon.size(), 1u);
  EXPECT_EQ(soon[0].bytes[0], 27);
}

// A timeout of 0 promises Expire work: a read loop that trusts it must not spin.
TEST(InputDecoderTest, ZeroTimeoutMeansExpireHasWork) {
  struct Case {
    const char* what;
    std::vector<std::pair<int64_t, uint8_t>> bytes;  // arrival time, byte
    int64_t probe;
  } cases[] = {
      {"a lone Esc, due", {{100, 0x1b}}, 100 + kEscTimeoutMs},
      {"a paused Alt-code, due", {{0, 0x1b}, {0, '1'}}, kAltCodeTimeoutMs},
      {"a paused Alt-code due while a later Esc still waits",
       {{0, 0x1b}, {0, '1'}, {kAltCodeTimeoutMs - 10, 0x1b}},
       kAltCodeTimeoutMs + 10},
  };
  for (const Case& c : cases) {
    InputDecoder d;
    std::vector<Event> out;
    for (const auto& [t, b] : c.bytes) Feed(d, b, t, out);
    // The clock moves only by the waits TimeoutMs names. In the third case the digit is due at
    // 1200, but the Esc from 1190 holds it back: at 1210 the wait is 20, and at 1230 Expire sends
    // the Alt-code and then the Esc.
    for (int64_t now = c.probe; TimeoutMs(d, now) >= 0 && now < c.probe + 10000;) {
      const int wait = TimeoutMs(d, now);
      if (wait > 0) {
        now += wait;
        continue;
      }
      const size_t before = out.size();
      Expire(d, now, out);
      // A changed timeout counts as work too, since an Alt-code of 0 is cleared without an event.
      // This must be an ASSERT: after a mere EXPECT the loop would repeat at the same time for
      // ever.
      ASSERT_TRUE(out.size() > before || TimeoutMs(d, now) != 0)
          << c.what << ": TimeoutMs says 0 at " << now << " but Expire does nothing";
    }
    EXPECT_EQ(TimeoutMs(d, c.probe + 10000), -1) << c.what;
  }
}

TEST(InputDecoderTest, SequenceSplitAcrossReadsIsStillOneKey) {
  InputDecoder d;
  std::vector<Event> out;
  Feed(d, 0x1b, 0, out);
  Feed(d, '[', 5, out);
  Feed(d, '6', 6, out);
  Feed(d, '~', 7, out);
  // The key is complete as soon as its final byte is fed, with no call to Expire.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].count, 2);
  EXPECT_EQ(out[0].bytes[1], 81);
}

// The buttons live in the decoder between reports, so press and release share one string. In the
// old encoding "!+&" is 33, 43, 38: button 33-32=1, the middle one, at column 43-33=10 and row
// 38-33=5. An SGR column too large for an int is clamped to 9999, which is 9998 counted from 0.
TEST(InputDecoderTest, MouseReportsInBothEncodingsTrackTheButtons) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"SGR left press and release", "\x1b[<0;10;5M\x1b[<0;10;5m", "M1,9,4;M0,9,4;"},
      {"SGR right press", "\x1b[<2;1;1M", "M2,0,0;"},
      {"SGR drag with left", "\x1b[<0;3;3M\x1b[<32;4;3M", "M1,2,2;M1,3,2;"},
      {"SGR wheel ignored", "\x1b[<64;3;3M", ""},
      {"SGR column beyond any screen is far right", "\x1b[<0;99999999999;5M", "M1,9998,4;"},
      {"SGR negative column is the first", "\x1b[<0;-5;5M", "M1,0,4;"},
      {"old encoding press and release", "\x1b[M !!\x1b[M#!!", "M1,0,0;M0,0,0;"},
      {"old encoding middle", "\x1b[M!+&", "M4,10,5;"},
  };
  for (const Case& c : cases) {
    InputDecoder d;
    EXPECT_EQ(Decode(d, c.in), c.out) << c.what;
  }
}

TEST(InputDecoderTest, RandomBytesGiveWellFormedEventsAndNothingHangsOn) {
  uint32_t x = 99;
  auto next = [&] {
    // The seed is fixed and unsigned arithmetic wraps, so each run sees the same bytes. The top
    // eight bits are used because the low bits of such a generator repeat after short periods.
    x = x * 1664525 + 1013904223;
    return x >> 24;
  };
  InputDecoder d;
  std::vector<Event> out;
  int64_t t = 0;
  for (int i = 0; i < 200000; ++i) {
    // Mostly sequence material, so the parser's states are all visited.
    const uint32_t r = next();
    // The 23 is the length of the literal and must change with it. About a quarter of the bytes
    // are Esc, another quarter come from the literal, and the rest can have any value.
    const uint8_t b = r < 60    ? 0x1b
                      : r < 120 ? static_cast<uint8_t>("[O<;0123456789M~ABCDHPm"[r % 23])
                                : static_cast<uint8_t>(next());
    // A step of 60 ms outlasts the Esc wait, so sequences also get cut short by time.
    t += next() % 8 == 0 ? 60 : 1;
    Feed(d, b, t, out);
    if (next() % 16 == 0) Expire(d, t, out);
  }
  Expire(d, t + 100000, out);
  EXPECT_EQ(TimeoutMs(d, t + 100000), -1) << "everything waiting was completed";
  EXPECT_TRUE(d.seq.empty());
  for (const Event& e : out) {
    if (e.kind == Event::Kind::kKey) {
      // A key is one byte, or a 0 followed by a scan code.
      ASSERT_TRUE(e.count == 1 || (e.count == 2 && e.bytes[0] == 0)) << int(e.count);
    } else {
      // Old mouse reports can carry bytes below 33, which would give negative cells if MouseReport
      // did not raise them to 0.
      ASSERT_GE(e.mouse.col, 0);
      ASSERT_GE(e.mouse.row, 0);
      ASSERT_EQ(e.mouse.buttons & ~7, 0);
    }
  }
}

TEST(InputDecoderTest, TerminfoKeyStringsAreRecognised) {
  InputDecoder d;
  // The built-in tables would read this string as Ctrl+F1, scan code 94, so getting 63 shows that
  // the registered strings are looked up first.
  AddKeyString(d, "\x1b[11^", 63);  // some terminal's own string for F5
  EXPECT_EQ(Decode(d, "\x1b[11^"), Ext(63));
}

}  // namespace
}  // namespace terminal
