/*
 * Converts a menu record between memory and its bytes in a file, and sets or reads single entries.
 * Length bytes pass through the conversion unchanged; SetEntry and EntryText apply the
 * 79-character limit. LastRecord decodes only the tail of a file.
 */
#include "menurecord/menu_record.h"

#include <algorithm>

namespace menurecord {

namespace {

// 81 integers of two bytes fill 162 bytes per array; 81 slots of 80 bytes from 486 end at 6966.
constexpr int kColumnsAt = 0;
constexpr int kSpareAt = 162;
constexpr int kRowsAt = 324;
constexpr int kTextsAt = 486;

int16_t Int16At(const uint8_t* p) {
  return static_cast<int16_t>(p[0] | (p[1] << 8));
}

void PutInt16(uint8_t* p, int16_t v) {
  const auto u = static_cast<uint16_t>(v);
  p[0] = static_cast<uint8_t>(u & 0xFF);
  p[1] = static_cast<uint8_t>(u >> 8);
}

}  // namespace

void SetEntry(MenuRecord& record, int k, int column, int row, std::string_view text) {
  const size_t length = std::min<size_t>(text.size(), kSlotSize - 1);
  record.columns[k - 1] = static_cast<int16_t>(column);
  record.rows[k - 1] = static_cast<int16_t>(row);
  auto& slot = record.texts[k - 1];
  slot[0] = static_cast<uint8_t>(length);
  // Bytes behind a shorter new text keep their old content.
  std::copy_n(text.begin(), length, slot.begin() + 1);
}

std::string EntryText(const MenuRecord& record, int k) {
  const auto& slot = record.texts[k - 1];
  // A decoded length byte can reach 255; the limit keeps the copy inside the slot.
  const size_t length = std::min<size_t>(slot[0], kSlotSize - 1);
  return std::string(slot.begin() + 1, slot.begin() + 1 + length);
}

MenuRecord DecodeRecord(const uint8_t* bytes) {
  MenuRecord r;
  for (int k = 0; k < kSlots; ++k) {
    r.columns[k] = Int16At(bytes + kColumnsAt + 2 * k);
    r.spare[k] = Int16At(bytes + kSpareAt + 2 * k);
    r.rows[k] = Int16At(bytes + kRowsAt + 2 * k);
    std::copy_n(bytes + kTextsAt + kSlotSize * k, kSlotSize, r.texts[k].begin());
  }
  return r;
}

void EncodeRecord(const MenuRecord& r, uint8_t* bytes) {
  for (int k = 0; k < kSlots; ++k) {
    PutInt16(bytes + kColumnsAt + 2 * k, r.columns[k]);
    PutInt16(bytes + kSpareAt + 2 * k, r.spare[k]);
    PutInt16(bytes + kRowsAt + 2 * k, r.rows[k]);
    std::copy_n(r.texts[k].begin(), kSlotSize, bytes + kTextsAt + kSlotSize * k);
  }
}

std::optional<MenuRecord> LastRecord(std::string_view fileBytes) {
  if (fileBytes.size() < static_cast<size_t>(kRecordSize)) return std::nullopt;
  // Counted from the end: in 7000 bytes the record starts at 34.
  return DecodeRecord(reinterpret_cast<const uint8_t*>(fileBytes.data()) + fileBytes.size() -
                      kRecordSize);
}

}  // namespace menurecord
