/*
 * Feeds a program under test from one queue of steps, which the Add methods fill in order and
 * WaitEvent drains from the front. Present and End record what was drawn in public fields, and two
 * counters turn endless drawing or polling into a ScriptExhausted exception. The clock moves only
 * when a timed wait finds the queue empty. The remaining helpers give a test its own working
 * folder and turn screen images into readable text.
 */
#include "terminal/scripted/scripted_terminal.h"

#include <cstdlib>

#include "cp437/cp437.h"

namespace scripted {

void ScriptedTerminal::AddKeys(std::string_view keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    Event e;
    e.kind = Event::Kind::kKey;
    e.bytes[0] = static_cast<uint8_t>(keys[i]);
    e.count = 1;
    // "\0H" becomes one event with count 2, while a 0 that ends `keys` stays a one-byte event:
    // pairs never join across two calls.
    if (keys[i] == '\0' && i + 1 < keys.size()) {
      e.bytes[1] = static_cast<uint8_t>(keys[++i]);
      e.count = 2;
    }
    events_.push_back({e, nullptr});
  }
}

void ScriptedTerminal::AddAction(std::function<void()> action) {
  events_.push_back({Event{}, std::move(action)});
}

void ScriptedTerminal::AddMouse(MouseState state) {
  Event e;
  e.kind = Event::Kind::kMouse;
  e.mouse = state;
  events_.push_back({e, nullptr});
}

void ScriptedTerminal::AddResize() {
  Event e;
  e.kind = Event::Kind::kResize;
  events_.push_back({e, nullptr});
}

void ScriptedTerminal::Present(const ScreenImage& image, int col, int row,
                               std::span<const ScrollMove> moves) {
  ++presents;
  // A program that draws without end and never looks for a key would hang the test.
  if (++framesSinceWait_ > 100000)
    throw ScriptExhausted("the program draws frame after frame and never waits for a key");
  scrollMoves += static_cast<int>(moves.size());
  lastPresented = image;
  lastCol = col;
  lastRow = row;
  // The cursor comes in 0-based, so column 0 is kept as 1 here, while lastCol keeps 0. The moves
  // are copied because a span only borrows them.
  if (keepFrames) frames.push_back({image, col + 1, row + 1, now_, {moves.begin(), moves.end()}});
}

bool ScriptedTerminal::End(const ScreenImage& image, int col, int row,
                           std::span<const terminal::ScrollMove> moves, std::string_view message,
                           int code) {
  ++ends;
  endMessage = message;
  endCode = code;
  Present(image, col, row, moves);
  return true;
}

bool ScriptedTerminal::WaitEvent(Event& event, int timeoutMs) {
  framesSinceWait_ = 0;
  while (!events_.empty() && events_.front().action) {
    // The step leaves the queue before its action runs, so an action that adds steps or checks
    // Exhausted sees the queue without itself.
    auto action = std::move(events_.front().action);
    events_.pop_front();
    action();
  }
  if (events_.empty()) {
    if (timeoutMs < 0)
      throw ScriptExhausted("the program waits for a key, but the script has no more");
    // A program that polls without end on an empty script would hang the test.
    if (++idlePolls_ > 1000000)
      throw ScriptExhausted("the program polls, but the script has no more");
    // No real time passes: a timeout of 50 moves the clock on by 50 at once.
    now_ += timeoutMs;
    return false;
  }
  idlePolls_ = 0;
  event = events_.front().event;
  events_.pop_front();
  return true;
}

TestFolder::TestFolder() {
  std::string name = (std::filesystem::temp_directory_path() / "suite_test_XXXXXX").string();
  // mkdtemp writes the final name over the X's in place, so `path` is taken from `name` only
  // afterwards.
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make a test folder");
  path = name;
  previous = std::filesystem::current_path();
  std::filesystem::current_path(path);
}

TestFolder::~TestFolder() {
  std::error_code ec;
  // Steps out of the folder before deleting it; the error_code overloads report failure without
  // throwing from a destructor.
  std::filesystem::current_path(previous, ec);
  std::filesystem::remove_all(path, ec);
}

std::string RowText(const ScreenImage& image, int row) {
  std::string out;
  for (int c = 0; c < terminal::kColumns; ++c)
    cp437::AppendUtf8(out, cp437::Cp437ToUnicode(image.cells[row - 1][c].ch));
  return out;
}

std::string ScreenText(const ScreenImage& image) {
  std::string out;
  for (int r = 1; r <= terminal::kRows; ++r) {
    std::string line = RowText(image, r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}

std::string FirstDifference(std::string_view got, std::string_view want) {
  if (got.size() != want.size())
    return "size " + std::to_string(got.size()) + ", want " + std::to_string(want.size());
  constexpr size_t kRowBytes = 2 * terminal::kColumns;
  for (size_t i = 0; i < got.size(); ++i) {
    if (got[i] == want[i]) continue;
    // With 160-byte rows, byte 163 is 3 bytes into row 2: column 3 / 2 + 1 = 2, and odd, so the
    // attribute.
    return "byte " + std::to_string(i) + " (column " + std::to_string((i % kRowBytes) / 2 + 1) +
           ", row " + std::to_string(i / kRowBytes + 1) + (i % 2 ? ", attribute" : ", character") +
           "): " + std::to_string(static_cast<uint8_t>(got[i])) + ", want " +
           std::to_string(static_cast<uint8_t>(want[i]));
  }
  return {};
}

}  // namespace scripted
