// The workshop pinsel in a real pseudo-terminal with its shipped menu, background mask and
// help text: from the start screen through painting a new mask (typed letters, an
// Alt-code, quick drawing after a cursor key) to recolouring a rectangle of it under a new
// name; both files compared byte for byte, and the terminal given back at the end.
#include <signal.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "cp437/cp437.h"
#include "menurecord/menu_record.h"
#include "terminal/scripted/scripted_terminal.h"
#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kCellBytes = 2;
constexpr int kRowBytes = 80 * kCellBytes;
constexpr int kMaskBytes = 25 * kRowBytes;

int Offset(int col, int row) {
  return (row - 1) * kRowBytes + (col - 1) * kCellBytes;
}

// Blanks in light grey on black, as the painting editor starts a new mask.
std::string BlankImage() {
  std::string image;
  for (int i = 0; i < kMaskBytes / kCellBytes; ++i) image += " \x07";
  return image;
}

void Put(std::string& image, int col, int row, char ch) {
  image[Offset(col, row)] = ch;
}

struct Entry {
  int col, row;
  std::string text;  // UTF-8, without its leading and trailing blanks
};

// The first entry of the shipped menu, read from the menu file's last record, so the test
// knows where the menu stands without restating the data.
Entry FirstEntry(const fs::path& bal) {
  const std::optional<menurecord::MenuRecord> r = menurecord::LastRecord(ReadFile(bal));
  if (!r) return {0, 0, {}};
  std::string text = cp437::Cp437ToUtf8Text(menurecord::EntryText(*r, 1));
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return {r->columns[0], r->rows[0], text};
}

class PinselOnRealTerminal : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& f : fs::directory_iterator(SUITE_DATA_DIR))
      fs::copy_file(f.path(), dir.path / f.path().filename());
    menu = FirstEntry(dir.path / "bild_def.bal");
    ASSERT_FALSE(menu.text.empty()) << "the shipped menu bild_def.bal";
    StartOptions o;
    o.path = PINSEL_PATH;
    o.cwd = dir.path;
    ASSERT_TRUE(Start(s, o));
  }
  testing::AssertionResult WaitMenu() { return WaitForText(s, menu.row, menu.text); }
  // Moves the highlight down from entry 1 and takes the entry.
  void Choose(int entry) {
    for (int i = 1; i < entry; ++i) SendKey(s, Key::kDown);
    SendKey(s, Key::kEnter);
  }
  testing::AssertionResult WaitPosition(const std::string& display) {
    return WaitForText(s, 25, "(Spalte,Zeile)=(" + display + ")");
  }

  TempDir dir;
  Session s;
  Entry menu;
};

// Under NO_COLOR the workshop's menu still shows which entry is highlighted: in bold,
// underline or reverse video, which every monochrome terminal shows.
TEST(PinselMonochrome, TheMenuHighlightShowsUnderNoColor) {
  TempDir dir;
  for (const auto& f : fs::directory_iterator(SUITE_DATA_DIR))
    fs::copy_file(f.path(), dir.path / f.path().filename());
  const std::optional<menurecord::MenuRecord> r =
      menurecord::LastRecord(ReadFile(dir.path / "bild_def.bal"));
  ASSERT_TRUE(r);
  StartOptions o;
  o.path = PINSEL_PATH;
  o.cwd = dir.path;
  o.env = {"NO_COLOR=1"};
  Session s;
  ASSERT_TRUE(Start(s, o));
  auto look = [&](const Session& x, int k) {  // entry k's first letter, 0-based
    const std::string text = menurecord::EntryText(*r, k + 1);
    const int letter = static_cast<int>(text.find_first_not_of(' '));
    const Cell c = CellAt(x, r->columns[k] + letter, r->rows[k]);
    return std::tuple{c.bold, c.underline, c.reverse};
  };
  int entries = 0;
  while (entries < menurecord::kSlots && r->rows[entries] != 0) ++entries;
  ASSERT_GE(entries, 2);
  for (int chosen : {0, 1}) {
    if (chosen == 1) SendKey(s, Key::kDown);
    EXPECT_TRUE(WaitFor(
        s,
        [&](const Session& x) {
          if (Row(x, r->rows[0]).empty()) return false;
          for (int k = 0; k < entries; ++k)
            if (k != chosen && look(x, k) == look(x, chosen)) return false;
          return true;
        },
        "entry " + std::to_string(chosen + 1) + " set apart in monochrome"));
  }
}

