#include "viewer/viewer.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "console/console.h"
#include "console/files.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"

namespace viewer {
namespace {

namespace fs = std::filesystem;
using scripted::keys::kDown;
using scripted::keys::kPageDown;
using scripted::keys::kPageUp;
using scripted::keys::kUp;
using terminal::ScrollMove;

// The scripted terminal that also keeps every frame it was given, with the row moves
// told with it, so a test can see what one step sends.
struct RecordingTerminal : scripted::ScriptedTerminal {
  RecordingTerminal() { keepFrames = true; }
};

// The descriptors this process has open.
int OpenFiles() {
  int n = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Each test runs in a fresh current directory with a fresh console.
class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override { console::Start(term); }

  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  // Lines "Zeile 1" .. "Zeile n", each ending in CR LF.
  static std::string Numbered(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "Zeile " + std::to_string(i) + "\r\n";
    return s;
  }

  // Views the file with the keys and returns the screen as it stands when the viewer
  // waits for the next key (the script then runs out).
  std::string ShowAfter(const std::string& keys, const std::string& startText = "") {
    term.AddKeys(keys);
    EXPECT_THROW(ViewText(1, 1, 80, 25, "text.asc", startText), scripted::ScriptExhausted);
    return scripted::ScreenText(console::Screen());
  }

  std::string Row(int r) {
    std::string s = scripted::RowText(console::Screen(), r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  uint8_t Attr(int col, int row) { return console::Screen().cells[row - 1][col - 1].attr; }
  // The characters of columns from..to of a row, as bytes.
  std::string Columns(int row, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c)
      s += static_cast<char>(console::Screen().cells[row - 1][c - 1].ch);
    return s;
  }
  // The position number: the status row's last columns.
  std::string Number() {
    std::string s = scripted::RowText(console::Screen(), 25).substr(60);
    s = s.substr(s.find_first_not_of(' '));
    return s.substr(0, s.find(' '));
  }

  RecordingTerminal term;
  scripted::TestFolder folder;
};

const char kStatus[] = "↑,↓,Bild↑,Bild↓:Blättern   Esc:Ende";

TEST_F(ViewerTest, FirstScreenShowsTextRowsAndStatusRow) {
  Write("text.asc", Numbered(30));
  ShowAfter("");
  EXPECT_EQ(Row(1), "Zeile 1");
  EXPECT_EQ(Row(24), "Zeile 24");
  EXPECT_TRUE(Row(25).starts_with(kStatus)) << Row(25);
  EXPECT_EQ(Number(), std::to_string(Numbered(24).size()));
  EXPECT_EQ(Attr(1, 1), 0x1F);
  EXPECT_EQ(Attr(80, 24), 0x1F);
  EXPECT_EQ(Attr(1, 25), 0x70);
  EXPECT_EQ(Attr(80, 25), 0x70) << "the whole status row is black on light grey";
  EXPECT_EQ(console::WhereX(), 80) << "the cursor stands after the number";
  EXPECT_EQ(console::WhereY(), 25);
}

TEST_F(ViewerTest, NumberStandsInTheSevenColumnsBeforeTheLast) {
  Write("text.asc", Numbered(30));
  ShowAfter("");
  const std::string row = scripted::RowText(console::Screen(), 25);
  const std::string expect = std::to_string(Numbered(24).size());
  EXPECT_EQ(row.substr(row.size() - 8), std::string(7 - expect.size(), ' ') + expect + " ");
}

TEST_F(ViewerTest, EmptyFileShowsNothingAndNumberZero) {
  Write("text.asc", "");
  ShowAfter(kDown + kPageDown + kUp + kPageUp);
  for (int r = 1; r <= 24; ++r) EXPECT_EQ(Row(r), "") << r;
  EXPECT_EQ(Number(), "0");
  EXPECT_EQ(Attr(40, 12), 0x1F);
}

TEST_F(ViewerTest, ShortFileStandsAtTheBottomAndDoesNotMove) {
  Write("text.asc", Numbered(3));
  for (const std::string& key : {std::string(), kDown, kUp, kPageDown, kPageUp}) {
    ShowAfter(key);
    EXPECT_EQ(Row(21), "");
    EXPECT_EQ(Row(22), "Zeile 1");
    EXPECT_EQ(Row(23), "Zeile 2");
    EXPECT_EQ(Row(24), "Zeile 3");
    EXPECT_EQ(Number(), std::to_string(Numbered(3).size()));
  }
}

TEST_F(ViewerTest, LastLineWithoutLineEndIsShownAndCountsOneMore) {
  Write("text.asc", "eins\r\nzwei");
  ShowAfter("");
  EXPECT_EQ(Row(24), "zwei");
  EXPECT_EQ(Number(), "11");
}

TEST_F(ViewerTest, LineAndPageKeysMoveByLineAndByPage) {
  Write("text.asc", Numbered(100));
  struct Case {
    std::string keys;
    int top;
  } cases[] = {
      {kDown, 2},
      {kDown + kDown + kUp, 2},
      {kPageDown, 25},
      {kPageDown + kPageDown + kPageUp, 25},
      {kUp, 1},
      {kPageDown + kPageDown + kPageDown + kPageDown, 77},  // stops at the last line
      {kPageDown + kPageDown + kPageDown + kPageDown + kPageDown, 77},
      {kPageDown + kUp + kPageUp, 1},  // page up stops at the first line
  };
  for (const Case& c : cases) {
    ShowAfter(c.keys);
    EXPECT_EQ(Row(1), "Zeile " + std::to_string(c.top));
    EXPECT_EQ(Row(24), "Zeile " + std::to_string(c.top + 23));
    EXPECT_EQ(Number(), std::to_string(Numbered(c.top + 23).size()));
  }
}

TEST_F(ViewerTest, LongLinesAreCutAndStillReadToTheirEnd) {
  const std::string hundred = std::string(80, 'a') + std::string(20, 'b');
  const std::string long300 = std::string(300, 'c');
  Write("text.asc", hundred + "\r\n" + long300 + "\r\nnach\r\n" + Numbered(30));
  ShowAfter("");
  EXPECT_EQ(Row(1), std::string(80, 'a'));
  EXPECT_EQ(Row(2), std::string(80, 'c'));
  EXPECT_EQ(Row(3), "nach");
  ShowAfter(kPageDown + kPageUp);
  EXPECT_EQ(Row(1), std::string(80, 'a')) << "read backwards across the 300-byte line";
  EXPECT_EQ(Row(2), std::string(80, 'c'));
}

TEST_F(ViewerTest, LongLineCollectedBackwardsKeepsItsFirstBytes) {
  std::string line;
  for (int i = 0; i < 1500; ++i) line += static_cast<char>('A' + i % 26);
  Write("text.asc", line + "\r\n" + Numbered(30));
  ShowAfter(kDown + kUp);
  EXPECT_EQ(Row(1), line.substr(0, 80));
}

TEST_F(ViewerTest, ControlBytesShowAsBlanksAndTheFinalCrAsNothing) {
  Write("text.asc", std::string("a\tb\x0c"
                                "c\rd\x00"
                                "e\r\n",
                                11));
  ShowAfter("");
  EXPECT_EQ(Row(24), "a b c d e");
  EXPECT_EQ(console::Screen().cells[23][9].ch, ' ');
}

TEST_F(ViewerTest, EmptyLineWithoutCrStopsLikeTheEndOfTheFile) {
  Write("text.asc", "eins\nzwei\n\ndrei\nvier\n");
  ShowAfter(kDown + kPageDown);
  EXPECT_EQ(Row(23), "eins");
  EXPECT_EQ(Row(24), "zwei");
  EXPECT_EQ(Row(22), "");
}

TEST_F(ViewerTest, MarkerLinesAreNeverShownOrPassed) {
  Write("text.asc", Numbered(30) + "{**} Abschnitt 2\r\n" + "zweiter Teil\r\n");
  ShowAfter(kPageDown + kPageDown);
  EXPECT_EQ(Row(24), "Zeile 30") << "moving down stops above the marker";
  Write("text.asc", "erster Teil\r\n{**} zwei\r\n" + Numbered(40));
  ShowAfter("", "zwei");
  EXPECT_EQ(Row(1), "Zeile 1") << "the display starts below the marker";
  ShowAfter(kPageDown + kPageUp + kUp + kUp, "zwei");
  EXPECT_EQ(Row(1), "Zeile 1") << "moving up stops below the marker";
}

TEST_F(ViewerTest, StartTextChoosesWhereTheDisplayBegins) {
  Write("text.asc",
        "Titel\r\n{**}Kapitel Zwei\r\nerste Zeile\r\nzweite Zeile mit Wort\r\n" + Numbered(30));
  struct Case {
    std::string startText;
    int row;
    std::string text;
  } cases[] = {
      {"Kapitel Zwei", 1, "erste Zeile"},
      {"mit Wort", 1, "zweite Zeile mit Wort"},
      // Not found: from the start of the file, whose first section is one line.
      {"nirgends", 24, "Titel"},
      {"kapitel zwei", 24, "Titel"},  // the search is case-sensitive
  };
  for (const Case& c : cases) {
    ShowAfter("", c.startText);
    EXPECT_EQ(Row(c.row), c.text) << c.startText;
  }
}

TEST_F(ViewerTest, SearchShowsItsMessageOnlyWhileSearching) {
  Write("text.asc", "x\r\n");
  term.AddKeys("\x1b");
  console::Start(term);
  ViewText(1, 1, 80, 25, "text.asc", "");
  EXPECT_EQ(scripted::ScreenText(term.lastPresented).find("Suche"), std::string::npos);
  Write("text.asc", "");
  ShowAfter("", "irgendwas");
  EXPECT_EQ(Row(1), "") << "cleared before the text is shown";
}

TEST_F(ViewerTest, OtherKeysOnlyRewriteTheNumber) {
  Write("text.asc", Numbered(50));
  const std::string before = ShowAfter("");
  const std::string after = ShowAfter(std::string("aX\r ") + scripted::keys::kLeft +
                                      scripted::keys::kHome + scripted::keys::kF1);
  EXPECT_EQ(after, before);
}

TEST_F(ViewerTest, MissingFileShowsTheMessageAndWaitsForOneKey) {
  term.AddKeys("x");
  console::Screen().cells[10][10] = {'Q', 0x4E};
  ViewText(1, 1, 80, 25, "fehlt.asc", "");
  EXPECT_TRUE(term.Exhausted()) << "exactly one key read";
  const std::string shown = scripted::ScreenText(term.lastPresented);
  EXPECT_TRUE(shown.starts_with("TEXTDATEI <fehlt.asc> NICHT GEFUNDEN!\n")) << shown;
  EXPECT_EQ(term.lastPresented.cells[0][0].attr, 0x1F);
  EXPECT_EQ(term.lastPresented.cells[24][0].attr, 0x70);
  EXPECT_EQ(console::Screen().cells[10][10].ch, 'Q') << "restored afterwards";
}

TEST_F(ViewerTest, LongNameIsCutToFortyCharacters) {
  term.AddKeys("x");
  const std::string name(50, 'n');
  ViewText(1, 1, 80, 25, name, "");
  EXPECT_EQ(scripted::RowText(term.lastPresented, 1).substr(0, 11 + 40 + 1),
            "TEXTDATEI <" + std::string(40, 'n') + ">");
}

// What the read window already holds is still shown; past it the text simply ends.
TEST_F(ViewerTest, FileThatShrinksOrVanishesWhileShownEndsWhereItEnds) {
  Write("text.asc", Numbered(2000));
  term.AddKeys(kPageDown);
  term.AddAction([] { fs::resize_file("text.asc", Numbered(30).size()); });
  for (int i = 0; i < 10; ++i) term.AddKeys(kPageDown);
  EXPECT_THROW(ViewText(1, 1, 80, 25, "text.asc", ""), scripted::ScriptExhausted);
  const std::string bottom = Row(24);
  ASSERT_TRUE(bottom.starts_with("Zeile ")) << bottom;
  EXPECT_LT(std::stoi(bottom.substr(6)), 200) << "stopped within what had been read";
  EXPECT_TRUE(Row(25).starts_with(kStatus));
  term.AddAction([] { fs::remove("text.asc"); });
  term.AddKeys(kPageDown + kDown);
  EXPECT_THROW(ViewText(1, 1, 80, 25, "text.asc", ""), scripted::ScriptExhausted);
  EXPECT_TRUE(Row(25).starts_with(kStatus));
}

// Every way out of the call gives back the descriptor it opened, the unwinding ones too.
TEST_F(ViewerTest, NoWayOutOfTheViewerLeavesADescriptorOpen) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::function<void(RecordingTerminal&)> script;
    bool runsOut;  // the script ends while the viewer waits: ScriptExhausted unwinds it
  } cases[] = {
      {"a missing file", [] {}, [](RecordingTerminal& t) { t.AddKeys("x"); }, false},
      {"a directory of that name", [] { fs::create_directory("text.asc"); },
       [](RecordingTerminal& t) { t.AddKeys("x"); }, false},
      {"a file left with Esc", [] { Write("text.asc", Numbered(60)); },
       [](RecordingTerminal& t) { t.AddKeys(kDown + kPageDown + "\x1b"); }, false},
      {"a script that runs out while the file is open", [] { Write("text.asc", Numbered(60)); },
       [](RecordingTerminal& t) { t.AddKeys(kDown); }, true},
      {"a file that vanishes while shown", [] { Write("text.asc", Numbered(2000)); },
       [](RecordingTerminal& t) {
         t.AddKeys(kPageDown);
         t.AddAction([] { fs::remove("text.asc"); });
         t.AddKeys(kPageDown + kPageDown + kUp + "\x1b");
       },
       false},
      {"a file that vanishes, then the script runs out", [] { Write("text.asc", Numbered(2000)); },
       [](RecordingTerminal& t) {
         t.AddAction([] { fs::remove("text.asc"); });
         t.AddKeys(kPageDown);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("text.asc");
    c.prepare();
    console::Start(term);
    const int before = OpenFiles();
    c.script(term);
    if (c.runsOut) {
      EXPECT_THROW(ViewText(1, 1, 80, 25, "text.asc", ""), scripted::ScriptExhausted);
    } else {
      EXPECT_NO_THROW(ViewText(1, 1, 80, 25, "text.asc", ""));
      EXPECT_TRUE(term.Exhausted()) << "keys left over";
    }
    EXPECT_EQ(OpenFiles(), before);
  }
}

TEST_F(ViewerTest, BinaryFileShowsOnlyBlanksForControlBytesAndNeverBreaksTheScreen) {
  std::string bytes(200000, '\0');
  uint32_t x = 12345;
  for (char& c : bytes) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  Write("text.asc", bytes);
  ShowAfter(kPageDown + kPageDown + kDown + kPageUp + kUp + kPageDown);
  for (int r = 1; r <= 24; ++r)
    for (int c = 0; c < 80; ++c) {
      const uint8_t ch = console::Screen().cells[r - 1][c].ch;
      EXPECT_TRUE(ch >= 32) << "row " << r << " column " << c + 1 << ": byte " << int(ch);
      EXPECT_EQ(console::Screen().cells[r - 1][c].attr, 0x1F);
    }
  EXPECT_TRUE(Row(25).starts_with(kStatus));
}

// What the viewer shows for `name`, as it stands while it waits for the first key.
std::string FirstScreenOf(RecordingTerminal& term, const std::string& name) {
  console::Start(term);
  term.AddKeys("\x1b");  // ends the viewer on its text and on its message alike
  ViewText(1, 1, 80, 25, name, "");
  return scripted::ScreenText(term.lastPresented);
}

// The outcome of viewing an unreadable file beside a readable one, as an exit code: 0
// when the readable one is shown and the unreadable one counts as missing.
enum UnreadableOutcome {
  kAsExpected = 0,
  kReadableNotShown = 10,  // the folder itself is out of reach: the check proves nothing
  kUnreadableShown = 11,   // the fault: the content of an unreadable file on the screen
  kUnreadableNoMessage = 12,
  kCannotDropPrivileges = 13,
  kChildThrew = 14,
};

const char* OutcomeText(int outcome) {
  switch (outcome) {
    case kAsExpected: return "as expected";
    case kReadableNotShown: return "the readable file beside it was not shown";
    case kUnreadableShown: return "the unreadable file's content was shown";
    case kUnreadableNoMessage: return "no not-found message for the unreadable file";
    case kCannotDropPrivileges: return "the child could not become the user nobody";
    case kChildThrew: return "the viewing threw an exception";
    default: return "an unknown exit code of the child";
  }
}

int ViewUnreadableBesideReadable(RecordingTerminal& term) {
  if (FirstScreenOf(term, "offen.asc").find("lesbar") == std::string::npos)
    return kReadableNotShown;
  const std::string shown = FirstScreenOf(term, "text.asc");
  if (shown.find("geheim") != std::string::npos) return kUnreadableShown;
  if (!shown.starts_with("TEXTDATEI <text.asc> NICHT GEFUNDEN!")) return kUnreadableNoMessage;
  return kAsExpected;
}

// Root reads every file, so as root the viewing runs in a child that has given up root
// for the unprivileged user "nobody" and reports through its exit code.
TEST_F(ViewerTest, UnreadableFileCountsAsMissing) {
  Write("offen.asc", "lesbar\r\n");
  Write("text.asc", "geheim\r\n");
  fs::permissions("text.asc", fs::perms::none);
  int outcome;
  if (geteuid() != 0) {
    outcome = ViewUnreadableBesideReadable(term);
  } else {
    // The folder is made readable for everyone, so only the file's own mode keeps it
    // from the child.
    fs::permissions(folder.path, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      constexpr uid_t kNobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 ||
          geteuid() != kNobody)
        _exit(kCannotDropPrivileges);
      // Nothing may leave the child but its exit code: an exception would run the
      // rest of the test program in it.
      int result = kChildThrew;
      try {
        result = ViewUnreadableBesideReadable(term);
      } catch (...) {
      }
      _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with status " << status;
    outcome = WEXITSTATUS(status);
  }
  EXPECT_EQ(outcome, kAsExpected) << OutcomeText(outcome);
}

TEST_F(ViewerTest, DirectoryWithTheNameCountsAsMissing) {
  fs::create_directory("text.asc");
  term.AddKeys("x");
  ViewText(1, 1, 80, 25, "text.asc", "");
  EXPECT_TRUE(scripted::ScreenText(term.lastPresented).starts_with("TEXTDATEI <text.asc>"));
}

TEST_F(ViewerTest, FileInTheProgramsDirectoryIsFound) {
  fs::create_directory("bin");
  Write("bin/text.asc", "aus dem Programmordner\r\n");
  console::Start(term, (folder.path / "bin" / "flieders").string());
  ShowAfter("");
  EXPECT_EQ(Row(24), "aus dem Programmordner");
}

TEST_F(ViewerTest, EverythingIsRestoredAfterEscAndAfterTheMessage) {
  for (const char* name : {"text.asc", "fehlt.asc"}) {
    Write("text.asc", Numbered(40));
    console::Start(term);
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c)
        console::Screen().cells[r][c] = {static_cast<uint8_t>('a' + (r + c) % 26),
                                         static_cast<uint8_t>(r * 7 + c)};
    console::SetWindow(5, 5, 70, 20);
    console::GotoXY(3, 4);
    console::TextAttr = 0x2A;
    const console::ScreenImage before = console::Screen();
    term.AddKeys(kPageDown + kDown + "\x1b");
    ViewText(1, 1, 80, 25, name, "");
    EXPECT_EQ(std::memcmp(&before, &console::Screen(), sizeof before), 0) << name;
    EXPECT_EQ(console::TextAttr, 0x2A) << name;
    EXPECT_EQ(console::WhereX(), 3) << name;
    EXPECT_EQ(console::WhereY(), 4) << name;
    const console::Window w = console::CurrentWindow();
    EXPECT_EQ(w.x1, 5);
    EXPECT_EQ(w.y1, 5);
    EXPECT_EQ(w.x2, 70);
    EXPECT_EQ(w.y2, 20);
  }
}

TEST_F(ViewerTest, MonochromeScreenShowsBothRowsBlackOnGrey) {
  term.monochrome = true;
  Write("text.asc", Numbered(30));
  ShowAfter("");
  EXPECT_EQ(Attr(1, 1), 0x70);
  EXPECT_EQ(Attr(1, 25), 0x70);
}

TEST_F(ViewerTest, SmallerWindowKeepsTheRestOfTheScreen) {
  Write("text.asc", Numbered(30));
  console::Screen().cells[0][0] = {'#', 0x07};
  term.AddKeys(kDown);
  EXPECT_THROW(ViewText(11, 6, 50, 15, "text.asc", ""), scripted::ScriptExhausted);
  EXPECT_EQ(console::Screen().cells[0][0].ch, '#');
  EXPECT_EQ(scripted::RowText(console::Screen(), 6).substr(10, 7), "Zeile 2");
  EXPECT_EQ(scripted::RowText(console::Screen(), 14).substr(10, 8), "Zeile 10");
  EXPECT_EQ(Attr(51, 6), 0x07);
}

// The number of keys in a script: an extended key's two bytes are one key.
size_t KeyCount(const std::string& keys) {
  size_t n = 0;
  for (size_t i = 0; i < keys.size(); ++i, ++n)
    if (keys[i] == '\0') ++i;
  return n;
}

std::string Trimmed(const console::ScreenImage& image, int row) {
  std::string s = scripted::RowText(image, row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Describe(const std::vector<ScrollMove>& moves) {
  std::string s = "{";
  for (const ScrollMove& m : moves)
    s += " rows " + std::to_string(m.top) + ".." + std::to_string(m.bottom) + " by " +
         std::to_string(m.count);
  return s + " }";
}

// A step is told to the terminal as one move of the text rows (0-based 0..23, up for a
// positive count) with the frame that shows it, so the terminal scrolls instead of
// repainting; a step that moves nothing tells no move.
TEST_F(ViewerTest, EachStepTellsTheTerminalOneMoveOfTheTextRows) {
  Write("text.asc", Numbered(60));
  struct Case {
    const char* what;
    std::string keys;  // the last key is the step looked at
    std::vector<ScrollMove> moves;
    int top;  // the line on row 1 afterwards
  } cases[] = {
      {"line down", kDown, {{0, 23, 1}}, 2},
      {"line up", kDown + kDown + kUp, {{0, 23, -1}}, 2},
      {"page down", kPageDown, {{0, 23, 24}}, 25},
      {"page down with 12 lines left", kPageDown + kPageDown, {{0, 23, 12}}, 37},
      {"page up", kPageDown + kPageUp, {{0, 23, -24}}, 1},
      {"line up at the start", kUp, {}, 1},
      {"line down at the end", kPageDown + kPageDown + kDown, {}, 37},
      {"another key", kDown + "a", {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    console::Start(term);
    term.frames.clear();
    ShowAfter(c.keys);
    // One frame for the first screen and one for each key, none in between.
    ASSERT_EQ(term.frames.size(), 1 + KeyCount(c.keys));
    const scripted::ScriptedTerminal::Frame& last = term.frames.back();
    EXPECT_EQ(Describe(last.moves), Describe(c.moves));
    EXPECT_EQ(Trimmed(last.image, 1), "Zeile " + std::to_string(c.top));
    EXPECT_EQ(Trimmed(last.image, 24), "Zeile " + std::to_string(c.top + 23));
  }
}

// Rows of a narrower window cannot move as whole terminal rows: the cells beside the
// window would move with them.
TEST_F(ViewerTest, WindowNarrowerThanTheScreenTellsNoMoves) {
  Write("text.asc", Numbered(60));
  term.AddKeys(kDown + kUp + kPageDown);
  EXPECT_THROW(ViewText(11, 6, 50, 15, "text.asc", ""), scripted::ScriptExhausted);
  ASSERT_EQ(term.frames.size(), 4u);
  for (const scripted::ScriptedTerminal::Frame& f : term.frames)
    EXPECT_EQ(Describe(f.moves), "{ }");
  const char* tops[] = {"Zeile 1 ", "Zeile 2 ", "Zeile 1 ", "Zeile 10"};  // rows of 9 lines
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(scripted::RowText(term.frames[i].image, 6).substr(10, 8), tops[i]) << "frame " << i;
}

// A file of ten million bytes and more has a position number of eight digits. It must
// still end in column 79, leaving the bottom-right cell alone, and a shorter number
// after a longer one must leave no digit behind. The long first line is mostly a hole
// in a sparse file, so the fixture costs almost no disk; its NUL bytes show as blanks.
TEST_F(ViewerTest, EightDigitNumberEndsBeforeTheLastColumn) {
  constexpr long kFirstLine = 9999700;
  Write("text.asc", std::string(100, 'a'));
  fs::resize_file("text.asc", kFirstLine);
  std::ofstream("text.asc", std::ios::binary | std::ios::app) << "\r\n" + Numbered(60);
  const long afterFirst = kFirstLine + 2;
  const std::string first = ShowAfter("");
  EXPECT_EQ(Number(), std::to_string(afterFirst + Numbered(23).size()));
  EXPECT_EQ(Number().size(), 7u);
  EXPECT_EQ(Row(1), std::string(80, 'a'));
  EXPECT_EQ(Row(2), "Zeile 1");

  const std::string down = ShowAfter(kPageDown);
  const std::string eight = std::to_string(afterFirst + Numbered(47).size());
  ASSERT_EQ(eight.size(), 8u);
  EXPECT_EQ(Row(24), "Zeile 47");
  EXPECT_TRUE(Row(25).starts_with(kStatus)) << "nothing scrolled: " << Row(25);
  EXPECT_EQ(Columns(25, 72, 80), eight + " ") << "the eight digits end in column 79";
  EXPECT_TRUE(down.ends_with(eight + "\n")) << down;

  const std::string up = ShowAfter(kPageDown + kPageUp);
  EXPECT_EQ(up, first) << "back at the top the screen is the first one, digit for digit";
  EXPECT_EQ(Columns(25, 72, 80), " " + Number() + " ") << "no digit left of the shorter number";
}

}  // namespace
}  // namespace viewer
