#include "console/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"

// fsync as the test wants it: the test binary is linked with --wrap=fsync, so every call
// of the file layer comes here.
namespace {
bool failFsync = false;
}
extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd) {
  if (failFsync) {
    errno = EIO;
    return -1;
  }
  return __real_fsync(fd);
}

namespace console {
namespace {

using scripted::RowText;
using scripted::ScriptedTerminal;

namespace fs = std::filesystem;

// Each test runs in a fresh empty current directory.
class FilesTest : public ::testing::Test {
 protected:
  // Start without a path clears the program path, which is one variable for the whole process;
  // otherwise the path set by one test would still be there for the next.
  void SetUp() override { Start(term_); }
  static void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string Get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  scripted::TestFolder folder;
  ScriptedTerminal term_;
};

// A program's start forgets what failed in a run before it, so no report of a later run
// names a file of an earlier one.
TEST_F(FilesTest, AFreshStartForgetsTheFileThatFailedLast) {
  File f;
  Assign(f, "fehlt.dat");
  ASSERT_EQ(Reset(f, 1), kFileNotFound);
  ASSERT_EQ(LastFailedFileName(), "fehlt.dat");
  Start(term_);
  EXPECT_EQ(LastFailedFileName(), "");
}

TEST_F(FilesTest, OpenMatchesNamesWithoutRegardToCase) {
  Put("bild_def.mas", "abc");
  File f;
  Assign(f, "BILD_DEF.MAS");
  ASSERT_EQ(Reset(f, 1), 0);
  char buf[3];
  // Records are one byte long here, so only buf[0] is filled; the other two stay unset, which is
  // why just the first character is compared.
  ASSERT_EQ(ReadRecord(f, buf), 0);
  EXPECT_EQ(std::string(buf, 3).substr(0, 1), "a");
  EXPECT_EQ(Close(f), 0);
}

TEST_F(FilesTest, OpenFailuresGiveThePcErrorNumbers) {
  fs::create_directory("ordner");
  Put("da.txt", "x");
  // A separator of either kind, / or \, gives kPathNotFound here, even for /etc/passwd, which
  // exists on a usual Linux system. Without a separator the name itself decides: the directory
  // ordner is kAccessDenied, while the empty name and .. count as not found.
  struct Case {
    const char* name;
    int error;
  } cases[] = {
      {"fehlt.txt", kFileNotFound}, {"ordner", kAccessDenied},
      {"../da.txt", kPathNotFound}, {"/etc/passwd", kPathNotFound},
      {"ordner/x", kPathNotFound},  {"sub\\da.txt", kPathNotFound},
      {"", kFileNotFound},          {"..", kFileNotFound},
  };
  for (const Case& c : cases) {
    File f;
    Assign(f, c.name);
    EXPECT_EQ(Reset(f, 1), c.error) << c.name;
  }
}

TEST_F(FilesTest, TheProgramsOwnDirectoryCanBeRead) {
  fs::create_directory("bin");
  Put("bin/hilfe.txt", "hi");
  Start(term_, (folder.path / "bin" / "prog").string());
  File f;
  Assign(f, ProgramDirectory() + "HILFE.TXT");
  EXPECT_EQ(Reset(f, 1), 0);
  Close(f);
  Assign(f, ProgramDirectory() + "../bin/hilfe.txt");
  EXPECT_EQ(Reset(f, 1), kPathNotFound) << "only the directory itself, nothing below or above";
  Assign(f, ProgramDirectory() + "neu.txt");
  EXPECT_EQ(Rewrite(f, 1), kPathNotFound) << "nothing is written outside the current directory";
  EXPECT_FALSE(fs::exists("bin/neu.txt"));
}

TEST_F(FilesTest, RewriteReplacesTheFileThatMatchesTheName) {
  Put("Maske.MAS", "old contents");
  File f;
  Assign(f, "maske.mas");
  // The record size of 4 makes the one WriteRecord below cover all of abcd. The old 12 bytes are
  // longer, so a file not emptied first would show its old tail.
  ASSERT_EQ(Rewrite(f, 4), 0);
  ASSERT_EQ(WriteRecord(f, "abcd"), 0);
  ASSERT_EQ(Close(f), 0);
  EXPECT_EQ(Get("Maske.MAS"), "abcd");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1)
      << "no second file beside the one replaced";
}

// The names in the current directory, dot files included, sorted.
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A name with DOS padding, the file it opens among kPaddingFiles ("" when none is found),
// and the file it creates ("" when it is no name at all).
struct PaddedName {
  const char* name;
  const char* file;
  const char* created;
};

// Files named after themselves, so the bytes read say which one opened. AB.PAS and .PAS
// are there to be found by mistake.
const char* const kPaddingFiles[] = {"FALTER.PAS", "A.B", "NAME", "A B.PAS", "AB.PAS", ".PAS"};

// Blanks are dropped at the end of the part before the dot and at the end of the name, so "A .B "
// becomes A.B. Leading and inner blanks belong to the name: " NAME" does not find NAME but can be
// created. With nothing left before the dot there is no name, and the existing .PAS must not be
// opened. A created file keeps the case assigned.
const PaddedName kPaddedNames[] = {
    {"FALTER  .PAS", "FALTER.PAS", "FALTER.PAS"},
    {"falter  .pas", "FALTER.PAS", "falter.pas"},
    {"FALTER.PAS  ", "FALTER.PAS", "FALTER.PAS"},
    {"A .B ", "A.B", "A.B"},
    {"NAME    ", "NAME", "NAME"},
    {"A B.PAS", "A B.PAS", "A B.PAS"},
    {"A B  .PAS", "A B.PAS", "A B.PAS"},
    {" NAME", "", " NAME"},
    {"A.B B", "", "A.B B"},
    {"   ", "", ""},
    {"     .PAS", "", ""},
};

TEST_F(FilesTest, BlanksPaddingADosNameAreDroppedForReading) {
  for (const char* name : kPaddingFiles) Put(name, name);
  for (const PaddedName& c : kPaddedNames) {
    File f;
    Assign(f, c.name);
    const int result = Reset(f, 1);
    if (*c.file == 0) {
      EXPECT_EQ(result, kFileNotFound) << '"' << c.name << '"';
      continue;
    }
    ASSERT_EQ(result, 0) << '"' << c.name << '"';
    std::string got(32, '\0');
    int n = 0;
    ASSERT_EQ(ReadBlock(f, got.data(), 32, &n), 0);
    EXPECT_EQ(got.substr(0, n), c.file) << '"' << c.name << '"';
    EXPECT_EQ(f.name, c.name) << "the variable keeps the name as assigned";
    Close(f);
  }
}

TEST_F(FilesTest, BlanksPaddingADosNameAreDroppedForWriting) {
  for (const PaddedName& c : kPaddedNames) {
    // Every case starts in an empty folder, so Names shows just what this Rewrite made; in a
    // shared one "falter  .pas" would match the FALTER.PAS of the case before and create nothing
    // of its own.
    fs::create_directory("w");
    fs::current_path("w");
    File f;
    Assign(f, c.name);
    const int result = Rewrite(f, 1);
    if (*c.created == 0) {
      EXPECT_EQ(result, kFileNotFound) << '"' << c.name << '"';
      EXPECT_EQ(Names(), std::vector<std::string>{}) << '"' << c.name << '"';
    } else {
      EXPECT_EQ(result, 0) << '"' << c.name << '"';
      Close(f);
      EXPECT_EQ(Names(), std::vector<std::string>{c.created}) << '"' << c.name << '"';
    }
    fs::current_path("..");
    fs::remove_all("w");
  }
}

TEST_F(FilesTest, PaddedNameReplacesTheFileItMatches) {
  Put("falter.pas", "old");
  File f;
  Assign(f, "FALTER  .PAS");
  ASSERT_EQ(RewriteReplacing(f, 3), 0);
  ASSERT_EQ(WriteRecord(f, "new"), 0);
  ASSERT_EQ(Close(f), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"falter.pas"});
  EXPECT_EQ(Get("falter.pas"), "new");
}