TEST_F(PinselOnRealTerminal, PaintsAMaskRecoloursItAndEndsWithTheTerminalRestored) {
  // The start screen: the logo in full blocks, before the menu.
  ASSERT_TRUE(WaitFor(
      s,
      [](const Session& x) {
        int blocks = 0;
        for (int row = 1; row <= 25; ++row)
          for (int col = 1; col <= 80; ++col) blocks += CellAt(x, col, row).text == "█";
        return blocks >= 20;
      },
      "the start screen's logo"));
  ASSERT_TRUE(WaitMenu());
  EXPECT_TRUE(IsVga256(CellAt(s, menu.col + 1, menu.row).fg, kLightGreen))
      << Describe(CellAt(s, menu.col + 1, menu.row).fg);

  // A new mask: the listing, the name, the introduction page, then painting.
  Choose(2);
  ASSERT_TRUE(WaitForText(s, 1, "Im aktuellen Directory gibt es folgende  *.MAS-Dateien"));
  Send(s, " ");
  ASSERT_TRUE(WaitForText(s, 6, "In welcher Datei wollen Sie das Bild speichern? Name= x.mas"));
  Send(s, "bild.mas");
  SendKey(s, Key::kEnter);
  ASSERT_TRUE(WaitForText(s, 17, "Zeichnung beenden mit der F1-Taste!"));
  Send(s, " ");
  ASSERT_TRUE(WaitPosition(" 1, 1"));
  Send(s, "AB");
  // Alt held with 2, 1, 9: the full block, 219.
  Send(s,
       "\x1b"
       "2\x1b"
       "1\x1b"
       "9");
  SendKey(s, Key::kRight);
  Send(s, "#5*");  // quick drawing: five stars along the last cursor direction
  SendKey(s, Key::kEnter);
  Send(s, "C");
  ASSERT_TRUE(WaitPosition(" 2, 2"));
  EXPECT_EQ(Row(s, 1), "AB█ *****");
  SendKey(s, Key::kF1);
  ASSERT_TRUE(WaitMenu());

  std::string painted = BlankImage();
  Put(painted, 1, 1, 'A');
  Put(painted, 2, 1, 'B');
  Put(painted, 3, 1, '\xdb');
  for (int col = 5; col <= 9; ++col) Put(painted, col, 1, '*');
  Put(painted, 1, 2, 'C');
  EXPECT_EQ(scripted::FirstDifference(ReadFile(dir.path / "bild.mas"), painted), "");

  // The attribute changer: columns 1..10 of rows 1..2 in yellow on blue, as farbe.mas.
  Choose(5);
  ASSERT_TRUE(WaitForText(s, 1, "Im aktuellen Directory gibt es folgende  *.MAS-Dateien"));
  Send(s, " ");
  ASSERT_TRUE(WaitForText(s, 5, "Änderung von Bildschirm-Attributen auf Bildschirm-Masken"));
  ASSERT_TRUE(WaitForText(s, 8, "Maske zeigen, Maskenname = x.mas"));
  Send(s, "bild.mas");
  SendKey(s, Key::kEnter);
  ASSERT_TRUE(WaitForText(s, 1, "AB█ *****"));
  Send(s, " ");
  ASSERT_TRUE(WaitForText(s, 1, "Maskenname beibehalten (j,n) = "));
  Send(s, "n");
  ASSERT_TRUE(WaitForText(s, 3, "Neuer Maskenname             = x.mas"));
  Send(s, "farbe.mas");
  SendKey(s, Key::kEnter);
  ASSERT_TRUE(WaitForText(s, 12, "Neues Attribut [0<=Zahl<=255] ="));
  Send(s, "30");
  SendKey(s, Key::kEnter);
  ASSERT_TRUE(WaitForText(s, 14, "Ändern: 1:Bildschirm insgesamt;    2: Teilbereich (Rechteck)"));
  Send(s, "2");
  ASSERT_TRUE(WaitForText(s, 16, "Spaltenbereich  1..80 :     von x ="));
  Send(s, "1\r10\r");
  ASSERT_TRUE(WaitForText(s, 17, "Zeilenbereich   1..25 :     von y ="));
  Send(s, "1\r2\r");
  ASSERT_TRUE(WaitForText(s, 25, "Weiter (j,n) = "));
  // The recoloured mask on the screen, read back from the file.
  EXPECT_EQ(Row(s, 1), "AB█ *****");
  EXPECT_TRUE(IsVga256(CellAt(s, 1, 1).fg, kYellow)) << Describe(CellAt(s, 1, 1).fg);
  EXPECT_TRUE(IsVga256(CellAt(s, 10, 2).bg, kBlue)) << Describe(CellAt(s, 10, 2).bg);
  EXPECT_FALSE(IsVga256(CellAt(s, 11, 1).bg, kBlue)) << "column 11 keeps its colours";
  Send(s, "n");
  ASSERT_TRUE(WaitMenu());

  std::string recoloured = painted;
  for (int row = 1; row <= 2; ++row)
    for (int col = 1; col <= 10; ++col) recoloured[Offset(col, row) + 1] = 30;
  EXPECT_EQ(scripted::FirstDifference(ReadFile(dir.path / "farbe.mas"), recoloured), "");
  EXPECT_EQ(scripted::FirstDifference(ReadFile(dir.path / "bild.mas"), painted), "")
      << "the chosen mask stays";

  // The exit entry, then "n".
  Choose(6);
  ASSERT_TRUE(WaitForText(s, 1, "Weitere Masken bearbeiten (j,n) ? "));
  Send(s, "n");
  ASSERT_EQ(WaitExit(s), Exited(0)) << Dump(s);
  EXPECT_TRUE(TerminalRestored(s));
}

