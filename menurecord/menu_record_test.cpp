/*
 * Checks the record's byte layout, the 79-character limit on entry texts and the choice of the
 * last record in a file. The layout test writes raw bytes at literal offsets, so a shifted offset
 * in the conversion shows up even if reading and writing agree. The other tests fill their records
 * through SetEntry.
 */
#include "menurecord/menu_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace menurecord {
namespace {

TEST(MenuRecordTest, FieldsLieAtTheirOffsetsLittleEndian) {
  std::vector<uint8_t> bytes(kRecordSize, 0);
  bytes[0] = 0x34;  // column of entry 1: 0x1234
  bytes[1] = 0x12;
  bytes[2] = 5;                // column of entry 2
  // Entry 81 has index 80: 162 + 160 = 322, the last two bytes before the rows at 324.
  bytes[162 + 2 * 80] = 0xFF;  // spare of entry 81: -1
  bytes[162 + 2 * 80 + 1] = 0xFF;
  bytes[324] = 7;  // row of entry 1
  bytes[324 + 2] = 0x00;
  bytes[324 + 3] = 0x80;  // row of entry 2: -32768
  bytes[486] = 2;         // text of entry 1
  bytes[487] = 'O';
  bytes[488] = 'K';
  bytes[486 + 80 * 80] = 1;  // text of entry 81
  bytes[486 + 80 * 80 + 1] = 'Z';
  const MenuRecord r = DecodeRecord(bytes.data());
  EXPECT_EQ(r.columns[0], 0x1234);
  EXPECT_EQ(r.columns[1], 5);
  EXPECT_EQ(r.spare[80], -1);
  EXPECT_EQ(r.rows[0], 7);
  EXPECT_EQ(r.rows[1], -32768);
  EXPECT_EQ(r.texts[0][1], 'O');
  EXPECT_EQ(r.texts[80][1], 'Z');
  // The 0xAA filling occurs nowhere in the input, so a byte that EncodeRecord left unwritten would
  // fail the comparison.
  std::vector<uint8_t> again(kRecordSize, 0xAA);
  EncodeRecord(r, again.data());
  EXPECT_EQ(again, bytes);
}

TEST(MenuRecordTest, SetEntryFillsTheSlotAndCutsALongText) {
  MenuRecord r;
  SetEntry(r, 2, 12, 7, "Ende");
  SetEntry(r, 81, 1, 25, std::string(90, 'x'));
  EXPECT_EQ(r.columns[1], 12);
  EXPECT_EQ(r.rows[1], 7);
  EXPECT_EQ(r.texts[1][0], 4);
  EXPECT_EQ(std::string(r.texts[1].begin() + 1, r.texts[1].begin() + 5), "Ende");
  EXPECT_EQ(r.texts[80][0], 79);
  // Index 79 is the slot's last byte, as the length byte takes index 0.
  EXPECT_EQ(r.texts[80][79], 'x');
  EXPECT_EQ(r.rows[0], 0) << "the other entries stay";
}

TEST(MenuRecordTest, EntryTextReadsWhatSetEntryWroteAndNoMoreThan79) {
  MenuRecord r;
  SetEntry(r, 1, 5, 3, "Hilfe");
  SetEntry(r, 81, 1, 25, std::string(90, 'x'));
  EXPECT_EQ(EntryText(r, 1), "Hilfe");
  EXPECT_EQ(EntryText(r, 81), std::string(79, 'x'));
  EXPECT_EQ(EntryText(r, 2), "");
  // Set directly, since SetEntry never stores a length above 79.
  r.texts[2][0] = 200;  // a length byte past the slot
  EXPECT_EQ(EntryText(r, 3).size(), 79u);
}

TEST(MenuRecordTest, LastRecordIsTheOneTheFileEndsWith) {
  MenuRecord first, second;
  SetEntry(first, 1, 1, 1, "erster");
  SetEntry(second, 1, 2, 2, "zweiter");
  std::string file(2 * kRecordSize, '\0');
  EncodeRecord(first, reinterpret_cast<uint8_t*>(file.data()));
  EncodeRecord(second, reinterpret_cast<uint8_t*>(file.data()) + kRecordSize);
  const std::optional<MenuRecord> last = LastRecord(file);
  ASSERT_TRUE(last);
  EXPECT_EQ(EntryText(*last, 1), "zweiter");
  EXPECT_EQ(last->columns[0], 2);
  // 6965 bytes, one short of a record, hold none.
  EXPECT_FALSE(LastRecord(file.substr(0, kRecordSize - 1)));
  EXPECT_FALSE(LastRecord(""));
}

}  // namespace
}  // namespace menurecord
