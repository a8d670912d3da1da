/*
 * Starts tafel::Run on the web terminal, passing the arguments through.
 */
#include "console/web_start.h"
#include "programs/tafel/tafel.h"

int main(int argc, char** argv) {
  return console::RunOnWebTerminal(argc, argv, tafel::Run);
}
