// anemonen in a real pseudo-terminal, reading the suite's own sources that the build
// generated: the listing, the template, the viewer on ANEMONEN.PAS and FALTER.PAS, the
// question, and the end with the terminal restored.
#include <filesystem>
#include <string>
#include <vector>

#include "cp437/cp437.h"
#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kEmptyField = "Dateiname =         .PAS";
const std::string kQuestion = " Weiter (j,n) = ?";

// What the viewer's rows 1-24 show for the start of a code page 437 file: each line
// without its CR, its first 80 characters, control bytes as blanks, trailing blanks
// dropped; a file shorter than the window stands at its bottom.
std::vector<std::string> FirstPage(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = line.substr(0, 80);
    std::string shown;
    for (char c : line)
      cp437::AppendUtf8(shown, static_cast<uint8_t>(c) < 32
                                   ? U' '
                                   : cp437::Cp437ToUnicode(static_cast<uint8_t>(c)));
    shown.erase(shown.find_last_not_of(' ') + 1);
    lines.push_back(shown);
    pos = end + 1;
  }
  std::vector<std::string> rows(24);
  const size_t n = std::min<size_t>(lines.size(), 24);
  for (size_t i = 0; i < n; ++i) rows[24 - n + i] = lines[i];
  if (lines.size() >= 24) std::copy(lines.begin(), lines.begin() + 24, rows.begin());
  return rows;
}

class Anemonen : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& f : fs::directory_iterator(SUITE_DATA_DIR))
      if (f.path().extension() == ".PAS") fs::copy_file(f.path(), dir.path / f.path().filename());
    ASSERT_TRUE(fs::exists(dir.path / "ANEMONEN.PAS")) << "the build writes anemonen's source";
    StartOptions o;
    o.path = ANEMONEN_PATH;
    o.cwd = dir.path;
    ASSERT_TRUE(Start(s, o));
  }

  testing::AssertionResult WaitListing() {
    if (auto r = WaitForText(s, 1, "Sie können folgende Quelldateien lesen:"); !r) return r;
    if (auto r = WaitForText(s, 3, "FLIEDERS.PAS, ANEMONEN.PAS"); !r) return r;
    return WaitFor(
        s,
        [](const Session& x) {
          return Row(x, 10) == kEmptyField && Cursor(x) == Position{13, 10};
        },
        "the empty template with the cursor on its first cell");
  }

  // Types a name into the template and confirms it and the line below it.
  void Open(const std::string& typed, const std::string& shown) {
    Send(s, typed);
    SendKey(s, Key::kEnter);
    ASSERT_TRUE(WaitFor(
        s, [&](const Session& x) { return Row(x, 11) == shown; },
        "the name " + shown + " on row 11"));
    SendKey(s, Key::kEnter);
  }

  testing::AssertionResult WaitFirstPage(const std::string& file) {
    const std::vector<std::string> rows = FirstPage(ReadFile(dir.path / file));
    return WaitFor(
        s,
        [&](const Session& x) {
          for (int r = 1; r <= 24; ++r)
            if (Row(x, r) != rows[r - 1]) return false;
          return Row(x, 25).find("Esc:Ende") != std::string::npos;
        },
        file + "'s first page in the viewer");
  }

  testing::AssertionResult WaitQuestionOnClearedScreen() {
    return WaitFor(
        s,
        [](const Session& x) {
          for (int r = 1; r <= 24; ++r)
            if (!Row(x, r).empty()) return false;
          return Row(x, 25) == kQuestion;
        },
        "the question alone in the bottom row");
  }

  TempDir dir;
  Session s;
};

TEST_F(Anemonen, ReadsItsOwnSourceAndFalterAndEndsWithN) {
  ASSERT_TRUE(WaitListing());
  EXPECT_EQ(Row(s, 2), "TAMBURIN.PAS, FALTER.PAS, KASTANIE.PAS, HOLUNDER.PAS");

  Open("anemonen", "ANEMONEN.PAS");
  ASSERT_TRUE(WaitFirstPage("ANEMONEN.PAS"));
  bool umlaut = false;
  for (int r = 1; r <= 24; ++r) umlaut |= Row(s, r).find("können") != std::string::npos;
  EXPECT_TRUE(umlaut) << "the ö of the listing's comment in code page 437\n" << ScreenText(s);
  SendKey(s, Key::kEsc);
  ASSERT_TRUE(WaitQuestionOnClearedScreen());

  if (fs::exists(dir.path / "FALTER.PAS")) {
    Send(s, "j");
    ASSERT_TRUE(WaitListing());
    // The template's blanks before the point stay and are DOS padding to the file layer.
    Open("falter", "FALTER  .PAS");
    ASSERT_TRUE(WaitFirstPage("FALTER.PAS"));
    SendKey(s, Key::kEsc);
    ASSERT_TRUE(WaitQuestionOnClearedScreen());
  }

  Send(s, "n");
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_TRUE(TerminalRestored(s));
  EXPECT_NE(ScreenText(s).find(" Weiter (j,n) = n"), std::string::npos)
      << "the last screen stays with the answer\n"
      << ScreenText(s);
}

TEST_F(Anemonen, RefusedNameBringsTheTemplateBackAndAMissingSourceTheViewersMessage) {
  ASSERT_TRUE(WaitListing());
  Open("FALTER.PAS", "FALTER.PASAS");
  ASSERT_TRUE(WaitListing());
  Open("rosmarin", "ROSMARIN.PAS");
  ASSERT_TRUE(WaitForText(s, 1, "TEXTDATEI <ROSMARIN.PAS> NICHT GEFUNDEN!"));
  Send(s, " ");
  ASSERT_TRUE(WaitQuestionOnClearedScreen());
  Send(s, "N");
  ASSERT_EQ(WaitExit(s), Exited(0));
  EXPECT_TRUE(TerminalRestored(s));
}

}  // namespace
}  // namespace e2e
