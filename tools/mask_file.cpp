/*
 * Turns the text form of a screen mask into its bytes and back, and renders the bytes with ANSI
 * colours. CompileMaskText walks the lines through three sections, hands each row to
 * ReadCharacterRow or ReadAttributeRow, and interleaves the decoded rows only when no error was
 * recorded. DumpMaskText writes text that CompileMaskText reads back to the same bytes, while
 * MaskAnsi is a one-way picture. Faults in the text are returned as messages with line numbers;
 * the two writers report nothing and need a full mask.
 */
#include "tools/mask_file.h"

#include <array>
#include <cstdint>
#include <optional>

#include "cp437/cp437.h"
#include "tools/text_codec.h"

namespace tools {

namespace {

constexpr std::string_view kCharactersLine = "characters";
constexpr std::string_view kAttributesLine = "attributes";
constexpr char kBar = '|';
constexpr char kEscape = '\\';

constexpr uint8_t kByteBlankZero = 0x00;     // shows as a blank, like 32
constexpr uint8_t kByteNoBreakSpace = 0xFF;  // shows as a blank, and editors make it one
constexpr uint8_t kAttrForeground = 0x0F;
constexpr uint8_t kAttrBackgroundShift = 4;
constexpr uint8_t kAttrBackground = 0x07;
constexpr uint8_t kAttrBright = 0x08;
constexpr uint8_t kAttrBlink = 0x80;

// The PC orders its colours blue, green, red (bit 0 blue); ANSI orders them red, green, blue.
constexpr std::array<int, 8> kPcToAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

const char kHexDigits[] = "0123456789ABCDEF";

// Takes both cases; -1 marks any other character, which the callers test for before they do
// arithmetic with the value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void AppendHex(std::string& out, uint8_t b) {
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 0x0F];
}

std::string HexByte(uint8_t b) {
  std::string s;
  AppendHex(s, b);
  return s;
}

// "1 cell", "79 cells".
std::string Count(size_t n, const char* singular) {
  return std::to_string(n) + " " + singular + (n == 1 ? "" : "s");
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool IsComment(std::string_view line) {
  const size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && line[first] == '#';
}

// The markers may carry blanks around them; nothing else.
bool IsMarker(std::string_view line, std::string_view marker) {
  // For a line of blanks first is npos; the test below must come before substr, which would throw
  // for that position.
  const size_t first = line.find_first_not_of(" \t");
  const size_t last = line.find_last_not_of(" \t");
  return first != std::string_view::npos && line.substr(first, last - first + 1) == marker;
}

// Decodes the cells of one character row, |CELLS|, into out. Returns an empty string or what is
// wrong with the row.
std::string ReadCharacterRow(std::string_view line, int row, std::string* out) {
  const std::string name = "character row " + std::to_string(row);
  // The caller has checked the opening bar. A lone | would otherwise serve as both bars, so two
  // characters are the least.
  if (line.size() < 2 || line.back() != kBar) {
    return name + " does not end with |";
  }
  const std::string_view cells = line.substr(1, line.size() - 2);
  std::string bytes;
  // i counts bytes of text and bytes.size() counts finished cells, so errors name cell
  // bytes.size() + 1. A bar among the cells is an ordinary character.
  for (size_t i = 0; i < cells.size();) {
    if (cells[i] == kEscape) {
      if (i + 1 < cells.size() && cells[i + 1] == kEscape) {
        bytes += kEscape;
        i += 2;
        continue;
      }
      if (i + 1 < cells.size() && cells[i + 1] == 'x') {
        // A digit missing at the end of the row counts as -1, just like a wrong one. \x41 gives 4
        // * 16 + 1 = 65.
        const int high = i + 2 < cells.size() ? HexValue(cells[i + 2]) : -1;
        const int low = i + 3 < cells.size() ? HexValue(cells[i + 3]) : -1;
        if (high < 0 || low < 0) {
          return name + ", cell " + std::to_string(bytes.size() + 1) + ": \\x needs two hex digits";
        }
        bytes += static_cast<char>(high * 16 + low);
        i += 4;
        continue;
      }
      return name + ", cell " + std::to_string(bytes.size() + 1) +
             ": unknown escape; write \\\\ for a backslash or \\xHH for the byte HH";
    }
    char32_t u = 0;
    const size_t length = DecodeUtf8(cells, i, &u);
    // Length 0 has to end the decoding here, or i would stand still and the loop would not finish.
    if (length == 0) return name + ", cell " + std::to_string(bytes.size() + 1) + ": invalid UTF-8";
    // A raw control character would be invisible or move the text (a tab); its byte is written
    // as its picture or as \xHH.
    if (u < 0x20 || u == 0x7F) {
      return name + ", cell " + std::to_string(bytes.size() + 1) + ": control character " +
             DescribeCodePoint(u) + "; write \\x" + HexByte(static_cast<uint8_t>(u));
    }
    const std::optional<uint8_t> b = cp437::UnicodeToCp437(u);
    if (!b) {
      return name + ", cell " + std::to_string(bytes.size() + 1) + ": " + DescribeCodePoint(u) +
             " has no code page 437 byte";
    }
    bytes += static_cast<char>(*b);
    i += length;
  }
  // Counted in decoded cells, not in text bytes: \x00 is one cell of four characters, ═ one cell
  // of three bytes.
  if (bytes.size() != static_cast<size_t>(kMaskColumns)) {
    return name + " has " + Count(bytes.size(), "cell") + ", " + std::to_string(kMaskColumns) +
           " needed";
  }
  *out = bytes;
  return "";
}

// Decodes one attribute row, 160 hex digits with blanks anywhere between them, into out.
std::string ReadAttributeRow(std::string_view line, int row, std::string* out) {
  const std::string name = "attribute row " + std::to_string(row);
  std::string digits;
  for (char c : line) {
    // Blanks may even split a pair, since the digits are collected first and paired later.
    if (c == ' ' || c == '\t') continue;
    if (HexValue(c) < 0) {
      const std::string shown = static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) >= 0x7F
                                    ? "byte " + HexByte(static_cast<uint8_t>(c))
                                    : "'" + std::string(1, c) + "'";
      // In 07G7 two digits are already stored when G is met, so the cell is 2 / 2 + 1 = 2.
      return name + ", cell " + std::to_string(digits.size() / 2 + 1) + ": " + shown +
             " is not a hex digit";
    }
    digits += c;
  }
  const size_t needed = static_cast<size_t>(kMaskColumns) * 2;
  // An odd count fails here too, so the loop below can read digits[i + 1] without a check.
  if (digits.size() != needed) {
    return name + " has " + Count(digits.size(), "hex digit") + ", " + std::to_string(needed) +
           " needed (two a cell)";
  }
  std::string bytes;
  for (size_t i = 0; i < digits.size(); i += 2) {
    bytes += static_cast<char>(HexValue(digits[i]) * 16 + HexValue(digits[i + 1]));
  }
  *out = bytes;
  return "";
}

}  // namespace

