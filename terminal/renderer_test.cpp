#include "terminal/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "cp437/cp437.h"

namespace terminal {
namespace {

// A small terminal that applies the renderer's bytes the way an xterm-like terminal
// does: cursor moves, text, SGR, erases, scroll regions, line feeds, reverse index, line
// inserts and deletes, character inserts. Enough to read back what a frame leaves on the
// screen.
//
// Terminals disagree on where the cursor stands after a character written into the last
// column: xterm and libvterm keep it on that column, kitty puts it one past the edge, so
// a relative move after it lands one column further right. `pastEdge` gives the model
// kitty's rule. With `autowrap` on, the wrap is deferred as terminfo's xenl says: a
// character in the last column leaves a wrap pending, which the next character carries
// out (a line feed first, which on the scroll region's last row scrolls it) and an
// absolute move cancels. Any other move or erase while it is pending is counted a fault:
// terminals differ on what it does then.
struct TermModel {
  struct Pen {
    int fg = -1, bg = -1;  // -1: the terminal's own; else the SGR parameters' colour
    bool bold = false, dim = false, underline = false, blink = false, reverse = false,
         hidden = false;
    // Compares colours and flags alike, so ScreenFault can demand that a hint cell has reverse
    // video and nothing else.
    bool operator==(const Pen&) const = default;
  };
  struct Cell {
    char32_t ch = ' ';
    Pen pen;
  };

  TermModel(int c, int r, bool kittyEdge = false, bool wraps = false)
      : cols(c),
        rows(r),
        cells(static_cast<size_t>(c * r)),
        bottom(r - 1),
        pastEdge(kittyEdge),
        autowrap(wraps) {}

  // Cells lie row after row. Neither index is checked, so callers keep c below cols and r below
  // rows.
  Cell& At(int c, int r) { return cells[static_cast<size_t>(r * cols + c)]; }
  const Cell& At(int c, int r) const { return cells[static_cast<size_t>(r * cols + c)]; }

  // The characters of a row, as UTF-8.
  std::string Text(int r) const {
    std::string out;
    for (int c = 0; c < cols; ++c) cp437::AppendUtf8(out, At(c, r).ch);
    return out;
  }

  // A resize as xterm does it: the cells that fit stay, the scroll region is the whole
  // screen again, the cursor and the pen stay.
  void Resize(int c, int r) {
    TermModel next(c, r, pastEdge, autowrap);
    for (int y = 0; y < std::min(r, rows); ++y)
      for (int x = 0; x < std::min(c, cols); ++x) next.At(x, y) = At(x, y);
    next.col = std::min(col, c - 1);
    next.row = std::min(row, r - 1);
    next.pen = pen;
    *this = next;
  }

  void Apply(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      const char b = bytes[i];
      const bool printable = b != '\x1b' && static_cast<uint8_t>(b) >= 32;
      if (pendingWrap && !printable) {
        // Only an absolute move, a region set (which homes the cursor) or a pen change
        // may come while a wrap is pending.
        const bool csi = b == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[';
        size_t j = i + 2;
        while (csi && j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
        const char final = csi && j < bytes.size() ? bytes[j] : 0;
        ASSERT_TRUE(final == 'H' || final == 'r' || final == 'm')
            << "a wrap is pending at column " << col + 1 << " row " << row + 1 << ", then "
            << testing::PrintToString(std::string(bytes.substr(i, 8)));
        if (final != 'm') pendingWrap = false;
      }
      if (b == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
        ASSERT_LT(j, bytes.size()) << "unfinished CSI";
        Csi(std::string(bytes.substr(i + 2, j - i - 2)), bytes[j]);
        i = j + 1;
      } else if (b == '\x1b') {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], 'M') << "unknown escape";
        if (row == top) {
          Scroll(-1);
        } else if (row > 0) {
          --row;
        }
        i += 2;
      } else if (b == '\r') {
        col = 0, ++i;
      } else if (b == '\n') {
        if (row == bottom) {
          Scroll(1);
        } else if (row < rows - 1) {
          ++row;
        }
        ++i;
      } else if (b == '\b') {
        col = std::max(col - 1, 0), ++i;
      } else {
        char32_t u = 0;
        const size_t n = cp437::DecodeUtf8(bytes, i, &u);
        ASSERT_GT(n, 0u) << "invalid UTF-8 at " << i;
        ASSERT_GE(u, 32u) << "control byte " << int(u);
        if (pendingWrap) {
          pendingWrap = false;
          col = 0;
          if (row == bottom) {
            Scroll(1);
          } else if (row < rows - 1) {
            ++row;
          }
        }
        At(std::min(col, cols - 1), row) = {u, pen};
        // Autowrap off: the last column is overwritten.
        if (col < cols - 1) {
          ++col;
        } else {
          pendingWrap = autowrap;
          if (pastEdge) col = cols;
        }
        i += n;
      }
    }
  }

  int cols, rows;
  std::vector<Cell> cells;
  int bottom;  // the scroll region: rows top..bottom
  int top = 0;
  int col = 0, row = 0;  // col is `cols` past the edge, with kitty's rule
  Pen pen;
  bool pastEdge = false;
  bool autowrap = false;
  bool pendingWrap = false;

 private:
  // Splits at ';' and reads a missing number as 0. An empty string gives {0}, so v[0] can always
  // be read; "5;10" gives {5, 10}.
  static std::vector<int> Numbers(const std::string& p) {
    std::vector<int> v;
    size_t i = 0;
    for (;;) {
      const size_t semi = p.find(';', i);
      const std::string part = p.substr(i, semi == std::string::npos ? semi : semi - i);
      v.push_back(part.empty() ? 0 : std::stoi(part));
      if (semi == std::string::npos) return v;
      i = semi + 1;
    }
  }

  // An erased cell keeps the pen's background and drops everything else. Reverse video is dropped
  // too, so a blank that should look reversed has to be written as a space.
  Cell Erased() const { return {' ', Pen{-1, pen.bg}}; }

