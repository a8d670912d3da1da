// screenshot: runs one of the suite's programs on the scripted terminal, in a fresh folder
// with the suite's data files, feeds it a script of keys, mouse clicks and pauses, and keeps
// its screen at the end of the script (or at a mark in it) as a PNG picture.
//
// The script is a list of tokens, from the command line or a file:
//
//   Enter Esc Tab Backspace Space Up Down Left Right Home End PgUp PgDn Ins Del F1 .. F12
//                      the named key (names in any case)
//   a single character the key of that character (UTF-8, turned into its code page 437 byte)
//   text:STRING        the keys of each character of STRING
//   byte:N             the key byte N (1..255), as an Alt code gives it
//   click:COL,ROW      the mouse comes to the 1-based cell, its left button goes down and up
//   move:COL,ROW       the mouse comes to the cell, no button down
//   pause:MS           the program's clock runs MS milliseconds before the next step comes,
//                      so a Delay ends before the keys after it are typed
//   shot               the picture is taken here, when the program has taken in everything
//                      before the mark and waits for more; the run ends there
//   TOKEN*N            any of the above but shot, N times (1..999)
//
// In a file, tokens are separated by blanks and line ends, and a line whose first non-blank
// character is # is a comment (type # with text:# or byte:35).
//
// When the script runs out while the program waits for input, the picture shows the screen
// as it stands then; when the program ends, its last screen.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "terminal/terminal.h"

namespace tools {

struct ScriptStep {
  enum class Kind { kKeys, kMouse, kPause, kShot };
  Kind kind = Kind::kKeys;
  std::string keys;            // kKeys: PC key bytes, an extended key as 0 and its scan code
  terminal::MouseState mouse;  // kMouse: the state after the change, 0-based cell
  int ms = 0;                  // kPause
};

// Reads the tokens; false with the faulty token named in *error.
bool ParseScript(const std::vector<std::string>& tokens, std::vector<ScriptStep>* steps,
                 std::string* error);

// The tokens of a script file's text.
std::vector<std::string> ScriptTokens(const std::string& text);

// The names of the programs that can be run, in the order the suite lists them.
std::vector<std::string> ScreenshotPrograms();

struct ScreenshotResult {
  std::string cells;     // the 4000 bytes of the screen taken
  std::string ending;    // how the run ended, in a few English words
  int exitCode = 0;      // when the program ended
  std::string report;    // a runtime error's report, when one ended the program
  size_t stepsLeft = 0;  // when the program ended: script steps it never took in
};

// Runs `program` in a fresh temporary folder holding copies of the files in dataDir, with the
// script, and returns the screen; false with *error for an unknown program or data folder.
// The current directory is the same again afterwards.
bool RunForScreenshot(const std::string& program, const std::vector<ScriptStep>& steps,
                      const std::string& dataDir, ScreenshotResult* result, std::string* error);

// screenshot [--data DIR] [--font FONT] [--keys FILE] [--text] PROGRAM OUT.png [TOKEN...]:
// the command line. Tokens from the file come before those on the command line. Tells on out
// how the run ended (with --text also the screen as text). Returns 0 when the picture is
// written, 1 on a fault in a file or the run, 2 on a wrong command line or script.
int ScreenshotMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::string& defaultDataDir);

}  // namespace tools
