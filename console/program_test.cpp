#include "console/program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/files.h"
#include "console/internal.h"
#include "cp437/cp437.h"
#include "terminal/scripted/scripted_terminal.h"

namespace console {
namespace {

using scripted::ScriptedTerminal;

// The German line of the runtime error that opening the missing file `name` ends with.
std::string NotFoundLine(const std::string& name) {
  File f;
  Assign(f, name);
  try {
    IoCheck(Reset(f, 1));
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, kFileNotFound);
    return std::string(end.meaning);
  }
  ADD_FAILURE() << "no runtime error";
  return {};
}

// The lines of a text, and their widths in characters.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', from)) {
    lines.emplace_back(text.substr(from, at - from));
    from = at + 1;
  }
  lines.emplace_back(text.substr(from));
  return lines;
}

size_t Width(std::string_view line) {
  size_t n = 0;
  for (size_t i = 0; i < line.size();) {
    char32_t u;
    const size_t len = cp437::DecodeUtf8(line, i, &u);
    if (len == 0) {
      ADD_FAILURE() << "not UTF-8 at byte " << i << " of " << line;
      return 0;
    }
    i += len;
    ++n;
  }
  return n;
}

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(term); }
  ScriptedTerminal term;
  scripted::TestFolder folder;
};

// The line goes below the report on a terminal of 80 columns: a longer one is broken
// between words, and only a word longer than a line is cut, so no line wraps on its own.
TEST_F(ProgramTest, ARuntimeErrorsLineIsBrokenBetweenWordsIntoLinesOfEightyColumns) {
  const std::string x74 = std::string(70, 'x') + ".dat";
  const std::string y100 = std::string(96, 'y') + ".dat";
  struct Case {
    const char* what;
    std::string name;  // code page 437
    std::string line;  // UTF-8
  } cases[] = {
      {"a short line", "kurz.dat", "Die Datei kurz.dat wurde nicht gefunden."},
      {"a long name: the line ends at exactly 80 columns", x74,
       "Die Datei\n" + x74 + " wurde\nnicht gefunden."},
      {"a name longer than a line is cut", y100,
       "Die Datei\n" + std::string(80, 'y') + "\n" + std::string(16, 'y') +
           ".dat wurde nicht gefunden."},
      {"columns are characters, not bytes", std::string(70, '\x84'),
       "Die Datei " + Repeat("ä", 70) + "\nwurde nicht gefunden."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string line = NotFoundLine(c.name);
    EXPECT_EQ(line, c.line);
    for (const std::string& l : Lines(line)) EXPECT_LE(Width(l), 80u) << l;
  }
}

// A name typed by the user may hold any byte: in the line each shows as the screen shows
// it, Esc and the other control bytes as their pictures, so none of them works on the
// terminal (or the page) the line is printed on.
TEST_F(ProgramTest, ControlBytesOfANameShowAsTheirPictures) {
  EXPECT_EQ(NotFoundLine("a\x1b[2Jb\x07\x08\x7f.mas"),
            "Die Datei a←[2Jb•◘⌂.mas wurde nicht gefunden.");
  EXPECT_EQ(NotFoundLine("zeile\r\n\t.mas"), "Die Datei zeile♪◙○.mas wurde nicht gefunden.");
  std::string every;
  for (int b = 1; b < 32; ++b) every += static_cast<char>(b);
  every += '\x7f';
  const std::string line = NotFoundLine("n" + every + ".mas");
  for (char b : line) {
    const auto byte = static_cast<unsigned char>(b);
    EXPECT_TRUE((byte >= 32 && byte != 127) || byte == '\n')
        << "byte " << int{byte} << ": " << line;
  }
  EXPECT_NE(line.find("n☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂.mas"), std::string::npos) << line;
}

// What the console prints itself, of names the system gives it, keeps no control byte
// either.
TEST(PrintableTest, ControlCharactersBecomeTheirPicturesTheRestStays) {
  EXPECT_EQ(Printable("pinsel").view(), "pinsel");
  EXPECT_EQ(Printable("pin\x1b]0;titel\x07sel").view(), "pin←]0;titel•sel");
  EXPECT_EQ(Printable("xterm-\x7f\x9b").view(), "xterm-⌂\x9b") << "only 0-31 and 127 change";
  EXPECT_EQ(Printable("Gr\xc3\xb6\xc3\x9f"
                      "e")
                .view(),
            "Größe");
}

// Every report is held in the end itself; a line longer than it holds is cut at a
// character's start, never inside one.
TEST_F(ProgramTest, ALineTooLongForTheEndIsCutAtACharacter) {
  std::string line;
  try {
    RunError(kFileNotFound, "Die Datei @ wurde nicht gefunden.", std::string(600, '\x84'));
  } catch (const ProgramEnd& end) {
    line = end.meaning;
  }
  constexpr size_t kCapacity = decltype(ProgramEnd::meaning)::kCapacity;
  EXPECT_LT(line.size(), kCapacity);
  EXPECT_GE(line.size(), kCapacity - 2) << "a character of two bytes did not fit";
  for (const std::string& l : Lines(line)) EXPECT_LE(Width(l), 80u);
  EXPECT_TRUE(line.ends_with("ä")) << testing::PrintToString(line.substr(line.size() - 8));
}

TEST_F(ProgramTest, ACallerMayGiveTheLineOfItsOwn) {
  try {
    RunError(kDiskReadError, "Die Datei @ ist keine Menüdatei.", "m\x1b.bal");
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, kDiskReadError);
    EXPECT_TRUE(end.report.starts_with("Runtime error 100 at ")) << end.report;
    EXPECT_EQ(end.meaning, "Die Datei m←.bal ist keine Menüdatei.");
  }
}

