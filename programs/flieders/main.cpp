/*
 * Runs flieders on the real terminal; its Run returns without calling Halt.
 */
#include "console/program.h"
#include "programs/flieders/flieders.h"

int main(int argc, char** argv) {
  return console::RunOnRealTerminal(argc, argv, flieders::Run);
}