TEST_F(FilesTest, RewriteReplacingKeepsTheOldFileWholeUntilClose) {
  Put("bild.mas", "alter Inhalt");
  fs::permissions("bild.mas",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  File f;
  Assign(f, "BILD.MAS");
  ASSERT_EQ(RewriteReplacing(f, 4), 0);
  ASSERT_EQ(WriteRecord(f, "abcd"), 0);
  EXPECT_EQ(Get("bild.mas"), "alter Inhalt") << "written, not yet closed";
  SearchRec rec;
  ASSERT_EQ(FindFirst("*", kAttrArchive, rec), 0);
  EXPECT_EQ(rec.name, "bild.mas") << "the new file is not listed while it is written";
  EXPECT_EQ(FindNext(rec), kNoMoreFiles);
  ASSERT_EQ(Close(f), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"bild.mas"}) << "one file, the directory's spelling";
  EXPECT_EQ(Get("bild.mas"), "abcd");
  EXPECT_EQ(fs::status("bild.mas").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "the replacement keeps the old file's permissions";
  EXPECT_EQ(Close(f), kFileNotOpen);
}

// A replacement whose bytes cannot be brought to the disk is a write error: the old file
// stays byte for byte, and nothing of the new one is left beside it.
TEST_F(FilesTest, AFailingFsyncKeepsTheOldFileAndLeavesNothingBesideIt) {
  const std::string old(4000, '\xb1');
  Put("bild.mas", old);
  File f;
  Assign(f, "bild.mas");
  ASSERT_EQ(RewriteReplacing(f, 4000), 0);
  ASSERT_EQ(WriteRecord(f, std::string(4000, 'n').data()), 0);
  failFsync = true;
  const int result = Close(f);
  failFsync = false;
  EXPECT_EQ(result, kDiskWriteError);
  EXPECT_EQ(Get("bild.mas"), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"bild.mas"});
}

