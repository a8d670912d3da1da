/*
 * Runs real programs under a private X server and reads back what they show, using raw fork, exec,
 * pipes and poll. A test makes a workspace first, starts the display in it, builds an environment
 * from both and hands that environment to the later calls, which spawn a terminal or run xdotool
 * and ImageMagick as short commands. Long-lived processes go through Spawn and Stop with a log
 * file; short ones go through Run, which collects their output in memory. Both share the
 * child-side setup in PrepareChild and ExecOrDie. Failures come back as assertion results, empty
 * values or a RunResult, so the test decides what to report.
 */
#include "tests/realterm/realterm.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace realterm {

namespace fs = std::filesystem;

namespace {

Ms Since(Clock::time_point t) {
  return std::chrono::duration_cast<Ms>(Clock::now() - t);
}

void Sleep(Ms ms) {
  std::this_thread::sleep_for(ms);
}

// argv and envp built before fork, so the child only calls async-signal-safe functions.
struct ExecArgs {
  // Owns the bytes that argv and envp point into. A copied ExecArgs would still point at the
  // source's strings, so it is filled in place and passed by reference.
  std::vector<std::string> strings;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

void BuildExecArgs(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   ExecArgs& a) {
  // All strings are in place before the first data() is taken, because a later insertion could
  // reallocate the vector and leave the pointers dangling. With 2 arguments and 3 variables,
  // strings 0 and 1 go to argv and 2 to 4 to envp.
  a.strings = argv;
  a.strings.insert(a.strings.end(), env.begin(), env.end());
  for (size_t i = 0; i < a.strings.size(); ++i)
    (i < argv.size() ? a.argv : a.envp).push_back(a.strings[i].data());
  // execve finds the end of each array by its null pointer.
  a.argv.push_back(nullptr);
  a.envp.push_back(nullptr);
}

// In the child after fork: a process group of its own (so a stop reaches whatever it starts),
// killed by the kernel when the test process dies, signals back to their defaults and
// unblocked (an ignored SIGINT would otherwise survive exec when the tests run in the
// background). Returns false when the test process is already gone.
bool PrepareChild(pid_t parent) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have died between fork and prctl, in which case the death signal would never
  // come; a changed parent id shows that.
  if (getppid() != parent) return false;
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  // SIGKILL and SIGSTOP are left out since their handling cannot be changed.
  for (int sig = 1; sig < NSIG; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  return true;
}

// Needs a full path in argv[0], as execve does not search PATH. Leaves with _exit, so the forked
// copy neither runs the test process's exit handlers nor flushes its buffered output a second
// time.
[[noreturn]] void ExecOrDie(const ExecArgs& a) {
  execve(a.argv[0], a.argv.data(), a.envp.data());
  const char msg[] = "realterm: cannot execute the program\n";
  (void)!write(2, msg, sizeof msg - 1);
  _exit(127);
}

// Takes a status from waitpid for a process that has ended; anything not killed by a signal is
// read as a normal exit.
std::string DescribeStatus(int st) {
  if (WIFSIGNALED(st)) return "killed by signal " + std::to_string(WTERMSIG(st));
  return "exit code " + std::to_string(WEXITSTATUS(st));
}

// A binary PPM (P6) as ImageMagick writes it with -depth 8.
std::optional<Image> ParsePpm(const std::string& data) {
  size_t pos = 0;
  // Returns the next header word, skipping blanks and # comment lines before it, and leaves pos on
  // the character just after the word. At the end of the data it returns an empty string, which
  // the checks below reject.
  auto token = [&]() -> std::string {
    for (;;) {
      while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
      if (pos < data.size() && data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') ++pos;
        continue;
      }
      break;
    }
    const size_t start = pos;
    while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
    return data.substr(start, pos - start);
  };
  if (token() != "P6") return std::nullopt;
  Image im;
  im.width = std::atoi(token().c_str());
  im.height = std::atoi(token().c_str());
  if (token() != "255" || im.width <= 0 || im.height <= 0) return std::nullopt;
  // Exactly one character is skipped, because a sample byte may itself have the value of a blank.
  // For "P6\n2 1\n255\n" pos goes from 10 to 11, and the 2 x 1 image needs 6 more bytes, so 17 in
  // all.
  ++pos;  // the one blank before the samples
  const size_t n = static_cast<size_t>(im.width) * static_cast<size_t>(im.height) * 3;
  if (data.size() < pos + n) return std::nullopt;
  im.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                data.begin() + static_cast<std::ptrdiff_t>(pos + n));
  return im;
}

// Picks the length by the size of the code point, with six bits in each byte after the first. For
// example 0xE4 becomes C3 A4, and 0x2588 becomes E2 96 88.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The JSON string that starts at json[pos] (its opening quote), decoded to UTF-8.
std::optional<std::string> JsonString(std::string_view json, size_t pos) {
  if (pos >= json.size() || json[pos] != '"') return std::nullopt;
  std::string out;
  // Reads four hex digits as one number, four bits per digit; too few characters or a character
  // that is no hex digit gives nothing.
  auto hex4 = [&](size_t at) -> std::optional<uint32_t> {
    if (at + 4 > json.size()) return std::nullopt;
    uint32_t v = 0;
    for (size_t i = at; i < at + 4; ++i) {
      const char h = json[i];
      v <<= 4;
      if (h >= '0' && h <= '9')
        v |= static_cast<uint32_t>(h - '0');
      else if (h >= 'a' && h <= 'f')
        v |= static_cast<uint32_t>(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F')
        v |= static_cast<uint32_t>(h - 'A' + 10);
      else
        return std::nullopt;
    }
    return v;
  };
  for (size_t i = pos + 1; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '"') return out;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= json.size()) return std::nullopt;
    switch (json[i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        std::optional<uint32_t> u = hex4(i + 1);
        if (!u) return std::nullopt;
        // i stood on the u; this moves it to the last hex digit, and the loop's own ++i then steps
        // past it.
        i += 4;
        // A character beyond the first plane comes as a pair of surrogates.
        if (*u >= 0xD800 && *u < 0xDC00 && i + 2 < json.size() && json[i + 1] == '\\' &&
            json[i + 2] == 'u') {
          // The high half gives the upper ten bits and the low half the lower ten: D83D and DE00
          // give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          std::optional<uint32_t> low = hex4(i + 3);
          if (!low) return std::nullopt;
          *u = 0x10000 + ((*u - 0xD800) << 10) + (*low - 0xDC00);
          // Skips the second escape, six characters with its backslash and u.
          i += 6;
        }
        AppendUtf8(out, *u);
        break;
      }
      default: out += json[i]; break;  // \" \\ \/
    }
  }
  return std::nullopt;
}

