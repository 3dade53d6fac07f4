"""What following the pointer costs the program, in instructions, beside xeyes in the same rounds.

    python3 bench/pointer.py [--exe PATH ...] [--rounds N] [--seconds S] [--rates 20,200]

Starts one private desktop (Xvfb, openbox, trayer), each program given (default: build/tenmado)
with its eyes shown, and xeyes. Each round moves the pointer round the eyes through XTest at each
rate twice: once while `perf stat` counts the instructions of every thread of both programs, once
with nothing attached while their CPU time and context switches are read from /proc (a counter
attached to a process makes each of its context switches dearer). Instruction counts hardly move
with the machine's load, so two builds compare on them where CPU time would not; CPU time is
printed beside them for the ratio to xeyes in the same round.
"""

import argparse
import math
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "tests", "desktop"))
import desktop as harness  # noqa: E402
import moves  # noqa: E402
from desktop import Desktop, Tenmado, XTest, wait_until  # noqa: E402

XEYES_AT = (300, 300, 150, 100)
STILL = (800, 600)
GREY = (204, 204, 204)


def parse():
    a = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    a.add_argument("--exe", action="append", help="a program to measure (more than one: each)")
    a.add_argument("--rounds", type=int, default=5)
    a.add_argument("--seconds", type=float, default=10, help="of moving, per rate and round")
    a.add_argument("--rates", default="20,200", help="pointer moves a second")
    a.add_argument("--rest", type=float, default=5, help="seconds of a still pointer, per round")
    return a.parse_args()


class Counted:
    """perf stat on one process, all its threads, until stopped."""

    def __init__(self, pid):
        self.out = tempfile.NamedTemporaryFile("r", suffix=".perf", delete=False)
        self.process = subprocess.Popen(
            ["perf", "stat", "-x", ",", "-e", "instructions", "-p", str(pid),
             "-o", self.out.name], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        self.process.wait()
        values = {}
        for line in open(self.out.name):
            fields = line.strip().split(",")
            if len(fields) > 2 and fields[0] and fields[0][0].isdigit():
                values[fields[2].split(":")[0]] = float(fields[0])
        os.unlink(self.out.name)
        return values.get("instructions", 0.0)


def move_round(xtest, per_second, seconds):
    return moves.circle(xtest, per_second, seconds, STILL)


def instructions(pids, action):
    """Instructions of each pid while action runs; the pids are attached in the order given."""
    counted = [(name, Counted(pid)) for name, pid in pids]
    time.sleep(0.3)
    result = action()
    time.sleep(0.2)
    return result, {name: c.stop() for name, c in counted}


def proc_counters(pid):
    """(CPU milliseconds, context switches) of all the process's threads so far."""
    cpu = switches = 0
    for tid in os.listdir("/proc/%d/task" % pid):
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            with open(base + "schedstat") as f:
                cpu += int(f.read().split()[0]) / 1e6
            with open(base + "status") as f:
                switches += sum(int(line.split()[1]) for line in f if "ctxt_switches" in line)
        except (FileNotFoundError, ProcessLookupError):
            pass
    return cpu, switches


def cpu(pids, action):
    """CPU milliseconds and context switches of each pid while action runs."""
    before = {name: proc_counters(pid) for name, pid in pids}
    result = action()
    return result, {name: tuple(b - a for a, b in zip(before[name], proc_counters(pid)))
                    for name, pid in pids}


def show_eyes(desktop, xtest, program):
    program.start()
    wait_until(lambda: desktop.pixel(300, 8) == GREY, timeout=15, message="the bar")
    xtest.move(150, 8)
    desktop.xdotool("click", "1")
    xtest.move(*STILL)
    wait_until(lambda: desktop.pixel(270, 8) != GREY, timeout=10, message="the eyes")


def spread(values):
    if any(math.isnan(v) for v in values):
        return "%23s" % "-"
    return "%7.1f %7.1f %7.1f" % (min(values), statistics.median(values), max(values))


def main():
    args = parse()
    if not shutil.which("perf") or not shutil.which("xeyes"):
        sys.exit("needs perf (linux-perf) and xeyes (x11-apps)")
    exes = args.exe or [os.path.join(REPO, "build", "tenmado")]
    rates = [int(r) for r in args.rates.split(",")]
    desktop = Desktop().start()
    try:
        xtest = XTest(desktop.display)
        programs = []
        for exe in exes:
            harness.EXE = exe
            program = Tenmado(desktop)
            # One program runs per user and display; each copy gets a runtime folder of its own.
            runtime = os.path.join(program.folder, "runtime")
            os.makedirs(runtime, mode=0o700)
            program.env["XDG_RUNTIME_DIR"] = runtime
            # Each copy's eyes must be shown one at a time, as only one bar takes the strip.
            show_eyes(desktop, xtest, program)
            programs.append((exe, program))
            if len(exes) > 1:
                program.stop()
        x, y, w, h = XEYES_AT
        xeyes = desktop.spawn(["xeyes", "-geometry", "%dx%d+%d+%d" % (w, h, x, y)])
        time.sleep(2)
        rows = {}
        for r in range(args.rounds):
            for exe, program in programs:
                if len(exes) > 1:
                    show_eyes(desktop, xtest, program)
                    time.sleep(1)
                # xeyes's figures are kept beside each program's, round by round.
                beside = "xeyes" if len(exes) == 1 else "xeyes beside " + exe
                pids = [(exe, program.pid), (beside, xeyes.pid)]
                if r % 2:
                    pids.reverse()
                for rate in rates:
                    run = lambda: move_round(xtest, rate, args.seconds)
                    moves, counts = instructions(pids, run)
                    for name, n in counts.items():
                        rows.setdefault((name, rate), []).append([n / moves / 1000])
                    _, counts = cpu(pids, run)
                    for name, (ms, switches) in counts.items():
                        rows[(name, rate)][-1] += [ms * 30 / args.seconds,
                                                   switches / args.seconds]
                _, counts = cpu(pids, lambda: time.sleep(args.rest))
                for name, (ms, switches) in counts.items():
                    rows.setdefault((name, "rest"), []).append(
                        [float("nan"), ms * 30 / args.rest, switches / args.rest])
                if len(exes) > 1:
                    program.stop()
    finally:
        desktop.stop()

    print("%d rounds, %g s of moving per rate and round, %g s of rest; min median max"
          % (args.rounds, args.seconds, args.rest))
    print("%-44s %-5s %-26s %-26s %-26s" % ("program", "rate", "k instructions a move",
                                            "CPU ms per 30 s", "context switches /s"))
    for (name, rate), values in sorted(rows.items(), key=lambda kv: (str(kv[0][1]), kv[0][0])):
        label = name.replace(REPO + os.sep, "")
        print("%-44s %-5s %s   %s   %s" % (label[-44:], rate, spread([v[0] for v in values]),
                                         spread([v[1] for v in values]),
                                         spread([v[2] for v in values])))
    for exe, _ in programs:
        for rate in rates:
            beside = "xeyes" if len(exes) == 1 else "xeyes beside " + exe
            ours, theirs = rows[(exe, rate)], rows[(beside, rate)]
            print("%s at %d/s, per round: instructions / xeyes's %s; CPU / xeyes's %s" % (
                os.path.basename(exe), rate,
                " ".join("%.2f" % (a[0] / b[0]) for a, b in zip(ours, theirs)),
                " ".join("%.2f" % (a[1] / b[1]) for a, b in zip(ours, theirs))))


if __name__ == "__main__":
    main()