// Faults of structure (a missing marker, a wrong number of rows) return at once, because the
// section or row of the lines after them would be in doubt. Faults inside a row are recorded and
// reading goes on, so one call can report several rows.
CompiledMask CompileMaskText(std::string_view text) {
  enum class Section { kBefore, kCharacters, kAttributes };
  CompiledMask result;
  std::vector<std::string> characters;
  std::vector<std::string> attributes;
  Section section = Section::kBefore;
  int last_line = 1;
  auto fail = [&result](int line, std::string message) {
    result.errors.push_back({line, std::move(message)});
  };

  for (const TextLine& line : SplitLines(text)) {
    last_line = line.number;
    if (IsBlank(line.text) || IsComment(line.text)) continue;
    switch (section) {
      case Section::kBefore:
        if (!IsMarker(line.text, kCharactersLine)) {
          fail(line.number, "expected the line 'characters' that starts the mask");
          return result;
        }
        section = Section::kCharacters;
        break;
      case Section::kCharacters: {
        if (IsMarker(line.text, kAttributesLine)) {
          if (characters.size() != static_cast<size_t>(kMaskRows)) {
            fail(line.number, Count(characters.size(), "character row") + ", " +
                                  std::to_string(kMaskRows) + " needed");
            return result;
          }
          section = Section::kAttributes;
          break;
        }
        // Blank lines were skipped above, so front() exists. The bar must be the very first
        // character; unlike a marker, a character row may not be indented.
        if (line.text.front() != kBar) {
          fail(line.number, "expected a character row between | and |, or 'attributes'");
          return result;
        }
        if (characters.size() == static_cast<size_t>(kMaskRows)) {
          fail(line.number, "more than " + std::to_string(kMaskRows) + " character rows");
          return result;
        }
        std::string cells;
        const std::string error =
            ReadCharacterRow(line.text, static_cast<int>(characters.size()) + 1, &cells);
        if (!error.empty()) fail(line.number, error);
        // A faulty row is stored as an empty string, so the count and the numbers of the rows
        // after it stay right.
        characters.push_back(cells);
        break;
      }
      case Section::kAttributes: {
        if (attributes.size() == static_cast<size_t>(kMaskRows)) {
          fail(line.number, "more than " + std::to_string(kMaskRows) + " attribute rows");
          return result;
        }
        std::string cells;
        const std::string error =
            ReadAttributeRow(line.text, static_cast<int>(attributes.size()) + 1, &cells);
        if (!error.empty()) fail(line.number, error);
        attributes.push_back(cells);
        break;
      }
    }
  }

  // The section reached when the lines run out tells what is missing.
  switch (section) {
    case Section::kBefore:
      fail(last_line, "no line 'characters': the text holds no mask");
      return result;
    case Section::kCharacters:
      fail(last_line, "the text ends after " + Count(characters.size(), "character row") +
                          " and no 'attributes'");
      return result;
    case Section::kAttributes:
      if (attributes.size() != static_cast<size_t>(kMaskRows)) {
        fail(last_line, "the text ends after " + Count(attributes.size(), "attribute row") + ", " +
                            std::to_string(kMaskRows) + " needed");
        return result;
      }
      break;
  }
  // Rows that failed are empty, and the loops below would index past their end.
  if (!result.errors.empty()) return result;

  result.bytes.reserve(kMaskSize);
  for (int row = 0; row < kMaskRows; ++row) {
    for (int column = 0; column < kMaskColumns; ++column) {
      // Character and attribute alternate: row 0, column 1 fills bytes 2 and 3.
      result.bytes += characters[row][column];
      result.bytes += attributes[row][column];
    }
  }
  return result;
}

