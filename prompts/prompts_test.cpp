/*
 * Drives the prompt functions with scripted keys and compares the results, screen cells, cursor
 * and bell count with expected values. The fixtures build on PromptTest, whose terminal takes keys
 * and also actions: Snap queues an action that records a row between two keys, a state that later
 * output may overwrite. Keys and snapshots therefore have to be queued, in order, before the
 * prompt is called. The table tests restart the console for each case, but keep using the same
 * terminal object, so its bell count must be reset by hand.
 */
#include "prompts/prompts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"

namespace prompts {
namespace {

using scripted::keys::kDel;
using scripted::keys::kDown;
using scripted::keys::kEnd;
using scripted::keys::kHome;
using scripted::keys::kLeft;
using scripted::keys::kRight;
using scripted::keys::kUp;

// The background is in the high four bits and the foreground in the low four: 0x5F is background 5
// with foreground 15, the field colours set in prompts.cpp.
constexpr uint8_t kField = 0x5F;   // white on magenta
constexpr uint8_t kNormal = 0x07;  // light grey on black
// Differs from the other two in both halves, so a cell's attribute tells whether it was written in
// the caller's colours or in the prompt's.
constexpr uint8_t kCaller = 0x1E;  // yellow on blue: an attribute of the caller's

// What the screen and cursor showed at one point of a script.
struct Snapshot {
  std::string row;  // the raw bytes of the row
  // Index 0 is column 1, as in row; column c is found at c - 1.
  std::vector<uint8_t> attrs;
  int x = 0, y = 0;
};

class PromptTest : public ::testing::Test {
 protected:
  // The prompts are called directly here, not through RunProgram, so the console has to be
  // attached to the terminal first.
  void SetUp() override { console::Start(term); }

  // Gives the code page byte itself, with no conversion to UTF-8, so that one cell is always one
  // char of a string.
  static uint8_t Ch(int col, int row) { return console::Screen().cells[row - 1][col - 1].ch; }
  static uint8_t Attr(int col, int row) { return console::Screen().cells[row - 1][col - 1].attr; }
  // n raw bytes of row `row` from column `col`.
  static std::string Cells(int col, int row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(Ch(col + i, row));
    return s;
  }

  // Records the row and the cursor when the program next waits for a key.
  void Snap(int row) {
    // The action runs when the prompt asks for its next key, after the keys queued before it have
    // been handled. By then Snap has returned, so row is captured by value.
    term.AddAction([this, row] {
      Snapshot s;
      s.row = Cells(1, row, console::kColumns);
      for (int c = 1; c <= console::kColumns; ++c) s.attrs.push_back(Attr(c, row));
      s.x = console::WhereX();
      s.y = console::WhereY();
      snaps.push_back(s);
    });
  }

