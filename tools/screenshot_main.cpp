// screenshot: a picture of one of the suite's programs after a script of keys (see
// tools/screenshot.h). Built with the tests only: it runs the programs on the scripted terminal.
#include <iostream>

#include "tools/screenshot.h"

int main(int argc, char** argv) {
  return tools::ScreenshotMain(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                               std::cerr, SUITE_DATA_DIR);
}
