// maskconv: mask files (.mas) to and from their text form, and to ANSI colours or a PNG picture.
#include <iostream>

#include "tools/screen_png.h"
#include "tools/tool_main.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "png") return tools::MaskPngMain(args, std::cout, std::cerr);
  const int code = tools::MaskconvMain(args, std::cout, std::cerr);
  if (code == 2) {
    std::cerr << "       maskconv png [--font FONT.psf] IN.mas OUT.png   (OUT - writes to standard "
                 "output)\n";
  }
  return code;
}
