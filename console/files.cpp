// Files and directory search on POSIX, with the PC's names and error numbers.
#include "console/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "console/internal.h"
#include "console/program.h"
#include "cp437/cp437.h"
#include "terminal/signal_mask.h"

namespace console {

namespace {

// The file layer's state: the file whose operation failed last, for the runtime error
// report, and the German line for that failure when the error number's own line would not
// say what happened (empty: the number's). ResetFiles starts it afresh.
struct FilesState {
  std::string lastFailed;
  std::string_view lastFailedMeaning;
  int lastFailedResult = 0;  // the result that lastFailedMeaning belongs to
};
FilesState files;

// A close that fails for a file that was only read: nothing was to be written, so the
// line of a write error would tell the user something that did not happen.
constexpr std::string_view kCloseAfterReadingFailed =
    "Die Datei @ ließ sich nach dem Lesen nicht schließen.";

// Notes `file` as the one that failed when `result` is an error; returns `result`.
int Noted(const File& file, int result, std::string_view meaning = {}) {
  if (result != 0) {
    files.lastFailedMeaning = meaning;
    files.lastFailedResult = result;
    files.lastFailed = file.name;
  }
  return result;
}

int ErrorNumber(int err) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskWriteError;
    case EIO: return kDiskReadError;
    default: return kAccessDenied;
  }
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Where a file name lives on disk: the folder (empty for the current directory) and the
// name as the file system spells it.
struct Location {
  std::string dir;
  std::string name;
};

// A DOS name is a base of up to eight characters and an extension of up to three, each
// padded with blanks to its width, so a program may hand over "FALTER  .PAS" for
// FALTER.PAS. Drops the blanks at the end of the name and those right before the first
// point; blanks anywhere else belong to the name. A name that is padding up to its point
// has no base name, which no file has: it gives "".
std::string WithoutPadding(std::string_view name) {
  const size_t last = name.find_last_not_of(' ');
  if (last == std::string_view::npos) return {};
  name = name.substr(0, last + 1);
  const size_t point = name.find('.');
  if (point == std::string_view::npos || point == 0 || name[point - 1] != ' ')
    return std::string(name);
  const size_t baseEnd = name.find_last_not_of(' ', point - 1);
  if (baseEnd == std::string_view::npos) return {};
  return std::string(name.substr(0, baseEnd + 1)).append(name.substr(point));
}

// Splits a code page 437 name into folder and base name. Only the current directory is
// reachable, and for reading the program's own directory; anything else is a missing path.
int Locate(std::string_view name, bool forWriting, Location& loc) {
  std::string_view given = name;
  std::string dir;
  const size_t sep = name.find_last_of("/\\");
  if (sep != std::string_view::npos) {
    if (forWriting) return kPathNotFound;
    const std::string programDir = ProgramDirectory();
    if (programDir.empty() || name.substr(0, sep + 1) != programDir) return kPathNotFound;
    dir = programDir;
    given = name.substr(sep + 1);
  }
  const std::string base = WithoutPadding(given);
  if (base.empty() || base == "." || base == ".." || base.find('\0') != std::string::npos ||
      base.find_first_of(":") != std::string::npos)
    return kFileNotFound;
  loc.dir = dir;
  loc.name = cp437::Cp437ToUtf8Text(base);
  if (loc.name.find_first_of("\r\n\t") != std::string::npos) return kFileNotFound;
  return 0;
}

// An open directory, closed on every way out, a heap that runs out while it is read too.
using OpenDirectory = std::unique_ptr<DIR, int (*)(DIR*)>;

OpenDirectory OpenDir(const char* path) {
  return OpenDirectory(opendir(path), closedir);
}

// The name of the existing file that matches loc.name without regard to case, preferring
// the exact spelling; unchanged when there is none.
void MatchExisting(Location& loc) {
  const std::string dirPath = loc.dir.empty() ? std::string(".") : loc.dir;
  struct stat st;
  if (lstat((loc.dir + loc.name).c_str(), &st) == 0) return;
  const OpenDirectory d = OpenDir(dirPath.c_str());
  if (!d) return;
  std::string found;
  while (dirent* e = readdir(d.get())) {
    if (SameIgnoringCase(e->d_name, loc.name)) {
      if (found.empty() || std::string_view(e->d_name) < found) found = e->d_name;
    }
  }
  if (!found.empty()) loc.name = found;
}

int64_t RecordSize(const File& f) {
  return f.recordSize > 0 ? f.recordSize : 1;
}

}  // namespace