// Where the value of "key" starts in a JSON object's text (after the colon and blanks), or npos.
size_t JsonValue(std::string_view json, std::string_view key) {
  // The quotes are part of the search, so a longer key that merely contains this one does not
  // match. The first occurrence in the text counts, at whatever depth, and text before the object,
  // such as the DCS prefix, does no harm.
  const std::string quoted = "\"" + std::string(key) + "\"";
  size_t pos = json.find(quoted);
  if (pos == std::string_view::npos) return pos;
  pos += quoted.size();
  while (pos < json.size() && (json[pos] == ' ' || json[pos] == ':')) ++pos;
  return pos < json.size() ? pos : std::string_view::npos;
}

}  // namespace

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry is skipped, not taken as the current folder.
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / name;
    // With an error code, an unreadable or missing folder only makes this candidate fail instead
    // of throwing.
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0)
      return candidate.string();
  }
  return {};
}

std::string MissingProgram(const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (FindProgram(n).empty()) return n;
  return {};
}

// ---- The workspace -------------------------------------------------------------------

Workspace::Workspace() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/realterm-XXXXXX";
  // mkdtemp writes the final name into tmpl. If it fails, path stays empty, which is how
  // CopyDataFiles and the destructor recognise a workspace that was not made.
  if (mkdtemp(tmpl.data()) == nullptr) return;
  path = tmpl;
  home = path / ".home";
  run = path / ".run";
  std::error_code ec;
  fs::create_directories(home / ".config", ec);
  fs::create_directories(home / ".cache", ec);
  fs::create_directory(run, ec);
  // Set explicitly, since create_directory leaves the mode to the umask.
  chmod(run.c_str(), 0700);

  // The watcher: a process of its own session that waits for the test process to go (its
  // pipe's end closed, on every way out, SIGKILL too) and removes the folder then. It holds
  // nothing else open, so it keeps no output pipe of CTest's waiting.
  int fds[2];
  // Close-on-exec keeps the writing end out of programs started later; one that held it would keep
  // the watcher waiting after the test process had gone.
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  // Made before the fork, so the child need not allocate memory.
  const std::string target = path.string();
  const pid_t pid = fork();
  if (pid == 0) {
    // Out of the test's session and process group, so that Ctrl-C or a kill aimed at the group
    // does not end the watcher before it has cleaned up.
    setsid();
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(sig, &ign, nullptr);
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    // This also closes the watcher's own copy of the writing end, fds[1]; with that open, the read
    // below would never see the end of the pipe.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != fds[0]) close(fd);
    // Nothing is written to the pipe, so read blocks until the last writing end is closed and then
    // returns 0. An interrupted read is tried again.
    for (;;) {
      char b;
      const ssize_t n = read(fds[0], &b, 1);
      if (n > 0 || (n < 0 && errno == EINTR)) continue;
      break;
    }
    // After a normal end the destructor has already removed the folder, and -f lets rm pass over
    // that silently.
    const char* rm[] = {"/bin/rm", "-rf", "--", target.c_str(), nullptr};
    const char* noEnv[] = {nullptr};
    const pid_t r = fork();
    if (r == 0) {
      execve(rm[0], const_cast<char**>(rm), const_cast<char**>(noEnv));
      _exit(127);
    }
    if (r > 0) waitpid(r, nullptr, 0);
    _exit(0);
  }
  close(fds[0]);
  // Without a watcher the workspace still works; only its destructor then removes the folder.
  if (pid < 0) {
    close(fds[1]);
    return;
  }
  watcher = pid;
  watcher_pipe = fds[1];
}

