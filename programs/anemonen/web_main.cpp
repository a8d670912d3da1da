/*
 * Runs anemonen on the web terminal, passing the command line through.
 */
#include "console/web_start.h"
#include "programs/anemonen/anemonen.h"

int main(int argc, char** argv) {
  return console::RunOnWebTerminal(argc, argv, anemonen::Run);
}
