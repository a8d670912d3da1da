#!/usr/bin/env python3
"""falter waiting for a click: the CPU it uses while nothing happens, and the time from a
click report to the answer on the screen.

    bench/falter_bench.py build/release/bin/falter build/release/datafiles

Runs falter in an 80x25 pseudo-terminal (TERM=xterm-256color) in a scratch folder holding
falter.mas, waits 1 s, reads its user and system time from /proc before and after 10 s
without input, then sends 30 clicks as xterm reports them (SGR press and release in one
write) on the three fields and times each until the field's digit arrives."""
import os, pty, select, shutil, statistics, struct, sys, tempfile, time, fcntl, termios

binary, data = os.path.abspath(sys.argv[1]), sys.argv[2]
folder = tempfile.mkdtemp(prefix="falter_bench_")
shutil.copy(os.path.join(data, "falter.mas"), folder)

pid, fd = pty.fork()
if pid == 0:
    os.chdir(folder)
    os.environ["TERM"] = "xterm-256color"
    os.execv(binary, [binary])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))


def drain(seconds):
    end = time.time() + seconds
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], max(0, end - time.time()))
        if ready:
            try:
                os.read(fd, 65536)
            except OSError:
                return


def cpu_seconds():
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


drain(1.0)
c0, t0 = cpu_seconds(), time.time()
drain(10.0)
c1, t1 = cpu_seconds(), time.time()
print(f"waiting: {c1 - c0:.3f} s CPU in {t1 - t0:.2f} s = {100 * (c1 - c0) / (t1 - t0):.2f}% of a core")

fields = [(10, 8, b"1"), (55, 10, b"2"), (15, 14, b"3")]
latencies = []
for i in range(30):
    os.write(fd, b"x")  # a key first, so every click changes the answer cell
    drain(0.1)
    col, row, digit = fields[i % 3]
    start = time.perf_counter()
    os.write(fd, f"\x1b[<0;{col};{row}M\x1b[<0;{col};{row}m".encode())
    got = b""
    while digit not in got:
        ready, _, _ = select.select([fd], [], [], 1.0)
        if not ready:
            sys.exit("no answer to a click")
        got += os.read(fd, 65536)
    latencies.append((time.perf_counter() - start) * 1000)
print(f"click to answer: median {statistics.median(latencies):.2f} ms, "
      f"max {max(latencies):.2f} ms over {len(latencies)} clicks")
os.write(fd, b"\x1b")
drain(0.5)
_, status = os.waitpid(pid, 0)
shutil.rmtree(folder)
sys.exit(0 if os.waitstatus_to_exitcode(status) == 0 else 1)
