// Menu files (.bal) and their text form (.menu).
//
// A menu file is a sequence of 6966-byte records; the last one is the menu. A record holds, as
// little-endian 16-bit signed integers, 81 columns at offset 0, 81 spare values at 162 and 81
// rows at 324, then 81 text slots of 80 bytes at 486: byte 0 the length (0..79), then the code
// page 437 characters. The entries are those before the first row 0.
//
// The text form is UTF-8 with LF or CR LF line ends, one statement a line:
//
//   # a comment          lines whose first non-blank character is # are ignored, so are blank lines
//   COLUMN ROW "TEXT"    the next entry: column 1..80, row 1..25, text of at most 79 characters
//   record               starts a further record
//   entry K COLUMN ROW SPARE "TEXT" [length N] [tail HEX]
//                        entry K (1..81) with every field given: COLUMN, ROW and SPARE any
//                        16-bit value (row 0 allowed), N the length byte when it is 80..255,
//                        HEX the slot's bytes after the text, two hex digits a byte
//
// Entries come in ascending order: COLUMN ROW "TEXT" is the entry after the one on the line
// before it (entry 1 at the start of a record), `entry K` names its number. Fields and bytes not
// given are zero. TEXT stands in double quotes so blanks at either end survive; inside it \" is
// a quote, \\ a backslash and \xHH the code page 437 byte HH, and every other character must
// have a code page 437 byte. With `length N` the text and tail fill the slot's 79 bytes after
// the length byte as far as they go.
//
// Entry lines before the first `record` line form the first record when there is at least one,
// so an empty text is a file of no records and a lone `record` is one record of zeros. A plain
// menu needs nothing but COLUMN ROW "TEXT" lines; the other forms exist so that any menu file
// can be written as text and rebuilt from it byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "menurecord/menu_record.h"

namespace tools {

// The record layout is the bar menu's own.
using menurecord::MenuRecord;
inline constexpr int kMenuSlots = menurecord::kSlots;
inline constexpr int kMaxEntries = 80;  // the 81st row has to be 0 to end the list
inline constexpr int kSlotSize = menurecord::kSlotSize;
inline constexpr int kMaxTextLength = kSlotSize - 1;
inline constexpr size_t kRecordSize = menurecord::kRecordSize;

// The number of entries: the leading entries whose row is not 0 (81 if none is 0).
int EntryCount(const MenuRecord& record);

// Appends the record's 6966 bytes to out.
void AppendRecordBytes(const MenuRecord& record, std::string& out);

// The record in bytes[0, 6966); bytes must hold at least that many.
MenuRecord RecordFromBytes(std::string_view bytes);

// The bytes of a menu file that holds these records in this order.
std::string MenuFileBytes(const std::vector<MenuRecord>& records);

// Splits a menu file into its records. False when its size is not a multiple of 6966.
bool MenuFileRecords(std::string_view bytes, std::vector<MenuRecord>* records);

struct Diagnostic {
  int line = 0;  // counted from 1
  std::string message;
};

struct CompiledMenu {
  std::vector<MenuRecord> records;
  std::vector<Diagnostic> errors;    // when there is one, records is of no use
  std::vector<Diagnostic> warnings;  // legal but probably unwanted: text past column 80, ...
};

// Reads the text form.
CompiledMenu CompileMenuText(std::string_view text);

// Writes the text form: plain entries as COLUMN ROW "TEXT", everything else with the other
// forms, so that CompileMenuText gives back the same records.
std::string DumpMenuText(const std::vector<MenuRecord>& records);

}  // namespace tools
