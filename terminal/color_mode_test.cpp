/*
 * Feeds ChooseColorMode one hand-built set of signals after another and compares the mode it picks
 * with the expected one. The signals are filled in directly, so neither the environment nor the
 * terminfo database of the machine affects the result. Rows start from a terminfo entry or from a
 * terminal terminfo does not know, then change the few fields they are about. One loop at the end
 * runs the whole table.
 */
#include "terminal/color_mode.h"

#include <gtest/gtest.h>

namespace terminal {
namespace {

// Gives a mode as text, so that a failed row prints words instead of a bare enum value. A new mode
// needs its own case: two modes that both ended at "?" would compare equal.
const char* Name(ColorMode m) {
  switch (m) {
    case ColorMode::kMono: return "mono";
    case ColorMode::k8: return "8";
    case ColorMode::k16: return "16";
    case ColorMode::k256: return "256";
    case ColorMode::kTrue: return "direct";
  }
  return "?";
}

// A terminfo entry of `colors` for TERM `term`.
ColorSignals Entry(std::string_view term, int colors) {
  ColorSignals s;
  s.term = term;
  // Without this the colour count is ignored and the choice starts from 8 colours.
  s.haveTerminfo = true;
  s.terminfoColors = colors;
  return s;
}

TEST(ColorModeTest, TheRichestModeTheSignalsPromise) {
  struct Case {
    const char* what;
    ColorSignals signals;
    ColorMode want;
  };
  // Takes the signals by value, so a change edits a copy and the shared xterm entry stays as it is
  // for the next row.
  auto with = [](ColorSignals s, auto change) {
    change(s);
    return s;
  };
  const ColorSignals xterm = Entry("xterm", 8);
  // haveTerminfo stays false here, so the default count of -1 is not read as a terminal without
  // colours.
  auto Unknown = [&](auto change) {
    ColorSignals s;
    s.term = "newterm";
    return with(s, change);
  };
  // The signals are views and own no text; the string literals used here outlive the table, which
  // a temporary std::string would not.
  const Case cases[] = {
      {"terminfo alone: 8", xterm, ColorMode::k8},
      {"terminfo alone: 256", Entry("xterm-256color", 256), ColorMode::k256},
      {"terminfo alone: 16", Entry("rxvt-16color", 16), ColorMode::k16},
      {"terminfo direct colour by number", Entry("xterm-direct", 0x1000000), ColorMode::kTrue},
      {"terminfo RGB flag", with(Entry("foot", 256), [](auto& s) { s.terminfoDirect = true; }),
       ColorMode::kTrue},
      {"stock xterm: TERM=xterm with XTERM_VERSION",
       with(xterm, [](auto& s) { s.xtermVersion = "XTerm(379)"; }), ColorMode::k256},
      {"XTERM_VERSION kept by a terminal of another kind",
       with(Entry("rxvt", 8), [](auto& s) { s.xtermVersion = "XTerm(379)"; }), ColorMode::k8},
      {"COLORTERM truecolor", with(xterm, [](auto& s) { s.colorTerm = "truecolor"; }),
       ColorMode::kTrue},
      {"COLORTERM 24bit", with(xterm, [](auto& s) { s.colorTerm = "24bit"; }), ColorMode::kTrue},
      {"COLORTERM of another word", with(xterm, [](auto& s) { s.colorTerm = "yes"; }),
       ColorMode::k8},
      {"GNOME Terminal", with(xterm, [](auto& s) { s.vteVersion = "7006"; }), ColorMode::kTrue},
      {"an old VTE", with(xterm, [](auto& s) { s.vteVersion = "3405"; }), ColorMode::k8},
      {"Konsole", with(xterm, [](auto& s) { s.konsoleVersion = "230804"; }), ColorMode::kTrue},
      {"kitty", with(Entry("xterm-kitty", 256), [](auto& s) { s.kittyWindowId = "1"; }),
       ColorMode::kTrue},
      {"iTerm2", with(xterm, [](auto& s) { s.termProgram = "iTerm.app"; }), ColorMode::kTrue},
      {"Apple's Terminal",
       with(Entry("xterm-256color", 256), [](auto& s) { s.termProgram = "Apple_Terminal"; }),
       ColorMode::k256},
      {"Windows Terminal", with(xterm, [](auto& s) { s.wtSession = "x"; }), ColorMode::kTrue},
      {"a signal never lowers what terminfo says",
       with(Entry("xterm-direct", 0x1000000), [](auto& s) { s.xtermVersion = "XTerm(379)"; }),
       ColorMode::kTrue},
      {"inside tmux the outer terminal's signals do not count",
       with(Entry("screen", 8),
            [](auto& s) {
              s.tmux = "/tmp/tmux-0/default,1,0";
              // Outside a multiplexer 7006 would give direct colour, being at least 3600.
              s.vteVersion = "7006";
            }),
       ColorMode::k8},
      {"inside screen neither",
       with(Entry("screen", 8),
            [](auto& s) {
              s.sty = "123.pts-0.host";
              s.xtermVersion = "XTerm(379)";
            }),
       ColorMode::k8},
      {"inside tmux COLORTERM still counts",
       with(Entry("tmux-256color", 256),
            [](auto& s) {
              s.tmux = "x";
              // COLORTERM is read before the multiplexer is considered, so it lifts 256 to direct
              // colour.
              s.colorTerm = "truecolor";
            }),
       ColorMode::kTrue},
      {"NO_COLOR wins over everything",
       with(Entry("xterm-256color", 256),
            [](auto& s) {
              s.noColor = "1";
              s.colorTerm = "truecolor";
            }),
       ColorMode::kMono},
      {"NO_COLOR empty does not count", with(xterm, [](auto& s) { s.noColor = ""; }),
       ColorMode::k8},
      {"a terminal without colours stays monochrome",
       with(Entry("vt100", -1),
            [](auto& s) {
              // A count of -1 maps to monochrome, and the choice returns before it looks at
              // COLORTERM.
              s.colorTerm = "truecolor";
              s.xtermVersion = "XTerm(379)";
            }),
       ColorMode::kMono},
      {"no terminfo entry: 8 colours", Unknown([](auto&) {}), ColorMode::k8},
      {"no terminfo entry with COLORTERM", Unknown([](auto& s) { s.colorTerm = "truecolor"; }),
       ColorMode::kTrue},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the row's text
  // tells which one failed.
  for (const Case& c : cases)
    EXPECT_STREQ(Name(ChooseColorMode(c.signals)), Name(c.want)) << c.what;
}

}  // namespace
}  // namespace terminal