TEST_F(FilesTest, RewriteReplacingCreatesAMissingFileUnderItsName) {
  File f;
  Assign(f, "Neu.MAS");
  ASSERT_EQ(RewriteReplacing(f, 2), 0);
  ASSERT_EQ(WriteRecord(f, "xy"), 0);
  ASSERT_EQ(Close(f), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"Neu.MAS"});
  EXPECT_EQ(Get("Neu.MAS"), "xy");
}

// Every way of leaving the new file without a Close gives the descriptor back and
// removes the new file; the old one stays as it was.
TEST_F(FilesTest, ReplacementLeftWithoutCloseIsRemoved) {
  // Each leave function drops the open replacement in another way. Reset in "opened again"
  // succeeds because alt.dat still holds the old contents under its name; what it opens then goes
  // with f at the end of the block.
  struct Case {
    const char* what;
    void (*leave)(File&);
  } cases[] = {
      {"out of scope", [](File&) {}},
      {"assigned again", [](File& f) { Assign(f, "anders"); }},
      {"opened again", [](File& f) { EXPECT_EQ(Reset(f, 1), 0); }},
      {"moved over", [](File& f) { f = File(); }},
  };
  for (const Case& c : cases) {
    Put("alt.dat", "alt");
    // The listing holds the iterator's own descriptor as well, but in both counts, so the
    // comparison still holds. /proc makes this test specific to Linux.
    const auto before = std::distance(fs::directory_iterator("/proc/self/fd"), {});
    {
      File f;
      Assign(f, "alt.dat");
      ASSERT_EQ(RewriteReplacing(f, 3), 0) << c.what;
      ASSERT_EQ(WriteRecord(f, "neu"), 0) << c.what;
      c.leave(f);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator("/proc/self/fd"), {}), before) << c.what;
    EXPECT_EQ(Names(), std::vector<std::string>{"alt.dat"}) << c.what;
    EXPECT_EQ(Get("alt.dat"), "alt") << c.what;
  }
}

