/*
 * Hands pinsel::Run to the web terminal's launcher and returns its result.
 */
#include "console/web_start.h"
#include "programs/pinsel/pinsel.h"

int main(int argc, char** argv) {
  return console::RunOnWebTerminal(argc, argv, pinsel::Run);
}
