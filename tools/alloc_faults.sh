#!/usr/bin/env bash
# How the eight programs end when allocations fail at random: each program runs many times
# in a pseudo-terminal of 80x25 (TERM=xterm-256color) under libfiu's fiu-run, with malloc,
# calloc and realloc failing with a given probability, is fed the keys of its main path and
# out, and each run's end is classified: exit code, ending signal or timeout, and whether
# the terminal was given back. See tools/README.md.
#
#   tools/alloc_faults.sh [--build DIR] [--runs N] [--probs P,P,...] [--jobs N]
#                         [--timeout S] [--seed N] [--programs NAME,...] [--log FILE]
#                         [--cores DIR] [--count-allocs] [--no-faults]
#
# The build must be a dynamically linked one (SUITE_STATIC=OFF): libfiu's preload cannot
# reach the allocator of a static program. Needs python3 and fiu-run (fiu-utils).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
command -v python3 >/dev/null || { echo "alloc_faults: python3 is missing" >&2; exit 2; }
command -v fiu-run >/dev/null || { echo "alloc_faults: fiu-run is missing (apt-get install fiu-utils)" >&2; exit 2; }

SUITE_ROOT=$here exec python3 -c "$(cat <<'PY'
import argparse, concurrent.futures, fcntl, os, re, resource, select, shutil, signal
import struct, subprocess, sys, tempfile, termios, time, zlib

PROGRAMS = ["pinsel", "tamburin", "kastanie", "anemonen", "flieders", "tafel", "falter",
            "holunder"]

# The keys of each program's main path and out. A step is sent once the program has been
# quiet for a moment after the step before; ("min", S) holds the steps after it back until S
# seconds after the start, since pinsel's start screen and holunder's band are quiet while
# they run.
ESC, ENTER = "\x1b", "\r"
def K(name, n=1):
    return [("key", name)] * n
def T(text):
    return [("text", text)]
SCRIPTS = {
    # The start screen, a new mask painted (letters, a cursor key, quick drawing), saved with
    # F1, then the exit entry and "n".
    "pinsel": [("min", 2.3), K("Down") + K("Enter"), T(" "), T("bild.mas") + K("Enter"), T(" "),
               T("AB"), K("Right"), T("#5*"), K("F1"), K("Down", 5) + K("Enter"), T("n")],
    # The third document, a page down in it, back to the menu, the last entry "Ende".
    "tamburin": [K("Down", 2) + K("Enter"), K("PgDn"), K("Esc"), K("Up") + K("Enter")],
    # The first subject, a page down, back, entry 17 ends.
    "kastanie": [K("Enter"), K("PgDn"), K("Esc"), K("Down", 16) + K("Enter")],
    # Its own source in the viewer, a page down, back, "n".
    "anemonen": [T("anemonen") + K("Enter"), K("Enter"), K("PgDn"), K("Esc"), T("n")],
    "flieders": [K("Down"), K("PgDn"), K("PgDn"), K("PgUp"), K("Esc")],
    "tafel": [K("Down"), K("PgDn"), K("PgDn"), K("Esc")],
    # A click into field 1, the digit 2, Esc.
    "falter": [[("text", "\x1b[<0;10;8M\x1b[<0;10;8m")], T("2"), K("Esc")],
    # The band slides for some 3.4 s, then Enter.
    "holunder": [("min", 4.0), K("Enter")],
}
KEYS = {"Up": "A", "Down": "B", "Right": "C", "Left": "D"}
OTHER_KEYS = {"PgUp": "\x1b[5~", "PgDn": "\x1b[6~", "Enter": ENTER, "Esc": ESC, "F1": "\x1bOP"}

QUIET = 0.15      # seconds without output that count as "waiting for a key"
NO_ANSWER = 0.8   # a step that brings no output at all is taken as taken in after this
STEP_CAP = 5.0    # the longest wait for one step
DRAIN = 0.1       # output still read after the end

ENDS = ["exit 0", "exit 203", "exit 70", "exit 1", "exit other", "SIGABRT", "SIGSEGV",
        "other signal", "timeout"]
