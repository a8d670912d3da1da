// Saving the workshop's paintings: the check that keeps a mask from replacing a file that
// is no mask, and the rescue file that keeps a picture whose save failed.
#include "programs/pinsel/saving.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "console/files.h"
#include "console/program.h"
#include "cp437/cp437.h"
#include "masks/masks.h"

namespace pinsel {

namespace {

// The line under a failed save's report when the picture was kept (UTF-8; @ the rescue
// file).
constexpr std::string_view kRescued = "Das gemalte Bild ist in dieser Datei gesichert: @";

constexpr std::string_view kRescueExtension = ".mas";
// Enough of a name to know it by; a long one would not fit a file name with the time.
constexpr size_t kMaxRescueBase = 64;
// Rescues of one mask within one second are told apart by a number after the time.
constexpr int kMaxRescueTries = 100;

#ifndef __EMSCRIPTEN__
constexpr std::string_view kSuiteFolder = "textmodus-kurs";

// Makes the folder and those above it that are missing, private to the user as a state
// folder is to be (the mode set again, as the umask may have taken bits away). True when
// the folder is there.
bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (!part.empty() && mkdir(part.c_str(), 0700) == 0) chmod(part.c_str(), 0700);
    if (slash == std::string::npos) break;
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
#endif

// The folder the rescue goes into, ending in "/", or "" for the current directory; false
// when there is none to be had.
bool RescueFolder(std::string& folder) {
#ifdef __EMSCRIPTEN__
  folder.clear();
  return true;
#else
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return false;
    base = std::string(home) + "/.local/state";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  folder = base + "/" + std::string(kSuiteFolder);
  if (!MakeFolders(folder)) return false;
  folder += "/";
  return true;
#endif
}

// Writes the bytes to a file that must not be there yet; a file that cannot be written
// whole is removed again.
bool WriteNewFile(const std::string& path, const uint8_t* bytes, size_t size, bool& existed) {
  existed = false;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    existed = errno == EEXIST;
    return false;
  }
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool whole = done == size && fsync(fd) == 0;
  if (close(fd) != 0 || !whole) {
    unlink(path.c_str());
    return false;
  }
  return true;
}

// The screen in the mask file's layout: row by row, each cell its character, then its
// attribute.
void ScreenBytes(uint8_t (&bytes)[masks::kMaskSize]) {
  const console::ScreenImage& screen = masks::ScreenMemory();
  size_t i = 0;
  for (const auto& row : screen.cells)
    for (const auto& cell : row) {
      bytes[i++] = cell.ch;
      bytes[i++] = cell.attr;
    }
}

// A path of the file system (UTF-8) as code page 437, for the runtime error's line; a
// character that code page 437 lacks shows as "?".
std::string PathAsCp437(std::string_view path) {
  std::string out;
  for (size_t i = 0; i < path.size();) {
    char32_t u = 0;
    const size_t n = cp437::DecodeUtf8(path, i, &u);
    const std::optional<uint8_t> b = n > 0 ? cp437::UnicodeToCp437(u) : std::nullopt;
    out += b ? static_cast<char>(*b) : '?';
    i += n > 0 ? n : 1;
  }
  return out;
}

// Writes the screen into a new rescue file for the mask `name`; `where` is the file's
// path, as the file system spells it. False when no rescue file could be written.
bool Rescue(const std::string& name, std::string& where) {
  std::string folder;
  if (!RescueFolder(folder)) return false;
  uint8_t bytes[masks::kMaskSize];
  ScreenBytes(bytes);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::string file = RescueFileName(name, local);
  const std::string stem = file.substr(0, file.size() - kRescueExtension.size());
  for (int attempt = 1; attempt <= kMaxRescueTries; ++attempt) {
    if (attempt > 1) file = stem + "-" + std::to_string(attempt) + std::string(kRescueExtension);
    bool existed = false;
    if (WriteNewFile(folder + file, bytes, sizeof bytes, existed)) {
      where = folder + file;
      return true;
    }
    if (!existed) return false;
  }
  return false;
}

}  // namespace

bool MayBecomeMask(const std::string& name) {
  console::File file;
  console::Assign(file, name);
  const int result = console::Reset(file, 1);
  // Nothing of that name (or no name a file can have, which the save then reports).
  if (result == console::kFileNotFound || result == console::kPathNotFound) return true;
  // A folder, or a file that may not even be read: not known to be a mask.
  if (result != 0) return false;
  int64_t size = 0;
  console::IoCheck(console::FileSize(file, &size));
  return size == masks::kMaskSize;
}

// Said under a name question when the name is that of a file a mask must not replace.
constexpr std::string_view kNotAMask =
    "Diese Datei ist keine Bildschirm-Datei und wird nicht \x81"
    "berschrieben!";

void RefuseName(int questionRow) {
  console::GotoXY(1, questionRow < console::kRows ? questionRow + 1 : questionRow - 1);
  console::WriteText(kNotAMask);
  console::ClearEol();
}

void SaveMaskRescuing(const std::string& name) {
  try {
    masks::SaveMask(name);
  } catch (const console::ProgramEnd& end) {
    if (end.report.empty()) throw;  // no runtime error: nothing failed
    std::string where;
    bool rescued = false;
    try {
      rescued = Rescue(name, where);
    } catch (const std::bad_alloc&) {
      // The heap has run out as well: the save's own end is told.
    }
    if (!rescued) throw;
    console::RunError(end, kRescued, PathAsCp437(where));
  }
}

std::string RescueFileName(const std::string& name, const std::tm& t) {
  std::string_view base = name;
  const size_t point = base.rfind('.');
  if (point != std::string_view::npos && point > 0) base = base.substr(0, point);
  std::string safe;
  for (const char c : base) {
    const auto b = static_cast<uint8_t>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '_' || (b == '.' && !safe.empty()))
      safe += c;
    else if (b == 0x81)
      safe += "ue";
    else if (b == 0x84)
      safe += "ae";
    else if (b == 0x94)
      safe += "oe";
    else
      safe += '_';
    if (safe.size() >= kMaxRescueBase) break;
  }
  if (safe.empty()) safe = "maske";
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "-%Y%m%d-%H%M%S", &t);
  return safe + stamp + std::string(kRescueExtension);
}

}  // namespace pinsel
