/*
 * Tests the menu compiler and dumper against hand-built record bytes, expected messages and the
 * menu sources in SUITE_MENU_SOURCES. CompileToBytes turns text into file bytes and reports
 * compile errors; ExpectRoundTrip decodes bytes, dumps them, compiles the dump and compares the
 * result with the start. The byte cases use literal offsets, with columns at 0, spare values at
 * 162, rows at 324 and text slots at 486, so a change of the record layout means reworking them.
 * The last tests read two named menus as ShownEntry lists and check wording and positions.
 */
#include "tools/menu_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "tools/text_convert.h"

namespace tools {
namespace {

// An empty result means no errors, so tests compare it with "" and a failure prints the messages
// with their lines.
std::string ErrorsOf(const CompiledMenu& menu) {
  std::string out;
  for (const Diagnostic& d : menu.errors) out += std::to_string(d.line) + ": " + d.message + "\n";
  return out;
}

// The menu file's bytes after dump and compile.
std::string RoundTrip(const std::string& bytes, std::string* text) {
  std::vector<MenuRecord> records;
  // Faults come back as short strings in parentheses instead of bytes. They cannot equal a file of
  // whole records, so the comparison in ExpectRoundTrip fails and shows them.
  if (!MenuFileRecords(bytes, &records)) return "(not whole records)";
  *text = DumpMenuText(records);
  const CompiledMenu again = CompileMenuText(*text);
  if (!again.errors.empty()) return "(errors)\n" + ErrorsOf(again);
  return MenuFileBytes(again.records);
}

void ExpectRoundTrip(const std::string& bytes, const std::string& name) {
  std::string text;
  const std::string again = RoundTrip(bytes, &text);
  // Compares inside EXPECT_TRUE so that a failure prints the readable dump and not thousands of
  // raw bytes. The limit of 200 lets the short fault strings through, while a record of 6966 bytes
  // is left out.
  EXPECT_TRUE(again == bytes) << name << ": dump then compile changed the file; the dump was\n"
                              << text << (again.size() < 200 ? again : "");
}

// EXPECT_EQ does not stop the test, so bytes are returned even after a compile error; the failure
// is recorded with the source text.
std::string CompileToBytes(const std::string& text) {
  const CompiledMenu menu = CompileMenuText(text);
  EXPECT_EQ(ErrorsOf(menu), "") << text;
  return MenuFileBytes(menu.records);
}

// Takes the two bytes of the value, low one first: 300 is 0x012C and is passed as 0x2C, 0x01.
void PutInt16(std::string& bytes, size_t at, int lo, int hi) {
  bytes[at] = static_cast<char>(lo);
  bytes[at + 1] = static_cast<char>(hi);
}

TEST(MenuFile, CompiledEntriesLieAtTheirOffsetsAsLittleEndianBytes) {
  const std::string bytes = CompileToBytes(
      "# a comment\n"
      "\n"
      "10 7 \"Ab\"\n"
      "  2  9 \"ä\\\"\\\\\"\n"
      "entry 3 300 -32768 -2 \"x\" tail 00FF\n");
  // Starts from zeros, so the comparison below also proves that the compiler left every byte not
  // set here at zero.
  std::string expected(kRecordSize, '\0');
  PutInt16(expected, 0, 10, 0);  // columns
  PutInt16(expected, 2, 2, 0);
  PutInt16(expected, 4, 0x2C, 0x01);        // 300
  // Entry 3 has index 2, and two bytes a value put it 4 bytes into each of the number tables.
  PutInt16(expected, 162 + 4, 0xFE, 0xFF);  // spare of entry 3: -2
  PutInt16(expected, 324, 7, 0);            // rows
  PutInt16(expected, 326, 9, 0);
  PutInt16(expected, 328, 0x00, 0x80);  // -32768
  // The length is written in octal because an octal escape ends after three digits; \x02Ab would
  // take A and b as further hex digits.
  expected.replace(486, 3, "\002Ab");
  // Slot 2 starts 80 bytes after slot 1. Three characters follow the length: ä as byte 0x84, then
  // the unescaped quote and backslash.
  expected.replace(486 + 80, 4, "\x03\x84\"\\");
  // The explicit size keeps the zero byte, at which a plain C string would end. The length byte is
  // 1, so 00 and FF lie behind the text as its tail.
  expected.replace(486 + 160, 4, std::string("\x01x\x00\xFF", 4));
  ASSERT_EQ(bytes.size(), kRecordSize);
  for (size_t i = 0; i < kRecordSize; ++i) {
    // ASSERT stops at the first differing offset, which is the one worth knowing; later
    // differences would flood the output.
    ASSERT_EQ(static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(expected[i])) << "offset " << i;
  }

  const MenuRecord r = RecordFromBytes(bytes);
  EXPECT_EQ(r.columns[2], 300);
  EXPECT_EQ(r.rows[2], -32768);
  EXPECT_EQ(r.spare[2], -2);
  EXPECT_EQ(r.texts[1][1], 0x84);
  // Row -32768 is not 0, so the third entry still counts.
  EXPECT_EQ(EntryCount(r), 3);
}

TEST(MenuFile, RecordsFollowOneAnotherAndOnlyWholeRecordsAreAccepted) {
  // The first entry line opens a record by itself, so two record lines make three records, and the
  // middle one stays zero.
  const std::string bytes = CompileToBytes("5 5 \"a\"\nrecord\nrecord\n6 6 \"b\"\n");
  ASSERT_EQ(bytes.size(), 3 * kRecordSize);
  EXPECT_EQ(bytes[kRecordSize * 0 + 486 + 1], 'a');
  EXPECT_EQ(bytes.substr(kRecordSize, kRecordSize), std::string(kRecordSize, '\0'));
  EXPECT_EQ(bytes[kRecordSize * 2 + 324], 6);
  EXPECT_EQ(bytes[kRecordSize * 2 + 486 + 1], 'b');

  std::vector<MenuRecord> records;
  // Size 0 is a multiple of the record size: an empty file is valid and holds no records.
  EXPECT_TRUE(MenuFileRecords("", &records));
  EXPECT_TRUE(records.empty());
  EXPECT_FALSE(MenuFileRecords(std::string(kRecordSize + 1, '\0'), &records));
  EXPECT_FALSE(MenuFileRecords(std::string(kRecordSize - 1, '\0'), &records));
  EXPECT_EQ(CompileToBytes(""), "");
  EXPECT_EQ(CompileToBytes("# nothing\n"), "");
  EXPECT_EQ(CompileToBytes("record\n"), std::string(kRecordSize, '\0'));
}

TEST(MenuFile, AFullSlotTakes79Characters) {
  const std::string text79(79, 'x');
  std::string umlauts;
  // Each ü takes two bytes in UTF-8, so the source text is 158 bytes long, yet it fits: the limit
  // applies to the converted bytes.
  for (int i = 0; i < 79; ++i) umlauts += "ü";
  for (const std::string& text : {text79, umlauts}) {
    const std::string bytes = CompileToBytes("1 1 \"" + text + "\"\n");
    EXPECT_EQ(static_cast<uint8_t>(bytes[486]), 79);
    // Offset 79 is the last byte of the slot, so a character there shows that the text fills it to
    // the end.
    EXPECT_NE(bytes[486 + 79], '\0');
  }
}

TEST(MenuFile, APlainMenuIsDumpedInThePlainForm) {
  std::string bytes(kRecordSize, '\0');
  PutInt16(bytes, 0, 12, 0);
  PutInt16(bytes, 324, 7, 0);
  // Six bytes: the length 5, then a blank, Ö as 0x99, l, a blank and a quote. The outer blanks
  // must come back inside the quotes.
  bytes.replace(486, 6, "\x05 \x99l \"", 6);
  PutInt16(bytes, 2, 80, 0);
  PutInt16(bytes, 326, 25, 0);
  // 566 is 486 + 80, the slot of entry 2. The four characters cover three ways of writing: a
  // backslash escape, \xHH for 0xFF and 7, and a glyph for 0x18.
  bytes.replace(566, 5, "\x04\\\xFF\x18\x07");
  std::vector<MenuRecord> records;
  ASSERT_TRUE(MenuFileRecords(bytes, &records));
  EXPECT_EQ(DumpMenuText(records),
            "# Menu for balc (see tools/README.md): COLUMN ROW \"TEXT\" an entry.\n"
            "12  7 \" Öl \\\"\"\n"
            "80 25 \"\\\\\\xFF↑\\x07\"\n");
}

TEST(MenuFile, EveryShippedMenuCompilesCleanlyAndSurvivesTheRoundTrip) {
  int found = 0;
  for (const auto& file : std::filesystem::directory_iterator(SUITE_MENU_SOURCES)) {
    if (file.path().extension() != ".menu") continue;
    ++found;
    std::ifstream in(file.path(), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const CompiledMenu menu = CompileMenuText(text);
    EXPECT_EQ(ErrorsOf(menu), "") << file.path();
    // The message after << is built only when the check fails, and then warnings[0] exists.
    EXPECT_TRUE(menu.warnings.empty()) << file.path() << ": " << menu.warnings[0].message;
    // The checks for the two named menus read the last record; here a source must hold exactly
    // one.
    ASSERT_EQ(menu.records.size(), 1u) << file.path();
    ExpectRoundTrip(MenuFileBytes(menu.records), file.path().string());
  }
  // Without this check a wrong or empty directory would let the test pass with nothing examined.
  EXPECT_GE(found, 2) << "no menus in " << SUITE_MENU_SOURCES;
}

// The awkward files: everything a .bal file may hold, sensible or not.
TEST(MenuFile, AwkwardFilesSurviveTheRoundTripByteForByte) {
  // The key names the case in the failure message.
  std::map<std::string, std::string> files;
  const std::string zero(kRecordSize, '\0');
  files["no record"] = "";
  files["one zero record"] = zero;
  files["three records, the middle one zero"] =
      CompileToBytes("1 1 \"a\"\n") + zero + CompileToBytes("2 2 \"b\"\n3 3 \"c\"\n");

  std::string spare = CompileToBytes("10 5 \"x\"\n11 6 \"y\"\n");
  // A spare value cannot be written in the plain form, so entry 1 must be dumped with the entry
  // statement.
  PutInt16(spare, 162, 0x34, 0x12);
  // Entry 81 has index 80, hence 160 bytes into the spare table. Its row is 0, so it lies behind
  // the list and still has to be kept.
  PutInt16(spare, 162 + 160, 0xFF, 0xFF);  // entry 81
  files["non-zero spare"] = spare;

  std::string garbage = CompileToBytes("10 5 \"x\"\n11 6 \"y\"\n");
  PutInt16(garbage, 4, 7, 0);  // entry 3: a column but row 0
  garbage.replace(486 + 160, 4, "\x03zzz");
  // A row after the first row 0 does not reopen the list, but its value has to survive.
  PutInt16(garbage, 324 + 2 * 39, 9, 0);  // entry 40: a row
  // 486 + 80 * 80 + 79 is 6965, the last byte of the record.
  garbage[486 + 80 * 80 + 79] = '\x01';   // last byte of entry 81
  files["garbage after the first row 0"] = garbage;

  std::string lengths = CompileToBytes("1 1 \"a\"\n1 2 \"b\"\n1 3 \"c\"\n1 4 \"d\"\n");
  // Length 200 with 79 letters behind it: the whole slot goes into the quotes, followed by length
  // 200.
  lengths[486] = static_cast<char>(200);
  for (int j = 1; j < 80; ++j) lengths[486 + j] = static_cast<char>('A' + j % 26);
  // 80 is the smallest length byte that needs the length option.
  lengths[486 + 80] = static_cast<char>(80);  // nothing after it
  lengths[486 + 160] = static_cast<char>(255);
  // The zeros before this byte must be written as \x00 inside the quotes, while those after it may
  // be dropped.
  lengths[486 + 160 + 40] = '\x7F';  // zeros before and after
  // The text has length 1, so the tail runs from byte 2 to byte 79: 78 bytes, zero but for the
  // last.
  lengths[486 + 240 + 79] = '\xFF';  // a tail after "d"
  lengths[486 + 240 + 3] = '\x00';
  files["length bytes above 79 and tails"] = lengths;

  std::string ranges = CompileToBytes("1 1 \"a\"\n1 2 \"b\"\n1 3 \"c\"\n1 4 \"d\"\n1 5 \"e\"\n");
  PutInt16(ranges, 0, 0, 0);         // column 0
  PutInt16(ranges, 2, 81, 0);        // column 81
  PutInt16(ranges, 326 + 2, 26, 0);  // row 26
  PutInt16(ranges, 6, 0xFF, 0xFF);   // column -1
  // The bytes FF 7F make row 32767, the largest value a row can hold.
  PutInt16(ranges, 324 + 8, 0xFF, 0x7F);
  files["positions out of range"] = ranges;

  std::string full;
  // Entry 81 needs the entry form, as plain lines stop at 80. The missing end of the list is a
  // warning and not an error, so CompileToBytes accepts it.
  for (int k = 1; k <= 81; ++k) full += "entry " + std::to_string(k) + " 1 1 0 \"\"\n";
  files["all 81 rows non-zero"] = CompileToBytes(full);

  std::string controls = CompileToBytes("1 1 \"a\"\n");
  const char special[] = {0, 7, 8, 9, 10, 13, 26, 27, '"', '\\', ' ', 127, '\xFF', '\xE1'};
  // The array has no closing zero, so its size is the number of characters and serves as the
  // length byte as well.
  controls[486] = static_cast<char>(sizeof special);
  controls.replace(487, sizeof special, special, sizeof special);
  files["control bytes, quotes and blanks in a text"] = controls;

  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(20240607);
  for (int n = 1; n <= 4; ++n) {
    std::string bytes(n * kRecordSize, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    files["random bytes, " + std::to_string(n) + " records"] = bytes;
  }
  std::string sparse(2 * kRecordSize, '\0');  // mostly zero, so that plain entries appear too
  for (char& b : sparse) {
    // About one byte in eight is set, to a value below 30. A position whose high byte is zero then
    // often falls inside the screen and qualifies for the plain form.
    if (random() % 8 == 0) b = static_cast<char>(random() % 30);
  }
  files["sparse random bytes"] = sparse;

  for (const auto& [name, bytes] : files) ExpectRoundTrip(bytes, name);
}

// Just the first error is compared: its line, and message_part as a piece of its message.
struct CompileErrorCase {
  const char* name;
  std::string text;
  int line;
  const char* message_part;
};

std::string ManyEntries(int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) text += "1 1 \"e\"\n";
  return text;
}

TEST(MenuFile, CompileErrorsNameTheLine) {
  // The invalid UTF-8 case uses octal escapes because they end after three digits; in hex, the e
  // after the second byte would be read as another digit.
  const CompileErrorCase cases[] = {
      {"column 0", "5 7 \"a\"\n0 9 \"b\"\n", 2, "column 0 is outside 1..80"},
      {"column 81", "81 9 \"b\"\n", 1, "column 81 is outside 1..80"},
      {"negative column", "# c\n-1 9 \"b\"\n", 2, "column -1 is outside 1..80"},
      {"row 0", "10 0 \"a\"\n", 1, "row 0 is outside 1..25"},
      {"row 26", "1 1 \"a\"\n\n10 26 \"a\"\n", 3, "row 26 is outside 1..25"},
      {"huge row", "10 99999999999 \"a\"\n", 1, "row 99999999999 is outside 1..25"},
      {"text of 80", "1 1 \"" + std::string(80, 'x') + "\"\n", 1,
       "the text has 80 characters; at most 79 fit"},
      {"no code page 437 byte", "1 1 \"a\"\n1 2 \"5 €\"\n", 2,
       "U+20AC '€' has no code page 437 byte"},
      {"invalid UTF-8", "1 1 \"Gr\374\337e\"\n", 1, "invalid UTF-8"},
      {"bell glyph", "1 1 \"• a\"\n", 1, "U+2022 '•' is byte 7, which the console acts on"},
      {"81 entries", ManyEntries(81), 81, "more than 80 entries"},
      {"missing quote", "1 1 \"abc\n", 1, "no closing quote"},
      {"missing text", "1 1\n", 1, "missing text"},
      {"missing row", "1 \"a\"\n", 1, "missing row before the text"},
      {"unknown escape", "1 1 \"a\\nb\"\n", 1, "unknown escape"},
      {"short hex escape", "1 1 \"a\\x4\"\n", 1, "\\x needs two hex digits"},
      {"words after the text", "1 1 \"a\" 5\n", 1, "unexpected '5' after the text"},
      {"not a number", "1O 7 \"a\"\n", 1, "column '1O' is not a number"},
      {"unknown statement", "titel \"Menü\"\n", 1, "unknown statement 'titel'"},
      {"record with words", "record 2\n", 1, "unexpected '2' after record"},
      {"entry numbers must rise", "entry 2 1 1 0 \"a\"\nentry 2 1 2 0 \"b\"\n", 2,
       "entry 2 comes after entry 2"},
      {"plain entry after the end", "1 1 \"a\"\nentry 3 1 1 0 \"c\"\n1 2 \"d\"\n", 3,
       "entry 4 comes after the end of the list (entry 2 has row 0)"},
      {"entry 82", "entry 82 1 1 0 \"a\"\n", 1, "entry number 82 is outside 1..81"},
      {"entry 0", "entry 0 1 1 0 \"a\"\n", 1, "entry number 0 is outside 1..81"},
      {"16-bit range", "entry 1 40000 1 0 \"a\"\n", 1, "column 40000 is outside -32768..32767"},
      {"length below 80", "entry 1 1 1 0 \"a\" length 50\n", 1, "length 50: a length up to 79"},
      {"length above 255", "entry 1 1 1 0 \"a\" length 256\n", 1, "length 256 is outside 0..255"},
      {"odd tail", "entry 1 1 1 0 \"a\" tail 123\n", 1, "pairs of hex digits"},
      {"tail not hex", "entry 1 1 1 0 \"a\" tail 0G\n", 1, "tail '0G' is not hex digits"},
      {"text and tail too long",
       "entry 1 1 1 0 \"" + std::string(70, 'x') + "\" tail " + std::string(20, '0') + "\n", 1,
       "text and tail are 80 bytes"},
      {"unknown option", "entry 1 1 1 0 \"a\" farbe 3\n", 1, "unexpected 'farbe' after the text"},
  };
  for (const CompileErrorCase& c : cases) {
    const CompiledMenu menu = CompileMenuText(c.text);
    // Must be ASSERT, since errors[0] is read next.
    ASSERT_FALSE(menu.errors.empty()) << c.name;
    EXPECT_EQ(menu.errors[0].line, c.line) << c.name << ": " << menu.errors[0].message;
    EXPECT_NE(menu.errors[0].message.find(c.message_part), std::string::npos)
        << c.name << ": " << menu.errors[0].message;
  }
}

TEST(MenuFile, EveryFaultyLineIsReported) {
  const CompiledMenu menu = CompileMenuText("0 1 \"a\"\n2 2 \"b\"\n3 30 \"c\"\n4 4 \"d\"\n");
  ASSERT_EQ(menu.errors.size(), 2u);
  EXPECT_EQ(menu.errors[0].line, 1);
  EXPECT_EQ(menu.errors[1].line, 3);
}

// As with the error cases, message_part is a piece of the expected message; it is not used when
// line is 0.
struct WarningCase {
  const char* name;
  std::string text;
  int line;  // 0: no warning
  const char* message_part;
};

TEST(MenuFile, EntriesThatLeaveTheirRowAreWarnedAbout) {
  // The pairs sit on either side of a limit. Ten characters from column 71 end in 80, from 72 in
  // 81; in row 25 "Ende " from column 76 ends in 80, the corner, and from 75 in 79. The entry
  // behind the list would run past column 80 too, but it lies after a row 0 and is skipped.
  const WarningCase cases[] = {
      {"ends in column 80", "71 5 \"0123456789\"\n", 0, ""},
      {"past column 80", "1 1 \"a\"\n72 5 \"0123456789\"\n", 2,
       "entry 2 runs past column 80 (to column 81)"},
      {"bottom-right cell", "76 25 \"Ende \"\n", 1, "writes the bottom-right cell"},
      {"last row short of the corner", "75 25 \"Ende \"\n", 0, ""},
      {"after the list: not shown", "1 1 \"a\"\nentry 3 79 25 0 \"xy\"\n", 0, ""},
      {"all rows non-zero", ManyEntries(80) + "entry 81 1 1 0 \"\"\n", 81,
       "all 81 rows are non-zero"},
  };
  for (const WarningCase& c : cases) {
    const CompiledMenu menu = CompileMenuText(c.text);
    EXPECT_EQ(ErrorsOf(menu), "") << c.name;
    if (c.line == 0) {
      EXPECT_TRUE(menu.warnings.empty()) << c.name << ": " << menu.warnings[0].message;
      continue;
    }
    // Also rules out a second warning for the same menu.
    ASSERT_EQ(menu.warnings.size(), 1u) << c.name;
    EXPECT_EQ(menu.warnings[0].line, c.line) << c.name;
    EXPECT_NE(menu.warnings[0].message.find(c.message_part), std::string::npos)
        << c.name << ": " << menu.warnings[0].message;
  }
}

// ---- the two readers' menus ----

struct ShownEntry {
  int column;
  int row;
  std::string text;  // code page 437
};

// Returns the entries that belong to the list, in order, from the last record, the one that counts
// as the menu. Compile errors are recorded as failures but do not stop the caller.
std::vector<ShownEntry> ShippedMenu(const std::string& name) {
  std::ifstream in(std::string(SUITE_MENU_SOURCES) + "/" + name, std::ios::binary);
  const std::string source(std::istreambuf_iterator<char>(in), {});
  const CompiledMenu menu = CompileMenuText(source);
  EXPECT_EQ(ErrorsOf(menu), "") << name;
  std::vector<ShownEntry> entries;
  // A source that cannot be opened reads as empty text and gives no records; the caller's check of
  // the entry count then fails.
  if (menu.records.empty()) return entries;
  const MenuRecord& r = menu.records.back();
  for (size_t i = 0; i < static_cast<size_t>(EntryCount(r)); ++i) {
    entries.push_back({r.columns[i], r.rows[i],
                       std::string(reinterpret_cast<const char*>(&r.texts[i][1]), r.texts[i][0])});
  }
  return entries;
}

// Entry texts are code page 437 bytes, so an expected word with an umlaut, such as Französisch,
// has to be converted before it is searched for.
std::string Cp437(const char* utf8) {
  return ConvertText(utf8).bytes;
}

// Treats each text as the columns from its start up to, but not including, start plus size. Five
// characters at column 1 and a text at column 6 only touch: 6 < 1 + 5 is false.
bool Overlap(const ShownEntry& a, const ShownEntry& b) {
  return a.row == b.row && a.column < b.column + static_cast<int>(b.text.size()) &&
         b.column < a.column + static_cast<int>(a.text.size());
}

void ExpectNoOverlap(const std::vector<ShownEntry>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    // Starting at i + 1 compares each pair once and never an entry with itself.
    for (size_t j = i + 1; j < entries.size(); ++j) {
      EXPECT_FALSE(Overlap(entries[i], entries[j])) << "entries " << i + 1 << " and " << j + 1;
    }
  }
}

TEST(ShippedMenus, TamburinNamesItsDocumentsInsideTheFrame) {
  const std::vector<ShownEntry> entries = ShippedMenu("tamburin.menu");
  // ASSERT guards the fixed indexes below, up to entries[6].
  ASSERT_EQ(entries.size(), 7u);
  // The order matters: entry i + 1 must name documents[i].
  const char* documents[] = {"ino_u.dok",  "balk_u.dok", "bild_u.dok",
                             "maus_u.dok", "hilf_u.dok", "a1-32.asc"};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NE(entries[i].text.find(documents[i]), std::string::npos) << "entry " << i + 1;
  }
  EXPECT_NE(entries[6].text.find("Ende"), std::string::npos);
  for (size_t i = 0; i < entries.size(); ++i) {
    const ShownEntry& e = entries[i];
    // The free area inside the frame, between the title (row 4) and the hint (row 22).
    EXPECT_GE(e.column, 2) << "entry " << i + 1;
    // Column plus size minus 1 is the last column the text covers; it may reach 65 but not pass
    // it.
    EXPECT_LE(e.column + static_cast<int>(e.text.size()) - 1, 65) << "entry " << i + 1;
    EXPECT_GE(e.row, 5) << "entry " << i + 1;
    EXPECT_LE(e.row, 21) << "entry " << i + 1;
  }
  ExpectNoOverlap(entries);
}

TEST(ShippedMenus, KastanieListsTheSubjectsInOrderOnTheScreen) {
  const std::vector<ShownEntry> entries = ShippedMenu("kastanie.menu");
  // Fourteen subjects come first and Ende comes last. Entries 15 and 16 are not checked for
  // wording, but they are for position and overlap.
  ASSERT_EQ(entries.size(), 17u);
  const char* subjects[] = {"Deutsch",    "Geschichte", "Erdkunde", "Englisch", "Französisch",
                            "Latein",     "Mathematik", "Physik",   "Chemie",   "Biologie",
                            "Informatik", "Musik",      "Kunst",    "Sport"};
  for (size_t i = 0; i < 14; ++i) {
    // Looks for the subject anywhere in the text, so an entry may carry more words around it.
    EXPECT_NE(entries[i].text.find(Cp437(subjects[i])), std::string::npos) << "entry " << i + 1;
  }
  EXPECT_NE(entries[16].text.find("Ende"), std::string::npos);
  for (size_t i = 0; i < entries.size(); ++i) {
    const ShownEntry& e = entries[i];
    const int last = e.column + static_cast<int>(e.text.size()) - 1;
    EXPECT_GE(e.column, 1) << "entry " << i + 1;
    EXPECT_LE(last, 80) << "entry " << i + 1;
    EXPECT_GE(e.row, 1) << "entry " << i + 1;
    EXPECT_LE(e.row, 25) << "entry " << i + 1;
    // The same condition as the corner warning in CheckLayout, tested here directly because
    // ShippedMenu looks at errors and not at warnings.
    EXPECT_FALSE(e.row == 25 && last == 80) << "entry " << i + 1 << " scrolls the screen";
  }
  ExpectNoOverlap(entries);
}

}  // namespace
}  // namespace tools
