/*
 * Checks gzip reading and palette PNG writing and reading, both against fixed bytes and by round
 * trips. Small builders make the input: Gzip compresses through zlib itself, and PaletteFile joins
 * Chunk results into PNGs that PngPalette would refuse to write. Gunzip is tried on a file with a
 * name in its header, on damaged copies of it and on output larger than a buffer. ReadPng first
 * has to read a foreign file correctly, then serves to compare PngPalette's pictures pixel by
 * pixel, and last has to refuse damaged or oversized files with a reason.
 */
#include "tools/zlib_png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <stdexcept>

namespace tools {
namespace {

// Built from a range, the string keeps zero bytes, where a plain C string would end at the first
// one.
std::string Bytes(std::initializer_list<uint8_t> b) {
  return std::string(b.begin(), b.end());
}

// Highest byte first, as PNG stores its integers: 3 becomes 00 00 00 03.
std::string U32Be(uint32_t v) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
  return s;
}

// A gzip file of `bytes`, written by zlib.
std::string Gzip(const std::string& bytes) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer in place of its own
  // format.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The bound depends on the wrapper chosen above, so it is asked for after deflateInit2. With
  // that much room a single deflate call with Z_FINISH reaches Z_STREAM_END.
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

// The file gzip -9 writes for "hallo\n" in a file h.t: its name in the header, then the
// deflate data, the CRC-32 and the length.
const std::string kHalloGz =
    Bytes({0x1F, 0x8B, 0x08, 0x08, 0,    0,    0,    0,    0x02, 0x03, 'h',  '.',  't', 0, 0xCB,
           0x48, 0xCC, 0xC9, 0xC9, 0xE7, 0x02, 0x00, 0xE0, 0x96, 0xBA, 0xC3, 0x06, 0,   0, 0});

TEST(Gunzip, ReadsAGzipFileAndChecksItsCrcAndLength) {
  std::string out;
  ASSERT_TRUE(Gunzip(kHalloGz, &out));
  EXPECT_EQ(out, "hallo\n");
  std::string badCrc = kHalloGz;
  // The trailer is the last 8 bytes, the CRC-32 and then the length, each lowest byte first. This
  // flips a bit in the CRC's lowest byte, E0 to E1; below, the length's lowest goes from 6 to 7.
  // The deflate data stays intact, so a refusal has to come from the trailer's check.
  badCrc[badCrc.size() - 8] ^= 1;
  std::string badLength = kHalloGz;
  badLength[badLength.size() - 4] ^= 1;
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"CRC-32 wrong", badCrc},
      {"length wrong", badLength},
      {"cut inside the trailer", kHalloGz.substr(0, kHalloGz.size() - 3)},
      {"cut inside the data", kHalloGz.substr(0, 18)},
      {"not gzip", "hallo\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    out = "alt";
    EXPECT_FALSE(Gunzip(c.file, &out)) << c.what;
  }
}

