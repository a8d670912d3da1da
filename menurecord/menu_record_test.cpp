#include "menurecord/menu_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace menurecord {
namespace {

TEST(MenuRecordTest, FieldsLieAtTheirOffsetsLittleEndian) {
  std::vector<uint8_t> bytes(kRecordSize, 0);
  bytes[0] = 0x34;  // column of entry 1: 0x1234
  bytes[1] = 0x12;
  bytes[2] = 5;                // column of entry 2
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
  EXPECT_EQ(r.texts[80][79], 'x');
  EXPECT_EQ(r.rows[0], 0) << "the other entries stay";
}

}  // namespace
}  // namespace menurecord
