// Every program in a pseudo-terminal, fed random keys from a fixed seed (and for falter
// mouse reports, inside and beyond the 80x25 screen), started again each time it ends
// until its key budget is spent. Each end is checked: a normal end or one of the runtime
// error codes the programs give, never a crash or a sanitizer report; the terminal as it
// was; no hang; and the working folder holding only files a program may write there.
//
// SOAK_SEED and SOAK_KEYS in the environment change the seed and the keys per program.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "tests/e2e/pty_harness.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr unsigned kDefaultSeed = 1992;
constexpr int kDefaultKeys = 2500;
// holunder's band takes some 4 s to come to rest on each start: fewer keys for it.
constexpr int kDefaultKeysHolunder = 1000;
constexpr int kRuntimeErrorCodes[] = {2, 3, 5, 100, 101, 103, 201};

unsigned EnvNumber(const char* name, unsigned fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return static_cast<unsigned>(std::strtoul(v, nullptr, 10));
}

// The process state letter from /proc/PID/stat ('R', 'S', ...), or '?' when gone.
char ProcState(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return '?';
  const size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return '?';
  return line[close + 2];
}

bool EndsWithMas(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".mas";
}

// One random input: the bytes go out through `send`, `name` is for the key log.
struct Input {
  std::string name;
  std::function<void(Session&)> send;
};

class KeySource {
 public:
  // `rareEnter`: Enter about once in 500 inputs, for a program that Enter ends at once.
  KeySource(unsigned seed, bool mouse, bool rareEnter)
      : random_(seed), mouse_(mouse), rareEnter_(rareEnter) {}

  Input Next() {
    const int roll = Pick(0, 99);
    if (mouse_ && roll < 30) return Mouse();
    const int k = Pick(0, 99);
    if (k < 44 || (k < 52 && rareEnter_ && Pick(0, 40) != 0)) {  // a letter or digit
      static const std::string chars =
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
      const char c = chars[static_cast<size_t>(Pick(0, static_cast<int>(chars.size()) - 1))];
      return Bytes(std::string(1, c), std::string(1, c));
    }
    if (k < 52) return Special("Enter", Key::kEnter);
    if (k < 55) return Special("Esc", Key::kEsc);
    if (k < 60) return Special("Backspace", Key::kBackspace);
    if (k < 63) return Special("Tab", Key::kTab);
    if (k < 79) {
      static const std::pair<const char*, Key> arrows[] = {
          {"Up", Key::kUp}, {"Down", Key::kDown}, {"Left", Key::kLeft}, {"Right", Key::kRight}};
      const auto& a = arrows[Pick(0, 3)];
      return Special(a.first, a.second);
    }
    if (k < 92) {
      static const std::pair<const char*, Key> keys[] = {
          {"Home", Key::kHome},  {"End", Key::kEnd},     {"Ins", Key::kInsert},
          {"Del", Key::kDelete}, {"PgUp", Key::kPageUp}, {"PgDn", Key::kPageDown}};
      const auto& a = keys[Pick(0, 5)];
      return Special(a.first, a.second);
    }
    if (k < 94) return Special("F1", Key::kF1);
    // Alt held while one to three digits are typed: ESC before each digit.
    std::string bytes, name = "Alt+";
    const int n = Pick(1, 3);
    for (int i = 0; i < n; ++i) {
      const char d = static_cast<char>('0' + Pick(0, 9));
      bytes += '\x1b';
      bytes += d;
      name += d;
    }
    return Bytes(name, bytes);
  }

 private:
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

  static Input Bytes(std::string name, std::string bytes) {
    return {std::move(name), [bytes](Session& s) { Send(s, bytes); }};
  }
  static Input Special(const char* name, Key key) {
    return {name, [key](Session& s) { SendKey(s, key); }};
  }

  // A column or row: mostly on the screen, sometimes beyond it.
  int Coordinate(int size, int limit) {
    return Pick(0, 3) == 0 ? Pick(size + 1, limit) : Pick(1, size);
  }

  Input Mouse() {
    static const int buttons[] = {0, 1, 2, 3, 32, 34, 35, 64, 65};
    const int b = buttons[Pick(0, static_cast<int>(std::size(buttons)) - 1)];
    if (Pick(0, 1) == 0) {  // SGR: ESC [ < b ; col ; row M (press) or m (release)
      const int col = Coordinate(80, 400), row = Coordinate(25, 200);
      const char end = Pick(0, 2) == 0 ? 'm' : 'M';
      std::string bytes = "\x1b[<" + std::to_string(b) + ";" + std::to_string(col) + ";" +
                          std::to_string(row) + end;
      return Bytes("SGR(" + std::to_string(b) + "," + std::to_string(col) + "," +
                       std::to_string(row) + end + ")",
                   bytes);
    }
    // The old encoding: ESC [ M and three bytes of 32 + value; at most 223 fits.
    const int col = Coordinate(80, 223), row = Coordinate(25, 223);
    std::string bytes = "\x1b[M";
    bytes += static_cast<char>(32 + b);
    bytes += static_cast<char>(32 + col);
    bytes += static_cast<char>(32 + row);
    return Bytes(
        "X10(" + std::to_string(b) + "," + std::to_string(col) + "," + std::to_string(row) + ")",
        bytes);
  }

