// What the text viewer should show for a given file, worked out from the file alone,
// and the checks the single-file viewer programs share.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace e2e {

// "↑,↓,Bild↑,Bild↓:Blättern   Esc:Ende": the status row's text from column 1.
extern const std::string kStatusText;

// One line of a text file: its bytes (code page 437, no line end) and what the viewer
// shows for it (UTF-8, trailing blanks dropped).
struct DocLine {
  std::string bytes;
  std::string shown;
};

// A text file as the viewer sees it.
struct Doc {
  std::string bytes;               // the whole file
  std::vector<std::string> shown;  // what each line shows
  std::vector<long> start;         // start[i]: offset of line i; start[n]: after the last
  size_t visible = 0;              // lines before the first one the viewer stops at
};

// A file of `lines`, each ended by CR LF, shown as each line's `shown` says.
Doc MakeDoc(const std::vector<DocLine>& lines);

// The lines of a code page 437 file, each shown as the viewer shows it: the CR of the
// line end dropped, the first 80 characters, control bytes as blanks.
Doc ParseDoc(std::string bytes);

// The 25 rows (UTF-8, trailing blanks dropped) with the line at index `top` (0-based)
// on row 1; a file shorter than the text area stands at its bottom.
std::vector<std::string> ViewerScreen(const Doc& doc, size_t top);

// The viewer's screen for a file it cannot find: the message on row 1, the status row.
std::vector<std::string> NotFoundScreen(const std::string& name);

// The status row with `number` right-aligned in columns 73-79.
std::string StatusRow(long number);

// The highest `top` that the keys can reach.
size_t LastTop(const Doc& doc);

// Whether the screen's first rows are `rows`, each cut to the terminal's width.
testing::AssertionResult ScreenIs(const Session& s, const std::vector<std::string>& rows);

// Waits for the screen to become `rows`, then for the program to settle (WaitSettled),
// and checks again: a screen that passes on its way to a wrong one is not settled.
testing::AssertionResult WaitForScreen(Session& s, const std::vector<std::string>& rows,
                                       std::string_view what);

// Rows 1-24 white on blue, row 25 black on light grey, in the 256-colour indices
// nearest the VGA colours.
testing::AssertionResult ViewerColours(const Session& s);

// Runs the program with no terminal and checks that it refuses: a non-zero exit code,
// nothing on standard output, one line without terminal controls on standard error.
testing::AssertionResult RefusesWithoutTerminal(const StartOptions& options);

// The first `n` characters of UTF-8 text.
std::string FirstColumns(std::string_view utf8, int n);

}  // namespace e2e
