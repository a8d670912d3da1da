#include "terminal/renderer.h"

#include <gtest/gtest.h>

namespace terminal {
namespace {

ScreenImage Blank(uint8_t attr = 0x07) {
  ScreenImage img;
  for (auto& row : img.cells)
    for (auto& c : row) c = {' ', attr};
  return img;
}

void Put(ScreenImage& img, int col, int row, std::string_view text, uint8_t attr) {
  for (char ch : text) img.cells[row][col++] = {static_cast<uint8_t>(ch), attr};
}

// What DeleteLine on row 1 of a window of rows 1..24 does to an image: rows 2..24 move up
// and row 24 becomes blank in `attr`.
ScreenImage RowsUp(const ScreenImage& img, uint8_t attr) {
  ScreenImage next = img;
  for (int r = 0; r < 23; ++r)
    for (int c = 0; c < 80; ++c) next.cells[r][c] = img.cells[r + 1][c];
  for (int c = 0; c < 80; ++c) next.cells[23][c] = {' ', attr};
  return next;
}

// A renderer that has already sent `first`.
struct Fixture {
  explicit Fixture(const ScreenImage& first, TermCaps c = {}) : caps(c) {
    RenderFrame(state, caps, first, 0, 0, {});
  }
  std::string Next(const ScreenImage& img, int col = 0, int row = 0,
                   std::vector<ScrollMove> moves = {}) {
    return RenderFrame(state, caps, img, col, row, moves);
  }
  RendererState state;
  TermCaps caps;
};

TEST(RendererTest, FirstFrameClearsAndPaintsEverything) {
  ScreenImage img = Blank();
  Put(img, 0, 0, "A", 0x1F);
  RendererState state;
  const std::string out = RenderFrame(state, TermCaps{}, img, 0, 0, {});
  EXPECT_TRUE(out.starts_with("\x1b[0m\x1b[r\x1b[H\x1b[2J")) << out;
  EXPECT_NE(out.find('A'), std::string::npos);
}

TEST(RendererTest, UnchangedFrameSendsNothing) {
  ScreenImage img = Blank();
  Put(img, 3, 3, "Hallo", 0x1F);
  Fixture f(img);
  EXPECT_EQ(f.Next(img), "");
}

TEST(RendererTest, OneChangedCellIsOneMoveAndOneCharacter) {
  ScreenImage img = Blank();
  Fixture f(img);
  Put(img, 9, 4, "x", 0x07);
  EXPECT_EQ(f.Next(img, 10, 4), "\x1b[5;10Hx");
}

TEST(RendererTest, CursorMovesTakeTheShortestUsualWay) {
  struct Case {
    int fromCol, fromRow;  // where the cursor was left by the last frame
    int col, row;          // the changed cell
    const char* expect;
  } cases[] = {
      {10, 5, 12, 5, "\x1b[2Cx"},  {10, 5, 11, 5, "\x1b[Cx"},       {10, 5, 0, 5, "\rx"},
      {10, 5, 9, 5, "\bx"},        {10, 5, 6, 5, "\x1b[4Dx"},       {10, 5, 0, 6, "\r\nx"},
      {0, 5, 0, 7, "\n\nx"},       {10, 12, 0, 11, "\r\x1b[Ax"},    {10, 5, 0, 0, "\x1b[Hx"},
      {10, 5, 0, 20, "\x1b[21Hx"}, {10, 5, 30, 20, "\x1b[21;31Hx"},
  };
  for (const Case& c : cases) {
    ScreenImage img = Blank();
    Fixture f(img);
    f.Next(img, c.fromCol, c.fromRow);
    Put(img, c.col, c.row, "x", 0x07);
    const std::string out = f.Next(img, c.col + 1, c.row);
    EXPECT_EQ(out, c.expect) << "from " << c.fromCol << "," << c.fromRow << " to " << c.col << ","
                             << c.row;
  }
}

TEST(RendererTest, LineFeedNeverStandsInForAMoveAcrossTheRegionsLastRow) {
  ScreenImage img = Blank(0x1F);
  for (int r = 0; r < 24; ++r) Put(img, 0, r, "Zeile " + std::to_string(r) + " mit Text", 0x1F);
  Fixture f(img);
  ScreenImage next = RowsUp(img, 0x1F);
  Put(next, 0, 23, "neu", 0x1F);
  Put(next, 0, 24, "Status", 0x70);  // the row below the region
  const std::string out = f.Next(next, 0, 24, {{0, 23, 1}});
  EXPECT_EQ(out.find("neu\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[25H"), std::string::npos) << out;
}

TEST(RendererTest, PageOfNewRowsClearsTheBandFirst) {
  ScreenImage img = Blank(0x1F);
  for (int r = 0; r < 24; ++r)
    Put(img, 0, r, "alte Zeile " + std::to_string(r) + " lang lang lang", 0x1F);
  Fixture f(img);
  ScreenImage next = Blank(0x1F);
  for (int r = 0; r < 24; ++r) Put(next, 0, r, "neu " + std::to_string(r), 0x1F);
  const std::string out = f.Next(next, 0, 0, {{0, 23, 24}});
  EXPECT_NE(out.find("\x1b[24M"), std::string::npos) << out;
  EXPECT_EQ(out.find("X"), std::string::npos) << "rows come in blank: nothing to erase: " << out;
}

TEST(RendererTest, CodePage437GoesOutAsUnicode) {
  ScreenImage img = Blank();
  Fixture f(img);
  Put(img, 0, 1, "\xc9\xcd\xbb\x84\x18\x01", 0x07);
  EXPECT_EQ(f.Next(img, 6, 1), "\n╔═╗ä↑☺") << "from the home position a line feed is the way down";
}

TEST(RendererTest, ColoursFollowTheMode) {
  struct Case {
    ColorMode mode;
    uint8_t attr;
    std::string sgr;
  } cases[] = {
      {ColorMode::k256, 0x1F, "\x1b[0;38;5;231;48;5;19m"},
      {ColorMode::k256, 0x06, "\x1b[0;38;5;130;48;5;16m"},
      {ColorMode::kTrue, 0x1F, "\x1b[0;38;2;255;255;255;48;2;0;0;170m"},
      {ColorMode::k16, 0x1F, "\x1b[0;97;44m"},
      {ColorMode::k16, 0x46, "\x1b[0;33;41m"},
      {ColorMode::k8, 0x1E, "\x1b[0;1;33;44m"},
      {ColorMode::k16, 0x9C, "\x1b[0;5;91;44m"},
      {ColorMode::kMono, 0x70, "\x1b[0;7m"},
      {ColorMode::kMono, 0x0F, "\x1b[0;1m"},
      {ColorMode::kMono, 0x01, "\x1b[0;4m"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SgrChange(std::nullopt, c.attr, c.mode), c.sgr)
        << "mode " << int(c.mode) << " attr " << c.attr;
}

TEST(RendererTest, AttributeChangeSendsOnlyWhatChanged) {
  EXPECT_EQ(SgrChange(0x1F, 0x1E, ColorMode::k16), "\x1b[93m");
  EXPECT_EQ(SgrChange(0x1F, 0x4F, ColorMode::k16), "\x1b[41m");
  EXPECT_EQ(SgrChange(0x9F, 0x1F, ColorMode::k16), "\x1b[0;97;44m") << "blink off needs a reset";
  EXPECT_EQ(SgrChange(0x1F, 0x1F, ColorMode::k16), "");
}

TEST(RendererTest, BlanksDifferingOnlyInForegroundAreNotRepainted) {
  ScreenImage img = Blank(0x17);
  Fixture f(img);
  img = Blank(0x1E);
  EXPECT_EQ(f.Next(img), "");
}

TEST(RendererTest, TrailingBlanksAreErasedInOneGo) {
  for (int width : {80, 100}) {
    TermCaps caps;
    caps.cols = width;
    ScreenImage img = Blank(0x07);
    Fixture f(img, caps);
    for (int c = 0; c < 80; ++c) img.cells[2][c] = {' ', 0x1F};
    Put(img, 0, 2, "Text", 0x1F);
    const std::string out = f.Next(img, 0, 2);
    // Erasing to the end of the line would colour the terminal beyond column 80 too.
    const char* expect = width == 80 ? "Text\x1b[K" : "Text\x1b[76X";
    EXPECT_NE(out.find(expect), std::string::npos) << width << ": " << out;
  }
}

TEST(RendererTest, WithoutBackgroundEraseBlanksAreWritten) {
  TermCaps caps;
  caps.bce = false;
  ScreenImage img = Blank(0x07);
  Fixture f(img, caps);
  for (int c = 0; c < 80; ++c) img.cells[2][c] = {' ', 0x1F};
  const std::string out = f.Next(img, 0, 2);
  EXPECT_NE(out.find(std::string(80, ' ')), std::string::npos) << out;
}

TEST(RendererTest, FrameStartsWithWhatTheCurrentAttributeDraws) {
  // A viewer step: the status number (70h) and a new text row (1Fh). Whichever the
  // terminal is drawing in comes first, so each frame switches attributes only once.
  ScreenImage img = Blank(0x1F);
  for (int c = 0; c < 80; ++c) img.cells[24][c] = {' ', 0x70};
  Put(img, 72, 24, "   1000", 0x70);
  Fixture f(img);
  for (int step = 1; step <= 4; ++step) {
    ScreenImage next = RowsUp(img, 0x1F);
    Put(next, 0, 23, "Zeile " + std::to_string(step), 0x1F);
    Put(next, 72, 24, "   100" + std::to_string(step), 0x70);
    const std::string out = f.Next(next, 79, 24, {{0, 23, 1}});
    size_t sgrs = 0;
    for (size_t at = out.find("\x1b[38;5"); at != std::string::npos;
         at = out.find("\x1b[38;5", at + 1))
      ++sgrs;
    EXPECT_EQ(sgrs, 1u) << "step " << step << ": " << out;
    img = next;
  }
}

TEST(RendererTest, DeletedLineScrollsTheRegionInsteadOfRepainting) {
  ScreenImage img = Blank(0x1F);
  for (int r = 0; r < 24; ++r)
    Put(img, 0, r, "Zeile " + std::to_string(r) + " mit etwas Text", 0x1F);
  Put(img, 0, 24, "Status", 0x70);
  Fixture f(img);
  // What DeleteLine in rows 1..24 does to the image, then the new bottom line.
  ScreenImage next = RowsUp(img, 0x1F);
  Put(next, 0, 23, "neu", 0x1F);
  const std::string out = f.Next(next, 0, 24, {{0, 23, 1}});
  EXPECT_NE(out.find("\x1b[1;24r"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[24H\nneu"), std::string::npos) << out;
  EXPECT_LT(out.size(), 60u) << out;
  // A second step reuses the region.
  ScreenImage third = RowsUp(next, 0x1F);
  const std::string out2 = f.Next(third, 0, 24, {{0, 23, 1}});
  EXPECT_EQ(out2.find("r"), std::string::npos) << out2;
}

TEST(RendererTest, InsertedLineScrollsDownWithReverseIndex) {
  ScreenImage img = Blank(0x1F);
  for (int r = 0; r < 24; ++r)
    Put(img, 0, r, "Zeile " + std::to_string(r) + " mit etwas Text", 0x1F);
  Fixture f(img);
  ScreenImage next = img;
  for (int r = 23; r > 0; --r)
    for (int c = 0; c < 80; ++c) next.cells[r][c] = img.cells[r - 1][c];
  for (int c = 0; c < 80; ++c) next.cells[0][c] = {' ', 0x1F};
  Put(next, 0, 0, "oben", 0x1F);
  const std::string out = f.Next(next, 0, 0, {{0, 23, -1}});
  EXPECT_NE(out.find("\x1bMoben"), std::string::npos) << out;
}

TEST(RendererTest, MonochromeScrollRepaintsTheIncomingRow) {
  TermCaps caps;
  caps.color = ColorMode::kMono;
  ScreenImage img = Blank(0x70);
  for (int r = 0; r < 24; ++r) Put(img, 0, r, std::string(40, static_cast<char>('A' + r)), 0x70);
  Fixture f(img, caps);
  ScreenImage next = RowsUp(img, 0x70);
  Put(next, 0, 23, "neu", 0x70);
  const std::string out = f.Next(next, 0, 24, {{0, 23, 1}});
  // Reverse video does not carry into a scrolled-in row: it must be written in full.
  EXPECT_NE(out.find("\x1b[0m"), std::string::npos) << out;
  EXPECT_NE(out.find("neu" + std::string(77, ' ')), std::string::npos) << out;
}

TEST(RendererTest, MoveThatCostsMoreThanARepaintIsDropped) {
  ScreenImage img = Blank(0x07);
  Fixture f(img);
  Put(img, 0, 5, "x", 0x07);  // a blank screen moved is still blank: nothing gained
  const std::string out = f.Next(img, 0, 0, {{0, 23, 1}});
  EXPECT_EQ(out.find("r"), std::string::npos) << out;
}

TEST(RendererTest, SmallTerminalGetsOnlyItsTopLeftPart) {
  TermCaps caps;
  caps.cols = 40;
  caps.rows = 10;
  ScreenImage img = Blank();
  Fixture f(img, caps);
  Put(img, 35, 5, "0123456789", 0x07);
  Put(img, 0, 20, "unten", 0x07);
  const std::string out = f.Next(img, 79, 24);
  EXPECT_NE(out.find("01234"), std::string::npos) << out;
  EXPECT_EQ(out.find("56789"), std::string::npos) << out;
  EXPECT_EQ(out.find("unten"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[10;40H"), std::string::npos) << "cursor kept inside: " << out;
}

TEST(RendererTest, InvalidateRepaintsAll) {
  ScreenImage img = Blank();
  Put(img, 0, 0, "Hallo", 0x07);
  Fixture f(img);
  Invalidate(f.state);
  const std::string out = f.Next(img);
  EXPECT_TRUE(out.starts_with("\x1b[0m\x1b[r\x1b[H\x1b[2J"));
  EXPECT_NE(out.find("Hallo"), std::string::npos);
}

}  // namespace
}  // namespace terminal
