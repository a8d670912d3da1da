/*
 * Runs anemonen on the real terminal; the runner's result becomes the exit code.
 */
#include "console/program.h"
#include "programs/anemonen/anemonen.h"

int main(int argc, char** argv) {
  return console::RunOnRealTerminal(argc, argv, anemonen::Run);
}
