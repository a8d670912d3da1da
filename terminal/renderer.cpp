#include "terminal/renderer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>

#include "cp437/cp437.h"

namespace terminal {

namespace {

constexpr std::array<uint32_t, 16> kVga = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// PC colour order (blue 1, red 4, brown 6) to ANSI order (red 1, blue 4, yellow 3).
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Appends a number in decimal (a frame is made of many small ones; no formatting needed).
void AppendNumber(std::string& out, unsigned n) {
  char digits[10];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (k > 0) out += digits[--k];
}

// ESC [ then the numbers separated by ';', then `final`.
void AppendCsi(std::string& out, std::initializer_list<int> numbers, char final) {
  out += "\x1b[";
  bool first = true;
  for (int n : numbers) {
    if (!first) out += ';';
    AppendNumber(out, static_cast<unsigned>(n));
    first = false;
  }
  out += final;
}

uint32_t Xterm256Rgb(int i) {
  if (i < 232) {
    static constexpr int kLevel[6] = {0, 95, 135, 175, 215, 255};
    const int v = i - 16;
    return static_cast<uint32_t>(kLevel[v / 36] << 16 | kLevel[(v / 6) % 6] << 8 | kLevel[v % 6]);
  }
  const int g = 8 + 10 * (i - 232);
  return static_cast<uint32_t>(g << 16 | g << 8 | g);
}

// The xterm-256 colour nearest each VGA colour, from the fixed part of the palette (16..255),
// which themes do not change, so brown stays brown.
const std::array<int, 16>& Nearest256() {
  static const std::array<int, 16> table = [] {
    std::array<int, 16> t{};
    for (int c = 0; c < 16; ++c) {
      long best = -1;
      for (int i = 16; i < 256; ++i) {
        const uint32_t a = kVga[c], b = Xterm256Rgb(i);
        const long dr = long(a >> 16) - long(b >> 16),
                   dg = long((a >> 8) & 255) - long((b >> 8) & 255),
                   db = long(a & 255) - long(b & 255);
        const long d = dr * dr + dg * dg + db * db;
        if (best < 0 || d < best) {
          best = d;
          t[c] = i;
        }
      }
    }
    return t;
  }();
  return table;
}

// Each code page 437 byte's character in UTF-8, worked out once: a frame writes many.
struct Utf8Glyph {
  char bytes[4];
  uint8_t size;
};

const std::array<Utf8Glyph, 256> kUtf8Glyphs = [] {
  std::array<Utf8Glyph, 256> t{};
  for (int b = 0; b < 256; ++b) {
    std::string u;
    cp437::AppendUtf8(u, cp437::Cp437ToUnicode(static_cast<uint8_t>(b)));
    t[static_cast<size_t>(b)].size = static_cast<uint8_t>(std::min<size_t>(u.size(), 4));
    std::copy_n(u.begin(), t[static_cast<size_t>(b)].size, t[static_cast<size_t>(b)].bytes);
  }
  return t;
}();

void AppendGlyph(std::string& out, uint8_t ch) {
  const Utf8Glyph& g = kUtf8Glyphs[ch];
  out.append(g.bytes, g.size);
}

bool IsBlank(uint8_t ch) {
  return ch == 0 || ch == 32 || ch == 255;
}

// Parts of a pen as SGR sets them.
struct SgrParts {
  int fg = -1, bg = -1;  // -1: no colour (monochrome, or the terminal's own)
  bool bold = false, dim = false, blink = false, underline = false, reverse = false, hidden = false;
};

// How a monochrome terminal shows each of the 16 foreground colours: by the colour's
// brightness, so colours that differ in brightness look different, and any two colours a
// menu sets against each other (red on cyan, yellow on light red, light green on white)
// differ in bold or underline, which every terminal shows, not only in dim, which many
// show faintly. Blue stays underlined and white bold, as on a monochrome adapter.
struct MonoLook {
  bool bold, dim, underline;
};
constexpr MonoLook kMonoLooks[16] = {
    {false, false, false},  // black: hidden on black, else plain
    {false, true, true},    // blue
    {false, false, false},  // green
    {false, false, false},  // cyan
    {false, true, true},    // red
    {false, true, true},    // magenta
    {false, true, false},   // brown
    {false, false, false},  // light grey: the normal text
    {false, true, false},   // dark grey
    {true, false, true},    // light blue: bright and underlined, as on a monochrome adapter
    {true, false, true},    // light green
    {true, false, true},    // light cyan
    {true, false, true},    // light red
    {true, false, true},    // light magenta
    {true, false, false},   // yellow
    {true, false, false},   // white
};

SgrParts PartsFor(int attr, ColorMode mode) {
  SgrParts p;
  p.blink = (attr & 0x80) != 0;
  const int fg = attr & 0x0F, bg = (attr >> 4) & 7;
  if (mode == ColorMode::kMono) {
    // Black on black shows nothing; a light background (grey, and the lighter green and
    // cyan) is reverse video, as 70h is on a monochrome adapter; a dark one is the
    // terminal's own.
    if (fg == 0 && bg == 0) {
      p.hidden = true;
      return p;
    }
    p.reverse = bg == 7 || bg == 2 || bg == 3;
    const MonoLook& look = kMonoLooks[fg];
    // In reverse video the foreground is the dark part: only its bold shows. Underline is
    // for text on black, as a monochrome adapter underlined 01h and 09h but not 71h or 11h.
    p.bold = look.bold;
    p.dim = look.dim && !p.reverse;
    p.underline = look.underline && bg == 0;
    return p;
  }
  p.fg = fg;
  p.bg = bg;
  if (mode == ColorMode::k8) {
    p.bold = (fg & 8) != 0;
    p.fg = fg & 7;
  }
  return p;
}

SgrParts PartsFor(DrawPen pen, ColorMode mode) {
  SgrParts p;
  if (pen.kind == DrawPen::Kind::kAttr) p = PartsFor(pen.attr, mode);
  if (pen.kind == DrawPen::Kind::kSizeHint) p.reverse = true;
  return p;
}

void AppendColor(std::string& out, int c, bool background, ColorMode mode) {
  switch (mode) {
    case ColorMode::kTrue: {
      const uint32_t rgb = kVga[c];
      out += background ? "48;2;" : "38;2;";
      AppendNumber(out, rgb >> 16);
      out += ';';
      AppendNumber(out, (rgb >> 8) & 255);
      out += ';';
      AppendNumber(out, rgb & 255);
      break;
    }
    case ColorMode::k256:
      out += background ? "48;5;" : "38;5;";
      AppendNumber(out, static_cast<unsigned>(Nearest256()[c]));
      break;
    default:
      AppendNumber(out, static_cast<unsigned>((background ? 40 : c < 8 ? 30 : 90) + kAnsi[c & 7]));
      break;
  }
}

// Appends the SGR sequence that switches the terminal from parts `from` (none: unknown)
// to `to`, or nothing when none is needed.
void AppendSgr(std::string& result, const std::optional<SgrParts>& from, const SgrParts& b,
               ColorMode mode) {
  const SgrParts a = from.value_or(SgrParts{});
  // Switching a single attribute off, or a colour back to the terminal's own, takes a reset.
  const bool reset = !from || (a.bold && !b.bold) || (a.dim && !b.dim) || (a.blink && !b.blink) ||
                     (a.underline && !b.underline) || (a.reverse && !b.reverse) ||
                     (a.hidden && !b.hidden) || (a.fg >= 0 && b.fg < 0) || (a.bg >= 0 && b.bg < 0);
  const size_t start = result.size();
  result += "\x1b[";
  auto empty = [&] { return result.size() == start + 2; };
  auto add = [&](const char* part) {
    if (!empty()) result += ';';
    result += part;
  };
  if (reset) add("0");
  if (b.bold && (reset || !a.bold)) add("1");
  if (b.dim && (reset || !a.dim)) add("2");
  if (b.underline && (reset || !a.underline)) add("4");
  if (b.blink && (reset || !a.blink)) add("5");
  if (b.reverse && (reset || !a.reverse)) add("7");
  if (b.hidden && (reset || !a.hidden)) add("8");
  if (b.fg >= 0 && (reset || a.fg != b.fg)) {
    if (!empty()) result += ';';
    AppendColor(result, b.fg, false, mode);
  }
  if (b.bg >= 0 && (reset || a.bg != b.bg)) {
    if (!empty()) result += ';';
    AppendColor(result, b.bg, true, mode);
  }
  if (empty()) {
    result.resize(start);
  } else {
    result += 'm';
  }
}

// Whether line feeds can take the cursor from row `from` down to row `to` without
// scrolling: a line feed scrolls only on the scroll region's last row.
bool LineFeedsAreSafe(const RendererState& s, int from, int to) {
  if (s.regionBottom < 0) return to < kRows;
  return !(from <= s.regionBottom && s.regionBottom < to);
}

// Moves the terminal's cursor by the shortest of the usual ways. A column of -1 with a
// known row (after a character in the last column) allows only the ways that start
// with a carriage return.
void AppendMove(std::string& out, RendererState& s, int col, int row) {
  if (s.row == row && s.col == col) return;
  const bool known = s.row >= 0 && s.col >= 0;
  const bool rowKnown = s.row >= 0;
  if (known && s.row == row && col > s.col) {
    if (col - s.col == 1) {
      out += "\x1b[C";
    } else {
      AppendCsi(out, {col - s.col}, 'C');
    }
  } else if (rowKnown && s.row == row && col == 0) {
    out += '\r';
  } else if (known && s.row == row && col == s.col - 1) {
    out += '\b';
  } else if (known && s.row == row && s.col - col < 10) {
    AppendCsi(out, {s.col - col}, 'D');
  } else if (rowKnown && col == 0 && row > s.row && row - s.row <= 3 &&
             LineFeedsAreSafe(s, s.row, row)) {
    if (s.col != 0) out += '\r';
    out.append(static_cast<size_t>(row - s.row), '\n');
  } else if (rowKnown && col == 0 && row == s.row - 1 && row >= 9) {
    // One row up to its start: four bytes, shorter than an absolute move from row 10 on.
    out += "\r\x1b[A";
  } else if (col == 0 && row == 0) {
    out += "\x1b[H";
  } else if (col == 0) {
    AppendCsi(out, {row + 1}, 'H');
  } else {
    AppendCsi(out, {row + 1, col + 1}, 'H');
  }
  s.col = col;
  s.row = row;
}

void AppendPen(std::string& out, RendererState& s, DrawPen pen, ColorMode mode) {
  if (s.pen == pen) return;
  std::optional<SgrParts> from;
  if (s.pen.kind != DrawPen::Kind::kUnknown) from = PartsFor(s.pen, mode);
  AppendSgr(out, from, PartsFor(pen, mode), mode);
  s.pen = pen;
}

// The look of a size hint cell: above every Look() of an image cell, below kUnknown.
constexpr uint32_t kHintLook = 1u << 16;

// The frame as the terminal is to show it: the image, and while the terminal is too
// small, the size hint over its last row.
struct Target {
  const ScreenImage& image;
  ColorMode mode;
  int hintRow = 0;
  std::string hint;  // code page 437, clipped to the terminal's width; empty: no hint
  // Every cell's look, worked out once per frame (in the renderer's state, which keeps
  // them for the next frame): each row is compared with what the terminal shows as a
  // whole before any cell of it is looked at.
  const std::array<uint32_t, kColumns * kRows>& looks;