// A signal that ends the program (the terminal hanging up, Ctrl-C, SIGTERM) while a
// replacement is being written waits until the new file has taken the old one's place or
// is removed, so the folder never keeps a half-made file beside the old one. Tried in a
// child that the signal ends.
TEST_F(FilesTest, AnEndingSignalWaitsUntilTheReplacementIsInPlaceOrGone) {
  for (int sig : {SIGHUP, SIGINT, SIGTERM}) {
    for (bool closed : {true, false}) {
      SCOPED_TRACE(std::string(sigabbrev_np(sig)) + (closed ? ", closed" : ", left open"));
      Put("alt.dat", "alt");
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        signal(sig, SIG_DFL);
        {
          File f;
          Assign(f, "alt.dat");
          if (RewriteReplacing(f, 3) != 0 || WriteRecord(f, "neu") != 0) _exit(1);
          raise(sig);
          if (closed && Close(f) != 0) _exit(2);
        }
        _exit(3);  // the signal did not end it
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
      EXPECT_EQ(Names(), std::vector<std::string>{"alt.dat"});
      EXPECT_EQ(Get("alt.dat"), closed ? "neu" : "alt");
    }
  }
}

TEST_F(FilesTest, MovedReplacementIsFinishedByItsNewOwner) {
  File a;
  Assign(a, "ziel.dat");
  ASSERT_EQ(RewriteReplacing(a, 1), 0);
  File b = std::move(a);
  // The move left a without an open file, so this Close must fail and must not finish or remove
  // the replacement that b now owns; b is written only afterwards to prove it.
  EXPECT_EQ(Close(a), kFileNotOpen);
  ASSERT_EQ(WriteRecord(b, "z"), 0);
  ASSERT_EQ(Close(b), 0);
  EXPECT_EQ(Get("ziel.dat"), "z");
}

TEST_F(FilesTest, RewriteReplacingRefusesWhatRewriteRefuses) {
  fs::create_directory("ordner");
  struct Case {
    const char* name;
    int error;
  } cases[] = {
      {"ordner", kAccessDenied},
      {"../x.dat", kPathNotFound},
      {"ordner/x.dat", kPathNotFound},
      {"", kFileNotFound},
  };
  for (const Case& c : cases) {
    File f;
    Assign(f, c.name);
    EXPECT_EQ(RewriteReplacing(f, 1), c.error) << c.name;
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"ordner"});
  EXPECT_TRUE(fs::is_empty("ordner"));
  EXPECT_FALSE(fs::exists("../x.dat"));
}

// A directory that takes the name while the file is written: the rename is refused, the
// new file goes, and Close says so.
TEST_F(FilesTest, RefusedRenameIsTheClosesResult) {
  File f;
  Assign(f, "platz.dat");
  ASSERT_EQ(RewriteReplacing(f, 1), 0);
  ASSERT_EQ(WriteRecord(f, "p"), 0);
  // The directory has to come after RewriteReplacing, which would refuse the name with
  // kAccessDenied if it were already there.
  fs::create_directory("platz.dat");
  fs::create_directory("platz.dat/drin");  // a non-empty directory is never replaced
  EXPECT_NE(Close(f), 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"platz.dat"});
  EXPECT_TRUE(fs::is_directory("platz.dat"));
}

TEST_F(FilesTest, FileSizeCountsWholeRecords) {
  Put("zehn", std::string(10, 'x'));
  File f;
  Assign(f, "zehn");
  int64_t size = -1;
  EXPECT_EQ(FileSize(f, &size), kFileNotOpen);
  ASSERT_EQ(Reset(f, 1), 0);
  ASSERT_EQ(FileSize(f, &size), 0);
  EXPECT_EQ(size, 10);
  // Reset on a file that is already open opens it anew with the other record size: 10 bytes hold 2
  // records of 4, and the 2 bytes left over are not counted.
  ASSERT_EQ(Reset(f, 4), 0);
  ASSERT_EQ(FileSize(f, &size), 0);
  EXPECT_EQ(size, 2);
  Close(f);
}