constexpr std::string_view kHeapLine =
    "Der Arbeitsspeicher reicht nicht aus: Das Programm bekam keinen Speicher mehr.";

int failAt = 0;
void AllocatingBody() {
  WriteText("vorher");
  if (failAt == 1) throw std::bad_alloc();
  WriteText(" und weiter");
  if (failAt == 2) throw std::bad_alloc();
}
void OtherBody() {
  throw std::bad_alloc();
}

// A heap that runs out ends the program as the PC ended it: runtime error 203, at one
// address for the body wherever in it the allocation failed, the screen up to then shown.
TEST_F(ProgramTest, AHeapThatRunsOutIsRuntimeError203AtTheBodysAddress) {
  std::vector<std::string> reports;
  for (int at : {1, 2}) {
    SCOPED_TRACE("failing at " + std::to_string(at));
    failAt = at;
    ProgramEnd end{0, {}, {}};
    EXPECT_EQ(RunProgram(term, AllocatingBody, {}, &end), kHeapOverflow);
    EXPECT_EQ(end.code, kHeapOverflow);
    EXPECT_TRUE(end.report.starts_with("Runtime error 203 at ")) << end.report;
    EXPECT_EQ(end.meaning, kHeapLine);
    EXPECT_TRUE(scripted::RowText(term.lastPresented, 1)
                    .starts_with(at == 1 ? "vorher  " : "vorher und weiter"));
    reports.emplace_back(end.report);
  }
  EXPECT_EQ(reports[0], reports[1]) << "one body, one address";
  ProgramEnd other{0, {}, {}};
  EXPECT_EQ(RunProgram(term, OtherBody, {}, &other), kHeapOverflow);
  EXPECT_NE(std::string(other.report), reports[0]) << "another body, another address";
}

// A terminal whose last present finds no heap.
struct NoHeapAtTheEnd : ScriptedTerminal {
  bool End(const ScreenImage&, int, int, std::span<const terminal::ScrollMove>,
           std::string_view message, int code) override {
    endMessage = message;
    endCode = code;
    throw std::bad_alloc();
  }
};

