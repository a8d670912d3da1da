// Code page 437: the character set of the screen, the keyboard and every data file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cp437 {

// The Unicode character that shows byte b on screen. 0 shows as a blank; 1-31 and
// 127 show as their pictures (☺ ♥ ► ↑ ⌂ ...), as the PC's screen font drew them.
char32_t Cp437ToUnicode(uint8_t b);

// The byte that shows Unicode character u, if code page 437 has one. Plain control
// characters (below 32) map to themselves, so text with tabs and line ends converts.
std::optional<uint8_t> UnicodeToCp437(char32_t u);

// Decodes the UTF-8 character that starts at text[pos] (pos < text.size()) into *u and
// returns its length in bytes, or 0 when the bytes there are not valid UTF-8: a stray or
// missing continuation byte, an overlong form, a surrogate or a value above U+10FFFF.
size_t DecodeUtf8(std::string_view text, size_t pos, char32_t* u);

// Appends u to out as UTF-8.
void AppendUtf8(std::string& out, char32_t u);

// Decodes UTF-8 text into code page 437. Returns false, with the byte offset of the
// first character that is invalid UTF-8 or has no code page 437 byte in *bad_at.
bool Utf8ToCp437(std::string_view utf8, std::string& out, size_t* bad_at);

// Encodes code page 437 bytes as UTF-8, control bytes below 32 kept as they are.
std::string Cp437ToUtf8Text(std::string_view cp437);

}  // namespace cp437
