#include "console/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "console/console.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"

namespace console {
namespace {

using scripted::RowText;
using scripted::ScriptedTerminal;

namespace fs = std::filesystem;

// Each test runs in a fresh empty current directory.
class FilesTest : public ::testing::Test {
 protected:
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

TEST_F(FilesTest, OpenMatchesNamesWithoutRegardToCase) {
  Put("bild_def.mas", "abc");
  File f;
  Assign(f, "BILD_DEF.MAS");
  ASSERT_EQ(Reset(f, 1), 0);
  char buf[3];
  ASSERT_EQ(ReadRecord(f, buf), 0);
  EXPECT_EQ(std::string(buf, 3).substr(0, 1), "a");
  EXPECT_EQ(Close(f), 0);
}

TEST_F(FilesTest, OpenFailuresGiveThePcErrorNumbers) {
  fs::create_directory("ordner");
  Put("da.txt", "x");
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
  ASSERT_EQ(Rewrite(f, 4), 0);
  ASSERT_EQ(WriteRecord(f, "abcd"), 0);
  ASSERT_EQ(Close(f), 0);
  EXPECT_EQ(Get("Maske.MAS"), "abcd");
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1)
      << "no second file beside the one replaced";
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
  ASSERT_EQ(ReadBlock(f, buf, 16, &got), 0);
  EXPECT_EQ(got, 3);
  EXPECT_EQ(std::string(buf, 3), "789");
  bool atEnd = false;
  Eof(f, &atEnd);
  EXPECT_TRUE(atEnd);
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
       "Die Datei KURZ.dat ließ sich nicht lesen: sie ist kürzer als erwartet oder beschädigt."},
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

TEST(DosPatternTest, MatchesAsDosDidWithoutRegardToCase) {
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
  EXPECT_EQ(names, (std::vector<std::string>{"A.MAS", "b.mas"}));
  EXPECT_EQ(FindFirst("*.xyz", kAttrArchive, rec), kNoMoreFiles);
}

}  // namespace
}  // namespace console