  scripted::ScriptedTerminal term;
  std::vector<Snapshot> snaps;
};

// ---- The sets ----------------------------------------------------------------------

TEST(PromptSets, HoldExactlyTheirCharacters) {
  // Lists a set in byte order, whatever order it was built in. Comparing the whole list finds a
  // superfluous character as well as a missing one.
  const auto members = [](const CharSet& set) {
    std::string s;
    for (int c = 0; c < 256; ++c)
      if (set[c]) s += static_cast<char>(c);
    return s;
  };
  const auto range = [](int lo, int hi) {
    std::string s;
    // The counter is an int because a signed char could never exceed 127, and the loop for
    // blank..127 would not end.
    for (int c = lo; c <= hi; ++c) s += static_cast<char>(c);
    return s;
  };
  // Where a hex escape is followed by a character that is itself a hex digit, the literal is
  // split: "\x1b12" would be read as a single escape, not as Esc, 1, 2.
  struct Case {
    const char* what;
    CharSet set;
    std::string members;  // in byte order
  } cases[] = {
      {"FileNameChars", FileNameChars,
       "$-." + range('0', '9') + range('A', 'Z') + "_" + range('a', 'z') + "\x81\x84\x94"},
      {"MaskNameChars", MaskNameChars, "\x1b" + range(' ', 127) + "\x81\x84\x94"},
      {"YesNoChars", YesNoChars, "JNjn"},
      {"YesNoEscChars", YesNoEscChars, "\x1bJNjn"},
      {"OneTwoEscChars", OneTwoEscChars,
       "\x1b"
       "12"},
      {"RepeatAbortChars", RepeatAbortChars, "AWaw"},
      {"TemplateChars", TemplateChars, range(' ', 127)},
      {"Chars with singles and ranges", Chars("zA", {{'0', '2'}, {200, 201}}), "012Az\xc8\xc9"},
  };
  for (const Case& c : cases) EXPECT_EQ(members(c.set), c.members) << c.what;
}

// ---- PromptChar --------------------------------------------------------------------

class PromptCharTest : public PromptTest {
 protected:
  static constexpr int kX = 10, kY = 5;
  static constexpr const char* kPrompt = "Weiter (j,n)? ";
  // The prompt has 14 characters, so the field is in column 24, where PromptChar computes it as x
  // plus the prompt's size.
  static constexpr int kF = kX + 14;  // the field's column
};

TEST_F(PromptCharTest, EchoesEveryKeyAndTakesTheFirstInTheSet) {
  // An extended key is read as two keys. With H alone allowed, cursor up first delivers 0, which
  // is echoed and rejected, and then its scan code H, which is accepted. The controls among the
  // keys test that the cursor is put back on the field before the next read.
  struct Case {
    const char* what;
    std::string keys;
    CharSet allowed;
    uint8_t answer;
    int bells;
  } cases[] = {
      {"rejected letters, then N", "xyN", YesNoChars, 'N', 0},
      {"Esc in the set is an answer", "\x1b", YesNoEscChars, 27, 0},
      {"Esc outside the set is rejected", "\x1bj", YesNoChars, 'j', 0},
      {"cursor up's scan code is H", kUp, Chars("H"), 'H', 0},
      {"another extended key's scan code is rejected", kDown + "n", Chars("Hn"), 'n', 0},
      {"the bell key rings as it is echoed", "\an", YesNoChars, 'n', 1},
      {"Backspace moves the cursor, then it goes back", "\bJ", YesNoChars, 'J', 0},
      {"Enter goes to column 1, then back", "\rn", YesNoChars, 'n', 0},
      {"line feed goes down, then back", "\nN", YesNoChars, 'N', 0},
      {"choice with Esc", "31", OneTwoEscChars, '1', 0},
      {"repeat or abort", "xW", RepeatAbortChars, 'W', 0},
  };
  for (const Case& c : cases) {
    console::Start(term);
    // The count belongs to the terminal and would otherwise include the rings of the cases before.
    term.bells = 0;
    term.AddKeys(c.keys);
    // In none of the sets used here, so an answer that was never assigned fails the comparison.
    uint8_t answer = '?';
    PromptChar(kX, kY, kPrompt, answer, c.allowed);
    EXPECT_TRUE(term.Exhausted()) << c.what << ": keys left over";
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_EQ(Ch(kF, kY), c.answer) << c.what << ": the answer stays in the field";
    EXPECT_EQ(Attr(kF, kY), kField) << c.what;
    // After Backspace the cursor stands on the prompt's last blank, column 23. If it were not put
    // back to 24, the echo of the next key would land there.
    EXPECT_EQ(Cells(kX, kY, 14), kPrompt) << c.what << ": the prompt is never written over";
    // Catches an echo left in the next row after a line feed.
    EXPECT_EQ(Cells(1, kY + 1, 80), std::string(80, ' ')) << c.what << ": nothing below";
    EXPECT_EQ(console::TextAttr, kNormal) << c.what;
    EXPECT_EQ(console::WhereX(), kF + 1) << c.what << ": cursor right after the field";
    EXPECT_EQ(console::WhereY(), kY) << c.what;
    EXPECT_EQ(term.bells, c.bells) << c.what;
  }
}

TEST_F(PromptCharTest, RejectedKeyStaysVisibleUntilTheNextOne) {
  // Queued before the first key, this shows the field with the preset answer still in it.
  Snap(kY);
  term.AddKeys("x");
  Snap(kY);
  // Both halves of the key are read with no action between them, so the next snapshot shows the
  // echo of H and never that of 0.
  term.AddKeys(kUp);  // 0 and H, both rejected
  Snap(kY);
  term.AddKeys("N");
  uint8_t answer = '?';
  PromptChar(kX, kY, kPrompt, answer, YesNoChars);
  ASSERT_EQ(snaps.size(), 3u);
  const char shown[] = {'?', 'x', 'H'};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(snaps[i].row[kF - 1], shown[i]) << "before key " << i + 1;
    EXPECT_EQ(snaps[i].attrs[kF - 1], kField) << "before key " << i + 1;
    EXPECT_EQ(snaps[i].x, kF) << "the cursor waits on the field";
  }
  EXPECT_EQ(answer, 'N');
}

TEST_F(PromptCharTest, PromptIsInTheCallersAttributeAndTheFieldInWhiteOnMagenta) {
  // PromptChar writes the prompt before it switches to the field colours, so the prompt takes this
  // attribute. On return TextAttr is set to 07h and not restored, hence the last check.
  console::TextAttr = kCaller;
  term.AddKeys("j");
  uint8_t answer = '?';
  PromptChar(kX, kY, kPrompt, answer, YesNoChars);
  for (int c = kX; c < kF; ++c) EXPECT_EQ(Attr(c, kY), kCaller) << "column " << c;
  EXPECT_EQ(Attr(kF, kY), kField);
  EXPECT_EQ(Attr(kF + 1, kY), kNormal) << "nothing written after the field";
  EXPECT_EQ(console::TextAttr, kNormal) << "07h whatever it was before";
}

// ---- PromptString ------------------------------------------------------------------

class PromptStringTest : public PromptTest {
 protected:
  static constexpr int kX = 5, kY = 7;
  static constexpr const char* kPrompt = "Name: ";
  // "Name: " has 6 characters, which puts the field's first cell in column 11.
  static constexpr int kF = kX + 6;

