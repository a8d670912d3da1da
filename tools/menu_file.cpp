/*
 * Turns menu records into text and back, and packs them to and from raw file bytes.
 * CompileMenuText splits the text into lines; CompileLine picks the statement by its first
 * character or word, and the entry compilers read fields through a LineCursor and store them with
 * SetEntry in the newest record of the Compiler. A faulty line gives an error and reading goes on,
 * so the state in Compiler must stay usable after a fault. DumpMenuText goes the other way and
 * picks the short or the full form slot by slot. Its choices mirror what the readers accept, so a
 * change on one side needs the same change on the other.
 */
#include "tools/menu_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "cp437/cp437.h"
#include "tools/text_codec.h"

namespace tools {

namespace {

// ---- reading the text form ----

struct LineCursor {
  // A view into the caller's line: the cursor and the words cut from it are valid as long as that
  // text lives.
  std::string_view text;
  size_t pos = 0;
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

void SkipBlanks(LineCursor& c) {
  while (c.pos < c.text.size() && IsBlank(c.text[c.pos])) ++c.pos;
}

// Moves past blanks even when it returns false, so a caller may read text[c.pos] right after a
// false result, as CompileLine does.
bool AtEnd(LineCursor& c) {
  SkipBlanks(c);
  return c.pos >= c.text.size();
}

// A run of characters up to a blank or a quote.
std::string_view NextWord(LineCursor& c) {
  // Stopping at a quote lets a number stand directly before the text: 5 7"a" yields 7 and leaves
  // the cursor on the quote. At a quote or at the end the word is empty, and callers have to test
  // for that.
  SkipBlanks(c);
  const size_t start = c.pos;
  while (c.pos < c.text.size() && !IsBlank(c.text[c.pos]) && c.text[c.pos] != '"') ++c.pos;
  return c.text.substr(start, c.pos - start);
}

std::string Rest(LineCursor& c) {
  SkipBlanks(c);
  return std::string(c.text.substr(c.pos));
}

std::string Range(int low, int high) {
  return std::to_string(low) + ".." + std::to_string(high);
}

// Writes *value on success alone; after a fault *error holds the message and the caller's default
// stays in place. Both bounds are inclusive.
bool ReadNumber(LineCursor& c, const std::string& what, int low, int high, int* value,
                std::string* error) {
  SkipBlanks(c);
  // Tested ahead of NextWord so that 1 "a" is reported as a row missing before the text.
  if (c.pos < c.text.size() && c.text[c.pos] == '"') {
    *error = "missing " + what + " before the text";
    return false;
  }
  const std::string_view word = NextWord(c);
  if (word.empty()) {
    *error = "missing " + what;
    return false;
  }
  int v = 0;
  const char* end = word.data() + word.size();
  // from_chars accepts a minus sign but no plus sign, so +5 is reported as not a number.
  const auto [stop, code] = std::from_chars(word.data(), end, v);
  // On overflow from_chars still moves stop past the digits, so 99999999999 passes this test and
  // gets the range message below. 1O stops at the letter O and is rejected here.
  if (stop != end || (code != std::errc() && code != std::errc::result_out_of_range)) {
    *error = what + " '" + std::string(word) + "' is not a number";
    return false;
  }
  if (code == std::errc::result_out_of_range || v < low || v > high) {
    *error = what + " " + std::string(word) + " is outside " + Range(low, high);
    return false;
  }
  *value = v;
  return true;
}

// Gives -1 for a character that is not a hex digit, which callers detect with a test for below 0.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text, as code page 437 bytes.
bool ReadText(LineCursor& c, std::string* bytes, std::string* error) {
  SkipBlanks(c);
  const std::string_view s = c.text;
  if (c.pos >= s.size() || s[c.pos] != '"') {
    *error = "missing text in double quotes";
    return false;
  }
  ++c.pos;
  // Each turn takes one plain character or one escape. After a fault *bytes may hold the part read
  // so far, so callers must drop it when false comes back.
  while (true) {
    if (c.pos >= s.size()) {
      *error = "the text has no closing quote";
      return false;
    }
    const char ch = s[c.pos];
    if (ch == '"') {
      // Leaves the cursor behind the closing quote, where the entry compilers go on with options
      // or the check for leftovers.
      ++c.pos;
      return true;
    }
    if (ch == '\\') {
      // A backslash at the very end of the line gives 0 here and so ends in the unknown escape
      // message.
      const char e = c.pos + 1 < s.size() ? s[c.pos + 1] : '\0';
      if (e == '"' || e == '\\') {
        *bytes += e;
        c.pos += 2;
        continue;
      }
      if (e == 'x') {
        // A digit beyond the end of the line counts as -1, the same as a wrong character. In
        // "a\x4" the second digit would be the closing quote, so the escape is refused.
        const int high = c.pos + 2 < s.size() ? HexDigit(s[c.pos + 2]) : -1;
        const int low = c.pos + 3 < s.size() ? HexDigit(s[c.pos + 3]) : -1;
        if (high < 0 || low < 0) {
          *error = "\\x needs two hex digits";
          return false;
        }
        *bytes += static_cast<char>(high * 16 + low);
        // Skips the backslash, the x and two digits. This path never reaches the console check
        // below, which is why \x07 can be written where the bell glyph itself is refused.
        c.pos += 4;
        continue;
      }
      *error =
          "unknown escape in the text: write \\\" for a quote, \\\\ for a backslash, "
          "\\xHH for a byte";
      return false;
    }
    char32_t u = 0;
    // A length of 0 marks malformed UTF-8; otherwise it is the number of source bytes to step
    // over, while a single byte is appended.
    const size_t length = DecodeUtf8(s, c.pos, &u);
    if (length == 0) {
      *error = "invalid UTF-8 in the text";
      return false;
    }
    const auto b = CodePointToCp437(u);
    if (!b) {
      *error = DescribeCodePoint(u) + " has no code page 437 byte";
      return false;
    }
    if (IsControlGlyph(u, *b) && (*b == 7 || *b == 8 || *b == 10 || *b == 13)) {
      // The console rings or moves the cursor for these bytes instead of showing the glyph.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", *b);
      *error = DescribeCodePoint(u) + " is byte " + std::to_string(*b) +
               ", which the console acts on instead of showing it (write " + escape +
               " if that is meant)";
      return false;
    }
    *bytes += static_cast<char>(*b);
    c.pos += length;
  }
}

bool ReadHex(std::string_view word, std::string* bytes, std::string* error) {
  // The empty word is refused too, so tail with nothing after it is a fault.
  if (word.empty() || word.size() % 2 != 0) {
    *error = "tail needs bytes as pairs of hex digits";
    return false;
  }
  for (size_t i = 0; i < word.size(); i += 2) {
    const int high = HexDigit(word[i]);
    const int low = HexDigit(word[i + 1]);
    if (high < 0 || low < 0) {
      *error = "tail '" + std::string(word) + "' is not hex digits";
      return false;
    }
    *bytes += static_cast<char>(high * 16 + low);
  }
  return true;
}

// State carried from line to line. StartRecord grows records and entry_lines together, so one
// index means the same record in both; CheckLayout depends on that.
struct Compiler {
  CompiledMenu result;
  std::vector<std::array<int, kMenuSlots>> entry_lines;  // per record, 0 where none was given
  int last_entry = 0;                                    // in the current record
};

// Opens a zeroed record and restarts the numbering, so the next plain line becomes entry 1.
void StartRecord(Compiler& s) {
  s.result.records.emplace_back();
  s.entry_lines.emplace_back();
  s.entry_lines.back().fill(0);
  s.last_entry = 0;
}

// Checks nothing: callers must pass k in 1..81, values that fit 16 bits and at most 79 bytes.
// Entry numbers rise within a record, so a slot is written once and the bytes behind the given
// ones keep their zeros.
void SetEntry(Compiler& s, int k, int line, int column, int row, int spare, int length,
              const std::string& bytes) {
  MenuRecord& r = s.result.records.back();
  const size_t i = static_cast<size_t>(k - 1);
  r.columns[i] = static_cast<int16_t>(column);
  r.rows[i] = static_cast<int16_t>(row);
  r.spare[i] = static_cast<int16_t>(spare);
  // The length byte is passed separately because it can differ from bytes.size(): smaller when a
  // tail follows the text, larger with the length option.
  r.texts[i][0] = static_cast<uint8_t>(length);
  for (size_t j = 0; j < bytes.size(); ++j) r.texts[i][j + 1] = static_cast<uint8_t>(bytes[j]);
  s.entry_lines.back()[i] = line;
}

std::string TooLong(size_t length) {
  return "the text has " + std::to_string(length) + " characters; at most " +
         std::to_string(kMaxTextLength) + " fit";
}

// What must hold after the text of COLUMN ROW "TEXT".
bool CheckPlainRest(LineCursor& c, const std::string& text, std::string* error) {
  if (!AtEnd(c)) {
    *error = "unexpected '" + Rest(c) + "' after the text (spare, length and tail need the " +
             "entry form)";
    return false;
  }
  if (text.size() > static_cast<size_t>(kMaxTextLength)) {
    *error = TooLong(text.size());
    return false;
  }
  return true;
}

// COLUMN ROW "TEXT"
bool CompilePlainEntry(LineCursor& c, Compiler& s, int line, std::string* error) {
  // Entry lines before any record line open the first record here.
  if (s.result.records.empty()) StartRecord(s);
  // Counted even when the line is at fault, so that the lines after it keep their numbers.
  const int k = ++s.last_entry;
  // Returning here also keeps further lines from reaching SetEntry with an index beyond the slots.
  if (k > kMaxEntries) {
    *error = "more than " + std::to_string(kMaxEntries) + " entries (this is entry " +
             std::to_string(k) + ")";
    return false;
  }
  // EntryCount stops at the first row 0. After one plain line and entry 3 the count is 1; the next
  // plain line would be entry 4, and 1 < 3 refuses it, since it would lie behind the end of the
  // list.
  const int count = EntryCount(s.result.records.back());
  if (count < k - 1) {
    *error = "entry " + std::to_string(k) + " comes after the end of the list (entry " +
             std::to_string(count + 1) + " has row 0); write it as: entry " + std::to_string(k) +
             " ...";
    return false;
  }
  int column = 0;
  int row = 0;
  std::string text;
  // The chain stops at the first fault, so *error names the leftmost one.
  const bool good = ReadNumber(c, "column", 1, 80, &column, error) &&
                    ReadNumber(c, "row", 1, 25, &row, error) && ReadText(c, &text, error) &&
                    CheckPlainRest(c, text, error);
  // A faulty line still holds its place in the list, so that the lines after it are not taken
  // for entries after its end; nothing is written when there is a fault anyway.
  if (good) {
    SetEntry(s, k, line, column, row, 0, static_cast<int>(text.size()), text);
  } else {
    // Row 1 matters here: a row 0 would end the list for EntryCount and make the following plain
    // lines fail as well.
    SetEntry(s, k, line, 1, 1, 0, 0, std::string());
  }
  return good;
}

// entry K COLUMN ROW SPARE "TEXT" [length N] [tail HEX]
bool CompileFullEntry(LineCursor& c, Compiler& s, int line, std::string* error) {
  if (s.result.records.empty()) StartRecord(s);
  int k = 0;
  if (!ReadNumber(c, "entry number", 1, kMenuSlots, &k, error)) return false;
  // Numbers may jump ahead but not repeat. Skipped slots stay zero, and their row 0 ends the list.
  if (k <= s.last_entry) {
    *error = "entry " + std::to_string(k) + " comes after entry " + std::to_string(s.last_entry) +
             "; entries must come in ascending order";
    return false;
  }
  // Set before the other fields are read, so a fault in them still uses up the number.
  s.last_entry = k;
  int column = 0;
  int row = 0;
  int spare = 0;
  std::string text;
  // The bounds are those of int16_t, so the casts in SetEntry lose nothing.
  if (!ReadNumber(c, "column", INT16_MIN, INT16_MAX, &column, error) ||
      !ReadNumber(c, "row", INT16_MIN, INT16_MAX, &row, error) ||
      !ReadNumber(c, "spare", INT16_MIN, INT16_MAX, &spare, error) || !ReadText(c, &text, error)) {
    return false;
  }
  // -1 means that no length was given. It also bars a second length option, which falls through to
  // the unexpected word message.
  int length = -1;
  std::string tail;
  bool has_tail = false;
  // The options may come in either order, each at most once.
  while (!AtEnd(c)) {
    const std::string_view word = NextWord(c);
    if (word == "length" && length < 0) {
      if (!ReadNumber(c, "length", 0, 255, &length, error)) return false;
      if (length <= kMaxTextLength) {
        *error = "length " + std::to_string(length) +
                 ": a length up to 79 is the text's own; length is for 80..255";
        return false;
      }
    } else if (word == "tail" && !has_tail) {
      has_tail = true;
      if (!ReadHex(NextWord(c), &tail, error)) return false;
    } else {
      *error = "unexpected '" + std::string(word) + "' after the text";
      return false;
    }
  }
  // The text is measured alone first, so 80 characters get the plain message; 70 characters with a
  // 10-byte tail come to 80 and get the one below.
  if (text.size() > static_cast<size_t>(kMaxTextLength)) {
    *error = TooLong(text.size());
    return false;
  }
  if (text.size() + tail.size() > static_cast<size_t>(kMaxTextLength)) {
    *error = "text and tail are " + std::to_string(text.size() + tail.size()) +
             " bytes; the slot has room for 79";
    return false;
  }
  // Without a length option the length byte counts the text alone: "x" tail 00FF stores length 1,
  // then x, 0 and 255.
  SetEntry(s, k, line, column, row, spare, length < 0 ? static_cast<int>(text.size()) : length,
           text + tail);
  return true;
}

bool CompileLine(std::string_view text, Compiler& s, int line, std::string* error) {
  LineCursor c{text, 0};
  // AtEnd has skipped the blanks, so c.pos is at the first visible character. A # further along
  // the line does not start a comment.
  if (AtEnd(c) || text[c.pos] == '#') return true;
  const char first = text[c.pos];
  // Signs count as the start of a number so that -1 9 "b" is reported as a column out of range and
  // not as an unknown statement.
  if ((first >= '0' && first <= '9') || first == '-' || first == '+') {
    return CompilePlainEntry(c, s, line, error);
  }
  // The word is empty when the line begins with a quote; the message at the end then shows the
  // rest of the line instead.
  const std::string_view word = NextWord(c);
  if (word == "entry") return CompileFullEntry(c, s, line, error);
  if (word == "record") {
    if (!AtEnd(c)) {
      *error = "unexpected '" + Rest(c) + "' after record";
      return false;
    }
    StartRecord(s);
    return true;
  }
  *error = "unknown statement '" + (word.empty() ? Rest(c) : std::string(word)) +
           "' (expected COLUMN ROW \"TEXT\", entry or record)";
  return false;
}

// Entries that are legal but will not look as meant on the 80x25 screen.
void CheckLayout(Compiler& s) {
  for (size_t r = 0; r < s.result.records.size(); ++r) {
    const MenuRecord& record = s.result.records[r];
    const int count = EntryCount(record);
    // Entries behind the first row 0 are not looked at. The bound of 80 leaves out entry 81, which
    // has its own warning below.
    for (int k = 1; k <= count && k <= kMaxEntries; ++k) {
      const size_t i = static_cast<size_t>(k - 1);
      const int column = record.columns[i];
      const int row = record.rows[i];
      // The length byte can say up to 255, but a slot holds 79 characters.
      const int length = std::min<int>(record.texts[i][0], kMaxTextLength);
      if (column < 1 || column > 80 || row < 1 || row > 25 || length == 0) continue;
      // Ten characters from column 72 end in 72 + 10 - 1 = 81 and are warned about; from column 71
      // they end in 80 and are not.
      const int last = column + length - 1;
      const int line = s.entry_lines[r][i];
      if (last > 80) {
        s.result.warnings.push_back(
            {line, "entry " + std::to_string(k) + " runs past column 80 (to column " +
                       std::to_string(last) + ") and goes on in the next row"});
      } else if (row == 25 && last == 80) {
        s.result.warnings.push_back(
            {line, "entry " + std::to_string(k) +
                       " writes the bottom-right cell of the screen, which scrolls it"});
      }
    }
    // The warning points at the line of entry 81, which must have been an entry statement because
    // plain lines stop at 80.
    if (count == kMenuSlots) {
      s.result.warnings.push_back({s.entry_lines[r][kMenuSlots - 1],
                                   "all 81 rows are non-zero: the list of entries has no end and "
                                   "the menu cannot be shown"});
    }
  }
}

// ---- writing the text form ----

bool IsZeroEntry(const MenuRecord& r, size_t i) {
  // An all-zero slot may be left out of the text, since StartRecord begins with zeros.
  if (r.columns[i] != 0 || r.spare[i] != 0 || r.rows[i] != 0) return false;
  for (uint8_t b : r.texts[i]) {
    if (b != 0) return false;
  }
  return true;
}

bool IsZeroRecord(const MenuRecord& r) {
  for (size_t i = 0; i < static_cast<size_t>(kMenuSlots); ++i) {
    if (!IsZeroEntry(r, i)) return false;
  }
  return true;
}

// An entry that COLUMN ROW "TEXT" can write.
bool IsPlainEntry(const MenuRecord& r, size_t i) {
  // Must stay as strict as CompilePlainEntry: an entry passed here that the compiler refuses would
  // make the dump unreadable.
  if (r.columns[i] < 1 || r.columns[i] > 80 || r.rows[i] < 1 || r.rows[i] > 25) return false;
  if (r.spare[i] != 0 || r.texts[i][0] > kMaxTextLength) return false;
  // Non-zero bytes behind the text have no place in the plain form. With length 79 the loop starts
  // at 80 and does not run.
  for (size_t j = 1u + r.texts[i][0]; j < static_cast<size_t>(kSlotSize); ++j) {
    if (r.texts[i][j] != 0) return false;
  }
  return true;
}

void AppendHexByte(std::string& out, uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += kDigits[b >> 4];
  out += kDigits[b & 15];
}

// Bytes that do not show as a character of their own are escaped: 0 and 255 look like a blank,
// and the console acts on 7, 8, 10 and 13 instead of showing them.
void AppendQuoted(std::string& out, const uint8_t* bytes, size_t count) {
  out += '"';
  for (size_t j = 0; j < count; ++j) {
    const uint8_t b = bytes[j];
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b == 0 || b == 7 || b == 8 || b == 10 || b == 13 || b == 255) {
      // ReadText refuses the glyphs of 7, 8, 10 and 13, so a dump that wrote them unescaped could
      // not be compiled again.
      out += "\\x";
      AppendHexByte(out, b);
    } else {
      cp437::AppendUtf8(out, cp437::Cp437ToUnicode(b));
    }
  }
  out += '"';
}

void AppendFullEntry(std::string& out, const MenuRecord& r, size_t i) {
  const auto& slot = r.texts[i];
  out += "entry " + std::to_string(i + 1) + " " + std::to_string(r.columns[i]) + " " +
         std::to_string(r.rows[i]) + " " + std::to_string(r.spare[i]) + " ";
  // The search stops at 1, behind the length byte, so a slot without text bytes gives end 1.
  size_t end = static_cast<size_t>(kSlotSize);  // one past the last non-zero byte
  while (end > 1 && slot[end - 1] == 0) --end;
  // A length above 79 cannot tell where the text ends, so the bytes up to the last non-zero one go
  // into the quotes. A slot with 80 and nothing else becomes "" length 80.
  if (slot[0] > kMaxTextLength) {
    AppendQuoted(out, slot.data() + 1, end - 1);
    out += " length " + std::to_string(slot[0]);
    return;
  }
  const size_t text_end = 1u + slot[0];
  AppendQuoted(out, slot.data() + 1, slot[0]);
  // Trailing zeros are dropped because the compiler fills them in. For length 1 followed by x, 0
  // and 255, text_end is 2 and end is 4, giving tail 00FF.
  if (end > text_end) {
    out += " tail ";
    for (size_t j = text_end; j < end; ++j) AppendHexByte(out, slot[j]);
  }
}

}  // namespace

int EntryCount(const MenuRecord& record) {
  for (int k = 0; k < kMenuSlots; ++k) {
    if (record.rows[static_cast<size_t>(k)] == 0) return k;
  }
  return kMenuSlots;
}

void AppendRecordBytes(const MenuRecord& record, std::string& out) {
  uint8_t bytes[kRecordSize];
  menurecord::EncodeRecord(record, bytes);
  out.append(reinterpret_cast<const char*>(bytes), kRecordSize);
}

MenuRecord RecordFromBytes(std::string_view bytes) {
  return menurecord::DecodeRecord(reinterpret_cast<const uint8_t*>(bytes.data()));
}

std::string MenuFileBytes(const std::vector<MenuRecord>& records) {
  std::string out;
  out.reserve(records.size() * kRecordSize);
  for (const MenuRecord& record : records) AppendRecordBytes(record, out);
  return out;
}

bool MenuFileRecords(std::string_view bytes, std::vector<MenuRecord>* records) {
  // On false *records is left untouched. An empty file passes and gives no records.
  if (bytes.size() % kRecordSize != 0) return false;
  records->clear();
  for (size_t at = 0; at < bytes.size(); at += kRecordSize) {
    records->push_back(RecordFromBytes(bytes.substr(at, kRecordSize)));
  }
  return true;
}

CompiledMenu CompileMenuText(std::string_view text) {
  Compiler s;
  for (const TextLine& line : SplitLines(text)) {
    std::string error;
    if (!CompileLine(line.text, s, line.number, &error)) {
      s.result.errors.push_back({line.number, error});
    }
  }
  // Faulty lines leave placeholders or gaps in the records, so layout warnings are worked out only
  // when there are no errors.
  if (s.result.errors.empty()) CheckLayout(s);
  return s.result;
}

std::string DumpMenuText(const std::vector<MenuRecord>& records) {
  std::string out = "# Menu for balc (see tools/README.md): COLUMN ROW \"TEXT\" an entry.\n";
  for (size_t r = 0; r < records.size(); ++r) {
    const MenuRecord& record = records[r];
    // The first record needs no `record` line unless it has no entry line to start it.
    if (r > 0) out += '\n';
    // Without this line a lone zero record would dump to a mere comment and compile back to no
    // records.
    if (r > 0 || IsZeroRecord(record)) out += "record\n";
    const size_t count = static_cast<size_t>(EntryCount(record));
    // Runs over all slots, not just the counted ones, because bytes behind the end of the list
    // must survive too.
    for (size_t i = 0; i < static_cast<size_t>(kMenuSlots); ++i) {
      // A plain line is the entry after the line before it; below the count every entry has
      // a line, so that holds there.
      if (i < count && i < static_cast<size_t>(kMaxEntries) && IsPlainEntry(record, i)) {
        // IsPlainEntry limits both numbers to two digits, so six characters and the final zero
        // fit.
        char position[16];
        std::snprintf(position, sizeof position, "%2d %2d ", record.columns[i], record.rows[i]);
        out += position;
        AppendQuoted(out, record.texts[i].data() + 1, record.texts[i][0]);
      } else if (i < count || !IsZeroEntry(record, i)) {
        AppendFullEntry(out, record, i);
      } else {
        // The gap does no harm: a later non-zero slot is written in the entry form, which names
        // its number.
        continue;
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace tools
