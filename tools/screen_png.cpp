/*
 * Makes a PNG picture from a mask file and a console font, as the png command of maskconv.
 * MaskPngMain checks the arguments, reads the mask, loads the font through LoadConsoleFont and
 * ParseConsoleFont, which unpack gzip first, and passes both to ScreenPng. Errors travel up as
 * strings that gain the path on the way; the exit code is 0 for success, 1 for a failed run and 2
 * for wrong usage.
 */
#include "tools/screen_png.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/mask_file.h"
#include "tools/output_file.h"
#include "tools/zlib_png.h"

namespace tools {

namespace {

bool ReadWhole(const std::string& path, std::string* bytes, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = path + ": cannot read";
    return false;
  }
  return true;
}

}  // namespace

bool ParseConsoleFont(std::string_view file, ConsoleFont* font, std::string* error) {
  std::string unpacked;
  // 1F 8B opens every gzip file; other data goes to ParsePsfFont as it is.
  if (file.size() >= 2 && static_cast<uint8_t>(file[0]) == 0x1F &&
      static_cast<uint8_t>(file[1]) == 0x8B) {
    if (!Gunzip(file, &unpacked)) {
      *error = "not a valid gzip file";
      return false;
    }
    // file now views unpacked, which is therefore declared outside this block.
    file = unpacked;
  }
  return ParsePsfFont(file, font, error);
}

bool LoadConsoleFont(const std::string& path, ConsoleFont* font, std::string* error) {
  std::string bytes;
  if (!ReadWhole(path, &bytes, error)) return false;
  if (!ParseConsoleFont(bytes, font, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

std::string ScreenPng(std::string_view cells, const ConsoleFont& font) {
  return PngPalette(kMaskColumns * font.width, kMaskRows * font.height, kVgaPalette,
                    ScreenPixels(cells, font));
}

int MaskPngMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  std::string fontPath = kDefaultConsoleFont;
  // With any other four arguments rest keeps its size and ends in the usage message.
  if (rest.size() == 4 && rest[0] == "--font") {
    fontPath = rest[1];
    rest.erase(rest.begin(), rest.begin() + 2);
  }
  if (args.empty() || args[0] != "png" || rest.size() != 2) {
    err << "usage: maskconv png [--font FONT.psf] IN.mas OUT.png   (OUT - writes to standard "
           "output)\n";
    return 2;
  }
  const std::string& inPath = rest[0];
  const std::string& outPath = rest[1];
  // A stale picture would look like a good one, so a run whose input is at fault removes
  // it; a failed write leaves what the name stood for.
  const auto failed = [&](const std::string& why) {
    err << why << "\n";
    if (outPath != "-") RemoveStaleOutput(outPath);
    return 1;
  };
  std::string mask, error;
  if (!ReadWhole(inPath, &mask, &error)) return failed(error);
  // ScreenPixels throws on any other size, so a wrong one is reported here first.
  if (mask.size() != kMaskSize)
    return failed(inPath + ": " + std::to_string(mask.size()) + " bytes is not a mask of " +
                  std::to_string(kMaskSize) + " bytes");
  ConsoleFont font;
  if (!LoadConsoleFont(fontPath, &font, &error)) return failed(error);
  const std::string png = ScreenPng(mask, font);
  if (outPath == "-") {
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    // A failed write shows only in the stream's state.
    return out ? 0 : 1;
  }
  return WriteOutputFile(outPath, png, err) ? 0 : 1;
}

}  // namespace tools