// More than one buffer of output, from data that barely compresses and data that compresses
// a thousandfold: every byte comes back in its place.
TEST(Gunzip, ReadsFilesLargerThanItsBuffer) {
  // A fixed seed gives the same noise in each run, so a failure can be repeated.
  std::mt19937 random(3);
  std::string noise(70000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  for (const std::string& bytes : {noise, std::string(1 << 20, 'A')}) {
    std::string out;
    ASSERT_TRUE(Gunzip(Gzip(bytes), &out));
    // Compared inside EXPECT_TRUE so that a mismatch prints the two sizes, not up to a megabyte of
    // content.
    EXPECT_TRUE(out == bytes) << out.size() << " bytes, want " << bytes.size();
  }
}

// A 3x2 palette picture written by another encoder (zlib's compression, a text chunk).
const std::string kForeignPng(
    "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00"
    "\x00\x02\x08\x03\x00\x00\x00\xAA\xAA\x96\x28\x00\x00\x00\x09\x50\x4C\x54\x45\x00\x00\x00"
    "\xAA\x55\x00\xFF\xFF\xFF\xCB\xA9\xBD\xE1\x00\x00\x00\x09\x74\x45\x58\x74\x43\x6F\x6D\x6D"
    "\x65\x6E\x74\x00\x78\xD7\xF4\x74\x08\x00\x00\x00\x10\x49\x44\x41\x54\x78\xDA\x63\x60\x60"
    "\x64\x62\x60\x62\x64\x00\x00\x00\x20\x00\x07\xF5\x2A\xDF\x2F\x00\x00\x00\x00\x49\x45\x4E"
    "\x44\xAE\x42\x60\x82",
    115);

TEST(Png, ReadsAPictureThatAnotherEncoderWrote) {
  PngPicture png;
  std::string error;
  ASSERT_TRUE(ReadPng(kForeignPng, &png, &error)) << error;
  EXPECT_EQ(png.width, 3);
  EXPECT_EQ(png.height, 2);
  EXPECT_TRUE(png.palette);
  // The second row is the first one reversed, so swapped rows or mirrored pixels would show.
  const std::vector<uint8_t> want = {0,    0,    0,    0xAA, 0x55, 0, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xAA, 0x55, 0, 0,    0,    0};
  EXPECT_EQ(png.rgb, want);
}

TEST(Png, PalettePicturesReadBackPixelForPixel) {
  std::vector<uint8_t> vga, grey;
  // The three channels of a colour differ, so a swapped channel shows. The cast wraps the highest
  // values: colour 15 comes to 265, 260, 255 and is stored as 9, 4, 255.
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) vga.push_back(static_cast<uint8_t>(i * 17 - c * 5 + 10));
  // The largest palette allowed, where an index needs the full range of a byte.
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) grey.push_back(static_cast<uint8_t>(i));
  struct Case {
    const char* what;
    int width, height;
    std::vector<uint8_t> palette;
  };
  // Not square, so swapped width and height show; rows differ, so a lost row shows.
  const Case cases[] = {
      {"three colours, 7x3", 7, 3, {0, 0, 0, 0xAA, 0x55, 0x00, 0x55, 0xFF, 0xFF}},
      {"one colour, 1x1", 1, 1, {0x12, 0x34, 0x56}},
      {"16 colours, the size of a screen", 640, 400, vga},
      {"256 colours", 256, 5, grey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int colours = static_cast<int>(c.palette.size() / 3);
    std::vector<uint8_t> indices, rgb;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // The remainder keeps each index below the number of colours, as PngPalette demands. x / 8
        // adds an extra step every eight pixels: with 16 colours, row 0 has index 7 at x = 7 but 9
        // at x = 8.
        const int i = (x + 3 * y + x / 8) % colours;
        indices.push_back(static_cast<uint8_t>(i));
        for (int k = 0; k < 3; ++k) rgb.push_back(c.palette[i * 3 + k]);
      }
    }
    PngPicture png;
    std::string error;
    ASSERT_TRUE(ReadPng(PngPalette(c.width, c.height, c.palette, indices), &png, &error)) << error;
    EXPECT_EQ(png.width, c.width);
    EXPECT_EQ(png.height, c.height);
    EXPECT_TRUE(png.palette);
    EXPECT_TRUE(png.rgb == rgb);
  }
}

