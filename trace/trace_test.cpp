/*
 * Checks the trace from the wording of a single argument up to whole lines in a file or pipe. Most
 * tests build a Where from a path under the source tree, pass it to Record or a Call, and compare
 * what reaches the watcher. The watcher and the clock are state shared by the whole process, so a
 * test that sets either also clears it; the "0 ms" in many expected lines holds only while no
 * clock is running. The file tests put a TraceFile in the watcher's place and look at its output
 * from outside, through a second open of the same path.
 */
#include "trace/trace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "trace/trace_file.h"

namespace trace {
namespace {

namespace fs = std::filesystem;

// The source tree's top as the compiler spells this file's path.
std::string Top() {
  // Cuts the file's own relative path off the end: "/src/trace/trace_test.cpp" leaves "/src/", and
  // a build that passes "trace/trace_test.cpp" leaves "". The literal must match where this file
  // lies in the tree, or every path built from the result is wrong.
  std::string self = __FILE__;
  return self.substr(0, self.size() - std::string_view("trace/trace_test.cpp").size());
}

// The events told while it lives, each as its file line.
class Captured {
 public:
  // The watcher holds this object's address until the destructor clears it, so the object must
  // stay where it was built. The destructor clears whatever watcher is set then, so two of these
  // must not overlap.
  Captured() { Watch(Keep, this); }
  ~Captured() { Watch(nullptr); }
  std::vector<std::string> lines;
  std::vector<Event> events;  // the texts are not kept: only file, line and ms are valid
  std::vector<std::string> files;