namespace {

// The signals that end a program from outside (Ctrl-C, Ctrl-\, the terminal hanging up,
// SIGTERM) are held back while a new file of RewriteReplacing exists, from its creation
// until it has taken the old file's place or is removed: one that came meanwhile would end
// the program with the new file left beside the old one. It is handled right after.
sigset_t EndingSignals() {
  return terminal::SignalSet({SIGHUP, SIGINT, SIGQUIT, SIGTERM});
}

void HoldEndingSignals() {
  terminal::HoldSignals(EndingSignals());
}

void ReleaseEndingSignals() {
  terminal::ReleaseSignals(EndingSignals());
}

// The new file is gone or in the old one's place: nothing to remove any more.
void ReplacementDone(File& file) {
  if (file.newPath.empty()) return;
  file.newPath.clear();
  ReleaseEndingSignals();
}

// Gives back what the file holds open without a Close: the descriptor, and a new file of
// RewriteReplacing, which goes so that the old file stays as it was.
void Abandon(File& file) noexcept {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  file.readOnly = false;
  if (!file.newPath.empty()) unlink(file.newPath.c_str());
  ReplacementDone(file);
  file.finalPath.clear();
}

}  // namespace

File::File(File&& other) noexcept
    : name(std::move(other.name)),
      fd(other.fd),
      recordSize(other.recordSize),
      readOnly(other.readOnly),
      newPath(std::move(other.newPath)),
      finalPath(std::move(other.finalPath)) {
  other.fd = -1;
  other.newPath.clear();
  other.finalPath.clear();
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Abandon(*this);
    name = std::move(other.name);
    fd = other.fd;
    recordSize = other.recordSize;
    readOnly = other.readOnly;
    newPath = std::move(other.newPath);
    finalPath = std::move(other.finalPath);
    other.fd = -1;
    other.newPath.clear();
    other.finalPath.clear();
  }
  return *this;
}

// A file left open on a way out that never reached its Close (a runtime error unwinding
// after a failed write): nothing can be reported any more, the descriptor just goes back
// and a half-written replacement is removed.
File::~File() {
  Abandon(*this);
}

void Assign(File& file, std::string_view name, trace::Where where) {
  Abandon(file);
  file.name.assign(name);
  file.recordSize = 1;
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] {
      trace::Record(where, "Assign", {std::string("Datei"), trace::Text(name)});
    });
}

namespace {

// Closes what the file had open and finds the path its name stands for.
int Prepare(File& file, int recordSize, bool forWriting, std::string& path) {
  Abandon(file);
  file.recordSize = recordSize;
  Location loc;
  if (int err = Locate(file.name, forWriting, loc)) return err;
  MatchExisting(loc);
  path = loc.dir + loc.name;
  return 0;
}

int OpenForReading(File& file, int recordSize) {
  std::string path;
  if (int err = Prepare(file, recordSize, false, path)) return err;
  // Non-blocking, so that a FIFO of that name does not hang the program; a file that
  // is no regular file is then refused.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return ErrorNumber(errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int err = ErrorNumber(errno);
    close(fd);
    return err;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return S_ISDIR(st.st_mode) ? kAccessDenied : kFileNotFound;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd = fd;
  file.readOnly = true;
  return 0;
}

int OpenForWriting(File& file, int recordSize) {
  std::string path;
  if (int err = Prepare(file, recordSize, true, path)) return err;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return kAccessDenied;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return ErrorNumber(errno);
  file.fd = fd;
  return 0;
}

// Opens a new file beside `path` for the records that are to replace it. It is a dot
// file, so a directory search does not list it while it is written.
int OpenReplacing(File& file, int recordSize) {
  std::string path;
  if (int err = Prepare(file, recordSize, true, path)) return err;
  struct stat st;
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) return kAccessDenied;
    // A file that may not be written must not be replaced either, as Rewrite would refuse it.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return ErrorNumber(errno);
  }
  const size_t sep = path.find_last_of('/');
  const std::string dir = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
  static unsigned serial = 0;
  HoldEndingSignals();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string newPath = dir + ".neu-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    const int fd = open(newPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      const int err = ErrorNumber(errno);
      ReleaseEndingSignals();
      return err;
    }
    // The replacement keeps the permissions of the file it replaces.
    if (exists) fchmod(fd, st.st_mode & 07777);
    file.fd = fd;
    file.newPath = std::move(newPath);
    file.finalPath = path;
    return 0;
  }
  ReleaseEndingSignals();
  return kAccessDenied;
}