  // Moves rows top..bottom of the region up by n (down when negative).
  void ScrollRows(int from, int to, int n) {
    // Goes one row at a time, so a count as large as the band or larger simply leaves the band
    // blank.
    for (int k = 0; k < std::abs(n); ++k) {
      if (n > 0) {
        // Upwards, the top row is overwritten first, so each row is read before it is replaced:
        // for rows 0..23, row 0 takes row 1 and so on to row 22, then row 23 is erased.
        for (int r = from; r < to; ++r)
          for (int c = 0; c < cols; ++c) At(c, r) = At(c, r + 1);
        for (int c = 0; c < cols; ++c) At(c, to) = Erased();
      } else {
        // Downwards, the copy starts at the bottom for the same reason; from the top, the first
        // row would be spread over the whole band.
        for (int r = to; r > from; --r)
          for (int c = 0; c < cols; ++c) At(c, r) = At(c, r - 1);
        for (int c = 0; c < cols; ++c) At(c, from) = Erased();
      }
    }
  }
  // Moves the whole region wherever the cursor is; line deletes and inserts start at the cursor's
  // row instead.
  void Scroll(int n) { ScrollRows(top, bottom, n); }

  void Csi(const std::string& params, char final) {
    const std::vector<int> v = Numbers(params);
    const int n = std::max(v[0], 1);
    switch (final) {
      case 'H':
        row = std::clamp(std::max(v[0], 1) - 1, 0, rows - 1);
        col = std::clamp((v.size() > 1 ? std::max(v[1], 1) : 1) - 1, 0, cols - 1);
        break;
      case 'A': row = std::max(row - n, 0); break;
      case 'C': col = std::min(col + n, cols - 1); break;
      case 'D': col = std::max(col - n, 0); break;
      case 'K':
        for (int c = std::min(col, cols - 1); c < cols; ++c) At(c, row) = Erased();
        break;
      case 'X':
        for (int c = std::min(col, cols - 1); c < std::min(col + n, cols); ++c)
          At(c, row) = Erased();
        break;
      case '@':
        // Blanks inserted at the cursor; the cells from it move right, the last ones off
        // the edge. Outside the scroll region libvterm inserts nothing, xterm does.
        ASSERT_TRUE(row >= top && row <= bottom) << "an insert outside the scroll region";
        for (int c = cols - 1; c >= col + n; --c) At(c, row) = At(c - n, row);
        for (int c = col; c < std::min(col + n, cols); ++c) At(c, row) = Erased();
        break;
      case 'J':
        ASSERT_EQ(v[0], 2);
        for (Cell& c : cells) c = Erased();
        break;
      case 'r':
        top = params.empty() ? 0 : v[0] - 1;
        bottom = params.empty() ? rows - 1 : v[1] - 1;
        col = row = 0;
        break;
      case 'M':
      case 'L':
        if (row >= top && row <= bottom) ScrollRows(row, bottom, final == 'M' ? n : -n);
        col = 0;
        break;
      case 'm': Sgr(v); break;
      default: FAIL() << "unknown CSI final " << final;
    }
  }

  void Sgr(const std::vector<int>& v) {
    for (size_t k = 0; k < v.size(); ++k) {
      const int p = v[k];
      if (p == 0)
        pen = {};
      else if (p == 1)
        pen.bold = true;
      else if (p == 2)
        pen.dim = true;
      else if (p == 4)
        pen.underline = true;
      else if (p == 5)
        pen.blink = true;
      else if (p == 7)
        pen.reverse = true;
      else if (p == 8)
        pen.hidden = true;
      else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97))
        pen.fg = p;
      else if (p >= 40 && p <= 47)
        pen.bg = p;
      else if ((p == 38 || p == 48) && k + 2 < v.size() && v[k + 1] == 5) {
        (p == 38 ? pen.fg : pen.bg) = 1000 + v[k + 2];
        k += 2;
      } else if ((p == 38 || p == 48) && k + 4 < v.size() && v[k + 1] == 2) {
        (p == 38 ? pen.fg : pen.bg) = 0x1000000 | v[k + 2] << 16 | v[k + 3] << 8 | v[k + 4];
        k += 4;
      } else {
        FAIL() << "unknown SGR " << p;
      }
    }
  }
};

// Each cell is a space in `attr`. The high hex digit holds the background and the low one the
// foreground: 0x1F is colour 15 on colour 1.
ScreenImage Blank(uint8_t attr = 0x07) {
  ScreenImage img;
  for (auto& row : img.cells)
    for (auto& c : row) c = {' ', attr};
  return img;
}

// Puts one byte in one cell, so text is in code page 437 and not UTF-8. The column is not checked:
// col plus the length of the text must not exceed 80.
void Put(ScreenImage& img, int col, int row, std::string_view text, uint8_t attr) {
  for (char ch : text) img.cells[row][col++] = {static_cast<uint8_t>(ch), attr};
}

// What DeleteLine on row 1 of a window of rows 1..24 does to an image: rows 2..24 move up
// and row 24 becomes blank in `attr`.
ScreenImage RowsUp(const ScreenImage& img, uint8_t attr) {
  // Gives the image that belongs to the move {0, 23, 1}. Rows are read from `img`, not from the
  // copy being changed, and the last row, index 24, stays as it was.
  ScreenImage next = img;
  for (int r = 0; r < 23; ++r)
    for (int c = 0; c < 80; ++c) next.cells[r][c] = img.cells[r + 1][c];
  for (int c = 0; c < 80; ++c) next.cells[23][c] = {' ', attr};
  return next;
}

