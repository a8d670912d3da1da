/*
 * Checks ConvertText, mostly through tables of inputs: byte mapping, line ends, refused characters
 * and the plain mode. Each table row carries a name that is printed on a mismatch, and the EXPECT
 * checks let the remaining rows run after one fails.
 */
#include "tools/text_convert.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace tools {
namespace {

// Takes int so that values such as 0x81 need no cast at the call; the cast here makes the char
// with that byte value.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(ConvertText, UmlautsAndBoxCharactersBecomeTheirCodePage437Bytes) {
  const ConvertedText c = ConvertText("Grüße ÄÖÜ äöü\n╔═╗║╚╝│─┘ █▄▀░▒▓ ±°·∙■\n");
  // ASSERT stops the test here, because after a fault the bytes are empty and comparing them would
  // tell nothing more.
  ASSERT_EQ(c.error, "");
  EXPECT_EQ(c.bytes,
            Bytes({'G',  'r',  0x81, 0xE1, 'e',  ' ',  0x8E, 0x99, 0x9A, ' ',  0x84, 0x94, 0x81,
                   '\r', '\n', 0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC, 0xB3, 0xC4, 0xD9, ' ',  0xDB,
                   0xDC, 0xDF, 0xB0, 0xB1, 0xB2, ' ',  0xF1, 0xF8, 0xFA, 0xF9, 0xFE, '\r', '\n'}));
}

struct LineEndCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST(ConvertText, LineEndsBecomeCrLfAndTheLastLineKeepsItsEnding) {
  // In "\n\n\r\n" three line ends give three CR LF pairs, whereas "ab\r" has no LF, so its CR
  // stays text and nothing is added.
  const LineEndCase cases[] = {
      {"LF", "ab\ncd\n", "ab\r\ncd\r\n"},
      {"CR LF stays one line end", "ab\r\ncd\r\n", "ab\r\ncd\r\n"},
      {"mixed", "ab\r\ncd\nef\n", "ab\r\ncd\r\nef\r\n"},
      {"last line without end", "ab\ncd", "ab\r\ncd"},
      {"one line without end", "x", "x"},
      {"empty file", "", ""},
      {"empty lines", "\n\n\r\n", "\r\n\r\n\r\n"},
      {"lone CR is text", "a\rb\n", "a\rb\r\n"},
      {"CR at the very end is text", "ab\r", "ab\r"},
      {"tab and control characters kept", "\tA\x01\x0C\x1B\x7F\n", "\tA\x01\x0C\x1B\x7F\r\n"},
  };
  for (const LineEndCase& c : cases) {
    const ConvertedText result = ConvertText(c.in);
    EXPECT_EQ(result.error, "") << c.name;
    EXPECT_EQ(result.bytes, c.out) << c.name;
  }
}

struct FaultCase {
  const char* name;
  std::string in;
  int line;
  const char* message_part;
};

TEST(ConvertText, FaultsNameTheirLineAndGiveNoBytes) {
  // The octal escape in "\337e" ends after three digits, while a hex escape would take the e as a
  // further digit. In "Gr\374\337e" the first bad byte is octal 374, which is 0xFC, at column 3.
  const FaultCase cases[] = {
      {"euro sign", "ok\nPreis 5 €\n", 2, "U+20AC '€' at column 9 has no code page 437 byte"},
      {"curly quote", "a\nb\n„c“\n", 3, "U+201E"},
      {"C1 control", "\xC2\x85\n", 1, "U+0085 at column 1 has no"},
      {"byte order mark", "\xEF\xBB\xBFText\n", 1, "U+FEFF"},
      {"Latin-1 umlaut", "ok\nGr\374\337e\n", 2, "invalid UTF-8 (byte 0xFC at column 3)"},
      {"stray continuation byte", "\x80\n", 1, "invalid UTF-8"},
      {"overlong slash", "a\n\xC0\xAF\n", 2, "invalid UTF-8"},
      {"overlong three-byte A", "\xE0\x81\x81\n", 1, "invalid UTF-8"},
      {"surrogate", "x\xED\xA0\x80\n", 1, "invalid UTF-8 (byte 0xED at column 2)"},
      {"above U+10FFFF", "\xF4\x90\x80\x80\n", 1, "invalid UTF-8"},
      {"cut off at the end", "a\nb\nab\xE2\x94", 3, "invalid UTF-8"},
      {"bullet is the bell byte", "\xE2\x80\xA2 Punkt\n", 1,
       "U+2022 '•' at column 1 is code page 437 byte 7"},
      {"note is the CR byte", "Musik ♪\n", 1, "byte 13, a control code"},
      {"arrow glyph", "Taste ↑\n", 1, "byte 24, a control code"},
  };
  for (const FaultCase& c : cases) {
    const ConvertedText result = ConvertText(c.in);
    EXPECT_EQ(result.error_line, c.line) << c.name;
    // Only a part of the message is compared, since several rows check just the character or the
    // kind of fault.
    EXPECT_NE(result.error.find(c.message_part), std::string::npos)
        << c.name << ": " << result.error;
    EXPECT_EQ(result.bytes, "") << c.name;
  }
}

struct PlainCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST(ConvertText, PlainWritesUnwritableCharactersAsStandInsAndTheRestAsBefore) {
  const PlainCase cases[] = {
      {"arrows of the control bytes", "mit ↑ ↓ ← → und ►\n", "mit ^ v < > und >\n"},
      {"bullet, the bell byte", "• Punkt\n", "* Punkt\n"},
      {"note, the CR byte, has no stand-in", "Musik ♪\n", "Musik ?\n"},
      {"line feed glyph does not break the line", "a◙b\n", "aob\n"},
      {"no code page 437 byte", "5 € — „so“…\n", "5 ? - \"so\"...\n"},
      {"umlauts and boxes stay themselves", "äöü ß └─┘\n", "\x84\x94\x81 \xE1 \xC0\xC4\xD9\n"},
      {"tabs and control characters stay", "\tA\x01\n", "\tA\x01\n"},
  };
  for (const PlainCase& c : cases) {
    const ConvertedText result = ConvertText(c.in, Unwritable::kPlain);
    EXPECT_EQ(result.error, "") << c.name;
    std::string want;
    // The table writes LF for short, and each one becomes CR LF here. The row with "aob\n" thus
    // expects a single line end, which shows that ◙ was not written as byte 10.
    for (char ch : c.out) want += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(result.bytes, want) << c.name;
  }
}

TEST(ConvertText, PlainStillRefusesInvalidUtf8) {
  const ConvertedText result = ConvertText("↑ ok\nGr\374\337e\n", Unwritable::kPlain);
  EXPECT_EQ(result.error_line, 2);
  EXPECT_NE(result.error.find("invalid UTF-8"), std::string::npos) << result.error;
  EXPECT_EQ(result.bytes, "");
}

}  // namespace
}  // namespace tools
