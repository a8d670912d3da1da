// tamburin and kastanie in a real pseudo-terminal: the menu screens, choosing documents,
// coming back, and ending, with the shipped menus and documents.
#include <algorithm>
#include <tuple>

#include "menurecord/menu_record.h"
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/viewer_expect.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A menu entry as it should stand on the terminal: its first character at `col`, `row`, both
// counted from 1 as CellAt counts them.
struct Entry {
  int col, row;
  std::string text;  // UTF-8
};

// The entries of a shipped menu file, read from its last record.
std::vector<Entry> MenuEntries(const fs::path& bal) {
  std::vector<Entry> entries;
  // Without a last record the list stays empty, and the size check in SetUp then stops the test
  // before it compares anything.
  const std::optional<menurecord::MenuRecord> r = menurecord::LastRecord(ReadFile(bal));
  if (!r) return entries;
  // A row of 0 ends the list early. Slots count from 0 but EntryText from 1, hence k + 1 below.
  for (int k = 0; k < menurecord::kSlots && r->rows[k] != 0; ++k)
    entries.push_back(
        {r->columns[k], r->rows[k], ParseDoc(menurecord::EntryText(*r, k + 1)).shown.at(0)});
  return entries;
}

// Text of row `row` from column `col`, `n` characters.
std::string At(const Session& s, int col, int row, int n) {
  std::string out;
  // `n` counts cells, not bytes: the hint with its ü, ä and arrows is 35 cells wide though its
  // UTF-8 text is longer.
  for (int c = col; c < col + n; ++c) out += CellAt(s, c, row).text;
  return out;
}

// Base of both menu fixtures: one working folder and one session per test. SeedWorkspace comes
// first, then any change to the files, then Launch, since the program reads its menu from that
// folder.
class MenuReader : public testing::Test {
 protected:
  // Copies every generated data file into the program's working folder.
  void SeedWorkspace() {
    // Each test works on its own copy, so removing or cutting a file there leaves the shared data
    // as it was.
    for (const auto& f : fs::directory_iterator(SUITE_DATA_DIR))
      fs::copy_file(f.path(), dir.path / f.path().filename());
  }
  testing::AssertionResult Launch(const char* path) {
    StartOptions o;
    o.path = path;
    o.cwd = dir.path;
    return Start(s, o);
  }
  // Waits until entry k (0-based) is the highlighted one in colour `highlight`.
  testing::AssertionResult WaitHighlight(const std::vector<Entry>& entries, size_t k, int highlight,
                                         int normal) {
    return WaitFor(
        s,
        [&](const Session& x) {
          // Both colours are checked, the highlight on entry k and the normal one on the others,
          // so a half-drawn move with two entries lit does not pass.
          for (size_t i = 0; i < entries.size(); ++i) {
            // The colour of a blank does not show, so look at the first letter.
            const size_t letter = entries[i].text.find_first_not_of(' ');
            // An entry of blanks has no letter to look at. Otherwise the byte offset serves as a
            // column offset, because the bytes before the letter are all blanks: "  AB" at column
            // 5 is checked at column 7.
            if (letter == std::string::npos) continue;
            const Color fg =
                CellAt(x, entries[i].col + static_cast<int>(letter), entries[i].row).fg;
            if (!IsVga256(fg, i == k ? highlight : normal)) return false;
          }
          return true;
        },
        "entry " + std::to_string(k + 1) + " highlighted");
  }
  // Under NO_COLOR: waits until entry k (0-based) differs from every other entry in bold,
  // underline or reverse video, what every monochrome terminal shows.
  testing::AssertionResult WaitMonochromeHighlight(const std::vector<Entry>& entries, size_t k) {
    return WaitFor(
        s,
        [&](const Session& x) {
          // Entry k itself must have a visible letter, as its look is taken without a test for
          // blanks.
          auto look = [&](size_t i) {
            const size_t letter = entries[i].text.find_first_not_of(' ');
            const Cell c = CellAt(x, entries[i].col + static_cast<int>(letter), entries[i].row);
            return std::tuple{c.bold, c.underline, c.reverse};
          };
          for (size_t i = 0; i < entries.size(); ++i) {
            if (i == k || entries[i].text.find_first_not_of(' ') == std::string::npos) continue;
            // Before the menu is drawn the cells look alike, so the wait goes on. Afterwards the
            // others may differ among themselves, as long as none looks like entry k.
            if (look(i) == look(k)) return false;
          }
          return true;
        },
        "entry " + std::to_string(k + 1) + " set apart in monochrome");
  }
  testing::AssertionResult LaunchMonochrome(const char* path) {
    StartOptions o;
    o.path = path;
    o.cwd = dir.path;
    o.env = {"NO_COLOR=1"};
    return Start(s, o);
  }
  // Moves the highlight from entry 1 to entry k (0-based) and presses Enter.
  void Choose(size_t k) {
    // Counts from entry 1, so wait for the highlight there before calling. Choose(0) sends Enter
    // alone, Choose(6) six times Down and then Enter.
    for (size_t i = 0; i < k; ++i) SendKey(s, Key::kDown);
    SendKey(s, Key::kEnter);
  }