  bool IsHint(int r, int c) const { return r == hintRow && c < static_cast<int>(hint.size()); }
  uint8_t Glyph(int r, int c) const {
    return IsHint(r, c) ? static_cast<uint8_t>(hint[static_cast<size_t>(c)]) : image.cells[r][c].ch;
  }
  DrawPen PenAt(int r, int c) const {
    return IsHint(r, c) ? DrawPen::Of(DrawPen::Kind::kSizeHint)
                        : DrawPen::Attr(image.cells[r][c].attr);
  }
  uint32_t LookAt(int r, int c) const { return looks[static_cast<size_t>(r * kColumns + c)]; }
  const uint32_t* RowLooks(int r) const { return &looks[static_cast<size_t>(r * kColumns)]; }
  // Whether the cell is a blank, which shows only its background (never the hint's cells,
  // which are reverse video; nor on a monochrome terminal, where a blank can be reverse or
  // underlined).
  bool IsColourBlank(int r, int c) const {
    return mode != ColorMode::kMono && !IsHint(r, c) && IsBlank(image.cells[r][c].ch);
  }
};

// The looks of one row of the image.
void RowLooks(const ScreenCell* cells, uint32_t* looks, ColorMode mode) {
  const uint32_t blankMask = mode == ColorMode::kMono ? 0x7F : 0x70;
  for (int c = 0; c < kColumns; ++c) {
    const uint32_t ch = cells[c].ch, attr = cells[c].attr;
    looks[c] = IsBlank(static_cast<uint8_t>(ch)) ? ' ' | (attr & blankMask) << 8 : ch | attr << 8;
  }
}

// Works out every cell's look into the state. The image rows the moves shifted are
// shifted in the kept image and looks too, so a row is worked out again only when its
// cells differ from the kept ones: a line step works out two rows, not twenty-five.
void FillLooks(RendererState& s, const ScreenImage& image, ColorMode mode, int hintRow,
               const std::string& hint, std::span<const ScrollMove> moves) {
  std::array<bool, kRows> stale{};
  if (!s.looksKept || s.looksMode != mode) stale.fill(true);
  if (s.looksStaleRow >= 0 && s.looksStaleRow < kRows)
    stale[static_cast<size_t>(s.looksStaleRow)] = true;
  for (const ScrollMove& m : moves) {
    if (m.top < 0 || m.bottom >= kRows || m.top > m.bottom || m.count == 0) continue;
    const int height = m.bottom - m.top + 1;
    const int n = std::min(std::abs(m.count), height);
    // Rows of any kind, as bytes: rows[r] for r in the band take rows[r + n] (up) or
    // rows[r - n] (down).
    auto shift = [&](void* rows, size_t rowBytes) {
      auto* base = static_cast<unsigned char*>(rows);
      const size_t moved = static_cast<size_t>(height - n) * rowBytes;
      unsigned char* top = base + static_cast<size_t>(m.top) * rowBytes;
      if (m.count > 0) {
        std::memmove(top, top + static_cast<size_t>(n) * rowBytes, moved);
      } else {
        std::memmove(top + static_cast<size_t>(n) * rowBytes, top, moved);
      }
    };
    shift(s.keptImage.cells, sizeof s.keptImage.cells[0]);
    shift(s.looks.data(), kColumns * sizeof(uint32_t));
    shift(stale.data(), sizeof(bool));
    const int freedTop = m.count > 0 ? m.bottom - n + 1 : m.top;
    for (int r = freedTop; r < freedTop + n; ++r) stale[static_cast<size_t>(r)] = true;
  }
  for (int r = 0; r < kRows; ++r) {
    if (!stale[static_cast<size_t>(r)] &&
        std::memcmp(image.cells[r], s.keptImage.cells[r], sizeof image.cells[r]) == 0)
      continue;
    RowLooks(image.cells[r], &s.looks[static_cast<size_t>(r * kColumns)], mode);
    std::copy(image.cells[r], image.cells[r] + kColumns, s.keptImage.cells[r]);
  }
  s.looksKept = true;
  s.looksMode = mode;
  s.looksStaleRow = -1;
  if (hint.empty() || hintRow >= kRows) return;
  // The hint's cells cover part of its row, which is worked out again next frame.
  for (int c = 0; c < static_cast<int>(hint.size()) && c < kColumns; ++c)
    s.looks[static_cast<size_t>(hintRow * kColumns + c)] =
        kHintLook | static_cast<uint8_t>(hint[static_cast<size_t>(c)]);
  s.looksStaleRow = hintRow;
}

Target MakeTarget(RendererState& s, const TermCaps& caps, const ScreenImage& image,
                  std::span<const ScrollMove> moves) {
  Target t{image, caps.color, 0, {}, s.looks};
  if (caps.sizeHint && (caps.cols < kColumns || caps.rows < kRows)) {
    char text[96];
    std::snprintf(text, sizeof text, " Fenster zu klein: %dx%d nötig, %dx%d vorhanden ", kColumns,
                  kRows, caps.cols, caps.rows);
    size_t bad = 0;
    cp437::Utf8ToCp437(text, t.hint, &bad);  // every character of it has a code page 437 byte
    t.hint.resize(std::min(t.hint.size(), static_cast<size_t>(std::max(caps.cols, 0))));
    t.hintRow = caps.rows - 1;
  }
  FillLooks(s, image, caps.color, t.hintRow, t.hint, moves);
  return t;
}

// Counts the cells of a row whose look differs, the first `cols` of them.
int RowMismatches(const uint32_t* have, const uint32_t* want, int cols) {
  if (std::memcmp(have, want, static_cast<size_t>(cols) * sizeof(uint32_t)) == 0) return 0;
  int n = 0;
  for (int c = 0; c < cols; ++c) n += have[c] != want[c];
  return n;
}

// Counts the cells of rows top..bottom whose look differs from the target; the count
// stops once it is past `enough`.
int Mismatches(const std::vector<uint32_t>& shown, const Target& t, int top, int bottom, int cols,
               int enough = kColumns * kRows) {
  int n = 0;
  for (int r = top; r <= bottom && n <= enough; ++r)
    n += RowMismatches(&shown[static_cast<size_t>(r * kColumns)], t.RowLooks(r), cols);
  return n;
}

// Counts the cells of rows top..bottom that would differ from the target once the band
// moved by count (up when positive), the freed rows showing `fill`.
int MismatchesMoved(const std::vector<uint32_t>& shown, const Target& t, int top, int bottom,
                    int count, uint32_t fill, int cols) {
  const int n = std::min(std::abs(count), bottom - top + 1);
  const int from = count > 0 ? n : -n;  // row r shows what row r + from showed
  int mismatches = 0;
  for (int r = top; r <= bottom; ++r) {
    const uint32_t* want = t.RowLooks(r);
    if (r + from < top || r + from > bottom) {
      for (int c = 0; c < cols; ++c) mismatches += want[c] != fill;
      continue;
    }
    mismatches += RowMismatches(&shown[static_cast<size_t>((r + from) * kColumns)], want, cols);
  }
  return mismatches;
}

// Shifts the model of rows top..bottom by count (up when positive); freed rows get `fill`.
void ShiftRows(std::vector<uint32_t>& shown, int top, int bottom, int count, uint32_t fill) {
  const int height = bottom - top + 1;
  const int n = std::min(std::abs(count), height);
  auto first = shown.begin() + top * kColumns;
  auto last = shown.begin() + (bottom + 1) * kColumns;
  if (count > 0) {
    std::move(first + n * kColumns, last, first);
    std::fill(last - n * kColumns, last, fill);
  } else {
    std::move_backward(first, last - n * kColumns, last);
    std::fill(first, first + n * kColumns, fill);
  }
}

// A band move worth making, with the pen the terminal must draw in while it moves (the
// background the incoming rows get): an attribute, or the terminal's own colours.
struct PlannedMove {
  ScrollMove move;
  DrawPen pen;
};

// Decides which moves are cheaper than repainting their rows, shifting `model` (the
// terminal's cells) as the accepted ones will: they are sent before any cell of the
// rows they move, so the model may run ahead of the terminal.
std::vector<PlannedMove> PlanMoves(std::vector<uint32_t>& model, const TermCaps& caps,
                                   const Target& t, std::span<const ScrollMove> moves) {
  std::vector<PlannedMove> plan;
  const int cols = std::min(caps.cols, kColumns);
  for (ScrollMove m : moves) {
    if (m.bottom >= caps.rows || m.top < 0 || m.bottom >= kRows || m.top > m.bottom) continue;
    // The hint's row stays put, so a band that reaches it moves without it: the hint
    // need not be rewritten after every line the band scrolls.
    if (!t.hint.empty() && m.bottom == t.hintRow && --m.bottom < m.top) continue;
    const int height = m.bottom - m.top + 1;
    const int n = std::min(std::abs(m.count), height);
    if (n == 0) continue;
    // With background colour erase on a terminal exactly 80 wide, the rows that come in
    // can be blank in the colour they will need, so their blanks cost nothing.
    const int freedRow = m.count > 0 ? m.bottom : m.top;
    const ScreenCell sample = t.image.cells[freedRow][kColumns - 1];
    // Erasing fills with the background colour only, never with reverse or underline,
    // so on a monochrome terminal the incoming rows are plain blanks.
    const bool fillKnown = caps.bce && caps.cols == kColumns && caps.color != ColorMode::kMono;
    const uint32_t fill =
        fillKnown ? Look({' ', sample.attr}, caps.color) : RendererState::kUnknown;
    constexpr int kMoveCostInCells = 12;
    const int after = MismatchesMoved(model, t, m.top, m.bottom, m.count, fill, cols);
    const int before = Mismatches(model, t, m.top, m.bottom, cols, after + kMoveCostInCells);
    if (after + kMoveCostInCells >= before) continue;
    ShiftRows(model, m.top, m.bottom, m.count, fill);
    plan.push_back(
        {m, fillKnown ? DrawPen::Attr(sample.attr) : DrawPen::Of(DrawPen::Kind::kTerminalOwn)});
  }
  return plan;
}

// Moves the terminal's rows as planned.
void EmitMoves(std::string& out, RendererState& s, const TermCaps& caps,
               const std::vector<PlannedMove>& plan) {
  for (const PlannedMove& p : plan) {
    const ScrollMove& m = p.move;
    // Without a known fill the incoming rows come in the terminal's own background.
    AppendPen(out, s, p.pen, caps.color);
    if (s.regionTop != m.top || s.regionBottom != m.bottom) {
      AppendCsi(out, {m.top + 1, m.bottom + 1}, 'r');
      s.regionTop = m.top;
      s.regionBottom = m.bottom;
      s.col = s.row = 0;  // setting the region homes the cursor
    }
    const int n = std::min(std::abs(m.count), m.bottom - m.top + 1);
    if (m.count == 1) {
      AppendMove(out, s, 0, m.bottom);
      out += "\n";  // a line feed on the region's last row scrolls it up
    } else if (m.count == -1) {
      AppendMove(out, s, 0, m.top);
      out += "\x1bM";  // a reverse index on its first row scrolls it down
    } else {
      AppendMove(out, s, 0, m.top);
      AppendCsi(out, {n}, m.count > 0 ? 'M' : 'L');
    }
  }
}

// A stretch of one row to send, cells [start, end).
struct Run {
  int row, start, end;
  DrawPen pen;       // the pen its first output needs
  bool inMovedBand;  // it can only be sent after the moves
};

std::vector<Run> FindRuns(const std::vector<uint32_t>& model, const TermCaps& caps, const Target& t,
                          const std::vector<PlannedMove>& plan) {
  std::vector<Run> runs;
  const int cols = std::min(caps.cols, kColumns);
  const int rows = std::min(caps.rows, kRows);
  for (int r = 0; r < rows; ++r) {
    const uint32_t* shownRow = &model[static_cast<size_t>(r * kColumns)];
    const uint32_t* want = t.RowLooks(r);
    if (std::equal(shownRow, shownRow + cols, want)) continue;
    bool inBand = false;
    for (const PlannedMove& p : plan) inBand = inBand || (r >= p.move.top && r <= p.move.bottom);
    int c = 0;
    while (c < cols) {
      if (shownRow[c] == want[c]) {
        ++c;
        continue;
      }
      // Short stretches of unchanged cells are rewritten rather than jumped over,
      // which costs less than a cursor move.
      int end = c + 1;
      for (int k = end; k < cols; ++k) {
        if (shownRow[k] != want[k]) {
          end = k + 1;
        } else if (k - end >= 4) {
          break;
        }
      }
      runs.push_back({r, c, end, t.PenAt(r, c), inBand});
      c = end;
    }
  }
  return runs;
}

// The pen to draw cell (r, k) of a run ending at `end` with. A blank shows only its
// background, so the pen the terminal is in serves when its background is the same, and
// otherwise the pen of the next character of the run when that has the same background,
// else the current pen with only its background changed: no attribute change for what
// does not show.
DrawPen PenFor(const RendererState& s, const Target& t, int r, int k, int end) {
  const DrawPen own = t.PenAt(r, k);
  if (!t.IsColourBlank(r, k)) return own;
  auto sameBackground = [&](DrawPen p) {
    return p.kind == DrawPen::Kind::kAttr && (p.attr & 0x70) == (own.attr & 0x70);
  };
  if (sameBackground(s.pen)) return s.pen;
  for (int j = k + 1; j < end; ++j) {
    if (t.IsColourBlank(r, j)) continue;
    const DrawPen next = t.PenAt(r, j);
    if (sameBackground(next)) return next;
    break;
  }
  if (s.pen.kind == DrawPen::Kind::kAttr)
    return DrawPen::Attr(static_cast<uint8_t>((s.pen.attr & 0x8F) | (own.attr & 0x70)));
  return own;
}

// Where the cursor stands after characters up to column `next` - 1 of its row were
// written. After one in the terminal's last column its column is not known: xterm and
// libvterm keep the cursor on that column, kitty puts it one past the edge, and a
// relative move from there lands one column off on one kind or the other. With autowrap
// on a wrap is pending there as well, which only some moves end, so then the row counts
// as unknown too and the next move is absolute.
void CursorAfterWrite(RendererState& s, int next, const TermCaps& caps) {
  if (next < caps.cols) {
    s.col = next;
    return;
  }
  s.col = -1;
  if (caps.autowrap) s.row = -1;
}

// Whether writing a character into cell (c, r) would wrap and scroll the whole screen:
// the terminal's bottom-right cell, with autowrap on.
bool IsLastCell(const TermCaps& caps, int c, int r) {
  return caps.autowrap && caps.cols >= 2 && r == caps.rows - 1 && c == caps.cols - 1;
}

// Writes the terminal's bottom-right cell without a scroll: its character goes into the
// cell left of it, a blank inserted there moves it into the last column, and the left
// cell's own character is written again. No wrap is pending afterwards. Some terminals
// (libvterm) insert nothing outside the scroll region, so a region that leaves out the
// last row is given up first.
void AppendLastCell(std::string& out, RendererState& s, const TermCaps& caps, uint8_t leftGlyph,
                    DrawPen leftPen, uint8_t lastGlyph, DrawPen lastPen) {
  const int last = caps.cols - 1, row = caps.rows - 1;
  if (s.regionTop >= 0 && (row < s.regionTop || row > s.regionBottom)) {
    out += "\x1b[r";
    s.regionTop = s.regionBottom = -1;
    s.col = s.row = 0;  // setting the region homes the cursor
  }
  AppendMove(out, s, last - 1, row);
  AppendPen(out, s, lastPen, caps.color);
  AppendGlyph(out, lastGlyph);
  out += "\b\x1b[@";
  AppendPen(out, s, leftPen, caps.color);
  AppendGlyph(out, leftGlyph);
  s.col = last;
  s.row = row;
}

int Digits(int n) {
  return n >= 10 ? 2 : 1;
}

void EmitRun(std::string& out, RendererState& s, const TermCaps& caps, const Target& t,
             const Run& run) {
  const int r = run.row;
  uint32_t* shown = &s.shown[static_cast<size_t>(r * kColumns)];
  AppendMove(out, s, run.start, r);
  // Blanks are erased where the terminal fills erased cells with the current background:
  // to the end of the row in one go, or a stretch of them where erasing and stepping over
  // costs less than writing them.
  const bool erases = caps.bce && caps.color != ColorMode::kMono;
  int k = run.start;
  while (k < run.end) {
    if (erases && t.IsColourBlank(r, k)) {
      const uint32_t look = t.LookAt(r, k);
      int j = k + 1;
      while (j < run.end && t.IsColourBlank(r, j) && t.LookAt(r, j) == look) ++j;
      bool toTheEnd = caps.cols == kColumns;
      for (int m = j; m < kColumns && toTheEnd; ++m)
        toTheEnd = t.IsColourBlank(r, m) && t.LookAt(r, m) == look;
      const int len = j - k;
      const int eraseCost = 3 + Digits(len) + (j < run.end ? 3 + Digits(len) : 0);
      if (toTheEnd || len > eraseCost) {
        AppendPen(out, s, PenFor(s, t, r, k, run.end), caps.color);
        if (toTheEnd) {
          out += "\x1b[K";  // to the end of the line, which is the end of the screen's row
          std::fill(shown + k, shown + kColumns, look);
          break;
        }
        AppendCsi(out, {len}, 'X');
        std::fill(shown + k, shown + j, look);
        k = j;
        if (k < run.end) AppendMove(out, s, k, r);
        continue;
      }
    }
    if (IsLastCell(caps, k, r)) {
      const DrawPen lastPen = PenFor(s, t, r, k, run.end);
      AppendLastCell(out, s, caps, t.Glyph(r, k - 1), t.PenAt(r, k - 1), t.Glyph(r, k), lastPen);
      shown[k - 1] = t.LookAt(r, k - 1);
      shown[k] = t.LookAt(r, k);
      ++k;
      continue;
    }
    AppendPen(out, s, PenFor(s, t, r, k, run.end), caps.color);
    AppendGlyph(out, t.Glyph(r, k));
    shown[k] = t.LookAt(r, k);
    ++k;
    // The characters after it in the same attribute need no pen of their own (a line of
    // text is mostly that): written straight on.
    if (!t.IsHint(r, k - 1)) {
      const uint8_t attr = t.image.cells[r][k - 1].attr;
      while (k < run.end && !t.IsHint(r, k) && !IsBlank(t.image.cells[r][k].ch) &&
             t.image.cells[r][k].attr == attr && s.pen == DrawPen::Attr(attr) &&
             !IsLastCell(caps, k, r)) {
        AppendGlyph(out, t.image.cells[r][k].ch);
        shown[k] = t.LookAt(r, k);
        ++k;
      }
    }
    CursorAfterWrite(s, k, caps);
  }
}

// Brings a hint on a row below the 80x25 area up to date. Nothing else is drawn there,
// so an old one is simply erased.
void EmitHintBelow(std::string& out, RendererState& s, const TermCaps& caps, const Target& t) {
  const bool wanted = !t.hint.empty() && t.hintRow >= kRows;
  const std::string& want = wanted ? t.hint : std::string();
  if (s.hintBelow == want && (!wanted || s.hintBelowRow == t.hintRow)) return;
  if (!s.hintBelow.empty() && s.hintBelowRow < caps.rows) {
    AppendMove(out, s, 0, s.hintBelowRow);
    AppendPen(out, s, DrawPen::Of(DrawPen::Kind::kTerminalOwn), caps.color);
    out += "\x1b[K";
  }
  s.hintBelow = want;
  s.hintBelowRow = t.hintRow;
  if (!wanted) return;
  AppendMove(out, s, 0, t.hintRow);
  const DrawPen pen = DrawPen::Of(DrawPen::Kind::kSizeHint);
  AppendPen(out, s, pen, caps.color);
  const int n = static_cast<int>(t.hint.size());
  for (int c = 0; c < n; ++c) {
    const auto ch = static_cast<uint8_t>(t.hint[static_cast<size_t>(c)]);
    if (IsLastCell(caps, c, t.hintRow)) {
      s.col = c;
      AppendLastCell(out, s, caps, static_cast<uint8_t>(t.hint[static_cast<size_t>(c - 1)]), pen,
                     ch, pen);
      return;
    }
    AppendGlyph(out, ch);
  }
  CursorAfterWrite(s, n, caps);
}

}  // namespace

uint32_t Look(ScreenCell cell, ColorMode mode) {
  if (IsBlank(cell.ch)) {
    if (mode == ColorMode::kMono) return ' ' | static_cast<uint32_t>((cell.attr & 0x7F) << 8);
    return ' ' | static_cast<uint32_t>((cell.attr & 0x70) << 8);
  }
  return cell.ch | static_cast<uint32_t>(cell.attr << 8);
}

void Invalidate(RendererState& state) {
  std::fill(state.shown.begin(), state.shown.end(), RendererState::kUnknown);
  state.pen = DrawPen{};
  state.col = state.row = -1;
  state.regionTop = state.regionBottom = -1;
  state.hintBelow.clear();
  state.clear = true;
}

std::string SgrChange(std::optional<uint8_t> from, uint8_t to, ColorMode mode) {
  std::optional<SgrParts> parts;
  if (from) parts = PartsFor(*from, mode);
  std::string out;
  AppendSgr(out, parts, PartsFor(to, mode), mode);
  return out;
}

namespace {

// The attribute to clear the screen in before a full repaint: of the background most
// blanks of the image have, the attribute most of those blanks have, so the clear leaves
// them right and the pen serves the runs after it. Only where clearing fills with the
// current background and the screen is exactly the image (a larger terminal keeps its own
// colours around the image).
std::optional<uint8_t> ClearFill(const TermCaps& caps, const Target& t) {
  if (!caps.bce || caps.color == ColorMode::kMono || caps.cols != kColumns || caps.rows != kRows)
    return std::nullopt;
  std::array<int, 256> byAttr{};
  std::array<int, 8> byBackground{};
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      if (!t.IsColourBlank(r, c)) continue;
      const uint8_t a = t.image.cells[r][c].attr;
      ++byAttr[a];
      ++byBackground[(a >> 4) & 7];
    }
  const int bg = static_cast<int>(std::max_element(byBackground.begin(), byBackground.end()) -
                                  byBackground.begin());
  if (byBackground[static_cast<size_t>(bg)] == 0) return std::nullopt;
  int best = -1;
  for (int a = 0; a < 256; ++a)
    if (((a >> 4) & 7) == bg &&
        (best < 0 || byAttr[static_cast<size_t>(a)] > byAttr[static_cast<size_t>(best)]))
      best = a;
  return static_cast<uint8_t>(best);
}

// Clears the terminal: in `fill`'s background when given (every cell of the image area
// then shows its blank), else in the terminal's own colours (every cell unknown).
void EmitClear(std::string& out, RendererState& s, const TermCaps& caps,
               std::optional<uint8_t> fill) {
  // The pen is set below, with a reset of its own when it is not known.
  if (s.regionTop >= 0 || s.pen.kind == DrawPen::Kind::kUnknown) {
    out += "\x1b[r";
    s.regionTop = s.regionBottom = -1;
    s.col = s.row = 0;  // setting the region homes the cursor
  }
  if (s.col != 0 || s.row != 0) {
    out += "\x1b[H";
    s.col = s.row = 0;
  }
  AppendPen(out, s, fill ? DrawPen::Attr(*fill) : DrawPen::Of(DrawPen::Kind::kTerminalOwn),
            caps.color);
  out += "\x1b[2J";
  std::fill(s.shown.begin(), s.shown.end(),
            fill ? Look({' ', *fill}, caps.color) : RendererState::kUnknown);
  s.hintBelow.clear();
}

// Sends what differs between the terminal's cells and the target, and the moves `plan`
// (from PlanMoves, which has already shifted the cells in `s` as the moves will).
void EmitChanges(std::string& out, RendererState& s, const TermCaps& caps, const Target& target,
                 const std::vector<PlannedMove>& plan) {
  std::vector<Run> runs = FindRuns(s.shown, caps, target, plan);

  // Send whatever can be drawn in the pen the terminal is already in first, so a frame
  // that needs two attributes switches once, not twice. The moves go as one block,
  // before the runs of the rows they move.
  bool movesDone = plan.empty();
  std::vector<bool> sent(runs.size(), false);
  size_t left = runs.size();
  while (left > 0 || !movesDone) {
    bool takeMoves = !movesDone && plan.front().pen == s.pen;
    std::optional<size_t> pick;      // a run in the current pen
    std::optional<size_t> fallback;  // the first run that may go now
    for (size_t i = 0; i < runs.size() && !takeMoves && !pick; ++i) {
      if (sent[i] || (runs[i].inMovedBand && !movesDone)) continue;
      if (runs[i].pen == s.pen) pick = i;
      if (!fallback) fallback = i;
    }
    if (!takeMoves && !pick) {
      // Nothing goes on in the current pen: the moves if they still wait (they must come
      // before the runs of their band), else the first run.
      if (movesDone) {
        pick = fallback;
      } else {
        takeMoves = true;
      }
    }
    if (takeMoves) {
      EmitMoves(out, s, caps, plan);
      movesDone = true;
    } else {
      EmitRun(out, s, caps, target, runs[*pick]);
      sent[*pick] = true;
      --left;
    }
  }
  EmitHintBelow(out, s, caps, target);
}

// Below this many changed cells a frame is never cheaper with a clear first.
constexpr int kCellsWorthAClear = 200;

}  // namespace