  // What an edit gave: the text, and the cursor's place in the field (1-based) with the
  // field's cells just before the final Enter.
  struct Edited {
    std::string text;
    int pos = 0;
    std::string field;
  };

  // The text is taken by value: PromptString edits this copy and the preset in the case table
  // stays as it was. The allowed set must not contain Enter, or the closing key would be typed
  // into the text.
  Edited Edit(std::string text, int maxLength, const CharSet& allowed, const std::string& keys) {
    term.AddKeys(keys);
    // Taken before Enter, because the final redraw moves the cursor behind the field and its
    // editing position is lost.
    Snap(kY);
    term.AddKeys("\r");
    PromptString(kX, kY, kPrompt, text, maxLength, allowed);
    EXPECT_TRUE(term.Exhausted()) << "keys left over";
    Edited e{text, 0, {}};
    if (!snaps.empty()) {
      // Turns the screen column into the 1-based position PromptString counts with: column 11
      // gives 1.
      e.pos = snaps.back().x - kF + 1;
      e.field = snaps.back().row.substr(kF - 1, 30);
    }
    return e;
  }
};

TEST_F(PromptStringTest, OverwriteEditingAndItsCursor) {
  const std::string twelve = "abcdefghijkl";
  // In the case of the preset shortened to the field, End puts the cursor on position 8 of
  // "abcdefgh". Three Backspaces remove g, f and e and leave "abcdh" with the cursor on 5. The
  // text now fits the 5 cells, so z is taken and replaces h; the cursor stays on 5, the last cell.
  struct Case {
    const char* what;
    std::string preset;
    int maxLength;
    CharSet allowed;
    std::string keys;
    std::string text;
    int pos;
  } cases[] = {
      {"Enter alone keeps the preset", "x.mas", 12, FileNameChars, "", "x.mas", 1},
      {"typing overwrites", "x.mas", 12, FileNameChars, "ab", "abmas", 3},
      {"End stands on the last character", "x.mas", 12, FileNameChars, "ab" + kEnd, "abmas", 5},
      {"Delete at the end", "x.mas", 12, FileNameChars, "ab" + kEnd + kDel, "abma", 5},
      {"Delete at the first", "x.mas", 12, FileNameChars, kDel, ".mas", 1},
      {"Delete past the end does nothing", "", 12, FileNameChars, "ab" + kDel, "ab", 3},
      {"End on an empty text", "", 12, FileNameChars, kEnd, "", 1},
      {"one letter into an empty text", "", 12, FileNameChars, "q", "q", 2},
      {"typing the last character puts the cursor past it", "x.mas", 12, FileNameChars,
       kEnd + kRight + "x", "x.max", 6},
      {"twelve letters: the cursor stays on the last cell", "", 12, FileNameChars, twelve, twelve,
       12},
      {"a thirteenth replaces the twelfth", "", 12, FileNameChars, twelve + "m", "abcdefghijkm",
       12},
      {"Backspace at the first does nothing", "x.mas", 12, FileNameChars, "\b", "x.mas", 1},
      {"cursor left at the first does nothing", "x.mas", 12, FileNameChars, kLeft, "x.mas", 1},
      {"cursor right stops on the last character", "x.mas", 12, FileNameChars,
       kRight + kRight + kRight + kRight + kRight + kRight, "x.mas", 5},
      {"Backspace deletes before the cursor", "abc", 12, FileNameChars, kRight + kRight + "\b",
       "ac", 2},
      {"Home goes to the first", "x.mas", 12, FileNameChars, "ab" + kHome + "c", "cbmas", 2},
      {"cursor left then type", "x.mas", 12, FileNameChars, "ab" + kLeft + "z", "azmas", 3},
      {"a key outside the set changes nothing", "123", 5, Chars("", {{'0', '9'}}), "a", "123", 1},
      {"Esc in the set is a character", "x.mas", 12, MaskNameChars, kRight + "\x1b", "x\x1bmas", 3},
      {"Esc outside the set does nothing", "x.mas", 12, FileNameChars, kRight + "\x1b", "x.mas", 2},
      {"an extended key's scan code is not typed", "x.mas", 12, TemplateChars, kUp + kDown, "x.mas",
       1},
      {"umlauts are file name characters", "x.mas", 12, FileNameChars, "\x81\x84\x94",
       "\x81\x84\x94"
       "as",
       4},
      {"a longer preset takes no typing", "abcdefgh", 5, FileNameChars, "z", "abcdefgh", 1},
      {"a longer preset shortened to the field takes typing again", "abcdefgh", 5, FileNameChars,
       kEnd + "\b\b\bz", "abcdz", 5},
      {"Delete beyond the field's last cell does nothing", "abcdefg", 5, FileNameChars, kEnd + kDel,
       "abcdefg", 7},
      {"a field of no cells takes no typing", "", 0, FileNameChars, "ab", "", 1},
  };
  for (const Case& c : cases) {
    console::Start(term);
    // Edit reads the last snapshot, so one left from an earlier case could be mistaken for this
    // one's.
    snaps.clear();
    const Edited e = Edit(c.preset, c.maxLength, c.allowed, c.keys);
    EXPECT_EQ(e.text, c.text) << c.what;
    EXPECT_EQ(e.pos, c.pos) << c.what << ": cursor in the field";
    // While editing, the field shows the text and blanks up to the field's end (a text
    // that got shorter has its former last cell blanked as well).
    std::string shown = c.text;
    // Only a shorter text is padded. A preset longer than the field is shown in full, as with the
    // 8 characters of "abcdefgh" in a field of 5, and cutting it here would hide that.
    if (static_cast<int>(shown.size()) < c.maxLength) shown.resize(c.maxLength, ' ');
    EXPECT_EQ(e.field.substr(0, shown.size()), shown) << c.what;
  }
}

TEST_F(PromptStringTest, ShorterTextIsRedrawnOverItsFormerLastCell) {
  term.AddKeys("abcdefghijkl");
  Snap(kY);
  // Delete on the first character moves the other 11 one cell left, which leaves the old l in cell
  // 12 unless it is overwritten.
  term.AddKeys(kHome + kDel);
  Snap(kY);
  term.AddKeys("\r");
  std::string text;
  PromptString(kX, kY, kPrompt, text, 12, FileNameChars);
  ASSERT_EQ(snaps.size(), 2u);
  // Thirteen cells are compared: the 12 of the field and the one after it.
  EXPECT_EQ(snaps[0].row.substr(kF - 1, 13), "abcdefghijkl ");
  EXPECT_EQ(snaps[1].row.substr(kF - 1, 13), "bcdefghijkl  ");
  EXPECT_EQ(snaps[1].attrs[kF - 1 + 11], kField) << "the freed cell is blanked in the field";
  EXPECT_EQ(snaps[1].x, kF) << "Delete leaves the cursor";
  EXPECT_EQ(text, "bcdefghijkl");
}

TEST_F(PromptStringTest, FieldIsWhiteOnMagentaWhileEditedAndLightGreyAfter) {
  console::TextAttr = kCaller;
  term.AddKeys("ab");
  Snap(kY);
  term.AddKeys("\r");
  std::string text = "x.mas";
  PromptString(kX, kY, kPrompt, text, 12, FileNameChars);
  ASSERT_EQ(snaps.size(), 1u);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(snaps[0].attrs[kF - 1 + i], kField) << "while edited, field cell " << i + 1;
  for (int c = kX; c < kF; ++c) EXPECT_EQ(Attr(c, kY), kCaller) << "prompt column " << c;
  // The 5 characters are followed by 12 - 5 = 7 blanks, so the final redraw covers the 12 cells
  // and gives each the normal colours.
  EXPECT_EQ(Cells(kF, kY, 12), "abmas       ");
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Attr(kF + i, kY), kNormal) << "field cell " << i + 1;
  EXPECT_EQ(console::TextAttr, kNormal);
  EXPECT_EQ(console::WhereX(), kF + 12) << "after the final blanks";
  EXPECT_EQ(console::WhereY(), kY);
}

