/*
 * Plays whole runs of anemonen from scripted keys and checks what is left on the screen: rows,
 * colours and cursor. Each run starts the program from the beginning and stops either where it
 * waits for a key the script no longer has, or at its own end. To look at a later moment, a test
 * repeats the same keys with a few more added. The fixture's terminal, folder and program path are
 * shared by the runs of one test, so files and path must be set before the run that needs them.
 */
#include "programs/anemonen/anemonen.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/console.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"

namespace anemonen {
namespace {

namespace fs = std::filesystem;
using scripted::keys::kDel;
using scripted::keys::kEnd;
using scripted::keys::kHome;
using scripted::keys::kLeft;

// Written in UTF-8, while the program holds the same rows in code page 437; Row converts the
// screen before the two are compared.
const char* const kListing[] = {
    "Sie können folgende Quelldateien lesen:",
    "TAMBURIN.PAS, FALTER.PAS, KASTANIE.PAS, HOLUNDER.PAS",
    "FLIEDERS.PAS, ANEMONEN.PAS",
};
// The prompt takes columns 1 to 12, so the template starts in column 13: eight blanks up to column
// 20, the point in 21, the last S in 24.
const std::string kEmptyField = "Dateiname =         .PAS";

class AnemonenTest : public ::testing::Test {
 protected:
  // Runs the program from its start until the script runs out while it waits.
  void RunUntilWait(const std::string& keys) {
    term.AddKeys(keys);
    // The exception is the expected way to stop. If the program ended by itself with these keys,
    // the expectation would fail.
    EXPECT_THROW(console::RunProgram(term, anemonen::Run, programPath), scripted::ScriptExhausted);
  }
  int RunToEnd(const std::string& keys) {
    term.AddKeys(keys);
    // Nothing catches ScriptExhausted here, so a script too short to reach the end makes the test
    // fail.
    return console::RunProgram(term, anemonen::Run, programPath);
  }

  // Row r as UTF-8 without its trailing blanks.
  static std::string Row(int r) {
    std::string row = scripted::RowText(console::Screen(), r);
    // On a blank row find_last_not_of returns npos; adding 1 wraps it to 0, and the result is an
    // empty string.
    return row.substr(0, row.find_last_not_of(' ') + 1);
  }
  // Columns and rows count from 1 as in the program, the cell array from 0 and with the row first.
  static uint8_t Attr(int col, int row) { return console::Screen().cells[row - 1][col - 1].attr; }

  void ExpectListingAndEmptyField() {
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(Row(r), kListing[r - 1]) << "row " << r;
    EXPECT_EQ(Row(10), kEmptyField);
  }

