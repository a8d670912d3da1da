#include "terminal/color_mode.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

// terminfo's C interface, last: it defines macros named after capabilities.
#include <term.h>

namespace terminal {

namespace {

std::string_view Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string_view(v) : std::string_view();
}

int Number(std::string_view text) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() ? v : 0;
}

ColorMode ModeForColors(int colors) {
  if (colors >= 0x1000000) return ColorMode::kTrue;
  if (colors >= 256) return ColorMode::k256;
  if (colors >= 16) return ColorMode::k16;
  if (colors >= 8) return ColorMode::k8;
  return ColorMode::kMono;
}

// What the terminal that set the signals shows, or kMono when none of them is set.
ColorMode OwnSignals(const ColorSignals& s) {
  // VTE has shown direct colour since 0.36 (VTE_VERSION 3600).
  if (!s.vteVersion.empty() && Number(s.vteVersion) >= 3600) return ColorMode::kTrue;
  if (!s.konsoleVersion.empty() || !s.kittyWindowId.empty() || !s.wtSession.empty())
    return ColorMode::kTrue;
  for (std::string_view program : {"iTerm.app", "vscode", "WezTerm", "ghostty", "Hyper"})
    if (s.termProgram == program) return ColorMode::kTrue;
  if (s.termProgram == "Apple_Terminal") return ColorMode::k256;
  // xterm shows 256 colours whatever TERM says; direct colour only when built with it,
  // and it maps 24-bit colours it cannot show to the nearest of its 256. XTERM_VERSION is
  // kept by programs that start other terminals, so it counts only with an xterm TERM.
  if (!s.xtermVersion.empty() && s.term.starts_with("xterm")) return ColorMode::k256;
  return ColorMode::kMono;
}

bool InsideMultiplexer(const ColorSignals& s) {
  return !s.tmux.empty() || !s.sty.empty() || s.term.starts_with("screen") ||
         s.term.starts_with("tmux");
}

}  // namespace

ColorMode ChooseColorMode(const ColorSignals& s) {
  if (!s.noColor.empty()) return ColorMode::kMono;
  // A terminal that terminfo does not know is taken for one of 8 colours.
  ColorMode mode = s.haveTerminfo ? ModeForColors(s.terminfoColors) : ColorMode::k8;
  if (mode == ColorMode::kMono) return mode;  // a terminal without colours
  if (s.haveTerminfo && s.terminfoDirect) mode = ColorMode::kTrue;
  if (s.colorTerm == "truecolor" || s.colorTerm == "24bit") mode = ColorMode::kTrue;
  // Inside tmux or screen the outer terminal's signals are its own, not the multiplexer's.
  if (!InsideMultiplexer(s)) mode = std::max(mode, OwnSignals(s));
  return mode;
}

ColorSignals ReadColorSignals(bool haveTerminfo) {
  ColorSignals s;
  s.noColor = Env("NO_COLOR");
  s.colorTerm = Env("COLORTERM");
  s.term = Env("TERM");
  s.haveTerminfo = haveTerminfo;
  if (haveTerminfo) {
    s.terminfoColors = tigetnum(const_cast<char*>("colors"));
    s.terminfoDirect =
        tigetflag(const_cast<char*>("RGB")) > 0 || tigetflag(const_cast<char*>("Tc")) > 0;
  }
  s.xtermVersion = Env("XTERM_VERSION");
  s.vteVersion = Env("VTE_VERSION");
  s.konsoleVersion = Env("KONSOLE_VERSION");
  s.kittyWindowId = Env("KITTY_WINDOW_ID");
  s.termProgram = Env("TERM_PROGRAM");
  s.wtSession = Env("WT_SESSION");
  s.tmux = Env("TMUX");
  s.sty = Env("STY");
  return s;
}

}  // namespace terminal
