#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/files.h"
#include "console/program.h"
#include "masks/masks.h"
#include "terminal/scripted/scripted_terminal.h"

namespace masks {
namespace {

namespace fs = std::filesystem;

// A picture in which every cell of every row differs from its neighbours, row 25 included.
ScreenImage Pattern(int seed) {
  ScreenImage image;
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c)
      image.cells[r][c] = {static_cast<uint8_t>(r * 80 + c + seed),
                           static_cast<uint8_t>(r * 7 + c * 3 + seed)};
  return image;
}

// The file bytes of Pattern(seed): the cell of column c, row r at (r-1)*160 + (c-1)*2.
std::string PatternBytes(int seed) {
  std::string bytes(kMaskSize, '\0');
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      bytes[(r - 1) * 160 + (c - 1) * 2] = static_cast<char>((r - 1) * 80 + (c - 1) + seed);
      bytes[(r - 1) * 160 + (c - 1) * 2 + 1] = static_cast<char>((r - 1) * 7 + (c - 1) * 3 + seed);
    }
  return bytes;
}

bool Same(const ScreenImage& a, const ScreenImage& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void Put(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

std::string Get(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Whether the file holds exactly these bytes (compared as a whole, so that a failure does
// not print 4000 bytes).
bool Holds(const std::string& name, const std::string& bytes) {
  return Get(name) == bytes;
}

std::vector<std::string> Names(const fs::path& dir = ".") {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

int OpenFiles() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), {}));
}

// How a call ends: its runtime error, or code 0 when it returns.
console::ProgramEnd EndOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const console::ProgramEnd& end) {
    return end;
  }
  return {0, {}, {}};
}

class MaskFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::Start(term);
    CheckVideoMode();
  }
  scripted::ScriptedTerminal term;
  scripted::TestFolder folder;
};

TEST_F(MaskFilesTest, ScreenMemoryIsTheConsolesOwnScreen) {
  EXPECT_EQ(&ScreenMemory(), &console::Screen());
  console::GotoXY(3, 2);
  console::WriteChar('Q');
  EXPECT_EQ(ScreenMemory().cells[1][2].ch, 'Q');
}

TEST_F(MaskFilesTest, SavedScreenIsTheFourThousandBytesRowByRow) {
  ScreenMemory() = Pattern(0);
  SaveMask("bild.mas");
  EXPECT_TRUE(Holds("bild.mas", PatternBytes(0)));
  SaveMaskImage("bild2.mas", Pattern(5));
  EXPECT_TRUE(Holds("bild2.mas", PatternBytes(5)));
  EXPECT_TRUE(Same(ScreenMemory(), Pattern(0))) << "saving an image leaves the screen";
}

TEST_F(MaskFilesTest, LoadShowsEveryByteAndLeavesCursorAndAttribute) {
  Put("bild.mas", PatternBytes(1));
  console::TextAttr = 0x1E;
  console::GotoXY(17, 9);
  LoadMask("BILD.MAS");
  EXPECT_TRUE(Same(ScreenMemory(), Pattern(1)));
  EXPECT_EQ(ScreenMemory().cells[24][79].ch, static_cast<uint8_t>(24 * 80 + 79 + 1))
      << "the last cell of row 25 too";
  EXPECT_EQ(console::WhereX(), 17);
  EXPECT_EQ(console::WhereY(), 9);
  EXPECT_EQ(console::TextAttr, 0x1E);
}

TEST_F(MaskFilesTest, SaveThenLoadRestoresTheScreen) {
  ScreenMemory() = Pattern(2);
  SaveMask("rund.mas");
  console::ClearScreen();
  LoadMask("rund.mas");
  EXPECT_TRUE(Same(ScreenMemory(), Pattern(2)));
  ScreenImage image = Pattern(9);
  LoadMaskImage("rund.mas", image);
  EXPECT_TRUE(Same(image, Pattern(2)));
}

TEST_F(MaskFilesTest, LoadImageLeavesTheScreen) {
  Put("bild.mas", PatternBytes(3));
  ScreenMemory() = Pattern(4);
  console::GotoXY(2, 2);
  ScreenImage image{};
  LoadMaskImage("bild.mas", image);
  EXPECT_TRUE(Same(image, Pattern(3)));
  EXPECT_TRUE(Same(ScreenMemory(), Pattern(4)));
  EXPECT_EQ(console::WhereX(), 2);
}

