/*
 * Takes the drawing from font bytes and a screen of cells to a PNG, then reads the PNG back and
 * compares pixels. Small fonts are built in memory, and GlyphRow serves both these builders and
 * the expectations, so a pixel row tells which code page 437 byte was drawn there. Damaged fonts
 * go to the parser alone, where the exact error text counts, and the installed console font is
 * looked at when there is one. The fixture at the end runs the command line on files in a folder
 * of its own.
 */
#include "tools/screen_png.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cp437/cp437.h"
#include "tools/mask_file.h"
#include "tools/zlib_png.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// Test fonts 8 pixels wide and 2 high. The glyph of code page 437 byte b has b as its top row
// and only the leftmost pixel set in its bottom row; the glyphs stand in reverse order
// (byte b in glyph 255 - b), so only a font read through its Unicode table draws right.
constexpr int kHeight = 2;

// For 'A' (0x41) the top row sets pixels 1 and 7 and the bottom row pixel 0, so swapped rows or a
// wrong row offset show up as well as a wrong glyph.
uint8_t GlyphRow(int b, int y) {
  return y == 0 ? static_cast<uint8_t>(b) : 0x80;
}

// The lowest byte comes first, as PSF2 headers have it: 256 becomes 00 01 00 00.
std::string U32Le(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// The table written here describes the reversed order, so table goes with reversed; without a
// table the glyphs must stand in code page order to draw right.
std::string Psf2Font(bool table, bool reversed) {
  std::string f("\x72\xB5\x4A\x86", 4);
  // After the magic: version, header size, flags (1 for a Unicode table), glyph count, bytes per
  // glyph, height and width. Bytes per glyph equals the height because a row of 8 pixels takes one
  // byte.
  f += U32Le(0) + U32Le(32) + U32Le(table ? 1 : 0) + U32Le(256) + U32Le(kHeight) + U32Le(kHeight) +
       U32Le(8);
  for (int g = 0; g < 256; ++g) {
    const int b = reversed ? 255 - g : g;
    for (int y = 0; y < kHeight; ++y) f += static_cast<char>(GlyphRow(b, y));
  }
  if (table) {
    // Entries follow the glyphs' order, so entry g names the character of byte 255 - g. 0xFE opens
    // a sequence and 0xFF ends the entry. The "a" stands in a literal of its own, since it would
    // otherwise be read as a further hex digit of \xFE.
    for (int g = 0; g < 256; ++g) {
      std::string chars;
      cp437::AppendUtf8(chars, cp437::Cp437ToUnicode(static_cast<uint8_t>(255 - g)));
      // A combining sequence after the character: not a character of its own.
      f += chars + "\xFE" + "a\xCC\x88" + "\xFF";
    }
  }
  return f;
}

std::string Psf1Font() {
  // Mode 2 announces a Unicode table and leaves the glyph count at 256. The width is not stored:
  // PSF1 glyphs are 8 pixels wide.
  std::string f("\x36\x04\x02", 3);
  f += static_cast<char>(kHeight);
  for (int g = 0; g < 256; ++g)
    for (int y = 0; y < kHeight; ++y) f += static_cast<char>(GlyphRow(255 - g, y));
  // The table holds 16-bit values, low byte first, with FFFF after each glyph's list: ╔ (U+2554)
  // is written 54 25 FF FF.
  for (int g = 0; g < 256; ++g) {
    const char32_t u = cp437::Cp437ToUnicode(static_cast<uint8_t>(255 - g));
    f += static_cast<char>(u & 0xFF);
    f += static_cast<char>(u >> 8);
    f += "\xFF\xFF";
  }
  return f;
}

// A gzip file of `bytes`, written by zlib.
std::string Gzip(const std::string& bytes) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The bound is asked for after deflateInit2, as it depends on the settings made there. A buffer
  // of that size lets one call with Z_FINISH reach the end; the string is then cut to the bytes
  // written.
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A screen of blanks in light grey with a few telling cells.
std::string TestScreen() {
  std::string s;
  for (int i = 0; i < kMaskColumns * kMaskRows; ++i) s += " \x07";
  // Columns and rows count from 1 here: (80, 25) gives (24 * 80 + 79) * 2 = 3998, the last two
  // bytes of the screen.
  const auto put = [&](int col, int row, uint8_t ch, uint8_t attr) {
    const size_t at = ((row - 1) * kMaskColumns + (col - 1)) * kMaskCellBytes;
    s[at] = static_cast<char>(ch);
    s[at + 1] = static_cast<char>(attr);
  };
  put(1, 1, 'A', 0x1E);     // yellow on blue
  put(80, 25, 0xC9, 0x70);  // ╔ black on light grey, the last cell
  put(2, 1, 0x84, 0xC6);    // ä, blinking: brown on red, not on light red
  return s;
}

// The parts are ints because a uint8_t would be printed as a character in a failure message.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Rgb& c) {
  return o << std::hex << "#" << c.r << "/" << c.g << "/" << c.b;
}
// x and y count from 0, and rows follow each other without padding: pixel (8, 1) of a picture 640
// wide starts at byte (640 + 8) * 3 = 1944.
Rgb Pixel(const PngPicture& png, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * png.width + x) * 3;
  return {png.rgb[at], png.rgb[at + 1], png.rgb[at + 2]};
}