  std::mt19937 random_;
  bool mouse_;
  bool rareEnter_;
};

struct Tally {
  int keys = 0;
  int runs = 0;
  std::map<std::string, int> endings;
  int faults = 0;
  long maxHwmKb = -1;  // the highest VmHWM seen in any run, sampled after every burst
};

class Soak : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    work = outer.path / "work";
    fs::create_directory(work);
    for (const auto& f : fs::directory_iterator(SUITE_DATA_DIR)) {
      fs::copy_file(f.path(), work / f.path().filename());
      seeded[f.path().filename().string()] = ReadFile(f.path());
    }
    for (const auto& f : fs::directory_iterator(SUITE_BIN_DIR))
      binNames.insert(f.path().filename().string());
  }

  // Everything wrong with the folders now, one line each; empty when all is well.
  std::vector<std::string> FolderFaults(bool mayWriteMasks) {
    std::vector<std::string> out;
    for (const auto& f : fs::directory_iterator(outer.path))
      if (f.path().filename() != "work")
        out.push_back("written beside the working folder: " + f.path().filename().string());
    std::set<std::string> present;
    for (const auto& f : fs::directory_iterator(work)) {
      const std::string name = f.path().filename().string();
      present.insert(name);
      if (!f.is_regular_file() || f.is_symlink()) {
        out.push_back("not a regular file in the working folder: " + name);
        continue;
      }
      const auto it = seeded.find(name);
      if (it == seeded.end()) {
        // pinsel saves under the name typed into its name field, which need not end in
        // .mas: any plain name of printable characters is one it may write.
        const bool plain =
            std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 127; });
        if (!mayWriteMasks || !plain)
          out.push_back("unexpected file in the working folder: " + name);
        else if (!EndsWithMas(name))
          otherNames_.insert(name);
        continue;
      }
      if (!(mayWriteMasks && EndsWithMas(name)) && ReadFile(f.path()) != it->second)
        out.push_back("data file changed: " + name);
    }
    for (const auto& [name, bytes] : seeded)
      if (!present.count(name)) out.push_back("data file gone: " + name);
    std::set<std::string> bin;
    for (const auto& f : fs::directory_iterator(SUITE_BIN_DIR))
      bin.insert(f.path().filename().string());
    if (bin != binNames) out.push_back("the programs' folder changed");
    return out;
  }

  TempDir outer;
  fs::path work;
  std::map<std::string, std::string> seeded;
  std::set<std::string> binNames;
  std::set<std::string> otherNames_;  // pinsel's files under names without .mas
};

bool AllowedExit(const ExitStatus& e) {
  if (e.signaled) return false;
  if (e.code == 0) return true;
  return std::find(std::begin(kRuntimeErrorCodes), std::end(kRuntimeErrorCodes), e.code) !=
         std::end(kRuntimeErrorCodes);
}

std::string SanitizerReport(const std::string& output) {
  for (const char* marker : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                             "runtime error:", "UndefinedBehaviorSanitizer", "AddressSanitizer:"}) {
    const size_t at = output.find(marker);
    if (at != std::string::npos) return output.substr(at > 200 ? at - 200 : 0, 1500);
  }
  return {};
}

