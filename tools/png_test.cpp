/*
 * Tests the checksums, the deflate coder and inflater, the zlib and gzip wrappers and the PNG
 * writer and reader, from the lowest layer up. Bytes made by other encoders test the readers on
 * their own; then the output of our writers goes through the same readers and must come back
 * unchanged. The refusal tests aim each input at one check. The PNG tests rest on the layers
 * below, so a fault in Crc32 or Inflate shows up there again.
 */
#include "tools/png.h"

#include <gtest/gtest.h>

#include <random>

namespace tools {
namespace {

// Takes the bytes as a list so that zeros stay in the string; a plain literal without a length
// would end at the first one.
std::string Bytes(std::initializer_list<uint8_t> b) {
  return std::string(b.begin(), b.end());
}

// The empty inputs pin the start values, 0 and 1. In the last case the low half is 1 + 100000 *
// 255 = 25500001, which modulo 65521 leaves 12332, or 0x302C.
TEST(Checksums, MatchTheirPublishedCheckValues) {
  EXPECT_EQ(Crc32(""), 0u);
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32("IEND"), 0xAE426082u) << "the CRC every PNG ends with";
  EXPECT_EQ(Adler32(""), 1u);
  EXPECT_EQ(Adler32("Wikipedia"), 0x11E60398u);
  // Past 5552 bytes the sums wrap modulo 65521.
  EXPECT_EQ(Adler32(std::string(100000, '\xFF')), 0x149A302Cu);
}

// Streams written by zlib itself, one of each block kind, so the reader is checked against
// an encoder that is not ours.
TEST(Inflate, ReadsStoredFixedAndDynamicBlocksThatZlibWrote) {
  std::string out;
  // A stored block: two header bytes, 01 for final and type 0, the length 9 and its complement,
  // nine plain bytes, the Adler-32. That makes 2 + 1 + 4 + 9 + 4 = 20, given as a length because
  // the literal has a zero in it.
  ASSERT_TRUE(ZlibDecompress(
      std::string(
          "\x78\x01\x01\x09\x00\xF6\xFF\x54\x65\x78\x74\x6D\x6F\x64\x75\x73\x12\x8B\x03\xCE", 20),
      &out));
  EXPECT_EQ(out, "Textmodus");
  ASSERT_TRUE(ZlibDecompress(std::string("\x78\xDA\x0B\xCE\xCF\x4B\x49\x2D\x4A\xCC\x4B\x4F\x4D"
                                         "\xCA\x2F\x51\x08\x46\xE6\x01\x00\x94\xDD\x0A\xB7",
                                         25),
                             &out));
  EXPECT_EQ(out, "Sonderangebot Sonderangebot");
  const std::string dynamic(
      "\x78\xDA\x1D\x50\xB1\x0D\xC0\x30\x0C\xDA\x23\xE5\x87\xBC\xC6\xC0\xCA\x60\xFB\x84\x9C\x90"
      "\x83\x0B\x6D\xA5\x36\xC6\x18\x70\x08\x16\xB0\x05\x0A\x4F\x00\x48\x7F\xC4\x40\xA8\x12\xA4"
      "\x1F\x58\x69\xB8\xA2\x76\xBB\x54\xC1\x65\x1B\x29\xFF\xC4\x21\xF5\x68\xCA\x41\x4F\xE6\xA5"
      "\x1B\xB0\x7E\xAD\xA1\xB5\x89\xC6\x48\xE7\x6E\xB2\x59\x3E\xD9\xC4\xB6\x6D\xBD\x09\xD0\x7F"
      "\xE3\x36\x63\x65\x59\x64\x6E\x5C\xBC\xA5\xE4\x12\x2F\x36\x97\x4C\x62\xDF\xA4\xF2\x93\x30"
      "\x49\xEF\xD2\x84\x8A\xCB\x52\x95\x43\xF0\xAE\x59\x7D\xC4\xC4\x52\xFD\xFC\xB0\x2A\xEB\xF8"
      "\xCD\x61\xC1\x78\x39\xA6\xB7\xC7\x4A\xEA\xD0\xC6\xC9\xB3\xA6\xFE\xF0\xAD\xE7\xDC\xAC\x65"
      "\x65\x5B\x3C\x70\xBC\x7F\x10\xD4\x39\xB3\xBC\xF2\xE6\x9C\x5C\x8A\x3B\x38\xCC\x8C\x35\xCF"
      "\x9B\xFF\x2E\x63\x65\xFF\x5B\x1B\x7A\xC5\x53\xB0\xF4\xE3\x71\x44\x5D\xB8\xF6\xA5\x99\xE9"
      "\x59\x4F\xE3\x03\xF6\x55\x99\x08",
      206);
  // Byte 2 comes right after the zlib header: 0x1D >> 1 is 14, and 14 & 3 is 2.
  ASSERT_EQ((static_cast<uint8_t>(dynamic[2]) >> 1) & 3, 2) << "a block with dynamic codes";
  ASSERT_TRUE(ZlibDecompress(dynamic, &out));
  EXPECT_EQ(out.size(), 400u);
  EXPECT_EQ(Crc32(out), 2044777275u);
}

TEST(Inflate, RefusesDamagedStreams) {
  const std::string good(
      "\x78\x01\x01\x09\x00\xF6\xFF\x54\x65\x78\x74\x6D\x6F\x64\x75\x73\x12\x8B\x03\xCE", 20);
  struct Case {
    const char* what;
    std::string stream;
  };
  std::string badAdler = good;
  badAdler[19] ^= 1;
  std::string badLength = good;
  badLength[4] ^= 1;  // the stored length no longer matches its complement
  std::string badHeader = good;
  // 0x7801 is 30721 = 31 * 991, so 0x7802 leaves a remainder of 1.
  badHeader[1] = 0x02;  // header not a multiple of 31
  // The last stream asks for a copy of 3 bytes from 1 back before there is any output, then has
  // the end code and the Adler-32 of empty data. A reader that merely skipped the copy would
  // accept it.
  const Case cases[] = {
      {"Adler-32 wrong", badAdler},
      {"stored length and complement disagree", badLength},
      {"header check bits wrong", badHeader},
      {"cut short", good.substr(0, 12)},
      {"bytes after the checksum", good + "x"},
      {"reserved block type 3", Bytes({0x78, 0x01, 0x07, 0, 0, 0, 0, 0})},
      {"distance before the start", Bytes({0x78, 0x01, 0x03, 0x02, 0x00, 0, 0, 0, 1})},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_FALSE(ZlibDecompress(c.stream, &out)) << c.what;
  }
}

TEST(Deflate, EveryInputComesBackAndRepeatsShrink) {
  std::mt19937 random(3);
  std::string noise(70000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // With the fixed codes, values 0..143 take 8 bits and 144..255 take 9: 2160 bits or 270 bytes,
  // plus the block header and end code, which fits the limit of 300.
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
  // A row that comes again only after more than the 32 KiB window.
  std::string farRepeat = noise.substr(0, 300) + noise.substr(1000, 33000) + noise.substr(0, 300);
  struct Case {
    const char* what;
    std::string bytes;
    size_t atMost;  // the compressed size may not pass this
  };
  // A literal costs at most 9 bits, hence the factor 9 / 8 for noise. A copy covers at most 258
  // bytes, so the run of 100000 needs about 388 of them. The far repeat lies 33300 bytes back,
  // more than the 32768 deflate can reach.
  const Case cases[] = {
      {"empty", "", 8},
      {"one byte", "x", 8},
      {"every byte value once", everyByte, 300},
      {"a long run", std::string(100000, 'A'), 1000},
      {"noise", noise, noise.size() * 9 / 8 + 16},
      {"repeat past the window", farRepeat, farRepeat.size() * 9 / 8 + 16},
      {"rows of a screen",
       [] {
         std::string s;
         for (int r = 0; r < 400; ++r)
           s += std::string(1, '\0') + std::string(320, static_cast<char>(r % 3));
         return s;
       }(),
       2000},
  };
  for (const Case& c : cases) {
    const std::string packed = Deflate(c.bytes);
    std::string out;
    // Inflate starts at pos and moves it, so each case begins at 0 again; ending at packed.size()
    // shows that no stray bytes follow the final block.
    size_t pos = 0;
    ASSERT_TRUE(Inflate(packed, &pos, &out)) << c.what;
    EXPECT_EQ(pos, packed.size()) << c.what;
    EXPECT_TRUE(out == c.bytes) << c.what;
    EXPECT_LE(packed.size(), c.atMost) << c.what;
    ASSERT_TRUE(ZlibDecompress(ZlibCompress(c.bytes), &out)) << c.what;
    EXPECT_TRUE(out == c.bytes) << c.what;
  }
}

// A gzip file as gzip writes it for "hallo\n", with the original name in its header.
TEST(Gunzip, ReadsAGzipFileAndChecksItsCrcAndLength) {
  // Flag byte 8 announces the zero-terminated name h.t, which the reader must step over to find
  // the deflate data. The trailer is the CRC-32 and then the length 6, both low byte first.
  const std::string file = Bytes({0x1F, 0x8B, 0x08, 0x08, 0, 0, 0, 0, 0, 0x03, 'h', '.', 't', 0}) +
                           Deflate("hallo\n") + Bytes({0xE0, 0x96, 0xBA, 0xC3, 0x06, 0, 0, 0});
  std::string out;
  ASSERT_TRUE(Gunzip(file, &out));
  EXPECT_EQ(out, "hallo\n");
  std::string badCrc = file;
  badCrc[badCrc.size() - 8] ^= 1;
  EXPECT_FALSE(Gunzip(badCrc, &out));
  std::string badLength = file;
  badLength[badLength.size() - 4] ^= 1;
  EXPECT_FALSE(Gunzip(badLength, &out));
  EXPECT_FALSE(Gunzip("hallo\n", &out));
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
  DecodedPng png;
  std::string error;
  ASSERT_TRUE(DecodePng(kForeignPng, &png, &error)) << error;
  EXPECT_EQ(png.width, 3);
  EXPECT_EQ(png.height, 2);
  EXPECT_EQ(png.colourType, 3);
  const std::vector<uint8_t> want = {0,    0,    0,    0xAA, 0x55, 0, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0xFF, 0xAA, 0x55, 0, 0,    0,    0};
  EXPECT_EQ(png.rgb, want);
}

TEST(Png, PaletteAndRgbPicturesReadBackPixelForPixel) {
  const std::vector<uint8_t> palette = {0, 0, 0, 0xAA, 0x55, 0x00, 0x55, 0xFF, 0xFF};
  std::vector<uint8_t> indices;
  std::vector<uint8_t> rgb;
  // Not square, so swapped width and height show; rows differ, so a lost row shows.
  const int w = 7, h = 3;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t i = static_cast<uint8_t>((x + y) % 3);
      indices.push_back(i);
      for (int c = 0; c < 3; ++c) rgb.push_back(palette[i * 3 + c]);
    }
  }
  for (const std::string& file : {PngPalette(w, h, palette, indices), PngRgb(w, h, rgb)}) {
    DecodedPng png;
    std::string error;
    ASSERT_TRUE(DecodePng(file, &png, &error)) << error;
    EXPECT_EQ(png.width, w);
    EXPECT_EQ(png.height, h);
    EXPECT_EQ(png.rgb, rgb);
  }
}

