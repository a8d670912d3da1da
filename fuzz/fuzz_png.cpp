// The deflate, zlib, gzip and PNG readers of the data tools over arbitrary bytes, and the
// writers' output read back.
//
// Input: a selector byte, then the bytes. Selector (modulo 4): 0 Inflate at the start of
// the bytes; 1 ZlibDecompress; 2 Gunzip; 3 DecodePng, after every chunk's CRC has been
// made right, so that changed bytes reach the checks behind it. Whatever the selector, the
// bytes also go through Deflate and ZlibCompress and must read back the same, and two
// pictures made from them must decode to the same size and colours: an RGB one whose width
// is the first byte modulo 16 plus 1, and a palette one of 1 to 16 colours taken from the
// first bytes, its indices the rest. Checked besides crashes and undefined behaviour: a
// successful Inflate ends within the data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/png.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The PNG file with each chunk's CRC set to the CRC of its type and data.
std::string WithRightCrcs(std::string file) {
  auto u32 = [&](size_t at) {
    return uint32_t{static_cast<uint8_t>(file[at])} << 24 |
           uint32_t{static_cast<uint8_t>(file[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(file[at + 2])} << 8 | static_cast<uint8_t>(file[at + 3]);
  };
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t length = u32(at);
    if (length > file.size() - at - 12) break;
    const uint32_t crc = tools::Crc32(std::string_view(file).substr(at + 4, length + 4));
    for (int k = 0; k < 4; ++k)
      file[at + 8 + length + k] = static_cast<char>(crc >> (24 - 8 * k));
    at += length + 12;
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string out;
  switch (data[0] % 4) {
    case 0: {
      size_t pos = 0;
      if (tools::Inflate(bytes, &pos, &out)) Check(pos <= bytes.size());
      break;
    }
    case 1: tools::ZlibDecompress(bytes, &out); break;
    case 2: tools::Gunzip(bytes, &out); break;
    default: {
      tools::DecodedPng png;
      std::string error;
      if (tools::DecodePng(WithRightCrcs(std::string(bytes)), &png, &error))
        Check(png.rgb.size() == static_cast<size_t>(png.width) * png.height * 3);
      break;
    }
  }

  const std::string deflated = tools::Deflate(bytes);
  size_t pos = 0;
  std::string back;
  Check(tools::Inflate(deflated, &pos, &back) && back == bytes && pos == deflated.size());
  back.clear();
  Check(tools::ZlibDecompress(tools::ZlibCompress(bytes), &back) && back == bytes);

  const int width = bytes.empty() ? 1 : static_cast<uint8_t>(bytes[0]) % 16 + 1;
  const int height = static_cast<int>(bytes.size() / (static_cast<size_t>(width) * 3));
  if (height > 0) {
    const auto* rgb = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = static_cast<size_t>(width) * height * 3;
    tools::DecodedPng png;
    std::string error;
    Check(tools::DecodePng(tools::PngRgb(width, height, {rgb, n}), &png, &error));
    Check(png.width == width && png.height == height &&
          std::vector<uint8_t>(rgb, rgb + n) == png.rgb);
  }
  if (bytes.size() >= 2) {
    const size_t colours = static_cast<uint8_t>(bytes[0]) % 16 + 1;
    if (bytes.size() > 1 + 3 * colours) {
      const auto* palette = reinterpret_cast<const uint8_t*>(bytes.data()) + 1;
      std::vector<uint8_t> indices;
      for (char b : bytes.substr(1 + 3 * colours))
        indices.push_back(static_cast<uint8_t>(static_cast<uint8_t>(b) % colours));
      const int w = static_cast<int>(indices.size() % 7 + 1);
      const int h = static_cast<int>(indices.size() / static_cast<size_t>(w));
      indices.resize(static_cast<size_t>(w) * h);
      if (h > 0) {
        tools::DecodedPng png;
        std::string error;
        Check(tools::DecodePng(tools::PngPalette(w, h, {palette, 3 * colours}, indices), &png,
                               &error));
        Check(png.width == w && png.height == h && png.colourType == 3);
        for (size_t k = 0; k < indices.size(); ++k)
          for (int c = 0; c < 3; ++c) Check(png.rgb[3 * k + c] == palette[3 * indices[k] + c]);
      }
    }
  }
  return 0;
}
