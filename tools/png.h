// Only the web build (web/CMakeLists.txt, for the page's mask pictures) still compiles this
// file. The host's tools use the system's zlib and libpng (tools/zlib_png.cpp); Gunzip and
// PngPalette here are declared as there, so tools/screen_png.cpp links with either.
//
// PNG pictures written and read without a compression library: the zlib stream, its deflate
// data, CRC-32 and Adler-32 are done here. Pictures are 8 bits a sample, RGB or palette,
// each row with filter type 0 (none), not interlaced.
//
// The deflate coder looks back for repeated bytes (LZ77 over a 32 KiB window) and writes them
// with the fixed Huffman codes, so a text-screen picture, whose rows repeat cell by cell,
// shrinks to a few per cent; the inflater reads all three block kinds (stored, fixed and
// dynamic codes), so it also reads what gzip and zlib write.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The CRC-32 of PNG chunks and gzip members (polynomial 0xEDB88320, reflected).
uint32_t Crc32(std::string_view bytes);
// The Adler-32 that ends a zlib stream.
uint32_t Adler32(std::string_view bytes);

// Raw deflate data for `bytes`: one final block with the fixed codes.
std::string Deflate(std::string_view bytes);
// Decodes raw deflate data starting at data[*pos]; on success *pos is the first byte after
// the last block. False for data that is not deflate or ends too soon.
bool Inflate(std::string_view data, size_t* pos, std::string* out);

// A zlib stream (a two-byte header, deflate data, the Adler-32) and its reader, which checks the
// header and the Adler-32.
std::string ZlibCompress(std::string_view bytes);
bool ZlibDecompress(std::string_view stream, std::string* out);

// The content of a gzip file (one member), its CRC-32 and length checked. False for anything else.
bool Gunzip(std::string_view file, std::string* out);

// An RGB picture: rgb holds width * height * 3 bytes, row by row from the top.
std::string PngRgb(int width, int height, std::span<const uint8_t> rgb);

// A palette picture: palette holds 3 bytes (R, G, B) for each of its 1..256 colours, indices
// one byte a pixel, row by row from the top, each below the number of colours.
std::string PngPalette(int width, int height, std::span<const uint8_t> palette,
                       std::span<const uint8_t> indices);

// A picture read back as RGB, for checks: the file's chunks with their CRCs, the header, the
// palette, the zlib stream and every row's filter byte are checked; only what the writers above
// write is understood (8 bits a sample, RGB or palette, filter type 0, no interlace).
struct DecodedPng {
  int width = 0;
  int height = 0;
  int colourType = 0;        // 2 RGB, 3 palette
  std::vector<uint8_t> rgb;  // width * height * 3
};
bool DecodePng(std::string_view file, DecodedPng* png, std::string* error);

}  // namespace tools