 private:
  static void Keep(const Event& e, void* self) {
    auto* c = static_cast<Captured*>(self);
    // The line is rendered here, during the callback, because the event's texts cannot be relied
    // on afterwards.
    c->lines.push_back(Line(e));
    c->events.push_back(e);
    c->files.emplace_back(e.file);
  }
};

// Set by a test before it starts the clock or records; FakeClock returns it unchanged.
int64_t fakeNow = 0;
int64_t FakeClock(void*) {
  return fakeNow;
}

TEST(TraceTest, ArgumentsReadAsALearnerWritesThem) {
  struct Case {
    std::string got, want;
  };
  // Text, Char and Key take single-byte characters of the DOS character set, so 0x81 comes out as
  // ü and 219 as █, while Utf8Text takes UTF-8 and leaves ß alone. Key expects special keys as 256
  // plus their scan code, where ScanCode takes the bare code: 256 + 72 and 72 both read "Pfeil
  // hoch". Codes without a name fall back to a number, as in "Sondertaste 1" and "200". The string
  // with a NUL needs its explicit length, or it would end at once.
  const Case cases[] = {
      {Text("falter.mas"), "\"falter.mas\""},
      {Text(""), "\"\""},
      {Text("Parf\x81m"), "\"Parfüm\""},
      {Text("\x18,\x19,Bild\x18"), "\"↑,↓,Bild↑\""},
      {Text("a\r\n\a\b\t\x1b\"\\\x7f"), "\"a\\r\\n\\a\\b\\t\\x1B\\\"\\\\\\x7F\""},
      {Text(std::string_view("\0x", 2)), "\"\\0x\""},
      {Utf8Text("Die Datei @ ließ sich nicht lesen."), "\"Die Datei @ ließ sich nicht lesen.\""},
      {Utf8Text("\"\n"), "\"\\\"\\n\""},
      {Char('?'), "'?'"},
      {Char(219), "'█'"},
      {Char('\''), "'\\''"},
      {Char('"'), "'\"'"},
      {Char(13), "'\\r'"},
      {Char(27), "'\\x1B'"},
      {Key('a'), "'a'"},
      {Key(' '), "' '"},
      {Key(13), "Enter"},
      {Key(27), "Esc"},
      {Key(8), "Rücktaste"},
      {Key(9), "Tab"},
      {Key(3), "Strg+C"},
      {Key(0x84), "'ä'"},
      {Key(256 + 72), "Pfeil hoch"},
      {Key(256 + 80), "Pfeil runter"},
      {Key(256 + 73), "Bild hoch"},
      {Key(256 + 81), "Bild runter"},
      {Key(256 + 71), "Pos1"},
      {Key(256 + 79), "Ende"},
      {Key(256 + 83), "Entf"},
      {Key(256 + 59), "F1"},
      {Key(256 + 68), "F10"},
      {Key(256 + 133), "F11"},
      {Key(256 + 134), "F12"},
      {Text("\x01\x10"), "\"☺►\""},
      {Key(256 + 84), "Umschalt+F1"},
      {Key(256 + 113), "Alt+F10"},
      {Key(256 + 16), "Alt+Q"},
      {Key(256 + 44), "Alt+Z"},
      {Key(256 + 50), "Alt+M"},
      {Key(256 + 120), "Alt+1"},
      {Key(256 + 129), "Alt+0"},
      {Key(256 + 1), "Sondertaste 1"},
      {ScanCode(72), "Pfeil hoch"},
      {ScanCode(200), "200"},
      {Bool(true), "true"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(TraceTest, OnlyCallsInAProgramsBodyAreTold) {
  const std::string top = Top();
  const std::string body = top + "programs/falter/falter.cpp";
  const std::string other = top + "programs/pinsel/attributes.cpp";
  const std::string library = top + "console/console.cpp";
  const std::string test = top + "programs/falter/falter_test.cpp";
  // The same path is told further down, so here only the missing watcher can make the answer
  // false.
  EXPECT_FALSE(On(Where(body.c_str(), 1))) << "nobody watches";
  Captured c;
  struct Case {
    const std::string& file;
    bool told;
  };
  // The body stands first and last with other verdicts between, so an answer carried over from the
  // file asked before would fail.
  for (const Case& k : {Case{body, true}, Case{library, false}, Case{test, false},
                        Case{other, true}, Case{body, true}}) {
    EXPECT_EQ(On(Where(k.file.c_str(), 3)), k.told) << k.file;
  }
  // A relative path, as a build that names its sources so gives them.
  EXPECT_TRUE(On(Where("programs/tafel/tafel.cpp", 1)));
  EXPECT_FALSE(On(Where("viewer/viewer.cpp", 1)));
  EXPECT_FALSE(On(Where(nullptr, 0)));
  Record(Where(body.c_str(), 77), "GotoXY", {23, 22});
  Record(Where(other.c_str(), 5), "WriteChar", {Char('?')});
  // Asserted, not just expected, because the lines below index into the vectors.
  ASSERT_EQ(c.files.size(), 2u);
  // Recorded with the tree's top in front, told without it.
  EXPECT_EQ(c.files[0], "programs/falter/falter.cpp");
  EXPECT_EQ(c.files[1], "programs/pinsel/attributes.cpp");
  EXPECT_EQ(c.events[0].line, 77);
}

TEST(TraceTest, AnOperationTakesItsCallersPlace) {
  // The defaulted argument is made where the call stands.
  auto place = [](Where w = {}) { return w; };
  const Where w = place();
  // Must stay directly below the call: the 1 subtracted is the distance between the two lines.
  const int line = __LINE__ - 1;
  EXPECT_EQ(w.line, line);
  EXPECT_STREQ(w.file, __FILE__);
}

TEST(TraceTest, ALineShowsTheTimeTheCallItsResultAndItsPlace) {
  // The time is right-aligned in six columns: 12 gets four spaces before it, 840 three, and 123456
  // fills them. A result follows " -> " only when it is not empty, and the place keeps just the
  // file's last name.
  const Event e{"GotoXY(23, 22)", "", "programs/falter/falter.cpp", 77, 12};
  EXPECT_EQ(Line(e), "    12 ms  GotoXY(23, 22)  [falter.cpp:77]");
  const Event click{"WaitClickOrKey", "Klick (15, 14)", "programs/falter/falter.cpp", 66, 840};
  EXPECT_EQ(Line(click), "   840 ms  WaitClickOrKey -> Klick (15, 14)  [falter.cpp:66]");
  const Event late{"Delay(200)", "", "programs/holunder/marquee.cpp", 30, 123456};
  EXPECT_EQ(Line(late), "123456 ms  Delay(200)  [marquee.cpp:30]");
}

TEST(TraceTest, TimesCountFromTheClocksStart) {
  const std::string body = Top() + "programs/holunder/holunder.cpp";
  fakeNow = 5000;
  // The start is taken at this call, so fakeNow has to be set before it: 5200 - 5000 gives the 200
  // ms expected below.
  StartClock(FakeClock, nullptr);
  Captured c;
  fakeNow = 5200;
  Record(Where(body.c_str(), 1), "Delay", {200});
  // Without a clock times are 0 again, which the tests that follow rely on too.
  StartClock(nullptr, nullptr);
  Record(Where(body.c_str(), 2), "ClearScreen");
  ASSERT_EQ(c.events.size(), 2u);
  EXPECT_EQ(c.events[0].ms, 200);
  EXPECT_EQ(c.events[1].ms, 0) << "without a clock";
  EXPECT_EQ(c.lines[1], "     0 ms  ClearScreen  [holunder.cpp:2]");
}

TEST(TraceTest, NobodyWatchingHearsNothing) {
  const std::string body = Top() + "programs/falter/falter.cpp";
  std::vector<std::string> lines;
  {
    Captured c;
    Watch(nullptr);
    EXPECT_FALSE(Watching());
    Record(Where(body.c_str(), 1), "ClearScreen");
    // Copied out because c is gone after this scope.
    lines = c.lines;
  }
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(Watching());
}

// A call that the program ends in is told as it is left, with the end as its result.
TEST(TraceTest, ACallThatNeverReturnsIsToldWithTheEnd) {
  const std::string body = Top() + "programs/pinsel/pinsel.cpp";
  const Where at(body.c_str(), 9);
  Captured c;
  {
    Call call(at, "ViewText", {1, 1, 80, 25, Text("x.dok"), Text("")});
    // Return without an argument leaves the result empty, so the line has no arrow.
    call.Return();
  }
  try {
    // Return is never reached: the exception destroys the Call, which then tells its event with
    // the end noted since it began. The note must therefore come after the Call is built and
    // before the throw.
    Call call(at, "IoCheck", {2});
    NoteRunError(2);
    throw std::runtime_error("unwinds");
  } catch (const std::runtime_error&) {
  }
  try {
    Call call(at, "Halt", {0});
    NoteHalt(0);
    throw std::runtime_error("unwinds");
  } catch (const std::runtime_error&) {
  }
  try {
    Call call(at, "CheckVideoMode");
    // A code other than 0 is named in the result; Halt(0) above gives plain "Programmende".
    NoteHalt(3);
    throw std::runtime_error("unwinds");
  } catch (const std::runtime_error&) {
  }
  // The end noted before a call began is not that call's.
  NoteRunError(201);
  try {
    Call call(at, "ReadKey");
    throw std::runtime_error("a script that ran out");
  } catch (const std::runtime_error&) {
  }
  const std::vector<std::string> want = {
      "     0 ms  ViewText(1, 1, 80, 25, \"x.dok\", \"\")  [pinsel.cpp:9]",
      "     0 ms  IoCheck(2) -> Laufzeitfehler 2  [pinsel.cpp:9]",
      "     0 ms  Halt(0) -> Programmende  [pinsel.cpp:9]",
      "     0 ms  CheckVideoMode -> Programmende mit Code 3  [pinsel.cpp:9]",
      "     0 ms  ReadKey -> abgebrochen  [pinsel.cpp:9]",
  };
  // Comparing the whole list also proves that each call was told once and in order.
  EXPECT_EQ(c.lines, want);
}

TEST(TraceTest, ASinkThatThrowsLosesTheEventNotTheProgram) {
  const std::string body = Top() + "programs/falter/falter.cpp";
  Watch([](const Event&, void*) { throw std::runtime_error("full"); });
  EXPECT_NO_THROW(Record(Where(body.c_str(), 1), "ClearScreen"));
  // A Call may tell its event while being destroyed, and an exception leaving a destructor would
  // end the process, so the sink's exception has to be caught inside.
  EXPECT_NO_THROW({
    Call call(Where(body.c_str(), 2), "ReadKey");
    call.Return("'a'");
  });
  // No Captured is there to do this, and a throwing sink left in place would lose the events of
  // later tests.
  Watch(nullptr);
}

// ---- The trace file ------------------------------------------------------------------

class TraceFileTest : public testing::Test {
 protected:
  TraceFileTest() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // literal.
    char pattern[] = "/tmp/trace_test.XXXXXX";
    dir = mkdtemp(pattern);
  }
  ~TraceFileTest() override { fs::remove_all(dir); }

  // Opens the file afresh each time, so it sees only what has really been written out; a file that
  // cannot be opened reads as "".
  static std::string Read(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir;
  const std::string body = Top() + "programs/falter/falter.cpp";
};

TEST_F(TraceFileTest, EachCallIsOneLineInTheFileAsSoonAsItIsTold) {
  const fs::path path = dir / "spur.txt";
  {
    // The temporary stream closes at the end of the statement, so the old text is in the file
    // before the trace opens it.
    std::ofstream(path) << "an old trace\n";
    TraceFile file;
    ASSERT_EQ(OpenTraceFile(file, path.c_str()), 0);
    EXPECT_TRUE(Watching());
    EXPECT_EQ(Read(path), "") << "an old file is emptied";
    Record(Where(body.c_str(), 77), "GotoXY", {23, 22});
    // Read while the TraceFile is still open: a line held back in a buffer would be missing here.
    EXPECT_EQ(Read(path), "     0 ms  GotoXY(23, 22)  [falter.cpp:77]\n") << "written at once";
    Record(Where(body.c_str(), 81), "WriteChar", {Char('?')});
  }
  EXPECT_FALSE(Watching()) << "the file's end ends the watching";
  Record(Where(body.c_str(), 82), "WriteChar", {Char('!')});
  EXPECT_EQ(Read(path),
            "     0 ms  GotoXY(23, 22)  [falter.cpp:77]\n"
            "     0 ms  WriteChar('?')  [falter.cpp:81]\n");
}

TEST_F(TraceFileTest, AFileThatCannotBeWrittenIsRefusedWithItsReasonInGerman) {
  const fs::path readOnly = dir / "nur-lesen";
  fs::create_directory(readOnly);
  // Mode 0500 lets the owner enter the folder but create nothing in it. Root is not bound by that,
  // so the EACCES case is added for other users only.
  chmod(readOnly.c_str(), 0500);
  const bool root = geteuid() == 0;
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    fs::path path;
    int error;
    std::string_view why;
  };
  // ENXIO is what a non-blocking open for writing gives on a pipe without a reader; a blocking
  // open would wait here forever.
  std::vector<Case> cases = {
      {dir / "fehlt" / "spur.txt", ENOENT, "Den Ordner gibt es nicht."},
      {dir, EISDIR, "Das ist ein Ordner."},
      {fifo, ENXIO, "Aus dieser Pipe liest niemand."},
  };
  if (!root) cases.push_back({readOnly / "spur.txt", EACCES, "Der Zugriff wurde verweigert."});
  for (const Case& c : cases) {
    TraceFile file;
    EXPECT_EQ(OpenTraceFile(file, c.path.c_str()), c.error) << c.path;
    EXPECT_EQ(WhyNotWritable(c.error), c.why);
    EXPECT_FALSE(Watching()) << c.path;
    EXPECT_EQ(file.fd, -1);
  }
  // The refused open must not have created the missing folder.
  EXPECT_FALSE(fs::exists(dir / "fehlt"));
  chmod(readOnly.c_str(), 0700);
}

TEST_F(TraceFileTest, APipeTakesTheTraceWhileItsReaderStaysAndEndsItWhenTheReaderGoes) {
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // O_NONBLOCK lets the reading end open with no writer yet. It has to come before OpenTraceFile,
  // which refuses a pipe nobody reads.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // A program has SIGPIPE ignored by its terminal; so has this test while it writes.
  struct sigaction ignore = {}, before = {};
  // Writing to a pipe whose reader has gone raises SIGPIPE, which by default kills the process;
  // ignored, the write fails with an error instead. The former action is put back at the end.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  {
    TraceFile file;
    ASSERT_EQ(OpenTraceFile(file, fifo.c_str()), 0);
    Record(Where(body.c_str(), 7), "ClearScreen");
    char got[128] = {};
    const ssize_t n = read(reader, got, sizeof got - 1);
    EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0),
              "     0 ms  ClearScreen  [falter.cpp:7]\n");
    // This was the only reader, so the next Record fails to write. The TraceFile is still alive at
    // the check, so it is that failure, not its destructor, that ends the watching.
    close(reader);
    Record(Where(body.c_str(), 8), "ClearScreen");
    EXPECT_FALSE(Watching()) << "a pipe without its reader ends the trace";
  }
  sigaction(SIGPIPE, &before, nullptr);
}

TEST_F(TraceFileTest, TheProgramsOwnTerminalIsRefused) {
  // Only a probe: opening /dev/tty fails where the process has no controlling terminal, as in many
  // automated builds, and then there is nothing to refuse.
  const int tty = open("/dev/tty", O_WRONLY | O_NOCTTY);
  if (tty < 0) GTEST_SKIP() << "no controlling terminal";
  close(tty);
  TraceFile file;
  EXPECT_EQ(OpenTraceFile(file, "/dev/tty"), kOwnTerminal);
  EXPECT_FALSE(Watching());
  EXPECT_EQ(WhyNotWritable(kOwnTerminal),
            "Das ist das Terminal des Programms selbst; die Spur würde sein Bild zerstören.");
}

}  // namespace
}  // namespace trace
