// The programs in Debian's xterm as a user starts it: `xterm -geometry 80x25 -e PROGRAM`, with
// the package's own resources (an X server of the test's own, a home folder without X
// resources), TERM and XTERM_VERSION as xterm sets them and no colour hints from outside. Keys
// are typed through the X server, the screen is read back from screenshots.
#include <algorithm>
#include <map>
#include <sstream>
#include <thread>

#include "tests/realterm/realterm.h"

namespace realterm {
namespace {

namespace fs = std::filesystem;

constexpr int kColumns = 80;
constexpr int kRows = 25;

constexpr uint32_t kBlack = 0x000000;
// Brown, VGA colour 6, and the nearest of xterm's 256 colours to it (index 130).
constexpr uint32_t kVgaBrown = 0xAA5500;
constexpr uint32_t kBrown256 = 0xAF5F00;

constexpr uint8_t kFullBlock = 219;  // █ in code page 437

// Where the cells are in a screenshot of the window: 80 x 25 cells of one size, inside
// xterm's internal border on every side.
struct CellGrid {
  int left = 0, top = 0, width = 0, height = 0;
};

CellGrid GridOf(const Image& im) {
  CellGrid g;
  g.width = im.width / kColumns;
  g.height = im.height / kRows;
  g.left = (im.width - kColumns * g.width) / 2;
  g.top = (im.height - kRows * g.height) / 2;
  return g;
}

// The colours of a cell's pixels and how many of each; col and row 1-based.
std::map<uint32_t, int> CellColours(const Image& im, int col, int row) {
  const CellGrid g = GridOf(im);
  std::map<uint32_t, int> colours;
  for (int y = g.top + (row - 1) * g.height; y < g.top + row * g.height; ++y)
    for (int x = g.left + (col - 1) * g.width; x < g.left + col * g.width; ++x)
      ++colours[PixelAt(im, x, y)];
  return colours;
}

// The share of a cell's pixels that are not black.
double InkShare(const Image& im, int col, int row) {
  const std::map<uint32_t, int> colours = CellColours(im, col, row);
  int all = 0, ink = 0;
  for (const auto& [rgb, n] : colours) {
    all += n;
    if (rgb != kBlack) ink += n;
  }
  return all ? static_cast<double>(ink) / all : 0;
}

// The share of the screen's pixels that are strongly coloured (neither black, white nor
// grey).
double ColouredShare(const Image& im) {
  long coloured = 0;
  for (size_t i = 0; i + 2 < im.rgb.size(); i += 3) {
    const auto [lo, hi] = std::minmax({im.rgb[i], im.rgb[i + 1], im.rgb[i + 2]});
    coloured += hi - lo > 64;
  }
  return static_cast<double>(coloured) / (static_cast<double>(im.rgb.size()) / 3);
}

std::string Describe(const std::map<uint32_t, int>& colours) {
  std::vector<std::pair<int, uint32_t>> byCount;
  for (const auto& [rgb, n] : colours) byCount.push_back({n, rgb});
  std::sort(byCount.rbegin(), byCount.rend());
  std::ostringstream s;
  for (const auto& [n, rgb] : byCount) s << " " << Hex(rgb) << " (" << n << " pixels)";
  return s.str();
}

class XtermDefaults : public testing::Test {
 protected:
  void SetUp() override {
    const std::string missing = MissingProgram({"Xvfb", "xterm", "xdotool", "import", "convert"});
    if (!missing.empty())
      GTEST_SKIP() << missing << " is not installed (./run --prepare sanitize installs it)";
    ASSERT_TRUE(CopyDataFiles(ws, SUITE_DATA_DIR));
    ASSERT_TRUE(StartDisplay(display, ws));
    env = TerminalEnvironment(ws, display);
  }

  // xterm as a user starts it, with the program in its window.
  void StartXterm(const std::string& program) {
    ASSERT_TRUE(Spawn(xterm, {FindProgram("xterm"), "-geometry", "80x25", "-e", program}, env,
                      ws.path, ws.path / "xterm.log"));
    window = WaitForWindow(env, "xterm");
    ASSERT_FALSE(window.empty()) << "no xterm window\n" << LogTail(xterm);
  }

  // What a user of xterm gives the program: TERM=xterm, xterm's version, no colour hints.
  void ExpectXtermEnvironment(const std::string& program) {
    std::optional<std::vector<std::string>> pe = ProgramEnvironment(program, ws.path);
    ASSERT_TRUE(pe.has_value()) << program << " is not running in " << ws.path;
    auto has = [&](const std::string& prefix) {
      return std::any_of(pe->begin(), pe->end(),
                         [&](const std::string& v) { return v.starts_with(prefix); });
    };
    EXPECT_TRUE(has("TERM=xterm") && !has("TERM=xterm-")) << "TERM as xterm sets it";
    EXPECT_TRUE(has("XTERM_VERSION=")) << "xterm sets XTERM_VERSION";
    EXPECT_FALSE(has("COLORTERM=")) << "no colour hint from outside";
  }

  // Types with xdotool into the window, then waits for the screen to change and settle.
  testing::AssertionResult Press(const std::vector<std::string>& keys, const std::string& what) {
    if (testing::AssertionResult typed = Type(env, window, keys); !typed) return typed;
    const Image before = screen;
    std::optional<Image> after =
        WaitSettled(env, window, [&](const Image& im) { return im != before; });
    if (!after) return testing::AssertionFailure() << "the screen did not change: " << what;
    screen = *after;
    return testing::AssertionSuccess();
  }

