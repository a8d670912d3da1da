// The renderer against a real terminal emulator: random console work is presented
// through RenderFrame into libvterm, and after every frame the emulated screen must show
// exactly the console's image, cell by cell, with the cursor where the console has it.
// This catches what byte-level tests cannot: cursor tracking, scroll regions, erases and
// attribute state as a terminal really applies them.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <random>
#include <sstream>

#include "console/console.h"
#include "console/files.h"
#include "console/program.h"
#include "cp437/cp437.h"
#include "terminal/renderer.h"

namespace e2e {
namespace {

using terminal::ColorMode;

constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                               0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                               0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// The colour of the fixed part of the 256-colour palette (the 6x6x6 cube from 16, the
// grey ramp from 232) nearest each VGA colour, worked out by hand. The sixteen indices
// below 16 are left alone: themes change them, so brown would not stay brown.
constexpr int kNearest256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                 240, 63, 83, 87, 203, 207, 227, 231};

bool SameRgb(const VTermColor& c, uint32_t rgb) {
  return VTERM_COLOR_IS_RGB(&c) && c.rgb.red == (rgb >> 16) && c.rgb.green == ((rgb >> 8) & 255) &&
         c.rgb.blue == (rgb & 255);
}

bool SameIndex(const VTermColor& c, int index) {
  return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx == index;
}

std::string Describe(const VTermColor& c) {
  std::ostringstream m;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    m << "index " << int(c.indexed.idx);
  } else if (VTERM_COLOR_IS_RGB(&c)) {
    m << "rgb " << int(c.rgb.red) << "," << int(c.rgb.green) << "," << int(c.rgb.blue);
  }
  return m.str();
}

