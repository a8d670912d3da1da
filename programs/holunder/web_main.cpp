/*
 * Hands holunder::Run to the web-terminal runner and returns its result.
 */
#include "console/web_start.h"
#include "programs/holunder/holunder.h"

int main(int argc, char** argv) {
  return console::RunOnWebTerminal(argc, argv, holunder::Run);
}
