// maskconv's text form. Any text: when it reads as a mask, writing that mask's text and
// reading it again gives the same 4000 bytes. Any bytes (the input cut or padded to a
// mask): the written text reads back to them, and the ANSI picture is made without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/mask_file.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckRoundTrip(const std::string& mask) {
  const tools::CompiledMask again = tools::CompileMaskText(tools::DumpMaskText(mask));
  Check(again.errors.empty());
  Check(again.bytes == mask);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tools::CompiledMask mask = tools::CompileMaskText(text);
  if (mask.errors.empty()) {
    Check(mask.bytes.size() == tools::kMaskSize);
    CheckRoundTrip(mask.bytes);
  }

  std::string bytes(text.substr(0, tools::kMaskSize));
  bytes.resize(tools::kMaskSize, '\0');
  CheckRoundTrip(bytes);
  (void)tools::MaskAnsi(bytes);
  return 0;
}
