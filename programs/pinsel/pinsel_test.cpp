// The whole workshop on the scripted terminal: the menu over its background mask, the help
// text, painting, showing and repainting masks, the attribute changer, and the ends.
#include "programs/pinsel/pinsel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "barmenu/barmenu.h"
#include "console/console.h"
#include "console/program.h"
#include "cp437/cp437.h"
#include "masks/masks.h"
#include "programs/pinsel/saving.h"
#include "programs/pinsel/splash.h"
#include "terminal/scripted/scripted_terminal.h"

namespace pinsel {
namespace {

namespace fs = std::filesystem;
using scripted::keys::kDel;
using scripted::keys::kDown;
using scripted::keys::kEsc;
using scripted::keys::kF1;
using scripted::keys::kUp;

constexpr int kCellBytes = 2;
constexpr int kRowBytes = 80 * kCellBytes;
constexpr int kMaskBytes = 25 * kRowBytes;

int Offset(int col, int row) {
  return (row - 1) * kRowBytes + (col - 1) * kCellBytes;
}

// A mask whose every cell differs from its neighbours in character and attribute, so a
// shifted, lost or misplaced cell shows.
std::string PatternMask(int seed) {
  std::string m(kMaskBytes, '\0');
  for (int i = 0; i < kMaskBytes / kCellBytes; ++i) {
    m[i * 2] = static_cast<char>('A' + (i + seed) % 26);
    m[i * 2 + 1] = static_cast<char>(1 + (i * 7 + seed) % 254);
  }
  return m;
}

// Blanks in light grey on black, as the painting editor starts a new mask.
std::string BlankMask() {
  std::string m;
  for (int i = 0; i < kMaskBytes / kCellBytes; ++i) m += " \x07";
  return m;
}

// What painting leaves of row 25 when F1 ends it: columns 1..79 blank in light grey.
void BlankStatusRow(std::string& m) {
  for (int col = 1; col < 80; ++col) {
    m[Offset(col, 25)] = ' ';
    m[Offset(col, 25) + 1] = '\x07';
  }
}

void WriteBytes(const fs::path& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

std::string ReadBytes(const fs::path& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file of a folder with its bytes: what a workflow may or may not have written.
std::map<std::string, std::string> FolderFiles(const fs::path& dir = ".") {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = e.is_regular_file() ? ReadBytes(e.path()) : "<dir>";
  return files;
}

// Whether a row, as UTF-8, begins with the text.
::testing::AssertionResult StartsWith(const std::string& row, const std::string& text) {
  if (row.starts_with(text)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "row \"" << row << "\" does not begin with \"" << text << "\"";
}

// The keys that choose entry k of a menu whose highlight stands on entry 1.
std::string Entry(int k) {
  std::string keys;
  for (int i = 1; i < k; ++i) keys += kDown;
  return keys + "\r";
}

// The exit entry and "n" to the closing question.
const std::string kQuit = Entry(6) + "n";

// ".." typed into a name field preset with "x.mas", the rest of the preset deleted.
const std::string kDotDot = ".." + kDel + kDel + kDel + "\r";

class PinselTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteMenu(6);
    // Lower case on disk: the program asks for "bild_def.MAS" and "bild_def.BAL".
    WriteBytes("bild_def.mas", PatternMask(0));
  }

  // A menu of n entries "Eintrag k", column 10, rows 6 and down.
  static void WriteMenu(int n) {
    barmenu::MenuRecord r;
    for (int k = 0; k < n; ++k) {
      menurecord::SetEntry(r, k + 1, 10, 6 + k, "Eintrag " + std::to_string(k + 1));
    }
    uint8_t bytes[barmenu::kRecordSize];
    menurecord::EncodeRecord(r, bytes);
    WriteBytes("bild_def.bal", std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
  }

  // Runs the whole program with these keys to its end; the script must be used up.
  int RunToEnd(const std::string& keys, console::ProgramEnd* end = nullptr) {
    term.AddKeys(keys);
    const int code = console::RunProgram(term, pinsel::Run, {}, end);
    EXPECT_TRUE(term.Exhausted()) << "keys left over";
    return code;
  }
  // Runs the program until the script runs out; the screen then shows that wait.
  void RunUntilWait(const std::string& keys) {
    term.AddKeys(keys);
    EXPECT_THROW(console::RunProgram(term, pinsel::Run), scripted::ScriptExhausted);
  }

  std::string Row(int r) { return scripted::RowText(console::Screen(), r); }
  uint8_t Attr(int col, int row) { return console::Screen().cells[row - 1][col - 1].attr; }
  // The screen as mask bytes.
  std::string ScreenBytes() {
    const auto* p = reinterpret_cast<const char*>(&console::Screen());
    return std::string(p, kMaskBytes);
  }

  // The menu drawn over the background mask, entry 1 highlighted.
  void ExpectMenuScreen(const std::string& background) {
    EXPECT_EQ(Row(6).substr(9, 9), "Eintrag 1");
    EXPECT_EQ(Row(11).substr(9, 9), "Eintrag 6");
    EXPECT_EQ(Attr(10, 6) & 0x0F, 10) << "entry 1 in light green";
    EXPECT_EQ(Attr(10, 7) & 0x0F, 15) << "the others in white";
    // Left of the entries the background stands as stored.
    std::string want = background;
    std::string got = ScreenBytes();
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(got.substr(Offset(1, row), 18), want.substr(Offset(1, row), 18)) << "row " << row;
    }
  }

  scripted::ScriptedTerminal term;
  scripted::TestFolder folder;
};

// ---- The workshop menu and its ends ---------------------------------------------------

TEST_F(PinselTest, MenuStandsOverTheBackgroundMaskAfterTheStartScreen) {
  RunUntilWait("");
  ExpectMenuScreen(PatternMask(0));
  EXPECT_GE(term.NowMs(), kSplashMs) << "the start screen's pause came first";
}

TEST_F(PinselTest, ClosingQuestionEndsOnNAndShowsTheMenuAgainOnJ) {
  struct Case {
    std::string answer;
    bool ends;
  };
  const Case cases[] = {
      {"n", true},
      {"N", true},
      {"j", false},
      {"J", false},
      // Only J, N, j, n are taken: x would end the program if it were.
      {"xj", false},
      {"1n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("answer " + c.answer);
    if (c.ends) {
      EXPECT_EQ(RunToEnd(Entry(6) + c.answer), 0);
      EXPECT_TRUE(StartsWith(Row(1), "Weitere Masken bearbeiten (j,n) ? "));
    } else {
      RunUntilWait(Entry(6) + c.answer);
      ExpectMenuScreen(PatternMask(0));
    }
  }
}

TEST_F(PinselTest, EntriesPastTheExitShowTheMenuAgain) {
  WriteMenu(8);
  RunUntilWait(Entry(7));
  ExpectMenuScreen(PatternMask(0));
  EXPECT_EQ(RunToEnd(Entry(7) + kUp + "\r" + kQuit), 0) << "entries 7 and 8, then the exit";
}

TEST_F(PinselTest, MissingBackgroundMaskLeavesTheMenuOnAClearedScreen) {
  fs::remove("bild_def.mas");
  RunUntilWait("");
  for (int k = 1; k <= 6; ++k) {
    EXPECT_EQ(Row(5 + k),
              std::string(9, ' ') + "Eintrag " + std::to_string(k) + std::string(80 - 18, ' '));
  }
  for (int row : {1, 5, 12, 25}) EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
}

TEST_F(PinselTest, MissingMenuFileEndsWithRuntimeErrorTwo) {
  fs::remove("bild_def.bal");
  console::ProgramEnd end{0, {}, {}};
  EXPECT_EQ(RunToEnd("", &end), 2);
  EXPECT_TRUE(end.report.starts_with("Runtime error 2 at ")) << end.report;
  EXPECT_NE(end.meaning.find("bild_def.BAL"), std::string::npos) << end.meaning;
}

TEST_F(PinselTest, MenuFileWithoutEntriesEndsWithAMessageInsteadOfLooping) {
  WriteBytes("bild_def.bal", "");
  EXPECT_EQ(RunToEnd("x"), 0);
  EXPECT_TRUE(scripted::ScreenText(term.lastPresented)
                  .starts_with("Die Menüdatei bild_def.BAL enthält keinen Menüpunkt."))
      << scripted::ScreenText(term.lastPresented);
}

TEST_F(PinselTest, UnusableVideoModeEndsBeforeTheStartScreen) {
  term.columns = 60;
  EXPECT_EQ(RunToEnd(""), 0);
  EXPECT_LT(term.NowMs(), kSplashMs);
}

// ---- Help --------------------------------------------------------------------------

TEST_F(PinselTest, HelpTextFillsTheScreenAndEscBringsTheMenuBack) {
  WriteBytes("bild_def.dok", "Hilfe zur Werkstatt\r\n");
  RunUntilWait(Entry(1));
  EXPECT_NE(scripted::ScreenText(console::Screen()).find("Hilfe zur Werkstatt"), std::string::npos)
      << scripted::ScreenText(console::Screen());
  RunUntilWait(Entry(1) + kEsc);
  ExpectMenuScreen(PatternMask(0));
}

TEST_F(PinselTest, MissingHelpTextShowsTheViewersMessageThenTheMenu) {
  RunUntilWait(Entry(1));
  EXPECT_TRUE(StartsWith(Row(1), "TEXTDATEI <bild_def.dok> NICHT GEFUNDEN!"));
  RunUntilWait(Entry(1) + " ");
  ExpectMenuScreen(PatternMask(0));
}

// ---- A new mask ----------------------------------------------------------------------

TEST_F(PinselTest, NewMaskAsksForTheNameUnderTheListing) {
  RunUntilWait(Entry(2) + " ");
  EXPECT_TRUE(StartsWith(Row(1), "Im aktuellen Directory gibt es folgende  *.MAS-Dateien"));
  EXPECT_NE(Row(3).find("bild_def.mas"), std::string::npos) << Row(3);
  EXPECT_TRUE(StartsWith(Row(4), "Dateiname neu wählen oder alten Namen eingeben:"));
  EXPECT_TRUE(StartsWith(Row(6), "In welcher Datei wollen Sie das Bild speichern? Name= x.mas"));
  // Erased and entered empty: the same question, preset once more.
  RunUntilWait(Entry(2) + " " + kDel + kDel + kDel + kDel + kDel + "\r");
  EXPECT_TRUE(StartsWith(Row(6), "In welcher Datei wollen Sie das Bild speichern? Name= x.mas"));
  EXPECT_EQ(Row(7), std::string(80, ' '));
}

TEST_F(PinselTest, NewMaskIsPaintedAndSavedUnderTheNameGiven) {
  WriteBytes("alt.mas", PatternMask(3));
  struct Case {
    std::string nameKeys;
    std::string file;
  };
  const Case cases[] = {
      {"\r", "x.mas"},
      {"neu.mas\r", "neu.mas"},
      {kDel + kDel + kDel + kDel + kDel + "\r\r", "x.mas"},
      {"alt.mas\r", "alt.mas"},  // replaced without a question
  };
  std::string want = BlankMask();
  want[Offset(1, 1)] = 'A';
  want[Offset(2, 1)] = 'B';
  want[Offset(3, 2)] = '\xDB';  // below the cell after "AB"
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::remove("x.mas");
    // The listing's key, the name, the painting editor's introduction page, then paint.
    EXPECT_EQ(RunToEnd(Entry(2) + " " + c.nameKeys + " " + "AB" + kDown + "\xDB" + kF1 + kQuit), 0);
    EXPECT_EQ(scripted::FirstDifference(ReadBytes(c.file), want), "");
  }
  EXPECT_EQ(ReadBytes("bild_def.mas"), PatternMask(0)) << "the background mask untouched";
}

// ---- Showing and repainting a stored mask ---------------------------------------------

TEST_F(PinselTest, ShowMaskShowsTheChosenMaskUntilAKey) {
  WriteBytes("m1.mas", PatternMask(5));
  RunUntilWait(Entry(3) + " " + "m1.mas\r");
  EXPECT_EQ(scripted::FirstDifference(ScreenBytes(), PatternMask(5)), "");
  RunUntilWait(Entry(3) + " " + "m1.mas\r" + " ");
  ExpectMenuScreen(PatternMask(0));
}

TEST_F(PinselTest, ChangeMaskAsksForTheNameToSaveUnder) {
  WriteBytes("m1.mas", PatternMask(5));
  RunUntilWait(Entry(4) + " " + "m1.mas\r" + " ");
  const std::string rule(52, '-');
  EXPECT_TRUE(StartsWith(Row(1), rule + " "));
  EXPECT_TRUE(StartsWith(Row(2), "In welcher Datei wollen Sie das neue Bild speichern?"));
  EXPECT_TRUE(StartsWith(Row(3), "Hinweise: Sie können natürlich auch die alte Datei"));
  EXPECT_TRUE(StartsWith(Row(4), "überschreiben! "));
  EXPECT_TRUE(StartsWith(Row(5), rule + " "));
  EXPECT_TRUE(StartsWith(Row(6), "Name der Bildschirmdatei = x.mas"));
}

TEST_F(PinselTest, ChangeMaskPaintsOverTheChosenMaskAndSavesUnderTheNameGiven) {
  struct Case {
    std::string newName;
    bool replacesOld;
  };
  const Case cases[] = {{"m1.mas", true}, {"m2.mas", false}};
  std::string painted = PatternMask(5);
  painted[Offset(1, 1)] = 'Z';
  painted[Offset(1, 1) + 1] = '\x07';
  BlankStatusRow(painted);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.newName);
    WriteBytes("m1.mas", PatternMask(5));
    fs::remove("m2.mas");
    EXPECT_EQ(
        RunToEnd(Entry(4) + " " + "m1.mas\r" + " " + c.newName + "\r" + " " + "Z" + kF1 + kQuit),
        0);
    EXPECT_EQ(scripted::FirstDifference(ReadBytes(c.newName), painted), "");
    if (!c.replacesOld) {
      EXPECT_EQ(ReadBytes("m1.mas"), PatternMask(5)) << "the old one stays";
    }
  }
}

TEST_F(PinselTest, GivingUpAChangeReturnsToTheMenuWithoutWriting) {
  WriteBytes("m1.mas", PatternMask(5));
  const auto before = FolderFiles();
  RunUntilWait(Entry(4) + " " + "nix.mas\r" + "a");
  ExpectMenuScreen(PatternMask(0));
  EXPECT_EQ(FolderFiles(), before);
}

// ---- Names a painting may not take, masks that go, failed saves ---------------------------

const char kNotAMaskLine[] = "Diese Datei ist keine Bildschirm-Datei und wird nicht überschrieben!";

// A file of each kind that is no mask, under the name typed for the painting: the name is
// refused with a line under the question, which comes again, and the file stays as it was.
TEST_F(PinselTest, APaintingNeverReplacesAFileThatIsNoMask) {
  WriteBytes("bild_def.dok", "Hilfe\r\n");
  WriteBytes("kurz.mas", PatternMask(1).substr(0, kMaskBytes - 1));
  WriteBytes("lang.mas", PatternMask(1) + "x");
  fs::create_directory("ordner.mas");
  WriteBytes("m1.mas", PatternMask(5));
  struct Case {
    std::string typed;
    std::string workflow;  // the keys up to the name question
    int questionRow;
  };
  const std::string newMask = Entry(2) + " ";
  const std::string changeMask = Entry(4) + " " + "m1.mas\r" + " ";
  const Case cases[] = {
      {"bild_def.bal", newMask, 6},  // the workshop's own menu
      {"BILD_DEF.BAL", newMask, 6},  // names are matched without regard to case
      {"bild_def.dok", newMask, 6}, {"kurz.mas", newMask, 6},        {"lang.mas", newMask, 6},
      {"ordner.mas", newMask, 6},   {"bild_def.bal", changeMask, 6},
  };
  std::string painted = BlankMask();
  painted[Offset(1, 1)] = 'Z';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + (c.workflow == newMask ? " as a new mask" : " as a changed mask"));
    fs::remove("neu.mas");
    const auto before = FolderFiles();
    const std::string name = c.typed + "\r";
    RunUntilWait(c.workflow + name);
    const std::string question = c.workflow == newMask
                                     ? "In welcher Datei wollen Sie das Bild speichern? Name= x.mas"
                                     : "Name der Bildschirmdatei = x.mas";
    EXPECT_TRUE(StartsWith(Row(c.questionRow), question));
    EXPECT_TRUE(StartsWith(Row(c.questionRow + 1), kNotAMaskLine));
    EXPECT_EQ(console::WhereY(), c.questionRow) << "asked again in the question's place";
    // Refused twice, then a new name: painted and saved, the other file as it was.
    if (c.workflow == newMask) {
      EXPECT_EQ(RunToEnd(c.workflow + name + name + "neu.mas\r" + " " + "Z" + kF1 + kQuit), 0);
      EXPECT_EQ(scripted::FirstDifference(ReadBytes("neu.mas"), painted), "");
    } else {
      EXPECT_EQ(RunToEnd(c.workflow + name + "neu.mas\r" + " " + kF1 + kQuit), 0);
      std::string changed = PatternMask(5);
      BlankStatusRow(changed);
      EXPECT_EQ(scripted::FirstDifference(ReadBytes("neu.mas"), changed), "");
    }
    auto after = FolderFiles();
    after.erase("neu.mas");
    EXPECT_EQ(after, before);
  }
}

