/*
 * Drives the bar menu and the frame drawing through a scripted terminal and checks the screen
 * cells, cursor, colours and runtime errors they leave. A test writes menu files from records,
 * queues keys in `term`, calls the menu through a fixture helper and then reads the console's
 * screen image. The helpers differ in how they treat an ending: Choose expects a return with the
 * key script used up, while EndOf and ErrorOf turn a runtime error into a value. The kept menu and
 * the console outlive a single call, so SetUp starts both before each test; restarting the console
 * alone leaves the kept menu in place.
 */
#include "barmenu/barmenu.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "console/console.h"
#include "console/files.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"

namespace barmenu {
namespace {

namespace fs = std::filesystem;
using scripted::keys::kDown;
using scripted::keys::kLeft;
using scripted::keys::kUp;

using menurecord::SetEntry;

// A menu of n entries "Punkt k" at column 10, row 2k.
MenuRecord Menu(int n) {
  // Relies on a fresh record having zero rows: the row after entry n is what ends the menu.
  MenuRecord r;
  for (int k = 1; k <= n; ++k) SetEntry(r, k, 10, 2 * k, "Punkt " + std::to_string(k));
  return r;
}

// The count includes the descriptor that the directory walk itself holds open, so a single result
// means little; compare two of them.
int OpenFiles() {
  int n = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class BarMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Start(term);
    // Empties the kept menu, which would otherwise carry over from the test before and show up
    // under "leer".
    Start();
  }

