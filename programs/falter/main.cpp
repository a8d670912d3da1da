/*
 * Runs falter on the real terminal; the runner's result becomes the exit code.
 */
#include "console/program.h"
#include "programs/falter/falter.h"

int main(int argc, char** argv) {
  return console::RunOnRealTerminal(argc, argv, falter::Run);
}
