/*
 * Hands kastanie::Run to the web-terminal runner and returns its result.
 */
#include "console/web_start.h"
#include "programs/kastanie/kastanie.h"

int main(int argc, char** argv) {
  return console::RunOnWebTerminal(argc, argv, kastanie::Run);
}