// Three indices for four pixels, index 2 with two colours, width 0, two bytes for one RGB pixel.
// For width 0 the empty index list has the right length, so it is the size itself that must be
// refused.
TEST(Png, WriterRefusesPixelsThatDoNotFit) {
  const std::vector<uint8_t> palette = {0, 0, 0, 255, 255, 255};
  EXPECT_THROW(PngPalette(2, 2, palette, std::vector<uint8_t>{0, 1, 0}), std::invalid_argument);
  EXPECT_THROW(PngPalette(1, 1, palette, std::vector<uint8_t>{2}), std::invalid_argument);
  EXPECT_THROW(PngPalette(0, 1, palette, std::vector<uint8_t>{}), std::invalid_argument);
  EXPECT_THROW(PngRgb(1, 1, std::vector<uint8_t>{1, 2}), std::invalid_argument);
}

// The reader is the check of the writer, so it must see each fault a writer could make.
TEST(Png, ReaderFindsWrongCrcsFilterBytesAndSizes) {
  const std::vector<uint8_t> palette = {0, 0, 0, 255, 255, 255};
  const std::vector<uint8_t> indices = {0, 1, 1, 0};
  const std::string good = PngPalette(2, 2, palette, indices);
  // Rebuilds the picture around other raw rows, with right CRCs and checksums.
  const auto withRaw = [&](const std::string& raw) {
    const size_t idat = good.find("IDAT") - 4;
    std::string data = ZlibCompress(raw);
    std::string chunk;
    // PNG numbers go high byte first. The length counts the data alone, while the CRC also covers
    // the type, which is why body holds both.
    for (int s = 24; s >= 0; s -= 8) chunk += static_cast<char>((data.size() >> s) & 0xFF);
    const std::string body = "IDAT" + data;
    chunk += body;
    const uint32_t crc = Crc32(body);
    for (int s = 24; s >= 0; s -= 8) chunk += static_cast<char>((crc >> s) & 0xFF);
    return good.substr(0, idat) + chunk + good.substr(good.find("IEND") - 4);
  };
  struct Case {
    const char* what;
    std::string file;
    const char* error;
  };
  std::string flipped = good;
  // Skips the type and the two zlib header bytes. The expected message needs the CRC to be checked
  // before the data is unpacked.
  flipped[good.find("IDAT") + 6] ^= 0x10;
  std::string wide = good;
  wide[19] = 3;  // IHDR says width 3, CRC left as it was
  // A row is a filter byte and two indices, so two rows make 6 bytes; the messages count rows from
  // 0. IEND has no data and takes 12 bytes, so cutting 12 removes just that chunk.
  const Case cases[] = {
      {"a flipped bit in the data", flipped, "chunk IDAT: wrong CRC"},
      {"a changed header", wide, "chunk IHDR: wrong CRC"},
      {"filter byte 1", withRaw(Bytes({0, 0, 1, 1, 1, 0})), "row 1: filter type 1"},
      {"a row short", withRaw(Bytes({0, 0, 1, 0, 1})), "image data of 5 bytes, want 6"},
      {"an index past the palette", withRaw(Bytes({0, 0, 2, 0, 1, 0})), "a pixel past the palette"},
      {"no IEND", good.substr(0, good.size() - 12), "a chunk runs past the end of the file"},
      {"no signature", good.substr(1), "no PNG signature"},
  };
  // If the helper built bad chunks, the cases below could be refused for its faults and not for
  // their own.
  ASSERT_EQ(withRaw(Bytes({0, 0, 1, 0, 1, 0})).size(), good.size()) << "the rebuild helper";
  for (const Case& c : cases) {
    DecodedPng png;
    std::string error;
    EXPECT_FALSE(DecodePng(c.file, &png, &error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

}  // namespace
}  // namespace tools
