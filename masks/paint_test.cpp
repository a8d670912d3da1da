#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/program.h"
#include "masks/masks.h"
#include "terminal/scripted/scripted_terminal.h"

namespace masks {
namespace {

using console::ScreenCell;
using scripted::keys::kDel;
using scripted::keys::kDown;
using scripted::keys::kEnd;
using scripted::keys::kEnter;
using scripted::keys::kF1;
using scripted::keys::kHome;
using scripted::keys::kLeft;
using scripted::keys::kRight;
using scripted::keys::kUp;

// The explicit length is needed: the first byte is zero, so building the string from the bare
// literal would give an empty one. PaintMask reads that zero as the mark of an extended key and
// takes the next byte as its scan code.
const std::string kIns("\0R", 2);
const std::string kF2("\0<", 2);
const std::string kBackspace("\b");

// Gives an empty string for n = 0, which To relies on for row 1 and column 1.
std::string Times(int n, const std::string& keys) {
  std::string out;
  for (int i = 0; i < n; ++i) out += keys;
  return out;
}

// Keys that bring the cursor from (1, 1) to (col, row) with cursor right and Enter only,
// so the last extended key is cursor right (or none for column 1).
std::string To(int col, int row) {
  // Enter comes first because it also sets the column to 1 and would undo earlier moves to the
  // right. To(7, 12) is eleven Enters, then six cursor rights.
  return Times(row - 1, kEnter) + Times(col - 1, kRight);
}

// What the painting loop shows while it waits for F1: the position display and the
// console cursor.
struct Seen {
  std::string display;
  int col = 0;
  int row = 0;
};

// Googletest builds a new fixture object for each test, so the terminal's queue and counters do
// not carry over from one test to the next. Within a test they do, across repeated calls of Paint.
class PaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The console has to be started before CheckVideoMode, which examines its text mode;
    // ScreenMemory is valid only after that check.
    console::Start(term);
    CheckVideoMode();
  }

  // Paints with `keys` after the key that ends the introduction, then F1. What the loop
  // showed just before F1 is returned; F1 moves nothing, so it is where painting ended.
  Seen Paint(const std::string& keys, char mode = 'n') {
    Seen seen;
    // The introduction takes exactly one byte. An extended key here would leave its scan code
    // behind for the painting loop to read as a typed character.
    term.AddKeys(" ");
    term.AddKeys(keys);
    // Queued behind the keys, so it sees the screen after they have taken effect but before F1
    // makes PaintMask blank the status row. The display is 22 characters wide: 16 for
    // "(Spalte,Zeile)=(", two for each number, the comma and the closing parenthesis.
    term.AddAction([&] {
      seen.display = scripted::RowText(console::Screen(), 25).substr(0, 22);
      seen.col = console::WhereX();
      seen.row = console::WhereY();
    });
    term.AddKeys(kF1);
    PaintMask(mode);
    // Catches keys that were grouped differently than the test meant, for example a loop that
    // ended early and never read the rest.
    EXPECT_TRUE(term.Exhausted()) << "keys left over";
    return seen;
  }

  // Takes the 1-based column and row of the console and returns the live cell, so character and
  // attribute can both be checked. The array is indexed row first, hence the swapped order.
  static ScreenCell& At(int col, int row) { return console::Screen().cells[row - 1][col - 1]; }
  static std::string Row(int row) { return scripted::RowText(console::Screen(), row); }
  // The character bytes of rows 1..24, row after row, for comparing whole pictures.
  static std::string Painted() {
    // Row 25 is left out because it is the status row, not part of the drawing area. The result
    // has 24 * 80 = 1920 bytes, with the cell (col, row) at index (row - 1) * 80 + (col - 1).
    std::string out;
    for (int row = 1; row <= 24; ++row)
      for (int col = 1; col <= 80; ++col) out += static_cast<char>(At(col, row).ch);
    return out;
  }

  // A mask file whose row 3 reads "ABCDEFGH", dots, "YZ", each cell's attribute its
  // column number, so every shifted cell shows where it came from; rows 2 and 4 and
  // row 25 hold text of their own.
  static ScreenImage ShiftMask() {
    ScreenImage image;
    for (auto& row : image.cells)
      for (auto& c : row) c = {' ', 7};
    // 8 letters, 70 dots and 2 letters fill the 80 columns exactly. The distinct letters at both
    // ends show which cell a shift dropped.
    const std::string row3 = "ABCDEFGH" + std::string(70, '.') + "YZ";
    for (int c = 1; c <= 80; ++c) image.cells[2][c - 1] = {uint8_t(row3[c - 1]), uint8_t(c)};
    for (int c = 1; c <= 80; ++c) {
      image.cells[1][c - 1] = {'2', 0x1E};
      image.cells[3][c - 1] = {'4', 0x1E};
      image.cells[24][c - 1] = {'S', 0x4F};
    }
    return image;
  }