TEST_F(FilesTest, ShortRecordIsADiskReadError) {
  Put("kurz.bin", std::string(10, 'x'));
  File f;
  Assign(f, "kurz.bin");
  ASSERT_EQ(Reset(f, 4), 0);
  char rec[4];
  EXPECT_EQ(ReadRecord(f, rec), 0);
  EXPECT_EQ(ReadRecord(f, rec), 0);
  bool atEnd = true;
  EXPECT_EQ(Eof(f, &atEnd), 0);
  EXPECT_FALSE(atEnd) << "two bytes are left";
  // Two reads took 8 of the 10 bytes; the last 2 do not fill a record of 4, so Eof is false and
  // yet the read fails.
  EXPECT_EQ(ReadRecord(f, rec), kDiskReadError);
  Close(f);
}

TEST_F(FilesTest, ReadBlockCountsWholeRecordsAndSeekMovesByRecords) {
  Put("daten", "0123456789");
  File f;
  Assign(f, "daten");
  ASSERT_EQ(Reset(f, 1), 0);
  ASSERT_EQ(Seek(f, 7), 0);
  char buf[16];
  int got = 0;
  // 16 records are asked for and 3 remain after position 7; a short block is a success with the
  // number in got, unlike ReadRecord's short record.
  ASSERT_EQ(ReadBlock(f, buf, 16, &got), 0);
  EXPECT_EQ(got, 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  bool atEnd = false;
  Eof(f, &atEnd);
  EXPECT_TRUE(atEnd);
  Close(f);
}

// Three records asked from a file of two and a half: the two whole ones come, the half
// one is not delivered and stays where it was, so the file is not at its end.
TEST_F(FilesTest, ABlockReadStopsBeforeAHalfRecord) {
  Put("daten", "aaaabbbbcc");
  File f;
  Assign(f, "daten");
  ASSERT_EQ(Reset(f, 4), 0);
  char buf[12] = {};
  int got = -1;
  ASSERT_EQ(ReadBlock(f, buf, 3, &got), 0);
  EXPECT_EQ(got, 2);
  EXPECT_EQ(std::string(buf, 8), "aaaabbbb");
  bool atEnd = true;
  ASSERT_EQ(Eof(f, &atEnd), 0);
  EXPECT_FALSE(atEnd) << "the half record is still there";
  ASSERT_EQ(ReadBlock(f, buf, 1, &got), 0);
  EXPECT_EQ(got, 0);
  Close(f);
}

TEST_F(FilesTest, OperationsOnAClosedFileSayNotOpen) {
  File f;
  Assign(f, "x");
  char b;
  int got;
  EXPECT_EQ(ReadRecord(f, &b), kFileNotOpen);
  EXPECT_EQ(ReadBlock(f, &b, 1, &got), kFileNotOpen);
  EXPECT_EQ(WriteRecord(f, &b), kFileNotOpen);
  EXPECT_EQ(Close(f), kFileNotOpen);
}

TEST_F(FilesTest, IoCheckTurnsAFailureIntoARuntimeError) {
  EXPECT_NO_THROW(IoCheck(0));
  try {
    IoCheck(kFileNotFound);
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 2);
    EXPECT_TRUE(end.report.starts_with("Runtime error 2 at ")) << end.report;
  }
}