// In the painting editor Ctrl-C, Ctrl-Z and Ctrl-\ are keys: Ctrl-C ends its introduction
// page as any key does, and all three are painted as their glyphs and saved as their bytes.
// Back in the menu, Ctrl-C ends the program as before, the terminal given back.
TEST_F(PinselOnRealTerminal, SignalKeysArePaintedInTheEditorAndEndTheProgramInTheMenu) {
  ASSERT_TRUE(WaitMenu());
  Choose(2);
  ASSERT_TRUE(WaitForText(s, 1, "Im aktuellen Directory gibt es folgende  *.MAS-Dateien"));
  Send(s, " ");
  ASSERT_TRUE(WaitForText(s, 6, "In welcher Datei wollen Sie das Bild speichern? Name= x.mas"));
  Send(s, "strg.mas");
  SendKey(s, Key::kEnter);
  ASSERT_TRUE(WaitForText(s, 17, "Zeichnung beenden mit der F1-Taste!"));
  Send(s, "\x03");
  ASSERT_TRUE(WaitPosition(" 1, 1"));
  Send(s, "\x03\x1a\x1c");
  ASSERT_TRUE(WaitPosition(" 4, 1"));
  EXPECT_EQ(Row(s, 1), "♥→∟");
  SendKey(s, Key::kF1);
  ASSERT_TRUE(WaitMenu());
  std::string painted = BlankImage();
  Put(painted, 1, 1, '\x03');
  Put(painted, 2, 1, '\x1a');
  Put(painted, 3, 1, '\x1c');
  EXPECT_EQ(scripted::FirstDifference(ReadFile(dir.path / "strg.mas"), painted), "");

  Send(s, "\x03");
  ASSERT_EQ(WaitExit(s), KilledBy(SIGINT)) << Dump(s);
  EXPECT_TRUE(TerminalRestored(s));
}

}  // namespace
}  // namespace e2e
