// Files and the directory search as the PC programs know them: names matched in the
// current directory without regard to case, results as the PC's error numbers, and
// IoCheck for the calls whose failure ends the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trace/trace.h"

namespace console {

// A name never leaves the current directory: a name with a path separator fails as a
// path that does not exist, except, for reading, a name inside the program's own
// directory, the one other place a program reads from.
//
// Blanks at the end of a name and right before its first point are DOS padding, dropped
// for reading and writing alike: "FALTER  .PAS" is FALTER.PAS. A name that is nothing
// but padding before its point, or nothing but blanks, is not found.

constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kNoMoreFiles = 18;
constexpr int kDiskReadError = 100;
constexpr int kDiskWriteError = 101;
constexpr int kFileNotOpen = 103;

// A file variable. It owns the descriptor it opened: a file that goes out of scope open,
// on whatever way out, is closed then. Moving hands the descriptor on; copying is not
// possible, so no two variables ever close one descriptor.
struct File {
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool IsOpen() const { return fd >= 0; }

  std::string name;  // as assigned, code page 437
  int fd = -1;
  int recordSize = 1;
  bool readOnly = false;  // opened by Reset: a failed close names no write
  // Opened by RewriteReplacing: the new file being written, and the path it takes on a
  // successful Close. Both empty otherwise.
  std::string newPath;
  std::string finalPath;
};

// Gives the file a name; an open file is closed first.
void Assign(File& file, std::string_view name, trace::Where where = {});
// Opens an existing file for reading with records of `recordSize` bytes.
int Reset(File& file, int recordSize, trace::Where where = {});
// Creates the file, or truncates the file that matches its name, for writing.
int Rewrite(File& file, int recordSize, trace::Where where = {});
// As Rewrite, but the records go into a new file beside the one that matches the name,
// which stays whole until Close has the new file on disk and renames it over the old one,
// keeping the old one's spelling. A failed Close, an Assign or another open of the
// variable, and a variable that goes out of scope still open all remove the new file and
// leave the old one as it was.
int RewriteReplacing(File& file, int recordSize, trace::Where where = {});
// Reads one whole record; a short record is a disk read error.
int ReadRecord(File& file, void* record, trace::Where where = {});
// Reads up to `count` records; *got says how many came.
int ReadBlock(File& file, void* records, int count, int* got, trace::Where where = {});
// Writes one record; a short write is a disk write error.
int WriteRecord(File& file, const void* record, trace::Where where = {});
int Seek(File& file, int64_t record, trace::Where where = {});
// *records is the file's length in whole records.
int FileSize(File& file, int64_t* records, trace::Where where = {});
// *atEnd is true when no further whole or partial record can be read.
int Eof(File& file, bool* atEnd, trace::Where where = {});
// Closes the file: 0, kFileNotOpen for a file that is not open, or the error of the close.
// A file opened by RewriteReplacing is flushed to disk and then takes the old file's
// place; if that fails the new file is removed and the result is the error (a failed
// flush or close is kDiskWriteError, a refused rename its own number).
int Close(File& file, trace::Where where = {});

// Ends the program with runtime error `result` unless it is 0. The report gives the
// address of the call to IoCheck, and its German line names the file that failed.
void IoCheck(int result, trace::Where where = {});

// ---- Directory search -----------------------------------------------------------------

constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

struct SearchEntry {
  std::string name;  // code page 437
  int64_t size = 0;
  uint8_t attr = 0;
};

// The entry found last, as DOS gives it, and those still to come.
struct SearchRec {
  std::string name;  // code page 437
  int64_t size = 0;
  uint8_t attr = 0;
  std::vector<SearchEntry> pending;  // in reverse order: the next one is at the back
};

// Searches the current directory for names matching a DOS pattern ("*.mas", "A?.*")
// without regard to case, in the directory's own order. The archive mask finds regular files;
// kAttrDirectory adds directories; hidden (dot) files are found only with kAttrHidden. 0 or
// kNoMoreFiles.
int FindFirst(std::string_view pattern, uint8_t attrMask, SearchRec& rec, trace::Where where = {});
int FindNext(SearchRec& rec, trace::Where where = {});

// Whether a name matches a DOS pattern, without regard to case.
bool MatchesDosPattern(std::string_view pattern, std::string_view name, trace::Where where = {});

// For the runtime error report: the file whose operation failed last ("" if none).
std::string LastFailedFileName(trace::Where where = {});

}  // namespace console
