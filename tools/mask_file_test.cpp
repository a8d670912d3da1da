/*
 * Tests the mask compiler, its dump and the ANSI picture. Many texts start from ValidLines, a
 * correct text of 52 lines, in which a test changes, drops or adds lines before Join; index i in
 * the vector is line i + 1 of the text. CharAt turns a cell into its offset in the compiled bytes,
 * and ErrorsOf and FirstDifference give an empty string for success, so a failed comparison prints
 * what went wrong. The tests cover bytes to text and back, hand-written text, refused texts, the
 * picture and the mask sources on disk.
 */
#include "tools/mask_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

namespace tools {
namespace {

std::string ErrorsOf(const CompiledMask& mask) {
  std::string out;
  for (const Diagnostic& d : mask.errors) out += std::to_string(d.line) + ": " + d.message + "\n";
  return out;
}

// Row and column count from 0 and the attribute is one byte further. The last cell, CharAt(24,
// 79), is at 1999 * 2 = 3998.
size_t CharAt(int row, int column) {
  return (static_cast<size_t>(row) * kMaskColumns + column) * kMaskCellBytes;
}

// The first differing offset, for a readable failure instead of two 4000-byte strings.
std::string FirstDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) {
      // Through uint8_t the byte 0xFF reads 255; as a signed char it would read -1.
      return "offset " + std::to_string(i) + ": " + std::to_string(static_cast<uint8_t>(a[i])) +
             " became " + std::to_string(static_cast<uint8_t>(b[i]));
    }
  }
  return "";
}

