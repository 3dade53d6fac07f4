"""The bar against its references, side by side on one private desktop, in one run.

    python3 bench/run.py [--minutes N] [--exe PATH] [--launcher-bench PATH] [--starts N]

Builds what it needs into build/ (and installs xeyes when it is missing), starts Xvfb with its
screen in a file (-fbdir), openbox and trayer, and prints one row per figure: Tenmado's, the
reference's and their ratio. The references run at the same time on the same desktop: a bare
Qt frameless window built in bench/ (with a clock on a minute-aligned timer where a clock is
compared) and xeyes. Screen changes are seen by reading the server's screen in place, the
pointer is moved through XTest as a mouse would move it, and wakeups are the context switches
of all of a program's threads, read from /proc: nothing of the measuring goes through the
programs measured or asks the X server for anything while a figure is taken.
"""

import argparse
import ctypes
import mmap
import math
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
BUILD = os.path.join(REPO, "build")


def parse():
    a = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    a.add_argument("--minutes", type=float, default=5, help="length of each idle figure")
    a.add_argument("--moving", type=float, default=30, help="seconds of each moving figure")
    a.add_argument("--starts", type=int, default=15, help="starts of each program timed")
    a.add_argument("--moves", type=int, default=60, help="pointer moves timed to the screen")
    a.add_argument("--exe", help="the program to measure (default: build/tenmado, built)")
    a.add_argument("--launcher-bench", help="the launcher benchmark (default: built)")
    a.add_argument("--no-build", action="store_true")
    return a.parse_args()


def build(args):
    if not shutil.which("xeyes"):
        sudo = [] if os.geteuid() == 0 else ["sudo"]
        subprocess.run(sudo + ["apt-get", "install", "-y", "-qq", "--no-install-recommends",
                               "x11-apps"], check=True)
    if args.no_build:
        return
    if not os.path.exists(os.path.join(BUILD, "build.ninja")):
        subprocess.run(["cmake", "-S", REPO, "-B", BUILD, "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo"], check=True)
    subprocess.run(["cmake", "--build", BUILD, "-j2", "--target", "tenmado", "bench_launcher",
                    "bench_bare_window", "bench_mapwatch"], check=True)


ARGS = parse()
build(ARGS)
os.environ["TENMADO_EXE"] = ARGS.exe or os.path.join(BUILD, "tenmado")
sys.path.insert(0, os.path.join(REPO, "tests", "desktop"))
from desktop import Desktop, Tenmado, XTest, wait_until  # noqa: E402

BARE = os.path.join(BUILD, "bench", "bench_bare_window")
MAPWATCH = os.path.join(BUILD, "bench", "bench_mapwatch")
LAUNCHER = ARGS.launcher_bench or os.path.join(BUILD, "bench", "bench_launcher")
WIDTH, HEIGHT = 1024, 768

# Places on the screen. The bar's eyes and clock; the references well away from the bar.
EYES = (256, 0, 296, 20)
CLOCK = (WIDTH - 133, 1, WIDTH - 70, 18)
BARE_AT = (600, 200, 120, 40)
XEYES_AT = (300, 300, 150, 100)
STILL = (800, 600)


class Screen:
    """The server's screen, read in place from the file Xvfb keeps it in."""

    def __init__(self, path):
        self.file = open(path, "rb")
        self.map = mmap.mmap(self.file.fileno(), 0, prot=mmap.PROT_READ)
        fields = struct.unpack(">25I", self.map[:100])
        if fields[0] > 10000:
            fields = struct.unpack("<25I", self.map[:100])
        header, ncolors = fields[0], fields[19]
        self.bpl = fields[12]
        self.offset = header + ncolors * 12

    def region(self, box):
        x0, y0, x1, y1 = box
        rows = []
        for y in range(y0, y1 + 1):
            start = self.offset + y * self.bpl + x0 * 4
            rows.append(self.map[start : start + (x1 - x0 + 1) * 4])
        return b"".join(rows)

    def pixel(self, x, y):
        b, g, r, _ = self.map[self.offset + y * self.bpl + x * 4 : self.offset + y * self.bpl + x * 4 + 4]
        return (r, g, b)

    def close(self):
        self.map.close()
        self.file.close()


