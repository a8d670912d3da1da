// For the end-to-end tests and the benchmark only: paints a mask on the real terminal and
// saves it as bild.mas in the current folder, so what was painted can be read back byte
// for byte. When bild.mas is there already, it is loaded and painted on (change mode).
#include <filesystem>

#include "console/program.h"
#include "masks/masks.h"

namespace {

void Body() {
  masks::CheckVideoMode();
  const bool change = std::filesystem::exists("bild.mas");
  masks::MaskName = "bild.mas";
  masks::PaintMask(change ? 'j' : 'n');
  masks::SaveMask("bild.mas");
}

}  // namespace

int main(int argc, char** argv) {
  return console::RunOnRealTerminal(argc, argv, Body);
}