Workspace::~Workspace() {
  if (!path.empty()) {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  // Must come before waitpid: the watcher ends only once this end is closed, so the other order
  // would wait forever. The folder is removed first, so programs still writing in it should be
  // stopped by then; the test fixture ensures that by declaring its Workspace before its Child
  // members.
  if (watcher_pipe >= 0) close(watcher_pipe);
  if (watcher > 0) waitpid(watcher, nullptr, 0);
}

testing::AssertionResult CopyDataFiles(const Workspace& ws, const fs::path& from) {
  if (ws.path.empty()) return testing::AssertionFailure() << "no workspace folder";
  std::error_code ec;
  int copied = 0;
  // A folder that cannot be opened gives an empty iteration here, which ends in the "no data
  // files" failure below. Subfolders are skipped, and a file name already present in the workspace
  // counts as an error.
  for (const auto& f : fs::directory_iterator(from, ec)) {
    if (!f.is_regular_file()) continue;
    fs::copy_file(f.path(), ws.path / f.path().filename(), ec);
    if (ec) return testing::AssertionFailure() << "copying " << f.path() << ": " << ec.message();
    ++copied;
  }
  if (copied == 0) return testing::AssertionFailure() << "no data files in " << from;
  return testing::AssertionSuccess();
}

// A file that is missing or cannot be read gives an empty string, so callers can poll for a file
// still to be written. Reading to the end of the stream, not to a reported size, also suits /proc
// files, which report size 0.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// ---- Processes -----------------------------------------------------------------------

testing::AssertionResult Spawn(Child& c, const std::vector<std::string>& argv,
                               const std::vector<std::string>& env, const fs::path& cwd,
                               const fs::path& log, int keep_fd) {
  // Success means only that the fork worked. If the program cannot be executed, the child writes
  // that into the log and exits with 127; a failure in the setup before it exits with 126.
  ExecArgs a;
  BuildExecArgs(argv, env, a);
  // Appending lets standard output and error share the file without overwriting each other, and
  // keeps what an earlier process logged there.
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return testing::AssertionFailure() << "cannot create " << log;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!PrepareChild(parent)) _exit(126);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The copies made by dup2 do not carry close-on-exec, so 0, 1 and 2 survive execve while the
    // originals are closed by it.
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    // Clears close-on-exec in the child only; the parent's descriptor keeps the flag, so programs
    // started later do not inherit it.
    if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    ExecOrDie(a);
  }
  close(out);
  if (pid < 0) return testing::AssertionFailure() << "fork: " << std::strerror(errno);
  c.pid = pid;
  c.log = log;
  return testing::AssertionSuccess();
}

