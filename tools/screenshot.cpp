/*
 * Runs a program against a scripted terminal and turns the screen it leaves into a PNG. Tokens
 * from a key file and the command line become ScriptSteps; ScreenshotTerminal hands these over as
 * the program waits for events, and console::Screen() is read when the run is over. A run is over
 * when the program returns, when it waits with no steps left, or at the shot mark; the last two
 * leave the program by an exception. The program's clock is simulated and moves inside WaitEvent.
 * ScreenshotMain parses the script and loads the font before the run, and refuses the picture when
 * the program ended with steps left over.
 */
#include "tools/screenshot.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "console/console.h"
#include "console/program.h"
#include "cp437/cp437.h"
#include "programs/anemonen/anemonen.h"
#include "programs/falter/falter.h"
#include "programs/flieders/flieders.h"
#include "programs/holunder/holunder.h"
#include "programs/kastanie/kastanie.h"
#include "programs/pinsel/pinsel.h"
#include "programs/tafel/tafel.h"
#include "programs/tamburin/tamburin.h"
#include "terminal/scripted/scripted_terminal.h"
#include "tools/output_file.h"
#include "tools/screen_png.h"

namespace tools {

namespace {

namespace fs = std::filesystem;
using terminal::Event;

struct Program {
  const char* name;
  void (*body)();
};
// The lookup, the name list and the usage text read this table, so a new program needs just an
// entry here.
constexpr Program kPrograms[] = {
    {"pinsel", pinsel::Run},     {"tamburin", tamburin::Run}, {"kastanie", kastanie::Run},
    {"anemonen", anemonen::Run}, {"flieders", flieders::Run}, {"tafel", tafel::Run},
    {"falter", falter::Run},     {"holunder", holunder::Run},
};

// Names must be in lower case, because ParseToken lowers the token before it compares.
struct NamedKey {
  const char* name;
  std::string keys;
};
// The zero is built with a count, since a string made from the literal "\0" would be empty. The
// result is the two bytes of one extended key press.
std::string Extended(uint8_t scan) {
  return std::string(1, '\0') + static_cast<char>(scan);
}
// Built at the first call and kept; callers share the one list.
const std::vector<NamedKey>& NamedKeys() {
  static const std::vector<NamedKey> keys = [] {
    std::vector<NamedKey> k = {
        {"enter", "\r"},
        {"esc", "\x1b"},
        {"tab", "\t"},
        {"backspace", "\b"},
        {"space", " "},
        {"up", Extended(terminal::kScanUp)},
        {"down", Extended(terminal::kScanDown)},
        {"left", Extended(terminal::kScanLeft)},
        {"right", Extended(terminal::kScanRight)},
        {"home", Extended(terminal::kScanHome)},
        {"end", Extended(terminal::kScanEnd)},
        {"pgup", Extended(terminal::kScanPageUp)},
        {"pgdn", Extended(terminal::kScanPageDown)},
        {"ins", Extended(terminal::kScanInsert)},
        {"del", Extended(terminal::kScanDelete)},
        {"f11", Extended(terminal::kScanF11)},
        {"f12", Extended(terminal::kScanF12)},
    };
    static const char* const kF[] = {"f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10"};
    // F1 to F10 have consecutive scan codes, so they can be counted up from F1. F11 and F12 lie
    // elsewhere and stand in the list above.
    for (int i = 0; i < 10; ++i)
      k.push_back({kF[i], Extended(static_cast<uint8_t>(terminal::kScanF1 + i))});
    return k;
  }();
  return keys;
}

std::string Lower(std::string s) {
  // The cast matters for UTF-8 bytes above 127: tolower is undefined for the negative values they
  // have where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A whole decimal number in lo..hi.
bool Number(const std::string& s, int lo, int hi, int* v) {
  // Digits alone pass, so a sign or a blank is refused, and six of them cannot overflow stoi.
  if (s.empty() || s.size() > 6 || !std::all_of(s.begin(), s.end(), ::isdigit)) return false;
  *v = std::stoi(s);
  return *v >= lo && *v <= hi;
}

// Turns COL,ROW counted from 1 into the terminal's cells counted from 0: "1,1" gives column 0, row
// 0. On a failure *m is left as it was; its buttons are the caller's affair.
bool Cell(const std::string& s, terminal::MouseState* m) {
  const size_t comma = s.find(',');
  int col = 0, row = 0;
  if (comma == std::string::npos || !Number(s.substr(0, comma), 1, terminal::kColumns, &col) ||
      !Number(s.substr(comma + 1), 1, terminal::kRows, &row))
    return false;
  m->col = col - 1;
  m->row = row - 1;
  return true;
}

constexpr int kLeftButton = 1;
constexpr int kMaxRepeat = 999;
constexpr int kMaxPauseMs = 3600 * 1000;

// One token without its repeat count.
bool ParseToken(const std::string& token, std::vector<ScriptStep>* steps) {
  // The lowered copy serves for names and kinds, while values are cut from the token itself:
  // "TEXT:Ab" types A and b with their case kept. The order is named keys, shot, KIND:VALUE, then
  // a single character. A true return has added at least one step, which ParseScript relies on.
  const std::string lower = Lower(token);
  for (const NamedKey& k : NamedKeys()) {
    if (lower == k.name) {
      steps->push_back({ScriptStep::Kind::kKeys, k.keys, {}, 0});
      return true;
    }
  }
  if (lower == "shot") {
    steps->push_back({ScriptStep::Kind::kShot, {}, {}, 0});
    return true;
  }
  // The first colon splits, so a value may hold more of them. A lone ":" has an empty kind and
  // falls through to the single character.
  const size_t colon = token.find(':');
  const std::string kind = colon == std::string::npos ? "" : lower.substr(0, colon);
  const std::string value = colon == std::string::npos ? "" : token.substr(colon + 1);
  if (kind == "text") {
    std::string keys;
    size_t bad = 0;
    if (value.empty() || !cp437::Utf8ToCp437(value, keys, &bad)) return false;
    steps->push_back({ScriptStep::Kind::kKeys, keys, {}, 0});
    return true;
  }
  int n = 0;
  if (kind == "byte") {
    // 0 is refused because it begins an extended key and would swallow the byte after it.
    if (!Number(value, 1, 255, &n)) return false;
    steps->push_back({ScriptStep::Kind::kKeys, std::string(1, static_cast<char>(n)), {}, 0});
    return true;
  }
  if (kind == "pause") {
    if (!Number(value, 1, kMaxPauseMs, &n)) return false;
    steps->push_back({ScriptStep::Kind::kPause, {}, {}, n});
    return true;
  }
  terminal::MouseState m;
  if (kind == "click" || kind == "move") {
    if (!Cell(value, &m)) return false;
    // A move is this one step. A click adds two more, so the program sees the mouse arrive, the
    // button go down and the button come up as separate events; each step holds its own copy of m.
    steps->push_back({ScriptStep::Kind::kMouse, {}, m, 0});
    if (kind == "click") {
      m.buttons = kLeftButton;
      steps->push_back({ScriptStep::Kind::kMouse, {}, m, 0});
      m.buttons = 0;
      steps->push_back({ScriptStep::Kind::kMouse, {}, m, 0});
    }
    return true;
  }
  // One character, as UTF-8.
  char32_t u = 0;
  // The character must take up the whole token: "ab" decodes to one byte of two and is refused.
  if (token.empty() || cp437::DecodeUtf8(token, 0, &u) != token.size()) return false;
  std::string keys;
  size_t bad = 0;
  // A character that maps to byte 0 is refused too, for the same reason as byte:0.
  if (!cp437::Utf8ToCp437(token, keys, &bad) || keys[0] == '\0') return false;
  steps->push_back({ScriptStep::Kind::kKeys, keys, {}, 0});
  return true;
}

// Thrown at the shot mark: the run ends there.
struct ShotTaken {};

// The scripted terminal with the script's own steps: pauses hold the steps after them back
// until the program's clock has run through them, and the shot mark ends the run.
class ScreenshotTerminal : public scripted::ScriptedTerminal {
 public:
  // Splits key strings into single key presses, so that each WaitEvent delivers one; mouse, pause
  // and shot steps go in unchanged.
  explicit ScreenshotTerminal(const std::vector<ScriptStep>& steps) {
    hasMouse = true;
    for (const ScriptStep& s : steps) {
      if (s.kind != ScriptStep::Kind::kKeys) {
        steps_.push_back(s);
        continue;
      }
      // A step for each key, as a terminal delivers them.
      for (size_t i = 0; i < s.keys.size(); ++i) {
        ScriptStep one = s;
        // A 0 keeps the scan code after it: 'a', 0, 72 becomes the two steps 'a' and 0, 72. A 0 at
        // the very end stands alone.
        one.keys = s.keys.substr(i, s.keys[i] == '\0' && i + 1 < s.keys.size() ? 2 : 1);
        // Steps over the scan code of a two-byte key; the loop's own increment covers the first
        // byte.
        i += one.keys.size() - 1;
        steps_.push_back(one);
      }
    }
  }

  int64_t NowMs() override { return clock_; }

  // Returns true with an event, or false when time has passed without one. A negative timeout is a
  // wait without end, so it can finish only with an event or an exception.
  bool WaitEvent(Event& event, int timeoutMs) override {
    for (;;) {
      if (steps_.empty()) {
        // Nothing can arrive any more, so an endless wait would hang; the exception ends the run
        // with the screen as it stands.
        if (timeoutMs < 0)
          throw scripted::ScriptExhausted(
              "the program waits for a key, but the script has no more");
        // A poll may still lead somewhere, such as the end of a delay, so polls after the last
        // step are let through up to the limit. The count also ends a program that polls with a
        // timeout of 0, for which the clock stands still.
        if (++idlePolls_ > kMaxIdlePolls)
          throw scripted::ScriptExhausted("the program polls, but the script has no more");
        clock_ += timeoutMs;
        return false;
      }
      // s refers to the front of the queue, so whatever is needed from it must be read before
      // pop_front.
      ScriptStep& s = steps_.front();
      // The mark acts at the first call that finds it in front, a poll as much as an endless wait.
      // The program has by then come back for more after the steps before it.
      if (s.kind == ScriptStep::Kind::kShot) {
        steps_.pop_front();
        throw ShotTaken{};
      }
      if (s.kind == ScriptStep::Kind::kPause) {
        // With no timeout to return at, the whole pause passes at once and the loop goes on to the
        // next step.
        if (timeoutMs < 0) {
          clock_ += s.ms;
          steps_.pop_front();
          continue;
        }
        // At least a millisecond a poll, so a program that only polls gets through a pause.
        const int passed = std::max(1, std::min(timeoutMs, s.ms));
        clock_ += passed;
        s.ms -= passed;
        if (s.ms <= 0) steps_.pop_front();
        return false;
      }
      idlePolls_ = 0;
      event = Event{};
      if (s.kind == ScriptStep::Kind::kMouse) {
        event.kind = Event::Kind::kMouse;
        event.mouse = s.mouse;
      } else {
        event.kind = Event::Kind::kKey;
        // One or two bytes, as the constructor has split the keys.
        event.count = static_cast<int>(s.keys.size());
        for (int i = 0; i < event.count; ++i) event.bytes[i] = static_cast<uint8_t>(s.keys[i]);
      }
      steps_.pop_front();
      return true;
    }
  }

  // Asked after the program has returned: anything above 0 means it ended before it had taken in
  // the script.
  size_t StepsLeft() const { return steps_.size(); }

 private:
  // A program that polls on an empty script is waiting: this many polls in a row end the run.
  static constexpr long kMaxIdlePolls = 100000;
  std::deque<ScriptStep> steps_;
  int64_t clock_ = 0;
  long idlePolls_ = 0;
};

// Writes the character, then the attribute, row by row, which is the layout ScreenPng takes.
std::string ScreenBytes(const terminal::ScreenImage& image) {
  std::string cells;
  for (const auto& row : image.cells) {
    for (const auto& cell : row) {
      cells += static_cast<char>(cell.ch);
      cells += static_cast<char>(cell.attr);
    }
  }
  return cells;
}

bool ReadText(const std::string& path, std::string* text, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open: " + std::strerror(errno);
    return false;
  }
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

// *steps is emptied first; after a failure it holds the steps of the tokens before the faulty one.
bool ParseScript(const std::vector<std::string>& tokens, std::vector<ScriptStep>* steps,
                 std::string* error) {
  steps->clear();
  for (const std::string& token : tokens) {
    std::string one = token;
    int times = 1;
    // The last star separates the count, so "**3" is the * key three times. A star at the very
    // start or end of a token belongs to the token itself.
    const size_t star = token.rfind('*');
    if (star != std::string::npos && star > 0 && star + 1 < token.size() &&
        Number(token.substr(star + 1), 1, kMaxRepeat, &times)) {
      one = token.substr(0, star);
    }
    std::vector<ScriptStep> parsed;
    if (!ParseToken(one, &parsed) ||
        (times > 1 && parsed.front().kind == ScriptStep::Kind::kShot)) {
      *error = "cannot read the script token \"" + token + "\"";
      return false;
    }
    // The token's steps are repeated as a group: click:5,5*2 gives arrive, down, up, arrive, down,
    // up.
    for (int i = 0; i < times; ++i) steps->insert(steps->end(), parsed.begin(), parsed.end());
  }
  return true;
}

std::vector<std::string> ScriptTokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    // Drops empty lines and comments. A # further along a line is an ordinary token, and so are
    // the words after it.
    if (!(words >> word) || word[0] == '#') continue;
    do {
      tokens.push_back(word);
    } while (words >> word);
  }
  return tokens;
}

std::vector<std::string> ScreenshotPrograms() {
  std::vector<std::string> names;
  for (const Program& p : kPrograms) names.push_back(p.name);
  return names;
}

bool RunForScreenshot(const std::string& program, const std::vector<ScriptStep>& steps,
                      const std::string& dataDir, ScreenshotResult* result, std::string* error) {
  const Program* found = nullptr;
  for (const Program& p : kPrograms) {
    if (program == p.name) found = &p;
  }
  if (found == nullptr) {
    *error = "no program called \"" + program + "\"";
    return false;
  }
  // With an error code a path that cannot be examined counts as no folder instead of throwing.
  std::error_code ec;
  if (!fs::is_directory(dataDir, ec)) {
    *error = dataDir + ": no folder of data files";
    return false;
  }
  // A relative path must be resolved before the run changes the current directory.
  const fs::path data = fs::absolute(dataDir);
  // The program works on copies, so what it writes does not touch dataDir. Subfolders are not
  // copied.
  scripted::TestFolder folder;
  for (const auto& entry : fs::directory_iterator(data)) {
    if (entry.is_regular_file()) fs::copy_file(entry.path(), folder.path / entry.path().filename());
  }
  ScreenshotTerminal term(steps);
  console::ProgramEnd end{0, {}, {}};
  // Set before the run because the exceptions skip the assignment below: steps after a shot mark
  // are no fault. exitCode and report are likewise set only when the program returns.
  result->stepsLeft = 0;
  try {
    result->exitCode = console::RunProgram(term, found->body, {}, &end);
    result->ending = "the program ended with exit code " + std::to_string(result->exitCode);
    result->report = end.report;
    result->stepsLeft = term.StepsLeft();
  } catch (const scripted::ScriptExhausted&) {
    result->ending = "the script ran out while the program waited";
  } catch (const ShotTaken&) {
    result->ending = "taken at the shot mark";
  }
  // Read after the handlers, so the three endings share it: the screen stays readable when an
  // exception has left the program.
  result->cells = ScreenBytes(console::Screen());
  return true;
}

int ScreenshotMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const std::string& defaultDataDir) {
  std::string dataDir = defaultDataDir, fontPath = kDefaultConsoleFont, keysPath;
  bool text = false;
  size_t i = 0;
  // Options end at the first argument without "--", so tokens after OUT.png are not searched for
  // them.
  for (; i < args.size() && args[i].starts_with("--"); ++i) {
    if (args[i] == "--text") {
      text = true;
    } else if (i + 1 < args.size() &&
               (args[i] == "--data" || args[i] == "--font" || args[i] == "--keys")) {
      (args[i] == "--data" ? dataDir : args[i] == "--font" ? fontPath : keysPath) = args[i + 1];
      ++i;
    } else {
      // An unknown option, or one without its value, stays at i and is then taken for PROGRAM, a
      // name that the table does not have.
      break;
    }
  }
  const auto usage = [&] {
    err << "usage: screenshot [--data DIR] [--font FONT.psf] [--keys FILE] [--text] PROGRAM "
           "OUT.png "
           "[TOKEN...]\n  programs:";
    for (const std::string& p : ScreenshotPrograms()) err << " " << p;
    err << "\n  tokens: Enter Esc Tab Backspace Space Up Down Left Right Home End PgUp PgDn Ins Del"
           " F1..F12,\n          a character, text:STRING, byte:N, click:COL,ROW, move:COL,ROW,"
           " pause:MS, shot, TOKEN*N\n";
    return 2;
  };
  // i never passes args.size(), so the subtraction cannot wrap around.
  if (args.size() - i < 2) return usage();
  const std::string program = args[i];
  const std::string outPath = args[i + 1];
  // The run changes the current directory for a while: the picture's path is fixed first.
  const fs::path target = fs::absolute(outPath);
  // An old picture would look like one of this run, so a run that fails removes it (a
  // regular file only); a failed write leaves what the name stood for.
  const auto fail = [&](const std::string& why) {
    err << why << "\n";
    RemoveStaleOutput(target.string());
    return 1;
  };
  std::vector<std::string> tokens;
  std::string error;
  if (!keysPath.empty()) {
    std::string script;
    if (!ReadText(keysPath, &script, &error)) return fail(error);
    tokens = ScriptTokens(script);
  }
  // The 2 skips PROGRAM and OUT.png. Command line tokens come last, so they can carry on from
  // where a key file leaves the program.
  tokens.insert(tokens.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 2, args.end());
  std::vector<ScriptStep> steps;
  // A wrong script counts as a wrong command line: it returns 2 and, unlike fail, leaves an old
  // picture in place.
  if (!ParseScript(tokens, &steps, &error)) {
    err << error << "\n";
    return usage();
  }
  const auto programs = ScreenshotPrograms();
  // Checked here as well as in RunForScreenshot, because a wrong name gets the usage text and 2
  // here, where a failed run gives 1.
  if (std::find(programs.begin(), programs.end(), program) == programs.end()) {
    err << "no program called \"" << program << "\"\n";
    return usage();
  }
  ConsoleFont font;
  // Loaded before the run, so a bad font is reported without running the program and a relative
  // path still means the caller's directory.
  if (!LoadConsoleFont(fontPath, &font, &error)) return fail(error);
  ScreenshotResult result;
  if (!RunForScreenshot(program, steps, dataDir, &result, &error)) return fail(error);
  // Script steps that the program never took in mean the picture is not the moment meant.
  if (result.stepsLeft > 0) {
    return fail(program + ": " + result.ending + " with " + std::to_string(result.stepsLeft) +
                " steps of the script left");
  }
  const std::string png = ScreenPng(result.cells, font);
  if (!WriteOutputFile(target.string(), png, err)) return 1;
  // A program that ended with an error code or a runtime error still has its picture written and 0
  // returned; this line is where the user learns of it.
  out << outPath << ": " << program << ", " << result.ending;
  if (!result.report.empty()) out << " (" << result.report << ")";
  out << "\n";
  if (text) {
    terminal::ScreenImage image{};
    for (int r = 0; r < terminal::kRows; ++r) {
      for (int c = 0; c < terminal::kColumns; ++c) {
        // Undoes ScreenBytes: with 80 columns, row 1, column 0 starts at byte 160.
        const size_t at = (static_cast<size_t>(r) * terminal::kColumns + c) * 2;
        image.cells[r][c] = {static_cast<uint8_t>(result.cells[at]),
                             static_cast<uint8_t>(result.cells[at + 1])};
      }
    }
    out << scripted::ScreenText(image);
  }
  return 0;
}

}  // namespace tools
