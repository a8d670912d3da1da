/*
 * Checks the screenshot tool at three levels: reading script tokens, running a program with the
 * resulting steps, and the whole command line with the PNG it writes. ParseScript turns tokens
 * into ScriptStep values, which Describe renders as short text for comparison. The ScreenshotRun
 * fixture passes such steps to RunForScreenshot and reads single cells of the returned screen. The
 * ScreenshotCommand fixture goes through ScreenshotMain instead and looks at exit code, messages
 * and files in a temporary folder. The program runs need the data folder named by SUITE_DATA_DIR.
 */
#include "tools/screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/screen_png.h"
#include "tools/zlib_png.h"

namespace tools {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptStep::Kind;

// A step as text, for comparing scripts: K followed by the key bytes in hex, M col,row,buttons
// (1-based cell), P ms, S.
std::string Describe(const std::vector<ScriptStep>& steps) {
  // Steps are joined by single blanks with none at the front, so an empty script gives an empty
  // string.
  std::string out;
  for (const ScriptStep& s : steps) {
    if (!out.empty()) out += " ";
    switch (s.kind) {
      case Kind::kKeys:
        out += "K";
        for (char c : s.keys) {
          static const char digits[] = "0123456789ABCDEF";
          // The cast comes before the shift because char may be signed: 0xDB would otherwise shift
          // to a negative index into digits. As uint8_t it gives 13 and 11, so "DB".
          out += digits[static_cast<uint8_t>(c) >> 4];
          out += digits[static_cast<uint8_t>(c) & 0xF];
        }
        break;
      case Kind::kMouse:
        // The step counts cells from 0 and the tokens from 1, hence the + 1: col 22, row 21 is
        // printed as M23,22.
        out += "M" + std::to_string(s.mouse.col + 1) + "," + std::to_string(s.mouse.row + 1) + "," +
               std::to_string(s.mouse.buttons);
        break;
      case Kind::kPause: out += "P" + std::to_string(s.ms); break;
      case Kind::kShot: out += "S"; break;
    }
  }
  return out;
}

// Each row pairs tokens with the steps they must yield. Keys without a character become two bytes,
// a zero and a second byte (Up is 00 48), while characters become their code page 437 byte (ä is
// 84). A click is three steps: move there with no button, press, release. A repeat suffix copies
// the whole token, so text:ab*2 is two key steps of two bytes each.
TEST(ScreenshotScript, TokensBecomeKeysMouseChangesPausesAndTheMark) {
  struct Case {
    std::vector<std::string> tokens;
    std::string steps;
  };
  const Case cases[] = {
      {{"Enter", "esc", "TAB", "Backspace", "Space"}, "K0D K1B K09 K08 K20"},
      {{"Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del"},
       "K0048 K0050 K004B K004D K0047 K004F K0049 K0051 K0052 K0053"},
      {{"F1", "F10", "F11", "F12"}, "K003B K0044 K0085 K0086"},
      {{"j", "#", "ä", "█", "*"}, "K6A K23 K84 KDB K2A"},
      {{"text:Öl 1", "byte:219", "byte:1"}, "K996C2031 KDB K01"},
      {{"click:23,22", "move:1,1"}, "M23,22,0 M23,22,1 M23,22,0 M1,1,0"},
      {{"pause:1800", "shot"}, "P1800 S"},
      {{"Down*3", "text:ab*2", "pause:5*2"}, "K0050 K0050 K0050 K6162 K6162 P5 P5"},
  };
  for (const Case& c : cases) {
    std::vector<ScriptStep> steps;
    std::string error;
    // ASSERT rather than EXPECT: after a failed parse the steps would say nothing worth comparing.
    ASSERT_TRUE(ParseScript(c.tokens, &steps, &error)) << error;
    EXPECT_EQ(Describe(steps), c.steps) << c.tokens.front();
  }
}

// The tokens sit mostly just past a limit: column 81 and row 26 of an 80 by 25 screen, byte 0 and
// 256, repeat counts 0 and 1000. Others have the wrong form: two characters without text:, a
// character code page 437 lacks (€), a repeated shot, an empty token. The message quotes the token
// unchanged, so a user can find it in a long script.
TEST(ScreenshotScript, AWrongTokenIsNamed) {
  for (const char* token : {"Dwn", "F13", "ab", "text:", "text:€", "byte:0", "byte:256", "byte:x",
                            "click:0,5", "click:81,1", "click:5,26", "click:5", "pause:0",
                            "pause:-5", "shot*2", "Down*0", "Down*1000", "€", ""}) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_FALSE(ParseScript({token}, &steps, &error)) << token;
    EXPECT_EQ(error, std::string("cannot read the script token \"") + token + "\"");
  }
}