  static void Put(const fs::path& path, const std::string& bytes) {
    // Binary mode keeps "\r\n" as given on every platform. The temporary stream closes at the end
    // of the statement, so the file is complete before the program runs.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  scripted::ScriptedTerminal term;
  scripted::TestFolder folder;
  // Stays empty unless a test looks for files beside the program.
  std::string programPath;
};

TEST_F(AnemonenTest, ListsTheSourcesAndAsksInTheTemplateWithTheCursorOnItsFirstCell) {
  RunUntilWait("");
  ExpectListingAndEmptyField();
  for (int r = 4; r <= 25; ++r) {
    if (r == 10) continue;
    EXPECT_EQ(Row(r), "") << "row " << r;
  }
  // The high digit of an attribute is the background, the low one the foreground. Columns 13 and
  // 24 are the first and last of the field's twelve cells.
  EXPECT_EQ(Attr(13, 10), 0x5F) << "the field in white on magenta";
  EXPECT_EQ(Attr(24, 10), 0x5F);
  EXPECT_EQ(Attr(1, 10), 0x07) << "the prompt in light grey";
  EXPECT_EQ(console::WhereX(), 13);
  EXPECT_EQ(console::WhereY(), 10);
}

// One way of filling the field, with the name it must give and whether the program takes that
// name.
struct Typing {
  const char* what;
  std::string keys;  // typed into the field before Enter
  const char* name;  // as shown on row 11, upper-cased
  bool accepted;
};

// In an empty folder an accepted name reaches the viewer, which says it is not there; a
// refused one brings the empty template back.
TEST_F(AnemonenTest, OnlyTheListedTwelveCharacterNamesAreAccepted) {
  // Typing overwrites, while Backspace and Delete pull the rest to the left. "FALTER.PAS" covers
  // cells 1 to 10 of the template and leaves its last two, "AS", giving "FALTER.PASAS". "tamburin"
  // and Backspace lose the N and move the point to cell 8, so only eleven characters remain and no
  // accepted name can match.
  const Typing cases[] = {
      {"tamburin over the blanks", "tamburin", "TAMBURIN.PAS", true},
      {"falter leaves two blanks before the point", "falter", "FALTER  .PAS", true},
      {"blanks typed over blanks", "falter  ", "FALTER  .PAS", true},
      {"mixed case", "HoLuNdEr", "HOLUNDER.PAS", true},
      {"the whole name typed", "kastanie.pas", "KASTANIE.PAS", true},
      {"not listed but accepted", "rosmarin", "ROSMARIN.PAS", true},
      {"anemonen", "anemonen", "ANEMONEN.PAS", true},
      {"flieders after moving back", "fliedexx" + kLeft + kLeft + "rs", "FLIEDERS.PAS", true},
      {"point right after six letters", "FALTER.PAS", "FALTER.PASAS", false},
      {"Backspace shortens", "tamburin\b", "TAMBURI.PAS", false},
      {"Delete takes the point", "tamburin" + kDel, "TAMBURINPAS", false},
      {"Delete at the end", "kastanie" + kEnd + kDel, "KASTANIE.PA", false},
      {"Delete at the start", kHome + kDel, "       .PAS", false},
      {"a leading blank", " falter", " FALTER .PAS", false},
      {"only a..z are upper-cased", "@`{~", "@`{~    .PAS", false},
      {"the ends of a..z are upper-cased too", "azaz", "AZAZ    .PAS", false},
      {"an umlaut is not taken", "rosm\x84rin", "ROSMRIN .PAS", false},
      {"untouched template", "", "        .PAS", false},
      {"an unlisted name", "pinsel", "PINSEL  .PAS", false},
  };
  for (const Typing& c : cases) {
    SCOPED_TRACE(c.what);
    // One Enter leaves the field, and the run stops in the ReadLine that follows.
    RunUntilWait(c.keys + "\r");
    std::string field = Row(10);
    // The field keeps the typed case, so the whole row is upper-cased for the comparison, prompt
    // included. The cast matters because toupper is undefined for negative char values.
    for (char& ch : field) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(field, "DATEINAME = " + std::string(c.name)) << "the field shows the text as typed";
    EXPECT_EQ(Attr(13, 10), 0x07) << "the field shown once more in light grey";
    EXPECT_EQ(Row(11), std::string(c.name).substr(0, std::string(c.name).find_last_not_of(' ') + 1))
        << "the name at the start of row 11";
    EXPECT_EQ(console::WhereX(), 1);
    EXPECT_EQ(console::WhereY(), 12) << "waiting for Enter below the name";

    // The same keys from the start with a second Enter, which ends ReadLine and lets the name be
    // checked.
    RunUntilWait(c.keys + "\r\r");
    if (c.accepted) {
      EXPECT_EQ(Row(1), "TEXTDATEI <" + std::string(c.name) + "> NICHT GEFUNDEN!");
    } else {
      ExpectListingAndEmptyField();
      EXPECT_EQ(console::WhereX(), 13);
      EXPECT_EQ(console::WhereY(), 10);
    }
  }
}

TEST_F(AnemonenTest, WhatIsTypedBeforeEnterIsEchoedAndIgnored) {
  // The second run leaves out the last Enter, because row 12 can only be seen before the viewer
  // takes over the screen.
  RunUntilWait("rosmarin\rxyz\b\r");
  EXPECT_EQ(Row(1), "TEXTDATEI <ROSMARIN.PAS> NICHT GEFUNDEN!");
  RunUntilWait("rosmarin\rxyz\b");
  EXPECT_EQ(Row(12), "xy");
}

// Two names in a row, the first of them refused, so that the second is written over its traces.
struct TwoTries {
  const char* what;
  std::string first;   // typed into the field, then what is typed before the second Enter
  std::string second;  // typed into the field the next time
  const char* row11;   // what row 11 shows while anemonen waits for Enter after the second
};

// A refused name brings the template back; rows 11 and 12 then show the new name alone,
// not the end of a longer one before it or what was typed before the last Enter.
TEST_F(AnemonenTest, ANewNameLeavesNothingOfTheLastOneBehindIt) {
  // In the second case Delete removes the point and "KASTANIEPAS" is refused. Then six Backspaces
  // take back "kastan", the seventh finds nothing to its left, and two blanks remain before
  // ".PAS".
  const TwoTries cases[] = {
      {"a shorter name after a longer one", "FALTER.PAS\r\r", "tamburin\b\r", "TAMBURI.PAS"},
      {"six letters taken back", "kastanie" + kDel + "\r\r", "kastan\b\b\b\b\b\b\b\r", "  .PAS"},
      {"an echo before the last Enter", "FALTER.PAS\rxyz\r", "pinsel\r", "PINSEL  .PAS"},
  };
  for (const TwoTries& c : cases) {
    SCOPED_TRACE(c.what);
    RunUntilWait(c.first + c.second);
    EXPECT_EQ(Row(11), c.row11);
    EXPECT_EQ(Row(12), "") << "nothing typed yet before this Enter";
    EXPECT_EQ(console::WhereX(), 1);
    EXPECT_EQ(console::WhereY(), 12);
  }
}

TEST_F(AnemonenTest, RefusedNameIsAskedForAgainInTheSameField) {
  RunUntilWait("FALTER.PAS\r\rfalter\r\r");
  EXPECT_EQ(Row(1), "TEXTDATEI <FALTER  .PAS> NICHT GEFUNDEN!");
}

TEST_F(AnemonenTest, PaddedNameOpensItsFileInTheViewerAndTheScreenIsClearedBeforeTheQuestion) {
  // The viewer is asked for "FALTER  .PAS", so finding this file means passing over both the
  // blanks and the difference in case.
  Put("falter.pas", "// falter: Zeile 1\r\nZeile 2\r\n");
  RunUntilWait("falter\r\r");
  // The viewer fills its window by scrolling the lines in from the bottom.
  EXPECT_EQ(Row(23), "// falter: Zeile 1");
  EXPECT_EQ(Row(24), "Zeile 2");
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Attr(1, 1), 0x1F) << "the viewer's colours";
  RunUntilWait("falter\r\r\x1b");
  // The 24 line ends stand for 24 empty rows, which puts the question in row 25. Its text is 16
  // characters long, so the answer is in column 17.
  EXPECT_EQ(scripted::ScreenText(console::Screen()), std::string(24, '\n') + " Weiter (j,n) = ?\n");
  EXPECT_EQ(Attr(17, 25), 0x5F);
  EXPECT_EQ(console::WhereX(), 17);
  EXPECT_EQ(console::WhereY(), 25);
}

TEST_F(AnemonenTest, SourcesAreAlsoFoundInTheProgramsDirectory) {
  fs::create_directory("bin");
  Put("bin/TAMBURIN.PAS", "tamburin: aus dem Programmordner\r\n");
  // Only the directory part matters, as no file named anemonen is created. The source lies in bin
  // alone and can't be found in the current folder.
  programPath = (folder.path / "bin" / "anemonen").string();
  RunUntilWait("tamburin\r\r");
  EXPECT_EQ(Row(24), "tamburin: aus dem Programmordner");
}

TEST_F(AnemonenTest, MissingFileShowsTheViewersMessageAndThenTheQuestion) {
  RunUntilWait("holunder\r\r");
  EXPECT_EQ(Row(1), "TEXTDATEI <HOLUNDER.PAS> NICHT GEFUNDEN!");
  RunUntilWait("holunder\r\r ");
  EXPECT_EQ(scripted::ScreenText(console::Screen()), std::string(24, '\n') + " Weiter (j,n) = ?\n");
}

TEST_F(AnemonenTest, JOrCapitalJGoesOnToTheListAgain) {
  for (const char* yes : {"j", "J"}) {
    SCOPED_TRACE(yes);
    // The blank leaves the viewer's message, and x is not among the allowed answers, so the
    // question goes on waiting.
    RunUntilWait(std::string("rosmarin\r\r x") + yes);
    ExpectListingAndEmptyField();
    EXPECT_EQ(Row(25), "") << "the question is gone";
    EXPECT_EQ(Row(11), "") << "the last name is gone";
  }
}

TEST_F(AnemonenTest, NOrCapitalNEndsWithExitZeroAndTheQuestionInTheBottomRow) {
  for (const char* no : {"n", "N"}) {
    SCOPED_TRACE(no);
    EXPECT_EQ(RunToEnd(std::string("rosmarin\r\r x") + no), 0);
    // Shows that the program ended on the last key and not before it.
    EXPECT_TRUE(term.Exhausted());
    EXPECT_EQ(scripted::ScreenText(console::Screen()),
              std::string(24, '\n') + " Weiter (j,n) = " + no + "\n");
    EXPECT_EQ(Attr(17, 25), 0x5F) << "the answer stays in white on magenta";
    EXPECT_EQ(console::TextAttr, 0x07);
  }
}

TEST_F(AnemonenTest, SeveralSourcesInOneRun) {
  Put("KASTANIE.PAS", "kastanie\r\n");
  Put("ANEMONEN.PAS", "anemonen\r\n");
  // After \x1b the next letter must not be a hex digit, or the compiler would read it as part of
  // the escape; j and n are fine.
  RunUntilWait("kastanie\r\r\x1bjanemonen\r\r");
  EXPECT_EQ(Row(24), "anemonen");
  EXPECT_EQ(RunToEnd("kastanie\r\r\x1bjanemonen\r\r\x1bn"), 0);
}

}  // namespace
}  // namespace anemonen
