// balc: the menu compiler (text form to .bal) and its reverse.
#include <iostream>

#include "tools/tool_main.h"

int main(int argc, char** argv) {
  return tools::BalcMain(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
