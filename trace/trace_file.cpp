#include "trace/trace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "trace/trace.h"

namespace trace {

namespace {

// The device of /dev/tty, which is always the opening process's own terminal.
constexpr unsigned kTtyMajor = 5;
constexpr unsigned kTtyMinor = 0;

bool IsOwnTerminal(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  if (st.st_rdev == makedev(kTtyMajor, kTtyMinor)) return true;
  for (int own : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat o;
    if (isatty(own) && fstat(own, &o) == 0 && S_ISCHR(o.st_mode) && o.st_rdev == st.st_rdev)
      return true;
  }
  return false;
}

// Writes the whole line; false when the file takes no more.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void WriteEvent(const Event& event, void* context) {
  const int fd = *static_cast<const int*>(context);
  std::string line = Line(event);
  line += '\n';
  // A file that takes no more (a full disk, a pipe whose reader has gone) ends the trace,
  // never the program.
  if (!WriteAll(fd, line)) Watch(nullptr);
}

}  // namespace

TraceFile::~TraceFile() {
  if (fd < 0) return;
  Watch(nullptr);
  close(fd);
}

int OpenTraceFile(TraceFile& file, const char* path) {
  // Without O_NONBLOCK a pipe that nobody reads would hold the program before it starts.
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) return errno;
  if (IsOwnTerminal(fd)) {
    close(fd);
    return kOwnTerminal;
  }
  // From here on a slow reader slows the program down instead of losing lines.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  file.fd = fd;
  Watch(WriteEvent, &file.fd);
  return 0;
}

std::string_view WhyNotWritable(int error) {
  switch (error) {
    case kOwnTerminal:
      return "Das ist das Terminal des Programms selbst; die Spur würde sein Bild "
             "zerstören.";
    case ENOENT: return "Den Ordner gibt es nicht.";
    case ENOTDIR: return "Ein Teil des Pfades ist kein Ordner.";
    case EISDIR: return "Das ist ein Ordner.";
    case EACCES:
    case EPERM: return "Der Zugriff wurde verweigert.";
    case EROFS: return "Der Datenträger ist schreibgeschützt.";
    case ENOSPC:
    case EDQUOT: return "Der Datenträger ist voll.";
    case ENXIO: return "Aus dieser Pipe liest niemand.";
    case ENAMETOOLONG: return "Der Name ist zu lang.";
    case ELOOP: return "Der Pfad hat zu viele symbolische Verknüpfungen.";
    case ETXTBSY: return "Die Datei ist ein laufendes Programm.";
    default: return "Das System verweigert es.";
  }
}

}  // namespace trace
