/*
 * Runs tafel::Run on the real terminal and returns the launcher's result.
 */
#include "console/program.h"
#include "programs/tafel/tafel.h"

int main(int argc, char** argv) {
  return console::RunOnRealTerminal(argc, argv, tafel::Run);
}