  // Declared before the session, so it is destroyed after it: the folder outlives the session that
  // uses it.
  TempDir dir;
  Session s;
};

class Tamburin : public MenuReader {
 protected:
  void SetUp() override {
    SeedWorkspace();
    entries = MenuEntries(dir.path / "tamburin.bal");
    // The tests go as far as Choose(6), the seventh entry.
    ASSERT_GE(entries.size(), 7u);
  }
  testing::AssertionResult WaitMenuScreen() {
    // The title alone is not enough: the highlight must also stand on entry 1, where Choose starts
    // counting. A failed first wait is returned at once with its own message.
    if (auto r = WaitForText(s, 4, "LESEN VON DOKUMENTATIONEN    3.10.92"); !r) return r;
    return WaitHighlight(entries, 0, kRed, kCyan);
  }
  // Looks at the screen once without waiting, so call it after WaitMenuScreen. The blank at column
  // 67 shows that the frame ends at column 66.
  void ExpectFrameTitleAndHint() {
    EXPECT_EQ(CellAt(s, 1, 2).text, "║");
    EXPECT_EQ(CellAt(s, 2, 2).text, "═");
    EXPECT_EQ(CellAt(s, 66, 24).text, "║");
    EXPECT_EQ(CellAt(s, 67, 24).text, " ");
    EXPECT_TRUE(IsVga256(CellAt(s, 2, 2).fg, kBrown)) << Describe(CellAt(s, 2, 2).fg);
    EXPECT_TRUE(IsVga256(CellAt(s, 1, 10).fg, kBrown));
    EXPECT_EQ(At(s, 8, 4, 25), "LESEN VON DOKUMENTATIONEN");
    EXPECT_TRUE(IsVga256(CellAt(s, 8, 4).fg, kLightGrey));
    EXPECT_EQ(At(s, 4, 22, 35), "Menüpunkt auswählen mit ↑ ↓ und <─┘");
    EXPECT_TRUE(IsVga256(CellAt(s, 4, 22).fg, kLightGrey));
  }
  std::vector<Entry> entries;
};

TEST_F(Tamburin, MenuScreenHasFrameTitleHintAndColouredMenu) {
  ASSERT_TRUE(Launch(TAMBURIN_PATH));
  ASSERT_TRUE(WaitMenuScreen());
  ExpectFrameTitleAndHint();
  for (const Entry& e : entries) {
    // Counts characters by leaving out UTF-8 continuation bytes (10xxxxxx): ü is C3 BC, of which
    // C3 counts and BC does not, giving one cell.
    const int chars = static_cast<int>(
        std::count_if(e.text.begin(), e.text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    EXPECT_EQ(At(s, e.col, e.row, chars), e.text);
  }
}

TEST_F(Tamburin, UnderNoColorTheHighlightStillShows) {
  ASSERT_TRUE(LaunchMonochrome(TAMBURIN_PATH));
  ASSERT_TRUE(WaitMonochromeHighlight(entries, 0));
  SendKey(s, Key::kDown);
  ASSERT_TRUE(WaitMonochromeHighlight(entries, 1));
}

TEST_F(Tamburin, ChosenDocumentFillsTheScreenAndEscBringsBackTheWholeMenuScreen) {
  const Doc doc = ParseDoc(ReadFile(dir.path / "bild_u.dok"));
  ASSERT_TRUE(Launch(TAMBURIN_PATH));
  ASSERT_TRUE(WaitMenuScreen());
  SendKey(s, Key::kDown);
  // Seeing entry 2 lit proves the single step; the next Down and Enter then choose entry 3, which
  // opens bild_u.dok.
  ASSERT_TRUE(WaitHighlight(entries, 1, kRed, kCyan));
  SendKey(s, Key::kDown);
  SendKey(s, Key::kEnter);
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "bild_u.dok's first page"));
  EXPECT_TRUE(ViewerColours(s));
  SendKey(s, Key::kEsc);
  ASSERT_TRUE(WaitMenuScreen());
  // The document covered the whole screen, so the frame, title and hint must have been drawn anew,
  // not just the entries.
  ExpectFrameTitleAndHint();
}

TEST_F(Tamburin, EveryDocumentInTheMenuOpens) {
  ASSERT_TRUE(Launch(TAMBURIN_PATH));
  // The seventh entry is left out because it ends the program. The wait at the top of each pass
  // also checks that the menu came back from the document before.
  for (size_t k = 0; k < 6; ++k) {
    SCOPED_TRACE("entry " + std::to_string(k + 1));
    ASSERT_TRUE(WaitMenuScreen());
    Choose(k);
    ASSERT_TRUE(WaitForText(s, 25, kStatusText));
    ASSERT_TRUE(WaitSettled(s));
    EXPECT_EQ(Row(s, 1).find("NICHT GEFUNDEN"), std::string::npos) << Row(s, 1);
    // A page may start or end with a blank line, so text in either row 1 or row 24 is enough.
    EXPECT_NE(Row(s, 1) + Row(s, 24), "");
    SendKey(s, Key::kEsc);
  }
}