// A valid text: 25 rows of dots in the light grey on black of a fresh screen.
std::vector<std::string> ValidLines() {
  std::vector<std::string> lines = {"characters"};
  for (int row = 0; row < kMaskRows; ++row) lines.push_back("|" + std::string(80, '.') + "|");
  lines.push_back("attributes");
  for (int row = 0; row < kMaskRows; ++row) {
    std::string hex;
    for (int column = 0; column < kMaskColumns; ++column) hex += "07";
    lines.push_back(hex);
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(MaskFile, AnyMaskSurvivesTheRoundTripAndItsTextIsStable) {
  std::map<std::string, std::string> masks;
  // Bytes 0, 255 and the backslash are the ones the dump has to write as escapes.
  masks["all zero"] = std::string(kMaskSize, '\0');
  masks["all 255"] = std::string(kMaskSize, '\xFF');
  masks["all backslashes"] = std::string(kMaskSize, '\\');
  masks["all blanks"] = std::string(kMaskSize, ' ');
  std::string every(kMaskSize, '\0');
  // 2000 cells run through the 256 character values more than seven times. 7 and 256 share no
  // factor, so the attributes take every value as well; cell 1 gets character 1 and attribute 10.
  for (size_t cell = 0; cell < kMaskSize / 2; ++cell) {
    every[2 * cell] = static_cast<char>(cell % 256);
    every[2 * cell + 1] = static_cast<char>((cell * 7 + 3) % 256);
  }
  masks["every byte in characters and attributes"] = every;
  // The fixed seed gives the same masks on each run, so a failure can be repeated.
  std::mt19937 random(19870412);
  for (int n = 1; n <= 20; ++n) {
    std::string bytes(kMaskSize, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
    masks["random " + std::to_string(n)] = bytes;
  }
  std::string controls(kMaskSize, '\0');  // control codes and blanks only, ends of rows included
  for (char& b : controls) {
    const auto r = static_cast<uint32_t>(random() % 36);
    // r from 0 to 31 is the control code itself; 32 to 35 select 127, 255, the blank and the
    // backslash.
    b = static_cast<char>(r < 32 ? r : r == 32 ? 127 : r == 33 ? 255 : r == 34 ? ' ' : '\\');
  }
  masks["control codes, 127, 255, blanks and backslashes"] = controls;

  for (const auto& [name, bytes] : masks) {
    const std::string text = DumpMaskText(bytes);
    const CompiledMask again = CompileMaskText(text);
    ASSERT_EQ(ErrorsOf(again), "") << name << "\n" << text;
    EXPECT_EQ(FirstDifference(bytes, again.bytes), "") << name << "\n" << text;
    EXPECT_EQ(DumpMaskText(again.bytes), text) << name;
  }
}

TEST(MaskFile, HandWrittenTextGivesTheBytesItShowsAndDumpsInTheCanonicalForm) {
  std::vector<std::string> lines = ValidLines();
  // Row 1: glyphs, escapes for the same bytes, blanks at the end; row 2 all blanks.
  lines[1] = "|╔═Ä☺↑⌂\\x18\\x00\\xff\\\\ " + std::string(67, '.') + "  |";
  // Without the bars this row would look like a blank line and be skipped.
  lines[2] = "|" + std::string(80, ' ') + "|";
  // Attribute row 1 in lower case with blanks between the cells.
  std::string hex = "1f 1e 8c";
  for (int column = 3; column < kMaskColumns; ++column) hex += " 07";
  lines[27] = hex;
  // Comments and blank lines before the mask and between rows, CR LF line ends.
  lines.insert(lines.begin() + 28, "  # a comment between attribute rows");
  // Inserting from the back to the front keeps the smaller indices valid: this one falls between
  // character rows 2 and 3.
  lines.insert(lines.begin() + 3, "");
  lines.insert(lines.begin(), "# Kopf");
  for (std::string& line : lines) line += "\r";

  const CompiledMask mask = CompileMaskText(Join(lines));
  ASSERT_EQ(ErrorsOf(mask), "");
  ASSERT_EQ(mask.bytes.size(), kMaskSize);
  const uint8_t row1[] = {0xC9, 0xCD, 0x8E, 0x01, 0x18, 0x7F, 0x18, 0x00, 0xFF, 0x5C, 0x20};
  for (size_t i = 0; i < sizeof row1; ++i) {
    EXPECT_EQ(static_cast<uint8_t>(mask.bytes[CharAt(0, static_cast<int>(i))]), row1[i])
        << "cell " << i + 1;
  }
  // Columns 78 and 79 are the two blanks in front of the closing bar: 11 cells, 67 dots and 2
  // blanks make 80.
  EXPECT_EQ(mask.bytes[CharAt(0, 78)], ' ');
  EXPECT_EQ(mask.bytes[CharAt(0, 79)], ' ');
  EXPECT_EQ(mask.bytes[CharAt(1, 0)], ' ');
  EXPECT_EQ(static_cast<uint8_t>(mask.bytes[CharAt(0, 0) + 1]), 0x1F);
  EXPECT_EQ(static_cast<uint8_t>(mask.bytes[CharAt(0, 2) + 1]), 0x8C);
  EXPECT_EQ(static_cast<uint8_t>(mask.bytes[CharAt(0, 3) + 1]), 0x07);
  EXPECT_EQ(mask.bytes[CharAt(24, 79)], '.');

  const std::string text = DumpMaskText(mask.bytes);
  // The escape \x18 comes back as ↑ and \xff in upper case, while bytes 0, 255 and the backslash
  // stay escapes.
  const std::string row1_text = "|╔═Ä☺↑⌂↑\\x00\\xFF\\\\ " + std::string(67, '.') + "  |\n";
  EXPECT_NE(text.find("\ncharacters\n" + row1_text + "|" + std::string(80, ' ') + "|\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nattributes\n1F1E8C0707"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("#", 0), 0u) << "the dump starts with a comment that names the form";
  EXPECT_EQ(CompileMaskText(text).bytes, mask.bytes);
}

// message_part is searched for within the message, so a case can quote just the words that matter
// to it.
struct ErrorCase {
  const char* name;
  std::string text;
  int line;
  const char* message_part;
};

// ValidLines() with line `index` (0 = "characters") replaced.
std::string With(size_t index, const std::string& line) {
  std::vector<std::string> lines = ValidLines();
  lines[index] = line;
  return Join(lines);
}

std::string Without(size_t index) {
  std::vector<std::string> lines = ValidLines();
  lines.erase(lines.begin() + static_cast<long>(index));
  return Join(lines);
}

std::string WithExtra(size_t index, const std::string& line) {
  std::vector<std::string> lines = ValidLines();
  // The new line goes in front of the one at index; 26 puts it after the last character row,
  // before 'attributes'.
  lines.insert(lines.begin() + static_cast<long>(index), line);
  return Join(lines);
}

std::string FirstLines(size_t count) {
  std::vector<std::string> lines = ValidLines();
  // count should stay within the 52 lines, as resize would add empty ones beyond them.
  lines.resize(count);
  return Join(lines);
}

// Line numbers of ValidLines(): 1 "characters", 2..26 the character rows, 27 "attributes",
// 28..52 the attribute rows.
TEST(MaskFile, BadTextIsRefusedWithItsLine) {
  // 79 dots leave one cell for the character or escape under test; 158 digits are the attributes
  // of 79 cells.
  const std::string dots79(79, '.');
  const std::string hex158 = std::string(158, '0');
  const ErrorCase cases[] = {
      {"short character row", With(3, "|" + dots79 + "|"), 4,
       "character row 3 has 79 cells, 80 needed"},
      {"long character row", With(25, "|" + dots79 + "ää|"), 26,
       "character row 25 has 81 cells, 80 needed"},
      {"row without its closing bar", With(1, "|" + dots79 + "."), 2,
       "character row 1 does not end with |"},
      {"lone bar", With(2, "|"), 3, "character row 2 does not end with |"},
      {"character without a code page 437 byte", With(5, "|€" + dots79 + "|"), 6,
       "character row 5, cell 1: U+20AC '€' has no code page 437 byte"},
      {"raw tab", With(6, "|..\t" + std::string(77, '.') + "|"), 7,
       "character row 6, cell 3: control character U+0009; write \\x09"},
      {"unknown escape", With(7, "|\\n" + dots79 + "|"), 8, "cell 1: unknown escape"},
      {"short byte escape", With(8, "|" + dots79 + "\\x4|"), 9,
       "cell 80: \\x needs two hex digits"},
      {"backslash before the closing bar", With(8, "|" + dots79 + "\\|"), 9, "unknown escape"},
      {"invalid UTF-8", With(9, "|\xC3" + dots79 + "|"), 10, "cell 1: invalid UTF-8"},
      {"line that is no row", With(10, "Zeile 10"), 11,
       "expected a character row between | and |, or 'attributes'"},
      {"bad hex digit", With(29, "07G7" + std::string(156, '0')), 30,
       "attribute row 3, cell 2: 'G' is not a hex digit"},
      {"short attribute row", With(27, hex158), 28,
       "attribute row 1 has 158 hex digits, 160 needed"},
      {"odd attribute row", With(51, hex158 + "0"), 52,
       "attribute row 25 has 159 hex digits, 160 needed"},
      {"missing character row", Without(12), 26, "24 character rows, 25 needed"},
      {"extra character row", WithExtra(26, "|" + dots79 + ".|"), 27,
       "more than 25 character rows"},
      {"missing attribute rows", FirstLines(47), 47,
       "the text ends after 20 attribute rows, 25 needed"},
      {"extra attribute row", Join(ValidLines()) + std::string(160, '0') + "\n", 53,
       "more than 25 attribute rows"},
      {"no attributes", FirstLines(26), 26,
       "the text ends after 25 character rows and no 'attributes'"},
      {"no characters line", Without(0), 1, "expected the line 'characters'"},
      {"empty text", "", 1, "the text holds no mask"},
      {"only comments", "# nichts\n\n# noch nichts\n", 3, "the text holds no mask"},
  };
  for (const ErrorCase& c : cases) {
    const CompiledMask mask = CompileMaskText(c.text);
    ASSERT_FALSE(mask.errors.empty()) << c.name;
    EXPECT_EQ(mask.errors[0].line, c.line) << c.name << ": " << mask.errors[0].message;
    EXPECT_NE(mask.errors[0].message.find(c.message_part), std::string::npos)
        << c.name << ": " << mask.errors[0].message;
  }
}

TEST(MaskFile, EveryFaultyRowIsReported) {
  std::vector<std::string> lines = ValidLines();
  lines[2] = "||";
  lines[40] = "zz";
  const CompiledMask mask = CompileMaskText(Join(lines));
  ASSERT_EQ(mask.errors.size(), 2u) << ErrorsOf(mask);
  EXPECT_EQ(mask.errors[0].line, 3);
  EXPECT_EQ(mask.errors[1].line, 41);
}

TEST(MaskFile, AnsiShowsThePcColoursInAnsiOrderAndResetsAtEachLineEnd) {
  std::string mask(kMaskSize, '\0');
  for (size_t cell = 0; cell < kMaskSize / 2; ++cell) mask[2 * cell + 1] = 0x07;
  // Row 1: "Hi" yellow on blue, a blinking light red ╔, then byte 0 and 127 in grey.
  mask.replace(CharAt(0, 0), 6, "H\x1Ei\x1E\xC9\x8C", 6);
  mask[CharAt(0, 4)] = '\x7F';
  // Row 2: the sixteen foregrounds on black, then the eight backgrounds under black.
  for (int column = 0; column < 16; ++column)
    mask[CharAt(1, column) + 1] = static_cast<char>(column);
  // Columns 16 to 23 get 0x00, 0x10 up to 0x70: black on each of the eight backgrounds.
  for (int column = 16; column < 24; ++column) {
    mask[CharAt(1, column) + 1] = static_cast<char>((column - 16) << 4);
  }
  for (int column = 0; column < kMaskColumns; ++column) mask[CharAt(1, column)] = 'x';

  const std::string ansi = MaskAnsi(mask);
  std::vector<std::string> lines;
  for (size_t start = 0; start < ansi.size();) {
    const size_t end = ansi.find('\n', start);
    ASSERT_NE(end, std::string::npos) << "the last line has no line end";
    lines.push_back(ansi.substr(start, end + 1 - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 25u);

  // 0x1E is bright foreground 6 on background 1: 6 becomes ANSI 3, so 93, and 1 becomes 4, so 44.
  // The i has the same attribute and adds no sequence.
  EXPECT_EQ(lines[0],
            "\x1b[0;93;44mHi\x1b[0;91;40;5m╔\x1b[0;37;40m ⌂" + std::string(75, ' ') + "\x1b[0m\n");
  const char* foregrounds[] = {"30", "34", "32", "36", "31", "35", "33", "37",
                               "90", "94", "92", "96", "91", "95", "93", "97"};
  const char* backgrounds[] = {"40", "44", "42", "46", "41", "45", "43", "47"};
  std::string expected2;
  // Neighbouring cells differ in attribute here, so each x has a sequence of its own; these 24
  // cells leave 56 for the last sequence.
  for (const char* fg : foregrounds) expected2 += std::string("\x1b[0;") + fg + ";40mx";
  for (int bg = 0; bg < 8; ++bg) expected2 += std::string("\x1b[0;30;") + backgrounds[bg] + "mx";
  expected2 += "\x1b[0;37;40m" + std::string(56, 'x') + "\x1b[0m\n";
  EXPECT_EQ(lines[1], expected2);
  EXPECT_EQ(lines[24], "\x1b[0;37;40m" + std::string(80, ' ') + "\x1b[0m\n");
}

TEST(MaskFile, EveryShippedMaskCompilesAndSurvivesTheRoundTrip) {
  int found = 0;
  for (const auto& file : std::filesystem::directory_iterator(SUITE_MASK_SOURCES)) {
    if (file.path().extension() != ".mastext") continue;
    ++found;
    // Binary mode hands the line ends to the compiler unchanged.
    std::ifstream in(file.path(), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const CompiledMask mask = CompileMaskText(text);
    ASSERT_EQ(ErrorsOf(mask), "") << file.path();
    ASSERT_EQ(mask.bytes.size(), kMaskSize) << file.path();
    // Bytes are compared, not texts, because comments and spacing of the source do not appear in
    // the dump.
    EXPECT_EQ(CompileMaskText(DumpMaskText(mask.bytes)).bytes, mask.bytes) << file.path();
  }
  // A folder without a mask would otherwise pass with nothing tested.
  EXPECT_GE(found, 1) << "no masks in " << SUITE_MASK_SOURCES;
}

}  // namespace
}  // namespace tools
