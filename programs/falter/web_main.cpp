/*
 * Runs falter on the web terminal, passing the command line through.
 */
#include "console/web_start.h"
#include "programs/falter/falter.h"

int main(int argc, char** argv) {
  return console::RunOnWebTerminal(argc, argv, falter::Run);
}
