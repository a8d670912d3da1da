// balc's text form. Any text: when it compiles, its records written as text and compiled
// again are the same records, byte for byte. Any bytes (the input padded with zeros to
// whole records): the records' text compiles back to them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/menu_file.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckRoundTrip(const std::vector<tools::MenuRecord>& records) {
  const tools::CompiledMenu again = tools::CompileMenuText(tools::DumpMenuText(records));
  Check(again.errors.empty());
  Check(tools::MenuFileBytes(again.records) == tools::MenuFileBytes(records));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tools::CompiledMenu menu = tools::CompileMenuText(text);
  if (menu.errors.empty()) CheckRoundTrip(menu.records);

  std::string bytes(text);
  if (bytes.size() % tools::kRecordSize != 0)
    bytes.resize((bytes.size() / tools::kRecordSize + 1) * tools::kRecordSize, '\0');
  std::vector<tools::MenuRecord> records;
  Check(tools::MenuFileRecords(bytes, &records));
  CheckRoundTrip(records);
  return 0;
}