  // `tail` follows the encoded records byte for byte, which gives a file whose length is not a
  // whole number of records.
  static void WriteMenu(const std::string& name, const std::vector<MenuRecord>& records,
                        const std::string& tail = "") {
    std::string bytes;
    for (const MenuRecord& r : records) {
      uint8_t buf[kRecordSize];
      EncodeRecord(r, buf);
      bytes.append(reinterpret_cast<const char*>(buf), kRecordSize);
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test reads it or counts descriptors.
    std::ofstream(name, std::ios::binary) << bytes + tail;
  }

  // The bad files, each named for what is wrong with it, and a good one.
  static void WriteBadMenus() {
    MenuRecord all81 = Menu(81);
    // With no zero row left, the menu's count reaches the number of slots and ends with 201 before
    // anything is drawn.
    for (int k = 1; k <= 81; ++k) all81.rows[k - 1] = 1;
    MenuRecord farOut = Menu(2);
    // Entry 2 is at fault, so entry 1 is drawn before the error comes.
    farOut.columns[1] = 300;
    MenuRecord negative = Menu(2);
    // A negative row is not zero, so it counts as an entry and fails when the cursor is sent
    // there.
    negative.rows[0] = -1;
    // One good record and 3 bytes more, 6969 in all: the first read succeeds and the second finds
    // no whole record. In halb.bal the first read fails already.
    WriteMenu("zukurz.bal", {Menu(2)}, "abc");
    WriteMenu("halb.bal", {}, std::string(100, '\0'));
    WriteMenu("alle81.bal", {all81});
    WriteMenu("weit.bal", {farOut});
    WriteMenu("negativ.bal", {negative});
    WriteMenu("gut.bal", {Menu(2)});
  }

  // Runs the menu with the keys; returns the choice (-1 if it was not written).
  int Choose(const std::string& keys, const std::string& name = "menu.bal") {
    term.AddKeys(keys);
    int16_t choice = -1;
    BarMenu(10, 15, name, choice);
    // A leftover key means the menu returned too early; a missing one shows up as a
    // ScriptExhausted exception instead.
    EXPECT_TRUE(term.Exhausted()) << "keys left over";
    return choice;
  }

  // How a call ends: its runtime error, or code 0 when it returns.
  console::ProgramEnd EndOf(const std::string& name, const std::string& keys = "\r") {
    term.AddKeys(keys);
    int16_t choice = 0;
    try {
      BarMenu(10, 15, name, choice);
    } catch (const console::ProgramEnd& end) {
      // Only the program's end is caught here. ScriptExhausted passes through to the caller, which
      // lets a test tell a waiting menu from a failed one.
      return end;
    }
    return {0, {}, {}};
  }

  // The runtime error a call ends with, or 0.
  int ErrorOf(const std::string& name, const std::string& keys = "\r") {
    return EndOf(name, keys).code;
  }

  std::string Row(int r) { return scripted::RowText(console::Screen(), r); }
  // Column and row count from 1 as in GotoXY, while the cells are indexed from 0 with the row
  // first.
  uint8_t Attr(int col, int row) { return console::Screen().cells[row - 1][col - 1].attr; }

  scripted::ScriptedTerminal term;
  scripted::TestFolder folder;
};

TEST_F(BarMenuTest, DrawsEntriesInTheirColoursOnTheCurrentBackground) {
  WriteMenu("menu.bal", {Menu(3)});
  console::TextBackground(1);
  EXPECT_EQ(Choose("\r"), 1);
  // Column 10 is index 9 of the row's text.
  EXPECT_EQ(Row(2).substr(9, 7), "Punkt 1");
  EXPECT_EQ(Row(6).substr(9, 7), "Punkt 3");
  // The background is the high half of the attribute: 1 * 16 + 10 = 0x1A, and with the normal
  // colour 1 * 16 + 15 = 0x1F.
  EXPECT_EQ(Attr(10, 2), 0x1A) << "entry 1 highlighted, light green on blue";
  EXPECT_EQ(Attr(10, 4), 0x1F) << "the others white on blue";
  EXPECT_EQ(console::TextAttr, 0x1F) << "no move: the normal colour is left";
  EXPECT_EQ(console::WhereX(), 10);
  EXPECT_EQ(console::WhereY(), 2);
}

TEST_F(BarMenuTest, SelectionLoopMovesWrapsAndWaitsForUpOrDown) {
  WriteMenu("menu.bal", {Menu(4)});
  struct Case {
    const char* what;
    // A std::string, since extended keys begin with a zero byte; the literals that start with one
    // need their length of 4 given, or they would be empty. In the left-key case the menu's inner
    // wait swallows the Enter and the zero of the down key, then takes its second byte as the
    // move, so the choice is 2.
    std::string keys;
    int choice;
  } cases[] = {
      {"Enter at once", "\r", 1},
      {"down", kDown + "\r", 2},
      {"down twice, up", kDown + kDown + kUp + "\r", 2},
      {"up from the first wraps to the last", kUp + "\r", 4},
      {"down from the last wraps to the first", kUp + kDown + "\r", 1},
      {"Esc, letters, space, Backspace do nothing",
       "\x1b"
       "ab 9\b\r",
       1},
      {"after left, Enter waits for up or down", kLeft + "\r" + kDown + "\r", 2},
      {"capital H alone is ignored", "H\r", 1},
      {"capital H after another extended key moves up", std::string("\0KH\r", 4), 4},
      {"capital P after F1 moves down", std::string("\0;P\r", 4), 2},
  };
  for (const Case& c : cases) {
    console::Start(term);
    EXPECT_EQ(Choose(c.keys), c.choice) << c.what;
  }
}

TEST_F(BarMenuTest, MovedHighlightLeavesItsColourAndTheCursorOnTheEntry) {
  WriteMenu("menu.bal", {Menu(3)});
  EXPECT_EQ(Choose(kDown + kDown + "\r"), 3);
  // The mask drops the background, leaving the foreground of the last redraw.
  EXPECT_EQ(console::TextAttr & 0x0F, 10);
  EXPECT_EQ(console::WhereX(), 10);
  EXPECT_EQ(console::WhereY(), 6);
  EXPECT_EQ(Attr(10, 6), 0x0A);
  // The entry left behind is redrawn in the normal colour before the next one is highlighted.
  EXPECT_EQ(Attr(10, 2), 0x0F);
}

TEST_F(BarMenuTest, OneEntryStaysHighlighted) {
  WriteMenu("menu.bal", {Menu(1)});
  // With n = 1 both wraps lead back to entry 1, which is redrawn normal and then highlighted, so
  // the order of the two redraws matters here.
  EXPECT_EQ(Choose(kDown + kUp + "\r"), 1);
  EXPECT_EQ(Attr(10, 2), 0x0A);
}

TEST_F(BarMenuTest, LastRecordOfTheFileCounts) {
  MenuRecord a = Menu(2), b = Menu(5), c;
  SetEntry(c, 1, 30, 12, "Drei");
  SetEntry(c, 2, 30, 13, "Vier");
  WriteMenu("menu.bal", {a, b, c});
  // Up from entry 1 wraps to the last entry, so the choice tells the count: 2 from the last
  // record, where 5 would mean the second one was still in use.
  EXPECT_EQ(Choose(kUp + "\r"), 2);
  EXPECT_EQ(Row(12).substr(29, 4), "Drei");
  EXPECT_EQ(Row(2).substr(9, 7), std::string(7, ' ')) << "earlier records are not drawn";
}

TEST_F(BarMenuTest, EntriesEndAtTheFirstRowZero) {
  MenuRecord r = Menu(5);
  // Starts at 7 so that entry 6 keeps its zero row and ends the menu; 999 would be a range error
  // if one of these were drawn.
  for (int k = 7; k <= 81; ++k) SetEntry(r, k, 999, 999, "Müll");  // ignored whatever it holds
  WriteMenu("menu.bal", {r});
  EXPECT_EQ(Choose(kUp + "\r"), 5);
}

TEST_F(BarMenuTest, MenuWithoutEntriesReturnsAtOnceAndClosesTheFile) {
  MenuRecord firstRowZero = Menu(4);
  // Entries 2 to 4 keep their rows, yet the count stops at the first.
  firstRowZero.rows[0] = 0;
  WriteMenu("leer0.bal", {});
  WriteMenu("ohne.bal", {firstRowZero});
  for (const char* name : {"leer0.bal", "ohne.bal"}) {
    const int files = OpenFiles();
    const console::ScreenImage before = console::Screen();
    // The empty script also proves that no key is read, since a read would throw.
    EXPECT_EQ(Choose("", name), -1) << name << ": choice not written";
    EXPECT_EQ(std::memcmp(&before, &console::Screen(), sizeof before), 0) << name;
    EXPECT_EQ(OpenFiles(), files) << name;
  }
}

// A file without records empties the kept menu even after one was loaded: nothing of the
// earlier menu is shown or chosen.
TEST_F(BarMenuTest, AFileWithoutRecordsAfterALoadedMenuHasNoEntries) {
  WriteMenu("menu.bal", {Menu(3)});
  ASSERT_EQ(Choose(kDown + "\r"), 2);
  WriteMenu("leer0.bal", {});
  console::Start(term);
  const console::ScreenImage before = console::Screen();
  // No record is read to replace the kept one, so the menu must clear its first row itself;
  // otherwise the three old entries would be drawn and the empty script would throw.
  EXPECT_EQ(Choose("", "leer0.bal"), -1) << "choice not written";
  EXPECT_EQ(std::memcmp(&before, &console::Screen(), sizeof before), 0);
}

TEST_F(BarMenuTest, FileIsClosedAfterAChoice) {
  WriteMenu("menu.bal", {Menu(2)});
  const int files = OpenFiles();
  Choose("\r");
  EXPECT_EQ(OpenFiles(), files);
}

TEST_F(BarMenuTest, LeerShowsTheKeptMenuWithoutReadingAFile) {
  WriteMenu("menu.bal", {Menu(3)});
  EXPECT_EQ(Choose(kDown + kDown + "\r"), 3);
  // With the file gone, an attempt to read it would end with runtime error 2.
  fs::remove("menu.bal");
  console::Start(term);
  // Down from entry 1 gives 2; had the highlight stayed on entry 3, it would have wrapped to 1.
  EXPECT_EQ(Choose(kDown + "\r", "leer"), 2) << "the highlight starts again on entry 1";
  EXPECT_EQ(Row(4).substr(9, 7), "Punkt 2");
}

TEST_F(BarMenuTest, LeerBeforeAnyMenuHasNoEntries) {
  EXPECT_EQ(Choose("", "leer"), -1);
}

TEST_F(BarMenuTest, OtherSpellingsOfLeerAreFileNames) {
  EXPECT_EQ(ErrorOf("LEER"), 2);
  EXPECT_EQ(ErrorOf("Leer"), 2);
}

TEST_F(BarMenuTest, EmptyEntryTextCanBeChosen) {
  MenuRecord r = Menu(3);
  // The count goes by the rows, so an empty text does not end the menu.
  SetEntry(r, 2, 10, 4, "");
  WriteMenu("menu.bal", {r});
  EXPECT_EQ(Choose(kDown + "\r"), 2);
  EXPECT_EQ(console::WhereY(), 4);
}

TEST_F(BarMenuTest, LengthByteAboveSeventyNineShowsSeventyNineCharacters) {
  MenuRecord r;
  SetEntry(r, 1, 1, 3, "");
  // Written past SetEntry to get a length its slot cannot hold: a slot is the length byte and 79
  // characters. Taking 80 would pull in the Y behind it, which the blank expected in column 80
  // rules out.
  r.texts[0][0] = 200;
  for (int i = 1; i < 80; ++i) r.texts[0][i] = 'x';
  r.texts[1][0] = 'Y';  // the byte after the slot: not part of the text
  WriteMenu("menu.bal", {r});
  Choose("\r");
  EXPECT_EQ(Row(3), std::string(79, 'x') + " ");
}

// Each way out gives back the descriptor of the menu file: a runtime error unwinds
// with the file open, and so does a script that runs out while the menu waits.
TEST_F(BarMenuTest, BadFilesEndWithTheirRuntimeErrorsAndCloseTheFile) {
  WriteBadMenus();
  // Differs from 0, a normal return, and from the runtime error codes in the table.
  constexpr int kScriptRanOut = -1;
  struct Case {
    const char* name;
    std::string keys;
    int error;
  } cases[] = {
      // The bad files fail before the first key: their scripts are empty.
      {"fehlt.bal", "", 2},  {"zukurz.bal", "", 100},
      {"halb.bal", "", 100}, {"alle81.bal", "", 201},
      {"weit.bal", "", 201}, {"negativ.bal", "", 201},
      {"gut.bal", "\r", 0},  {"gut.bal", kDown, kScriptRanOut},
  };
  for (const Case& c : cases) {
    console::Start(term);
    const int files = OpenFiles();
    int error;
    try {
      // For the last case the script ends after the move, so the menu's next key read throws while
      // the file is still open.
      error = ErrorOf(c.name, c.keys);
    } catch (const scripted::ScriptExhausted&) {
      error = kScriptRanOut;
    }
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(OpenFiles(), files) << c.name << ": a descriptor left open";
  }
}

// The report's address is that of the failing call in the bar menu: each failing place
// reports its own, the same place always the same, and a file error's line names the
// file.
TEST_F(BarMenuTest, RuntimeErrorReportsTellTheFailingPlaceAndTheFile) {
  WriteBadMenus();
  auto address = [](std::string_view report) {
    const size_t at = report.rfind(" at ");
    // Skips the four characters of " at " and keeps the rest of the report.
    return at == std::string::npos ? std::string() : std::string(report.substr(at + 4));
  };
  struct Case {
    const char* name;
    int error;
    const char* meaningHas;  // nullptr: the error is not about the file
  } cases[] = {
      {"fehlt.bal", 2, "Die Datei fehlt.bal wurde nicht gefunden."},
      // Longer than its one record: the line says it is no menu file, not that it is short.
      {"zukurz.bal", 100, "Die Datei zukurz.bal ist keine Menüdatei; ihre Länge ist kein"},
      {"alle81.bal", 201, nullptr},
      {"weit.bal", 201, nullptr},
  };
  std::vector<std::string> addresses;
  for (const Case& c : cases) {
    console::Start(term);
    const console::ProgramEnd first = EndOf(c.name, "");
    console::Start(term);
    const console::ProgramEnd again = EndOf(c.name, "");
    EXPECT_EQ(first.code, c.error) << c.name;
    EXPECT_TRUE(first.report.starts_with("Runtime error " + std::to_string(c.error) + " at "))
        << first.report;
    EXPECT_EQ(again.report, first.report) << c.name << ": the same fault twice";
    if (c.meaningHas) {
      EXPECT_NE(first.meaning.find(c.meaningHas), std::string::npos) << first.meaning;
    }
    // One address is added per case, so addresses[i] belongs to cases[i]. The two 201 cases must
    // differ as well: one fails at the count, the other at placing the cursor.
    for (size_t i = 0; i < addresses.size(); ++i)
      EXPECT_NE(address(first.report), addresses[i]) << c.name << " and " << cases[i].name;
    addresses.push_back(address(first.report));
  }
  console::Start(term);
  const console::ProgramEnd half = EndOf("halb.bal", "");
  // Index 1 is zukurz.bal, which fails at the same block read.
  EXPECT_EQ(address(half.report), addresses[1])
      << "a record too short fails at the same read whatever the file";
  // The line break stands where the menu's own text has a space: the meaning comes out wrapped.
  EXPECT_EQ(half.meaning,
            "Die Datei halb.bal ist keine Menüdatei; ihre Länge ist kein Vielfaches der\n"
            "Satzlänge von 6966 Bytes.");
}

TEST_F(BarMenuTest, TruncatedFileDrawsNothingBeforeItsError) {
  WriteMenu("zukurz.bal", {Menu(2)}, "abc");
  // The first record is good, but the menu reads to the end of the file before it draws.
  EXPECT_EQ(ErrorOf("zukurz.bal"), 100);
  EXPECT_EQ(scripted::ScreenText(console::Screen()), std::string(25, '\n'));
}

TEST_F(BarMenuTest, PositionOutsideTheWindowIsNoError) {
  MenuRecord r = Menu(2);
  // 200 lies past column 80 but within 0..255, so it passes the range check that 300 fails.
  r.columns[1] = 200;
  WriteMenu("menu.bal", {r});
  EXPECT_EQ(Choose(kDown + "\r"), 2);
}

// Random and degenerate bytes: the menu either shows or ends with a runtime error, and
// never hangs (the script has one Enter and an up key; a wait beyond it would throw).
TEST_F(BarMenuTest, GarbageFilesShowAMenuOrEndWithARuntimeError) {
  // A fixed seed repeats the same bytes from run to run, so a failing file number can be looked at
  // again.
  std::srand(7);
  std::vector<std::string> files;
  // All zeros is a menu without entries; the next two files have no zero row and end with 201.
  files.push_back(std::string(kRecordSize, '\0'));
  files.push_back(std::string(kRecordSize, '\xff'));
  files.push_back(std::string(kRecordSize * 2, '\x01'));
  for (int i = 0; i < 20; ++i) {
    std::string s(kRecordSize, '\0');
    for (char& c : s) c = static_cast<char>(std::rand() & 0xFF);
    files.push_back(s);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    std::ofstream("g.bal", std::ios::binary) << files[i];
    console::Start(term);
    // A menu without entries returns with both keys unread, so the loop at the end takes them out
    // before the next file.
    term.AddKeys(kUp + "\r");
    int16_t choice = 0;
    try {
      BarMenu(10, 15, "g.bal", choice);
    } catch (const console::ProgramEnd& end) {
      // Each file is a whole number of records long, which leaves the range error as the expected
      // failure.
      EXPECT_EQ(end.code, 201) << "file " << i;
      continue;
    } catch (const scripted::ScriptExhausted&) {
      ADD_FAILURE() << "file " << i << " waited for more keys";
    }
    while (!term.Exhausted()) console::ReadKey();
  }
}

TEST_F(BarMenuTest, FrameSidesCornersAndColours) {
  DrawFrame(1, 2, 66, 24, 186, 205, 6, 6);
  const auto& s = console::Screen();
  // The sides are drawn after the top and bottom rows and overwrite their ends.
  EXPECT_EQ(s.cells[1][0].ch, 186) << "corners hold the vertical character";
  EXPECT_EQ(s.cells[1][1].ch, 205);
  EXPECT_EQ(s.cells[1][65].ch, 186);
  EXPECT_EQ(s.cells[23][0].ch, 186);
  EXPECT_EQ(s.cells[23][65].ch, 186);
  EXPECT_EQ(s.cells[23][30].ch, 205);
  EXPECT_EQ(s.cells[10][0].ch, 186);
  EXPECT_EQ(s.cells[10][65].ch, 186);
  EXPECT_EQ(s.cells[10][30].ch, ' ') << "the inside is untouched";
  EXPECT_EQ(s.cells[1][1].attr, 0x06);
  EXPECT_EQ(console::TextAttr, 0x07);
  EXPECT_EQ(console::WhereX(), 67) << "after the last character, at (right, bottom)";
  EXPECT_EQ(console::WhereY(), 24);
}

TEST_F(BarMenuTest, FrameColoursLeaveTheForegroundAtSevenAndKeepTheBackground) {
  console::TextBackground(1);
  DrawFrame(5, 5, 10, 10, 'v', 'h', 14, 20);
  // This cell is row 5, column 7, on the top edge. Colour 20 is 16 + 4: blink 0x80, background
  // 0x10 and foreground 4 make 0x94.
  EXPECT_EQ(console::Screen().cells[4][6].attr, 0x94) << "above 15: modulo 16 with blink";
  EXPECT_EQ(console::Screen().cells[6][4].attr, 0x1E);
  EXPECT_EQ(console::TextAttr, 0x17);
}

// Each direction has its own loop, and a reversed pair leaves that loop empty: with left 5 and
// right 2 no horizontal is written, but both columns are still drawn.
TEST_F(BarMenuTest, DegenerateFrames) {
  struct Case {
    const char* what;
    int left, top, right, bottom;
    std::vector<std::string> rows;  // rows 1..4, columns 1..6
  } cases[] = {
      {"single column", 3, 1, 3, 3, {"  v   ", "  v   ", "  v   ", "      "}},
      {"single row", 2, 2, 5, 2, {"      ", " vhhv ", "      ", "      "}},
      {"left greater than right", 5, 1, 2, 3, {" v  v ", " v  v ", " v  v ", "      "}},
      {"top greater than bottom", 2, 3, 5, 1, {" hhhh ", "      ", " hhhh ", "      "}},
  };
  for (const Case& c : cases) {
    console::Start(term);
    DrawFrame(c.left, c.top, c.right, c.bottom, 'v', 'h', 7, 7);
    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(Row(r + 1).substr(0, 6), c.rows[r]) << c.what << " row " << r + 1;
  }
}

TEST_F(BarMenuTest, FrameInTheBottomRightCornerScrollsTheScreen) {
  DrawFrame(1, 1, 80, 25, 'v', 'h', 7, 7);
  EXPECT_EQ(Row(25), std::string(80, ' ')) << "the frame moved up: its bottom row is gone";
  // Writing in column 80 of row 25 scrolls, and that happens twice: once at the end of the
  // horizontals and once at the end of the verticals. The bottom edge thus moves from row 25 to 24
  // and then to 23, having received its side characters in between.
  EXPECT_EQ(Row(23).substr(1, 78), std::string(78, 'h'));
}

TEST_F(BarMenuTest, FrameOutsideAByteIsARangeError) {
  // The order is left, top, right, bottom, vertical colour, horizontal colour, with one value out
  // of range in each set. Some fail midway: with right at 256 the columns before it are written
  // first.
  for (auto args :
       {std::array<int, 6>{1, 1, 256, 5, 7, 7}, std::array<int, 6>{1, -1, 5, 5, 7, 7},
        std::array<int, 6>{1, 1, 5, 5, 256, 7}, std::array<int, 6>{1, 1, 5, 5, 7, -3}}) {
    console::Start(term);
    try {
      DrawFrame(args[0], args[1], args[2], args[3], 'v', 'h', args[4], args[5]);
      ADD_FAILURE() << "no error";
    } catch (const console::ProgramEnd& end) {
      EXPECT_EQ(end.code, 201);
    }
  }
}

}  // namespace
}  // namespace barmenu