int ReadRecords(File& file, void* records, int count, int* got) {
  *got = 0;
  if (file.fd < 0) return kFileNotOpen;
  const int64_t want = RecordSize(file) * count;
  int64_t have = 0;
  auto* out = static_cast<char*>(records);
  while (have < want) {
    const ssize_t n = read(file.fd, out + have, static_cast<size_t>(want - have));
    if (n < 0) {
      if (errno == EINTR) continue;
      return kDiskReadError;
    }
    if (n == 0) break;
    have += n;
  }
  *got = static_cast<int>(have / RecordSize(file));
  // A partial record at the end is not delivered; step back over it.
  if (have % RecordSize(file) != 0) lseek(file.fd, -(have % RecordSize(file)), SEEK_CUR);
  return 0;
}

int WriteOne(File& file, const void* record) {
  if (file.fd < 0) return kFileNotOpen;
  const int64_t want = RecordSize(file);
  int64_t done = 0;
  const auto* in = static_cast<const char*>(record);
  while (done < want) {
    const ssize_t n = write(file.fd, in + done, static_cast<size_t>(want - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return kDiskWriteError;
    }
    if (n == 0) return kDiskWriteError;
    done += n;
  }
  return 0;
}

int SeekTo(File& file, int64_t record) {
  if (file.fd < 0) return kFileNotOpen;
  if (record < 0) return kRangeError;
  if (lseek(file.fd, static_cast<off_t>(record * RecordSize(file)), SEEK_SET) < 0)
    return kDiskReadError;
  return 0;
}

int AtEnd(File& file, bool* atEnd) {
  *atEnd = true;
  if (file.fd < 0) return kFileNotOpen;
  struct stat st;
  const off_t pos = lseek(file.fd, 0, SEEK_CUR);
  if (pos < 0 || fstat(file.fd, &st) != 0) return kDiskReadError;
  *atEnd = pos >= st.st_size;
  return 0;
}

int SizeOf(File& file, int64_t* records) {
  *records = 0;
  if (file.fd < 0) return kFileNotOpen;
  struct stat st;
  if (fstat(file.fd, &st) != 0) return kDiskReadError;
  *records = static_cast<int64_t>(st.st_size) / RecordSize(file);
  return 0;
}

// Puts a new file of RewriteReplacing in the old one's place: only once its bytes are on
// disk, so that a crash or a full disk leaves either the old file or the new one, whole.
int CloseReplacing(File& file) {
  if (fsync(file.fd) != 0) {
    Abandon(file);
    return kDiskWriteError;
  }
  const int rc = close(file.fd);
  file.fd = -1;
  if (rc != 0) {
    Abandon(file);
    return kDiskWriteError;
  }
  if (rename(file.newPath.c_str(), file.finalPath.c_str()) != 0) {
    const int err = ErrorNumber(errno);
    Abandon(file);
    return err;
  }
  ReplacementDone(file);
  // The rename itself reaches the disk with the directory. It has happened either way,
  // so a failure to flush the directory is not the save's failure.
  const size_t sep = file.finalPath.find_last_of('/');
  const std::string dir =
      sep == std::string::npos ? std::string(".") : file.finalPath.substr(0, sep);
  const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  file.finalPath.clear();
  return 0;
}

int CloseFd(File& file) {
  if (file.fd < 0) return kFileNotOpen;
  if (!file.newPath.empty()) return CloseReplacing(file);
  const int rc = close(file.fd);
  file.fd = -1;
  return rc == 0 ? 0 : kDiskWriteError;
}

}  // namespace