std::string DumpMaskText(std::string_view mask) {
  std::string out =
      "# Mask for maskconv (see tools/README.md): 25 rows of characters between | and |,\n"
      "# then their attributes, two hex digits a cell.\n";
  out += kCharactersLine;
  out += '\n';
  for (int row = 0; row < kMaskRows; ++row) {
    out += kBar;
    for (int column = 0; column < kMaskColumns; ++column) {
      // Row 1, column 2 is at (1 * 80 + 2) * 2 = 164; its attribute follows at 165.
      const auto b = static_cast<uint8_t>(mask[(row * kMaskColumns + column) * kMaskCellBytes]);
      if (b == kByteBlankZero || b == kByteNoBreakSpace) {
        out += "\\x";
        AppendHex(out, b);
      } else if (b == kEscape) {
        out += "\\\\";
      } else {
        // Control codes come out as their pictures, which ReadCharacterRow maps back; raw control
        // characters it would refuse.
        cp437::AppendUtf8(out, cp437::Cp437ToUnicode(b));
      }
    }
    out += kBar;
    out += '\n';
  }
  out += kAttributesLine;
  out += '\n';
  for (int row = 0; row < kMaskRows; ++row) {
    for (int column = 0; column < kMaskColumns; ++column) {
      AppendHex(out,
                static_cast<uint8_t>(mask[(row * kMaskColumns + column) * kMaskCellBytes + 1]));
    }
    out += '\n';
  }
  return out;
}

std::string MaskAnsi(std::string_view mask) {
  std::string out;
  for (int row = 0; row < kMaskRows; ++row) {
    // Empty at the start of each row, so the first cell writes its colours even for attribute 0;
    // the reset at the end of the row before has cleared them.
    std::optional<uint8_t> current;
    for (int column = 0; column < kMaskColumns; ++column) {
      const size_t at = (row * kMaskColumns + column) * kMaskCellBytes;
      const auto attr = static_cast<uint8_t>(mask[at + 1]);
      if (attr != current) {
        // Each change starts from a reset, so blink and brightness never linger.
        const int fg = kPcToAnsiColour[attr & kAttrForeground & ~kAttrBright];
        // The three-bit mask drops the blink bit. Attribute 0x8C has foreground 12, thus PC colour
        // 4 with the bright bit, which becomes 90 + 1; with background 40 and blink the sequence
        // is ESC[0;91;40;5m.
        const int bg = kPcToAnsiColour[(attr >> kAttrBackgroundShift) & kAttrBackground];
        out += "\x1b[0;";
        out += std::to_string(((attr & kAttrBright) ? 90 : 30) + fg);
        out += ';';
        out += std::to_string(40 + bg);
        if (attr & kAttrBlink) out += ";5";
        out += 'm';
        current = attr;
      }
      cp437::AppendUtf8(out, cp437::Cp437ToUnicode(static_cast<uint8_t>(mask[at])));
    }
    // Resetting before the line end keeps the last cell's background out of the next line.
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace tools
