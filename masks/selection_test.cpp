#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/program.h"
#include "masks/masks.h"
#include "terminal/scripted/scripted_terminal.h"

namespace masks {
namespace {

namespace fs = std::filesystem;

void Put(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// 4000 bytes that are no picture anyone painted: only the length makes a mask.
std::string AnyMask(char fill = 'm') {
  std::string bytes(kMaskSize, fill);
  bytes[1] = '\x1F';
  bytes[3999] = '\x4E';
  return bytes;
}

int OpenFiles() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// The first `n` rows of an image as text, trailing blanks cut.
std::string Rows(const ScreenImage& image, int n) {
  const std::string all = scripted::ScreenText(image);
  size_t end = 0;
  for (int i = 0; i < n; ++i) end = all.find('\n', end) + 1;
  return all.substr(0, end);
}

// The names of the current directory that are in `wanted`, in the directory's own order:
// the order the system lists them in, which is the order of the listing.
std::vector<std::string> InDirectoryOrder(const std::set<std::string>& wanted) {
  std::vector<std::string> order;
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (wanted.count(e.path().filename().string())) order.push_back(e.path().filename().string());
  return order;
}

// Names as the listing writes them: right-aligned in 14 columns, a line end after five.
std::string Listed(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    out += std::string(14 - names[i].size(), ' ') + names[i];
    if (i % 5 == 4) out += "\n";
  }
  return out;
}

bool ShowsMask(const std::string& bytes) {
  const ScreenImage& screen = console::Screen();
  return std::memcmp(&screen, bytes.data(), kMaskSize) == 0;
}

bool Blank(const ScreenImage& image) {
  return scripted::ScreenText(image) == std::string(25, '\n');
}

const std::string kQuestion = "█ w: Eingabe wiederholen   █ a: Eingabe abbrechen    █  =  ";

class SelectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Start(term);
    CheckVideoMode();
  }
  // Runs `call` with the keys; the keys must all be used and no more asked for.
  template <typename Call>
  void WithKeys(const std::string& keys, Call call) {
    term.AddKeys(keys);
    call();
    EXPECT_TRUE(term.Exhausted()) << "keys left over";
  }
  // A copy of the screen when the program next waits for a key.
  void SnapshotAtNextWait() {
    term.AddAction([this] { shot = console::Screen(); });
  }
  scripted::ScriptedTerminal term;
  scripted::TestFolder folder;
  ScreenImage shot{};
};

// ---- ListMaskFiles -----------------------------------------------------------------------

TEST_F(SelectionTest, DirectoryWithoutMasksSaysSoInRowOneAndWaitsForAKey) {
  Put("text.dok", "x");
  Put("kurz.ma", "x");
  Put("lang.mass", "x");
  Put(".versteckt.mas", AnyMask());
  fs::create_directory("ordner.mas");
  console::WriteText("alter Bildschirm");
  EXPECT_THROW(ListMaskFiles(), scripted::ScriptExhausted) << "it waits for a key";
  WithKeys("x", [] { ListMaskFiles(); });
  EXPECT_EQ(scripted::ScreenText(console::Screen()),
            "Im aktuellen Directory keine *.MAS-Dateien vorhanden.\n" + std::string(24, '\n'));
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 2);
}

// Names in the search's order, each right-aligned in 14 columns, five to a row; what is
// not a regular file with the extension .mas is left out, whatever its length.
TEST_F(SelectionTest, SevenMasksFillOneRowOfFiveAndTwoMore) {
  for (const char* name : {"X.MAS", "bild_def.MAS", "falter.mas", "a.mas", "neu.Mas", "zz.mas"})
    Put(name, AnyMask());
  Put("kurz.mas", "nur zehn B");  // listed: the listing does not look at lengths
  Put("text.dok", AnyMask());
  Put("lang.mass", AnyMask());
  Put("kurz.ma", AnyMask());
  Put(".versteckt.mas", AnyMask());
  fs::create_directory("ordner.mas");
  WithKeys("\r", [] { ListMaskFiles(); });
  const std::vector<std::string> order = InDirectoryOrder(
      {"X.MAS", "bild_def.MAS", "falter.mas", "a.mas", "neu.Mas", "zz.mas", "kurz.mas"});
  ASSERT_EQ(order.size(), 7u);
  const std::string listed = Listed(order);
  EXPECT_EQ(Rows(console::Screen(), 5),
            "Im aktuellen Directory gibt es folgende  *.MAS-Dateien\n"
            "\n" +
                listed + "\n\n");
  EXPECT_NE(listed.find("         X.MAS"), std::string::npos) << "nine blanks before X.MAS";
  EXPECT_EQ(console::WhereX(), 29) << "right after the seventh name";
  EXPECT_EQ(console::WhereY(), 4);
}

