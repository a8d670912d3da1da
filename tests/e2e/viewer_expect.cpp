/*
 * Works out the rows the viewer should show for a file and checks a session's screen against them.
 * MakeDoc and ParseDoc turn lines or raw bytes into a Doc, and ViewerScreen cuts one page out of
 * it, taking the number in the status row from the Doc's line offsets. ScreenIs compares such rows
 * with the terminal once, while WaitForScreen repeats that until they match and hold. The expected
 * rows never depend on what the program printed, so a mismatch shows up as a row-by-row
 * difference.
 */
#include "tests/e2e/viewer_expect.h"

#include <cstdio>
#include <sstream>

#include "cp437/cp437.h"

namespace e2e {

using namespace std::chrono_literals;

const std::string kStatusText = "↑,↓,Bild↑,Bild↓:Blättern   Esc:Ende";

namespace {

constexpr size_t kTextRows = 24;
// size() would give 44 here, since each of the four arrows takes three bytes and the ä two.
constexpr int kStatusColumns = 35;  // kStatusText in screen columns

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The viewer stops at a marker line, and at an empty line, which only a file with
// bare LF line ends has (with CR LF an empty line still holds its CR).
bool StopsViewer(std::string_view line) {
  return line.empty() || line.starts_with("{**}");
}

// Expects `raw` lines without LF but with their CR. Entries of shown and start past `visible`
// stay, so start[visible] is the offset of the line that stops the viewer, or the end entry if
// none does.
void FinishDoc(Doc& d, const std::vector<std::string>& raw) {
  d.visible = raw.size();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (StopsViewer(raw[i])) {
      d.visible = i;
      break;
    }
  }
}

}  // namespace

Doc MakeDoc(const std::vector<DocLine>& lines) {
  Doc d;
  std::vector<std::string> raw;
  for (const DocLine& line : lines) {
    d.start.push_back(static_cast<long>(d.bytes.size()));
    d.bytes += line.bytes + "\r\n";
    d.shown.push_back(TrimRight(line.shown));
    // With the CR kept, an empty DocLine becomes "\r" and does not stop the viewer.
    raw.push_back(line.bytes + "\r");
  }
  d.start.push_back(static_cast<long>(d.bytes.size()));
  FinishDoc(d, raw);
  return d;
}

// Example: "ab\r\ncd" gives the lines "ab" and "cd" and the starts 0, 4 and 7, although the file
// has only 6 bytes.
Doc ParseDoc(std::string bytes) {
  Doc d;
  std::vector<std::string> raw;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t lf = bytes.find('\n', pos);
    size_t end = lf == std::string::npos ? bytes.size() : lf;
    std::string line = bytes.substr(pos, end - pos);
    d.start.push_back(static_cast<long>(pos));
    raw.push_back(line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string shown;
    // The limit can count bytes because a code page 437 character is one byte; it becomes UTF-8
    // only below.
    for (size_t i = 0; i < line.size() && i < 80; ++i) {
      auto b = static_cast<uint8_t>(line[i]);
      cp437::AppendUtf8(shown, b < 32 ? U' ' : cp437::Cp437ToUnicode(b));
    }
    d.shown.push_back(TrimRight(shown));
    pos = end + 1;  // past the LF; one past the end for a last line without one
  }
  d.start.push_back(static_cast<long>(pos));
  d.bytes = std::move(bytes);
  FinishDoc(d, raw);
  return d;
}

std::string StatusRow(long number) {
  char num[32];
  std::snprintf(num, sizeof num, "%7ld", number);
  // The 35 columns of text and 37 blanks fill 72, so the seven-character number starts in column
  // 73 and column 80 stays unwritten.
  return kStatusText + std::string(72 - kStatusColumns, ' ') + num;
}

size_t LastTop(const Doc& doc) {
  return doc.visible > kTextRows ? doc.visible - kTextRows : 0;
}

// `top` must not exceed LastTop(doc), or rows past `visible` are read. The number is the offset of
// the first line below the page. With 3 visible lines, 21 blank rows come first, `top` is ignored
// and the number is start[3].
std::vector<std::string> ViewerScreen(const Doc& doc, size_t top) {
  std::vector<std::string> rows(kTextRows + 1);
  long number = 0;
  if (doc.visible >= kTextRows) {
    for (size_t r = 0; r < kTextRows; ++r) rows[r] = doc.shown[top + r];
    number = doc.start[top + kTextRows];
  } else {
    size_t blank = kTextRows - doc.visible;
    for (size_t i = 0; i < doc.visible; ++i) rows[blank + i] = doc.shown[i];
    number = doc.start[doc.visible];
  }
  rows[kTextRows] = StatusRow(number);
  return rows;
}

