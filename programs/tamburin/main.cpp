/*
 * Runs tamburin::Run on the real terminal, passing the arguments through.
 */
#include "console/program.h"
#include "programs/tamburin/tamburin.h"

int main(int argc, char** argv) {
  return console::RunOnRealTerminal(argc, argv, tamburin::Run);
}