TEST_F(SelectionTest, CursorStandsAfterTheLastName) {
  struct Case {
    int names;
    int col, row;
  } cases[] = {
      {1, 15, 3},
      {5, 1, 4},  // a full row ends with a line end
      {6, 15, 4},
      {10, 1, 5},
  };
  for (const Case& c : cases) {
    for (const auto& e : fs::directory_iterator(".")) fs::remove(e.path());
    for (int i = 0; i < c.names; ++i) Put("m" + std::to_string(i) + ".mas", AnyMask());
    console::Start(term);
    WithKeys("x", [] { ListMaskFiles(); });
    EXPECT_EQ(console::WhereX(), c.col) << c.names << " names";
    EXPECT_EQ(console::WhereY(), c.row) << c.names << " names";
  }
}

// Far more names than rows: the console scrolls at the bottom and the listing ends with
// the last names in the last rows.
TEST_F(SelectionTest, TenThousandMasksScrollThroughAndEnd) {
  for (int i = 0; i < 10000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "m%05d.mas", i);
    std::ofstream{name};
  }
  WithKeys("x", [] { ListMaskFiles(); });
  std::set<std::string> all;
  for (const auto& e : fs::directory_iterator(".")) all.insert(e.path().filename().string());
  const std::vector<std::string> order = InDirectoryOrder(all);
  ASSERT_EQ(order.size(), 10000u);
  EXPECT_EQ(scripted::RowText(console::Screen(), 24),
            Listed({order.end() - 5, order.end()}).substr(0, 70) + std::string(10, ' '));
  EXPECT_EQ(scripted::RowText(console::Screen(), 23).substr(0, 14), Listed({order[9990]}));
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 25);
}

// ---- CheckMaskFile ------------------------------------------------------------------------

TEST_F(SelectionTest, FileOfExactlyAMasksLengthPassesSilently) {
  Put("bild.mas", AnyMask());
  Put("roh.dat", std::string(kMaskSize, '\0'));
  for (const char* given : {"bild.mas", "BILD.MAS", "roh.dat"}) {
    console::WriteText("vorher");
    std::string name = given;
    bool ok = false;
    CheckMaskFile(name, ok);  // no keys: a question would end the test
    EXPECT_TRUE(ok) << given;
    EXPECT_EQ(name, given) << "the name as given";
    EXPECT_TRUE(Blank(console::Screen())) << given << ": cleared, nothing written";
  }
}

// Whatever is wrong, the same page; "a" gives up.
TEST_F(SelectionTest, NoMaskGivesTheRetryPage) {
  Put("kurz.mas", AnyMask().substr(0, 3999));
  Put("lang.mas", AnyMask() + "x");
  Put("leer.mas", "");
  fs::create_directory("ordner.mas");
  for (const char* given :
       {"fehlt.mas", "kurz.mas", "lang.mas", "leer.mas", "ordner.mas", "", "../kurz.mas"}) {
    std::string name = given;
    bool ok = true;
    WithKeys("a", [&] { CheckMaskFile(name, ok); });
    EXPECT_FALSE(ok) << given;
    EXPECT_EQ(name, "***") << given;
    EXPECT_EQ(Rows(console::Screen(), 6),
              "Diese Datei gibt es noch nicht oder ist keine\n"
              "\"Bildschirm-Datei\".\n"
              "\n" +
                  kQuestion + "a\n\n\n")
        << given;
    EXPECT_EQ(console::Screen().cells[3][0].ch, 0xDB) << "the block is character 219";
    EXPECT_EQ(console::WhereX(), 1) << "a line end after the answer";
    EXPECT_EQ(console::WhereY(), 5);
  }
}

TEST_F(SelectionTest, RetryQuestionTakesOnlyAWaw) {
  struct Case {
    std::string keys;
    bool ok;
    const char* name;
  } cases[] = {
      {"xq1 \r\x1b"
       "A",
       false, "***"},
      {std::string("\0H", 2) + "a", false, "***"},  // cursor up is 0 and "H": not taken
      {"ZW?\rw" + std::string("bild.mas\r"), true, "bild.mas"},
      {"W" + std::string("fehlt\rw") + "bild.mas\r", true, "bild.mas"},
  };
  Put("bild.mas", AnyMask());
  for (const Case& c : cases) {
    console::Start(term);
    std::string name = "fehlt.mas";
    bool ok = !c.ok;
    WithKeys(c.keys, [&] { CheckMaskFile(name, ok); });
    EXPECT_EQ(ok, c.ok) << c.keys;
    EXPECT_EQ(name, c.name) << c.keys;
  }
}

