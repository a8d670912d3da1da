// tafel in a real pseudo-terminal: the teacher's notes in the viewer over the shell's
// screen, which comes back when the user leaves.
#include "tests/e2e/pty_harness.h"
#include "tests/e2e/viewer_expect.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Each test but the last starts the viewer with the fixture's Options() and compares whole screens
// with expected ones, which for a readable file are computed from a Doc and the line that should
// stand at the top. The notes have to be in the folder before Start, and each key is sent only
// once the screen before it has been seen. Where a test ends the program, it takes the exit status
// first and then checks the shell's lines. The last test starts the program without a terminal.
const char kFile[] = "lehrer-1.asc";

// What a shell had printed before tafel was called; the cursor stands below it.
const std::string kShellScreen =
    "lehrer@pc:~/kurs$ ls\r\n"
    "\x1b[1;34mnotizen\x1b[0m  lehrer-1.asc\r\n"
    "lehrer@pc:~/kurs$ tafel\r\n";
// The same three lines without their colour sequences; they have to change together with
// kShellScreen.
const std::vector<std::string> kShellRows = {"lehrer@pc:~/kurs$ ls", "notizen  lehrer-1.asc",
                                             "lehrer@pc:~/kurs$ tafel"};

// Builds 40 lines with zero to eight stars, so neighbouring lines differ by more than their
// number. Every fourth line ends in a word whose first letter is byte 0x9A in the file and Ü on
// the screen. The literal is split after \x9A because the b that follows would be read as another
// hex digit.
Doc TestDoc() {
  std::vector<DocLine> lines;
  for (int i = 1; i <= 40; ++i) {
    std::string t = "Stunde " + std::to_string(i) + ": " + std::string(i % 9, '*') +
                    (i % 4 == 0 ? " \x9A"
                                  "bung"
                                : "");
    std::string shown = "Stunde " + std::to_string(i) + ": " + std::string(i % 9, '*') +
                        (i % 4 == 0 ? " Übung" : "");
    lines.push_back({t, shown});
  }
  return MakeDoc(lines);
}

class Tafel : public testing::Test {
 protected:
  StartOptions Options() const {
    StartOptions o;
    o.path = TAFEL_PATH;
    o.cwd = dir.path;
    o.screen_before = kShellScreen;
    return o;
  }

  // After the end: the shell's lines as they were, in their colours, the cursor below.
  void ExpectShellScreenBack() {
    EXPECT_TRUE(ScreenIs(s, kShellRows));
    EXPECT_EQ(Cursor(s), (Position{1, 4}));
    // Column 1 of row 2 is the first letter of notizen, which kShellScreen printed bold and in
    // colour 34, that is index 4.
    Cell dir_name = CellAt(s, 1, 2);
    EXPECT_TRUE(dir_name.bold);
    EXPECT_EQ(dir_name.fg.kind, Color::Kind::kIndexed);
    EXPECT_EQ(dir_name.fg.index, 4);
    EXPECT_EQ(CellAt(s, 1, 1).bg.kind, Color::Kind::kDefault);
  }

  // Declared before the session and so destroyed after it: the folder outlives the session that
  // runs in it.
  TempDir dir;
  Session s;
};

TEST_F(Tafel, ShowsTheNotesOverTheShellScreenAndGivesItBack) {
  Doc doc = TestDoc();
  WriteFile(dir.path / kFile, doc.bytes);
  ASSERT_TRUE(Start(s, Options()));
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "the notes over the shell's lines"));
  EXPECT_TRUE(ViewerColours(s));
  SendKey(s, Key::kPageDown);
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 16), "the last page"));
  SendKey(s, Key::kEsc);
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_TRUE(TerminalRestored(s));
  ExpectShellScreenBack();
}

TEST_F(Tafel, LineAndPageKeysMoveThroughTheNotes) {
  Doc doc = TestDoc();
  ASSERT_EQ(LastTop(doc), 16u);
  struct Step {
    Key key;
    size_t top;
  };
  // The expected tops show both limits: PageDown from 2 would give 26 but stops at 16, and PageUp
  // from 15 stops at 0. Down at 16 leaves the screen as it was, so the Up after it, expected at
  // 15, shows that nothing was counted past the end.
  const Step steps[] = {
      {Key::kDown, 1}, {Key::kDown, 2},   {Key::kPageDown, 16}, {Key::kDown, 16},
      {Key::kUp, 15},  {Key::kPageUp, 0}, {Key::kUp, 0},
  };
  WriteFile(dir.path / kFile, doc.bytes);
  ASSERT_TRUE(Start(s, Options()));
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "the first screen"));
  int n = 0;
  for (const Step& step : steps) {
    std::string what = "step " + std::to_string(++n);
    SCOPED_TRACE(what);
    SendKey(s, step.key);
    ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, step.top), what));
  }
}

TEST_F(Tafel, ShowsTheShippedNotesToTheirEnd) {
  fs::path shipped = fs::path(SUITE_DATA_DIR) / kFile;
  ASSERT_TRUE(fs::exists(shipped)) << shipped << " was not generated";
  fs::copy_file(shipped, dir.path / kFile);
  Doc doc = ParseDoc(ReadFile(shipped));
  ASSERT_GT(doc.visible, 24u);
  // The offset after the last visible line has to equal the file's size, so no byte is left over.
  EXPECT_EQ(doc.start[doc.visible], static_cast<long>(doc.bytes.size()))
      << "the notes should be readable to their end";
  ASSERT_TRUE(Start(s, Options()));
  ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, 0), "the notes' first page"));
  size_t top = 0;
  while (top < LastTop(doc)) {
    // A page is 24 lines, cut at the last top: with a last top of 40 the tops are 0, 24, 40.
    top = std::min(top + 24, LastTop(doc));
    SendKey(s, Key::kPageDown);
    ASSERT_TRUE(WaitForScreen(s, ViewerScreen(doc, top), "page " + std::to_string(top)));
  }
  SendKey(s, Key::kEsc);
  ASSERT_EQ(WaitExit(s), Exited(0));
  ExpectShellScreenBack();
}

TEST_F(Tafel, MissingNotesShowTheMessageAndTheShellScreenComesBack) {
  fs::path beside_program = fs::path(TAFEL_PATH).parent_path() / kFile;
  ASSERT_FALSE(fs::exists(beside_program))
      << beside_program << " exists, so the viewer would find it there";
  ASSERT_TRUE(Start(s, Options()));
  ASSERT_TRUE(WaitForScreen(s, NotFoundScreen(kFile), "the not-found message"));
  EXPECT_TRUE(ViewerColours(s));
  EXPECT_FALSE(WaitExit(s, 300ms).has_value()) << "the message must wait for a key";
  SendKey(s, Key::kEnter);
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_TRUE(TerminalRestored(s));
  ExpectShellScreenBack();
}

TEST(TafelWithoutTerminal, RefusesWithOneLineOnStandardError) {
  TempDir dir;
  WriteFile(dir.path / kFile, TestDoc().bytes);
  StartOptions o;
  o.path = TAFEL_PATH;
  o.cwd = dir.path;
  EXPECT_TRUE(RefusesWithoutTerminal(o));
}

}  // namespace
}  // namespace e2e