// The chosen mask is gone by the time painting starts: the program ends with the load's
// runtime error instead of painting on a cleared screen that F1 would save in its place.
TEST_F(PinselTest, ChangeOfAMaskThatIsGoneEndsWithItsRuntimeError) {
  WriteBytes("m1.mas", PatternMask(5));
  // The workflow alone: the whole program's start screen would take in the keys, and the
  // file's removal with them, before the mask is chosen.
  term.AddKeys(" " + std::string("m1.mas\r"));
  term.AddAction([] { fs::remove("m1.mas"); });  // while the chosen mask is shown
  term.AddKeys(" " + std::string("m1.mas\r") + " ");
  term.AddKeys("Z" + kF1);
  console::ProgramEnd end{0, {}, {}};
  EXPECT_EQ(console::RunProgram(
                term,
                [] {
                  masks::CheckVideoMode();
                  ChangeMask();
                },
                {}, &end),
            2);
  EXPECT_TRUE(end.report.starts_with("Runtime error 2 at ")) << end.report;
  EXPECT_EQ(end.meaning, "Die Datei m1.mas wurde nicht gefunden.");
  EXPECT_FALSE(fs::exists("m1.mas")) << "no mask of a blank screen in its place";
  EXPECT_FALSE(term.Exhausted()) << "nothing was painted";
}