// The pixels of the glyph row y of cell (col, row), as the test font draws them in fg on bg.
void ExpectCellRow(const PngPicture& png, int col, int row, int y, int b, Rgb fg, Rgb bg) {
  for (int x = 0; x < 8; ++x) {
    // The top bit is the leftmost pixel, so the mask moves right with x.
    const Rgb want = (GlyphRow(b, y) & (0x80 >> x)) ? fg : bg;
    EXPECT_EQ(Pixel(png, (col - 1) * 8 + x, (row - 1) * kHeight + y), want)
        << "cell (" << col << ", " << row << ") pixel " << x << ", " << y;
  }
}

// The colours are written out, not taken from kVgaPalette, so a wrong palette entry shows as a
// wrong pixel.
const Rgb kBlue{0, 0, 0xAA}, kYellow{0xFF, 0xFF, 0x55}, kBrown{0xAA, 0x55, 0}, kRed{0xAA, 0, 0},
    kBlack{0, 0, 0}, kLightGrey{0xAA, 0xAA, 0xAA};

TEST(ScreenPng, PaletteIsTheVgaOneWithBrownNotDarkYellow) {
  EXPECT_EQ(kVgaPalette[6 * 3 + 0], 0xAA);
  EXPECT_EQ(kVgaPalette[6 * 3 + 1], 0x55);
  EXPECT_EQ(kVgaPalette[6 * 3 + 2], 0x00);
  EXPECT_EQ(kVgaPalette[8 * 3 + 0], 0x55) << "dark grey";
  EXPECT_EQ(kVgaPalette[15 * 3 + 2], 0xFF) << "white";
}

TEST(ScreenPng, EveryFontFormDrawsEachCellWithItsGlyphAndColours) {
  struct Case {
    const char* what;
    std::string font;
  };
  // The four forms hold the same glyphs for the same bytes, so one set of expectations fits them.
  const Case cases[] = {
      {"PSF2 with a Unicode table", Psf2Font(true, true)},
      {"PSF1 with a Unicode table", Psf1Font()},
      {"PSF2 in code page 437 order, no table", Psf2Font(false, false)},
      {"gzip-compressed PSF2", Gzip(Psf2Font(true, true))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleFont font;
    std::string error;
    ASSERT_TRUE(ParseConsoleFont(c.font, &font, &error)) << error;
    PngPicture png;
    ASSERT_TRUE(ReadPng(ScreenPng(TestScreen(), font), &png, &error)) << error;
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 25 * kHeight);
    // Cell (3, 1) is one of the untouched blanks. In the test font a blank is not empty: byte 32
    // sets pixel 2 of its top row, so its foreground is checked too.
    for (int y = 0; y < kHeight; ++y) {
      ExpectCellRow(png, 1, 1, y, 'A', kYellow, kBlue);
      ExpectCellRow(png, 2, 1, y, 0x84, kBrown, kRed);
      ExpectCellRow(png, 3, 1, y, ' ', kLightGrey, kBlack);
      ExpectCellRow(png, 80, 25, y, 0xC9, kBlack, kLightGrey);
    }
  }
}