TEST(Png, WriterRefusesPixelsThatDoNotFit) {
  const std::vector<uint8_t> palette = {0, 0, 0, 255, 255, 255};
  // Three indices for four pixels; the next call uses index 2 where two colours allow 0 and 1.
  EXPECT_THROW(PngPalette(2, 2, palette, std::vector<uint8_t>{0, 1, 0}), std::invalid_argument);
  EXPECT_THROW(PngPalette(1, 1, palette, std::vector<uint8_t>{2}), std::invalid_argument);
  // No indices is the right number for a width of 0, so the size itself must be refused.
  EXPECT_THROW(PngPalette(0, 1, palette, std::vector<uint8_t>{}), std::invalid_argument);
  EXPECT_THROW(PngPalette(1, 1, std::vector<uint8_t>{}, std::vector<uint8_t>{0}),
               std::invalid_argument);
  // One colour more than a byte can index. The palette after it has two bytes, which is no whole
  // colour.
  EXPECT_THROW(PngPalette(1, 1, std::vector<uint8_t>(3 * 257), std::vector<uint8_t>{0}),
               std::invalid_argument);
  EXPECT_THROW(PngPalette(1, 1, std::vector<uint8_t>{1, 2}, std::vector<uint8_t>{0}),
               std::invalid_argument);
}

// A chunk with its length and CRC.
std::string Chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return U32Be(static_cast<uint32_t>(data.size())) + body + U32Be(static_cast<uint32_t>(crc));
}

// A palette picture of two colours with the given IHDR size and raw rows.
std::string PaletteFile(uint32_t width, uint32_t height, const std::string& raw) {
  std::string packed(compressBound(static_cast<uLong>(raw.size())), '\0');
  // compress takes the room available in length and leaves the packed size there, to which packed
  // is then cut.
  uLongf length = static_cast<uLongf>(packed.size());
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &length,
                     reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size())),
            Z_OK);
  packed.resize(length);
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         Chunk("IHDR", U32Be(width) + U32Be(height) + Bytes({8, 3, 0, 0, 0})) +
         Chunk("PLTE", Bytes({0, 0, 0, 255, 255, 255})) + Chunk("IDAT", packed) + Chunk("IEND", "");
}

// ReadPng is the tests' check of the pictures, so a damaged file must not read as a picture.
TEST(Png, ReaderRefusesDamagedFiles) {
  const std::string good = PngPalette(2, 2, std::vector<uint8_t>{0, 0, 0, 255, 255, 255},
                                      std::vector<uint8_t>{0, 1, 1, 0});
  std::string flipped = good;
  // Past the four letters of the type and two bytes of data; the chunk's CRC stays as it was and
  // no longer matches.
  flipped[good.find("IDAT") + 6] ^= 0x10;
  std::string wide = good;
  // 8 bytes of signature, 4 of length and 4 of type put the width at 16 to 19, with its lowest
  // byte last.
  wide[19] = 3;  // IHDR says width 3, CRC left as it was
  struct Case {
    const char* what;
    std::string file;
  };
  const Case cases[] = {
      {"a flipped bit in the data", flipped},
      {"a changed header", wide},
      {"cut inside the data", good.substr(0, good.find("IDAT") + 8)},
      {"no signature", good.substr(1)},
      {"a row short", PaletteFile(2, 2, Bytes({0, 0, 1, 0, 1}))},
      {"not a PNG", "hallo"},
  };
  {
    // The counterpart of "a row short" with its sixth byte present has to read, which shows that
    // the missing byte, not a mistake in PaletteFile, causes the refusal below.
    PngPicture png;
    std::string error;
    ASSERT_TRUE(ReadPng(PaletteFile(2, 2, Bytes({0, 0, 1, 0, 1, 0})), &png, &error))
        << "the file helper: " << error;
  }
  for (const Case& c : cases) {
    // Made anew for each file, so a reason left by an earlier case cannot pass for this one's.
    PngPicture png;
    std::string error;
    EXPECT_FALSE(ReadPng(c.file, &png, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  PngPicture png;
  std::string error;
  // 2^14 * 2^13 = 2^27 pixels, twice kMaxPngPixels. The image data is far too short as well, so
  // the exact message shows that the size is what gets reported.
  EXPECT_FALSE(ReadPng(PaletteFile(1 << 14, 1 << 13, Bytes({0, 0})), &png, &error));
  EXPECT_EQ(error, "a picture of more than 67108864 pixels");
}

}  // namespace
}  // namespace tools
