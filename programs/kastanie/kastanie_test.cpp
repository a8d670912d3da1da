/*
 * Plays key scripts against kastanie::Run on a scripted terminal and checks screen, colours and
 * exit code. The fixture first writes a menu file of 17 entries. A run that never takes the exit
 * entry ends when its keys run out, which leaves the screen of that wait to inspect.
 */
#include "programs/kastanie/kastanie.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "barmenu/barmenu.h"
#include "console/console.h"
#include "console/files.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"

namespace kastanie {
namespace {

namespace fs = std::filesystem;
using scripted::keys::kDown;
using scripted::keys::kUp;

class KastanieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    barmenu::MenuRecord r;
    // Entries 1 to 17 start at column 20 on rows 3 to 19; the last is the number that ends Run's
    // loop.
    for (int k = 0; k < 17; ++k) {
      menurecord::SetEntry(r, k + 1, 20, 3 + k, "Fach " + std::to_string(k + 1));
    }
    uint8_t bytes[barmenu::kRecordSize];
    menurecord::EncodeRecord(r, bytes);
    std::ofstream("kastanie.bal", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }
  static std::string Down(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kDown;
    return s;
  }
  void RunUntilWait(const std::string& keys) {
    term.AddKeys(keys);
    EXPECT_THROW(console::RunProgram(term, kastanie::Run), scripted::ScriptExhausted);
  }
  std::string Row(int r) { return scripted::RowText(console::Screen(), r); }

  scripted::ScriptedTerminal term;
  scripted::TestFolder folder;
};

TEST_F(KastanieTest, MenuAloneOnTheScreenInYellowAndLightRed) {
  RunUntilWait("");
  EXPECT_EQ(Row(3).substr(19, 6), "Fach 1");
  // Cell indices count from 0, so [2][19] is row 3, column 20, the start of entry 1. 0x0E is 14
  // and 0x0C is 12, the colours Run passes to BarMenu.
  EXPECT_EQ(console::Screen().cells[2][19].attr, 0x0E);
  EXPECT_EQ(console::Screen().cells[3][19].attr, 0x0C);
  EXPECT_EQ(Row(1), std::string(80, ' '));
}

TEST_F(KastanieTest, SubjectsOpenTheirNotes) {
  std::ofstream("Deutsch.dok") << "Deutsch\r\n";
  std::ofstream("sport.dok") << "Sport\r\n";  // names match without regard to case
  RunUntilWait("\r");
  EXPECT_EQ(Row(24).substr(0, 7), "Deutsch");
  // Thirteen steps down from entry 1 reach entry 14, which opens kDocuments[13].
  RunUntilWait(Down(13) + "\r");
  EXPECT_EQ(Row(24).substr(0, 5), "Sport");
}

TEST_F(KastanieTest, EntriesFifteenAndSixteenShowTheMenuAgainAtOnce) {
  // Neither number opens a document or ends the loop, so Run draws the menu again.
  for (int entry : {15, 16}) {
    RunUntilWait(Down(entry - 1) + "\r");
    EXPECT_EQ(Row(3).substr(19, 6), "Fach 1") << entry;
    EXPECT_EQ(console::Screen().cells[2][19].attr, 0x0E) << "highlight back on entry 1";
  }
}

TEST_F(KastanieTest, ExitEntryLeavesAClearedScreenAndTheMenusColour) {
  // Up from entry 1 wraps round to entry 17, the exit.
  term.AddKeys(kUp + "\r");
  EXPECT_EQ(console::RunProgram(term, kastanie::Run), 0);
  EXPECT_EQ(scripted::ScreenText(console::Screen()), std::string(25, '\n'));
  EXPECT_EQ(console::TextAttr, 0x0E) << "the highlight colour, since the highlight moved";
}

TEST_F(KastanieTest, MissingMenuFileEndsWithRuntimeErrorTwo) {
  fs::remove("kastanie.bal");
  EXPECT_EQ(console::RunProgram(term, kastanie::Run), 2);
}

}  // namespace
}  // namespace kastanie