// Blanks, tabs, line ends with or without CR and empty lines all just separate tokens. A # opens a
// comment even when blanks stand before it on its line.
TEST(ScreenshotScript, AFileHoldsTokensOnLinesWithComments) {
  EXPECT_EQ(
      ScriptTokens("# the workshop\n  Down Down\tEnter\r\n\n   # a comment\nbyte:35 pause:5\n"),
      (std::vector<std::string>{"Down", "Down", "Enter", "byte:35", "pause:5"}));
}

// Runs a program on a script and reads the resulting screen by column and row, both counted from
// 1. The cells lie row by row, 80 to a row, with two bytes each: the character, then its
// attribute. Column 11, row 6 is therefore at (5 * 80 + 10) * 2 = 820, its attribute at 821.
class ScreenshotRun : public ::testing::Test {
 protected:
  // Runs the program with the tokens; the run must succeed.
  ScreenshotResult Run(const std::string& program, const std::vector<std::string>& tokens) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_TRUE(ParseScript(tokens, &steps, &error)) << error;
    ScreenshotResult result;
    EXPECT_TRUE(RunForScreenshot(program, steps, SUITE_DATA_DIR, &result, &error)) << error;
    // Checked after each run because a changed working directory would carry over into later tests
    // of the same process.
    EXPECT_EQ(fs::current_path(), start) << "the current directory comes back";
    return result;
  }
  static uint8_t Ch(const ScreenshotResult& r, int col, int row) {
    return static_cast<uint8_t>(r.cells[((row - 1) * 80 + col - 1) * 2]);
  }
  static uint8_t Attr(const ScreenshotResult& r, int col, int row) {
    return static_cast<uint8_t>(r.cells[((row - 1) * 80 + col - 1) * 2 + 1]);
  }
  // Gives the raw code page 437 bytes, so only ASCII text can be compared with a plain literal.
  // Nothing stops at the right edge: past column 80 it goes on in the next row.
  static std::string Text(const ScreenshotResult& r, int col, int row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(Ch(r, col + i, row));
    return s;
  }
  // Set when the fixture is constructed, so before a run can change the directory.
  fs::path start = fs::current_path();
};

TEST_F(ScreenshotRun, TheScreenAsItStandsWhenTheScriptRunsOut) {
  const ScreenshotResult r = Run("holunder", {});
  EXPECT_EQ(r.ending, "the script ran out while the program waited");
  EXPECT_EQ(Ch(r, 1, 4), 219);
  EXPECT_EQ(Attr(r, 1, 4), 0x06) << "the band's brown frame";
  EXPECT_EQ(Text(r, 11, 6, 13), "Sonderangebot") << "the first text at the end of its way";
  EXPECT_EQ(Text(r, 11, 8, 9), "Besonders");
  EXPECT_EQ(Attr(r, 11, 8), 0x04);
}

TEST_F(ScreenshotRun, APauseLetsTheProgramsClockRunBeforeTheMark) {
  // Steps of 200 ms from column 2: after 1000 ms the step of column 7 is drawn, the text one
  // column right of it, and the second text has not started.
  const ScreenshotResult r = Run("holunder", {"pause:1000", "shot"});
  EXPECT_EQ(r.ending, "taken at the shot mark");
  EXPECT_EQ(Text(r, 8, 6, 13), "Sonderangebot");
  // Expects real blanks (32) in the 20 cells; cells holding zero bytes would fail here.
  EXPECT_EQ(Text(r, 2, 8, 20), std::string(20, ' '));
}

// The same cell, column 23 of row 22, shows 2 after the click and 3 after the key. The second run
// shows that the cell follows the input and does not hold a fixed digit.
TEST_F(ScreenshotRun, AClickReachesTheMouseProgram) {
  const ScreenshotResult r = Run("falter", {"click:50,10"});
  EXPECT_EQ(Ch(r, 23, 22), '2');
  const ScreenshotResult keyed = Run("falter", {"3"});
  EXPECT_EQ(Ch(keyed, 23, 22), '3');
}

