/*
 * Hands holunder::Run to the real-terminal runner and returns its result.
 */
#include "console/program.h"
#include "programs/holunder/holunder.h"

int main(int argc, char** argv) {
  return console::RunOnRealTerminal(argc, argv, holunder::Run);
}