namespace {

// A file variable as the trace shows it: by the name it was given.
std::string FileArg(const File& file) {
  return file.name.empty() ? std::string("Datei") : "Datei " + trace::Text(file.name);
}

// A result with what an operation stored through a pointer: "0, *got = 1".
std::string ResultWith(int result, std::string_view name, std::string_view value) {
  return std::to_string(result) + ", *" + std::string(name) + " = " + std::string(value);
}

}  // namespace

int Reset(File& file, int recordSize, trace::Where where) {
  const int result = Noted(file, OpenForReading(file, recordSize));
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] {
      trace::Record(where, "Reset", {FileArg(file), recordSize}, std::to_string(result));
    });
  return result;
}

int Rewrite(File& file, int recordSize, trace::Where where) {
  const int result = Noted(file, OpenForWriting(file, recordSize));
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] {
      trace::Record(where, "Rewrite", {FileArg(file), recordSize}, std::to_string(result));
    });
  return result;
}

int RewriteReplacing(File& file, int recordSize, trace::Where where) {
  const int result = Noted(file, OpenReplacing(file, recordSize));
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] {
      trace::Record(where, "RewriteReplacing", {FileArg(file), recordSize}, std::to_string(result));
    });
  return result;
}

int FileSize(File& file, int64_t* records, trace::Where where) {
  const int result = Noted(file, SizeOf(file, records));
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] {
      trace::Record(where, "FileSize", {FileArg(file), std::string("&records")},
                    ResultWith(result, "records", std::to_string(*records)));
    });
  return result;
}

int ReadBlock(File& file, void* records, int count, int* got, trace::Where where) {
  const int result = Noted(file, ReadRecords(file, records, count, got));
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] {
      trace::Record(where, "ReadBlock",
                    {FileArg(file), std::string("Puffer"), count, std::string("&got")},
                    ResultWith(result, "got", std::to_string(*got)));
    });
  return result;
}

int ReadRecord(File& file, void* record, trace::Where where) {
  int got = 0;
  int result = ReadBlock(file, record, 1, &got);
  if (result == 0) result = Noted(file, got == 1 ? 0 : kDiskReadError);
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] {
      trace::Record(where, "ReadRecord", {FileArg(file), std::string("Puffer")},
                    std::to_string(result));
    });
  return result;
}

int WriteRecord(File& file, const void* record, trace::Where where) {
  const int result = Noted(file, WriteOne(file, record));
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] {
      trace::Record(where, "WriteRecord", {FileArg(file), std::string("Puffer")},
                    std::to_string(result));
    });
  return result;
}

int Seek(File& file, int64_t record, trace::Where where) {
  const int result = Noted(file, SeekTo(file, record));
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] {
      trace::Record(where, "Seek", {FileArg(file), record}, std::to_string(result));
    });
  return result;
}

int Eof(File& file, bool* atEnd, trace::Where where) {
  const int result = Noted(file, AtEnd(file, atEnd));
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] {
      trace::Record(where, "Eof", {FileArg(file), std::string("&atEnd")},
                    ResultWith(result, "atEnd", trace::Bool(*atEnd)));
    });
  return result;
}

int Close(File& file, trace::Where where) {
  const bool readOnly = file.IsOpen() && file.readOnly;
  const int result =
      Noted(file, CloseFd(file), readOnly ? kCloseAfterReadingFailed : std::string_view());
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where,
                [&] { trace::Record(where, "Close", {FileArg(file)}, std::to_string(result)); });
  return result;
}

void ResetFiles() {
  files = FilesState();
}

std::string LastFailedFileName(trace::Where where) {
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] {
      trace::Record(where, "LastFailedFileName", {}, trace::Text(files.lastFailed));
    });
  return files.lastFailed;
}

