/*
 * Turns UTF-8 text into code page 437 bytes line by line and stops at the first fault. Each
 * character is decoded, mapped to a byte and then written, replaced by plain ASCII or refused. A
 * fault clears the bytes gathered so far, so a result never carries both output and an error.
 */
#include "tools/text_convert.h"

#include <cstdio>

#include "tools/text_codec.h"

namespace tools {

std::string_view PlainStandIn(char32_t u) {
  switch (u) {
    case U'↑':
    case U'▲': return "^";
    case U'↓':
    case U'▼': return "v";
    case U'→':
    case U'►': return ">";
    case U'←':
    case U'◄': return "<";
    case U'↔': return "<->";
    case U'↕':
    case U'↨': return "|";
    case U'•':
    case U'◘': return "*";
    case U'○':
    case U'◙': return "o";
    case U'§': return "S";
    case U'¶': return "P";
    case U'—':
    case U'–':
    case U'‐':
    case U'−': return "-";
    case U'„':
    case U'“':
    case U'”': return "\"";
    case U'‚':
    case U'‘':
    case U'’': return "'";
    case U'…': return "...";
    case U'×': return "x";
    default: return "?";
  }
}

ConvertedText ConvertText(std::string_view utf8, Unwritable unwritable) {
  ConvertedText result;
  // Only a first guess: a bare LF grows to two bytes, while ü shrinks from two bytes to one.
  result.bytes.reserve(utf8.size());
  for (const TextLine& line : SplitLines(utf8)) {
    size_t pos = 0;
    // Counts characters, not bytes: in "Preis 5 €" the euro sign is at column 9.
    int column = 1;
    while (pos < line.text.size()) {
      char32_t u = 0;
      const size_t length = DecodeUtf8(line.text, pos, &u);
      if (length == 0) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<uint8_t>(line.text[pos]));
        result.bytes.clear();
        result.error_line = line.number;
        result.error = "invalid UTF-8 (byte " + std::string(byte) + " at column " +
                       std::to_string(column) + ")";
        return result;
      }
      const auto b = CodePointToCp437(u);
      // This has to come before the two refusals below, which would otherwise end the conversion
      // in plain mode too. The !b test comes first so that *b is read only when there is a byte.
      if (unwritable == Unwritable::kPlain && (!b || IsControlGlyph(u, *b))) {
        result.bytes += PlainStandIn(u);
        pos += length;
        ++column;
        continue;
      }
      if (!b) {
        result.bytes.clear();
        result.error_line = line.number;
        result.error = DescribeCodePoint(u) + " at column " + std::to_string(column) +
                       " has no code page 437 byte";
        return result;
      }
      if (IsControlGlyph(u, *b)) {
        // The viewer shows such a byte as a blank, and 10 or 13 would even break the line.
        result.bytes.clear();
        result.error_line = line.number;
        result.error = DescribeCodePoint(u) + " at column " + std::to_string(column) +
                       " is code page 437 byte " + std::to_string(*b) +
                       ", a control code in a text file";
        return result;
      }
      result.bytes += static_cast<char>(*b);
      pos += length;
      ++column;
    }
    // SplitLines took the LF away, so line ends are written only here, and a last line without one
    // gets none.
    if (line.has_end) result.bytes += "\r\n";
  }
  return result;
}

}  // namespace tools