void Stop(Child& c, Ms grace) {
  // Makes a second call harmless and guards the negation below: kill with 0 would signal the
  // caller's own group.
  if (c.pid <= 0) return;
  kill(-c.pid, SIGTERM);
  const Clock::time_point start = Clock::now();
  siginfo_t info{};
  // Waited for without reaping: while the leader is a zombie its number cannot be taken by
  // another process, so the group's stragglers can still be killed by it.
  for (;;) {
    // With WNOHANG waitid also returns 0 when the child is still running, and then only si_pid
    // tells the two cases apart, so it is cleared before each call.
    info.si_pid = 0;
    if (waitid(P_PID, static_cast<id_t>(c.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) break;
    if (info.si_pid == c.pid || Since(start) >= grace) break;
    Sleep(Ms(20));
  }
  // Sent even when the leader ended by itself, for members of its group that ignored SIGTERM. Only
  // then is the leader reaped and its number given up.
  kill(-c.pid, SIGKILL);
  waitpid(c.pid, nullptr, 0);
  c.pid = -1;
}

Child::~Child() {
  Stop(*this);
}

std::string LogTail(const Child& c) {
  std::string text = ReadFile(c.log);
  // Cuts by bytes, not lines, so the first line shown may be incomplete.
  if (text.size() > 2000) text = "..." + text.substr(text.size() - 2000);
  return c.log.string() + ":\n" + text;
}

RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              Ms timeout) {
  RunResult r;
  std::vector<std::string> full = argv;
  // A bare name is looked up on the test process's own PATH, not on the one in env. A name that is
  // not found becomes empty and is reported as not installed.
  if (!full.empty() && full[0].find('/') == std::string::npos) full[0] = FindProgram(full[0]);
  if (full.empty() || full[0].empty()) {
    r.err = "not installed: " + (argv.empty() ? std::string() : argv[0]);
    return r;
  }
  ExecArgs a;
  BuildExecArgs(full, env, a);
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return r;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return r;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!PrepareChild(parent)) _exit(126);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    ExecOrDie(a);
  }
  // The parent must drop its copies of the writing ends, or the reads below would never reach the
  // end of the output.
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    r.err = "fork failed";
    return r;
  }
  const Clock::time_point start = Clock::now();
  // Both pipes are watched together: reading one to its end first could leave the child blocked on
  // the other once that was full.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  bool timedOut = false;
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // Worked out anew each round, so the limit covers the whole run and not each wait: with a
    // timeout of 10000 ms and 9950 gone, poll waits 50 at most.
    const Ms left = timeout - Since(start);
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report POLLHUP without POLLIN, and the read that returns 0 is what
      // retires it. poll ignores entries whose descriptor is -1, and the outer loop ends when both
      // are.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  // The whole group is killed, so helpers the command started go with it; waitpid then collects
  // the status in every case, leaving no zombie.
  if (timedOut) kill(-pid, SIGKILL);
  int st = 0;
  waitpid(pid, &st, 0);
  r.ok = !timedOut && WIFEXITED(st) && WEXITSTATUS(st) == 0;
  if (timedOut) {
    r.err += "(still running after " + std::to_string(timeout.count()) + " ms, killed)";
  } else if (!r.ok) {
    r.err += "(" + DescribeStatus(st) + ")";
  }
  return r;
}

// ---- The X server --------------------------------------------------------------------