TEST_P(Soak, RandomKeysEndWellAndLeaveTheTerminalAsItWas) {
  const std::string program = GetParam();
  const bool isFalter = program == "falter";
  const bool isPinsel = program == "pinsel";
  unsigned seed = EnvNumber("SOAK_SEED", kDefaultSeed);
  for (char c : program) seed = seed * 31 + static_cast<unsigned char>(c);
  const bool isHolunder = program == "holunder";
  const int budget =
      static_cast<int>(EnvNumber("SOAK_KEYS", isHolunder ? kDefaultKeysHolunder : kDefaultKeys));
  KeySource keys(seed, isFalter, isHolunder);
  std::set<std::string> reported;  // each distinct fault is shown once
  std::mt19937 pacing(seed ^ 0x5eedu);
  Tally tally;
  std::vector<std::string> log;  // the keys of the current run
  int runFirstKey = 0;

  auto fault = [&](const std::string& what, const Session& s) {
    ++tally.faults;
    if (!reported.insert(what.substr(0, what.find('\n'))).second) return;
    std::ostringstream keysText;
    for (const std::string& k : log) keysText << k << ' ';
    ADD_FAILURE() << program << ": " << what << "\n  seed " << seed << " (SOAK_SEED "
                  << EnvNumber("SOAK_SEED", kDefaultSeed) << "), run " << tally.runs << ", keys "
                  << runFirstKey << ".." << tally.keys << " of the program's stream"
                  << "\n  keys of this run: " << keysText.str() << "\n"
                  << Dump(s);
  };

  // Checks a session that has ended, by itself (`terminated` false) or after SIGTERM.
  auto checkEnd = [&](Session& s, const std::optional<ExitStatus>& exit, bool terminated) {
    if (!exit) {
      tally.endings["no end within 10 s"]++;
      fault(terminated ? "did not end within 10 s of SIGTERM" : "did not end within 10 s", s);
      return;
    }
    tally.endings[Describe(*exit)]++;
    const bool ok = AllowedExit(*exit) || (terminated && *exit == KilledBy(SIGTERM));
    if (!ok) fault("ended with " + Describe(*exit), s);
    if (const testing::AssertionResult r = TerminalRestored(s); !r)
      fault(std::string("terminal not restored: ") + r.message(), s);
    if (const std::string report = SanitizerReport(s.output); !report.empty())
      fault("sanitizer report:\n" + report, s);
    for (const std::string& f : FolderFaults(isPinsel)) fault(f, s);
  };

  const std::string path = std::string(SUITE_BIN_DIR) + "/" + program;
  const Clock::time_point began = Clock::now();
  while (tally.keys < budget && tally.faults < 5) {
    auto s = std::make_unique<Session>();
    StartOptions o;
    o.path = path;
    o.cwd = work;
    ASSERT_TRUE(Start(*s, o));
    ++tally.runs;
    log.clear();
    runFirstKey = tally.keys;
    if (!WaitFor(
            *s, [](const Session& x) { return !x.output.empty() || x.exit; }, "first output")) {
      fault("no output within 10 s of its start", *s);
    }
    bool ended = false;
    while (tally.keys < budget && !ended) {
      const int burst = std::uniform_int_distribution<int>(6, 24)(pacing);
      for (int i = 0; i < burst && tally.keys < budget; ++i) {
        const Input in = keys.Next();
        in.send(*s);
        log.push_back(in.name);
        ++tally.keys;
      }
      // holunder: the first burst went in while the band moves; the rest once it rests.
      if (isHolunder && log.size() <= 24) (void)WaitQuiet(*s, 500ms, 10000ms);
      // A short pause so the program keeps up; its result is only pacing.
      (void)WaitQuiet(*s, 15ms, 3000ms);
      if (s->exit || s->eof) {
        ended = true;
        break;
      }
      tally.maxHwmKb = std::max(tally.maxHwmKb, ProcStatusKb(*s, "VmHWM"));
      // Busy for 10 s without waiting for anything: hung.
      // Only a program that stayed running for the whole time counts: one sample of its
      // state after the wait could catch it running for a moment.
      const Clock::time_point deadline = Clock::now() + 10s;
      bool busy = true;
      while (Clock::now() < deadline) {
        if (s->exit || ProcState(s->pid) != 'R') {
          busy = false;
          break;
        }
        Pump(*s, 50ms);
      }
      if (busy && !s->exit) {
        fault("busy for 10 s after a burst of keys (hung)", *s);
        Signal(*s, SIGKILL);
        (void)WaitExit(*s, 10s);
        tally.endings["hung, killed"]++;
        ended = true;
        s.reset();
        break;
      }
    }
    if (!s) continue;
    if (ended) {
      checkEnd(*s, WaitExit(*s, 10s), false);
    } else {
      Signal(*s, SIGTERM);
      checkEnd(*s, WaitExit(*s, 10s), true);
    }
  }

  std::ostringstream endings;
  for (const auto& [how, n] : tally.endings) endings << how << ": " << n << "; ";
  std::cout << "[soak] " << program << ": seed " << seed << ", keys " << tally.keys << ", runs "
            << tally.runs << ", ended: " << endings.str() << "faults " << tally.faults
            << ", max VmHWM " << tally.maxHwmKb << " kB, "
            << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - began).count()
            << " s\n";
  if (!otherNames_.empty()) {
    std::cout << "[soak] " << program << " saved under names without .mas:";
    for (const std::string& n : otherNames_) std::cout << ' ' << n;
    std::cout << "\n";
  }
  RecordProperty("keys", tally.keys);
  RecordProperty("runs", tally.runs);
  RecordProperty("endings", endings.str());
  RecordProperty("max_vmhwm_kb", std::to_string(tally.maxHwmKb));
  EXPECT_EQ(tally.keys, budget) << "stopped early after " << tally.faults << " faults";
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, Soak,
                         testing::Values("pinsel", "tamburin", "kastanie", "anemonen", "flieders",
                                         "tafel", "falter", "holunder"),
                         [](const testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param);
                         });

}  // namespace
}  // namespace e2e