def threads_of(pid):
    try:
        return os.listdir("/proc/%d/task" % pid)
    except FileNotFoundError:
        return []


def counters(pid):
    """(context switches, CPU nanoseconds) of all the process's threads so far."""
    switches = cpu = 0
    for tid in threads_of(pid):
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            with open(base + "status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
            with open(base + "schedstat") as f:
                cpu += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return switches, cpu


def click(xtest, x, y):
    xtest.move(x, y)
    xtest.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
    time.sleep(0.1)
    for down in (1, 0):
        xtest.xtst.XTestFakeButtonEvent(xtest.dpy, 1, down, 0)
        xtest.x11.XSync(xtest.dpy, 0)
        time.sleep(0.05)


def median(v):
    return statistics.median(v) if v else float("nan")


def p90(v):
    v = sorted(v)
    return v[min(len(v) - 1, round(0.9 * (len(v) - 1)))] if v else float("nan")


class MapWatch:
    """bench_mapwatch's reports of mapped windows, read as they come."""

    def __init__(self, desktop):
        self.process = subprocess.Popen([MAPWATCH], env=desktop.env, stdout=subprocess.PIPE,
                                        stdin=subprocess.DEVNULL, text=True)
        assert self.process.stdout.readline().strip() == "ready"
        self.lines = []
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            at, rest = line.split(" ", 1)
            with self.lock:
                self.lines.append((float(at), rest.strip()))

    def first(self, since, test, timeout=15):
        def find():
            with self.lock:
                for at, rest in self.lines:
                    if at >= since and test(rest):
                        return at
            return None

        return wait_until(find, timeout=timeout, interval=0.005, message="a window mapped")

    def stop(self):
        self.process.terminate()
        self.process.wait()


def second_program(desktop):
    """Another Tenmado on the same desktop. One program runs per user and display, so this one
    is given a runtime folder of its own, where it finds no program already running."""
    program = Tenmado(desktop)
    runtime = os.path.join(program.folder, "runtime")
    os.makedirs(runtime, mode=0o700)
    program.process = desktop.spawn([program.exe], env=dict(desktop.env, XDG_RUNTIME_DIR=runtime),
                                    cwd=desktop.root, log_name="tenmado-hidden")
    return program


def start_bare(desktop, clock=False):
    x, y, w, h = BARE_AT
    args = [BARE, str(x), str(y), str(w), str(h)] + (["--clock"] if clock else [])
    return desktop.spawn(args, log_name="bare")


def start_xeyes(desktop):
    x, y, w, h = XEYES_AT
    return desktop.spawn(["xeyes", "-geometry", "%dx%d+%d+%d" % (w, h, x, y)], log_name="xeyes")


def startup(desktop, screen, watch, runs):
    """Process start to the bar (or the bare window) mapped and painted, alternately."""
    results = {"tenmado": ([], []), "bare": ([], [])}
    # One copy of the program, started again and again as the bare window's one file is: the
    # first start from a file just written takes some 8 ms longer before main(), whatever the
    # program, which is no part of the program's own start.
    tenmado = Tenmado(desktop)
    bar_grey = (204, 204, 204)
    bare_blue = (40, 120, 200)
    for i in range(runs + 1):
        for kind in ("tenmado", "bare"):
            t0 = time.monotonic()
            if kind == "tenmado":
                process = tenmado.start().process
                is_it = lambda r: r.startswith("Tenmado %d 21 " % WIDTH)
                painted = lambda: screen.pixel(300, 8) == bar_grey
            else:
                process = start_bare(desktop)
                is_it = lambda r: r.startswith("bare ")
                painted = lambda: screen.pixel(BARE_AT[0] + 5, BARE_AT[1] + 5) == bare_blue
            try:
                mapped = watch.first(t0, is_it) - t0
                wait_until(painted, timeout=15, interval=0.0005, message="painted")
                shown = time.monotonic() - t0
                if i > 0:  # the first start of each warms the caches
                    results[kind][0].append(mapped * 1000)
                    results[kind][1].append(shown * 1000)
            finally:
                desktop.end(process)
            wait_until(lambda: not painted(), timeout=5, interval=0.005, message="gone")
    return results


def watch_clocks(screen, seconds, regions):
    """Sleeps through the minutes and, around each boundary, watches the clocks change.

    Returns, per region, the milliseconds from each wall-clock minute to the change."""
    late = {name: [] for name in regions}
    end = time.time() + seconds
    while True:
        boundary = (math.floor(time.time() / 60) + 1) * 60
        if boundary + 1 > end:
            time.sleep(max(0, end - time.time()))
            return late
        time.sleep(max(0, boundary - 0.3 - time.time()))
        before = {name: screen.region(box) for name, box in regions.items()}
        pending = set(regions)
        while pending and time.time() < boundary + 1.0:
            for name in list(pending):
                if screen.region(regions[name]) != before[name]:
                    late[name].append((time.time() - boundary) * 1000)
                    pending.discard(name)


def rate(before, after, seconds):
    return (after[0] - before[0]) / seconds, (after[1] - before[1]) / 1e6


def moving(xtest, pids, per_second, seconds):
    """Moves the pointer round the eyes per_second times a second; counters of each pid."""
    before = {name: counters(pid) for name, pid in pids.items()}
    t0 = time.monotonic()
    n = 0
    while True:
        at = t0 + n / per_second
        if at > t0 + seconds:
            break
        time.sleep(max(0, at - time.monotonic()))
        angle = 2 * math.pi * (n % 100) / 100
        xtest.move(int(276 + 220 * math.cos(angle)), max(0, int(200 + 190 * math.sin(angle))))
        n += 1
    elapsed = time.monotonic() - t0
    xtest.move(*STILL)
    return {name: rate(before[name], counters(pid), elapsed) for name, pid in pids.items()}


def reactions(screen, xtest, regions, trials):
    """Milliseconds from a pointer move to each region's pixels changing."""
    times = {name: [] for name in regions}
    places = [(100, 10), (600, 10)]
    xtest.move(*places[0])
    time.sleep(0.5)
    for i in range(trials):
        before = {name: screen.region(box) for name, box in regions.items()}
        t0 = time.monotonic()
        xtest.move(*places[(i + 1) % 2])
        pending = set(regions)
        while pending and time.monotonic() < t0 + 0.5:
            for name in list(pending):
                if screen.region(regions[name]) != before[name]:
                    times[name].append((time.monotonic() - t0) * 1000)
                    pending.discard(name)
        # The pointer rests long enough for the eyes to go back to waiting.
        time.sleep(random.uniform(0.25, 0.45))
    return times


def launcher(desktop):
    out = subprocess.run([LAUNCHER, "100"], env=dict(desktop.env, QT_QPA_PLATFORM="xcb"),
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         timeout=300).stdout
    first = warm = float("nan")
    for line in out.splitlines():
        if line.startswith("first showing"):
            first = float(line.split(":")[1].split()[0])
        elif line.startswith("median"):
            warm = float(line.split()[1])
    return first, warm, out


def row(name, ours, theirs, unit, reference):
    ratio = ours / theirs if theirs else float("inf") if ours else 1.0
    print("| %-44s | %10.2f %-9s | %10.2f %-9s | %-30s | %7.2f |"
          % (name, ours, unit, theirs, unit, reference, ratio))


def main():
    desktop = Desktop(WIDTH, HEIGHT)
    fbdir = os.path.join(desktop.root, "fb")
    os.makedirs(fbdir)
    desktop.server_args = ["-fbdir", fbdir]
    desktop.start()
    screen = watch = None
    try:
        screen = Screen(os.path.join(fbdir, "Xvfb_screen0"))
        xtest = XTest(desktop.display)
        xtest.move(*STILL)
        watch = MapWatch(desktop)

        print("start-up, %d starts of each ..." % ARGS.starts, file=sys.stderr)
        starts = startup(desktop, screen, watch, ARGS.starts)

        print("idle, %.1f minutes ..." % ARGS.minutes, file=sys.stderr)
        shown = Tenmado(desktop).start()
        wait_until(lambda: screen.pixel(300, 8) == (204, 204, 204), timeout=15, message="bar")
        click(xtest, 150, 8)  # 表示: the eyes
        xtest.move(*STILL)
        wait_until(lambda: any(screen.pixel(x, 10) != (204, 204, 204) for x in range(258, 295)),
                   timeout=10, message="the eyes")
        hidden = second_program(desktop)
        bare = start_bare(desktop, clock=True)
        xeyes = start_xeyes(desktop)
        time.sleep(3)
        pids = {"hidden": hidden.pid, "shown": shown.pid, "bare": bare.pid, "xeyes": xeyes.pid}
        before = {name: counters(pid) for name, pid in pids.items()}
        t0 = time.monotonic()
        x, y, w, h = BARE_AT
        late = watch_clocks(screen, ARGS.minutes * 60,
                            {"tenmado": CLOCK, "bare": (x, y, x + w - 1, y + h - 1)})
        elapsed = time.monotonic() - t0
        idle = {name: rate(before[name], counters(pid), elapsed) for name, pid in pids.items()}
        for name, process in (("hidden", hidden.process), ("shown", shown.process)):
            if process.poll() is not None:
                sys.exit("the program with the eyes %s ended during the idle figure" % name)
        desktop.end(hidden.process)

        print("pointer moving ...", file=sys.stderr)
        moves = {hz: moving(xtest, {"tenmado": shown.pid, "xeyes": xeyes.pid}, hz, ARGS.moving)
                 for hz in (20, 200)}
        print("pointer move to screen ...", file=sys.stderr)
        x, y, w, h = XEYES_AT
        react = reactions(screen, xtest, {"tenmado": EYES, "xeyes": (x, y, x + w - 1, y + h - 1)},
                          ARGS.moves)
        print("launcher ...", file=sys.stderr)
        first, warm, launcher_out = launcher(desktop)
    finally:
        if watch:
            watch.stop()
        if screen:
            screen.close()
        desktop.stop()

    per_min = lambda name: idle[name][0] * 60
    print()
    print("Xvfb %dx%d + openbox + trayer; every figure below from this one run" % (WIDTH, HEIGHT))
    print()
    print("| %-44s | %-20s | %-20s | %-30s | %-7s |" % ("figure", "Tenmado", "reference",
                                                         "reference is", "ratio"))
    print("|" + "---|" * 6)
    m = ARGS.minutes
    row("idle, eyes hidden, %g min: wakeups" % m, per_min("hidden"), per_min("bare"), "/min",
        "bare Qt window")
    row("idle, eyes hidden, %g min: wakeups" % m, per_min("hidden"), per_min("xeyes"), "/min",
        "xeyes")
    row("idle, eyes shown, still, %g min: wakeups" % m, per_min("shown"), per_min("xeyes"),
        "/min", "xeyes")
    for hz, r in moves.items():
        row("pointer %d/s, eyes shown: wakeups" % hz, r["tenmado"][0], r["xeyes"][0], "/s",
            "xeyes")
        s = ARGS.moving
        row("pointer %d/s, eyes shown: CPU in %gs" % (hz, s), r["tenmado"][1], r["xeyes"][1],
            "ms", "xeyes")
    row("pointer move -> eyes changed: median", median(react["tenmado"]), median(react["xeyes"]),
        "ms", "xeyes")
    row("pointer move -> eyes changed: p90", p90(react["tenmado"]), p90(react["xeyes"]), "ms",
        "xeyes")
    print("|   (eyes changed in %d of %d moves; xeyes %d)" % (len(react["tenmado"]), ARGS.moves,
                                                             len(react["xeyes"])))
    row("minute -> digits changed: median", median(late["tenmado"]), median(late["bare"]), "ms",
        "minute-aligned Qt timer")
    print("|   (%d minutes seen: %s; reference %s)" % (
        len(late["tenmado"]), " ".join("%.1f" % v for v in late["tenmado"]),
        " ".join("%.1f" % v for v in late["bare"])))
    row("launcher painted, 25 icons: warm median", warm, 16.7, "ms", "one frame at 60 Hz")
    row("launcher painted, 25 icons: first", first, 16.7, "ms", "one frame at 60 Hz")
    row("start -> bar mapped: median", median(starts["tenmado"][0]), median(starts["bare"][0]),
        "ms", "bare Qt frameless window")
    row("start -> bar painted: median", median(starts["tenmado"][1]), median(starts["bare"][1]),
        "ms", "bare Qt frameless window")
    print()
    print("launcher benchmark's own report:")
    print("    " + launcher_out.strip().replace("\n", "\n    "))


if __name__ == "__main__":
    main()