  static void WriteMask(const std::string& name, const ScreenImage& image) {
    // Binary mode matters: the attributes of ShiftMask include the byte 10, which a text stream
    // may expand on some platforms. The temporary stream closes at the end of the statement, so
    // the file is complete before PaintMask loads it.
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(&image), sizeof image);
  }

  scripted::ScriptedTerminal term;
  scripted::TestFolder folder;
};

TEST_F(PaintTest, IntroductionPageShowsItsEighteenLinesUntilOneKey) {
  std::string page;
  int col = 0, row = 0;
  uint8_t umlaut = 0;
  term.AddAction([&] {
    page = scripted::ScreenText(console::Screen());
    // Read from the cell itself, because the page text compared below holds the umlaut already
    // converted from its screen byte.
    umlaut = At(6, 2).ch;
    col = console::WhereX();
    row = console::WhereY();
  });
  term.AddKeys(" " + kF1);
  PaintMask('n');
  EXPECT_EQ(page, R"(======================================================
Sie können nun den Bildschirm-Inhalt durch "Malen" mit
Hilfe der Tasten oder Alt-Codes und Cursorbewegungen
erstellen.

Der Zeichenbereich: Spalten [1..80], Zeilen [1..24]
======================================================

Hinweis zur "Schnellzeichnung":

 1) Mit Cursortaste Richtung bestimmen
 2) # eingeben      (nicht sichtbar)
 3) Anzahl eingeben (nicht sichtbar)
 4) Zeichen eingeben

======================================================
Zeichnung beenden mit der F1-Taste!
======================================================







)");
  EXPECT_EQ(umlaut, 0x94) << "the umlaut as its code page 437 byte";
  EXPECT_EQ(col, 1);
  EXPECT_EQ(row, 19) << "each row is followed by a line end";
}

TEST_F(PaintTest, PaintingStartsOnAClearedScreenWithHintAndPosition) {
  std::string screen;
  term.AddKeys(" ");
  term.AddAction([&] { screen = scripted::ScreenText(console::Screen()); });
  term.AddKeys(kF1);
  PaintMask('n');
  EXPECT_EQ(screen, std::string(24, '\n') +
                        "(Spalte,Zeile)=( 1, 1)                      Ende der Zeichnung --> "
                        "F1-Taste\n");
  // The 24 empty rows contribute one line end each, and 44 columns precede the hint in row 25.
  EXPECT_EQ(screen.find("Ende"), 24 + 44u) << "the hint starts in column 45";
}

TEST_F(PaintTest, TypedLettersLandAtTheCursorAndAdvanceIt) {
  const Seen seen = Paint("AB");
  EXPECT_EQ(Row(1).substr(0, 3), "AB ");
  EXPECT_EQ(seen.display, "(Spalte,Zeile)=( 3, 1)");
  EXPECT_EQ(seen.col, 3);
  EXPECT_EQ(seen.row, 1);
}