// Where a painting goes when its save fails: a state folder in the test's folder.
class PinselRescueTest : public PinselTest {
 protected:
  void SetUp() override {
    PinselTest::SetUp();
    for (const char* v : {"XDG_STATE_HOME", "HOME"}) {
      const char* value = std::getenv(v);
      saved.emplace_back(v, value ? std::optional<std::string>(value) : std::nullopt);
    }
    state = fs::absolute("zustand");
    setenv("XDG_STATE_HOME", state.c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

  // The rescue files in `folder`, by name.
  static std::map<std::string, std::string> Rescued(const fs::path& folder) {
    if (!fs::is_directory(folder)) return {};
    return FolderFiles(folder);
  }

  // "AB" painted on a new mask named by `nameKeys`, then F1, which saves it.
  static std::string PaintAB(const std::string& nameKeys) {
    return Entry(2) + " " + nameKeys + " " + "AB" + kF1;
  }
  static std::string PaintedAB() {
    std::string m = BlankMask();
    m[Offset(1, 1)] = 'A';
    m[Offset(2, 1)] = 'B';
    return m;
  }

  fs::path state;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// The rescue file's name: the mask's without its extension, made safe, and the time.
TEST(RescueFileNameTest, IsTheMaskNameMadeSafeAndTheTime) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  const std::pair<std::string, std::string> cases[] = {
      {"x.mas", "x"},
      {"bild_def.MAS", "bild_def"},
      {"..", "_"},
      {".", "_"},
      {".mas", "_mas"},
      {"a.b.mas", "a.b"},
      {"$-_1.mas", "_-_1"},
      {"b\x84r-m\x81\x94.mas", "baer-mueoe"},
      {"fehlt/x.mas", "fehlt_x"},
      {"a b\x1b.mas", "a_b_"},
      {"", "maske"},
  };
  for (const auto& [name, base] : cases) {
    EXPECT_EQ(RescueFileName(name, t), base + "-20240102-030405.mas")
        << cp437::Cp437ToUtf8Text(name);
  }
}

// A new mask whose save fails ends with the save's runtime error as before, but the picture
// is first kept in the state folder and the line under the report says where.
TEST_F(PinselRescueTest, AFailedSaveKeepsThePaintingInTheStateFolder) {
  struct Case {
    std::string what;
    std::string nameKeys;
    int error;
    std::string meaning;  // the save's own line
    std::string rescueBase;
    bool asRootToo;
  };
  const Case cases[] = {
      {"a name no file can have", kDotDot, 2, "Die Datei .. wurde nicht gefunden.", "_", true},
      {"a folder that may not be written", "neu.mas\r", 5,
       "Der Zugriff auf neu.mas wurde verweigert.", "neu", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.asRootToo && geteuid() == 0) {
      std::printf("[ skipped ] %s: permissions do not bind root\n", c.what.c_str());
      continue;
    }
    fs::remove_all(state);
    // The work folder: read-only for the permission case.
    fs::create_directory("werk");
    for (const char* f : {"bild_def.mas", "bild_def.bal"}) fs::copy_file(f, fs::path("werk") / f);
    fs::current_path("werk");
    if (!c.asRootToo) fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = FolderFiles();
    console::ProgramEnd end{0, {}, {}};
    const std::time_t started = std::time(nullptr);
    const int code = RunToEnd(PaintAB(c.nameKeys), &end);
    fs::permissions(".", fs::perms::owner_all);
    EXPECT_EQ(FolderFiles(), before) << "the work folder as it was";
    fs::current_path("..");
    fs::remove_all("werk");

    EXPECT_EQ(code, c.error);
    EXPECT_TRUE(end.report.starts_with("Runtime error " + std::to_string(c.error) + " at "))
        << end.report;
    const fs::path kept = state / "textmodus-kurs";
    const auto rescued = Rescued(kept);
    ASSERT_EQ(rescued.size(), 1u);
    const auto& [file, bytes] = *rescued.begin();
    EXPECT_TRUE(std::regex_match(file, std::regex(c.rescueBase + "-[0-9]{8}-[0-9]{6}\\.mas")))
        << file;
    // Stamped with the local time of the save.
    char stamp[32];
    std::tm local{};
    localtime_r(&started, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d", &local);
    EXPECT_NE(file.find(stamp), std::string::npos) << file;
    EXPECT_EQ(scripted::FirstDifference(bytes, PaintedAB()), "");
    EXPECT_EQ((fs::status(kept).permissions() & fs::perms::all), fs::perms::owner_all);
    EXPECT_EQ(
        end.meaning.view(),
        c.meaning + "\nDas gemalte Bild ist in dieser Datei gesichert:\n" + (kept / file).string())
        << "the path, longer than the rest of the line, goes on the next";
  }
}

TEST_F(PinselRescueTest, ARepaintedMaskWhoseSaveFailsIsKeptToo) {
  WriteBytes("m1.mas", PatternMask(5));
  console::ProgramEnd end{0, {}, {}};
  EXPECT_EQ(RunToEnd(Entry(4) + " " + "m1.mas\r" + " " + kDotDot + " " + "Z" + kF1, &end), 2);
  std::string painted = PatternMask(5);
  painted[Offset(1, 1)] = 'Z';
  painted[Offset(1, 1) + 1] = '\x07';
  BlankStatusRow(painted);
  const auto rescued = Rescued(state / "textmodus-kurs");
  ASSERT_EQ(rescued.size(), 1u);
  EXPECT_EQ(scripted::FirstDifference(rescued.begin()->second, painted), "");
  EXPECT_EQ(ReadBytes("m1.mas"), PatternMask(5));
  EXPECT_NE(end.meaning.find("Das gemalte Bild ist in dieser Datei gesichert"), std::string::npos)
      << end.meaning;
}

// Without XDG_STATE_HOME, or with one that is no absolute path, the state folder is the
// one in the home folder; the folders above it are made as needed.
TEST_F(PinselRescueTest, TheStateFolderFallsBackToTheHomeFolder) {
  const fs::path home = fs::absolute("heim");
  setenv("HOME", home.c_str(), 1);
  for (const char* xdg : {static_cast<const char*>(nullptr), "relativ/zustand"}) {
    SCOPED_TRACE(xdg ? xdg : "XDG_STATE_HOME unset");
    fs::remove_all(home);
    if (xdg)
      setenv("XDG_STATE_HOME", xdg, 1);
    else
      unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(RunToEnd(PaintAB(kDotDot)), 2);
    const auto rescued = Rescued(home / ".local" / "state" / "textmodus-kurs");
    ASSERT_EQ(rescued.size(), 1u);
    EXPECT_EQ(scripted::FirstDifference(rescued.begin()->second, PaintedAB()), "");
    EXPECT_FALSE(fs::exists("relativ"));
  }
}

// Two rescues of one name within a second: the second gets a file of its own.
TEST_F(PinselRescueTest, ARescueNeverReplacesAnEarlierOne) {
  EXPECT_EQ(RunToEnd(PaintAB(kDotDot)), 2);
  const auto first = Rescued(state / "textmodus-kurs");
  ASSERT_EQ(first.size(), 1u);
  // The same name at the same second: the earlier file is in the way.
  const std::string taken = first.begin()->first;
  EXPECT_EQ(RunToEnd(Entry(2) + " " + kDotDot + " " + "CD" + kF1), 2);
  const auto both = Rescued(state / "textmodus-kurs");
  ASSERT_GE(both.size(), 2u);
  EXPECT_EQ(both.at(taken), first.at(taken)) << "the first rescue unchanged";
}

// A rescue that cannot be made leaves the report as it was, with its usual line.
TEST_F(PinselRescueTest, ARescueThatFailsLeavesTheReportAsItWas) {
  WriteBytes("datei", "x");
  const fs::path underAFile = fs::absolute("datei") / "zustand";
  setenv("XDG_STATE_HOME", underAFile.c_str(), 1);
  console::ProgramEnd end{0, {}, {}};
  EXPECT_EQ(RunToEnd(PaintAB(kDotDot), &end), 2);
  EXPECT_TRUE(end.report.starts_with("Runtime error 2 at ")) << end.report;
  EXPECT_EQ(end.meaning, "Die Datei .. wurde nicht gefunden.");
}

// A name into a folder that is not there (which the workshop's name field cannot take, but
// the save is given): the picture is kept all the same, as the report's number and address
// stay those of the save.
TEST_F(PinselRescueTest, ASaveIntoAMissingFolderKeepsThePictureWithTheSavesReport) {
  auto body = [] {
    console::WriteText("AB");
    SaveMaskRescuing("fehlt/x.mas");
  };
  auto plain = [] {
    console::WriteText("AB");
    masks::SaveMask("fehlt/x.mas");
  };
  console::ProgramEnd rescued{0, {}, {}}, usual{0, {}, {}};
  EXPECT_EQ(console::RunProgram(term, body, {}, &rescued), 3);
  EXPECT_EQ(console::RunProgram(term, plain, {}, &usual), 3);
  EXPECT_EQ(rescued.report.view().substr(0, 19), usual.report.view().substr(0, 19));
  EXPECT_TRUE(rescued.meaning.starts_with(std::string(usual.meaning.view()) + "\n"))
      << rescued.meaning;
  const auto files = Rescued(state / "textmodus-kurs");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files.begin()->first.starts_with("fehlt_x-")) << files.begin()->first;
  EXPECT_EQ(scripted::FirstDifference(files.begin()->second, PaintedAB()), "");
  EXPECT_FALSE(fs::exists("fehlt"));
}

// ---- The attribute changer ------------------------------------------------------------

class PinselAttributesTest : public PinselTest {
 protected:
  void SetUp() override {
    PinselTest::SetUp();
    WriteBytes("m1.mas", PatternMask(5));
  }
  // Entry 5, the listing's key, the mask m1.mas, the key that ends its showing.
  static std::string ChooseM1() { return Entry(5) + " " + "m1.mas\r" + " "; }
  // m1.mas with the attribute byte in the rectangle.
  static std::string Recoloured(int x1, int x2, int y1, int y2, int attr) {
    std::string m = PatternMask(5);
    for (int row = y1; row <= y2; ++row)
      for (int col = x1; col <= x2; ++col) m[Offset(col, row) + 1] = static_cast<char>(attr);
    return m;
  }
};

TEST_F(PinselAttributesTest, TitleStandsUnderTheListingAboveTheFirstQuestion) {
  RunUntilWait(Entry(5) + " ");
  EXPECT_TRUE(StartsWith(Row(1), "Im aktuellen Directory gibt es folgende  *.MAS-Dateien"));
  EXPECT_TRUE(StartsWith(Row(5), "Änderung von Bildschirm-Attributen auf Bildschirm-Masken"));
  EXPECT_EQ(Row(6), std::string(56, '-') + std::string(24, ' '));
  EXPECT_TRUE(StartsWith(Row(8), "Maske zeigen, Maskenname = x.mas"));
}

TEST_F(PinselAttributesTest, AnEmptyMaskNameIsAskedForAgainInTheSamePlace) {
  const std::string empty = kDel + kDel + kDel + kDel + kDel + "\r";
  for (int times : {1, 2, 3, 5}) {
    SCOPED_TRACE(std::to_string(times) + " empty names");
    std::string keys = Entry(5) + " ";
    for (int i = 0; i < times; ++i) keys += empty;
    RunUntilWait(keys);
    EXPECT_EQ(Row(8), "Maske zeigen, Maskenname = x.mas" + std::string(80 - 32, ' '));
    for (int row = 9; row <= 25; ++row) EXPECT_EQ(Row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(console::WhereY(), 8);
    EXPECT_EQ(console::WhereX(), 28) << "the cursor in the field";
  }
  EXPECT_EQ(
      RunToEnd(Entry(5) + " " + empty + empty + empty + "m1.mas\r" + " " + kEsc + "n" + kQuit), 0);
}

TEST_F(PinselAttributesTest, KeepPageShowsTheAttributeListAndTheQuestion) {
  RunUntilWait(ChooseM1() + "j");
  EXPECT_TRUE(StartsWith(Row(1), "Maskenname beibehalten (j,n) = j"));
  const char* const list[] = {
      " ATTRIBUT-LISTE",
      " 1 dunkelblau ,  2 dunkelgrün,   3 hellblau,     4 dunkelrot",
      " 5 magenta    ,  6 braun      ,  7 grau    ,     8 schwarz",
      " 9 leucht-blau, 10 leucht-grün, 11 leucht-blau, 12 leucht-rot",
      "13 magenta    , 14 gelb       , 15 weiß       ",
      "17 ff. blinken mit Farbe      ,143 hell und blinken   usw.",
  };
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Row(3 + i).substr(0, strlen(list[i])), list[i]) << i;
  EXPECT_TRUE(StartsWith(Row(10), "Neues Attribut [0<=Zahl<=255] =  "));
  EXPECT_EQ(console::WhereX(), 33);
  EXPECT_EQ(console::WhereY(), 10);
}

TEST_F(PinselAttributesTest, AttributeGoesToTheAreaAndOnlyToTheAttributeBytes) {
  struct Case {
    std::string name;
    std::string keys;  // after the keep answer "j": attribute, area, ranges
    int x1, x2, y1, y2, attr;
  };
  const Case cases[] = {
      {"whole screen", "30\r1", 1, 80, 1, 25, 30},
      {"rectangle of the whole screen",
       "30\r2"
       "1\r80\r"
       "1\r25\r",
       1, 80, 1, 25, 30},
      {"one cell",
       "77\r2"
       "10\r10\r"
       "5\r5\r",
       10, 10, 5, 5, 77},
      {"a block",
       "143\r2"
       "3\r7\r"
       "20\r25\r",
       3, 7, 20, 25, 143},
      {"attribute 0",
       "0\r2"
       "80\r80\r"
       "25\r25\r",
       80, 80, 25, 25, 0},
      {"attribute 255 taken", "255\r1", 1, 80, 1, 25, 255},
      {"attribute 256 asked again", "256\r40\r1", 1, 80, 1, 25, 40},
      {"attribute -1 asked again", "-1\r41\r1", 1, 80, 1, 25, 41},
      {"column 0 asked again",
       "9\r2"
       "0\r5\r"
       "3\r4\r"
       "1\r1\r",
       3, 4, 1, 1, 9},
      {"column 81 asked again",
       "9\r2"
       "81\r81\r"
       "80\r80\r"
       "1\r1\r",
       80, 80, 1, 1, 9},
      {"last column below first",
       "9\r2"
       "10\r9\r"
       "9\r10\r"
       "1\r1\r",
       9, 10, 1, 1, 9},
      {"row 0 asked again",
       "9\r2"
       "1\r1\r"
       "0\r1\r"
       "1\r2\r",
       1, 1, 1, 2, 9},
      {"row 26 asked again",
       "9\r2"
       "1\r1\r"
       "26\r26\r"
       "25\r25\r",
       1, 1, 25, 25, 9},
      {"last row below first",
       "9\r2"
       "1\r1\r"
       "3\r2\r"
       "2\r3\r",
       1, 1, 2, 3, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes("m1.mas", PatternMask(5));
    RunUntilWait(ChooseM1() + "j" + c.keys);
    const std::string want = Recoloured(c.x1, c.x2, c.y1, c.y2, c.attr);
    EXPECT_EQ(scripted::FirstDifference(ReadBytes("m1.mas"), want), "");
    // The screen shows the file read back, under the closing question in row 25.
    EXPECT_EQ(scripted::FirstDifference(ScreenBytes().substr(0, 24 * kRowBytes),
                                        want.substr(0, 24 * kRowBytes)),
              "");
    EXPECT_TRUE(StartsWith(Row(25), "Weiter (j,n) = "));
  }
}

TEST_F(PinselAttributesTest, OneCellRectangleChangesExactlyTheByteAtItsOffset) {
  EXPECT_EQ(RunToEnd(ChooseM1() + "j" + "77\r2" + "10\r10\r" + "5\r5\r" + "n" + kQuit), 0);
  const std::string before = PatternMask(5);
  const std::string after = ReadBytes("m1.mas");
  ASSERT_EQ(after.size(), before.size());
  int differing = 0;
  for (size_t i = 0; i < after.size(); ++i) differing += after[i] != before[i];
  EXPECT_EQ(differing, 1);
  EXPECT_EQ(after[(5 - 1) * 160 + (10 - 1) * 2 + 1], 77);
}

TEST_F(PinselAttributesTest, NewNameGetsTheChangedMaskAndTheOldStays) {
  RunUntilWait(ChooseM1() + "n" + "neu.mas\r" + "30\r1");
  EXPECT_EQ(ReadBytes("m1.mas"), PatternMask(5));
  EXPECT_EQ(scripted::FirstDifference(ReadBytes("neu.mas"), Recoloured(1, 80, 1, 25, 30)), "");
}

// The recoloured mask under a new name never turns another file into a mask: the name is
// refused under the question, asked for again in its place, and the file stays as it was.
TEST_F(PinselAttributesTest, ANewNameOfAFileThatIsNoMaskIsRefused) {
  WriteBytes("notiz.txt", "kein Bild");
  fs::create_directory("ordner.mas");
  const std::string menu = ReadBytes("bild_def.bal");
  for (const char* typed : {"notiz.txt", "ordner.mas", "bild_def.bal"}) {
    SCOPED_TRACE(typed);
    fs::remove("neu.mas");
    const std::string name = std::string(typed) + "\r";
    RunUntilWait(ChooseM1() + "n" + name);
    EXPECT_TRUE(StartsWith(Row(3), "Neuer Maskenname             = x.mas"));
    EXPECT_TRUE(StartsWith(Row(4), kNotAMaskLine));
    EXPECT_EQ(console::WhereY(), 3) << "asked again in the question's place";
    RunUntilWait(ChooseM1() + "n" + name + name + "neu.mas\r" + "30\r1");
    EXPECT_EQ(ReadBytes("notiz.txt"), "kein Bild");
    EXPECT_EQ(ReadBytes("bild_def.bal"), menu) << "the workshop's own menu";
    EXPECT_TRUE(fs::is_directory("ordner.mas"));
    EXPECT_EQ(scripted::FirstDifference(ReadBytes("neu.mas"), Recoloured(1, 80, 1, 25, 30)), "");
  }
  // Once a name is taken, the refusal is gone from the page with the attribute list.
  RunUntilWait(ChooseM1() + "n" + "bild_def.bal\r" + "neu.mas\r");
  EXPECT_EQ(Row(4), std::string(80, ' '));
}

TEST_F(PinselAttributesTest, GivingUpAnywhereWritesNothingAndLeadsToTheClosingQuestion) {
  const std::string escOnly = kEsc + kDel + kDel + kDel + kDel + "\r";  // "x.mas" -> Esc alone
  struct Case {
    std::string name;
    std::string keys;  // after entry 5 and the listing's key
  };
  const Case cases[] = {
      {"Esc as the mask name", escOnly},
      {"abort at the retry page",
       "nix.mas\r"
       "a"},
      {"Esc at the keep question",
       "m1.mas\r"
       " " +
           kEsc},
      {"Esc as the new name",
       "m1.mas\r"
       " "
       "n" +
           escOnly},
      {"Esc at the area question",
       "m1.mas\r"
       " "
       "j"
       "30\r" +
           kEsc},
      {"Esc at the area question, new name",
       "m1.mas\r"
       " "
       "n"
       "neu.mas\r"
       "30\r" +
           kEsc},
  };
  const auto before = FolderFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunUntilWait(Entry(5) + " " + c.keys);
    EXPECT_TRUE(StartsWith(Row(25), "Weiter (j,n) = "));
    EXPECT_EQ(FolderFiles(), before);
    EXPECT_EQ(RunToEnd(Entry(5) + " " + c.keys + "n" + kQuit), 0);
  }
}

TEST_F(PinselAttributesTest, WeiterJStartsOverWithTheListingAndNReturnsToTheMenu) {
  RunUntilWait(ChooseM1() + kEsc + "j");
  EXPECT_TRUE(StartsWith(Row(1), "Im aktuellen Directory gibt es folgende  *.MAS-Dateien"));
  RunUntilWait(ChooseM1() + kEsc + "j" + " " + "m1.mas\r" + " " + "j" + "30\r1" + "n");
  ExpectMenuScreen(PatternMask(0));
  EXPECT_EQ(scripted::FirstDifference(ReadBytes("m1.mas"), Recoloured(1, 80, 1, 25, 30)), "");
}

TEST_F(PinselAttributesTest, NameWithBlanksOrEscAmongOtherCharactersIsAFileName) {
  const std::string names[] = {
      "a\x1b"
      "b.mas",
      "mein bild", "  x \x1b"};
  for (const std::string& name : names) {
    SCOPED_TRACE(cp437::Cp437ToUtf8Text(name));
    // The name overwrites the preset "x.mas" and stands alone in the field.
    std::string keys = name;
    for (size_t i = name.size(); i < 5; ++i) keys += kDel;
    EXPECT_EQ(RunToEnd(ChooseM1() + "n" + keys + "\r" + "30\r1" + "n" + kQuit), 0);
    EXPECT_EQ(scripted::FirstDifference(ReadBytes(cp437::Cp437ToUtf8Text(name)),
                                        Recoloured(1, 80, 1, 25, 30)),
              "");
    EXPECT_EQ(ReadBytes("m1.mas"), PatternMask(5));
    fs::remove(cp437::Cp437ToUtf8Text(name));
  }
}

TEST_F(PinselAttributesTest, NamesWithAPathNeverReachOutsideTheFolder) {
  // The program works in a folder inside the test's, which holds a mask of that name.
  fs::create_directory("werk");
  for (const char* name : {"m1.mas", "bild_def.mas", "bild_def.bal"})
    fs::copy_file(name, fs::path("werk") / name);
  fs::current_path("werk");
  fs::create_directory("sub");
  struct Case {
    std::string keys;  // after entry 5 and the listing's key
    int exitCode;
  };
  const Case cases[] = {
      // Not found: the retry page, given up.
      {"../m1.mas\r"
       "a"
       "n" +
           kQuit,
       0},
      {"..\\m1.mas\r"
       "a"
       "n" +
           kQuit,
       0},
      // A file that cannot be written ends the program with "path not found".
      {"m1.mas\r"
       " "
       "n"
       "../neu.mas\r"
       "30\r1",
       3},
      {"m1.mas\r"
       " "
       "n"
       "..\\neu.mas\r"
       "30\r1",
       3},
      {"m1.mas\r"
       " "
       "n"
       "sub/neu.mas\r"
       "30\r1",
       3},
  };
  const auto outside = FolderFiles("..");
  const auto inside = FolderFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    console::ProgramEnd end{0, {}, {}};
    EXPECT_EQ(RunToEnd(Entry(5) + " " + c.keys, &end), c.exitCode) << end.report;
    EXPECT_EQ(FolderFiles(".."), outside);
    EXPECT_EQ(FolderFiles(), inside);
  }
  EXPECT_TRUE(fs::is_empty("sub"));
  fs::current_path("..");
}

}  // namespace
}  // namespace pinsel