TEST(RunProgramTest, AHeapThatRunsOutAtTheLastPresentIs203UnlessTheEndHasItsReport) {
  struct Case {
    const char* what;
    void (*body)();
    int code;
    const char* report;
  } cases[] = {
      {"the body returns", [] {}, kHeapOverflow, "Runtime error 203 at "},
      {"Halt", [] { Halt(0); }, kHeapOverflow, "Runtime error 203 at "},
      {"a runtime error keeps its report", [] { RunError(kFileNotFound); }, kFileNotFound,
       "Runtime error 2 at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoHeapAtTheEnd term;
    ProgramEnd end{0, {}, {}};
    EXPECT_EQ(RunProgram(term, c.body, {}, &end), c.code);
    EXPECT_TRUE(end.report.starts_with(c.report)) << end.report;
    // What the terminal was told last is that end.
    EXPECT_TRUE(term.endMessage.starts_with(c.report)) << term.endMessage;
    EXPECT_EQ(term.endCode, c.code);
  }
}

// Every end reaches the terminal once, in one call: the last screen, the report with its
// line, and the exit code.
TEST(RunProgramTest, TheEndIsToldToTheTerminalOnceWithItsReportAndCode) {
  struct Case {
    const char* what;
    void (*body)();
    int code;
    const char* message;  // as it starts
  } cases[] = {
      {"the body returns", [] { WriteText("fertig"); }, 0, ""},
      {"Halt(3)", [] { Halt(3); }, 3, ""},
      {"a runtime error", [] { RunError(kFileNotFound); }, kFileNotFound, "Runtime error 2 at "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedTerminal term;
    EXPECT_EQ(RunProgram(term, c.body), c.code);
    EXPECT_EQ(term.ends, 1);
    EXPECT_EQ(term.endCode, c.code);
    EXPECT_TRUE(term.endMessage.starts_with(c.message)) << term.endMessage;
    if (*c.message == '\0') {
      EXPECT_EQ(term.endMessage, "");
    } else {
      EXPECT_NE(term.endMessage.find("\nEine Datei wurde nicht gefunden.\n"), std::string::npos)
          << term.endMessage;
    }
  }
  ScriptedTerminal term;
  RunProgram(term, [] { WriteText("fertig"); });
  EXPECT_EQ(term.lastPresented.cells[0][0].ch, 'f') << "the last screen is shown";
}

TEST(EndMessageTest, TheReportAndItsLineEachEndALine) {
  ProgramEnd end{0, {}, {}};
  EXPECT_EQ(EndMessageOf(end).view(), "") << "nothing to report";
  end.report.Assign("Runtime error 2 at 0000:1234");
  end.meaning.Assign("Eine Datei wurde\nnicht gefunden.");
  EXPECT_EQ(EndMessageOf(end).view(),
            "Runtime error 2 at 0000:1234\nEine Datei wurde\nnicht gefunden.\n");
}

// Every runtime error's whole German line, with the file's name and without one; an
// unknown number gets the general line. Written out here as the user reads them.
TEST(RunErrorEndTest, EachNumberHasItsOwnLineWithAndWithoutAName) {
  struct Case {
    int number;
    const char* withName;  // for the file "daten.mas"
    const char* withoutName;
  } cases[] = {
      {2, "Die Datei daten.mas wurde nicht gefunden.", "Eine Datei wurde nicht gefunden."},
      {3, "Der Pfad der Datei daten.mas wurde nicht gefunden.", "Ein Pfad wurde nicht gefunden."},
      {4, "Zu viele Dateien sind zugleich offen (bei daten.mas).",
       "Zu viele Dateien sind zugleich offen."},
      {5, "Der Zugriff auf daten.mas wurde verweigert.",
       "Der Zugriff auf eine Datei wurde verweigert."},
      {100,
       "Die Datei daten.mas ließ sich nicht lesen; sie ist kürzer als erwartet oder\n"
       "beschädigt.",
       "Eine Datei ließ sich nicht lesen."},
      {101,
       "Die Datei daten.mas ließ sich nicht schreiben: Der Datenträger ist voll oder\n"
       "schreibgeschützt.",
       "Eine Datei ließ sich nicht schreiben."},
      {103, "Die Datei daten.mas ist nicht geöffnet.", "Eine Datei ist nicht geöffnet."},
      {201, "Bei der Datei daten.mas liegt ein Wert außerhalb seines erlaubten Bereichs.",
       "Ein Wert liegt außerhalb seines erlaubten Bereichs."},
      {203, "Der Arbeitsspeicher reicht nicht aus: Das Programm bekam keinen Speicher mehr.",
       "Der Arbeitsspeicher reicht nicht aus: Das Programm bekam keinen Speicher mehr."},
      {42, "Das Programm wurde mit Laufzeitfehler 42 beendet.",
       "Das Programm wurde mit Laufzeitfehler 42 beendet."},
  };
  // An address outside every loaded object is reported as it stands.
  const void* address = reinterpret_cast<const void*>(uintptr_t{0xABCDEF});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const ProgramEnd named = RunErrorEnd(c.number, address, "daten.mas");
    EXPECT_EQ(named.code, c.number);
    EXPECT_EQ(named.meaning, c.withName);
    EXPECT_EQ(RunErrorEnd(c.number, address).meaning, c.withoutName);
    // Segment and offset in upper-case hex digits, four each.
    EXPECT_EQ(named.report, "Runtime error " + std::to_string(c.number) + " at 00AB:CDEF");
  }
}

}  // namespace
}  // namespace console
