// Lines and characters of UTF-8 source text, shared by the data tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cp437/cp437.h"

namespace tools {

using cp437::DecodeUtf8;

// One line of a text, without its line end.
struct TextLine {
  std::string_view text;
  int number = 0;        // counted from 1
  bool has_end = false;  // false only for a last line that stops without LF
};

// Splits text at every LF. A CR right before the LF belongs to the line end; any other CR is
// part of the text. An empty text has no lines, and a text that ends with a line end has no
// empty line after it.
std::vector<TextLine> SplitLines(std::string_view text);

// The code page 437 byte of u. Control characters, DEL included, stand for themselves; every
// other character needs a glyph of its own in code page 437.
std::optional<uint8_t> CodePointToCp437(char32_t u);

// True when u is a printable character whose code page 437 byte b is a control code (below 32):
// its glyph (☺ ↑ • ♪ ◙ ...) exists only on the screen, not in a file, where the byte acts as
// the control code.
bool IsControlGlyph(char32_t u, uint8_t b);

// "U+20AC '€'" for messages; control characters get no quoted glyph.
std::string DescribeCodePoint(char32_t u);

}  // namespace tools