TEST_F(SelectionTest, RetryAsksForTheNameInRowSix) {
  Put("neu.mas", AnyMask());
  std::string name = "fehlt.mas";
  bool ok = false;
  term.AddKeys("w");
  SnapshotAtNextWait();
  term.AddKeys("neu.mas");
  SnapshotAtNextWait();
  term.AddKeys("\r");
  CheckMaskFile(name, ok);
  EXPECT_TRUE(term.Exhausted());
  EXPECT_EQ(Rows(shot, 7),
            "Diese Datei gibt es noch nicht oder ist keine\n"
            "\"Bildschirm-Datei\".\n"
            "\n" +
                kQuestion +
                "w\n"
                "\n"
                "Name der Bildschirmdatei = neu.mas\n"
                "\n");
  EXPECT_TRUE(ok);
  EXPECT_EQ(name, "neu.mas");
  EXPECT_TRUE(Blank(console::Screen())) << "the page is cleared once the name is good";
}

TEST_F(SelectionTest, EmptyNameCountsAsMissing) {
  std::string name = "fehlt.mas";
  bool ok = true;
  WithKeys("w\b" + std::string("\0S", 2) + "\ra", [&] { CheckMaskFile(name, ok); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(name, "***");
}

// A file of the wrong length is closed before the question, however often it is tried.
TEST_F(SelectionTest, RetriesLeaveNoFileOpen) {
  Put("kurz.mas", "zu kurz");
  const int files = OpenFiles();
  std::vector<int> atQuestion;
  std::string name = "kurz.mas";
  bool ok = true;
  for (int i = 0; i < 20; ++i) {
    term.AddAction([&] { atQuestion.push_back(OpenFiles()); });
    term.AddKeys(i % 2 ? "w" : "W");
    term.AddKeys("kurz.mas\r");
  }
  term.AddKeys("a");
  CheckMaskFile(name, ok);
  EXPECT_TRUE(term.Exhausted());
  EXPECT_EQ(name, "***");
  EXPECT_EQ(atQuestion, std::vector<int>(20, files));
  EXPECT_EQ(OpenFiles(), files);
}

// ---- ChooseMask ---------------------------------------------------------------------------

TEST_F(SelectionTest, ChosenMaskIsShownUntilAKey) {
  const std::string mask = AnyMask('c');
  Put("bild.mas", mask);
  bool ok = false;
  term.AddKeys("bild.mas");
  SnapshotAtNextWait();
  term.AddKeys("\r");
  EXPECT_THROW(ChooseMask(ok), scripted::ScriptExhausted) << "it waits while the mask is shown";
  EXPECT_EQ(Rows(shot, 1), "In welcher Datei ist das Bild gespeichert? Dateiname = bild.mas\n");
  EXPECT_EQ(std::memcmp(&term.lastPresented, mask.data(), kMaskSize), 0)
      << "the mask is on the terminal during the wait";

  console::Start(term);
  WithKeys("bild.mas\rx", [&] { ChooseMask(ok); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(MaskName, "bild.mas");
  EXPECT_TRUE(ShowsMask(mask));
}

TEST_F(SelectionTest, AbortShowsNothingAndWaitsForNoKey) {
  bool ok = true;
  WithKeys("fehlt.mas\ra", [&] { ChooseMask(ok); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(MaskName, "***");
  EXPECT_EQ(Rows(console::Screen(), 1), "Diese Datei gibt es noch nicht oder ist keine\n");
}

TEST_F(SelectionTest, RetriedNameIsShownAndKept) {
  const std::string mask = AnyMask('r');
  Put("zwei.mas", mask);
  bool ok = false;
  WithKeys("fehlt.mas\rwzwei.mas\r\r", [&] { ChooseMask(ok); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(MaskName, "zwei.mas");
  EXPECT_TRUE(ShowsMask(mask));
}

// As the workshop does it: the list, then the question over its heading.
TEST_F(SelectionTest, QuestionStandsOverTheListsHeading) {
  Put("a.mas", AnyMask());
  Put("b.mas", AnyMask());
  bool ok = false;
  term.AddKeys("x");
  SnapshotAtNextWait();
  term.AddKeys("a.mas\r\r");
  ListMaskFiles();
  ChooseMask(ok);
  EXPECT_TRUE(term.Exhausted());
  EXPECT_EQ(Rows(shot, 4),
            "In welcher Datei ist das Bild gespeichert? Dateiname = ?\n"
            "\n" +
                Listed(InDirectoryOrder({"a.mas", "b.mas"})) +
                "\n"
                "\n");
  EXPECT_TRUE(ok);
  EXPECT_EQ(MaskName, "a.mas");
}

}  // namespace
}  // namespace masks
