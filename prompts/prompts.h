// Prompt fields: one character out of an allowed set, a string of bounded length edited
// in place, and a whole number typed at the cursor.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "trace/trace.h"

namespace prompts {

// A set of byte values 0..255 (code page 437), the characters a prompt accepts. A set
// may hold control characters: 27 in a set makes Esc an answer the caller tests for.
using CharSet = std::bitset<256>;

// Builds a set from single bytes and inclusive ranges {lo, hi}.
CharSet Chars(std::string_view singles,
              std::initializer_list<std::pair<uint8_t, uint8_t>> ranges = {},
              trace::Where where = {});

// The sets the programs pass.
extern const CharSet FileNameChars;   // $ - . 0-9 A-Z _ a-z ü ä ö: a mask file name
extern const CharSet MaskNameChars;   // Esc, blank..127, ü ä ö: a name in the attribute changer
extern const CharSet YesNoChars;      // J N j n
extern const CharSet YesNoEscChars;   // Esc J N j n
extern const CharSet OneTwoEscChars;  // Esc 1 2
extern const CharSet RepeatAbortChars;  // A W a w
extern const CharSet TemplateChars;     // blank..127: a source file name template

// Writes `prompt` at (x, y), then edits a one-cell field right after it in white on
// magenta, starting with `answer` shown; every key read is echoed in the field through
// the console's character output (so 7, 8, 10 and 13 act as controls) and the first one
// in `allowed` becomes `answer`. An extended key is two keys, 0 and its scan code.
// Leaves TextAttr at 07h, the field showing the answer in white on magenta.
void PromptChar(int x, int y, std::string_view prompt, uint8_t& answer, const CharSet& allowed,
                trace::Where where = {});

// Writes `prompt` at (x, y), then edits `text` in a field of `maxLength` cells after it,
// in white on magenta, by overwriting; Backspace, cursor left and right, Home, End and
// Delete edit, Enter ends. Typing never makes the text longer than maxLength; a longer
// preset is kept, and takes no typing until it is no longer than the field. An extended
// key's scan code is never typed. Shows the field once more in light grey on black, the
// cursor after it, and leaves TextAttr at 07h.
void PromptString(int x, int y, std::string_view prompt, std::string& text, int maxLength,
                  const CharSet& allowed, trace::Where where = {});

// Reads a number typed at the cursor in the current attribute: number characters that are
// also in `allowed` are taken, another character of `allowed` ends the entry when the
// cursor stands past a non-empty text; a text that does not convert puts the cursor on the
// first character that does not fit, with the bell. Returns the value.
double PromptReal(const CharSet& allowed, trace::Where where = {});

// A whole number typed at the cursor with digits and signs, ended by Enter or a blank. A
// number outside -32768..32767 becomes the nearer of the two.
void PromptInteger(int16_t& number, trace::Where where = {});

}  // namespace prompts