TEST_F(PaintTest, CursorKeysMoveWithinTheDrawingAreaAndRefuseToLeaveIt) {
  struct Case {
    const char* name;
    std::string keys;
    int col, row;
  };
  // A refused key must restore the whole position, not just the coordinate that went too far.
  // Enter in row 24 shows this: from (2, 24) it aims at (1, 25), and the expected column is 2
  // again, not 1.
  const Case cases[] = {
      {"up in row 1", kUp, 1, 1},
      {"left in column 1", kLeft, 1, 1},
      {"right, down, left, up", kRight + kDown + kDown + kLeft + kUp, 1, 2},
      {"down to row 24", Times(23, kDown), 1, 24},
      {"down in row 24", Times(24, kDown), 1, 24},
      {"Enter to row 24", Times(23, kEnter), 1, 24},
      {"Enter in row 24", Times(23, kEnter) + kRight + kEnter, 2, 24},
      {"Enter goes to column 1 of the next row", kRight + kRight + kEnter, 1, 2},
      {"right to column 80", Times(79, kRight), 80, 1},
      {"right in column 80", Times(80, kRight), 80, 1},
      {"End", kDown + kEnd, 80, 2},
      {"End, then right", kEnd + kRight, 80, 1},
      {"Home", kEnd + kDown + kHome, 1, 2},
      {"Backspace in column 1", kBackspace, 1, 1},
      {"other extended keys stay", kRight + kF2 + kIns + kDel, 2, 1},
      {"a refused move keeps the position", To(7, 12) + kEnd + kRight + kHome, 1, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Start(term);
    const Seen seen = Paint(c.keys);
    EXPECT_EQ(seen.col, c.col);
    EXPECT_EQ(seen.row, c.row);
  }
}

TEST_F(PaintTest, PositionDisplayRightAlignsBothNumbers) {
  const std::pair<std::string, std::string> cases[] = {
      {To(7, 12), "(Spalte,Zeile)=( 7,12)"},
      {kEnd, "(Spalte,Zeile)=(80, 1)"},
      {Times(23, kDown) + kEnd, "(Spalte,Zeile)=(80,24)"},
  };
  for (const auto& [keys, display] : cases) {
    console::Start(term);
    EXPECT_EQ(Paint(keys).display, display);
  }
}

TEST_F(PaintTest, ColumnEightyTakesNoTypedCharacterButQuickDrawingReachesIt) {
  Seen seen = Paint(kEnd + "X");
  EXPECT_EQ(At(80, 1).ch, ' ');
  EXPECT_EQ(seen.col, 80);

  console::Start(term);
  // End is then the last extended key, and it is no drawing direction. The single step therefore
  // stays in column 80 and is not refused, while a typed character is turned away there.
  seen = Paint(kEnd + "#1X");
  EXPECT_EQ(At(80, 1).ch, 'X');
  EXPECT_EQ(seen.col, 80);

  console::Start(term);
  seen = Paint(To(79, 1) + "XY");
  EXPECT_EQ(Row(1).substr(78), "X ") << "column 79 takes one, column 80 ignores the next";
  EXPECT_EQ(seen.col, 80);
}

TEST_F(PaintTest, ShiftsMoveWholeCellsWithinTheRowAndBlankOnlyTheCharacter) {
  const std::string dots(70, '.');
  // Insert opens a cell at `col`; Backspace and Delete take the cell at `col` out.
  enum Kind { kNone, kInsert, kRemove };
  struct Case {
    const char* name;
    std::string keys;  // from (1, 3)
    std::string row3;
    Kind kind;
    int col;
    int cursor;
  };
  // Each expected row is 80 characters long, so a lost or doubled cell shows up. Backspace removes
  // the cell left of the cursor: from column 5 it takes out the D in column 4 and leaves the
  // cursor there. In column 1 it removes nothing, and the move to column 0 is refused.
  const Case cases[] = {
      {"Backspace in column 5", Times(4, kRight) + kBackspace, "ABCEFGH" + dots + "YZ ", kRemove, 4,
       4},
      {"Backspace in column 1", kBackspace, "ABCDEFGH" + dots + "YZ", kNone, 0, 1},
      {"Backspace in column 80", kEnd + kBackspace, "ABCDEFGH" + dots + "Z ", kRemove, 79, 79},
      {"Delete in column 2", kRight + kDel, "ACDEFGH" + dots + "YZ ", kRemove, 2, 2},
      {"Delete in column 80", kEnd + kDel, "ABCDEFGH" + dots + "Y ", kRemove, 80, 80},
      {"Insert in column 2", kRight + kIns, "A BCDEFGH" + dots + "Y", kInsert, 2, 2},
      {"Insert in column 79", kEnd + kLeft + kIns, "ABCDEFGH" + dots + " Y", kInsert, 79, 79},
      {"Insert in column 80", kEnd + kIns, "ABCDEFGH" + dots + "Y ", kInsert, 80, 80},
  };
  const ScreenImage mask = ShiftMask();
  WriteMask("shift.mas", mask);
  MaskName = "shift.mas";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Start(term);
    CheckVideoMode();
    // Set after CheckVideoMode, since MaskName starts out empty from that step.
    MaskName = "shift.mas";
    const Seen seen = Paint(kEnter + kEnter + c.keys, 'j');
    EXPECT_EQ(Row(3), c.row3);
    EXPECT_EQ(seen.col, c.cursor);
    EXPECT_EQ(seen.row, 3);
    for (int col = 1; col <= 80; ++col) {
      // The column the cell's attribute came from.
      int from = col;
      // Removing column 4 puts attribute 5 into column 4 and so on up to attribute 80 in column
      // 79. Column 80 has no right neighbour and keeps its own 80, so that value appears twice.
      if (c.kind == kRemove && col >= c.col) from = col == 80 ? 80 : col + 1;
      // Strictly greater, because the opened cell keeps its attribute. Inserting at column 2
      // leaves attribute 2 in columns 2 and 3, and column 80 ends with 79.
      if (c.kind == kInsert && col > c.col) from = col - 1;
      EXPECT_EQ(At(col, 3).attr, from) << "column " << col;
    }
    EXPECT_EQ(Row(2), std::string(80, '2'));
    EXPECT_EQ(Row(4), std::string(80, '4'));
  }
}