std::string FirstColumns(std::string_view utf8, int n) {
  size_t i = 0;
  for (int col = 0; col < n && i < utf8.size(); ++col) {
    // Steps over the lead byte, then over its continuation bytes (10xxxxxx), so a character is
    // never split.
    ++i;
    while (i < utf8.size() && (static_cast<uint8_t>(utf8[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(utf8.substr(0, i));
}

testing::AssertionResult ScreenIs(const Session& s, const std::vector<std::string>& rows) {
  std::ostringstream diff;
  for (int r = 1; r <= s.rows; ++r) {
    // Rows below the expected ones are blank, as on a terminal larger than 80x25.
    std::string want = r <= static_cast<int>(rows.size())
                           ? TrimRight(FirstColumns(rows[r - 1], s.cols))
                           : std::string();
    std::string got = Row(s, r);
    if (got != want)
      diff << "row " << r << ": want \"" << want << "\"\n        got  \"" << got << "\"\n";
  }
  if (diff.str().empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << diff.str();
}

testing::AssertionResult WaitForScreen(Session& s, const std::vector<std::string>& rows,
                                       std::string_view what) {
  testing::AssertionResult r = WaitFor(
      s, [&](const Session& x) { return static_cast<bool>(ScreenIs(x, rows)); }, what);
  // The wait's predicate keeps only true or false, so the comparison runs once more to add the
  // differing rows to the message.
  if (!r) return r << ScreenIs(s, rows).message();
  if (testing::AssertionResult q = WaitSettled(s); !q) return q;
  if (testing::AssertionResult again = ScreenIs(s, rows); !again) {
    return again << "(" << what << ": the screen changed again after it matched)\n" << Dump(s);
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult ViewerColours(const Session& s) {
  std::ostringstream bad;
  int count = 0;
  for (int row = 1; row <= 25; ++row) {
    int want_fg = row < 25 ? kWhite : kBlack;
    int want_bg = row < 25 ? kBlue : kLightGrey;
    for (int col = 1; col <= 80; ++col) {
      Cell c = CellAt(s, col, row);
      // A blank shows only its background.
      bool fg_ok = c.text == " " || IsVga256(c.fg, want_fg);
      if (fg_ok && IsVga256(c.bg, want_bg) && !c.reverse && !c.blink) continue;
      // Every wrong cell is counted, but only the first eight are described.
      if (++count <= 8) {
        bad << "column " << col << " row " << row << " \"" << c.text << "\": fg " << Describe(c.fg)
            << ", bg " << Describe(c.bg) << (c.reverse ? ", reverse" : "")
            << (c.blink ? ", blink" : "") << "\n";
      }
    }
  }
  if (count == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << count << " cells not in the viewer's colours (rows 1-24 white on blue: fg index "
         << "15/231, bg 19; row 25 black on light grey: fg 0/16, bg 248), first ones:\n"
         << bad.str();
}

testing::AssertionResult RefusesWithoutTerminal(const StartOptions& options) {
  const DetachedResult r = RunWithoutTerminal(options);
  if (!r.exit.has_value()) return testing::AssertionFailure() << "still running without a terminal";
  if (r.exit->signaled || r.exit->code == 0)
    return testing::AssertionFailure() << "ended with " << Describe(*r.exit);
  if (!r.out.empty()) return testing::AssertionFailure() << "wrote to standard output: " << r.out;
  // The first LF must also be the last byte, which rules out both a missing line end and a second
  // line. The empty case is tested first because size() - 1 would wrap round to npos and match.
  if (r.err.empty() || r.err.find('\n') != r.err.size() - 1)
    return testing::AssertionFailure() << "not one line on standard error: \"" << r.err << "\"";
  if (r.err.find('\x1b') != std::string::npos)
    return testing::AssertionFailure() << "terminal controls on standard error";
  return testing::AssertionSuccess();
}

std::vector<std::string> NotFoundScreen(const std::string& name) {
  std::vector<std::string> rows(25);
  rows[0] = "TEXTDATEI <" + name + "> NICHT GEFUNDEN!";
  // Unlike StatusRow, this row carries no number.
  rows[24] = kStatusText;
  return rows;
}

}  // namespace e2e
