// The picture of a mask for the page's download: its pixels as the tools draw them
// (tools/screen_png.h's ScreenPixels, with the PC's console font from Debian's console-data,
// which the build unpacks into this module's file system). The page makes the PNG from them
// with the browser's own encoder (a canvas), so the page carries no image codec.
#include <emscripten.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tools/screen_png.h"

namespace {

std::vector<uint8_t> pixels;

}  // namespace

// The palette indices of the picture of the 4000 bytes at `cells`, row by row, in memory
// that stays until the next call, its size in *width and *height; null with both 0 when the
// font cannot be read or the cells are no mask.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* SuiteMaskPixels(const char* cells, int cellsLength,
                                                               int* width, int* height) {
  *width = *height = 0;
  if (cellsLength != 4000) return nullptr;
  static tools::ConsoleFont font;
  static bool haveFont = false;
  if (!haveFont) {
    std::ifstream in(SUITE_WEB_FONT, std::ios::binary);
    const std::string file(std::istreambuf_iterator<char>(in), {});
    std::string error;
    haveFont = tools::ParsePsfFont(file, &font, &error);
    if (!haveFont) return nullptr;
  }
  pixels = tools::ScreenPixels(std::string_view(cells, static_cast<size_t>(cellsLength)), font);
  *width = 80 * font.width;
  *height = 25 * font.height;
  return pixels.data();
}

// The 16 VGA colours as R, G, B bytes.
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* SuiteVgaPalette() {
  return tools::kVgaPalette;
}
