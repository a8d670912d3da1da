// The console layer: the one 80x25 screen image, the window, the cursor, the text
// attribute, writing, keys, waiting, ending the program, files and directory search.
// Everything a library or program does with the screen, keyboard and files goes
// through here. Coordinates are 1-based; the cursor is relative to the window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal.h"

namespace console {

// ---- Start and end ---------------------------------------------------------------

// Resets the console to its start state on `terminal`: the image blank in attribute 7,
// the window the whole screen, the cursor at (1, 1), TextAttr 7, no keys waiting.
void Start(Terminal& terminal);

// Thrown by Halt and RunError; only main and the test harness catch it.
struct ProgramEnd {
  int code;
  std::string report;  // "Runtime error N at XXXX:XXXX" for a runtime error, else empty
};

// Runs a program body on `terminal` from a fresh start and returns its exit code.
// The report of a runtime error, if any, goes to *report.
int RunProgram(Terminal& terminal, void (*body)(), std::string* report = nullptr);

// True until the program first waits for input or time; a message written before any
// wait is one the user never saw on the program's own screen.
bool NeverWaited();

[[noreturn]] void Halt(int code);

// Ends the program with "Runtime error N at XXXX:XXXX" and exit code N.
[[noreturn]] void RunError(int number);

// Returns v when lo <= v <= hi, else ends the program with runtime error 201.
long RangeCheck(long v, long lo, long hi);

// ---- Screen ------------------------------------------------------------------------

// The live screen: every console write changes it, and cells written into it directly
// show at the next present exactly as console writes do.
ScreenImage& Screen();

extern uint8_t TextAttr;

struct Window {
  int x1, y1, x2, y2;  // absolute, inclusive
};
Window CurrentWindow();

void SetWindow(int x1, int y1, int x2, int y2);
void GotoXY(int col, int row);
int WhereX();
int WhereY();
void ClearScreen();
void ClearEol();
void InsertLine();
void DeleteLine();
void TextColor(int color);
void TextBackground(int color);

// Writes at the cursor in TextAttr; past the right edge the output goes on at the next
// row, below the last row the window scrolls up. 7 rings, 8 steps left (not past the
// window's left edge), 13 goes to column 1, 10 goes down one row.
void WriteChar(uint8_t c);
void WriteText(std::string_view text);
// A decimal number, right-aligned in `width` columns when it is shorter.
void WriteInt(long value, int width = 0);
// The text, then a line end (13 and 10).
void WriteLine(std::string_view text = {});

// ---- Keys and time -----------------------------------------------------------------

// Waits for a key. An extended key gives 0 first and its scan code at the next call.
uint8_t ReadKey();
// True when a key, or the second half of an extended key, is waiting.
bool KeyPressed();
// One key as a code: an ordinary key 1..255, an extended key 256 plus its scan code.
int ReadKeyCode();
// Waits for Enter, echoing what is typed; Backspace takes back a character.
std::string ReadLine();
void Delay(int ms);

// Key codes of ReadKeyCode.
constexpr int kKeyUp = 328;
constexpr int kKeyDown = 336;
constexpr int kKeyLeft = 331;
constexpr int kKeyRight = 333;
constexpr int kKeyPageUp = 329;
constexpr int kKeyPageDown = 337;
constexpr int kKeyF1 = 315;
constexpr int kKeyEsc = 27;

// The mouse as the terminal last reported it.
MouseState Mouse();
bool TerminalHasMouse();
void SetMouseReporting(bool on);

// ---- The machine ----------------------------------------------------------------------

// 3 for a colour screen, 7 for a monochrome one, anything else for a screen the
// programs cannot use.
int GetVideoMode();

// The running program's executable and its directory (up to and including the last "/").
void SetProgramPath(std::string path);
std::string ProgramPath();
std::string ProgramDirectory();

// ---- Files ---------------------------------------------------------------------------
// Names are matched in the current directory without regard to case. A name never
// leaves the current directory: a name with a path separator fails as a path that
// does not exist, except, for reading, a name inside the program's own directory, the
// one other place a program reads from. Results are the PC's error numbers.

constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kDiskReadError = 100;
constexpr int kDiskWriteError = 101;
constexpr int kFileNotOpen = 103;
constexpr int kRangeError = 201;

struct File {
  std::string name;  // as assigned, code page 437
  int fd = -1;
  int recordSize = 1;
};

void Assign(File& file, std::string_view name);
// Opens an existing file for reading with records of `recordSize` bytes.
int Reset(File& file, int recordSize);
// Creates the file, or truncates the file that matches its name, for writing.
int Rewrite(File& file, int recordSize);
// Reads one whole record; a short record is a disk read error.
int ReadRecord(File& file, void* record);
// Reads up to `count` records; *got says how many came.
int ReadBlock(File& file, void* records, int count, int* got);
// Writes one record; a short write is a disk write error.
int WriteRecord(File& file, const void* record);
int Seek(File& file, int64_t record);
// *atEnd is true when no further whole or partial record can be read.
int Eof(File& file, bool* atEnd);
int Close(File& file);
// Ends the program with runtime error `result` unless it is 0.
void IoCheck(int result);

// ---- Directory search -----------------------------------------------------------------

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;
constexpr int kNoMoreFiles = 18;

struct SearchRec {
  std::string name;  // code page 437
  int64_t size = 0;
  uint8_t attr = 0;
  std::vector<std::string> pending;  // names still to report
  std::vector<int64_t> pendingSizes;
  std::vector<uint8_t> pendingAttrs;
};

// Searches the current directory for names matching a DOS pattern ("*.mas", "A?.*")
// without regard to case. The archive mask finds regular files; kAttrDirectory adds
// directories; hidden (dot) files are found only with kAttrHidden. 0 or kNoMoreFiles.
int FindFirst(std::string_view pattern, uint8_t attrMask, SearchRec& rec);
int FindNext(SearchRec& rec);

// Whether a name matches a DOS pattern, without regard to case.
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

}  // namespace console
