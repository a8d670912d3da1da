// For the end-to-end tests and the benchmark only: paints one new mask on the real
// terminal and saves it as bild.mas in the current folder, so what was painted can be
// read back byte for byte.
#include "console/program.h"
#include "masks/masks.h"

namespace {

void Body() {
  masks::CheckVideoMode();
  masks::PaintMask('n');
  masks::SaveMask("bild.mas");
}

}  // namespace

int main(int argc, char** argv) {
  return console::RunOnRealTerminal(argc, argv, Body);
}