TEST_F(MaskFilesTest, MaskThatCannotBeOpenedClearsTheWindowInTextAttr) {
  fs::create_directory("ordner.mas");
  for (const char* name : {"fehlt.mas", "ordner.mas", "", "../fehlt.mas"}) {
    ScreenMemory() = Pattern(0);
    console::SetWindow(11, 6, 30, 10);
    console::TextAttr = 0x4F;
    console::GotoXY(5, 4);
    LoadMask(name);
    EXPECT_EQ(console::WhereX(), 1) << name;
    EXPECT_EQ(console::WhereY(), 1) << name;
    EXPECT_EQ(ScreenMemory().cells[5][10].ch, ' ') << name;
    EXPECT_EQ(ScreenMemory().cells[9][29].attr, 0x4F) << name;
    EXPECT_EQ(ScreenMemory().cells[4][10].ch, Pattern(0).cells[4][10].ch)
        << name << ": outside the window nothing changes";
    console::SetWindow(1, 1, 80, 25);
  }
}

TEST_F(MaskFilesTest, ImageThatCannotBeOpenedStaysAsItWas) {
  ScreenMemory() = Pattern(6);
  ScreenImage image = Pattern(7);
  LoadMaskImage("fehlt.mas", image);
  EXPECT_TRUE(Same(image, Pattern(7)));
  EXPECT_TRUE(Same(ScreenMemory(), Pattern(6)));
}

// Only the length decides: a longer file gives its first 4000 bytes, a shorter one is a
// read error that names the file, with screen and image as they were and the file closed.
TEST_F(MaskFilesTest, FileLengthsOtherThanAMask) {
  struct Case {
    const char* what;
    std::string bytes;
    int error;
  } cases[] = {
      {"4000 bytes", PatternBytes(8), 0},
      {"4001 bytes", PatternBytes(8) + "Z", 0},
      {"3999 bytes", PatternBytes(8).substr(0, 3999), console::kDiskReadError},
      {"empty", "", console::kDiskReadError},
  };
  for (const Case& c : cases) {
    Put("test.mas", c.bytes);
    const int files = OpenFiles();
    ScreenMemory() = Pattern(0);
    const console::ProgramEnd end = EndOf([] { LoadMask("test.mas"); });
    EXPECT_EQ(end.code, c.error) << c.what;
    EXPECT_TRUE(Same(ScreenMemory(), c.error ? Pattern(0) : Pattern(8))) << c.what;
    if (c.error) {
      EXPECT_TRUE(end.report.starts_with("Runtime error 100 at ")) << c.what << end.report;
      EXPECT_NE(end.meaning.find("test.mas"), std::string::npos) << c.what << end.meaning;
    }
    ScreenImage image = Pattern(0);
    EXPECT_EQ(EndOf([&] { LoadMaskImage("test.mas", image); }).code, c.error) << c.what;
    EXPECT_TRUE(Same(image, c.error ? Pattern(0) : Pattern(8))) << c.what;
    EXPECT_EQ(OpenFiles(), files) << c.what;
  }
}

TEST_F(MaskFilesTest, SaveReplacesAnExistingMaskUnderItsOwnSpelling) {
  Put("bild.mas", PatternBytes(1));
  ScreenMemory() = Pattern(2);
  SaveMask("BILD.MAS");
  EXPECT_EQ(Names(), std::vector<std::string>{"bild.mas"});
  EXPECT_TRUE(Holds("bild.mas", PatternBytes(2)));
  SaveMaskImage("Bild.Mas", Pattern(3));
  EXPECT_EQ(Names(), std::vector<std::string>{"bild.mas"});
  EXPECT_TRUE(Holds("bild.mas", PatternBytes(3)));
}

