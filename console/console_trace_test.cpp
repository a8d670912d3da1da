// The console's operations as the trace tells them when a body calls them: their names,
// their arguments as a learner writes them, their results, the end of a program in one of
// them; and a runtime error's report, which watching must leave as it is.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "console/console.h"
#include "console/files.h"
#include "console/program.h"
#include "terminal/scripted/scripted_terminal.h"
#include "trace/capture.h"

namespace console {
namespace {

trace::Where At(int line) {
  return trace::Capture::InBody(line);
}

// `Start` runs in the constructor's body, when the terminal, the folder and the capture already
// exist. The file test uses bare names in the current directory and expects exactly one match for
// "*.TXT" there.
class ConsoleTrace : public testing::Test {
 protected:
  ConsoleTrace() { Start(term); }

  scripted::ScriptedTerminal term;
  scripted::TestFolder folder;
  trace::Capture trace;
};

TEST_F(ConsoleTrace, ScreenWindowCursorColoursWritesKeysAndTime) {
  // The length is given because the zero byte would otherwise end the string. That zero and the H,
  // which is 72, are the two halves of an extended key, read below by two separate `ReadKey`
  // calls.
  term.AddKeys(std::string("a\0H", 3) + scripted::keys::kUp + scripted::keys::kEsc + "xy\b z\r");
  SetWindow(1, 1, 80, 24, At(1));
  GotoXY(23, 22, At(2));
  WhereX(At(3));
  WhereY(At(4));
  CurrentWindow(At(5));
  TextColor(14, At(6));
  TextBackground(1, At(7));
  WriteChar('?', At(8));
  WriteChar(13, At(9));
  WriteChar(219, At(10));
  // The text is in code page 437 and the trace shows it as UTF-8: 0x81 becomes ü and 0x18 the up
  // arrow, while the bell is written as an escape.
  WriteText("Men\x81 \x18\a", At(11));
  // A width of 0 is left out of the trace, while the 4 of the next call is shown.
  WriteInt(42, 0, At(12));
  WriteInt(-7, 4, At(13));
  WriteLine({}, At(14));
  WriteLine("Ende", At(15));
  ClearEol(At(16));
  InsertLine(At(17));
  DeleteLine(At(18));
  ClearScreen(At(19));
  ReadKey(At(20));
  ReadKey(At(21));
  ReadKey(At(22));
  ReadKeyCode(At(23));
  ReadKeyCode(At(24));
  KeyPressed(At(25));
  ReadLine(At(26));
  KeyPressed(At(27));
  // The line is stamped with the time after the call, so the delay itself already shows 50 ms.
  Delay(50, At(28));
  GetVideoMode(At(29));
  TerminalColumns(At(30));
  Screen(At(31));
  EXPECT_EQ(trace.Text(), R"(     0 ms  SetWindow(1, 1, 80, 24)  [lesson.cpp:1]
     0 ms  GotoXY(23, 22)  [lesson.cpp:2]
     0 ms  WhereX -> 23  [lesson.cpp:3]
     0 ms  WhereY -> 22  [lesson.cpp:4]
     0 ms  CurrentWindow -> (1, 1, 80, 24)  [lesson.cpp:5]
     0 ms  TextColor(14)  [lesson.cpp:6]
     0 ms  TextBackground(1)  [lesson.cpp:7]
     0 ms  WriteChar('?')  [lesson.cpp:8]
     0 ms  WriteChar('\r')  [lesson.cpp:9]
     0 ms  WriteChar('█')  [lesson.cpp:10]
     0 ms  WriteText("Menü ↑\a")  [lesson.cpp:11]
     0 ms  WriteInt(42)  [lesson.cpp:12]
     0 ms  WriteInt(-7, 4)  [lesson.cpp:13]
     0 ms  WriteLine  [lesson.cpp:14]
     0 ms  WriteLine("Ende")  [lesson.cpp:15]
     0 ms  ClearEol  [lesson.cpp:16]
     0 ms  InsertLine  [lesson.cpp:17]
     0 ms  DeleteLine  [lesson.cpp:18]
     0 ms  ClearScreen  [lesson.cpp:19]
     0 ms  ReadKey -> 'a'  [lesson.cpp:20]
     0 ms  ReadKey -> 0 (Sondertaste)  [lesson.cpp:21]
     0 ms  ReadKey -> 72 (Pfeil hoch)  [lesson.cpp:22]
     0 ms  ReadKeyCode -> Pfeil hoch  [lesson.cpp:23]
     0 ms  ReadKeyCode -> Esc  [lesson.cpp:24]
     0 ms  KeyPressed -> true  [lesson.cpp:25]
     0 ms  ReadLine -> "x z"  [lesson.cpp:26]
     0 ms  KeyPressed -> false  [lesson.cpp:27]
    50 ms  Delay(50)  [lesson.cpp:28]
    50 ms  GetVideoMode -> 3  [lesson.cpp:29]
    50 ms  TerminalColumns -> 80  [lesson.cpp:30]
    50 ms  Screen  [lesson.cpp:31]
)");
}

TEST_F(ConsoleTrace, FilesAreToldByTheNamesTheyWereGiven) {
  // The temporary stream is closed at the end of this statement, so the five bytes are in the file
  // before `Reset` opens it.
  std::ofstream("da.txt") << "abcde";
  File f;
  Assign(f, "fehlt.txt", At(1));
  Reset(f, 1, At(2));
  Assign(f, "da.txt", At(3));
  // With records of two bytes, the five bytes count as 5 / 2 = 2 records, and the final "e"
  // belongs to none.
  Reset(f, 2, At(4));
  int64_t records = 0;
  FileSize(f, &records, At(5));
  bool atEnd = true;
  Eof(f, &atEnd, At(6));
  char buffer[4];
  // Takes "ab". It works through `ReadBlock`, but that inner call must not appear as a line of its
  // own.
  ReadRecord(f, buffer, At(7));
  int got = 0;
  // Asks for two records and finds only "cde": one whole record is delivered, the position steps
  // back over the "e", and the short count is no error.
  ReadBlock(f, buffer, 2, &got, At(8));
  Seek(f, 0, At(9));
  Close(f, At(10));
  IoCheck(0, At(11));
  SearchRec rec;
  FindFirst("*.TXT", kAttrArchive, rec, At(12));
  // The search has collected its matches in `FindFirst`; with the only one taken, the result is
  // 18, which means no more files.
  FindNext(rec, At(13));
  MatchesDosPattern("*.TXT", "da.txt", At(14));
  // Only a failed operation replaces the noted name, so it is still that of the first `Reset`,
  // although `f` has been given another name and used successfully since.
  LastFailedFileName(At(15));
  EXPECT_EQ(trace.Text(), R"(     0 ms  Assign(Datei, "fehlt.txt")  [lesson.cpp:1]
     0 ms  Reset(Datei "fehlt.txt", 1) -> 2  [lesson.cpp:2]
     0 ms  Assign(Datei, "da.txt")  [lesson.cpp:3]
     0 ms  Reset(Datei "da.txt", 2) -> 0  [lesson.cpp:4]
     0 ms  FileSize(Datei "da.txt", &records) -> 0, *records = 2  [lesson.cpp:5]
     0 ms  Eof(Datei "da.txt", &atEnd) -> 0, *atEnd = false  [lesson.cpp:6]
     0 ms  ReadRecord(Datei "da.txt", Puffer) -> 0  [lesson.cpp:7]
     0 ms  ReadBlock(Datei "da.txt", Puffer, 2, &got) -> 0, *got = 1  [lesson.cpp:8]
     0 ms  Seek(Datei "da.txt", 0) -> 0  [lesson.cpp:9]
     0 ms  Close(Datei "da.txt") -> 0  [lesson.cpp:10]
     0 ms  IoCheck(0)  [lesson.cpp:11]
     0 ms  FindFirst("*.TXT", 32, rec) -> 0, "da.txt"  [lesson.cpp:12]
     0 ms  FindNext(rec) -> 18  [lesson.cpp:13]
     0 ms  MatchesDosPattern("*.TXT", "da.txt") -> true  [lesson.cpp:14]
     0 ms  LastFailedFileName -> "fehlt.txt"  [lesson.cpp:15]
)");
}

TEST_F(ConsoleTrace, ACallThatEndsTheProgramIsToldWithTheEnd) {
  struct Case {
    std::function<void()> call;
    const char* line;
  };
  const Case cases[] = {
      {[] { GotoXY(300, 1, At(1)); }, "GotoXY(300, 1) -> Laufzeitfehler 201  [lesson.cpp:1]"},
      {[] { TextColor(-1, At(2)); }, "TextColor(-1) -> Laufzeitfehler 201  [lesson.cpp:2]"},
      {[] { SetWindow(1, 1, 80, 256, At(3)); },
       "SetWindow(1, 1, 80, 256) -> Laufzeitfehler 201  [lesson.cpp:3]"},
      {[] { RangeCheck(256, 0, 255, At(4)); },
       "RangeCheck(256, 0, 255) -> Laufzeitfehler 201  [lesson.cpp:4]"},
      {[] { IoCheck(2, At(5)); }, "IoCheck(2) -> Laufzeitfehler 2  [lesson.cpp:5]"},
      {[] { RunError(5, At(6)); }, "RunError(5) -> Laufzeitfehler 5  [lesson.cpp:6]"},
      {[] { RunError(101, "Die Datei @ ließ sich nicht schreiben.", "x.mas", At(7)); },
       "RunError(101, \"Die Datei @ ließ sich nicht schreiben.\", \"x.mas\") -> Laufzeitfehler "
       "101  [lesson.cpp:7]"},
      {[] {
         // This overload adds a text to an end that already exists, and the program still ends
         // with that end's code, 100.
         RunError(ProgramEnd{100, {}, {}}, "Dazu: @", "y.mas", At(8));
       },
       "RunError(Laufzeitfehler 100, \"Dazu: @\", \"y.mas\") -> Laufzeitfehler 100  "
       "[lesson.cpp:8]"},
      {[] { Halt(0, At(9)); }, "Halt(0) -> Programmende  [lesson.cpp:9]"},
      {[] { Halt(3, At(10)); }, "Halt(3) -> Programmende mit Code 3  [lesson.cpp:10]"},
  };
  for (const Case& c : cases) {
    // The capture lives for the whole test, so it is emptied to let each case check that its call
    // left exactly one line, even though it was left by an exception.
    trace.lines.clear();
    EXPECT_THROW(c.call(), ProgramEnd) << c.line;
    ASSERT_EQ(trace.lines.size(), 1u) << c.line;
    EXPECT_EQ(trace.lines[0], std::string("     0 ms  ") + c.line);
  }
}

// The report names the address of the call that failed; whoever watches, it stays the same.
TEST_F(ConsoleTrace, WatchingLeavesTheReportOfARuntimeErrorAsItIs) {
  // Both runs of a case have to go through the same call, because the report names that call's
  // address; a second copy of the calls for the watched run would report other addresses.
  const auto report = [](int which) -> std::string {
    try {
      switch (which) {
        case 0: GotoXY(1, 300, At(1)); break;
        case 1: TextBackground(256, At(2)); break;
        case 2: RangeCheck(-1, 0, 5, At(3)); break;
        // `IoCheck` takes its return address before it branches to the watched path and hands it
        // on, so the additional call in between does not change the report.
        case 3: IoCheck(kDiskReadError, At(4)); break;
        case 4: RunError(7, At(5)); break;
        default: break;
      }
    } catch (const ProgramEnd& end) {
      return std::string(end.report.view());
    }
    // Reached only if nothing was thrown; the text then fails the check for the "Runtime error "
    // prefix.
    return "no end";
  };
  for (int which = 0; which < 5; ++which) {
    // Switches off the fixture's own capture, which would otherwise be watching the first run too.
    trace::Watch(nullptr);
    const std::string unwatched = report(which);
    EXPECT_TRUE(unwatched.starts_with("Runtime error ")) << unwatched;
    trace::Capture watching;
    EXPECT_EQ(report(which), unwatched);
    // Proves that the second run was really watched; without this, equal reports would say nothing
    // about watching.
    EXPECT_EQ(watching.lines.size(), 1u);
  }
}

}  // namespace
}  // namespace console
