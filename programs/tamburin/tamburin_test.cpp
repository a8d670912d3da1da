/*
 * Runs the menu program on a scripted terminal and checks what it leaves on the console screen.
 * WriteMenu puts the menu file into the current folder, the keys are queued in term, and only then
 * is the program started. Where it would wait for more keys, RunUntilWait lets the script run out
 * and the screen is examined as it stood at that wait. Tests in which the program ends by itself
 * call RunProgram directly and check its return value.
 */
#include "programs/tamburin/tamburin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "barmenu/barmenu.h"
#include "console/console.h"
#include "console/files.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"

namespace tamburin {
namespace {

namespace fs = std::filesystem;
using scripted::keys::kDown;
using scripted::keys::kUp;

class TamburinTest : public ::testing::Test {
 protected:
  // A menu of `n` entries "Eintrag k" from row 6 down, column 10.
  static void WriteMenu(int n) {
    barmenu::MenuRecord r;
    for (int k = 0; k < n; ++k) {
      menurecord::SetEntry(r, k + 1, 10, 6 + k, "Eintrag " + std::to_string(k + 1));
    }
    uint8_t bytes[barmenu::kRecordSize];
    menurecord::EncodeRecord(r, bytes);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program opens it.
    std::ofstream("tamburin.bal", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }

  // Runs the program until the script runs out; the screen then shows the wait.
  void RunUntilWait(const std::string& keys) {
    term.AddKeys(keys);
    EXPECT_THROW(console::RunProgram(term, tamburin::Run), scripted::ScriptExhausted);
  }

  std::string Row(int r) { return scripted::RowText(console::Screen(), r); }
  // The cells of row r from column col on, n of them, as UTF-8.
  std::string Cells(int r, int col, int n) {
    console::ScreenImage one{};
    // Copied to the start of an otherwise empty row, so that RowText converts just these n cells.
    for (int c = 0; c < n; ++c) one.cells[0][c] = console::Screen().cells[r - 1][col - 1 + c];
    // An umlaut or arrow takes several bytes in UTF-8, so the first n bytes could cut one in half.
    // Dropping the 80 - n unused cells from the end, 45 for n = 35, relies on each of them giving
    // one byte.
    return scripted::RowText(one, 1).substr(0, scripted::RowText(one, 1).size() - (80 - n));
  }
  uint8_t Attr(int col, int row) { return console::Screen().cells[row - 1][col - 1].attr; }

  void ExpectMenuScreen() {
    const auto& s = console::Screen();
    // The direct indices count from 0, so [1][0] is row 2, column 1; Attr and Cells count from 1.
    EXPECT_EQ(s.cells[1][0].ch, 186);
    EXPECT_EQ(s.cells[1][1].ch, 205);
    EXPECT_EQ(s.cells[23][65].ch, 186);
    EXPECT_EQ(s.cells[1][0].attr, 0x06) << "brown frame";
    EXPECT_EQ(Cells(4, 8, 51), "LESEN VON DOKUMENTATIONEN    3.10.92 Textmodus-Kurs");
    EXPECT_EQ(Attr(8, 4), 0x07) << "title in light grey";
    EXPECT_EQ(Cells(22, 4, 35), "Menüpunkt auswählen mit ↑ ↓ und <─┘");
    EXPECT_EQ(Attr(4, 22), 0x07);
    EXPECT_EQ(Cells(6, 10, 9), "Eintrag 1");
    EXPECT_EQ(Attr(10, 6), 0x04) << "entry 1 highlighted in red";
    EXPECT_EQ(Attr(10, 7), 0x03) << "the others cyan";
  }

  scripted::ScriptedTerminal term;
  scripted::TestFolder folder;
};

TEST_F(TamburinTest, MenuScreenHasFrameTitleHintAndMenu) {
  WriteMenu(7);
  RunUntilWait("");
  ExpectMenuScreen();
}

TEST_F(TamburinTest, ChosenDocumentFillsTheScreenAndEscBringsTheMenuBack) {
  WriteMenu(7);
  std::ofstream("bild_u.dok") << "Masken\r\n";
  RunUntilWait(kDown + kDown + "\r");
  EXPECT_EQ(Row(24).substr(0, 6), "Masken");
  EXPECT_EQ(Attr(1, 1), 0x1F);
  // This run starts the program afresh with the highlight on entry 1, so the keys that choose
  // entry 3 are needed again before Esc.
  RunUntilWait(kDown + kDown + "\r\x1b");
  ExpectMenuScreen();
}

TEST_F(TamburinTest, EveryEntryOpensItsDocument) {
  WriteMenu(7);
  // In the order of the menu entries. The seventh entry leaves the program and has a test of its
  // own.
  const char* names[] = {"ino_u.dok",  "balk_u.dok", "bild_u.dok",
                         "maus_u.dok", "hilf_u.dok", "a1-32.asc"};
  for (int k = 0; k < 6; ++k) {
    std::string keys;
    for (int i = 0; i < k; ++i) keys += kDown;
    RunUntilWait(keys + "\r");
    // "TEXTDATEI <" is 11 characters long; for k = 0 the first 20 characters are compared.
    EXPECT_EQ(Row(1).substr(0, 11 + strlen(names[k])), std::string("TEXTDATEI <") + names[k]) << k;
  }
}

TEST_F(TamburinTest, ExitEntryEndsWithAClearedScreenInLightGrey) {
  WriteMenu(7);
  // Up on entry 1 wraps round to the last entry, here number 7.
  term.AddKeys(kUp + "\r");
  EXPECT_EQ(console::RunProgram(term, tamburin::Run), 0);
  EXPECT_EQ(scripted::ScreenText(console::Screen()), std::string(25, '\n'));
  EXPECT_EQ(console::TextAttr, 0x07);
  EXPECT_EQ(Attr(40, 12), 0x07);
}

TEST_F(TamburinTest, EntriesBeyondTheExitShowTheMenuAgain) {
  WriteMenu(9);
  RunUntilWait(kUp + "\r");
  ExpectMenuScreen();
}

TEST_F(TamburinTest, MissingDocumentShowsTheMessageThenTheMenu) {
  WriteMenu(7);
  RunUntilWait(std::string("\r") + "x");
  ExpectMenuScreen();
}

TEST_F(TamburinTest, MissingMenuFileEndsWithRuntimeErrorTwoAfterTheScreenIsDrawn) {
  console::ProgramEnd end{0, {}, {}};
  EXPECT_EQ(console::RunProgram(term, tamburin::Run, {}, &end), 2);
  EXPECT_TRUE(end.report.starts_with("Runtime error 2 at ")) << end.report;
  EXPECT_EQ(end.meaning, "Die Datei tamburin.bal wurde nicht gefunden.");
  // The frame's presence shows that it is drawn before the menu file is opened.
  EXPECT_EQ(console::Screen().cells[1][0].ch, 186);
}

TEST_F(TamburinTest, MenuWithoutEntriesEndsWithAMessage) {
  // Creates the file with no bytes in it: unlike a missing file, this ends with a message and
  // status 0.
  std::ofstream("tamburin.bal");
  term.AddKeys("x");
  EXPECT_EQ(console::RunProgram(term, tamburin::Run), 0);
  EXPECT_TRUE(scripted::ScreenText(term.lastPresented)
                  .starts_with("Die Menüdatei tamburin.bal enthält keinen Menüpunkt."))
      << scripted::ScreenText(term.lastPresented);
}

}  // namespace
}  // namespace tamburin