testing::AssertionResult StartDisplay(Display& d, const Workspace& ws) {
  const std::string xvfb = FindProgram("Xvfb");
  if (xvfb.empty()) return testing::AssertionFailure() << "Xvfb is not installed";
  // Xvfb gets the writing end's number on its command line, so Spawn must keep that descriptor
  // open under the same number.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return testing::AssertionFailure() << "pipe";
  // -noreset: the server would start afresh each time its last client goes, which between
  // two xdotool calls may be every client.
  testing::AssertionResult started = Spawn(d.server,
                                           {xvfb, "-displayfd", std::to_string(fds[1]), "-screen",
                                            "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
                                           {"PATH=/usr/bin:/bin", "HOME=" + ws.home.string()},
                                           ws.path, ws.path / "xvfb.log", fds[1]);
  // With the parent's copy closed, an Xvfb that dies early shows up as the end of the pipe instead
  // of using up the full 20 seconds.
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    return started;
  }
  // Xvfb writes its display number once it takes connections.
  std::string number;
  const Clock::time_point start = Clock::now();
  // The number may arrive in pieces, so only the newline marks it complete. Waiting in slices of
  // 200 ms lets the time limit be checked in between.
  while (number.find('\n') == std::string::npos && Since(start) < Ms(20000)) {
    pollfd p = {fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[32];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;  // Xvfb ended
    number.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos)
    return testing::AssertionFailure() << "Xvfb gave no display number\n" << LogTail(d.server);
  // Drops the newline: "99\n" becomes the display name ":99".
  number.pop_back();
  d.name = ":" + number;
  return testing::AssertionSuccess();
}

std::vector<std::string> TerminalEnvironment(const Workspace& ws, const Display& d,
                                             const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  // Variables that are unset in the test's environment are left out, not passed on empty.
  for (const char* name : {"PATH", "USER", "LOGNAME", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS",
                           "LSAN_OPTIONS", "ASAN_SYMBOLIZER_PATH"}) {
    if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
  }
  env.push_back("HOME=" + ws.home.string());
  env.push_back("XDG_CONFIG_HOME=" + (ws.home / ".config").string());
  env.push_back("XDG_CACHE_HOME=" + (ws.home / ".cache").string());
  env.push_back("XDG_RUNTIME_DIR=" + ws.run.string());
  env.push_back("DISPLAY=" + d.name);
  env.push_back("LANG=C.UTF-8");
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::string WaitForWindow(const std::vector<std::string>& env, const std::string& window_class,
                          Ms timeout) {
  const Clock::time_point start = Clock::now();
  while (Since(start) < timeout) {
    // A failed search counts as "not there yet" and is repeated. Of several matching windows the
    // first one listed is taken. The timeout is checked between searches, so one already running
    // is not cut short by it.
    RunResult r = Run({"xdotool", "search", "--onlyvisible", "--class", window_class}, env);
    const std::string first = r.out.substr(0, r.out.find('\n'));
    if (r.ok && !first.empty()) return first;
    Sleep(Ms(100));
  }
  return {};
}

testing::AssertionResult Type(const std::vector<std::string>& env, const std::string& window,
                              const std::vector<std::string>& xdotool_args) {
  // Focus and keys go into one xdotool call, whose commands run in order; --sync holds the keys
  // back until the window has the focus.
  std::vector<std::string> argv = {"xdotool", "windowfocus", "--sync", window};
  argv.insert(argv.end(), xdotool_args.begin(), xdotool_args.end());
  RunResult r = Run(argv, env);
  if (r.ok) return testing::AssertionSuccess();
  std::string args;
  for (const std::string& a : xdotool_args) args += " " + a;
  return testing::AssertionFailure() << "xdotool" << args << ": " << r.err;
}

// ---- Screenshots ---------------------------------------------------------------------

uint32_t PixelAt(const Image& im, int x, int y) {
  // x and y count from 0 and must lie inside the image, as no check is made. In an image 10 wide,
  // x = 2 and y = 1 give (10 + 2) * 3 = 36, the index of the red byte.
  const size_t i =
      (static_cast<size_t>(y) * static_cast<size_t>(im.width) + static_cast<size_t>(x)) * 3;
  return static_cast<uint32_t>(im.rgb[i]) << 16 | static_cast<uint32_t>(im.rgb[i + 1]) << 8 |
         im.rgb[i + 2];
}

std::string Hex(uint32_t rgb) {
  char buf[8];
  // The mask keeps the number to six digits, so the text with its # and closing null fills the 8
  // bytes exactly: 0xAA5500 gives "#AA5500".
  std::snprintf(buf, sizeof buf, "#%06X", rgb & 0xFFFFFF);
  return buf;
}

std::optional<Image> Grab(const std::vector<std::string>& env, const std::string& window) {
  // The picture comes through standard output, so repeated grabs leave no files behind.
  RunResult r = Run({"import", "-window", window, "-depth", "8", "ppm:-"}, env);
  if (!r.ok) return std::nullopt;
  return ParsePpm(r.out);
}

std::optional<Image> Screenshot(const std::vector<std::string>& env, const std::string& window,
                                const fs::path& png) {
  // The PNG stays on disk for KeepShot, and the pixels are decoded from that same file, so what is
  // checked is what a person can look at.
  if (!Run({"import", "-window", window, "png:" + png.string()}, env).ok) return std::nullopt;
  RunResult r = Run({"convert", png.string(), "-depth", "8", "ppm:-"}, env);
  if (!r.ok) return std::nullopt;
  return ParsePpm(r.out);
}

std::optional<Image> WaitSettled(const std::vector<std::string>& env, const std::string& window,
                                 const std::function<bool(const Image&)>& ready, Ms quiet,
                                 Ms timeout) {
  const Clock::time_point start = Clock::now();
  std::optional<Image> last;
  // When the picture now in last was first seen; its age is measured from here.
  Clock::time_point since = start;
  while (Since(start) < timeout) {
    std::optional<Image> im = Grab(env, window);
    if (im && ready(*im)) {
      // An equal picture leaves since alone, a different one restarts the quiet time. With quiet
      // at 300 ms, equal grabs at 0, 120 and 240 ms are not enough, but one at 360 ms is returned.
      if (last && *last == *im) {
        if (Since(since) >= quiet) return im;
      } else {
        last = std::move(im);
        since = Clock::now();
      }
    } else {
      // A failed grab or a picture that ready rejects breaks the run, so the quiet time starts
      // over with the next accepted one.
      last.reset();
    }
    Sleep(Ms(50));
  }
  return std::nullopt;
}

void KeepShot(const fs::path& png, const std::string& name) {
  const char* dir = std::getenv("REALTERM_SHOTS");
  if (!dir || !*dir) return;
  // Errors are swallowed: a copy meant only for viewing should not fail a test.
  std::error_code ec;
  fs::create_directories(dir, ec);
  fs::copy_file(png, fs::path(dir) / (name + ".png"), fs::copy_options::overwrite_existing, ec);
}

// ---- kitty's remote control ----------------------------------------------------------

std::optional<std::string> KittyScreenText(const fs::path& socket_path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string p = socket_path.string();
  // The path must fit with its closing null, which memcpy copies along; a longer one is refused,
  // not cut.
  if (p.size() >= sizeof addr.sun_path) {
    close(fd);
    return std::nullopt;
  }
  std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return std::nullopt;
  }
  // One command framed as a DCS string, as `kitty @` sends it; the answer comes framed alike.
  const std::string request =
      "\x1bP@kitty-cmd"
      R"({"cmd":"get-text","version":[0,26,5],"no_response":false,)"
      R"("payload":{"extent":"screen","ansi":false}})"
      "\x1b\\";
  // MSG_NOSIGNAL turns a connection closed by kitty into an error return; SIGPIPE would end the
  // test process.
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    close(fd);
    return std::nullopt;
  }
  std::string answer;
  const Clock::time_point start = Clock::now();
  // ESC and backslash end the DCS string. JSON escapes control characters, so the screen's text
  // cannot contain that pair raw and end the loop early.
  while (!answer.ends_with("\x1b\\") && Since(start) < Ms(5000)) {
    pollfd pf = {fd, POLLIN, 0};
    if (poll(&pf, 1, 200) <= 0) continue;
    char buf[65536];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  // The fields are searched for in the framed answer as it is. An error reply lacks "ok": true and
  // gives nothing, as does an answer that broke off inside the data string.
  const size_t ok = JsonValue(answer, "ok");
  if (ok == std::string::npos || answer.compare(ok, 4, "true") != 0) return std::nullopt;
  const size_t data = JsonValue(answer, "data");
  if (data == std::string::npos) return std::nullopt;
  return JsonString(answer, data);
}

std::optional<std::vector<std::string>> ProgramEnvironment(const std::string& exe,
                                                           const fs::path& cwd) {
  std::error_code ec;
  // The links in /proc hold resolved paths, so both sides are compared in that form. The working
  // folder tells apart copies of one program run by tests side by side.
  const fs::path want = fs::canonical(exe, ec);
  const fs::path wantCwd = fs::canonical(cwd, ec);
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    // Only the entries named by a number are processes.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code e;
    // The error is checked as well because a failed read_symlink returns an empty path, which
    // would equal want if canonical had failed too. Processes that have ended or belong to other
    // users are passed over this way.
    if (fs::read_symlink(entry.path() / "exe", e) != want || e) continue;
    if (fs::read_symlink(entry.path() / "cwd", e) != wantCwd || e) continue;
    std::vector<std::string> env;
    // environ holds the variables as they were given at exec, separated by null bytes, hence the
    // '\0' as the line end below.
    std::stringstream all(ReadFile(entry.path() / "environ"));
    std::string var;
    while (std::getline(all, var, '\0'))
      if (!var.empty()) env.push_back(var);
    return env;
  }
  return std::nullopt;
}

}  // namespace realterm
