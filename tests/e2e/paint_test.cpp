// The painting editor in a real pseudo-terminal: keys as a terminal sends them (typed
// letters, an Alt-code, a pasted block character, quick drawing, F1) and the mask the
// driver saves afterwards, compared byte for byte.
#include <string>

#include "terminal/scripted/scripted_terminal.h"
#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

constexpr int kCellBytes = 2;
constexpr int kRowBytes = 80 * kCellBytes;
constexpr int kMaskBytes = 25 * kRowBytes;

// An image of blanks in light grey on black, as the console starts.
std::string BlankImage() {
  std::string image;
  for (int i = 0; i < kMaskBytes / kCellBytes; ++i) image += " \x07";
  return image;
}

void Put(std::string& image, int col, int row, char ch) {
  image[(row - 1) * kRowBytes + (col - 1) * kCellBytes] = ch;
}

class PaintOnRealTerminal : public testing::Test {
 protected:
  void SetUp() override {
    // A mask already there is loaded: the change mode.
    if (!startWith.empty()) WriteFile(dir.path / "bild.mas", startWith);
    StartOptions o;
    o.path = PAINT_DRIVER_PATH;
    o.cwd = dir.path;
    ASSERT_TRUE(Start(s, o));
    ASSERT_TRUE(WaitForText(s, 17, "Zeichnung beenden mit der F1-Taste!"));
  }
  testing::AssertionResult WaitPosition(const std::string& display) {
    return WaitForText(s, 25, "(Spalte,Zeile)=(" + display + ")");
  }

  std::string startWith;  // the mask in the folder at the start, none when empty
  TempDir dir;
  Session s;
};

// Every byte value as character and attribute in rows 1..24 and in the last cell; the
// rest of row 25 as painting leaves it, blanks in light grey on black.
std::string EveryByteMask() {
  std::string image = BlankImage();
  for (int i = 0; i < 24 * kRowBytes; ++i) image[i] = static_cast<char>((i * 7 + i / 160) & 0xFF);
  image[kMaskBytes - 2] = '\xb0';
  image[kMaskBytes - 1] = '\x4e';
  return image;
}

class ChangeOnRealTerminal : public PaintOnRealTerminal {
 protected:
  void SetUp() override {
    startWith = EveryByteMask();
    PaintOnRealTerminal::SetUp();
  }
};

TEST_F(ChangeOnRealTerminal, LoadedMaskComesBackByteForByteWithThePaintedCell) {
  Send(s, " ");
  ASSERT_TRUE(WaitPosition(" 1, 1"));
  SendKey(s, Key::kDown);
  SendKey(s, Key::kRight);
  Send(s, "Z");
  ASSERT_TRUE(WaitPosition(" 3, 2"));
  SendKey(s, Key::kF1);
  ASSERT_EQ(WaitExit(s), Exited(0)) << Dump(s);
  EXPECT_TRUE(TerminalRestored(s));

  std::string want = startWith;
  want[kRowBytes + 2] = 'Z';  // column 2 of row 2, in the attribute the editor writes with
  want[kRowBytes + 3] = '\x07';
  const std::string got = ReadFile(dir.path / "bild.mas");
  ASSERT_EQ(got.size(), static_cast<size_t>(kMaskBytes));
  EXPECT_EQ(scripted::FirstDifference(got, want), "");
}

TEST_F(PaintOnRealTerminal, PaintedMaskIsSavedByteForByte) {
  EXPECT_EQ(Row(s, 2), "Sie können nun den Bildschirm-Inhalt durch \"Malen\" mit");
  Send(s, " ");
  ASSERT_TRUE(WaitPosition(" 1, 1"));
  EXPECT_EQ(Row(s, 25),
            "(Spalte,Zeile)=( 1, 1)                      Ende der Zeichnung --> F1-Taste");

  Send(s, "AB");
  // Alt held with 2, 1, 9: each digit comes with the ESC that Alt puts before it, and
  // the code is made after the third.
  Send(s,
       "\x1b"
       "2\x1b"
       "1\x1b"
       "9");
  Send(s, "█");  // pasted as UTF-8: the full block, 219
  SendKey(s, Key::kRight);
  Send(s, "#5*");
  SendKey(s, Key::kEnter);
  Send(s, "C");
  ASSERT_TRUE(WaitPosition(" 2, 2"));
  EXPECT_EQ(Row(s, 1), "AB██ *****");
  EXPECT_EQ(Row(s, 2), "C");
  EXPECT_EQ(Cursor(s), (Position{2, 2}));

  SendKey(s, Key::kF1);
  ASSERT_EQ(WaitExit(s), Exited(0)) << Dump(s);
  EXPECT_TRUE(TerminalRestored(s));

  std::string want = BlankImage();
  Put(want, 1, 1, 'A');
  Put(want, 2, 1, 'B');
  Put(want, 3, 1, '\xdb');
  Put(want, 4, 1, '\xdb');
  for (int col = 6; col <= 10; ++col) Put(want, col, 1, '*');
  Put(want, 1, 2, 'C');
  const std::string got = ReadFile(dir.path / "bild.mas");
  ASSERT_EQ(got.size(), static_cast<size_t>(kMaskBytes));
  EXPECT_EQ(scripted::FirstDifference(got, want), "");
}

}  // namespace
}  // namespace e2e
