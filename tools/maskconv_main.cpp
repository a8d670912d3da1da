// maskconv: mask files (.mas) to and from their text form, and to ANSI colours.
#include <iostream>

#include "tools/tool_main.h"

int main(int argc, char** argv) {
  return tools::MaskconvMain(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