  Workspace ws;  // declared first: gone last
  Display display;
  Child xterm;
  std::vector<std::string> env;
  std::string window;
  Image screen;  // the last settled screen
};

// xterm's Alt with a key sends the key's character with its eighth bit set unless the program
// asks for Esc-prefixed keys, so Alt+2, Alt+1, Alt+9 reach the painting editor as three
// Alt-digits only when the program has asked for them.
TEST_F(XtermDefaults, PinselPaintsTheFullBlockWithAltDigits) {
  ASSERT_NO_FATAL_FAILURE(StartXterm(PINSEL_PATH));

  // The start screen: PALETTE in full blocks, the P's stem in column 7 of rows 5 to 11,
  // beside black cells; then, after its pause, the workshop menu over its coloured mask.
  auto startScreen = [](const Image& im) {
    for (int row = 5; row <= 11; ++row)
      if (InkShare(im, 7, row) < 0.8) return false;
    return InkShare(im, 3, 3) < 0.1 && InkShare(im, 9, 6) < 0.1;
  };
  std::optional<Image> splash = WaitSettled(env, window, startScreen);
  ASSERT_TRUE(splash.has_value()) << "no start screen\n" << LogTail(xterm);
  ASSERT_NO_FATAL_FAILURE(ExpectXtermEnvironment(PINSEL_PATH));
  std::optional<Image> menu = WaitSettled(
      env, window, [&](const Image& im) { return !startScreen(im) && ColouredShare(im) > 0.2; });
  ASSERT_TRUE(menu.has_value()) << "no menu after the start screen";
  screen = *menu;

  // "Neue Maske malen", the second entry: the listing of masks, the name, the page on
  // painting, then the editor.
  ASSERT_TRUE(Press({"key", "Down"}, "the highlight on the second entry"));
  ASSERT_TRUE(Press({"key", "Return"}, "the listing of masks"));
  ASSERT_TRUE(Press({"key", "space"}, "the name prompt"));
  ASSERT_TRUE(Press({"type", "bild.mas"}, "the name typed"));
  ASSERT_TRUE(Press({"key", "Return"}, "the page on painting"));
  ASSERT_TRUE(Press({"key", "space"}, "the editor"));
  // Alt held over the three digits, as a user types an Alt-code.
  ASSERT_TRUE(Press({"keydown", "alt", "key", "2", "key", "1", "key", "9", "keyup", "alt"},
                    "Alt+2, Alt+1, Alt+9 painted"));
  const fs::path shot = ws.path / "pinsel.png";
  ASSERT_TRUE(Screenshot(env, window, shot).has_value());
  KeepShot(shot, "xterm-pinsel");
  ASSERT_TRUE(Type(env, window, {"key", "F1"}));

  // F1 ends the painting and saves the mask.
  const fs::path mask = ws.path / "bild.mas";
  const Clock::time_point start = Clock::now();
  std::string bytes;
  while (bytes.size() < 4000 && Clock::now() - start < Ms(10000)) {
    std::this_thread::sleep_for(Ms(50));
    bytes = ReadFile(mask);
  }
  ASSERT_EQ(bytes.size(), 4000u) << "no mask saved as " << mask;
  auto cell = [&](int i) {
    return std::to_string(static_cast<uint8_t>(bytes[2 * i])) + "/" +
           std::to_string(static_cast<uint8_t>(bytes[2 * i + 1]));
  };
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), kFullBlock)
      << "the first cell holds character/attribute " << cell(0) << ", then " << cell(1) << ", "
      << cell(2);
  EXPECT_EQ(bytes.substr(2, 2), " \x07")
      << "one character painted, not more: the second cell is " << cell(1);
}

// Debian's xterm says TERM=xterm, whose terminfo entry counts 8 colours, though it shows 256;
// tamburin's frame is brown (attribute 6), which 8 colours can only show as dark yellow.
TEST_F(XtermDefaults, TamburinsFrameIsBrown) {
  ASSERT_NO_FATAL_FAILURE(StartXterm(TAMBURIN_PATH));

  // The frame: columns 1 to 66 of rows 2 and 24, rows 2 to 24 of columns 1 and 66.
  std::vector<std::pair<int, int>> frame;
  for (int col = 1; col <= 66; ++col) frame.insert(frame.end(), {{col, 2}, {col, 24}});
  for (int row = 3; row <= 23; ++row) frame.insert(frame.end(), {{1, row}, {66, row}});
  // Drawn: every frame cell has its line in it, and the screen is cleared to black around it
  // (xterm's own background before the program draws is white).
  auto drawn = [&](const Image& im) {
    for (const auto& [col, row] : frame)
      if (InkShare(im, col, row) == 0) return false;
    return InkShare(im, 30, 5) < 0.01 && InkShare(im, 70, 10) < 0.01;
  };
  ASSERT_TRUE(WaitSettled(env, window, drawn).has_value()) << "the framed menu was not drawn\n"
                                                           << LogTail(xterm);
  const fs::path shot = ws.path / "tamburin.png";
  std::optional<Image> im = Screenshot(env, window, shot);
  ASSERT_TRUE(im.has_value());
  KeepShot(shot, "xterm-tamburin");
  ASSERT_TRUE(drawn(*im));
  ASSERT_NO_FATAL_FAILURE(ExpectXtermEnvironment(TAMBURIN_PATH));

  std::map<uint32_t, int> ink;
  for (const auto& [col, row] : frame)
    for (const auto& [rgb, n] : CellColours(*im, col, row))
      if (rgb != kBlack) ink[rgb] += n;
  const bool vgaBrown = ink.size() == 1 && ink.count(kVgaBrown);
  const bool brown256 = ink.size() == 1 && ink.count(kBrown256);
  EXPECT_TRUE(vgaBrown || brown256)
      << "the frame's pixels, besides black, should all be " << Hex(kVgaBrown) << " or "
      << Hex(kBrown256) << "; they are:" << Describe(ink);
}

}  // namespace
}  // namespace realterm