// A renderer that has already sent `first`.
struct Fixture {
  // Sends the first frame with the cursor at home and drops its bytes, so Next() starts from a
  // known screen, pen and cursor. Unless told otherwise it uses the 256-colour default of
  // TermCaps.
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

// The SGR colour numbers of ColorMode::k16 for a PC colour.
int AnsiFg(int c) {
  // The PC counts blue as 1 and red as 4, ANSI the other way round, so the table swaps those two
  // bits. Colour 1 gives 30 + 4 = 34, and the bright colour 12 gives 90 + 1 = 91.
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return (c < 8 ? 30 : 90) + kAnsi[c & 7];
}
int AnsiBg(int c) {
  // Three bits are used, as the top bit of a PC attribute means blinking here: 0x9C has 9 in its
  // high digit, and 9 & 7 = 1 gives 44.
  constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return 40 + kAnsi[c & 7];
}

// Where the terminal model differs from what it should show: the image's top-left part
// that fits, and `hint` (UTF-8, as it should read) in plain reverse video from the start
// of the terminal's last row. Colours are compared for ColorMode::k16 only. Empty when
// the screen is right.
std::string ScreenFault(const TermModel& m, const ScreenImage& img, ColorMode mode,
                        std::string_view hint = {}) {
  // The hint is compared cell by cell, so it is split into characters first: "ö" has two bytes but
  // fills one column. The hint must be valid UTF-8, as the loop steps by the decoded length.
  std::u32string hintChars;
  for (size_t i = 0; i < hint.size();) {
    char32_t u = 0;
    i += cp437::DecodeUtf8(hint, i, &u);
    hintChars += u;
  }
  const int hintRow = m.rows - 1;
  for (int r = 0; r < m.rows; ++r) {
    for (int c = 0; c < m.cols; ++c) {
      const TermModel::Cell& got = m.At(c, r);
      auto where = [&] {
        char buf[64];
        std::snprintf(buf, sizeof buf, "column %d row %d shows U+%04X: ", c + 1, r + 1,
                      static_cast<unsigned>(got.ch));
        return std::string(buf);
      };
      // Checked before the image, because the hint covers whatever is below it, also on a row
      // outside the image. Cells to the right of the hint fall through to the checks below.
      if (r == hintRow && c < static_cast<int>(hintChars.size())) {
        if (got.ch != hintChars[static_cast<size_t>(c)]) return where() + "not the hint";
        if (got.pen != TermModel::Pen{.reverse = true}) return where() + "not plain reverse";
        continue;
      }
      // Beyond the image a cell has to be blank and not reversed. Its background is not compared.
      if (r >= kRows || c >= kColumns) {
        if (got.ch != ' ' || got.pen.reverse) return where() + "not blank outside the image";
        continue;
      }
      const ScreenCell want = img.cells[r][c];
      // Bytes 0, 32 and 255 all show nothing but their background, so any of them may appear as a
      // space or a no-break space.
      const bool blank = want.ch == 0 || want.ch == ' ' || want.ch == 255;
      // Byte 255 goes out as its own glyph, a no-break space.
      const bool glyphOk =
          blank ? got.ch == U' ' || got.ch == U'\u00a0' : got.ch == cp437::Cp437ToUnicode(want.ch);
      if (!glyphOk) return where() + "wrong glyph";
      // Monochrome shows some attributes as reverse video; in a colour mode reverse belongs to the
      // hint alone.
      if (got.pen.reverse && mode != ColorMode::kMono) return where() + "reverse";
      // A blank's foreground is left out, since it cannot be seen. Bold, underline and blinking
      // are not compared at all.
      if (mode == ColorMode::k16 && (got.pen.bg != AnsiBg(want.attr >> 4) ||
                                     (!blank && got.pen.fg != AnsiFg(want.attr & 15))))
        return where() + "wrong colours";
    }
  }
  return {};
}

// A renderer and the terminal model it draws on.
struct Screen {
  explicit Screen(TermCaps c, bool kittyEdge = false)
      : caps(c), term(c.cols, c.rows, kittyEdge, c.autowrap) {}
  std::string Present(const ScreenImage& img, int col = 0, int row = 0,
                      std::vector<ScrollMove> moves = {}) {
    const std::string out = RenderFrame(state, caps, img, col, row, moves);
    term.Apply(out);
    return out;
  }
  TermCaps caps;
  RendererState state;
  TermModel term;
};

TermCaps Caps(int cols, int rows, ColorMode color = ColorMode::k16, bool sizeHint = false,
              bool autowrap = false) {
  TermCaps caps;
  caps.cols = cols;
  caps.rows = rows;
  caps.color = color;
  caps.sizeHint = sizeHint;
  caps.autowrap = autowrap;
  return caps;
}

// An image with some text in each row, so every row differs from the others.
ScreenImage Lined(uint8_t attr = 0x1F) {
  // A row that lands in the wrong place then shows up as a wrong glyph.
  ScreenImage img = Blank(attr);
  for (int r = 0; r < kRows; ++r) Put(img, 0, r, "Zeile " + std::to_string(r) + " mit Text", attr);
  return img;
}

// A fresh RendererState asks for a clear and holds each cell as unknown, so this frame must not
// rely on anything.
TEST(RendererTest, FirstFrameClearsAndPaintsEverything) {
  ScreenImage img = Blank();
  Put(img, 0, 0, "A", 0x1F);
  RendererState state;
  const std::string out = RenderFrame(state, TermCaps{}, img, 0, 0, {});
  // The reset of the scroll region homes the cursor; the clear is in the blanks' black.
  EXPECT_TRUE(out.starts_with("\x1b[r\x1b[0;38;5;248;48;5;16m\x1b[2J")) << out;
  EXPECT_NE(out.find('A'), std::string::npos);
}

TEST(RendererTest, FullRepaintClearsInTheAttributeMostBlanksHaveAndWritesOnlyTheRest) {
  struct Case {
    ColorMode mode;
    const char* clear;  // the attribute change and clear the frame starts with
  };
  const Case cases[] = {
      {ColorMode::k16, "\x1b[r\x1b[0;97;44m\x1b[2J"},
      {ColorMode::k256, "\x1b[r\x1b[0;38;5;231;48;5;19m\x1b[2J"},
      {ColorMode::k8, "\x1b[r\x1b[0;1;37;44m\x1b[2J"},
  };
  ScreenImage img = Blank(0x1F);
  for (int r = 0; r < kRows; ++r) Put(img, 10, r, "Menue", r == 5 ? 0x70 : 0x1E);
  // The band also covers the "Menue" of that row. That leaves 120 text cells, 20 blanks on red and
  // 1860 on blue, so the clear has to be in blue and the red band needs an erase of its own.
  Put(img, 0, 24, "                    ", 0x4F);  // a red band in the last row
  for (const Case& c : cases) {
    Screen s(Caps(80, 25, c.mode));
    const std::string out = s.Present(img, 0, 0);
    EXPECT_TRUE(out.starts_with(c.clear)) << int(c.mode) << ": " << out;
    EXPECT_EQ(ScreenFault(s.term, img, c.mode), "") << int(c.mode) << ": " << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 0)
        << int(c.mode) << ": the blanks are erased, never written: " << out;
  }
}