// The program works in a folder "innen" beside a mask in the folder above it.
TEST_F(MaskFilesTest, NamesWithAPathSeparatorNeverLeaveTheCurrentDirectory) {
  fs::create_directory("innen");
  fs::create_directory("innen/sub");
  Put("aussen.mas", PatternBytes(1));
  fs::current_path("innen");
  for (const char* name : {"../aussen.mas", "sub/x.mas", "sub\\x.mas", "/tmp/x.mas"}) {
    EXPECT_EQ(EndOf([&] { SaveMask(name); }).code, console::kPathNotFound) << name;
    EXPECT_EQ(EndOf([&] { SaveMaskImage(name, Pattern(2)); }).code, console::kPathNotFound) << name;
  }
  EXPECT_TRUE(Holds("../aussen.mas", PatternBytes(1)));
  EXPECT_EQ(Names(), std::vector<std::string>{"sub"});
  EXPECT_TRUE(fs::is_empty("sub"));
  EXPECT_EQ(Names(".."), (std::vector<std::string>{"aussen.mas", "innen"}));
  ScreenMemory() = Pattern(0);
  LoadMask("../aussen.mas");
  EXPECT_EQ(ScreenMemory().cells[0][0].ch, ' ') << "the mask above is not shown";
}

// ---- A save that fails keeps the old mask ---------------------------------------------

// What a save over the old mask came to, as the child that tried it reports it in its
// exit code: the runtime error number when everything else held, else one of these.
constexpr int kOldMaskChanged = 250;
constexpr int kNewFileLeft = 251;
constexpr int kDescriptorLeft = 252;
constexpr int kOtherException = 253;
constexpr int kCannotSetUp = 254;

std::string OutcomeText(int outcome) {
  switch (outcome) {
    case kOldMaskChanged: return "the old mask was changed";
    case kNewFileLeft: return "a file was left beside the old mask";
    case kDescriptorLeft: return "a descriptor was left open";
    case kOtherException: return "something other than a runtime error was thrown";
    case kCannotSetUp: return "the failing condition could not be set up";
    default: return "runtime error " + std::to_string(outcome);
  }
}

// In the current directory, which holds the old mask "bild.mas" (and `others`): saves
// over it and checks that it stays byte for byte, with nothing left beside it.
int SaveOverOldMask(const std::vector<std::string>& others) {
  std::vector<std::string> names = others;
  names.push_back("bild.mas");
  std::sort(names.begin(), names.end());
  const int files = OpenFiles();
  int error = kOtherException;
  try {
    error = EndOf([] { SaveMaskImage("BILD.MAS", Pattern(2)); }).code;
  } catch (...) {
  }
  if (OpenFiles() != files) return kDescriptorLeft;
  if (!Holds("bild.mas", PatternBytes(1))) return kOldMaskChanged;
  if (Names() != names) return kNewFileLeft;
  return error;
}

// Runs `attempt` in a child process, so that what it changes (limits, user, mounts) ends
// with it; its exit code is the outcome. Nothing but the exit code leaves the child.
int InChild(const std::function<int()>& attempt) {
  const pid_t child = fork();
  if (child < 0) return kCannotSetUp;
  if (child == 0) {
    int result = kOtherException;
    try {
      result = attempt();
    } catch (...) {
    }
    _exit(result);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return kOtherException;
  return WEXITSTATUS(status);
}

TEST_F(MaskFilesTest, SaveBeyondTheFileSizeLimitKeepsTheOldMask) {
  Put("bild.mas", PatternBytes(1));
  const int outcome = InChild([] {
    // The limit binds root too; the ignored signal turns the excess into a failed write.
    const rlimit limit{3000, 3000};
    if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0)
      return kCannotSetUp;
    return SaveOverOldMask({});
  });
  EXPECT_EQ(outcome, console::kDiskWriteError) << OutcomeText(outcome);
  EXPECT_TRUE(Holds("bild.mas", PatternBytes(1)));
  EXPECT_EQ(Names(), std::vector<std::string>{"bild.mas"});
}