// The pause and Enter are used up before the program ends, so of three steps just the x remains.
// RunForScreenshot still succeeds then; it is the command that makes a fault of leftover steps.
TEST_F(ScreenshotRun, AProgramThatEndsLeavesItsLastScreenAndTellsOfUnusedSteps) {
  const ScreenshotResult r = Run("holunder", {"pause:5000", "Enter", "x"});
  EXPECT_EQ(r.ending, "the program ended with exit code 0");
  EXPECT_EQ(r.stepsLeft, 1u);
  EXPECT_EQ(Text(r, 11, 6, 13), "Sonderangebot");
}

TEST_F(ScreenshotRun, UnknownProgramsAndDataFoldersAreRefused) {
  ScreenshotResult result;
  std::string error;
  EXPECT_FALSE(RunForScreenshot("rosmarin", {}, SUITE_DATA_DIR, &result, &error));
  EXPECT_EQ(error, "no program called \"rosmarin\"");
  // The program name is a valid one here, so the refusal can come only from the folder.
  EXPECT_FALSE(RunForScreenshot("falter", {}, "/nicht/da", &result, &error));
  EXPECT_EQ(error, "/nicht/da: no folder of data files");
}

// Gives each test an empty folder for pictures and key files, and captures what the command
// prints. The process id in the folder name keeps test processes that run at the same time apart.
class ScreenshotCommand : public ::testing::Test {
 protected:
  ScreenshotCommand() {
    dir = fs::temp_directory_path() / ("screenshot_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  ~ScreenshotCommand() override { fs::remove_all(dir); }
  int Run(std::vector<std::string> args) {
    // Both streams are emptied before each run, so a check on the start of a message sees this
    // run's output only.
    out.str("");
    err.str("");
    return ScreenshotMain(args, out, err, SUITE_DATA_DIR);
  }
  std::string P(const char* name) { return (dir / name).string(); }
  fs::path dir;
  std::ostringstream out, err;
};

TEST_F(ScreenshotCommand, WritesThePictureOfTheScreen) {
  if (!fs::exists(kDefaultConsoleFont)) GTEST_SKIP() << kDefaultConsoleFont << " not installed";
  // The unnamed stream is closed at the end of this statement, so the keys are on disk before the
  // command reads them.
  std::ofstream(P("keys")) << "# zone 1\nclick:10,8\n";
  ASSERT_EQ(Run({"--keys", P("keys"), "--text", "falter", P("falter.png")}), 0) << err.str();
  EXPECT_TRUE(out.str().starts_with(P("falter.png") + ": falter, the script ran out")) << out.str();
  EXPECT_NE(out.str().find("\n"), std::string::npos);
  std::ifstream in(P("falter.png"), std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PngPicture png;
  std::string error;
  ASSERT_TRUE(ReadPng(file, &png, &error)) << error;
  // 640 by 400 is the 80 by 25 screen with 8 by 16 pixels to a cell.
  EXPECT_EQ(png.width, 640);
  EXPECT_EQ(png.height, 400);
}

// Exit code 2 stands for a command line or script that cannot be understood, and an existing
// picture stays. Exit code 1 is a fault met while doing the work, and the old picture must go, so
// that it is not taken for the new one.
TEST_F(ScreenshotCommand, AFaultRemovesAnOldPictureAndAWrongCommandLineSaysHow) {
  if (!fs::exists(kDefaultConsoleFont)) GTEST_SKIP() << kDefaultConsoleFont << " not installed";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {{"holunder", P("x.png"), "Dwn"}, 2, "cannot read the script token \"Dwn\"\n"},
      {{"rosmarin", P("x.png")}, 2, "no program called \"rosmarin\"\n"},
      {{"holunder"}, 2, "usage: "},
      {{"--keys", P("fehlt"), "holunder", P("x.png")},
       1,
       P("fehlt") + ": cannot open: No such file or directory\n"},
      {{"--font", P("fehlt.psf"), "holunder", P("x.png")},
       1,
       P("fehlt.psf") + ": cannot open: No such file or directory\n"},
      {{"--data", P("nicht-da"), "holunder", P("x.png")},
       1,
       P("nicht-da") + ": no folder of data files\n"},
      {{"holunder", P("x.png"), "pause:5000", "Enter", "x"},
       1,
       "holunder: the program ended with exit code 0 with 1 steps of the script left\n"},
  };
  for (const Case& c : cases) {
    // Written anew for each case, since the cases with exit code 1 delete it.
    std::ofstream(P("x.png")) << "alt";
    EXPECT_EQ(Run(c.args), c.code) << c.message;
    EXPECT_TRUE(err.str().starts_with(c.message)) << err.str();
    EXPECT_EQ(fs::exists(P("x.png")), c.code == 2) << c.message;
  }
}

}  // namespace
}  // namespace tools