// Almost all the old text has to vanish and only six words of eight characters appear, so one
// clear costs far less than an erase in each old row.
TEST(RendererTest, ScreenGivenBackAfterADocumentIsClearedWhenThatIsShorter) {
  ScreenImage doc = Blank(0x07);
  for (int r = 0; r < kRows; ++r)
    Put(doc, 0, r, "eine lange Zeile des Dokuments mit vielen Woertern " + std::to_string(r), 0x07);
  ScreenImage menu = Blank(0x1F);
  for (int r = 3; r < 9; ++r) Put(menu, 30, r, "Eintrag" + std::to_string(r), 0x1E);
  Screen s(Caps(80, 25, ColorMode::k256));
  s.Present(doc);
  const std::string out = s.Present(menu);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << out;
  EXPECT_EQ(ScreenFault(s.term, menu, ColorMode::k256), "") << out;
  EXPECT_LT(out.size(), 200u) << out;
  // Without background colour erase nothing is cleared in colour; the frame is still right.
  TermCaps noBce = Caps(80, 25, ColorMode::k256);
  noBce.bce = false;
  Screen plain(noBce);
  plain.Present(doc);
  // The second frame alone is searched, because the first one starts from an unknown screen.
  const std::string plainOut = plain.Present(menu);
  EXPECT_EQ(plainOut.find("\x1b[2J"), std::string::npos) << plainOut;
  EXPECT_EQ(ScreenFault(plain.term, menu, ColorMode::k256), "") << plainOut;
}

// The changed cells are "x", a blank and "y" at the start of row 4. A blank in 1Eh has the blue
// background of 1Fh and needs no switch; one in 4Eh needs red (41) before it and blue (44) after
// it. The cursor is asked for at column 3, where writing "y" leaves it, so no move follows.
TEST(RendererTest, BlanksNeedOnlyTheirBackground) {
  struct Case {
    const char* name;
    uint8_t blankAttr;
    const char* expect;
  };
  const Case cases[] = {
      {"same background, other foreground: no change", 0x1E, "\x1b[5Hx y"},
      {"other background: a change and back", 0x4E, "\x1b[5Hx\x1b[41m \x1b[44my"},
  };
  for (const Case& c : cases) {
    ScreenImage img = Blank(0x1F);
    Put(img, 0, 4, "-----", 0x1F);
    Fixture f(img, Caps(80, 25));
    Put(img, 0, 4, "x", 0x1F);
    Put(img, 1, 4, " ", c.blankAttr);
    Put(img, 2, 4, "y", 0x1F);
    EXPECT_EQ(f.Next(img, 3, 4), c.expect) << c.name;
  }
}

TEST(RendererTest, LongBlankStretchInsideARunIsErasedAndSteppedOver) {
  ScreenImage img = Blank(0x1F);
  Put(img, 0, 2, std::string(60, '#'), 0x1F);
  Fixture f(img);
  // The new row is 1 + 20 + 1 + 58 = 80 cells. The erase of 20 cells does not move the cursor, so
  // a step of 20 follows it, and the old '#' after "b" go with one erase to the end of the line.
  Put(img, 0, 2, "a" + std::string(20, ' ') + "b" + std::string(58, ' '), 0x1F);
  const std::string out = f.Next(img, 0, 2);
  EXPECT_NE(out.find("a\x1b[20X\x1b[20Cb\x1b[K"), std::string::npos) << testing::PrintToString(out);
}

// Both frames ask for the cursor at home, so not even a move is due.
TEST(RendererTest, UnchangedFrameSendsNothing) {
  ScreenImage img = Blank();
  Put(img, 3, 3, "Hallo", 0x1F);
  Fixture f(img);
  EXPECT_EQ(f.Next(img), "");
}

// The cell at column 9, row 4 is 5;10 when counted from 1. The cursor is wanted at column 10, just
// where the "x" leaves it, and 07h is already the pen from the clear, so neither a second move nor
// a colour change is sent.
TEST(RendererTest, OneChangedCellIsOneMoveAndOneCharacter) {
  ScreenImage img = Blank();
  Fixture f(img);
  Put(img, 9, 4, "x", 0x07);
  EXPECT_EQ(f.Next(img, 10, 4), "\x1b[5;10Hx");
}

// The fewest bytes win: from column 10 to the start of the next row, "\r\n" takes 2 bytes and
// "\x1b[7H" 4; to the start of the row above, "\r\x1b[A" takes 4 and "\x1b[12H" 5.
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
    // The image has not changed, so this frame does nothing but place the cursor.
    f.Next(img, c.fromCol, c.fromRow);
    Put(img, c.col, c.row, "x", 0x07);
    // The cursor is wanted right after the "x", which keeps a closing move out of the expected
    // bytes.
    const std::string out = f.Next(img, c.col + 1, c.row);
    EXPECT_EQ(out, c.expect) << "from " << c.fromCol << "," << c.fromRow << " to " << c.col << ","
                             << c.row;
  }
}

TEST(RendererTest, LineFeedNeverStandsInForAMoveAcrossTheRegionsLastRow) {
  ScreenImage img = Blank(0x1F);
  for (int r = 0; r < 24; ++r) Put(img, 0, r, "Zeile " + std::to_string(r) + " mit Text", 0x1F);
  Screen s(Caps(80, 25));
  s.Present(img);
  ScreenImage next = RowsUp(img, 0x1F);
  Put(next, 0, 23, "neu", 0x1F);
  Put(next, 0, 24, "Status", 0x70);  // the row below the region
  // The move leaves the region at rows 0..23 while both row 23 and row 24 have new text, so the
  // frame has to reach across the region's edge.
  const std::string out = s.Present(next, 0, 24, {{0, 23, 1}});
  // A line feed from the region's last row would scroll it again and leave the status
  // on the wrong row.
  EXPECT_EQ(ScreenFault(s.term, next, s.caps.color), "") << out;
  EXPECT_NE(out.find("\x1b[25H"), std::string::npos) << out;
}

