// Compressed files of the data tools, through the system's zlib and libpng: the gzip-compressed
// console fonts read, the pictures of the screen written as palette PNGs, and PNGs read back
// as RGB for the checks of the tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The content of a gzip file (its first member), its CRC-32 and length checked. False for
// anything else.
bool Gunzip(std::string_view file, std::string* out);

// A palette picture: palette holds 3 bytes (R, G, B) for each of its 1..256 colours, indices
// one byte a pixel, row by row from the top, each below the number of colours. Throws
// std::invalid_argument for sizes or indices that do not fit.
std::string PngPalette(int width, int height, std::span<const uint8_t> palette,
                       std::span<const uint8_t> indices);

// A PNG file read as RGB pixels.
struct PngPicture {
  int width = 0;
  int height = 0;
  bool palette = false;      // the file holds palette indices
  std::vector<uint8_t> rgb;  // width * height * 3, row by row from the top
};

// Reads any PNG whose pixels come to at most kMaxPngPixels; false, with libpng's reason in
// *error, for a damaged file (wrong CRC, cut short, too little image data).
inline constexpr int64_t kMaxPngPixels = int64_t{1} << 26;
bool ReadPng(std::string_view file, PngPicture* picture, std::string* error);

}  // namespace tools
