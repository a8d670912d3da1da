// The picture of a mask for the page's download: the tools' screen picture (tools/screen_png.h),
// drawn with the PC's console font from Debian's console-data, which the build puts into this
// module's file system where the tools look for it.
#include <emscripten.h>

#include <string>
#include <string_view>

#include "tools/screen_png.h"

namespace {

std::string picture;

}  // namespace

// The PNG of the 4000 bytes at `cells`, in memory that stays until the next call, its length
// in *length; null with *length 0 when the font cannot be read or the cells are no mask.
extern "C" EMSCRIPTEN_KEEPALIVE const char* SuiteMaskPng(const char* cells, int cellsLength,
                                                         int* length) {
  *length = 0;
  if (cellsLength != 4000) return nullptr;
  static tools::ConsoleFont font;
  static bool haveFont = false;
  if (!haveFont) {
    std::string error;
    haveFont = tools::LoadConsoleFont(tools::kDefaultConsoleFont, &font, &error);
    if (!haveFont) return nullptr;
  }
  picture = tools::ScreenPng(std::string_view(cells, static_cast<size_t>(cellsLength)), font);
  *length = static_cast<int>(picture.size());
  return picture.data();
}