TEST(RendererTest, PageOfNewRowsClearsTheBandFirst) {
  // A status row below the band that a clear of the whole screen would have to rewrite.
  const std::string status(79, '=');
  ScreenImage img = Blank(0x1F);
  for (int r = 0; r < 24; ++r)
    Put(img, 0, r, "alte Zeile " + std::to_string(r) + " lang lang lang", 0x1F);
  Put(img, 0, 24, status, 0x30);
  Screen s(Caps(80, 25));
  s.Present(img);
  ScreenImage next = Blank(0x1F);
  for (int r = 0; r < 24; ++r) Put(next, 0, r, "neu " + std::to_string(r), 0x1F);
  Put(next, 0, 24, status, 0x30);
  // The count equals the height of the band: all 24 old rows leave and nothing of them is kept, so
  // one line delete can empty the band and spare the status row.
  const std::string out = s.Present(next, 0, 0, {{0, 23, 24}});
  EXPECT_NE(out.find("\x1b[24M"), std::string::npos) << out;
  EXPECT_EQ(ScreenFault(s.term, next, s.caps.color), "") << out;
  // The search works because neither letter occurs in the text of the new image.
  EXPECT_EQ(out.find_first_of("XK"), std::string::npos)
      << "rows come in blank: nothing to erase: " << out;
}

TEST(RendererTest, CodePage437GoesOutAsUnicode) {
  ScreenImage img = Blank();
  Fixture f(img);
  // The last two bytes are control codes in ASCII but glyphs on the PC, so they have to go out as
  // the arrow and the face, never raw.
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
      {ColorMode::kMono, 0x01, "\x1b[0;2;4m"},
      {ColorMode::kMono, 0x07, "\x1b[0m"},
      {ColorMode::kMono, 0x00, "\x1b[0;8m"},
      {ColorMode::kMono, 0x06, "\x1b[0;2m"},
      {ColorMode::kMono, 0x0A, "\x1b[0;1;4m"},
      {ColorMode::kMono, 0x7F, "\x1b[0;1;7m"},
      {ColorMode::kMono, 0x74, "\x1b[0;7m"},
      // Underlined on black only, as a monochrome adapter showed 09h, 81h, 71h and 11h.
      {ColorMode::kMono, 0x09, "\x1b[0;1;4m"},
      {ColorMode::kMono, 0x81, "\x1b[0;2;4;5m"},
      {ColorMode::kMono, 0x71, "\x1b[0;7m"},
      {ColorMode::kMono, 0x11, "\x1b[0;2m"},
      {ColorMode::kMono, 0x1E, "\x1b[0;1m"},
      {ColorMode::kMono, 0x8F, "\x1b[0;1;5m"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SgrChange(std::nullopt, c.attr, c.mode), c.sgr)
        << "mode " << int(c.mode) << " attr " << c.attr;
}

// A monochrome terminal has bold, dim, underline and reverse for sixteen colours. Colours
// of clearly different brightness must look different, and the pairs the menus set
// against each other (highlight, normal entry) must differ in something stronger than dim.
TEST(RendererTest, MonochromeKeepsColoursOfDifferentBrightnessApart) {
  auto parts = [](uint8_t attr) {
    const std::string sgr = SgrChange(std::nullopt, attr, ColorMode::kMono);
    std::string strong;
    for (const char* p : {";1", ";4", ";7"})
      if (sgr.find(p) != std::string::npos) strong += p;
    return std::pair{sgr, strong};
  };
  struct Pair {
    const char* what;
    uint8_t highlight, normal;
  } menus[] = {
      {"red on cyan", 0x04, 0x03},
      {"yellow on light red", 0x0E, 0x0C},
      {"light green on white", 0x0A, 0x0F},
  };
  for (const Pair& m : menus)
    EXPECT_NE(parts(m.highlight).second, parts(m.normal).second)
        << m.what << ": " << parts(m.highlight).first << " against " << parts(m.normal).first;
  // From darkest to brightest, each brightness class looks unlike the one next to it.
  const uint8_t classes[] = {0x01, 0x06, 0x07, 0x0C, 0x0F};
  for (size_t i = 0; i + 1 < std::size(classes); ++i)
    EXPECT_NE(parts(classes[i]).first, parts(classes[i + 1]).first)
        << int(classes[i]) << " and " << int(classes[i + 1]);
}

// A reset also drops the colours, so when blinking ends both are sent again although neither
// changed.
TEST(RendererTest, AttributeChangeSendsOnlyWhatChanged) {
  EXPECT_EQ(SgrChange(0x1F, 0x1E, ColorMode::k16), "\x1b[93m");
  EXPECT_EQ(SgrChange(0x1F, 0x4F, ColorMode::k16), "\x1b[41m");
  EXPECT_EQ(SgrChange(0x9F, 0x1F, ColorMode::k16), "\x1b[0;97;44m") << "blink off needs a reset";
  EXPECT_EQ(SgrChange(0x1F, 0x1F, ColorMode::k16), "");
}

// 17h and 1Eh share background 1, and every cell is blank, so the two images look the same.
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
    // After the 4 characters of "Text" 76 cells are left up to column 80, which is the count in
    // the wider terminal's erase.
    for (int c = 0; c < 80; ++c) img.cells[2][c] = {' ', 0x1F};
    Put(img, 0, 2, "Text", 0x1F);
    const std::string out = f.Next(img, 0, 2);
    // Erasing to the end of the line would colour the terminal beyond column 80 too.
    const char* expect = width == 80 ? "Text\x1b[K" : "Text\x1b[76X";
    EXPECT_NE(out.find(expect), std::string::npos) << width << ": " << out;
  }
}

// Without background colour erase an erased cell would not turn blue, so all 80 cells are written
// as spaces.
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
    // Going between 70h and 1Fh changes both colours without a reset, so each switch is one
    // sequence that starts with 38;5.
    size_t sgrs = 0;
    for (size_t at = out.find("\x1b[38;5"); at != std::string::npos;
         at = out.find("\x1b[38;5", at + 1))
      ++sgrs;
    EXPECT_EQ(sgrs, 1u) << "step " << step << ": " << out;
    // The next step has to move up the rows that are on the screen now.
    img = next;
  }
}