// The German line names the file whose operation failed, as it was assigned.
TEST_F(FilesTest, IoCheckNamesTheFileThatFailed) {
  Put("kurz.dat", "abc");
  struct Case {
    const char* name;
    int recordSize;
    bool read;  // fail at the read of a record rather than at the open
    const char* meaning;
  } cases[] = {
      {"Fehlt.DAT", 1, false, "Die Datei Fehlt.DAT wurde nicht gefunden."},
      {"KURZ.dat", 10, true,
       "Die Datei KURZ.dat ließ sich nicht lesen; sie ist kürzer als erwartet oder\n"
       "beschädigt."},
  };
  for (const Case& c : cases) {
    File f;
    Assign(f, c.name);
    int result = Reset(f, c.recordSize);
    if (c.read) {
      ASSERT_EQ(result, 0) << c.name;
      char record[10];
      result = ReadRecord(f, record);
    }
    try {
      IoCheck(result);
      ADD_FAILURE() << c.name << ": no runtime error";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.meaning, c.meaning);
    }
  }
}

// A close that fails is error 101 whatever the file was opened for, but its line tells
// what happened: a file that was only read had nothing to write. The descriptor is closed
// behind the variable's back, so its own close fails.
TEST_F(FilesTest, AFailedCloseSaysWhetherTheFileWasOnlyRead) {
  Put("gelesen.dat", "abc");
  struct Case {
    const char* name;
    int (*open)(File&, int);
    const char* meaning;
  } cases[] = {
      {"gelesen.dat", [](File& f, int size) { return Reset(f, size); },
       "Die Datei gelesen.dat ließ sich nach dem Lesen nicht schließen."},
      {"neu.dat", [](File& f, int size) { return Rewrite(f, size); },
       "Die Datei neu.dat ließ sich nicht schreiben: Der Datenträger ist voll oder\n"
       "schreibgeschützt."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    File f;
    Assign(f, c.name);
    ASSERT_EQ(c.open(f, 1), 0);
    ASSERT_EQ(close(f.fd), 0);
    const int result = Close(f);
    EXPECT_EQ(result, kDiskWriteError);
    try {
      IoCheck(result);
      ADD_FAILURE() << "no runtime error";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.meaning, c.meaning);
    }
  }
  // The close's own line belongs to its failure: another one later has its number's.
  File f;
  Assign(f, "fehlt.dat");
  try {
    IoCheck(Reset(f, 1));
    ADD_FAILURE() << "no runtime error";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.meaning, "Die Datei fehlt.dat wurde nicht gefunden.");
  }
}

TEST(DosPatternTest, MatchesAsDosDidWithoutRegardToCase) {
  // "*.*" also takes README, which has no dot, while "*.mas" needs its dot and so refuses mas; ?
  // does not stretch over two characters.
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.mas", "x.mas", true},     {"*.mas", "BILD_DEF.MAS", true}, {"*.mas", "x.mass", false},
      {"*.mas", "mas", false},      {"*.*", "README", true},         {"a?.txt", "ab.txt", true},
      {"a?.txt", "abc.txt", false}, {"*", "anything.x", true},       {"x.mas", "X.Mas", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesDosPattern(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST_F(FilesTest, FindFirstListsMatchingRegularFilesOnly) {
  Put("b.mas", std::string(4000, ' '));
  Put("A.MAS", "x");
  // This file and the directory ordner.mas both fit the pattern, but the search leaves out dot
  // files and directories.
  Put(".versteckt.mas", "x");
  Put("text.dok", "x");
  fs::create_directory("ordner.mas");
  SearchRec rec;
  std::vector<std::string> names;
  for (int rc = FindFirst("*.mas", kAttrArchive, rec); rc == 0; rc = FindNext(rec)) {
    names.push_back(rec.name);
    if (rec.name == "b.mas") {
      EXPECT_EQ(rec.size, 4000);
    }
  }
  // In the directory's own order, unsorted.
  std::vector<std::string> inDirectoryOrder;
  // The expected list is read from the directory itself, since its order is up to the file system;
  // nothing may be created or removed between the two passes.
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().filename() == "A.MAS" || e.path().filename() == "b.mas")
      inDirectoryOrder.push_back(e.path().filename().string());
  EXPECT_EQ(names, inDirectoryOrder);
  EXPECT_EQ(FindFirst("*.xyz", kAttrArchive, rec), kNoMoreFiles);
}

}  // namespace
}  // namespace console
