// The user's own terminal as a Terminal: the controlling terminal on stdin and stdout,
// in raw mode on its alternate screen, driven through terminfo.
#pragma once

#include <termios.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <string_view>

#include "terminal/input_decoder.h"
#include "terminal/renderer.h"
#include "terminal/terminal.h"

namespace terminal {

// The raw mode the backend puts the terminal in, from the modes the user had (`saved`).
termios RawModeOf(const termios& saved);

// The backend on a terminal's descriptors: the user's controlling terminal (standard input
// and output) unless others are given. One at a time: its signal handlers are the
// program's.
class RealTerminal : public Terminal {
 public:
  explicit RealTerminal(int in = STDIN_FILENO, int out = STDOUT_FILENO);

  // Looks the terminal up. False for a terminal that cannot place its cursor.
  bool Identify();

  // Takes the terminal: raw mode, the alternate screen, keypad mode, and handlers that
  // give the terminal back on every signal that ends or stops the program.
  void Open();

  // Gives the terminal back as the user had it: modes, normal screen, no mouse reports,
  // no typed-ahead input left for the shell.
  void Close();

  // Gives the terminal back as Close() does, then leaves the program's last screen on the
  // normal screen (as LastImageBytes() gives it, in this terminal's colours, down to the
  // cursor's row at least) and `message` below it, so the shell's prompt comes after both.
  // False when the image's bytes could not be made (the heap ran out): then only `message`
  // is printed. Once ended, a second call prints only its message. The exit code is the
  // program's own to return.
  bool End(const ScreenImage& image, int col, int row, std::span<const ScrollMove> moves,
           std::string_view message, int code) override;

  void Present(const ScreenImage& image, int col, int row,
               std::span<const ScrollMove> moves) override;
  bool WaitEvent(Event& event, int timeoutMs) override;
  int64_t NowMs() override;
  int Columns() override { return caps_.cols; }
  int Rows() override { return caps_.rows; }
  bool Monochrome() override { return caps_.color == ColorMode::kMono; }
  void Bell() override;
  bool HasMouse() override { return hasMouse_; }
  void SetMouseReporting(bool on) override;
  void SetSignalKeysAsInput(bool on) override;

 private:
  // Open's steps, in order: the colour mode and the terminal's traits, the key strings,
  // the bytes that switch the terminal, the raw mode, and last the handlers and the
  // switch itself, the only step that touches the terminal.
  void ChooseLooks();
  void ReadKeyStrings();
  void MakeSwitchBytes();
  void MakeRawMode();
  void InstallHandlers();

  void ReadSize();
  void DrainWakePipe();
  void ReadInput();
  [[noreturn]] void Hangup();

  bool haveTerminfo_ = false;
  bool altScreen_ = false;
  bool hasMouse_ = false;
  bool mouseOn_ = false;
  bool ended_ = false;  // End has given the terminal back
  TermCaps caps_;
  RendererState renderer_;
  InputDecoder decoder_;
  std::deque<Event> queue_;
  std::vector<Event> decoded_;  // what one read or expiry decoded, kept for its capacity
};

// The running program's executable, as the system knows it.
std::string ExecutablePath(const char* argv0);

}  // namespace terminal