namespace {

void CheckResult(int result, const void* caller) {
  if (result != 0)
    RunErrorAt(result, caller, files.lastFailed,
               result == files.lastFailedResult ? files.lastFailedMeaning : std::string_view());
}

bool Matches(std::string_view pattern, std::string_view name) {
  // "*.*" stands for every name, also one without an extension, as it did on DOS.
  if (pattern == "*.*") return true;
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

int Next(SearchRec& rec) {
  if (rec.pending.empty()) return kNoMoreFiles;
  SearchEntry& next = rec.pending.back();
  rec.name = std::move(next.name);
  rec.size = next.size;
  rec.attr = next.attr;
  rec.pending.pop_back();
  return 0;
}

int Search(std::string_view pattern, uint8_t attrMask, SearchRec& rec) {
  rec.pending.clear();
  if (pattern.find_first_of("/\\") != std::string_view::npos) return kPathNotFound;
  const OpenDirectory d = OpenDir(".");
  if (!d) return kPathNotFound;
  std::vector<SearchEntry>& found = rec.pending;
  while (dirent* e = readdir(d.get())) {
    const std::string_view fsName = e->d_name;
    if (fsName == "." || fsName == "..") continue;
    std::string name;
    size_t bad = 0;
    if (!cp437::Utf8ToCp437(fsName, name, &bad)) continue;  // a name no PC program could type
    struct stat st;
    if (stat(e->d_name, &st) != 0) continue;
    uint8_t attr = 0;
    if (S_ISDIR(st.st_mode)) {
      attr = kAttrDirectory;
      if (!(attrMask & kAttrDirectory)) continue;
    } else if (S_ISREG(st.st_mode)) {
      attr = kAttrArchive;
    } else {
      continue;
    }
    if (fsName[0] == '.') {
      if (!(attrMask & kAttrHidden)) continue;
      attr |= kAttrHidden;
    }
    if (!Matches(pattern, name)) continue;
    found.push_back({name, static_cast<int64_t>(st.st_size), attr});
  }
  // Names come in the directory's own order, as the system lists them, unsorted; kept
  // backwards so that the next one is taken from the back.
  std::reverse(found.begin(), found.end());
  return Next(rec);
}

// The result of a search as the trace tells it: the name found with it.
std::string Found(int result, const SearchRec& rec) {
  return result == 0 ? "0, " + trace::Text(rec.name) : std::to_string(result);
}

// IoCheck while somebody watches: a result that ends the program is told with the end.
[[gnu::cold, gnu::noinline]] void IoCheckWatched(int result, const void* caller,
                                                 trace::Where where) {
  if (!trace::On(where)) return CheckResult(result, caller);
  trace::Call call(where, "IoCheck", {result});
  CheckResult(result, caller);
  call.Return();
}

}  // namespace

[[gnu::noinline]] void IoCheck(int result, trace::Where where) {
  const void* caller = __builtin_return_address(0);
  if (trace::Watching()) [[unlikely]]
    return IoCheckWatched(result, caller, where);
  CheckResult(result, caller);
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name, trace::Where where) {
  const bool matches = Matches(pattern, name);
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] {
      trace::Record(where, "MatchesDosPattern", {trace::Text(pattern), trace::Text(name)},
                    trace::Bool(matches));
    });
  return matches;
}

int FindFirst(std::string_view pattern, uint8_t attrMask, SearchRec& rec, trace::Where where) {
  const int result = Search(pattern, attrMask, rec);
  if (trace::Watching()) [[unlikely]]
    trace::Tell(where, [&] {
      trace::Record(where, "FindFirst", {trace::Text(pattern), attrMask, std::string("rec")},
                    Found(result, rec));
    });
  return result;
}

int FindNext(SearchRec& rec, trace::Where where) {
  const int result = Next(rec);
  if (trace::Watching()) [[unlikely]]
    trace::Tell(
        where, [&] { trace::Record(where, "FindNext", {std::string("rec")}, Found(result, rec)); });
  return result;
}

}  // namespace console
