/*
 * Runs flieders on the web terminal and returns the runner's result.
 */
#include "console/web_start.h"
#include "programs/flieders/flieders.h"

int main(int argc, char** argv) {
  return console::RunOnWebTerminal(argc, argv, flieders::Run);
}
