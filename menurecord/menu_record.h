// The record of a menu file (.bal), as the bar menu reads it and the menu tools write it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace menurecord {

// A menu file is a sequence of records of this size, the last of which counts.
constexpr int kRecordSize = 6966;
constexpr int kSlots = 81;
constexpr int kSlotSize = 80;  // a text slot: its length byte, then up to 79 characters

// One record: 81 entries of column, spare integer, row and text. Entry k is shown at
// (columns[k], rows[k]); the first row 0 ends the list of entries.
struct MenuRecord {
  std::array<int16_t, kSlots> columns{};
  std::array<int16_t, kSlots> spare{};  // kept with the menu, used by nothing
  std::array<int16_t, kSlots> rows{};
  std::array<std::array<uint8_t, kSlotSize>, kSlots> texts{};  // [0] length, then the text
};

// Makes entry k (1..81) the text at (column, row): the slot's length byte and characters;
// a text longer than 79 characters is cut to 79.
void SetEntry(MenuRecord& record, int k, int column, int row, std::string_view text);

// Entry k's (1..81) text in code page 437: as many characters as its length byte says,
// at most 79.
std::string EntryText(const MenuRecord& record, int k);

// The record's layout in the file: little-endian 16-bit integers at fixed offsets, read
// and written byte by byte. `bytes` holds kRecordSize bytes.
MenuRecord DecodeRecord(const uint8_t* bytes);
void EncodeRecord(const MenuRecord& record, uint8_t* bytes);

// The record that counts in a menu file's bytes: the one it ends with; none when the file
// is shorter than a record.
std::optional<MenuRecord> LastRecord(std::string_view fileBytes);

}  // namespace menurecord
