#include "prompts/prompts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "console/console.h"

namespace prompts {

namespace {

// Ranges as a learner writes them: {{'0', '9'}, {'A', 'Z'}}.
std::string RangesText(std::initializer_list<std::pair<uint8_t, uint8_t>> ranges) {
  std::string text;
  for (const auto& [lo, hi] : ranges) {
    text += text.empty() ? "{" : ", ";
    text += "{" + trace::Char(lo) + ", " + trace::Char(hi) + "}";
  }
  return text.empty() ? text : text + "}";
}

// A set written as Chars writes it: single bytes in a text, runs of three or more as ranges.
std::string CharsText(const CharSet& set) {
  std::string singles, ranges;
  for (int c = 0; c < 256;) {
    if (!set[static_cast<size_t>(c)]) {
      ++c;
      continue;
    }
    int end = c;
    while (end + 1 < 256 && set[static_cast<size_t>(end + 1)]) ++end;
    if (end - c >= 2) {
      if (!ranges.empty()) ranges += ", ";
      ranges += "{" + trace::Char(static_cast<uint8_t>(c)) + ", " +
                trace::Char(static_cast<uint8_t>(end)) + "}";
    } else {
      for (int k = c; k <= end; ++k) singles += static_cast<char>(k);
    }
    c = end + 1;
  }
  if (ranges.empty()) return "Chars(" + trace::Text(singles) + ")";
  return "Chars(" + trace::Text(singles) + ", {" + ranges + "})";
}

CharSet MakeSet(std::string_view singles,
                std::initializer_list<std::pair<uint8_t, uint8_t>> ranges) {
  CharSet set;
  for (char c : singles) set.set(static_cast<uint8_t>(c));
  for (const auto& [lo, hi] : ranges)
    for (int c = lo; c <= hi; ++c) set.set(static_cast<size_t>(c));
  return set;
}

std::string SetText(const CharSet& set);

}  // namespace

CharSet Chars(std::string_view singles, std::initializer_list<std::pair<uint8_t, uint8_t>> ranges,
              trace::Where where) {
  CharSet set = MakeSet(singles, ranges);
  if (trace::On(where)) [[unlikely]] {
    if (ranges.size() == 0) {
      trace::Record(where, "Chars", {trace::Text(singles)}, SetText(set));
    } else {
      trace::Record(where, "Chars", {trace::Text(singles), RangesText(ranges)}, SetText(set));
    }
  }
  return set;
}

namespace {

// Code page 437 bytes of the umlauts a name may hold.
constexpr char kUe = '\x81';
constexpr char kAe = '\x84';
constexpr char kOe = '\x94';
constexpr char kEsc = static_cast<char>(console::kKeyEsc);

const std::string kUmlauts{kUe, kAe, kOe};

// The field's colours while it is edited (white on magenta) and after (light grey on black).
constexpr int kFieldBackground = 5;
constexpr int kFieldForeground = 15;
constexpr int kNormalBackground = 0;
constexpr int kNormalForeground = 7;

constexpr uint8_t kBell = 7;

}  // namespace

const CharSet FileNameChars = Chars("$-._" + kUmlauts, {{'0', '9'}, {'A', 'Z'}, {'a', 'z'}});
const CharSet MaskNameChars = Chars(kEsc + kUmlauts, {{' ', 127}});
const CharSet YesNoChars = Chars("JNjn");
const CharSet YesNoEscChars = Chars(std::string{kEsc} + "JNjn");
const CharSet OneTwoEscChars = Chars(std::string{kEsc} + "12");
const CharSet RepeatAbortChars = Chars("AWaw");
const CharSet TemplateChars = Chars("", {{' ', 127}});

namespace {

// A set as the trace shows it: by its name when it is one of the library's.
std::string SetText(const CharSet& set) {
  struct Named {
    const CharSet& set;
    const char* name;
  };
  const Named named[] = {
      {FileNameChars, "FileNameChars"},   {MaskNameChars, "MaskNameChars"},
      {YesNoChars, "YesNoChars"},         {YesNoEscChars, "YesNoEscChars"},
      {OneTwoEscChars, "OneTwoEscChars"}, {RepeatAbortChars, "RepeatAbortChars"},
      {TemplateChars, "TemplateChars"},
  };
  for (const Named& n : named)
    if (n.set == set) return n.name;
  return CharsText(set);
}

void FieldColours() {
  console::TextBackground(kFieldBackground);
  console::TextColor(kFieldForeground);
}

void NormalColours() {
  console::TextBackground(kNormalBackground);
  console::TextColor(kNormalForeground);
}

int Length(const std::string& text) {
  return static_cast<int>(text.size());
}

void WriteBlanks(int n) {
  for (int i = 0; i < n; ++i) console::WriteChar(' ');
}

void AskChar(int x, int y, std::string_view prompt, uint8_t& answer, const CharSet& allowed) {
  console::GotoXY(x, y);
  console::WriteText(prompt);
  const int f = x + static_cast<int>(prompt.size());
  FieldColours();
  console::WriteChar(answer);
  uint8_t c;
  do {
    console::GotoXY(f, y);
    c = console::ReadKey();
    answer = c;
    // Through the character output on purpose: a control key acts as one (the bell rings,
    // Backspace, Enter and line feed move the cursor) and the next round puts it back.
    console::WriteChar(c);
  } while (!allowed[c]);
  NormalColours();
}

void AskString(int x, int y, std::string_view prompt, std::string& text, int maxLength,
               const CharSet& allowed) {
  console::GotoXY(x, y);
  console::WriteText(prompt);
  const int f = x + static_cast<int>(prompt.size());
  FieldColours();
  console::WriteText(text);
  WriteBlanks(maxLength - Length(text));

  int pos = 1;  // 1-based index of the character under the cursor; at most one past the end
  uint8_t last;
  do {
    console::GotoXY(f + pos - 1, y);
    const uint8_t c = console::ReadKey();
    last = c;
    // A preset longer than the field is kept, but nothing is typed into it until it is
    // no longer than the field; a character after the text needs a free cell.
    const bool room = pos <= Length(text) ? Length(text) <= maxLength : Length(text) < maxLength;
    if (allowed[c] && room) {
      if (pos <= Length(text)) {
        text[pos - 1] = static_cast<char>(c);
      } else {
        text += static_cast<char>(c);
      }
      // The cursor stops on the field's last cell: further keys overwrite it.
      if (pos < maxLength) ++pos;
    }
    if (c == console::kKeyBackspace) {
      if (pos > 1) {
        text.erase(pos - 2, 1);
        --pos;
      }
    } else if (c == 0) {
      const uint8_t scan = console::ReadKey();
      last = scan;
      switch (scan) {
        case console::kScanLeft:
          if (pos > 1) --pos;
          break;
        case console::kScanRight:
          if (pos < Length(text)) ++pos;
          break;
        case console::kScanHome: pos = 1; break;
        case console::kScanEnd: pos = text.empty() ? 1 : Length(text); break;
        case terminal::kScanDelete:
          // Past the field's last cell stands no character of the field to delete.
          if (pos <= maxLength && pos <= Length(text)) text.erase(pos - 1, 1);
          break;
        default: break;
      }
    }
    // One blank more than the field when the text got shorter covers the cell of the
    // former last character.
    console::GotoXY(f, y);
    console::WriteText(text);
    if (Length(text) != maxLength) WriteBlanks(std::max(maxLength - Length(text), 1));
  } while (last != console::kKeyEnter);

  NormalColours();
  console::GotoXY(f, y);
  console::WriteText(text);
  WriteBlanks(std::max(maxLength - Length(text), 1));
}

}  // namespace

void PromptChar(int x, int y, std::string_view prompt, uint8_t& answer, const CharSet& allowed,
                trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return AskChar(x, y, prompt, answer, allowed);
  trace::Call call(where, "PromptChar",
                   {x, y, trace::Text(prompt), trace::Char(answer), SetText(allowed)});
  AskChar(x, y, prompt, answer, allowed);
  call.Return(trace::Char(answer));
}

void PromptString(int x, int y, std::string_view prompt, std::string& text, int maxLength,
                  const CharSet& allowed, trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return AskString(x, y, prompt, text, maxLength, allowed);
  trace::Call call(where, "PromptString",
                   {x, y, trace::Text(prompt), trace::Text(text), maxLength, SetText(allowed)});
  AskString(x, y, prompt, text, maxLength, allowed);
  call.Return(trace::Text(text));
}

namespace {

constexpr int kMaxNumberText = 25;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsNumberChar(uint8_t c) {
  return IsDigit(static_cast<char>(c)) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

// The result of converting a number text: its value, or the 1-based position of the
// first character that does not fit (one past the end where a digit is still missing).
struct Conversion {
  double value = 0;
  int errorPos = 0;  // 0: converted
};

// Reads the whole text as an optionally signed decimal: digits, or a point with digits
// (none included) on either side, then optionally E or e with an optionally signed
// exponent of at least one digit.
Conversion Convert(const std::string& text) {
  const size_t n = text.size();
  size_t i = 0;
  const auto fail = [&] { return Conversion{0, static_cast<int>(i) + 1}; };
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string mantissa;  // the digits, with the point if there is one
  if (i < n && IsDigit(text[i])) {
    while (i < n && IsDigit(text[i])) mantissa += text[i++];
    if (i < n && text[i] == '.') {
      mantissa += text[i++];
      while (i < n && IsDigit(text[i])) mantissa += text[i++];
    }
  } else if (i < n && text[i] == '.') {
    mantissa += text[i++];
    while (i < n && IsDigit(text[i])) mantissa += text[i++];
  } else {
    return fail();
  }
  long exponent = 0;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    if (i >= n || !IsDigit(text[i])) return fail();
    // Far past the range of a double either way; stopping there keeps the sum small.
    constexpr long kExponentLimit = 100000;
    while (i < n && IsDigit(text[i])) {
      exponent = std::min(exponent * 10 + (text[i++] - '0'), kExponentLimit);
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (i < n) return fail();

  // A point alone reads as 0; the digits around it are made explicit for strtod.
  std::string digits = mantissa;
  if (digits.front() == '.') digits = "0" + digits;
  if (digits.back() == '.') digits += '0';
  digits += 'e' + std::to_string(exponent);
  // strtod, not from_chars: the web build's C++ library has no from_chars for double. No
  // program sets a locale, so the point is the C locale's. Too large for a double gives
  // infinity, too small 0 (or the nearest subnormal), rounded as from_chars rounds.
  const double value = std::strtod(digits.c_str(), nullptr);
  return {negative ? -value : value, 0};
}

void Bell() {
  console::WriteChar(kBell);
}

// The text from the field's first cell, and one blank over the cell of a former last
// character.
void RedrawNumber(int x0, int y0, const std::string& text) {
  console::GotoXY(x0 + 1, y0);
  console::WriteText(text);
  console::WriteChar(' ');
}

// An integer is typed with digits and signs, and ends with Enter or a blank.
const CharSet kIntegerChars =
    Chars(std::string{static_cast<char>(console::kKeyEnter)} + " +-", {{'0', '9'}});

double AskReal(const CharSet& allowed) {
  std::string text;
  int pos = 1;  // 1-based; may stand one past the last character
  int x0 = console::WhereX() - 1;
  const int y0 = console::WhereY();
  for (;;) {
    console::GotoXY(x0 + pos, y0);
    uint8_t c = console::ReadKey();
    if (!allowed[','] && c == ',') c = '.';

    bool done = false;
    if (c == 0 && console::KeyPressed()) {
      const uint8_t scan = console::ReadKey();
      if (scan == console::kScanLeft && pos > 1) {
        --pos;
      } else if (scan == console::kScanRight && pos <= Length(text)) {
        ++pos;
      } else if (scan == terminal::kScanDelete && pos <= Length(text)) {
        text.erase(pos - 1, 1);
        RedrawNumber(x0, y0, text);
      } else {
        Bell();
      }
    } else if (IsNumberChar(c) && allowed[c] && Length(text) < kMaxNumberText) {
      if (pos <= Length(text)) {
        text[pos - 1] = static_cast<char>(c);
      } else {
        text += static_cast<char>(c);
      }
      console::WriteChar(c);
      ++pos;
    } else if (c == console::kKeyBackspace && pos > 1) {
      --pos;
      text.erase(pos - 1, 1);
      RedrawNumber(x0, y0, text);
    } else if (allowed[c] && pos > Length(text) && !text.empty()) {
      // A terminator: only from past the last character of a text.
      console::WriteChar(' ');
      done = true;
    } else if (c == ' ' && text.empty() && pos == 1) {
      // A leading blank is shown but not stored: the field moves one column right.
      console::WriteChar(' ');
      ++x0;
    } else {
      Bell();
    }

    if (done) {
      const Conversion result = Convert(text);
      if (result.errorPos == 0) return result.value;
      Bell();
      pos = result.errorPos;
    }
  }
}

void AskInteger(int16_t& number) {
  const double value = AskReal(kIntegerChars);
  // Clamped, never wrapped: a number beyond the 16-bit range must not come back as one a
  // caller's own bounds accept (65541 is not 5).
  constexpr double kLow = std::numeric_limits<int16_t>::min();
  constexpr double kHigh = std::numeric_limits<int16_t>::max();
  if (value <= kLow) {
    number = std::numeric_limits<int16_t>::min();
  } else if (value >= kHigh) {
    number = std::numeric_limits<int16_t>::max();
  } else {
    number = static_cast<int16_t>(std::lround(value));
  }
}

std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

}  // namespace

double PromptReal(const CharSet& allowed, trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return AskReal(allowed);
  trace::Call call(where, "PromptReal", {SetText(allowed)});
  const double value = AskReal(allowed);
  call.Return(NumberText(value));
  return value;
}

void PromptInteger(int16_t& number, trace::Where where) {
  if (!trace::On(where)) [[likely]]
    return AskInteger(number);
  trace::Call call(where, "PromptInteger", {number});
  AskInteger(number);
  call.Return(std::to_string(number));
}

}  // namespace prompts