std::string RenderFrame(RendererState& s, const TermCaps& caps, const ScreenImage& image, int col,
                        int row, std::span<const ScrollMove> moves) {
  std::string out;
  const Target target = MakeTarget(s, caps, image, moves);
  const int cursorCol = std::clamp(col, 0, caps.cols - 1);
  const int cursorRow = std::clamp(row, 0, caps.rows - 1);
  if (s.clear) {
    s.pen = DrawPen{};
    s.regionTop = s.regionBottom = -1;
    s.col = s.row = -1;
    EmitClear(out, s, caps, ClearFill(caps, target));
    s.clear = false;
    EmitChanges(out, s, caps, target, {});
    AppendMove(out, s, cursorCol, cursorRow);
    return out;
  }
  // A frame that changes much of the screen (a screen given back, a new menu) may cost
  // less as a clear in the attribute most of its blanks have and then only the cells
  // that differ from that: both are worked out, the shorter is sent.
  std::vector<PlannedMove> plan;
  if (!moves.empty()) plan = PlanMoves(s.shown, caps, target, moves);
  std::unique_ptr<RendererState> cleared;  // a large object: made only when needed
  std::string clearedOut;
  // A frame whose rows were moved (a line or page step) is already the cheap way; only
  // one without moves is worth the second try.
  if (plan.empty() &&
      Mismatches(s.shown, target, 0, kRows - 1, kColumns, kCellsWorthAClear) >= kCellsWorthAClear) {
    if (const std::optional<uint8_t> fill = ClearFill(caps, target)) {
      cleared = std::make_unique<RendererState>(s);
      EmitClear(clearedOut, *cleared, caps, fill);
      EmitChanges(clearedOut, *cleared, caps, target, {});
      AppendMove(clearedOut, *cleared, cursorCol, cursorRow);
    }
  }
  EmitChanges(out, s, caps, target, plan);
  AppendMove(out, s, cursorCol, cursorRow);
  if (cleared && clearedOut.size() < out.size()) {
    s = std::move(*cleared);
    return clearedOut;
  }
  return out;
}

}  // namespace terminal