// A console terminal whose screen is libvterm.
class EmulatedTerminal : public terminal::Terminal {
 public:
  explicit EmulatedTerminal(terminal::TermCaps caps) : caps_(caps) {
    vt_ = vterm_new(caps.rows, caps.cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    // Autowrap off where the real backend switches it off; libvterm defers the wrap, as
    // the terminals do on which it is left on.
    if (!caps.autowrap) vterm_input_write(vt_, "\x1b[?7l", 5);
  }
  ~EmulatedTerminal() override { vterm_free(vt_); }

  void Present(const terminal::ScreenImage& image, int col, int row,
               std::span<const terminal::ScrollMove> moves) override {
    const std::string out = terminal::RenderFrame(state_, caps_, image, col, row, moves);
    vterm_input_write(vt_, out.data(), out.size());
    ++frames;
    if (firstFault.empty()) firstFault = Compare(image, col, row);
  }
  bool WaitEvent(terminal::Event&, int) override { return false; }
  int64_t NowMs() override { return 0; }
  int Columns() override { return caps_.cols; }
  int Rows() override { return caps_.rows; }
  bool Monochrome() override { return caps_.color == terminal::ColorMode::kMono; }
  void Bell() override {}
  bool HasMouse() override { return false; }
  void SetMouseReporting(bool) override {}

  int frames = 0;
  std::string firstFault;  // the first difference seen, empty while there is none

 private:
  // How far the emulated screen differs from the image: empty when it does not.
  std::string Compare(const terminal::ScreenImage& image, int col, int row) {
    const int rows = std::min(caps_.rows, console::kRows);
    const int cols = std::min(caps_.cols, console::kColumns);
    // A terminal smaller than the screen shows the hint in reverse video over its last row.
    std::u32string hint;
    if (caps_.sizeHint && (caps_.cols < console::kColumns || caps_.rows < console::kRows)) {
      const std::string text = " Fenster zu klein: 80x25 nötig, " + std::to_string(caps_.cols) +
                               "x" + std::to_string(caps_.rows) + " vorhanden ";
      for (size_t i = 0; i < text.size();) {
        char32_t u = 0;
        i += cp437::DecodeUtf8(text, i, &u);
        hint += u;
      }
    }
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        VTermScreenCell got;
        vterm_screen_get_cell(screen_, {r, c}, &got);
        if (r == caps_.rows - 1 && c < static_cast<int>(hint.size())) {
          const char32_t want = hint[static_cast<size_t>(c)];
          const bool shown =
              want == U' ' ? (got.chars[0] == 0 || got.chars[0] == ' ') : got.chars[0] == want;
          if (!shown || !got.attrs.reverse) {
            std::ostringstream m;
            m << "frame " << frames << ", column " << c + 1 << " row " << r + 1
              << ": the size hint is not shown in reverse video there";
            return m.str();
          }
          continue;
        }
        const terminal::ScreenCell want = image.cells[r][c];
        const bool blank = want.ch == 0 || want.ch == ' ' || want.ch == 255;
        const uint32_t ch = got.chars[0];
        bool ok =
            blank ? (ch == 0 || ch == ' ' || ch == 0xA0) : ch == cp437::Cp437ToUnicode(want.ch);
        const int fg = want.attr & 15, bg = (want.attr >> 4) & 7;
        switch (caps_.color) {
          case ColorMode::kMono: {
            // A light background is reverse video; the light colours are bold, the darker
            // and the lighter of the middle ones underlined on black (dim is not kept by
            // libvterm).
            const bool reverse = bg == 7 || bg == 2 || bg == 3;
            const bool bold = fg >= 9;
            const bool underline =
                bg == 0 && (fg == 1 || fg == 4 || fg == 5 || (fg >= 9 && fg <= 13));
            ok = ok && static_cast<bool>(got.attrs.reverse) == reverse;
            if (!blank) ok = ok && static_cast<bool>(got.attrs.bold) == bold;
            if ((want.attr & 0x7F) != 0) ok = ok && (got.attrs.underline != 0) == underline;
            break;
          }
          case ColorMode::kTrue:
            ok = ok && SameRgb(got.bg, kVga[bg]) && (blank || SameRgb(got.fg, kVga[fg]));
            break;
          case ColorMode::k256:
            ok = ok && SameIndex(got.bg, kNearest256[bg]) &&
                 (blank || SameIndex(got.fg, kNearest256[fg]));
            break;
          case ColorMode::k8:
            // Eight colours: a bright foreground is its dark colour in bold, and only
            // a bright one is bold.
            ok = ok && SameIndex(got.bg, kAnsi[bg]);
            if (!blank) {
              ok = ok && SameIndex(got.fg, kAnsi[fg & 7]) &&
                   static_cast<bool>(got.attrs.bold) == ((fg & 8) != 0);
            }
            break;
          case ColorMode::k16:
            ok = ok && SameIndex(got.bg, kAnsi[bg]) &&
                 (blank || SameIndex(got.fg, fg < 8 ? kAnsi[fg] : 8 + kAnsi[fg & 7]));
            break;
        }
        if (!blank) ok = ok && static_cast<bool>(got.attrs.blink) == ((want.attr & 0x80) != 0);
        if (!ok) {
          std::ostringstream m;
          m << "frame " << frames << ", column " << c + 1 << " row " << r + 1 << ": image has byte "
            << int(want.ch) << " attr " << std::hex << int(want.attr) << ", terminal shows U+" << ch
            << std::dec << " fg " << Describe(got.fg) << " bg " << Describe(got.bg)
            << (got.attrs.bold ? " bold" : "") << (got.attrs.reverse ? " reverse" : "");
          return m.str();
        }
      }
    }
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    const int wantCol = std::clamp(col, 0, caps_.cols - 1),
              wantRow = std::clamp(row, 0, caps_.rows - 1);
    if (pos.col != wantCol || pos.row != wantRow) {
      std::ostringstream m;
      m << "frame " << frames << ": cursor at column " << pos.col + 1 << " row " << pos.row + 1
        << ", the console's is column " << wantCol + 1 << " row " << wantRow + 1;
      return m.str();
    }
    return {};
  }

  terminal::TermCaps caps_;
  terminal::RendererState state_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