TEST(ScreenPng, FontsThatCannotDrawTheCodePageAreRefused) {
  std::string lacking = Psf2Font(true, true);
  // The table entry of glyph 0 (byte 255, U+00A0 "\xC2\xA0") becomes U+00A1: no glyph for 255.
  lacking[lacking.find("\xC2\xA0\xFE") + 1] = '\xA1';
  // The glyphs alone need 4 + 256 * 2 = 516 bytes, so 300 bytes end in the middle of them.
  std::string shortFont = Psf1Font().substr(0, 300);
  std::string fewGlyphs = Psf2Font(false, false);
  // The glyph count follows four 4-byte fields, at offset 16. Its low two bytes go from 00 01 to
  // 100 and 0; the upper two are zero already.
  fewGlyphs[16] = 100;  // 100 glyphs, no table
  fewGlyphs[17] = 0;
  struct Case {
    const char* what;
    std::string font;
    const char* error;
  };
  // The first 40 bytes of the gzip file keep its header, so that case gets as far as the
  // decompression and fails there.
  const Case cases[] = {
      {"a character missing", lacking, "no glyph for U+00A0 (code page 437 byte 255)"},
      {"cut short", shortFont, "PSF1 font shorter than its glyphs"},
      {"too few glyphs without a table", fewGlyphs, "fewer than 256 glyphs and no Unicode table"},
      {"no font", "hallo", "not a PSF font"},
      {"broken gzip", Gzip(Psf1Font()).substr(0, 40), "not a valid gzip file"},
  };
  for (const Case& c : cases) {
    ConsoleFont font;
    std::string error;
    EXPECT_FALSE(ParseConsoleFont(c.font, &font, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

// The font the pictures are drawn with, from its Debian package.
TEST(ScreenPng, TheDefaultConsoleFontDrawsCodePage437) {
  if (!fs::exists(kDefaultConsoleFont)) GTEST_SKIP() << kDefaultConsoleFont << " not installed";
  ConsoleFont font;
  std::string error;
  ASSERT_TRUE(LoadConsoleFont(kDefaultConsoleFont, &font, &error)) << error;
  EXPECT_EQ(font.width, 8);
  EXPECT_EQ(font.height, 16);
  // One byte a row and 16 rows a glyph: this holds for the 8x16 size expected above.
  const auto glyph = [&](uint8_t b) {
    return std::vector<uint8_t>(font.glyphs.begin() + b * 16, font.glyphs.begin() + b * 16 + 16);
  };
  EXPECT_EQ(glyph(32), std::vector<uint8_t>(16, 0)) << "the blank is empty";
  EXPECT_EQ(glyph(219), std::vector<uint8_t>(16, 0xFF)) << "the full block is full";
  EXPECT_EQ(glyph(0), glyph(32)) << "byte 0 shows as a blank";
  // ═ (205): two full rows and nothing else; ║ (186): two lines down every row.
  int fullRows = 0;
  for (uint8_t row : glyph(205)) {
    EXPECT_TRUE(row == 0 || row == 0xFF);
    fullRows += row == 0xFF;
  }
  EXPECT_EQ(fullRows, 2);
  for (uint8_t row : glyph(186)) {
    int lines = 0;
    // A line is counted where a pixel is set and its left neighbour is not; 0x100 >> x is that
    // neighbour's bit. For 0x36 (..##.##.) this happens at x = 2 and x = 5, which gives 2.
    for (int x = 0; x < 8; ++x) lines += (row & (0x80 >> x)) && (x == 0 || !(row & (0x100 >> x)));
    EXPECT_EQ(lines, 2) << static_cast<int>(row);
  }
  EXPECT_NE(glyph(0x84), glyph('a')) << "ä has its dots";
}

class MaskPng : public ::testing::Test {
 protected:
  MaskPng() {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("mask_png_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "font.psf", std::ios::binary) << Psf2Font(true, true);
    std::ofstream(dir / "bild.mas", std::ios::binary) << TestScreen();
    // Two bytes short, 3998 instead of 4000, for the wrong-size case.
    std::ofstream(dir / "kurz.mas", std::ios::binary) << TestScreen().substr(2);
  }
  ~MaskPng() override { fs::remove_all(dir); }
  std::string P(const char* name) { return (dir / name).string(); }
  // Both streams are emptied first, so a test sees the output of its last run alone.
  int Run(const std::vector<std::string>& args) {
    out.str("");
    err.str("");
    return MaskPngMain(args, out, err);
  }
  fs::path dir;
  std::ostringstream out, err;
};

TEST_F(MaskPng, WritesThePictureOfAMaskToAFileOrStandardOutput) {
  ASSERT_EQ(Run({"png", "--font", P("font.psf"), P("bild.mas"), P("bild.png")}), 0) << err.str();
  std::ifstream in(P("bild.png"), std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PngPicture png;
  std::string error;
  ASSERT_TRUE(ReadPng(file, &png, &error)) << error;
  ExpectCellRow(png, 1, 1, 0, 'A', kYellow, kBlue);
  ASSERT_EQ(Run({"png", "--font", P("font.psf"), P("bild.mas"), "-"}), 0) << err.str();
  // Compared inside EXPECT_TRUE, so a difference does not print the bytes of two PNGs.
  EXPECT_TRUE(out.str() == file);
}

TEST_F(MaskPng, AFaultLeavesNoPictureAndAWrongCommandLineSaysHow) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {{"png", "--font", P("font.psf"), P("kurz.mas"), P("x.png")},
       1,
       P("kurz.mas") + ": 3998 bytes is not a mask of 4000 bytes\n"},
      {{"png", "--font", P("fehlt.psf"), P("bild.mas"), P("x.png")},
       1,
       P("fehlt.psf") + ": cannot open: No such file or directory\n"},
      {{"png", "--font", P("bild.mas"), P("bild.mas"), P("x.png")},
       1,
       P("bild.mas") + ": not a PSF font\n"},
      {{"png", P("bild.mas")}, 2, "usage: "},
      {{"png", "--fnt", P("font.psf"), P("bild.mas"), P("x.png")}, 2, "usage: "},
  };
  for (const Case& c : cases) {
    // Each case begins with an old file at OUT. Code 1 must have removed it, while a wrong command
    // line (code 2) must leave it alone.
    std::ofstream(P("x.png")) << "alt";
    EXPECT_EQ(Run(c.args), c.code) << c.message;
    EXPECT_TRUE(err.str().starts_with(c.message)) << err.str();
    EXPECT_EQ(fs::exists(P("x.png")), c.code == 2) << "an old picture is removed on a fault";
  }
}

}  // namespace
}  // namespace tools