TEST_F(PaintTest, QuickDrawingRepeatsTheFillCharacterAlongTheLastCursorKey) {
  struct Mark {
    int col, row;
    char ch;
  };
  struct Case {
    const char* name;
    std::string keys;
    std::vector<Mark> drawn;  // every cell of rows 1..24 that is not blank
    int col, row;
  };
  // A run that stays inside the area leaves the cursor one step past the last cell drawn; one that
  // steps outside returns it to where "#" was typed. Count 5 from column 79 fills 79 and 80, is
  // stopped at 81 and ends at 79 again. With no direction, as after Home or End, all repeats hit
  // the same cell.
  const Case cases[] = {
      {"right from column 10 of row 5",
       To(10, 5) + "#3*",
       {{10, 5, '*'}, {11, 5, '*'}, {12, 5, '*'}},
       13,
       5},
      {"right from column 79, count 5", To(79, 1) + "#5*", {{79, 1, '*'}, {80, 1, '*'}}, 79, 1},
      {"down from row 23, count 3", Times(22, kDown) + "#3*", {{1, 23, '*'}, {1, 24, '*'}}, 1, 23},
      {"up to row 1 and past it",
       Times(3, kDown) + kUp + "#9*",
       {{1, 3, '*'}, {1, 2, '*'}, {1, 1, '*'}},
       1,
       3},
      {"left", Times(5, kRight) + kLeft + "#3*", {{5, 1, '*'}, {4, 1, '*'}, {3, 1, '*'}}, 2, 1},
      {"before any cursor key", "#9*", {{1, 1, '*'}}, 1, 1},
      {"before any cursor key, after typing",
       "AB#3*",
       {{1, 1, 'A'}, {2, 1, 'B'}, {3, 1, '*'}},
       3,
       1},
      {"after Home", To(4, 2) + kHome + "#3*", {{1, 2, '*'}}, 1, 2},
      {"after End", kEnd + "#3*", {{80, 1, '*'}}, 80, 1},
      {"after Delete", kRight + kDel + "#2*", {{2, 1, '*'}}, 2, 1},
      {"bytes before the digit are dropped, 0 among them",
       kRight + "#x0 2*",
       {{2, 1, '*'}, {3, 1, '*'}},
       4,
       1},
      {"the fill character may be # itself",
       kRight + "#2##1#",
       {{2, 1, '#'}, {3, 1, '#'}, {4, 1, '#'}},
       5,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Start(term);
    const Seen seen = Paint(c.keys);
    // Comparing the whole area also catches stray characters, such as a visible "#" or count
    // digit.
    std::string want(24 * 80, ' ');
    for (const Mark& m : c.drawn) want[(m.row - 1) * 80 + (m.col - 1)] = m.ch;
    EXPECT_EQ(Painted(), want);
    EXPECT_EQ(seen.col, c.col);
    EXPECT_EQ(seen.row, c.row);
  }
}

TEST_F(PaintTest, ControlBytesKeepTheConsoleMeaningAndLeaveNoCharacter) {
  struct Case {
    const char* name;
    std::string keys;
    int bells;
    int col, row;  // the position after the keys
  };
  // Bytes 8 and 13 appear only as fill characters, because typed directly they act as Backspace
  // and Enter. Three fills from column 3 move the position to column 6 even though nothing is
  // drawn. In row 24 the direction is down, so the first step is refused and the position stays at
  // (1, 24).
  const Case cases[] = {
      {"typed 7", To(3, 5) + "\a", 1, 4, 5},
      {"typed 10", To(3, 5) + "\n", 0, 4, 5},
      {"fill 7", To(3, 5) + "#3\a", 3, 6, 5},
      {"fill 8", To(3, 5) + "#3\b", 0, 6, 5},
      {"fill 10", To(3, 5) + "#3\n", 0, 6, 5},
      {"fill 13", To(3, 5) + "#3\r", 0, 6, 5},
      {"fill 10 in row 24", Times(23, kDown) + "#3\n", 0, 1, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Start(term);
    // The terminal is shared by the cases, so bells rung by an earlier one would otherwise be
    // counted again.
    term.bells = 0;
    // A letter afterwards shows that the next character goes to the painting position,
    // wherever the control byte moved the console's cursor.
    const Seen seen = Paint(c.keys + "X");
    EXPECT_EQ(term.bells, c.bells);
    EXPECT_EQ(seen.col, c.col + 1);
    EXPECT_EQ(seen.row, c.row);
    std::string want(24 * 80, ' ');
    want[(c.row - 1) * 80 + (c.col - 1)] = 'X';
    EXPECT_EQ(Painted(), want);
  }
}

TEST_F(PaintTest, NothingPaintedScrollsTheScreenOrReachesRowTwentyFive) {
  // Column 80 of row 24 written by quick drawing, with a line feed as fill there too.
  Paint("A" + Times(23, kDown) + kEnd + "#1*" + "#1\n");
  // A scroll would have carried this letter off the top row.
  EXPECT_EQ(At(1, 1).ch, 'A');
  EXPECT_EQ(At(80, 24).ch, '*');
  EXPECT_EQ(term.scrollMoves, 0);
}

TEST_F(PaintTest, ChangeModeLoadsMaskNameForJAndCapitalJOnly) {
  ScreenImage mask = ShiftMask();
  WriteMask("alt.mas", mask);
  // The zero byte stands for a mode that is no letter at all; like the others outside 'j' and 'J'
  // it must start from a cleared screen.
  const std::pair<char, bool> cases[] = {{'j', true},  {'J', true},  {'n', false},
                                         {'N', false}, {'x', false}, {'\0', false}};
  for (const auto& [mode, loads] : cases) {
    SCOPED_TRACE(std::string("mode ") + mode);
    console::Start(term);
    CheckVideoMode();
    MaskName = "alt.mas";
    Paint("", mode);
    EXPECT_EQ(Row(2), std::string(80, loads ? '2' : ' '));
    // This cell tells the two starts apart even after F1, since the final blanking stops at column
    // 79.
    EXPECT_EQ(At(80, 25).ch, loads ? 'S' : ' ') << "column 80 of row 25 as after the start";
    EXPECT_EQ(At(80, 25).attr, loads ? 0x4F : 7);
  }
}

// The workshop checks the mask before it paints over it; one that has gone by the time
// painting starts ends the program with the open's runtime error, before any key is
// painted on a cleared screen that F1 would save in the mask's place.
TEST_F(PaintTest, ChangeModeWithAMaskThatCannotBeOpenedEndsWithItsRuntimeError) {
  struct Case {
    const char* name;
    std::function<void()> make;
    int error;
    const char* meaning;
  };
  const Case cases[] = {
      {"gone", [] {}, 2, "Die Datei alt.mas wurde nicht gefunden."},
      {"a folder now", [] { std::filesystem::create_directory("alt.mas"); }, 5,
       "Der Zugriff auf alt.mas wurde verweigert."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("alt.mas");
    c.make();
    console::Start(term);
    CheckVideoMode();
    MaskName = "alt.mas";
    term.AddKeys(" Q" + kF1);
    console::ProgramEnd end{0, {}, {}};
    try {
      PaintMask('j');
      ADD_FAILURE() << "painting went on";
    } catch (const console::ProgramEnd& e) {
      end = e;
    }
    EXPECT_EQ(end.code, c.error);
    EXPECT_TRUE(end.report.starts_with("Runtime error " + std::to_string(c.error) + " at "))
        << end.report;
    EXPECT_EQ(end.meaning, c.meaning);
    EXPECT_EQ(At(1, 1).ch, ' ') << "nothing painted";
    EXPECT_FALSE(term.signalKeysAsInput) << "Ctrl-C is a signal again on the way out";
    // The keys meant for painting are still to be read.
    terminal::Event e;
    ASSERT_TRUE(term.WaitEvent(e, 0));
    EXPECT_EQ(e.bytes[0], 'Q');
    while (term.WaitEvent(e, 0)) {
    }
  }
}

TEST_F(PaintTest, IntroductionPageTakesAWholeExtendedKey) {
  // Each key's scan code is a letter or sign that would otherwise be painted at (1, 1).
  for (const std::string& key : {kDown, kUp, kRight, kEnd, kF2, kF1}) {
    SCOPED_TRACE("scan code " + std::to_string(static_cast<unsigned char>(key[1])));
    console::Start(term);
    Seen seen;
    term.AddKeys(key);
    term.AddAction([&] {
      seen.display = scripted::RowText(console::Screen(), 25).substr(0, 22);
      seen.col = console::WhereX();
    });
    term.AddKeys(kF1);
    PaintMask('n');
    EXPECT_TRUE(term.Exhausted());
    EXPECT_EQ(Row(1), std::string(80, ' '));
    EXPECT_EQ(seen.display, "(Spalte,Zeile)=( 1, 1)");
    EXPECT_EQ(seen.col, 1);
  }
}

// Ctrl-C, Ctrl-Z and Ctrl-\ reach the editor as keys, from its introduction page to its
// end, and are painted like any other byte; after it they are the terminal's signals again.
TEST_F(PaintTest, SignalKeysArePaintedWhileTheEditorRuns) {
  bool onAtIntroduction = false;
  bool onWhilePainting = false;
  term.AddAction([&] { onAtIntroduction = term.signalKeysAsInput; });
  term.AddKeys("\x03");  // Ctrl-C ends the introduction page as any key does
  term.AddKeys("\x03\x1a\x1c");
  term.AddAction([&] { onWhilePainting = term.signalKeysAsInput; });
  term.AddKeys(kF1);
  EXPECT_FALSE(term.signalKeysAsInput);
  PaintMask('n');
  EXPECT_TRUE(onAtIntroduction);
  EXPECT_TRUE(onWhilePainting);
  EXPECT_FALSE(term.signalKeysAsInput);
  EXPECT_EQ(At(1, 1).ch, 3);
  EXPECT_EQ(At(2, 1).ch, 26);
  EXPECT_EQ(At(3, 1).ch, 28);
  EXPECT_EQ(Row(1).substr(0, 9), "♥→∟") << "their code page 437 glyphs";
}

TEST_F(PaintTest, FOneLeavesRowTwentyFiveBlankInTheCallersAttribute) {
  const ScreenImage mask = ShiftMask();
  WriteMask("alt.mas", mask);
  MaskName = "alt.mas";
  console::TextColor(14);
  // Yellow on blue gives 1 * 16 + 14 = 0x1E. The mask has attribute 7 in row 1 and 0x4F in row 25,
  // so finding 0x1E there proves that the editor wrote those cells.
  console::TextBackground(1);
  Paint("A", 'j');
  for (int col = 1; col <= 79; ++col) {
    EXPECT_EQ(At(col, 25).ch, ' ') << "column " << col;
    EXPECT_EQ(At(col, 25).attr, 0x1E) << "column " << col;
  }
  EXPECT_EQ(At(80, 25).ch, 'S') << "the loaded mask's last cell stays";
  EXPECT_EQ(At(80, 25).attr, 0x4F);
  EXPECT_EQ(At(1, 1).ch, 'A');
  EXPECT_EQ(At(1, 1).attr, 0x1E) << "drawn in the attribute current at the call";
  EXPECT_EQ(console::TextAttr, 0x1E) << "the editor never sets a colour";
  EXPECT_EQ(console::WhereX(), 80);
  EXPECT_EQ(console::WhereY(), 25);
  EXPECT_EQ(term.scrollMoves, 0);
}

TEST_F(PaintTest, EachCallStartsAtTheTopLeftWithNoDirection) {
  Paint(To(5, 5) + "#1*");
  EXPECT_EQ(At(5, 5).ch, '*');
  // A second call: quick drawing has no direction yet, and the cursor starts at (1, 1).
  const Seen seen = Paint("#3+");
  EXPECT_EQ(At(1, 1).ch, '+');
  EXPECT_EQ(At(2, 1).ch, ' ');
  EXPECT_EQ(seen.col, 1);
  EXPECT_EQ(seen.row, 1);
}

}  // namespace
}  // namespace masks
