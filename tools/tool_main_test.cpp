/*
 * Runs textconv, balc and maskconv through their entry functions on real files and checks exit
 * code, messages and what is left on disk. The ToolMain fixture supplies a folder for each test
 * and helpers that write and read files by short name. Most tests put an old file under the output
 * name or compile a dump again, to show that a fault leaves no stale output and that a round trip
 * keeps the bytes. Two tests provoke write failures with the operating system's help: a file-size
 * limit in a child process and a device node.
 */
#include "tools/tool_main.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "tools/mask_file.h"
#include "tools/menu_file.h"

namespace tools {
namespace {

namespace fs = std::filesystem;

// A fresh folder per test for the files the tools read and write.
class ToolMain : public ::testing::Test {
 protected:
  // Process id and test name together keep tests apart that run in parallel. The folder is removed
  // first because a process with the same id may have died earlier without reaching TearDown.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tools_test_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  // Binary mode stores the bytes as given, so tests control the line ends themselves. An existing
  // file is replaced, and the file is closed when the statement ends, before a tool opens it.
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  // A missing file reads as an empty string, so use Exists where the difference matters.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  bool Exists(const std::string& name) const { return fs::exists(Path(name)); }

  fs::path dir_;
};

// Ü becomes byte 154, written in octal as \232: an octal escape ends after three digits, while a
// hex one would swallow the b that follows. The last line has no line end in the input and gets
// none in the output.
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
  // rfind with position 0 can match only at the very start, so this tests a prefix: the message
  // has to open with path, line and code point.
  EXPECT_EQ(err.str().rfind(Path("in.txt") + ":3: U+20AC", 0), 0u) << err.str();
  EXPECT_FALSE(Exists("out.dok"));
}

// The names in the folder, sorted.
std::vector<std::string> Names(const fs::path& dir) {
  // Sorted because a directory iterator promises no order, and the lists are compared before and
  // after a run.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Under a file-size limit the output cannot be written: each tool says so and ends with 1,
// not killed by the limit's signal, and leaves neither a part of its output nor what an
// earlier run wrote under the name replaced by a part.
TEST_F(ToolMain, UnderAFileSizeLimitEachToolEndsWithOneAndLeavesNoPartOfItsOutput) {
  // The text must convert to more than the 100 bytes allowed below: 200 lines with CR LF come to
  // 2090 bytes. The other two outputs are larger by nature, with menu records of 6966 bytes and
  // masks of 4000.
  std::string text;
  for (int i = 0; i < 200; ++i) text += "Zeile " + std::to_string(i) + "\n";
  Write("in.txt", text);
  Write("in.menu", "10 5 \" Eins \"\n");
  Write("in.mastext", DumpMaskText(std::string(kMaskSize, '\0')));
  struct Case {
    const char* tool;
    std::function<int(std::ostream&)> run;
    const char* output;
  } cases[] = {
      {"textconv",
       [&](std::ostream& err) {
         return TextconvMain({Path("in.txt"), Path("a.dok")}, err);
       },
       "a.dok"},
      {"balc",
       [&](std::ostream& err) {
         std::ostringstream out;
         return BalcMain({"compile", Path("in.menu"), Path("a.bal")}, out, err);
       },
       "a.bal"},
      {"maskconv",
       [&](std::ostream& err) {
         std::ostringstream out;
         return MaskconvMain({"compile", Path("in.mastext"), Path("a.mas")}, out, err);
       },
       "a.mas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    // The first round has no output beforehand and must leave none; the second has one and must
    // keep it unchanged.
    for (bool earlier : {false, true}) {
      if (earlier) Write(c.output, "earlier");
      // Taken after the earlier output is written, so the list includes it and any additional name
      // afterwards is a leftover of the tool.
      const std::vector<std::string> before = Names(dir_);
      // The limit is set in a child because it holds for the whole process, and an unprivileged
      // process cannot raise its hard limit again. Later tests in the parent would run into it.
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        const rlimit limit = {100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::ostringstream err;
        // _exit hands the tool's result to the parent without running exit handlers or flushing
        // buffers copied from the parent, which could print test output twice.
        _exit(c.run(err));
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      // Writing past the limit raises SIGXFSZ, which ends a process by default. A normal exit
      // shows that the tool got to report the failure itself.
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_EQ(Names(dir_), before) << "nothing left beside, nothing lost";
      if (earlier) {
        EXPECT_EQ(Read(c.output), "earlier");
      }
      // In the first round there is nothing to remove; fs::remove then returns false and does not
      // throw.
      fs::remove(Path(c.output));
    }
  }
}

// An output name that stands for something other than a regular file (here a device
// that is always full) is written as it is: the failure is told and the name stays.
TEST_F(ToolMain, AFailedWriteToADeviceLeavesTheDevice) {
  Write("in.txt", "Text\n");
  // Creating a device node needs a privilege that ordinary users lack, so the test is skipped for
  // them and not counted as failed.
  if (mknod(Path("voll").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0)
    GTEST_SKIP() << "no device node can be made here (not root)";
  std::ostringstream err;
  EXPECT_EQ(TextconvMain({Path("in.txt"), Path("voll")}, err), 1);
  EXPECT_NE(err.str().find("cannot write"), std::string::npos) << err.str();
  struct stat st;
  // lstat looks at the name itself and follows no link. It is an ASSERT because st holds nothing
  // usable if the call fails.
  ASSERT_EQ(lstat(Path("voll").c_str(), &st), 0) << "the device is gone";
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The missing input is a fault of the run and gives 1; a single argument is a wrong command line
// and gives 2 before any file is opened.
TEST_F(ToolMain, TextconvFailsOnAMissingInputOrAWrongCommandLine) {
  std::ostringstream err;
  EXPECT_EQ(TextconvMain({Path("missing.txt"), Path("out.dok")}, err), 1);
  EXPECT_NE(err.str().find("missing.txt: cannot open"), std::string::npos) << err.str();
  EXPECT_FALSE(Exists("out.dok"));
  EXPECT_EQ(TextconvMain({Path("missing.txt")}, err), 2);
}

// Only characters that cannot be written as themselves are replaced: ↑ and ↓ become ^ and v, while
// ─ and ┘ have bytes of their own (C4, D9) and stay. The last call shows that the flag does not
// count as one of the two file names.
TEST_F(ToolMain, TextconvPlainLetsProgramSourcesThroughThatTheDefaultRefuses) {
  Write("prog.cpp", "// mit ↑ ↓ und <─┘\nint x;\n");
  std::ostringstream err;
  EXPECT_EQ(TextconvMain({Path("prog.cpp"), Path("out.PAS")}, err), 1);
  EXPECT_NE(err.str().find(":1: U+2191"), std::string::npos) << err.str();
  EXPECT_FALSE(Exists("out.PAS"));
  std::ostringstream err2;
  EXPECT_EQ(TextconvMain({"--plain", Path("prog.cpp"), Path("out.PAS")}, err2), 0);
  EXPECT_EQ(err2.str(), "");
  EXPECT_EQ(Read("out.PAS"), "// mit ^ v und <\xC4\xD9\r\nint x;\r\n");
  EXPECT_EQ(TextconvMain({"--plain", Path("prog.cpp")}, err2), 2);
}

// Goes from menu text to binary, back to text and to binary again. The two binaries must be equal,
// which shows that the dump loses nothing the compiler needs.
TEST_F(ToolMain, BalcCompilesAndDumpsAndTheFilesAgree) {
  Write("m.menu", "10 5 \" Öffnen \"\n10 7 \" Ende   \"\n");
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(BalcMain({"compile", Path("m.menu"), Path("m.bal")}, out, err), 0) << err.str();
  const std::string bal = Read("m.bal");
  ASSERT_EQ(bal.size(), kRecordSize);
  // The first entry's text is stored with its length in front: 8, then the 8 characters of "
  // Öffnen " with Ö as byte 153 (\231), then a zero. The explicit length 10 keeps that zero in the
  // expected string.
  EXPECT_EQ(bal.substr(486, 10), std::string("\x08 \231ffnen \0", 10));

  ASSERT_EQ(BalcMain({"dump", Path("m.bal"), "-"}, out, err), 0) << err.str();
  // The dump pads numbers to a common width, so "10 5" in the source comes back as "10  5".
  EXPECT_NE(out.str().find("10  5 \" Öffnen \"\n10  7 \" Ende   \"\n"), std::string::npos)
      << out.str();
  ASSERT_EQ(BalcMain({"dump", Path("m.bal"), Path("again.menu")}, out, err), 0) << err.str();
  // out still holds just the one dump from above: compiling prints nothing to it, and a dump to a
  // file leaves it alone.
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

// Ten characters from column 75 would end in column 84, past the edge at 80. That earns a warning,
// but the exit code stays 0 and the file is written.
TEST_F(ToolMain, BalcWarnsButCompiles) {
  Write("wide.menu", "75 3 \"0123456789\"\n");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(BalcMain({"compile", Path("wide.menu"), Path("wide.bal")}, out, err), 0);
  EXPECT_EQ(err.str().rfind(Path("wide.menu") + ":1: warning: entry 1 runs past column 80", 0), 0u)
      << err.str();
  EXPECT_TRUE(Exists("wide.bal"));
}

// 100 bytes are less than one record, so nothing may reach out. The remaining calls give a wrong
// count, an unknown command word with the right count, and no arguments at all.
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

// A mask with a character and an attribute that differ in every cell.
std::string SomeMask() {
  std::string mask(kMaskSize, '\0');
  // Neighbouring bytes in a row differ by 37 modulo 256, so swapping character and attribute would
  // show. The term i / 160 adds the row number, counted from 0, so a row is not simply the
  // multiples of 37: byte 160 is 33 and not 32.
  for (size_t i = 0; i < kMaskSize; ++i) mask[i] = static_cast<char>((i * 37 + i / 160) % 256);
  return mask;
}

// The text comes from DumpMaskText, so compiling it must give back exactly the mask it was made
// from. dump and ansi are each run to the stream and to a file, and both ways must give the same
// bytes.
TEST_F(ToolMain, MaskconvCompilesDumpsAndShowsAMask) {
  const std::string mask = SomeMask();
  Write("m.mastext", DumpMaskText(mask));
  std::ostringstream out;
  std::ostringstream err;
  ASSERT_EQ(MaskconvMain({"compile", Path("m.mastext"), Path("m.mas")}, out, err), 0) << err.str();
  EXPECT_EQ(Read("m.mas"), mask);

  ASSERT_EQ(MaskconvMain({"dump", Path("m.mas"), "-"}, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), Read("m.mastext"));
  ASSERT_EQ(MaskconvMain({"dump", Path("m.mas"), Path("again.mastext")}, out, err), 0);
  EXPECT_EQ(Read("again.mastext"), Read("m.mastext"));

  // A separate stream, because out already holds the dump.
  std::ostringstream ansi;
  ASSERT_EQ(MaskconvMain({"ansi", Path("m.mas"), "-"}, ansi, err), 0) << err.str();
  EXPECT_EQ(ansi.str(), MaskAnsi(mask));
  ASSERT_EQ(MaskconvMain({"ansi", Path("m.mas"), Path("m.ans")}, out, err), 0);
  EXPECT_EQ(Read("m.ans"), ansi.str());
  EXPECT_EQ(err.str(), "");
}

TEST_F(ToolMain, MaskconvRefusesBadInputWithFileAndLineAndLeavesNoOutput) {
  std::string text = DumpMaskText(SomeMask());
  // Each search finds a line that begins with a bar, the third being row 3; the final + 1 steps
  // over the line feed onto the bar itself. Taking out one byte before the next bar leaves the row
  // one cell short, with 79 instead of 80.
  const size_t row3 = text.find("\n|", text.find("\n|", text.find("\n|") + 1) + 1) + 1;
  text.erase(text.find('|', row3 + 1) - 1, 1);  // row 3 (line 6) loses a cell
  Write("short.mastext", text);
  Write("short.mas", "left from an earlier build");
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(MaskconvMain({"compile", Path("short.mastext"), Path("short.mas")}, out, err), 1);
  EXPECT_EQ(err.str(), Path("short.mastext") + ":6: character row 3 has 79 cells, 80 needed\n");
  EXPECT_FALSE(Exists("short.mas"));

  // One byte too few, one too many, and an empty file, which can be read but is still no mask.
  for (const size_t size : {kMaskSize - 1, kMaskSize + 1, size_t{0}}) {
    Write("odd.mas", std::string(size, 'x'));
    for (const char* mode : {"dump", "ansi"}) {
      // Written again for each mode, since the refused run before has deleted it.
      Write("odd.out", "old");
      std::ostringstream shown;
      std::ostringstream why;
      EXPECT_EQ(MaskconvMain({mode, Path("odd.mas"), Path("odd.out")}, shown, why), 1) << mode;
      EXPECT_EQ(why.str(), Path("odd.mas") + ": " + std::to_string(size) +
                               " bytes is not a mask of 4000 bytes\n")
          << mode;
      EXPECT_FALSE(Exists("odd.out")) << mode << " " << size;
      // With "-" the fault must give the same exit code, and no part of a picture may have been
      // printed.
      EXPECT_EQ(MaskconvMain({mode, Path("odd.mas"), "-"}, shown, why), 1) << mode;
      EXPECT_EQ(shown.str(), "") << mode;
    }
  }

  EXPECT_EQ(MaskconvMain({"compile", Path("missing.mastext"), Path("x.mas")}, out, err), 1);
  EXPECT_FALSE(Exists("x.mas"));
  // This file does not exist here, but the argument count is tested first, so the result is 2 and
  // not 1.
  EXPECT_EQ(MaskconvMain({"dump", Path("m.mas")}, out, err), 2);
  EXPECT_EQ(MaskconvMain({"show", Path("a"), Path("b")}, out, err), 2);
  EXPECT_EQ(MaskconvMain({}, out, err), 2);
  // Faults and usage texts go to err alone, so output piped to another program stays free of them.
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace tools
