/*
 * Runs the program on the web terminal and returns its result.
 */
#include "console/web_start.h"
#include "programs/tamburin/tamburin.h"

int main(int argc, char** argv) {
  return console::RunOnWebTerminal(argc, argv, tamburin::Run);
}
