/*
 * Hands kastanie::Run to the real-terminal runner and returns its result.
 */
#include "console/program.h"
#include "programs/kastanie/kastanie.h"

int main(int argc, char** argv) {
  return console::RunOnRealTerminal(argc, argv, kastanie::Run);
}
