/*
 * Hands pinsel::Run to the real-terminal runner and returns its result.
 */
#include "console/program.h"
#include "programs/pinsel/pinsel.h"

int main(int argc, char** argv) {
  return console::RunOnRealTerminal(argc, argv, pinsel::Run);
}
