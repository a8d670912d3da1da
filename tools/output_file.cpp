/*
 * Puts a tool's finished bytes under a path and clears away outdated output. WriteOutputFile first
 * asks what the path names: an existing non-regular target is opened and written directly, while
 * the rest takes the steps temporary file, sync, permissions, close, rename. Both routes write
 * through WriteAllTo and report through Failed.
 */
#include "tools/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace tools {

namespace {

bool WriteAllTo(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns 0 sets no errno, so EIO gives Failed a reason to print.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool Failed(const std::string& path, int error, std::ostream& err) {
  err << path << ": cannot write: " << std::strerror(error) << "\n";
  return false;
}

}  // namespace

bool WriteOutputFile(const std::string& path, const std::string& bytes, std::ostream& err) {
  // Beyond a file-size limit a write then fails with EFBIG instead of ending the tool.
  std::signal(SIGXFSZ, SIG_IGN);
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return Failed(path, errno, err);
    const bool ok = WriteAllTo(fd, bytes);
    // Kept before close, which may overwrite errno.
    const int error = errno;
    if (close(fd) != 0 && ok) return Failed(path, errno, err);
    return ok ? true : Failed(path, error, err);
  }
  // Beside the target means on the same file system, which rename needs.
  std::string temp = path + ".neu-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return Failed(path, errno, err);
  bool ok = WriteAllTo(fd, bytes) && fsync(fd) == 0;
  int error = errno;
  // The new file gets the old one's permissions, or those a new file gets.
  if (ok) {
    mode_t mode = 0;
    if (stat(path.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
    } else {
      // umask can only be read by setting it, so it is put back at once; 022 gives mode 0644.
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    return Failed(path, error, err);
  }
  return true;
}

void RemoveStaleOutput(const std::string& path) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link stays.
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
}

}  // namespace tools
