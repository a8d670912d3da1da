#include "programs/holunder/holunder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"

namespace holunder {
namespace {

using Frame = scripted::ScriptedTerminal::Frame;

// A scripted terminal that keeps every presented frame with the cursor and the time.
struct RecordingTerminal : scripted::ScriptedTerminal {
  RecordingTerminal() { keepFrames = true; }
};

const std::string kOffer = "Sonderangebot --> Parfüm Odiennise --> greifen Sie zu";
const std::string kPrice = "Besonders preiswert, nur 8.99 DM";
const std::string kBlock = "█";

std::string Blocks(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kBlock;
  return s;
}

// A row inside the band: the frame's sides at columns 1 and 80, the text from column
// `col` on (none for col 0). `echo` replaces the left side (typed keys at column 1).
std::string BandRow(int col, const std::string& text, size_t textWidth,
                    const std::string& echo = {}) {
  std::string inner = col == 0
                          ? std::string(78, ' ')
                          : std::string(static_cast<size_t>(col - 2), ' ') + text +
                                std::string(78 - static_cast<size_t>(col - 2) - textWidth, ' ');
  if (!echo.empty()) return echo + inner.substr(echo.size() - 1) + kBlock;
  return kBlock + inner + kBlock;
}

// The screen as text with the offer at column `offerCol` and the price at `priceCol`
// (0: not there), trailing blanks cut as ScreenText does.
std::string BandScreen(int offerCol, int priceCol, const std::string& echo = {}) {
  std::vector<std::string> rows(25);
  rows[3] = rows[9] = Blocks(80);
  rows[4] = rows[6] = BandRow(0, "", 0);
  rows[8] = BandRow(0, "", 0, echo);
  rows[5] = BandRow(offerCol, kOffer, 53);
  rows[7] = BandRow(priceCol, kPrice, 32);
  std::string out;
  for (const auto& r : rows) out += r + "\n";
  return out;
}

class HolunderTest : public ::testing::Test {
 protected:
  uint8_t Attr(int col, int row) { return console::Screen().cells[row - 1][col - 1].attr; }
  uint8_t Char(int col, int row) { return console::Screen().cells[row - 1][col - 1].ch; }

  // The band as it stands after the movement: the brown frame, the red texts at their
  // last columns, red blanks where they came from.
  void ExpectBandColours() {
    for (int r = 4; r <= 10; ++r)
      for (int c = 1; c <= 80; ++c) {
        if (r != 4 && r != 10 && c != 1 && c != 80) continue;
        if (r == 9 && c == 1) continue;  // the echo's column
        ASSERT_EQ(Char(c, r), 219) << "frame at column " << c << " row " << r;
        ASSERT_EQ(Attr(c, r), 0x06) << "brown at column " << c << " row " << r;
      }
    for (int c = 2; c <= 63; ++c) EXPECT_EQ(Attr(c, 6), 0x04) << "row 6 column " << c;
    for (int c = 2; c <= 42; ++c) EXPECT_EQ(Attr(c, 8), 0x04) << "row 8 column " << c;
    for (int c = 2; c <= 10; ++c) {
      EXPECT_EQ(Char(c, 6), ' ') << "nothing left behind at column " << c;
      EXPECT_EQ(Char(c, 8), ' ') << "nothing left behind at column " << c;
    }
  }

  RecordingTerminal term;
};

// The offer moves on row 6 in nine pauses of 200 ms, then the price on row 8 in nine
// more; the cursor stands at column 1 of the row below the moving text, and after 3.6 s
// the program waits for Enter with the cursor at column 1 of row 9.
TEST_F(HolunderTest, TheTwoTextsSlideOneAfterTheOtherInEighteenPauses) {
  EXPECT_THROW(console::RunProgram(term, holunder::Run), scripted::ScriptExhausted);
  ASSERT_EQ(term.frames.size(), 19u) << "18 pauses and the wait for Enter";
  for (int k = 0; k < 18; ++k) {
    SCOPED_TRACE("pause " + std::to_string(k + 1));
    const Frame& f = term.frames[static_cast<size_t>(k)];
    EXPECT_EQ(f.atMs, 200 * k);
    const bool offer = k < 9;
    const int step = offer ? k : k - 9;
    EXPECT_EQ(scripted::ScreenText(f.image),
              offer ? BandScreen(3 + step, 0) : BandScreen(11, 3 + step));
    EXPECT_EQ(f.col, 1);
    EXPECT_EQ(f.row, offer ? 7 : 9);
  }
  const Frame& wait = term.frames.back();
  EXPECT_EQ(wait.atMs, 3600);
  EXPECT_EQ(term.NowMs(), 3600);
  EXPECT_EQ(scripted::ScreenText(wait.image), BandScreen(11, 11));
  EXPECT_EQ(wait.col, 1);
  EXPECT_EQ(wait.row, 9);
  EXPECT_EQ(console::TextAttr, 0x07) << "the echo will be light grey";
  ExpectBandColours();
}

// What is typed before Enter is echoed in light grey from column 1 of row 9, over the
// frame's left side; Enter ends the program with 0 and the band still on the screen.
TEST_F(HolunderTest, TypedKeysEchoOnRowNineAndEnterEndsWithTheBandStanding) {
  term.AddKeys("Ja, bitte!\r");
  EXPECT_EQ(console::RunProgram(term, holunder::Run), 0);
  EXPECT_EQ(term.NowMs(), 3600) << "keys typed early do not cut the pauses short";
  EXPECT_EQ(scripted::ScreenText(console::Screen()), BandScreen(11, 11, "Ja, bitte!"));
  for (int c = 1; c <= 10; ++c) EXPECT_EQ(Attr(c, 9), 0x07) << "echo at column " << c;
  ExpectBandColours();
  EXPECT_EQ(scripted::ScreenText(term.lastPresented), scripted::ScreenText(console::Screen()))
      << "the last image presented is the band";
}

}  // namespace
}  // namespace holunder