TEST_F(PromptStringTest, FullFieldIsRedrawnWithOneBlankAfterIt) {
  term.AddKeys("abcdefghijkl\r");
  std::string text;
  PromptString(kX, kY, kPrompt, text, 12, FileNameChars);
  // For a full text the final redraw still writes max(12 - 12, 1) = 1 blank. It falls outside the
  // field and takes the cursor to column 24, one further than after a shorter text.
  EXPECT_EQ(Cells(kF, kY, 13), "abcdefghijkl ");
  EXPECT_EQ(Attr(kF + 12, kY), kNormal) << "the blank after the field in light grey";
  EXPECT_EQ(console::WhereX(), kF + 13);
}

// ---- PromptInteger and PromptReal -----------------------------------------------------

class PromptNumberTest : public PromptTest {
 protected:
  static constexpr int kY = 10;
  // "Zahl: " starts in column 5 and has 6 characters, so the number begins in column 11.
  static constexpr int kStart = 11;  // the cursor after the caller's question

  void SetUp() override {
    // Has to come first: it starts the console on which the question is then written.
    PromptTest::SetUp();
    console::GotoXY(5, kY);
    console::WriteText("Zahl: ");
  }

  struct Typed {
    int16_t number = 0;
    int bells = 0;
    int x = 0;
  };