// The mask itself may be written, its folder not: truncating in place would work, a
// replacement cannot be made, so the save fails as access denied and the mask stays.
TEST_F(MaskFilesTest, SaveInAReadOnlyFolderKeepsTheOldMask) {
  fs::create_directory("nurlesen");
  Put("nurlesen/bild.mas", PatternBytes(1));
  fs::permissions("nurlesen/bild.mas", fs::perms::all);
  fs::permissions("nurlesen", fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  // For the child without privileges to reach the folder.
  fs::permissions(folder.path, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  const int outcome = InChild([] {
    if (geteuid() == 0) {
      constexpr uid_t kNobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 ||
          geteuid() != kNobody)
        return kCannotSetUp;
    }
    if (chdir("nurlesen") != 0) return kCannotSetUp;
    return SaveOverOldMask({});
  });
  EXPECT_EQ(outcome, console::kAccessDenied) << OutcomeText(outcome);
  EXPECT_TRUE(Holds("nurlesen/bild.mas", PatternBytes(1)));
  EXPECT_EQ(Names("nurlesen"), std::vector<std::string>{"bild.mas"});
  fs::permissions("nurlesen", fs::perms::owner_all);
}

// Maps the child's user to root of a new user namespace, where it may mount.
bool EnterOwnNamespace() {
  if (unshare(CLONE_NEWNS) == 0) return true;  // privileged already
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  auto write = [](const char* path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.flush();
    return static_cast<bool>(out);
  };
  return write("/proc/self/setgroups", "deny") &&
         write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

// A small file system of its own in a child, filled up but for the old mask.
TEST_F(MaskFilesTest, SaveOnAFullDiskKeepsTheOldMask) {
  fs::create_directory("voll");
  const int outcome = InChild([] {
    // Private, so that the mount never shows outside the child.
    if (!EnterOwnNamespace() || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "voll", "tmpfs", 0, "size=16k") != 0 || chdir("voll") != 0)
      return kCannotSetUp;
    Put("bild.mas", PatternBytes(1));
    if (!Holds("bild.mas", PatternBytes(1))) return kCannotSetUp;
    {
      const int fd = open("fuellung", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) return kCannotSetUp;
      const std::string block(512, 'f');
      while (write(fd, block.data(), block.size()) > 0) {
      }
      close(fd);
    }
    return SaveOverOldMask({"fuellung"});
  });
  if (outcome == kCannotSetUp) GTEST_SKIP() << "no file system of its own can be mounted here";
  EXPECT_EQ(outcome, console::kDiskWriteError) << OutcomeText(outcome);
  EXPECT_TRUE(fs::is_empty("voll")) << "the mount stayed in the child";
}

// ---- The start step -------------------------------------------------------------------------

// Whether the body went on past CheckVideoMode.
bool bodyRan = false;

void Body() {
  console::WriteLine("vorher");
  MaskName = "alt.mas";
  CheckVideoMode();
  bodyRan = true;
  EXPECT_EQ(MaskName, "") << "the start step resets the library's state";
}

// A refused screen gets the two lines of the refusal and, below them, the size the
// program needs and the size the terminal has, in the words of the small window's hint.
TEST(CheckVideoModeTest, AcceptsColourAndMonochromeRefusesAnUnusableScreen) {
  struct Case {
    const char* what;
    int columns, rows;
    bool monochrome;
    const char* sizeLine;  // nullptr: the program runs
  } cases[] = {
      {"colour 80x25, mode 3", 80, 25, false, nullptr},
      {"monochrome, mode 7", 80, 25, true, nullptr},
      {"larger terminal", 132, 50, false, nullptr},
      {"79 columns", 79, 25, false, "Fenster zu klein: 80x25 nötig, 79x25 vorhanden"},
      {"24 rows, monochrome", 80, 24, true, "Fenster zu klein: 80x25 nötig, 80x24 vorhanden"},
      {"narrow but tall", 60, 30, false, "Fenster zu klein: 80x25 nötig, 60x30 vorhanden"},
      {"wide but low", 200, 10, false, "Fenster zu klein: 80x25 nötig, 200x10 vorhanden"},
  };
  for (const Case& c : cases) {
    scripted::ScriptedTerminal term;
    term.columns = c.columns;
    term.rows = c.rows;
    term.monochrome = c.monochrome;
    bodyRan = false;
    const bool runs = c.sizeLine == nullptr;
    console::ProgramEnd end{-1, {}, {}};
    EXPECT_EQ(console::RunProgram(term, Body, "", &end), 0) << c.what;
    EXPECT_EQ(end.report, "") << c.what;
    EXPECT_EQ(bodyRan, runs) << c.what;
    const std::string expected = runs ? "vorher\n"
                                      : "vorher\nDieses Programm läuft nicht in dem zur Zeit\n"
                                        "eingestellten Bildschirm-Modus!\n" +
                                            std::string(c.sizeLine) + "\n";
    EXPECT_EQ(scripted::ScreenText(term.lastPresented),
              expected + std::string(runs ? 24 : 21, '\n'))
        << c.what;
    if (!runs) {
      EXPECT_EQ(term.lastCol, 0) << c.what << ": the cursor at the start of the next row";
      EXPECT_EQ(term.lastRow, 4) << c.what;
    }
  }
}

}  // namespace
}  // namespace masks
