// What a program leaves on a real terminal as it ends: the refusal of a window too small
// with the size it needs and the size it has, the last screen printed in full width with
// its black, and a runtime error's German line naming a typed file whose control bytes
// show as their pictures instead of working on the terminal.
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void SeedWorkspace(const fs::path& dir) {
  for (const auto& f : fs::directory_iterator(SUITE_DATA_DIR))
    fs::copy_file(f.path(), dir / f.path().filename());
}

// pinsel and falter check the screen at their start and refuse a window smaller than
// 80x25, saying so and ending with 0; below the refusal stands the size, in the words of
// the hint the other programs show over such a window's last row.
TEST(SmallWindow, TheRefusalIsFollowedByTheSizeNeededAndTheSizeThereIs) {
  struct Case {
    const char* program;
    const char* path;
    int cols, rows;
    const char* sizeLine;
  } cases[] = {
      {"pinsel", PINSEL_PATH, 80, 24, "Fenster zu klein: 80x25 nötig, 80x24 vorhanden"},
      {"falter", FALTER_PATH, 80, 24, "Fenster zu klein: 80x25 nötig, 80x24 vorhanden"},
      {"pinsel", PINSEL_PATH, 79, 25, "Fenster zu klein: 80x25 nötig, 79x25 vorhanden"},
      {"falter", FALTER_PATH, 60, 30, "Fenster zu klein: 80x25 nötig, 60x30 vorhanden"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " at " + std::to_string(c.cols) + "x" +
                 std::to_string(c.rows));
    TempDir dir;
    SeedWorkspace(dir.path);
    StartOptions o;
    o.path = c.path;
    o.cwd = dir.path;
    o.cols = c.cols;
    o.rows = c.rows;
    Session s;
    ASSERT_TRUE(Start(s, o));
    ASSERT_EQ(WaitExit(s), Exited(0)) << Dump(s);
    EXPECT_TRUE(TerminalRestored(s));
    EXPECT_EQ(Row(s, 1), "Dieses Programm läuft nicht in dem zur Zeit") << ScreenText(s);
    EXPECT_EQ(Row(s, 2), "eingestellten Bildschirm-Modus!") << ScreenText(s);
    EXPECT_EQ(Row(s, 3), c.sizeLine) << ScreenText(s);
    // Each row of the last screen on a line of its own: none wraps on the narrow terminal.
    EXPECT_EQ(Row(s, 4), "") << ScreenText(s);
    EXPECT_EQ(Cursor(s), (Position{1, 5}));
  }
}

// holunder leaves its band: every row printed has all 80 cells in the PC's colours, its
// black too, so on a terminal whose own background is light the black stands as one block;
// beyond the 80 columns the terminal keeps its own.
TEST(LastScreen, EveryPrintedRowHasAllEightyCellsInTheirColours) {
  TempDir dir;
  StartOptions o;
  o.path = HOLUNDER_PATH;
  o.cwd = dir.path;
  o.cols = 100;
  o.rows = 30;
  Session s;
  ASSERT_TRUE(Start(s, o));
  ASSERT_TRUE(WaitForText(s, 8, "Besonders preiswert, nur 8.99 DM"));
  ASSERT_TRUE(WaitSettled(s));
  SendKey(s, Key::kEnter);
  ASSERT_EQ(WaitExit(s), Exited(0)) << Dump(s);
  EXPECT_TRUE(TerminalRestored(s));
  ASSERT_EQ(CellAt(s, 1, 4).text, "█") << "the band's top on row 4\n" << ScreenText(s);
  // Row 1 shows nothing, row 5 is blank inside the frame; the rows printed end with the
  // band's bottom on row 10, and below them the terminal keeps its own background.
  for (int row : {1, 5}) {
    for (int col : {1, 2, 40, 79, 80}) {
      if (row == 5 && (col == 1 || col == 80)) continue;  // the frame
      const Cell cell = CellAt(s, col, row);
      EXPECT_EQ(cell.text, " ") << "row " << row << " column " << col;
      EXPECT_TRUE(IsVga256(cell.bg, kBlack))
          << "row " << row << " column " << col << ": " << Describe(cell.bg);
    }
    EXPECT_EQ(CellAt(s, 81, row).bg.kind, Color::Kind::kDefault) << "row " << row;
  }
  EXPECT_EQ(CellAt(s, 40, 12).bg.kind, Color::Kind::kDefault) << "a row not printed";
}

// A name typed in pinsel's attribute changer may hold Esc. Saved where no file may grow
// (a file-size limit of 0, the signal for it ignored), it ends the program with runtime
// error 101, and its line names the file with the Esc shown as ←: no Esc of the name
// reaches the terminal.
TEST(RuntimeErrorLine, ANameWithEscShowsItAsItsPicture) {
  TempDir dir;
  SeedWorkspace(dir.path);
  StartOptions o;
  o.path = "/bin/sh";
  o.args = {"-c", "ulimit -f 0 && exec \"$0\"", PINSEL_PATH};
  o.ignored_signals = {SIGXFSZ};
  o.cwd = dir.path;
  Session s;
  ASSERT_TRUE(Start(s, o));
  // Past the start screen to the menu, the attribute changer is the fifth entry.
  ASSERT_TRUE(WaitFor(
      s, [](const Session& x) { return ScreenText(x).find("Ende") != std::string::npos; },
      "the menu"));
  for (int i = 1; i < 5; ++i) SendKey(s, Key::kDown);
  SendKey(s, Key::kEnter);
  ASSERT_TRUE(WaitForText(s, 1, "Im aktuellen Directory gibt es folgende  *.MAS-Dateien"));
  Send(s, " ");
  ASSERT_TRUE(WaitForText(s, 8, "Maske zeigen, Maskenname = x.mas"));
  Send(s, "beispiel.mas");
  SendKey(s, Key::kEnter);
  ASSERT_TRUE(WaitSettled(s));
  Send(s, " ");
  ASSERT_TRUE(WaitForText(s, 1, "Maskenname beibehalten (j,n) = "));
  Send(s, "n");
  ASSERT_TRUE(WaitForText(s, 3, "Neuer Maskenname             = x.mas"));
  // A lone Esc, told from the start of a key sequence by the pause after it.
  Send(s, "a\x1b");
  std::this_thread::sleep_for(200ms);
  Send(s, "b.mas");
  ASSERT_TRUE(WaitForText(s, 3, "Neuer Maskenname             = a←b.mas"));
  SendKey(s, Key::kEnter);
  ASSERT_TRUE(WaitForText(s, 12, "Neues Attribut [0<=Zahl<=255] ="));
  Send(s, "30");
  SendKey(s, Key::kEnter);
  ASSERT_TRUE(WaitForText(s, 14, "Ändern: 1:Bildschirm insgesamt;"));
  Send(s, "1");
  ASSERT_EQ(WaitExit(s), Exited(101)) << Dump(s);
  EXPECT_TRUE(TerminalRestored(s));
  EXPECT_NE(ScreenText(s).find("Die Datei a←b.mas ließ sich nicht schreiben"), std::string::npos)
      << ScreenText(s);
  const size_t report = s.output.rfind("Runtime error 101 at ");
  ASSERT_NE(report, std::string::npos);
  EXPECT_EQ(s.output.find('\x1b', report), std::string::npos)
      << "a control byte after the report: " << Escaped(s.output.substr(report));
}

}  // namespace
}  // namespace e2e