MODE_RE = re.compile(rb"\x1b\[\?([0-9;]*)([hl])")
REPORT_RE = re.compile(rb"Runtime error (\d+) at [0-9A-F]{4}:[0-9A-F]{4}\r?\n([^\r\n]*)")


class Modes:
    """The terminal modes the program last set, read from its output."""
    def __init__(self):
        self.alt = False
        self.alt_seen = False
        self.alt_left = False
        self.cursor_visible = True
        self.mouse = set()
        self.app_cursor = False
        self.scanned = 0

    def scan(self, out):
        # Re-read a little before the last end, so a sequence split over two reads is seen.
        start = max(0, self.scanned - 16)
        for m in MODE_RE.finditer(out, start):
            if m.end() <= self.scanned:
                continue
            on = m.group(2) == b"h"
            for p in m.group(1).split(b";"):
                if not p:
                    continue
                n = int(p)
                if n in (47, 1047, 1049):
                    self.alt = on
                    self.alt_seen |= on
                    self.alt_left |= not on
                elif n == 25:
                    self.cursor_visible = on
                elif n in (9, 1000, 1001, 1002, 1003):
                    (self.mouse.add if on else self.mouse.discard)(n)
                elif n == 1:
                    self.app_cursor = on
        self.scanned = len(out)


def encode(step, modes):
    out = ""
    for kind, value in step:
        if kind == "text":
            out += value
        elif value in KEYS:
            out += ("\x1bO" if modes.app_cursor else "\x1b[") + KEYS[value]
        else:
            out += OTHER_KEYS[value]
    return out.encode()


TERMIOS_FLAGS = [  # (index in tcgetattr's list, flag, name)
    (3, termios.ICANON, "ICANON"), (3, termios.ECHO, "ECHO"), (3, termios.ISIG, "ISIG"),
    (3, termios.IEXTEN, "IEXTEN"), (0, termios.ICRNL, "ICRNL"), (0, termios.IXON, "IXON"),
    (1, termios.OPOST, "OPOST"), (1, termios.ONLCR, "ONLCR")]


def restored_problems(modes, before, after):
    problems = []
    if modes.alt:
        problems.append("alternate screen")
    if not modes.cursor_visible:
        problems.append("cursor hidden")
    if modes.mouse:
        problems.append("mouse on")
    for i, flag, name in TERMIOS_FLAGS:
        if (before[i] & flag) != (after[i] & flag):
            problems.append(name)
    return problems


def seed_workspace(data, ws):
    for name in os.listdir(data):
        shutil.copy(os.path.join(data, name), os.path.join(ws, name))


