// The page's terminal as a Terminal: an xterm.js terminal of 80x25 cells in a web page,
// reached through the functions the page gives the program's module (see web/suite.js).
// The renderer's bytes go to the xterm.js terminal as they would go to a real one, the
// bytes it sends for keys and mouse reports come back through the input decoder, and
// every wait gives the browser its turn, so the programs run as they are. xterm.js draws
// no blinking text, so blinking cells blink here: while a wait goes on, the screen is
// shown again at each turn of the blink, its blinking cells' characters in their
// background colour half of the time.
#pragma once

#include <deque>
#include <string_view>

#include "terminal/input_decoder.h"
#include "terminal/renderer.h"
#include "terminal/terminal.h"

namespace terminal {

class WebTerminal : public Terminal {
 public:
  WebTerminal();

  // Ends the program's time on the terminal: no more mouse reports, the last screen left
  // as it stands, `message` (UTF-8 lines, each ended by "\n") shown below it, and the
  // page told that the program ended with `code`.
  void Close(std::string_view message, int code);

  // Shows the last screen, then ends as Close does.
  bool End(const ScreenImage& image, int col, int row, std::span<const ScrollMove> moves,
           std::string_view message, int code) override;

  void Present(const ScreenImage& image, int col, int row,
               std::span<const ScrollMove> moves) override;
  bool WaitEvent(Event& event, int timeoutMs) override;
  int64_t NowMs() override;
  int Columns() override { return caps_.cols; }
  int Rows() override { return caps_.rows; }
  bool Monochrome() override { return false; }
  void Bell() override;
  bool HasMouse() override { return true; }
  void SetMouseReporting(bool on) override;

 private:
  void TakeInput();
  // Sends the last image as the blink shows it in `phase` (0 on, 1 off, -1 nothing
  // blinks), with the row moves made since the frame before it.
  void Show(int phase, std::span<const ScrollMove> moves);

  ScreenImage image_ = {};
  int col_ = 0;
  int row_ = 0;
  bool blinking_ = false;  // the last image has blinking cells
  int blinkPhase_ = -1;    // the phase the terminal shows: 0 on, 1 off, -1 none

  bool mouseOn_ = false;
  TermCaps caps_;
  RendererState renderer_;
  InputDecoder decoder_;
  std::deque<Event> queue_;
};

}  // namespace terminal
