// holunder in a pseudo-terminal: the band moves, waits for Enter, and stays on the
// terminal's normal screen below the shell's lines after the program has ended.
#include <string>

#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

const std::string kOffer = "Sonderangebot --> Parfüm Odiennise --> greifen Sie zu";
const std::string kPrice = "Besonders preiswert, nur 8.99 DM";

// The column where `text` starts on terminal row `row`, 0 when it is not there. Row
// texts are UTF-8: the cells before the text are the frame's █ (3 bytes) and blanks.
int ColumnOf(const Session& s, int row, const std::string& text) {
  for (int c = 1; c <= 80; ++c) {
    bool match = true;
    int col = c;
    for (size_t i = 0; i < text.size() && match; ++col) {
      const std::string cell = CellAt(s, col, row).text;
      match = col <= 80 && text.compare(i, cell.size(), cell) == 0;
      i += cell.size();
    }
    if (match) return c;
  }
  return 0;
}

// The band with its top on terminal row `top`: the brown frame of full blocks (column 1
// of the echo row apart), the offer and the price in red at their last columns, nothing
// behind them.
void ExpectBand(const Session& s, int top, bool echoRow) {
  for (int r = top; r <= top + 6; ++r)
    for (int c = 1; c <= 80; ++c) {
      if (r != top && r != top + 6 && c != 1 && c != 80) continue;
      if (echoRow && r == top + 5 && c == 1) continue;
      const Cell cell = CellAt(s, c, r);
      ASSERT_EQ(cell.text, "█") << "column " << c << " row " << r << "\n" << ScreenText(s);
      ASSERT_TRUE(IsVga256(cell.fg, kBrown))
          << "column " << c << " row " << r << ": " << Describe(cell.fg);
    }
  EXPECT_EQ(ColumnOf(s, top + 2, kOffer), 11) << ScreenText(s);
  EXPECT_EQ(ColumnOf(s, top + 4, kPrice), 11) << ScreenText(s);
  for (int c = 11; c <= 63; ++c)
    EXPECT_TRUE(IsVga256(CellAt(s, c, top + 2).fg, kRed)) << "offer column " << c;
  for (int c = 11; c <= 42; ++c)
    EXPECT_TRUE(IsVga256(CellAt(s, c, top + 4).fg, kRed)) << "price column " << c;
  for (int c = 2; c <= 10; ++c) {
    EXPECT_EQ(CellAt(s, c, top + 2).text, " ") << "nothing left behind at column " << c;
    EXPECT_EQ(CellAt(s, c, top + 4).text, " ") << "nothing left behind at column " << c;
  }
}

TEST(HolunderOnRealTerminal, TheBandMovesWaitsForEnterAndStaysAfterTheEnd) {
  TempDir dir;
  StartOptions o;
  o.path = HOLUNDER_PATH;
  o.cwd = dir.path;
  o.screen_before = "$ ls\r\nNotizen\r\n$ holunder\r\n";
  Session s;
  ASSERT_TRUE(Start(s, o));

  // On its way: the offer between its first and last columns, the price not yet shown.
  int seen = 0;
  ASSERT_TRUE(WaitFor(
      s,
      [&](const Session& t) {
        seen = ColumnOf(t, 6, kOffer);
        return seen >= 3 && seen < 11 && ColumnOf(t, 8, kPrice) == 0;
      },
      "the offer moving on row 6"));
  EXPECT_TRUE(s.props.alt_screen);
  EXPECT_EQ(CellAt(s, 1, 4).text, "█");
  for (int c = 2; c < seen; ++c) EXPECT_EQ(CellAt(s, c, 6).text, " ") << "column " << c;

  // Both texts at rest, the cursor at column 1 of row 9, waiting.
  ASSERT_TRUE(WaitFor(
      s, [](const Session& t) { return ColumnOf(t, 8, kPrice) == 11; }, "the price at rest"));
  ASSERT_TRUE(WaitFor(
      s,
      [](const Session& t) {
        return Cursor(t) == Position{1, 9};
      },
      "the cursor on row 9"));
  ExpectBand(s, 4, false);
  for (int r : {1, 2, 3, 11, 25}) EXPECT_EQ(Row(s, r), "") << "row " << r;

  Send(s, "ok");
  ASSERT_TRUE(WaitForText(s, 9, "ok"));
  EXPECT_TRUE(Row(s, 9).starts_with("ok")) << Row(s, 9);
  for (int c : {1, 2})
    EXPECT_TRUE(IsVga256(CellAt(s, c, 9).fg, kLightGrey))
        << "the echo in light grey: " << Describe(CellAt(s, c, 9).fg);
  SendKey(s, Key::kEnter);
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_TRUE(TerminalRestored(s));

  // The shell's three lines, then the program's last image from its row 1 on: the band
  // on rows 4 to 10 of the image, terminal rows 7 to 13, and the prompt's row below.
  EXPECT_EQ(Row(s, 1), "$ ls");
  EXPECT_EQ(Row(s, 2), "Notizen");
  EXPECT_EQ(Row(s, 3), "$ holunder");
  for (int r : {4, 5, 6}) EXPECT_EQ(Row(s, r), "") << "image row " << r - 3;
  ExpectBand(s, 7, true);
  EXPECT_TRUE(Row(s, 12).starts_with("ok ")) << Row(s, 12);
  EXPECT_TRUE(IsVga256(CellAt(s, 1, 12).fg, kLightGrey)) << Describe(CellAt(s, 1, 12).fg);
  EXPECT_EQ(Cursor(s), (Position{1, 14})) << ScreenText(s);
  for (int r = 14; r <= 25; ++r) EXPECT_EQ(Row(s, r), "") << "row " << r;
}

}  // namespace
}  // namespace e2e
