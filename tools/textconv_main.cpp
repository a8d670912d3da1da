// textconv IN OUT: UTF-8 text to code page 437 with CR LF line ends.
#include <iostream>

#include "tools/tool_main.h"

int main(int argc, char** argv) {
  return tools::TextconvMain(std::vector<std::string>(argv + 1, argv + argc), std::cerr);
}