TEST(RendererTest, DeletedLineScrollsTheRegionInsteadOfRepainting) {
  ScreenImage img = Blank(0x1F);
  for (int r = 0; r < 24; ++r)
    Put(img, 0, r, "Zeile " + std::to_string(r) + " mit etwas Text", 0x1F);
  Put(img, 0, 24, "Status", 0x70);
  Screen s(Caps(80, 25, ColorMode::k256));
  s.Present(img);
  // What DeleteLine in rows 1..24 does to the image, then the new bottom line.
  ScreenImage next = RowsUp(img, 0x1F);
  Put(next, 0, 23, "neu", 0x1F);
  const std::string out = s.Present(next, 0, 24, {{0, 23, 1}});
  EXPECT_NE(out.find("\x1b[1;24r"), std::string::npos) << out;
  // The cursor goes to the region's last row, the line feed there scrolls the region, and the new
  // text follows directly in the row that came in blank.
  EXPECT_NE(out.find("\x1b[24H\nneu"), std::string::npos) << out;
  EXPECT_LT(out.size(), 60u) << out;
  EXPECT_EQ(ScreenFault(s.term, next, s.caps.color), "") << out;
  // A second step reuses the region: a line feed on its last row, no new region.
  ScreenImage third = RowsUp(next, 0x1F);
  const std::string out2 = s.Present(third, 0, 24, {{0, 23, 1}});
  EXPECT_EQ(ScreenFault(s.term, third, s.caps.color), "") << out2;
  EXPECT_NE(out2.find("\n"), std::string::npos) << out2;
  // The row that comes in is blank, so no text is due, and an "r" could come only from setting the
  // region again.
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
  // A negative count moves the band down. Reverse index keeps the column, so "oben" can follow
  // without a move.
  const std::string out = f.Next(next, 0, 0, {{0, 23, -1}});
  EXPECT_NE(out.find("\x1bMoben"), std::string::npos) << out;
}

TEST(RendererTest, MonochromeScrollRepaintsTheIncomingRow) {
  TermCaps caps;
  caps.color = ColorMode::kMono;
  ScreenImage img = Blank(0x70);
  // Forty letters in each row, different from row to row, make repainting dear, so the scroll is
  // worth its bytes.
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
  // The closing "\x1b[H" takes the cursor back to the wanted home position.
  EXPECT_EQ(f.Next(img, 0, 0, {{0, 23, 1}}), "\x1b[6Hx\x1b[H") << "only the new cell";
}

TEST(RendererTest, SmallTerminalGetsOnlyItsTopLeftPart) {
  TermCaps caps;
  caps.cols = 40;
  caps.rows = 10;
  ScreenImage img = Blank();
  Screen s(caps);
  s.Present(img);
  // Columns 35..39 are the last five that fit in 40, so "01234" shows and the rest is cut off. The
  // cursor asked for at 79,24 ends at 39,9, which is 10;40 in the bytes.
  Put(img, 35, 5, "0123456789", 0x07);
  Put(img, 0, 20, "unten", 0x07);
  const std::string out = s.Present(img, 79, 24);
  EXPECT_EQ(s.term.Text(5), std::string(35, ' ') + "01234") << out;
  EXPECT_EQ(ScreenFault(s.term, img, caps.color), "") << out;
  EXPECT_EQ(out.find("56789"), std::string::npos) << "nothing sent beyond the edge: " << out;
  EXPECT_EQ(out.find("unten"), std::string::npos) << out;
  EXPECT_NE(out.find("\x1b[10;40H"), std::string::npos) << "cursor kept inside: " << out;
}

TEST(RendererTest, InvalidateRepaintsAll) {
  ScreenImage img = Blank();
  Put(img, 0, 0, "Hallo", 0x07);
  Fixture f(img);
  // Without this call the same image would send nothing at all.
  Invalidate(f.state);
  const std::string out = f.Next(img);
  EXPECT_TRUE(out.starts_with("\x1b[r\x1b[0;")) << out;
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << out;
  EXPECT_NE(out.find("Hallo"), std::string::npos);
}

// One column or one row too few is enough for the hint. It is cut by characters, not bytes: at 30
// columns it ends after "nötig", which is 30 characters but 31 bytes.
TEST(RendererTest, TooSmallTerminalShowsTheSizeHintOverItsLastRow) {
  struct Case {
    int cols, rows;
    ColorMode color;
    std::string hint;  // as it reads on the terminal, clipped to its width
  } cases[] = {
      {80, 24, ColorMode::k16, " Fenster zu klein: 80x25 nötig, 80x24 vorhanden "},
      {80, 24, ColorMode::kMono, " Fenster zu klein: 80x25 nötig, 80x24 vorhanden "},
      {80, 24, ColorMode::kTrue, " Fenster zu klein: 80x25 nötig, 80x24 vorhanden "},
      {60, 20, ColorMode::k16, " Fenster zu klein: 80x25 nötig, 60x20 vorhanden "},
      {120, 10, ColorMode::k8, " Fenster zu klein: 80x25 nötig, 120x10 vorhanden "},
      {30, 10, ColorMode::k16, " Fenster zu klein: 80x25 nötig"},
      {79, 25, ColorMode::k256, " Fenster zu klein: 80x25 nötig, 79x25 vorhanden "},
      {60, 30, ColorMode::k16, " Fenster zu klein: 80x25 nötig, 60x30 vorhanden "},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.cols) + "x" + std::to_string(c.rows) + " mode " +
                             std::to_string(int(c.color));
    Screen s(Caps(c.cols, c.rows, c.color, true));
    const ScreenImage img = Lined(0x1F);
    const std::string out = s.Present(img, 0, 0);
    EXPECT_EQ(ScreenFault(s.term, img, c.color, c.hint), "") << what << ": " << out;
    EXPECT_TRUE(s.term.Text(c.rows - 1).starts_with(c.hint)) << what;
    EXPECT_NE(out.find("n\u00f6tig"), std::string::npos) << what << ": UTF-8 on the wire";
    EXPECT_EQ(s.Present(img, 0, 0), "") << what << ": nothing changed, nothing sent";
  }
}

// Exactly 80x25 counts as large enough.
TEST(RendererTest, SizeHintIsShownOnlyWhenAskedForAndTheTerminalIsTooSmall) {
  struct Case {
    int cols, rows;
    bool sizeHint;
  } cases[] = {{80, 24, false}, {80, 25, true}, {100, 30, true}};
  for (const Case& c : cases) {
    Screen s(Caps(c.cols, c.rows, ColorMode::k16, c.sizeHint));
    const ScreenImage img = Lined(0x1F);
    const std::string out = s.Present(img);
    EXPECT_EQ(ScreenFault(s.term, img, ColorMode::k16), "") << c.cols << "x" << c.rows << out;
    EXPECT_EQ(out.find("Fenster"), std::string::npos) << c.cols << "x" << c.rows;
  }
}