  Typed Integer(const std::string& keys) {
    term.AddKeys(keys);
    Typed t;
    // No case expects -1, so a number that PromptInteger left unset would be noticed.
    t.number = -1;
    PromptInteger(t.number);
    EXPECT_TRUE(term.Exhausted()) << keys << ": keys left over";
    t.bells = term.bells;
    t.x = console::WhereX();
    return t;
  }
};

TEST_F(PromptNumberTest, IntegerEntries) {
  // Exactly the 25 characters a number may have. The digit after them is no longer stored, but it
  // is in the allowed set and the cursor is past the text, so it ends the entry without Enter; the
  // value 1e24 is then clamped to 32767.
  const std::string long25 = "1" + std::string(24, '0');
  // For the lone minus sign, the first Enter is accepted as a terminator, but "-" does not
  // convert: the error position is 2, one past the end. The bell rings and the cursor returns
  // there, so 3 is appended and the second Enter gives -3.
  struct Case {
    const char* what;
    std::string keys;
    int number;
    int bells;
    int x;  // the cursor afterwards
  } cases[] = {
      {"digits and Enter", "12\r", 12, 0, kStart + 3},
      {"a blank ends the entry like Enter", "-7 ", -7, 0, kStart + 3},
      {"plus sign", "+5\r", 5, 0, kStart + 3},
      {"leading zeros", "007\r", 7, 0, kStart + 4},
      {"Enter on an empty field rings", "\r3\r", 3, 1, kStart + 2},
      {"a leading blank moves the field", " 4\r", 4, 0, kStart + 3},
      {"two leading blanks", "  4\r", 4, 0, kStart + 4},
      {"a lone minus sign", "-\r3\r", -3, 1, kStart + 3},
      {"a comma is a point, which integers do not allow", "1,2\r", 12, 1, kStart + 3},
      {"letters ring", "1a2\r", 12, 1, kStart + 3},
      {"Enter inside the text rings", "12" + kLeft + "\r" + kRight + "\r", 12, 1, kStart + 3},
      {"cursor right past the end rings", "1" + kRight + "\r", 1, 1, kStart + 2},
      {"cursor left at the first rings", kLeft + "5\r", 5, 1, kStart + 2},
      {"another extended key rings", "5" + kUp + "\r", 5, 1, kStart + 2},
      {"Backspace on an empty field rings", "\b5\r", 5, 1, kStart + 2},
      {"Backspace at the end", "123\b\r", 12, 0, kStart + 3},
      {"Backspace inside closes up", "123" + kLeft + "\b" + kRight + "\r", 13, 0, kStart + 3},
      {"Delete under the cursor", "123" + kLeft + kLeft + kDel + kRight + "\r", 13, 0, kStart + 3},
      {"Delete past the end rings", "12" + kDel + "\r", 12, 1, kStart + 3},
      {"typing inside overwrites", "123" + kLeft + kLeft + "9" + kRight + "\r", 193, 0, kStart + 4},
      {"largest", "32767\r", 32767, 0, kStart + 6},
      {"smallest", "-32768\r", -32768, 0, kStart + 7},
      {"too large is clamped, not wrapped", "65541\r", 32767, 0, kStart + 6},
      {"too small is clamped", "-70000\r", -32768, 0, kStart + 7},
      {"a 26th digit ends the entry and is not taken", long25 + "5", 32767, 0, kStart + 26},
  };
  for (const Case& c : cases) {
    console::Start(term);
    term.bells = 0;
    // Start has replaced the state left by SetUp, so the cursor is put back where the question
    // would have ended; the expected columns count from there.
    console::GotoXY(kStart, kY);
    const Typed t = Integer(c.keys);
    EXPECT_EQ(t.number, c.number) << c.what;
    EXPECT_EQ(t.bells, c.bells) << c.what;
    EXPECT_EQ(t.x, c.x) << c.what << ": one blank after the text";
    EXPECT_EQ(console::WhereY(), kY) << c.what;
  }
}

