// Which colours the user's terminal shows. Terminfo often undersells it (TERM=xterm
// claims 8 colours, where xterm shows 256), so the signals terminals set in the
// environment count too. A pure function of what was read, for tests.
#pragma once

#include <string_view>

#include "terminal/renderer.h"

namespace terminal {

struct ColorSignals {
  std::string_view noColor;     // NO_COLOR: set and not empty means no colours
  std::string_view colorTerm;   // COLORTERM: truecolor or 24bit mean direct colour
  std::string_view term;        // TERM
  bool haveTerminfo = false;    // whether terminfo knows TERM
  int terminfoColors = -1;      // its "colors"; -1 when it has none
  bool terminfoDirect = false;  // its "RGB" or "Tc" flag: direct colour
  // Set by the terminal itself; they say what the terminal shows only when no terminal
  // multiplexer stands between it and the program.
  std::string_view xtermVersion;    // XTERM_VERSION
  std::string_view vteVersion;      // VTE_VERSION: GNOME Terminal, Tilix, ...
  std::string_view konsoleVersion;  // KONSOLE_VERSION
  std::string_view kittyWindowId;   // KITTY_WINDOW_ID
  std::string_view termProgram;     // TERM_PROGRAM: iTerm.app, Apple_Terminal, vscode, ...
  std::string_view wtSession;       // WT_SESSION: Windows Terminal
  std::string_view tmux;            // TMUX: inside tmux
  std::string_view sty;             // STY: inside GNU screen
};

// The richest colour mode the signals promise: NO_COLOR, and a terminal whose terminfo
// entry has no colours, stay monochrome; otherwise the best of what terminfo,
// COLORTERM and the terminal's own signals say.
ColorMode ChooseColorMode(const ColorSignals& s);

// The signals as the environment and the current terminfo entry (after setupterm) give
// them; haveTerminfo false reads no terminfo.
ColorSignals ReadColorSignals(bool haveTerminfo);

}  // namespace terminal