TEST(RendererTest, SizeHintStaysOverTheImageAsItChanges) {
  for (ColorMode mode : {ColorMode::k16, ColorMode::kMono}) {
    const std::string hint = " Fenster zu klein: 80x25 nötig, 80x24 vorhanden ";
    Screen s(Caps(80, 24, mode, true));
    ScreenImage img = Lined(0x1F);
    s.Present(img);
    // Under the hint: only the cells beyond it are sent.
    Put(img, 0, 23, std::string(80, '#'), 0x4E);
    std::string out = s.Present(img, 0, 23);
    EXPECT_EQ(ScreenFault(s.term, img, mode, hint), "") << out;
    EXPECT_EQ(out.find("Fenster"), std::string::npos) << "hint resent: " << out;
    EXPECT_NE(out.find("###"), std::string::npos) << out;
    // Elsewhere: the hint is left alone.
    Put(img, 5, 3, "anders", 0x70);
    out = s.Present(img, 0, 0);
    EXPECT_EQ(ScreenFault(s.term, img, mode, hint), "") << out;
    EXPECT_EQ(out.find("Fenster"), std::string::npos) << "hint resent: " << out;
    // A band scrolled down to the hint's row moves without it.
    ScreenImage next = RowsUp(img, 0x1F);
    // Row 23 is in the band, so a plain scroll of the whole band would carry the hint up with it.
    out = s.Present(next, 0, 0, {{0, 23, 1}});
    EXPECT_EQ(ScreenFault(s.term, next, mode, hint), "") << out;
    EXPECT_EQ(out.find("Fenster"), std::string::npos) << "hint resent: " << out;
  }
}

TEST(RendererTest, SizeHintGoesAsSoonAsTheTerminalIsLargeEnough) {
  // Without Invalidate() the renderer has to know by itself that the hint stands on row 23 and
  // write the image's text over it.
  for (bool invalidate : {true, false}) {
    Screen s(Caps(80, 24, ColorMode::k16, true));
    ScreenImage img = Lined(0x1F);
    s.Present(img);
    // Makes sure the hint was there; otherwise its absence later would prove nothing.
    ASSERT_NE(s.term.Text(23).find("Fenster"), std::string::npos);
    // The terminal grows: its rows stay, the new one is blank.
    s.term.Resize(80, 25);
    s.caps.rows = 25;
    if (invalidate) Invalidate(s.state);
    const std::string out = s.Present(img);
    EXPECT_EQ(ScreenFault(s.term, img, ColorMode::k16), "") << invalidate << ": " << out;
    EXPECT_EQ(out.find("Fenster"), std::string::npos) << out;
  }
}

TEST(RendererTest, SizeHintBelowTheImageFollowsTheTerminalsLastRow) {
  // A tall, narrow terminal: the hint stands on its last row, below the image.
  Screen s(Caps(60, 30, ColorMode::k16, true));
  const ScreenImage img = Lined(0x1F);
  s.Present(img);
  EXPECT_EQ(
      ScreenFault(s.term, img, ColorMode::k16, " Fenster zu klein: 80x25 nötig, 60x30 vorhanden "),
      "");
  // It grows wider: the hint goes, what was under it is blank again.
  s.term.Resize(100, 30);
  // 100x30 is large enough. The hint stood on row 29, outside the image, so repainting the image
  // cannot remove it and it has to be blanked separately.
  s.caps.cols = 100;
  const std::string out = s.Present(img);
  EXPECT_EQ(ScreenFault(s.term, img, ColorMode::k16), "") << out;
}

// After a character in the terminal's last column, the column the cursor stands on is
// not known: the next move on that row is absolute or starts from a carriage return.
TEST(RendererTest, NoRelativeMoveCountsFromTheLastColumn) {
  for (bool kitty : {false, true}) {
    for (bool autowrap : {false, true}) {
      SCOPED_TRACE(autowrap ? "autowrap on" : "autowrap off");
      Screen s(Caps(80, 25, ColorMode::k16, false, autowrap), kitty);
      ScreenImage img = Blank();
      s.Present(img);
      Put(img, 70, 24, "    123456", 0x70);  // a status row's number ends at the edge
      s.Present(img);
      Put(img, 75, 24, "9", 0x70);
      Put(img, 79, 24, "Z", 0x70);
      // The cursor is put back left of the edge on the same row, as the viewer puts it.
      std::string out = s.Present(img, 72, 24);
      EXPECT_EQ(s.term.col, 72) << (kitty ? "kitty: " : "") << out;
      Put(img, 73, 24, "8", 0x70);
      out = s.Present(img, 72, 24);
      EXPECT_EQ(ScreenFault(s.term, img, ColorMode::k16), "") << (kitty ? "kitty: " : "") << out;
    }
  }
}