TEST_F(Tamburin, ExitEntryEndsWithTheTerminalRestored) {
  ASSERT_TRUE(Launch(TAMBURIN_PATH));
  ASSERT_TRUE(WaitMenuScreen());
  SendKey(s, Key::kUp);  // wraps to the last entry, "Ende" in the shipped menu
  if (entries.size() == 7) {
    SendKey(s, Key::kEnter);
  } else {
    Choose(6);
  }
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_TRUE(TerminalRestored(s));
}

TEST_F(Tamburin, MissingDocumentShowsTheViewersMessageAndTheMenuComesBack) {
  // The fourth entry, Choose(3) below, opens this document; its menu entry stays, so the choice
  // can still be made.
  fs::remove(dir.path / "maus_u.dok");
  ASSERT_TRUE(Launch(TAMBURIN_PATH));
  ASSERT_TRUE(WaitMenuScreen());
  Choose(3);
  ASSERT_TRUE(WaitForText(s, 1, "TEXTDATEI <maus_u.dok> NICHT GEFUNDEN!"));
  Send(s, " ");
  ASSERT_TRUE(WaitMenuScreen());
}

TEST_F(Tamburin, MissingMenuFileEndsWithRuntimeErrorTwoOnTheNormalScreen) {
  fs::remove(dir.path / "tamburin.bal");
  ASSERT_TRUE(Launch(TAMBURIN_PATH));
  // The exit status is the runtime error's number, here 2 for a file not found.
  ASSERT_EQ(WaitExit(s), Exited(2));
  EXPECT_TRUE(TerminalRestored(s));
  EXPECT_TRUE(ScreenText(s).find("Runtime error 2 at ") != std::string::npos) << ScreenText(s);
}

TEST_F(Tamburin, TruncatedMenuFileEndsWithRuntimeErrorHundred) {
  const std::string bytes = ReadFile(dir.path / "tamburin.bal");
  // One byte short, the file still opens but its record cannot be read whole, which gives error
  // 100 instead of 2. SetUp has read entries from it, so it is not empty here.
  WriteFile(dir.path / "tamburin.bal", bytes.substr(0, bytes.size() - 1));
  ASSERT_TRUE(Launch(TAMBURIN_PATH));
  ASSERT_EQ(WaitExit(s), Exited(100));
  EXPECT_TRUE(TerminalRestored(s));
  EXPECT_TRUE(ScreenText(s).find("Runtime error 100 at ") != std::string::npos) << ScreenText(s);
}

class Kastanie : public MenuReader {
 protected:
  void SetUp() override {
    SeedWorkspace();
    entries = MenuEntries(dir.path / "kastanie.bal");
    // Seventeen, because the test of the end goes as far as Choose(16).
    ASSERT_GE(entries.size(), 17u);
  }
  std::vector<Entry> entries;
};

TEST_F(Kastanie, UnderNoColorTheHighlightStillShows) {
  ASSERT_TRUE(LaunchMonochrome(KASTANIE_PATH));
  ASSERT_TRUE(WaitMonochromeHighlight(entries, 0));
  SendKey(s, Key::kDown);
  ASSERT_TRUE(WaitMonochromeHighlight(entries, 1));
}

TEST_F(Kastanie, EverySubjectOpensAndEntriesFifteenAndSixteenShowTheMenuAgain) {
  ASSERT_TRUE(Launch(KASTANIE_PATH));
  // Stops at k = 15, entry 16, since entry 17 would end the program.
  for (size_t k = 0; k < 16; ++k) {
    SCOPED_TRACE("entry " + std::to_string(k + 1));
    ASSERT_TRUE(WaitHighlight(entries, 0, kYellow, kLightRed));
    EXPECT_EQ(Row(s, 25).find("Esc:Ende"), std::string::npos) << "no viewer left over";
    Choose(k);
    if (k >= 14) continue;  // 15 and 16 choose nothing: the menu comes straight back
    ASSERT_TRUE(WaitForText(s, 25, kStatusText));
    ASSERT_TRUE(WaitSettled(s));
    EXPECT_EQ(Row(s, 1).find("NICHT GEFUNDEN"), std::string::npos) << Row(s, 1);
    SendKey(s, Key::kEsc);
  }
  // The return from an entry is checked at the top of the next pass; entry 16 has no next pass, so
  // it is checked here.
  ASSERT_TRUE(WaitHighlight(entries, 0, kYellow, kLightRed));
}

TEST_F(Kastanie, EntrySeventeenEndsTheProgram) {
  ASSERT_TRUE(Launch(KASTANIE_PATH));
  ASSERT_TRUE(WaitHighlight(entries, 0, kYellow, kLightRed));
  // Sixteen times Down from entry 1, then Enter, which is why the highlight is awaited first.
  Choose(16);
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_TRUE(TerminalRestored(s));
}

}  // namespace
}  // namespace e2e
