// TEXTMODUS_SPUR on a real terminal: falter writes the calls of its body into the file as
// they happen, each with the milliseconds since its start, and a file that cannot be
// written is refused in German before the terminal is touched.
#include <sys/stat.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The file's lines without their times; the times, in order, into *ms.
std::vector<std::string> Calls(const std::string& text, std::vector<long>* ms) {
  static const std::regex kLine(R"(^ *(\d+) ms  (.*)$)");
  std::vector<std::string> calls;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    std::smatch m;
    if (std::regex_match(line, m, kLine)) {
      ms->push_back(std::stol(m[1]));
      calls.push_back(m[2]);
    } else {
      calls.push_back("not a trace line: " + line);
    }
    at = end + 1;
  }
  return calls;
}

std::string SgrClick(int col, int row) {
  const std::string at = std::to_string(col) + ";" + std::to_string(row);
  return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

TEST(TraceFile, FalterWritesItsCallsAsTheyHappenAndEndsTheFileWithHalt) {
  TempDir dir;
  fs::copy_file(fs::path(SUITE_DATA_DIR) / "falter.mas", dir.path / "falter.mas");
  const fs::path spur = dir.path / "spur.txt";
  StartOptions o;
  o.path = FALTER_PATH;
  o.cwd = dir.path;
  o.env = {"TEXTMODUS_SPUR=" + spur.string()};
  Session s;
  ASSERT_TRUE(Start(s, o));
  // The first screen shows once falter waits: a click before the wait would count as a
  // button pressed before it, which the wait lets go up first.
  ASSERT_TRUE(WaitForText(s, 19, "Feld anklicken oder Ziffer 1, 2, 3 tippen; Esc beendet"));
  ASSERT_TRUE(WaitFor(
      s, [](const Session& x) { return x.props.mouse != 0; }, "mouse reporting on"));
  Send(s, SgrClick(15, 14));
  ASSERT_TRUE(WaitFor(
      s, [](const Session& x) { return CellAt(x, 23, 22).text == "3"; }, "answer 3"));
  // Read while the program still runs: the lines are there as soon as the calls are.
  const std::string whileRunning = ReadFile(spur);
  EXPECT_NE(whileRunning.find("WaitClickOrKey -> Klick (15, 14)  [falter.cpp:65]\n"),
            std::string::npos)
      << whileRunning;
  EXPECT_NE(whileRunning.find("WriteInt(3)  [falter.cpp:77]\n"), std::string::npos) << whileRunning;
  Send(s, "2");
  ASSERT_TRUE(WaitFor(
      s, [](const Session& x) { return CellAt(x, 23, 22).text == "2"; }, "answer 2"));
  SendKey(s, Key::kEsc);
  ASSERT_EQ(WaitExit(s), Exited(0)) << Dump(s);
  EXPECT_TRUE(TerminalRestored(s));

  std::vector<long> ms;
  const std::vector<std::string> calls = Calls(ReadFile(spur), &ms);
  const std::vector<std::string> want = {
      "mouse::Start  [falter.cpp:51]",
      "CheckVideoMode  [falter.cpp:54]",
      "ClearScreen  [falter.cpp:55]",
      "LoadMask(\"falter.mas\")  [falter.cpp:60]",
      "WaitClickOrKey -> Klick (15, 14)  [falter.cpp:65]",
      "HotZone(7, 7, 21, 9, '1') -> false  [falter.cpp:72]",
      "HotZone(49, 9, 62, 11, '2') -> false  [falter.cpp:72]",
      "HotZone(13, 13, 21, 15, '3') -> true  [falter.cpp:72]",
      "GotoXY(23, 22)  [falter.cpp:75]",
      "WriteInt(3)  [falter.cpp:77]",
      "WaitClickOrKey -> Taste '2'  [falter.cpp:65]",
      "HotZone(7, 7, 21, 9, '1') -> false  [falter.cpp:72]",
      "HotZone(49, 9, 62, 11, '2') -> true  [falter.cpp:72]",
      "HotZone(13, 13, 21, 15, '3') -> false  [falter.cpp:72]",
      "GotoXY(23, 22)  [falter.cpp:75]",
      "WriteInt(2)  [falter.cpp:77]",
      "WaitClickOrKey -> Taste Esc  [falter.cpp:65]",
      "HotZone(7, 7, 21, 9, '1') -> false  [falter.cpp:72]",
      "HotZone(49, 9, 62, 11, '2') -> false  [falter.cpp:72]",
      "HotZone(13, 13, 21, 15, '3') -> false  [falter.cpp:72]",
      "GotoXY(23, 22)  [falter.cpp:75]",
      "WriteChar('?')  [falter.cpp:79]",
      "Halt(0) -> Programmende  [falter.cpp:83]",
  };
  EXPECT_EQ(calls, want);
  ASSERT_EQ(ms.size(), calls.size());
  for (size_t i = 1; i < ms.size(); ++i) EXPECT_LE(ms[i - 1], ms[i]) << "line " << i + 1;
  // The click came after the first screen had been waited for: its time is the wait's.
  EXPECT_GE(ms[4], ms[3]);
}

// Nothing of the program reaches the terminal: no alternate screen, no mouse, no modes;
// only the German line, and the exit code 1.
TEST(TraceFile, AFileThatCannotBeWrittenIsRefusedBeforeTheTerminalIsTouched) {
  TempDir dir;
  fs::create_directory(dir.path / "nur-lesen");
  chmod((dir.path / "nur-lesen").c_str(), 0500);
  struct Case {
    fs::path spur;
    std::string why;
  };
  std::vector<Case> cases = {
      {dir.path / "fehlt" / "spur.txt", "Den Ordner gibt es nicht."},
      {dir.path, "Das ist ein Ordner."},
      // Its own terminal: the lines would break into the program's screen.
      {"/dev/tty",
       "Das ist das Terminal des Programms selbst; die Spur würde sein Bild zerstören."},
  };
  if (geteuid() != 0)
    cases.push_back({dir.path / "nur-lesen" / "spur.txt", "Der Zugriff wurde verweigert."});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spur.string());
    StartOptions o;
    o.path = FALTER_PATH;
    o.cwd = dir.path;
    o.env = {"TEXTMODUS_SPUR=" + c.spur.string()};
    o.screen_before = "$ falter\r\n";
    Session s;
    ASSERT_TRUE(Start(s, o));
    ASSERT_EQ(WaitExit(s), Exited(1)) << Dump(s);
    EXPECT_EQ(s.output, "falter: Die Spurdatei \"" + c.spur.string() +
                            "\" (TEXTMODUS_SPUR) lässt sich nicht schreiben: " + c.why + "\r\n")
        << Escaped(s.output);
    EXPECT_FALSE(s.props.alt_screen_seen);
    EXPECT_EQ(Row(s, 1), "$ falter");
    EXPECT_TRUE(TerminalRestored(s));
  }
  EXPECT_FALSE(fs::exists(dir.path / "fehlt"));
  chmod((dir.path / "nur-lesen").c_str(), 0700);
}

// An empty TEXTMODUS_SPUR asks for nothing: the program runs as without it.
TEST(TraceFile, AnEmptyNameWritesNoTrace) {
  TempDir dir;
  StartOptions o;
  o.path = FALTER_PATH;
  o.cwd = dir.path;
  o.env = {"TEXTMODUS_SPUR="};
  Session s;
  ASSERT_TRUE(Start(s, o));
  ASSERT_TRUE(WaitFor(
      s, [](const Session& x) { return x.props.mouse != 0; }, "mouse reporting on"));
  SendKey(s, Key::kEsc);
  ASSERT_EQ(WaitExit(s), Exited(0)) << Dump(s);
  EXPECT_TRUE(fs::is_empty(dir.path));
}

}  // namespace
}  // namespace e2e
