#include "tools/tool_main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tools/menu_file.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test for the files the tools read and write.
class ToolMain : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tools_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  bool Exists(const std::string& name) const { return fs::exists(Path(name)); }

  fs::path dir_;
};

TEST_F(ToolMain, TextconvWritesCodePage437WithCrLf) {
  Write("in.txt", "Überschrift\n═══\nEnde");
  std::ostringstream err;
  EXPECT_EQ(TextconvMain({Path("in.txt"), Path("out.dok")}, err), 0);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(Read("out.dok"), "\232berschrift\r\n\xCD\xCD\xCD\r\nEnde");
}

TEST_F(ToolMain, TextconvRejectsAFaultWithFileAndLineAndLeavesNoOutput) {
  Write("in.txt", "eins\nzwei\ndrei €\n");
  Write("out.dok", "left from an earlier build");
  std::ostringstream err;
  EXPECT_EQ(TextconvMain({Path("in.txt"), Path("out.dok")}, err), 1);
  EXPECT_EQ(err.str().rfind(Path("in.txt") + ":3: U+20AC", 0), 0u) << err.str();
  EXPECT_FALSE(Exists("out.dok"));
}

TEST_F(ToolMain, TextconvFailsOnAMissingInputOrAWrongCommandLine) {
  std::ostringstream err;
  EXPECT_EQ(TextconvMain({Path("missing.txt"), Path("out.dok")}, err), 1);
  EXPECT_NE(err.str().find("missing.txt: cannot open"), std::string::npos) << err.str();
  EXPECT_FALSE(Exists("out.dok"));
  EXPECT_EQ(TextconvMain({Path("missing.txt")}, err), 2);
}

TEST_F(ToolMain, BalcCompilesAndDumpsAndTheFilesAgree) {
  Write("m.menu", "10 5 \" Öffnen \"\n10 7 \" Ende   \"\n");
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(BalcMain({"compile", Path("m.menu"), Path("m.bal")}, out, err), 0) << err.str();
  const std::string bal = Read("m.bal");
  ASSERT_EQ(bal.size(), kRecordSize);
  EXPECT_EQ(bal.substr(486, 10), std::string("\x08 \231ffnen \0", 10));

  ASSERT_EQ(BalcMain({"dump", Path("m.bal"), "-"}, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("10  5 \" Öffnen \"\n10  7 \" Ende   \"\n"), std::string::npos)
      << out.str();
  ASSERT_EQ(BalcMain({"dump", Path("m.bal"), Path("again.menu")}, out, err), 0) << err.str();
  EXPECT_EQ(Read("again.menu"), out.str());
  ASSERT_EQ(BalcMain({"compile", Path("again.menu"), Path("again.bal")}, out, err), 0);
  EXPECT_EQ(Read("again.bal"), bal);
}

TEST_F(ToolMain, BalcCompileRejectsBadInputWithFileAndLineAndLeavesNoOutput) {
  Write("bad.menu", "# Menü\n10 5 \"a\"\n10 30 \"b\"\n");
  Write("bad.bal", "old");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(BalcMain({"compile", Path("bad.menu"), Path("bad.bal")}, out, err), 1);
  EXPECT_EQ(err.str(), Path("bad.menu") + ":3: row 30 is outside 1..25\n");
  EXPECT_FALSE(Exists("bad.bal"));
}

TEST_F(ToolMain, BalcWarnsButCompiles) {
  Write("wide.menu", "75 3 \"0123456789\"\n");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(BalcMain({"compile", Path("wide.menu"), Path("wide.bal")}, out, err), 0);
  EXPECT_EQ(err.str().rfind(Path("wide.menu") + ":1: warning: entry 1 runs past column 80", 0), 0u)
      << err.str();
  EXPECT_TRUE(Exists("wide.bal"));
}

TEST_F(ToolMain, BalcDumpRejectsAPartialRecordAndWrongCommandLines) {
  Write("short.bal", std::string(100, 'x'));
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(BalcMain({"dump", Path("short.bal"), "-"}, out, err), 1);
  EXPECT_NE(err.str().find("100 bytes is not a whole number of 6966-byte records"),
            std::string::npos)
      << err.str();
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(BalcMain({"dump", Path("short.bal")}, out, err), 2);
  EXPECT_EQ(BalcMain({"decompile", Path("a"), Path("b")}, out, err), 2);
  EXPECT_EQ(BalcMain({}, out, err), 2);
}

}  // namespace
}  // namespace tools
