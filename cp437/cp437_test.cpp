/*
 * Checks the code page 437 mapping in both directions and the UTF-8 conversion, including what is
 * refused.
 */
#include "cp437/cp437.h"

#include <gtest/gtest.h>

namespace cp437 {
namespace {

TEST(Cp437Test, EveryByteRoundTripsThroughItsGlyph) {
  for (int b = 1; b < 256; ++b) {
    // Bytes 0 and 32 both show as a blank, which cannot lead back to both, so the loop leaves them
    // out.
    if (b == 32) continue;
    const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(b));
    const auto back = UnicodeToCp437(u);
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b) << b;
  }
}

TEST(Cp437Test, KnownGlyphs) {
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  EXPECT_EQ(Cp437ToUnicode(1), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(24), U'\u2191');
  EXPECT_EQ(Cp437ToUnicode(0x84), U'\u00E4');
  EXPECT_EQ(Cp437ToUnicode(0xE1), U'\u00DF');
  EXPECT_EQ(Cp437ToUnicode(0xDB), U'\u2588');
  EXPECT_EQ(Cp437ToUnicode(0xBA), U'\u2551');
}

TEST(Cp437Test, Utf8TextConvertsAndReportsTheFirstBadCharacter) {
  std::string out;
  size_t bad = 99;
  EXPECT_TRUE(Utf8ToCp437("Grüße ║\t", out, &bad));
  EXPECT_EQ(out,
            "Gr\x81\xe1"
            "e \xba\t");
  out.clear();
  EXPECT_FALSE(Utf8ToCp437("ab€", out, &bad));
  EXPECT_EQ(bad, 2u);
  // Each spends more bytes than its character needs: C0 AF is the slash, 2F, in two bytes instead
  // of one.
  for (const char* overlong : {"\xc0\xaf", "\xe0\x81\x81", "\xc0\x80"}) {
    out.clear();
    EXPECT_FALSE(Utf8ToCp437(overlong, out, &bad)) << "overlong form accepted";
  }
}

}  // namespace
}  // namespace cp437
