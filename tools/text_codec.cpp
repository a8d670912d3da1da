/*
 * Cuts UTF-8 text into lines and sorts single characters into those a code page 437 text file can
 * hold and those it cannot. Each line's text is a view into the caller's buffer, so that buffer
 * must outlive the lines.
 */
#include "tools/text_codec.h"

#include <cstdio>

#include "cp437/cp437.h"

namespace tools {

std::vector<TextLine> SplitLines(std::string_view text) {
  std::vector<TextLine> lines;
  size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    TextLine line;
    line.number = ++number;
    const size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      line.text = text.substr(start);
      lines.push_back(line);
      break;
    }
    size_t end = lf;
    // Without the end > start test, an LF at offset 0 would make end - 1 wrap around.
    if (end > start && text[end - 1] == '\r') --end;
    line.text = text.substr(start, end - start);
    line.has_end = true;
    lines.push_back(line);
    start = lf + 1;
  }
  return lines;
}

std::optional<uint8_t> CodePointToCp437(char32_t u) {
  // DEL is a control character like the ones below 32, and byte 127 is its own code.
  if (u == 0x7F) return uint8_t{0x7F};
  return cp437::UnicodeToCp437(u);
}

bool IsControlGlyph(char32_t u, uint8_t b) {
  // A tab (u 9, b 9) stands for itself, while ↑ (U+2191, b 24) is caught.
  return b < 32 && u >= 32;
}

std::string DescribeCodePoint(char32_t u) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(u));
  std::string out = hex;
  const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F);
  if (!control) {
    out += " '";
    cp437::AppendUtf8(out, u);
    out += "'";
  }
  return out;
}

}  // namespace tools