// Random console work: windows, writes with wrap and scroll, line inserts and deletes,
// clears, attribute changes, and a present (a wait) now and then.
void RandomWork(std::mt19937& rng, int steps) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const uint8_t attrs[] = {0x07, 0x70, 0x1F, 0x4E, 0x00, 0x01, 0x0F, 0x8F, 0x30, 0x17, 0x71, 0xC6};
  for (int step = 0; step < steps; ++step) {
    switch (pick(10)) {
      case 0: {
        int x1 = 1 + pick(80), y1 = 1 + pick(25);
        int x2 = pick(3) ? 80 : x1 + pick(81 - x1);
        const int y2 = y1 + pick(26 - y1);
        if (pick(2)) x1 = 1, x2 = 80;
        console::SetWindow(x1, y1, x2, y2);
        break;
      }
      case 1: console::GotoXY(1 + pick(80), 1 + pick(25)); break;
      case 2:
      case 3: {
        std::string s;
        for (int i = pick(90); i > 0; --i)
          s += static_cast<char>(pick(4) ? 'a' + pick(26) : pick(2) ? ' ' : 128 + pick(128));
        console::WriteText(s);
        break;
      }
      case 4:
        // Mostly the usual attributes, now and then any byte, so every colour comes up.
        console::TextAttr = pick(4) ? attrs[pick(sizeof attrs)] : static_cast<uint8_t>(pick(256));
        break;
      case 5: console::InsertLine(); break;
      case 6:
        for (int i = 1 + pick(3); i > 0; --i) console::DeleteLine();
        break;
      case 7:
        if (pick(8) == 0) {
          console::ClearScreen();
        } else {
          console::ClearEol();
        }
        break;
      case 8:
        console::KeyPressed();  // presents
        break;
      case 9:
        if (pick(3) == 0) console::SetWindow(1, 1, 80, 25);
        break;
    }
  }
  console::KeyPressed();
}

TEST(RendererOnAnEmulatedTerminal, EveryFrameShowsTheImage) {
  struct Case {
    const char* what;
    ColorMode color;
    bool bce;
    int cols, rows;
    bool sizeHint = false;  // as the real terminal draws it when it is too small
    bool autowrap = false;
  } cases[] = {
      {"16 colours, bce, 80x25", ColorMode::k16, true, 80, 25},
      {"16 colours, no bce, 80x25", ColorMode::k16, false, 80, 25},
      {"truecolour, bce, 80x25", ColorMode::kTrue, true, 80, 25},
      {"256 colours, bce, 80x25", ColorMode::k256, true, 80, 25},
      {"256 colours, no bce, 80x25", ColorMode::k256, false, 80, 25},
      {"8 colours, bce, 80x25", ColorMode::k8, true, 80, 25},
      {"8 colours, no bce, 80x25", ColorMode::k8, false, 80, 25},
      {"monochrome, 80x25", ColorMode::kMono, true, 80, 25},
      {"16 colours, bce, wider 100x30", ColorMode::k16, true, 100, 30},
      {"16 colours, bce, smaller 60x20", ColorMode::k16, true, 60, 20},
      {"16 colours, bce, 80x24", ColorMode::k16, true, 80, 24},
      {"16 colours, bce, smaller 60x20, with the size hint", ColorMode::k16, true, 60, 20, true},
      {"256 colours, bce, 80x24, with the size hint", ColorMode::k256, true, 80, 24, true},
      {"monochrome, 70x22, with the size hint", ColorMode::kMono, true, 70, 22, true},
      {"16 colours, bce, 80x25, autowrap", ColorMode::k16, true, 80, 25, false, true},
      {"256 colours, no bce, 80x25, autowrap", ColorMode::k256, false, 80, 25, false, true},
      {"monochrome, 80x25, autowrap", ColorMode::kMono, true, 80, 25, false, true},
      {"16 colours, bce, wider 100x30, autowrap", ColorMode::k16, true, 100, 30, false, true},
      {"16 colours, bce, smaller 60x20, with the size hint, autowrap", ColorMode::k16, true, 60, 20,
       true, true},
      {"256 colours, bce, 80x24, with the size hint, autowrap", ColorMode::k256, true, 80, 24, true,
       true},
      {"16 colours, bce, narrow 30x30, the size hint below, autowrap", ColorMode::k16, true, 30, 30,
       true, true},
  };
  for (const Case& c : cases) {
    for (unsigned seed : {1u, 2u, 3u}) {
      terminal::TermCaps caps;
      caps.color = c.color;
      caps.bce = c.bce;
      caps.cols = c.cols;
      caps.rows = c.rows;
      caps.sizeHint = c.sizeHint;
      caps.autowrap = c.autowrap;
      EmulatedTerminal term(caps);
      console::Start(term);
      std::mt19937 rng(seed);
      RandomWork(rng, 3000);
      EXPECT_GT(term.frames, 100) << c.what;
      EXPECT_EQ(term.firstFault, "") << c.what << ", seed " << seed;
    }
  }
}

}  // namespace
}  // namespace e2e