// With autowrap on, a character in the bottom-right cell would wrap and scroll the whole
// screen up on the next character: it is written left of its place and moved there by an
// inserted blank, so nothing scrolls whatever comes after it. With autowrap off it is
// simply written there.
TEST(RendererTest, BottomRightCellIsWrittenWithoutAScroll) {
  struct Case {
    const char* what;
    TermCaps caps;
    bool kitty;
  } cases[] = {
      {"80x25", Caps(80, 25, ColorMode::k16, false, true), false},
      {"80x25, kitty", Caps(80, 25, ColorMode::k16, false, true), true},
      {"80x25, monochrome", Caps(80, 25, ColorMode::kMono, false, true), false},
      {"60x20, its own last cell", Caps(60, 20, ColorMode::k16, false, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int last = c.caps.cols - 1, bottom = c.caps.rows - 1;
    Screen s(c.caps, c.kitty);
    ScreenImage img = Lined(0x1F);
    s.Present(img);
    // The last cell alone, then with the one left of it in another colour, then a row
    // that ends in it.
    Put(img, last, bottom, "Z", 0x4E);
    std::string out = s.Present(img, 0, 0);
    EXPECT_NE(out.find("Z\b\x1b[@"), std::string::npos) << testing::PrintToString(out);
    EXPECT_EQ(ScreenFault(s.term, img, c.caps.color), "") << testing::PrintToString(out);
    Put(img, last - 1, bottom, "Y", 0x70);
    Put(img, last, bottom, "X", 0x1F);
    out = s.Present(img, 5, 5);
    EXPECT_EQ(ScreenFault(s.term, img, c.caps.color), "") << testing::PrintToString(out);
    Put(img, 0, bottom, std::string(static_cast<size_t>(c.caps.cols), '#'), 0x1F);
    out = s.Present(img, last, bottom);
    EXPECT_EQ(ScreenFault(s.term, img, c.caps.color), "") << testing::PrintToString(out);
    EXPECT_EQ(s.term.Text(0).substr(0, 7), "Zeile 0") << "the screen scrolled";
    EXPECT_EQ(s.term.col, last);
  }
  TermCaps off = Caps(80, 25);
  Screen plain(off);
  ScreenImage img = Lined(0x1F);
  plain.Present(img);
  Put(img, 79, 24, "Z", 0x1F);
  const std::string out = plain.Present(img, 0, 0);
  EXPECT_EQ(out.find("\x1b[@"), std::string::npos) << "autowrap off: " << out;
  EXPECT_EQ(ScreenFault(plain.term, img, ColorMode::k16), "") << out;
}

// The size hint of a tall, narrow terminal stands on its last row, below the image, and
// as wide as the terminal it ends in the bottom-right cell.
TEST(RendererTest, SizeHintInTheBottomRightCellScrollsNothing) {
  Screen s(Caps(30, 30, ColorMode::k16, true, true));
  const ScreenImage img = Lined(0x1F);
  const std::string out = s.Present(img, 3, 3);
  EXPECT_EQ(ScreenFault(s.term, img, ColorMode::k16, " Fenster zu klein: 80x25 nötig"), "")
      << testing::PrintToString(out);
  EXPECT_EQ(s.term.Text(0).substr(0, 7), "Zeile 0") << "the screen scrolled";
}

// Random frames, with band moves among them, on terminals of every kind of size: after
// every frame the terminal shows the image's top-left part and the hint where it belongs.
TEST(RendererTest, RandomFramesKeepTheHintAndTheImageRight) {
  struct Case {
    int cols, rows;
    ColorMode color;
    bool bce;
    bool kittyEdge = false;
  } cases[] = {{80, 24, ColorMode::k16, true},         {80, 24, ColorMode::k16, false},
               {80, 24, ColorMode::kMono, true},       {60, 20, ColorMode::k16, true},
               {100, 12, ColorMode::k16, true},        {40, 30, ColorMode::k16, true},
               {80, 25, ColorMode::k16, true},         {80, 25, ColorMode::k16, true, true},
               {80, 25, ColorMode::kMono, true, true}, {60, 20, ColorMode::k16, true, true},
               {80, 24, ColorMode::k16, false, true}};
  const uint8_t attrs[] = {0x1F, 0x70, 0x07, 0x4E, 0x1F};
  for (const Case& c : cases)
    for (bool autowrap : {false, true}) {
      SCOPED_TRACE(autowrap ? "autowrap on" : "autowrap off");
      TermCaps caps = Caps(c.cols, c.rows, c.color, true, autowrap);
      caps.bce = c.bce;
      const bool small = c.cols < 80 || c.rows < 25;
      char hintBuf[80];
      std::snprintf(hintBuf, sizeof hintBuf, " Fenster zu klein: 80x25 nötig, %dx%d vorhanden ",
                    c.cols, c.rows);
      std::string hint = small ? hintBuf : "";
      std::string clipped;  // the hint clipped to the terminal's width, in characters
      for (size_t i = 0, n = 0; i < hint.size() && static_cast<int>(n) < c.cols; ++n) {
        char32_t u = 0;
        const size_t len = cp437::DecodeUtf8(hint, i, &u);
        clipped += hint.substr(i, len);
        i += len;
      }
      Screen s(caps, c.kittyEdge);
      std::mt19937 rng(7);
      auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
      ScreenImage img = Lined(0x1F);
      for (int frame = 0; frame < 300; ++frame) {
        std::vector<ScrollMove> moves;
        if (pick(3) == 0) {
          const int top = pick(25), bottom = top + pick(25 - top);
          const int count = pick(2) ? 1 + pick(3) : -1 - pick(3);
          const uint8_t fill = attrs[pick(5)];
          ScreenImage next = img;
          for (int r = top; r <= bottom; ++r) {
            const int from = r + count;
            for (int col = 0; col < 80; ++col)
              next.cells[r][col] =
                  from >= top && from <= bottom ? img.cells[from][col] : ScreenCell{' ', fill};
          }
          img = next;
          moves.push_back({top, bottom, count});
        }
        for (int k = pick(6); k > 0; --k) {
          std::string text;
          for (int i = 1 + pick(30); i > 0; --i)
            text += static_cast<char>(pick(4) ? 'a' + pick(26) : pick(2) ? ' ' : 128 + pick(128));
          const int col = pick(80), row = pick(25);
          text.resize(std::min<size_t>(text.size(), static_cast<size_t>(80 - col)));
          Put(img, col, row, text, attrs[pick(5)]);
        }
        const int cursorCol = pick(80), cursorRow = pick(25);
        const std::string out = s.Present(img, cursorCol, cursorRow, moves);
        const std::string fault = ScreenFault(s.term, img, c.color, clipped);
        ASSERT_EQ(std::min(s.term.col, c.cols - 1), std::min(cursorCol, c.cols - 1))
            << c.cols << "x" << c.rows << (c.kittyEdge ? " kitty" : "") << " frame " << frame
            << ": the cursor is not where it was put: " << out;
        ASSERT_EQ(s.term.row, std::min(cursorRow, c.rows - 1));
        ASSERT_EQ(fault, "") << c.cols << "x" << c.rows << (c.kittyEdge ? " kitty" : "")
                             << " frame " << frame << ": " << out;
        ASSERT_LE(s.term.col, c.kittyEdge ? c.cols : c.cols - 1);
      }
    }
}

}  // namespace
}  // namespace terminal