def run_once(job):
    """One program, one run: returns a dict describing how it ended."""
    prog, bindir, data, prob, seed, timeout, cores, faults, count = job
    ws = tempfile.mkdtemp(prefix="alloc-faults-%s-" % prog)
    try:
        seed_workspace(data, ws)
        binary = os.path.join(bindir, prog)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": ws, "TMPDIR": ws,
               "TERM": "xterm-256color", "LANG": "C.UTF-8"}
        if faults:
            env["FIU_PRNG_SEED"] = str(seed)
            argv = ["fiu-run", "-x", "-f", "",
                    "-c", "enable_random name=libc/mm/*,probability=%s" % prob, binary]
        else:
            argv = [binary]
        if count:
            argv = ["valgrind", "-q", "--log-file=" + os.path.join(ws, "valgrind.log"),
                    "--leak-check=no", "-v", binary]
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        before = termios.tcgetattr(slave)
        started = time.monotonic()
        pid = os.fork()
        if pid == 0:
            try:
                os.close(master)
                os.login_tty(slave)
                os.chdir(ws)
                for sig in range(1, signal.NSIG):
                    if sig not in (signal.SIGKILL, signal.SIGSTOP):
                        try:
                            signal.signal(sig, signal.SIG_DFL)
                        except (OSError, ValueError):
                            pass
                signal.pthread_sigmask(signal.SIG_SETMASK, [])
                if cores:
                    resource.setrlimit(resource.RLIMIT_CORE,
                                       (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        # The slave stays open here too, so its modes can be read after the program's end.
        os.set_blocking(master, False)
        out = bytearray()
        modes = Modes()
        status = None
        deadline = started + timeout
        last_output = started
        steps = SCRIPTS[prog]
        sent = 0          # steps sent so far
        step_time = started
        output_since_step = False
        min_wait = 0.0

        def pump(wait):
            nonlocal last_output, output_since_step
            r, _, _ = select.select([master], [], [], wait)
            if not r:
                return
            while True:
                try:
                    chunk = os.read(master, 65536)
                except (BlockingIOError, OSError):
                    return
                if not chunk:
                    return
                out.extend(chunk)
                last_output = time.monotonic()
                output_since_step = True

        while True:
            pump(0.02)
            modes.scan(out)
            done, st = os.waitpid(pid, os.WNOHANG)
            if done:
                status = st
                break
            now = time.monotonic()
            if now > deadline:
                break
            if sent >= len(steps):
                continue
            step = steps[sent]
            if isinstance(step, tuple) and step[0] == "min":
                min_wait = step[1]
                sent += 1
                continue
            if now - started < min_wait:
                continue
            ready = ((output_since_step and now - last_output >= QUIET) or
                     (not output_since_step and now - step_time >= NO_ANSWER) or
                     now - step_time >= STEP_CAP)
            if sent == 0 and not out and now - started < NO_ANSWER:
                ready = False
            if not ready:
                continue
            try:
                os.write(master, encode(step, modes))
            except OSError:
                pass
            sent += 1
            step_time = now
            output_since_step = False
        timed_out = status is None
        if timed_out:
            os.killpg(pid, signal.SIGKILL)
            _, status = os.waitpid(pid, 0)
        end_time = time.monotonic()
        while True:
            r, _, _ = select.select([master], [], [], DRAIN)
            if not r:
                break
            try:
                chunk = os.read(master, 65536)
            except (BlockingIOError, OSError):
                break
            if not chunk:
                break
            out.extend(chunk)
        modes.scan(out)
        after = termios.tcgetattr(slave)
        os.close(master)
        os.close(slave)

        real_steps = sum(1 for s in steps if not (isinstance(s, tuple) and s[0] == "min"))
        keys_sent = sent - sum(1 for s in steps[:sent] if isinstance(s, tuple) and s[0] == "min")
        if timed_out:
            end, detail = "timeout", "killed after %.0f s" % timeout
        elif os.WIFSIGNALED(status):
            sig = os.WTERMSIG(status)
            name = signal.Signals(sig).name if sig in signal.Signals._value2member_map_ else str(sig)
            end = name if name in ("SIGABRT", "SIGSEGV") else "other signal"
            detail = name
        else:
            code = os.WEXITSTATUS(status)
            end = "exit %d" % code if code in (0, 203, 70, 1) else "exit other"
            detail = "exit %d" % code
        report = REPORT_RE.search(bytes(out))
        text = bytes(out)
        if report:
            detail += ", report of runtime error %s: %s" % (
                report.group(1).decode(), report.group(2).decode("utf-8", "replace").strip())
        else:
            # What the program says on standard error, "NAME: ...", after it has left the
            # alternate screen (before that, the screen may show such text too).
            leave = text.rfind(b"\x1b[?1049l")
            internal = re.search(re.escape(prog.encode()) + rb": [^\r\n\x1b]*",
                                 text[leave + 1 if leave >= 0 else 0:])
            if internal:
                detail += ", \"" + internal.group(0).decode("utf-8", "replace").strip() + "\""
            elif not os.WIFSIGNALED(status) and os.WEXITSTATUS(status) != 0:
                rest = re.sub(rb"\x1b(\[[0-9;?<>=]*[ -/]*[@-~]|[()][0-9A-B]|[=>])", b"",
                              text[leave + 1 if leave >= 0 else 0:])
                lines = [l.strip() for l in rest.decode("utf-8", "replace").splitlines()
                         if l.strip()]
                if lines:
                    detail += ", \"" + lines[-1][:100] + "\""
        if not modes.alt_seen:
            moment = "before the terminal was taken"
        elif keys_sent == 0:
            moment = "before the first key"
        elif keys_sent < real_steps:
            moment = "after key step %d of %d" % (keys_sent, real_steps)
        else:
            moment = "after the last key"
        problems = restored_problems(modes, before, after)
        core = None
        if cores and not timed_out and os.WIFSIGNALED(status):
            for name in os.listdir(ws):
                if name == "core" or name.startswith("core."):
                    os.makedirs(cores, exist_ok=True)
                    core = os.path.join(cores, "%s-p%s-s%d.core" % (prog, prob, seed))
                    shutil.move(os.path.join(ws, name), core)
                    break
        allocs = None
        if count:
            try:
                with open(os.path.join(ws, "valgrind.log"), "rb") as f:
                    m = re.search(rb"total heap usage: ([0-9,]+) allocs", f.read())
                allocs = int(m.group(1).replace(b",", b"")) if m else None
            except OSError:
                pass
        return {"program": prog, "prob": prob, "seed": seed, "end": end, "detail": detail,
                "problems": problems, "timed_out": timed_out, "moment": moment,
                "alt_seen": modes.alt_seen, "alt_left": modes.alt_left,
                "secs": end_time - started, "core": core, "allocs": allocs,
                "tail": text[-300:].decode("utf-8", "replace")}
    finally:
        shutil.rmtree(ws, ignore_errors=True)


def backtrace(job):
    binary, core = job
    r = subprocess.run(["gdb", "-q", "-batch", "-nx", "-ex", "bt 60", binary, core],
                       capture_output=True, text=True, errors="replace")
    return [l for l in r.stdout.splitlines() if l.startswith("#")]


def frame(line, root):
    """'Function file:line' of a backtrace line, the file relative to the source tree."""
    m = re.match(r"#\d+\s+(?:0x[0-9a-f]+ in )?(.*?) (?:\(.*\) )?at (\S+)$", line)
    if not m:
        return None
    name = m.group(1).replace("(anonymous namespace)::", "")
    return re.sub(r"[<(\[].*", "", name) + " " + m.group(2).replace(root, "")


def summarize_cores(results, build):
    """Groups the runs that left a core by where the allocation escaped: the innermost frame
    in the suite's own sources, the library call below it, and the frame of the program's
    start (main's console::RunOnRealTerminal) it happened under."""
    if not shutil.which("gdb"):
        print("\n(no gdb: the cores are kept, without backtraces)")
        return
    root = ""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_HOME_DIRECTORY:"):
                    root = line.split("=", 1)[1].strip() + "/"
    except OSError:
        pass
    runs = [r for r in results if r["core"]]
    jobs = [(os.path.join(build, "bin", r["program"]), r["core"]) for r in runs]
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        traces = list(pool.map(backtrace, jobs))
    groups = {}
    for r, bt in zip(runs, traces):
        with open(r["core"] + ".bt", "w") as f:
            f.write("\n".join(bt) + "\n")
        suite = [i for i, l in enumerate(bt) if root and root in l]
        if any("std::terminate" in l for l in bt):
            how = "uncaught exception"
        elif r["end"] == "SIGSEGV":
            how = "SIGSEGV"
        else:
            how = r["end"]
        inner = frame(bt[suite[0]], root) if suite else "(no frame in the suite's sources)"
        below = ""
        for l in reversed(bt[:suite[0]] if suite else bt):
            m = re.match(r"#\d+\s+(?:0x[0-9a-f]+ in )?([\w:~]+)", l)
            if m and m.group(1) != "??":
                below = m.group(1)
                break
        start = [frame(bt[i], root) for i in suite if "RunOnRealTerminal" in bt[i]]
        key = (how, inner, below, start[0] if start else "before main (static initialisation)"
               if any("_dl_init" in l or "call_init" in l for l in bt) else "")
        groups.setdefault(key, []).append(r)
    print()
    print("where the runs that left a core ended (innermost frame in the suite's sources, "
          "the call below it, the frame of the start):")
    for key, rs in sorted(groups.items(), key=lambda x: -len(x[1])):
        how, inner, below, start = key
        print("  %4d  %-18s %s  <- %s  [%s]  e.g. %s" % (
            len(rs), how, inner, below or "?", start or "?", rs[0]["core"] + ".bt"))


def main():
    ap = argparse.ArgumentParser(prog="alloc_faults.sh")
    ap.add_argument("--build", default=os.path.join(os.environ["SUITE_ROOT"], "build", "h-fiu"))
    ap.add_argument("--runs", type=int, default=150, help="runs per program")
    ap.add_argument("--probs", default="0.001,0.002,0.004,0.008,0.016,0.05",
                    help="failure probabilities, taken in turn")
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--timeout", type=float, default=25.0, help="seconds a run may take")
    ap.add_argument("--seed", type=int, default=1, help="first libfiu seed")
    ap.add_argument("--programs", default=",".join(PROGRAMS))
    ap.add_argument("--log", help="write one line per run to this file")
    ap.add_argument("--cores", help="keep the core of each run killed by a signal here")
    ap.add_argument("--count-allocs", action="store_true",
                    help="one run per program without faults under valgrind, counting its "
                    "allocations")
    ap.add_argument("--no-faults", action="store_true", help="run without fiu-run (a check of "
                    "the key scripts: every run must end with exit 0)")
    a = ap.parse_args()
    a.build = os.path.abspath(a.build)  # the programs run in folders of their own
    bindir = os.path.join(a.build, "bin")
    data = os.path.join(a.build, "datafiles")
    programs = [p for p in a.programs.split(",") if p]
    for p in programs:
        if p not in SCRIPTS:
            sys.exit("alloc_faults: unknown program %s" % p)
        if not os.access(os.path.join(bindir, p), os.X_OK):
            sys.exit("alloc_faults: %s/%s is missing: build the programs first" % (bindir, p))
        ldd = subprocess.run(["ldd", os.path.join(bindir, p)], capture_output=True, text=True)
        if "libc.so" not in ldd.stdout:
            sys.exit("alloc_faults: %s/%s is linked statically; fiu-run cannot reach it "
                     "(configure with -DSUITE_STATIC=OFF)" % (bindir, p))
    probs = [float(x) for x in a.probs.split(",")]
    if a.count_allocs:
        a.runs, a.no_faults = 1, True
    jobs = []
    for p in programs:
        base = a.seed + (zlib.crc32(p.encode()) % 1000) * 100000
        for i in range(a.runs):
            jobs.append((p, bindir, data, probs[i % len(probs)], base + i, a.timeout, a.cores,
                         not a.no_faults, a.count_allocs))
    print("build %s, %d runs of %s, probabilities %s, %s" % (
        a.build, len(jobs), ",".join(programs), a.probs,
        "without faults" if a.no_faults else
        "fiu-run -x -c 'enable_random name=libc/mm/*,probability=P'"), flush=True)
    started = time.monotonic()
    results = []
    with concurrent.futures.ProcessPoolExecutor(max_workers=a.jobs) as pool:
        for r in pool.map(run_once, jobs):
            results.append(r)
    elapsed = time.monotonic() - started

    log = open(a.log, "w") if a.log else None
    for r in results:
        line = "%-8s p=%-6s seed=%-9d %-13s %-34s restored=%s  %s" % (
            r["program"], r["prob"], r["seed"], r["end"], r["moment"],
            "n/a" if r["timed_out"] else ("yes" if not r["problems"] else
                                         "NO (" + ",".join(r["problems"]) + ")"),
            r["detail"])
        if r["allocs"] is not None:
            line += "  allocations=%d" % r["allocs"]
        if r["core"]:
            line += "  core=" + r["core"]
        if log:
            log.write(line + "\n")
        if a.count_allocs:
            print(line)
    if log:
        log.close()

    # The table: program x end kind, then restored, then totals.
    width = 9
    head = "%-9s" % "program" + "".join("%*s" % (width, e.replace("other signal", "oth.sig")
                                                         .replace("exit other", "exit oth"))
                                        for e in ENDS) + "%*s%*s" % (width, "runs", 11, "restored")
    print()
    print(head)
    totals = {e: 0 for e in ENDS}
    total_restored = total_checked = 0
    for p in programs:
        rs = [r for r in results if r["program"] == p]
        row = "%-9s" % p
        for e in ENDS:
            n = sum(1 for r in rs if r["end"] == e)
            totals[e] += n
            row += "%*d" % (width, n)
        checked = [r for r in rs if not r["timed_out"]]
        ok = sum(1 for r in checked if not r["problems"])
        total_checked += len(checked)
        total_restored += ok
        row += "%*d%*s" % (width, len(rs), 11, "%d/%d" % (ok, len(checked)))
        print(row)
    row = "%-9s" % "all" + "".join("%*d" % (width, totals[e]) for e in ENDS)
    row += "%*d%*s" % (width, len(results), 11, "%d/%d" % (total_restored, total_checked))
    print(row)
    print()
    other = sum(totals[e] for e in ("exit 0", "exit 1", "exit other", "other signal", "timeout"))
    print("runs %d, SIGABRT %d, SIGSEGV %d, runtime error 203 ends %d, exit 70 %d, other %d "
          "(exit 0 %d, exit 1 %d, other exit codes %d, other signals %d, timeouts %d); "
          "terminal restored in %d of %d that ended by themselves; %.0f s" % (
              len(results), totals["SIGABRT"], totals["SIGSEGV"], totals["exit 203"],
              totals["exit 70"], other, totals["exit 0"], totals["exit 1"], totals["exit other"],
              totals["other signal"], totals["timeout"], total_restored, total_checked, elapsed))
    report203 = sum(1 for r in results if r["end"] == "exit 203" and "runtime error 203" in r["detail"])
    print("exit 203 with the report \"Runtime error 203 at XXXX:XXXX\" and its line on the "
          "screen: %d of %d" % (report203, totals["exit 203"]))
    # When each run ended, by end kind: failures should land at the start, mid-run and at
    # the end.
    print()
    print("moment of the end (by the key steps sent before it; \"the terminal was taken\": "
          "the alternate screen switched on):")
    for e in ENDS:
        rs = [r for r in results if r["end"] == e]
        if not rs:
            continue
        untaken = sum(1 for r in rs if r["moment"] == "before the terminal was taken")
        first = sum(1 for r in rs if r["moment"] == "before the first key")
        last = sum(1 for r in rs if r["moment"] == "after the last key")
        print("  %-13s before the terminal was taken %4d, before the first key %4d, mid-run %4d, "
              "after the last key %4d" % (e, untaken, first, len(rs) - untaken - first - last,
                                          last))
    details = {}
    for r in results:
        if r["end"] in ("exit 0",):
            continue
        key = (r["end"], re.sub(r"at [0-9A-F]{4}:[0-9A-F]{4}", "at XXXX:XXXX", r["detail"]))
        details[key] = details.get(key, 0) + 1
    if details:
        print()
        print("ends other than exit 0, by what the program said:")
        for (e, d), n in sorted(details.items(), key=lambda x: (-x[1], x[0])):
            print("  %5d  %-13s %s" % (n, e, d))
    odd = [r for r in results if r["end"] == "exit 0" and r["moment"] != "after the last key"]
    if odd:
        print()
        print("exit 0 before the last key (the program ended without being told to): %d" % len(odd))
        for r in odd[:10]:
            print("  %s p=%s seed=%d %s" % (r["program"], r["prob"], r["seed"], r["moment"]))
    if a.cores:
        summarize_cores(results, a.build)
    bad = [r for r in results if r["end"] in ("SIGABRT", "SIGSEGV", "exit 70", "other signal",
                                               "timeout")]
    if bad:
        print()
        print("to repeat one of these runs by hand, in an 80x25 terminal in a folder holding the "
              "data files, with the same keys (FIU_PRNG_SEED makes libfiu's choices repeat):")
        for r in bad[:12]:
            print("  %-8s %-8s FIU_PRNG_SEED=%d fiu-run -x -f '' -c 'enable_random "
                  "name=libc/mm/*,probability=%s' %s/%s   (%s)" % (
                      r["end"], r["program"], r["seed"], r["prob"], bindir, r["program"],
                      r["moment"]))


main()
PY
)" "$@"