TEST_F(PromptNumberTest, ConversionErrorPutsTheCursorOnTheCharacterWithTheBell) {
  // Conversion reads the 1 and stops at the second character, so position 2 is reported: column
  // kStart + 1. The 5 typed there overwrites the minus sign and gives "152".
  term.AddKeys("1-2\r");
  Snap(kY);
  term.AddKeys("5");
  Snap(kY);
  term.AddKeys("\r");
  Snap(kY);
  // The cursor is on the third of three characters. One step right takes it past the text, the
  // only place where Enter is accepted.
  term.AddKeys(kRight + "\r");
  int16_t number = 0;
  PromptInteger(number);
  ASSERT_EQ(snaps.size(), 3u);
  EXPECT_EQ(snaps[0].x, kStart + 1) << "on the minus sign";
  EXPECT_EQ(snaps[1].x, kStart + 2) << "5 replaced it, the cursor on the 2";
  EXPECT_EQ(snaps[1].row.substr(kStart - 1, 3), "152");
  EXPECT_EQ(snaps[2].x, kStart + 2) << "Enter inside the text does not end it";
  EXPECT_EQ(term.bells, 2);
  EXPECT_EQ(number, 152);
}

TEST_F(PromptNumberTest, BlanksBeforeANumberAreShownButNotStored) {
  console::TextAttr = kCaller;
  term.AddKeys(" ");
  Snap(kY);
  term.AddKeys(" 42\r");
  int16_t number = 0;
  PromptInteger(number);
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].x, kStart + 1) << "the first digit goes one column further";
  EXPECT_EQ(snaps[0].attrs[kStart - 1], kCaller) << "the blank is written";
  EXPECT_EQ(number, 42);
  // The question's own blank, the two typed ones, the number, the blank written by the terminator
  // and one untouched cell.
  EXPECT_EQ(Cells(5, kY, 12), "Zahl:   42  ");
  EXPECT_EQ(console::WhereX(), kStart + 5);
}

