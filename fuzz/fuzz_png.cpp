// The deflate, zlib, gzip and PNG readers of the data tools over arbitrary bytes, and the
// writers' output read back.
//
// Input: a selector byte, then the bytes. Selector (modulo 4): 0 Inflate at the start of
// the bytes; 1 ZlibDecompress; 2 Gunzip; 3 DecodePng. Whatever the selector, the bytes
// also go through Deflate and ZlibCompress and must read back the same, and a picture made
// from them (an RGB one whose width is the first byte modulo 16 plus 1) must decode to the
// same size and colours. Checked besides crashes and undefined behaviour: a successful
// Inflate ends within the data.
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
      if (tools::DecodePng(bytes, &png, &error))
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
  return 0;
}
