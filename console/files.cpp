// Files and directory search on POSIX, with the PC's names and error numbers.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/console.h"
#include "console/cp437.h"

namespace console {

namespace {

int ErrorNumber(int err) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return 4;  // too many open files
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

// Splits a code page 437 name into folder and base name. Only the current directory is
// reachable, and for reading the program's own directory; anything else is a missing path.
int Locate(std::string_view name, bool forWriting, Location& loc) {
  std::string_view base = name;
  std::string dir;
  const size_t sep = name.find_last_of("/\\");
  if (sep != std::string_view::npos) {
    if (forWriting) return kPathNotFound;
    const std::string programDir = ProgramDirectory();
    if (programDir.empty() || name.substr(0, sep + 1) != programDir) return kPathNotFound;
    dir = programDir;
    base = name.substr(sep + 1);
  }
  if (base.empty() || base == "." || base == ".." || base.find('\0') != std::string_view::npos ||
      base.find_first_of(":") != std::string_view::npos)
    return kFileNotFound;
  loc.dir = dir;
  loc.name = Cp437ToUtf8Text(base);
  if (loc.name.find_first_of("\r\n\t") != std::string::npos) return kFileNotFound;
  return 0;
}

// The name of the existing file that matches loc.name without regard to case, preferring
// the exact spelling; unchanged when there is none.
void MatchExisting(Location& loc) {
  const std::string dirPath = loc.dir.empty() ? std::string(".") : loc.dir;
  struct stat st;
  if (lstat((loc.dir + loc.name).c_str(), &st) == 0) return;
  DIR* d = opendir(dirPath.c_str());
  if (!d) return;
  std::string found;
  while (dirent* e = readdir(d)) {
    if (SameIgnoringCase(e->d_name, loc.name)) {
      if (found.empty() || std::string_view(e->d_name) < found) found = e->d_name;
    }
  }
  closedir(d);
  if (!found.empty()) loc.name = found;
}

int64_t RecordSize(const File& f) {
  return f.recordSize > 0 ? f.recordSize : 1;
}

}  // namespace

void Assign(File& file, std::string_view name) {
  file.name.assign(name);
  file.fd = -1;
  file.recordSize = 1;
}

namespace {

// Closes what the file had open and finds the path its name stands for.
int Prepare(File& file, int recordSize, bool forWriting, std::string& path) {
  if (file.fd >= 0) close(file.fd);
  file.fd = -1;
  file.recordSize = recordSize;
  Location loc;
  if (int err = Locate(file.name, forWriting, loc)) return err;
  MatchExisting(loc);
  path = loc.dir + loc.name;
  return 0;
}

}  // namespace

int Reset(File& file, int recordSize) {
  std::string path;
  if (int err = Prepare(file, recordSize, false, path)) return err;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return ErrorNumber(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool isDir = S_ISDIR(st.st_mode);
    close(fd);
    return isDir ? kAccessDenied : kFileNotFound;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd = fd;
  return 0;
}

int Rewrite(File& file, int recordSize) {
  std::string path;
  if (int err = Prepare(file, recordSize, true, path)) return err;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return kAccessDenied;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return ErrorNumber(errno);
  file.fd = fd;
  return 0;
}

int ReadBlock(File& file, void* records, int count, int* got) {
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

int ReadRecord(File& file, void* record) {
  int got = 0;
  if (int err = ReadBlock(file, record, 1, &got)) return err;
  return got == 1 ? 0 : kDiskReadError;
}

int WriteRecord(File& file, const void* record) {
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

int Seek(File& file, int64_t record) {
  if (file.fd < 0) return kFileNotOpen;
  if (record < 0) return kRangeError;
  if (lseek(file.fd, static_cast<off_t>(record * RecordSize(file)), SEEK_SET) < 0)
    return kDiskReadError;
  return 0;
}

int Eof(File& file, bool* atEnd) {
  *atEnd = true;
  if (file.fd < 0) return kFileNotOpen;
  struct stat st;
  const off_t pos = lseek(file.fd, 0, SEEK_CUR);
  if (pos < 0 || fstat(file.fd, &st) != 0) return kDiskReadError;
  *atEnd = pos >= st.st_size;
  return 0;
}

int Close(File& file) {
  if (file.fd < 0) return kFileNotOpen;
  const int rc = close(file.fd);
  file.fd = -1;
  return rc == 0 ? 0 : kDiskWriteError;
}

void IoCheck(int result) {
  if (result != 0) RunError(result);
}

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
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

int FindFirst(std::string_view pattern, uint8_t attrMask, SearchRec& rec) {
  rec.pending.clear();
  rec.pendingSizes.clear();
  rec.pendingAttrs.clear();
  if (pattern.find_first_of("/\\") != std::string_view::npos) return kPathNotFound;
  DIR* d = opendir(".");
  if (!d) return kPathNotFound;
  struct Found {
    std::string name;
    int64_t size;
    uint8_t attr;
  };
  std::vector<Found> found;
  while (dirent* e = readdir(d)) {
    const std::string_view fsName = e->d_name;
    if (fsName == "." || fsName == "..") continue;
    std::string name;
    size_t bad = 0;
    if (!Utf8ToCp437(fsName, name, &bad)) continue;  // a name no PC program could type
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
    if (!MatchesDosPattern(pattern, name)) continue;
    found.push_back({name, static_cast<int64_t>(st.st_size), attr});
  }
  closedir(d);
  std::sort(found.begin(), found.end(),
            [](const Found& a, const Found& b) { return a.name > b.name; });
  for (auto& f : found) {
    rec.pending.push_back(std::move(f.name));
    rec.pendingSizes.push_back(f.size);
    rec.pendingAttrs.push_back(f.attr);
  }
  return FindNext(rec);
}

int FindNext(SearchRec& rec) {
  if (rec.pending.empty()) return kNoMoreFiles;
  rec.name = std::move(rec.pending.back());
  rec.size = rec.pendingSizes.back();
  rec.attr = rec.pendingAttrs.back();
  rec.pending.pop_back();
  rec.pendingSizes.pop_back();
  rec.pendingAttrs.pop_back();
  return 0;
}

}  // namespace console