TEST_F(PromptNumberTest, EntryIsInTheCallersAttributeAndLeavesIt) {
  console::TextAttr = kCaller;
  // Cursor left stands on the 3 and Backspace removes the 2, which leaves "13" with the cursor on
  // the 3. This Enter is therefore refused with a bell, and another has to follow after cursor
  // right.
  term.AddKeys("123" + kLeft + "\b\r");  // Backspace redraws the text
  Snap(kY);
  term.AddKeys(kRight + "\r");
  int16_t number = 0;
  PromptInteger(number);
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(snaps[0].row.substr(kStart - 1, 3), "13 ") << "closed up over the former 3";
  EXPECT_EQ(number, 13);
  for (int c = kStart; c < kStart + 3; ++c) EXPECT_EQ(Attr(c, kY), kCaller) << "column " << c;
  EXPECT_EQ(console::TextAttr, kCaller);
}

// PromptReal with every number character and Enter: where a text fails to convert, or
// what it converts to.
TEST_F(PromptNumberTest, RealConversion) {
  // The comma is left out on purpose: only then does PromptReal turn a typed comma into a point,
  // as the case "1,5" expects.
  const CharSet real = Chars("\r+-.Ee", {{'0', '9'}});
  // Positions count from 1. "1.2.3" converts as far as "1.2" and fails on the second point,
  // position 4; "1E+" also gives 4, one past its end, where an exponent digit is missing.
  struct Case {
    std::string text;
    double value;  // when errorPos is 0
    int errorPos;
  } cases[] = {
      {"1.5", 1.5, 0},  {"1,5", 1.5, 0},   {".5", 0.5, 0},       {"5.", 5, 0},     {".", 0, 0},
      {"1E3", 1000, 0}, {"2e-2", 0.02, 0}, {"-1.5E+2", -150, 0}, {"+", 0, 2},      {"-", 0, 2},
      {"1E", 0, 3},     {"1E+", 0, 4},     {"1.2.3", 0, 4},      {"E5", 0, 1},     {"1-", 0, 2},
      {"--1", 0, 2},    {"1e5e", 0, 4},    {"+.", 0, 0},         {"1E999", 0, -1},  // -1: overflows
  };
  for (const Case& c : cases) {
    console::Start(term);
    term.bells = 0;
    console::GotoXY(kStart, kY);
    term.AddKeys(c.text + "\r");
    // Not the value of any case, so it cannot pass for a result.
    double value = -99;
    bool ended = false;
    try {
      // After a failed conversion PromptReal does not return but asks for another key. The script
      // has none left, so the exception leaves ended at false.
      value = PromptReal(real);
      ended = true;
    } catch (const scripted::ScriptExhausted&) {
      // a text that failed waits for more keys
    }
    if (c.errorPos > 0) {
      EXPECT_FALSE(ended) << c.text;
      EXPECT_EQ(console::WhereX(), kStart + c.errorPos - 1) << c.text << ": error position";
      EXPECT_EQ(term.bells, 1) << c.text;
    } else if (c.errorPos < 0) {
      EXPECT_TRUE(ended) << c.text;
      // Infinity is returned as a value, with no error position; PromptReal leaves limits to its
      // caller, as PromptInteger does by clamping.
      EXPECT_TRUE(std::isinf(value)) << c.text << " gave " << value;
    } else {
      EXPECT_TRUE(ended) << c.text;
      EXPECT_DOUBLE_EQ(value, c.value) << c.text;
      EXPECT_EQ(term.bells, 0) << c.text;
    }
  }
}

TEST_F(PromptNumberTest, CommaInTheSetIsATerminatorNotAPoint) {
  // With the comma in the set it is not changed to a point. It is no number character and the
  // cursor is past "12", so it ends the entry and no Enter is needed.
  term.AddKeys("12,");
  EXPECT_EQ(PromptReal(Chars(",", {{'0', '9'}})), 12);
  EXPECT_EQ(term.bells, 0);
}

}  // namespace
}  // namespace prompts
