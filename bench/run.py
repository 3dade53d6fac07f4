"""The bar against its references, side by side on one private desktop, in one run.

    python3 bench/run.py [--minutes N] [--rounds N] [--exe PATH] [--launcher-bench PATH]

Builds what it needs into build/ (and installs xeyes when it is missing), starts Xvfb with its
screen in a file (-fbdir), openbox and trayer, and prints one row per figure: Tenmado's, the
reference's and their ratio. The references run at the same time on the same desktop: a bare
Qt frameless window built in bench/ (with a clock on a minute-aligned timer where a clock is
compared) and xeyes. Screen changes are seen by reading the server's screen in place, the
pointer is moved through XTest as a mouse would move it, and wakeups are the context switches
of all of a program's threads, read from /proc: nothing of the measuring goes through the
programs measured or asks the X server for anything while a figure is taken. The screen is
polled without pause at the idle priority, so that the polling never takes a processor from a
program measured.

Every figure is taken in rounds (five at least), the reference in the same round as Tenmado
and, where the two cannot run at once, in alternating order; each row gives the minimum, the
median and the maximum over the rounds, and the ratio of the medians beside the smallest and
largest ratio of one round. The start rows run twice: on the plain desktop, and with a live
session bus and the accessibility bridge on, as most users have them. The launcher is timed in
the program (bench_launcher) and on the screen (a click through XTest to the panel's pixels in
the screen file), the latter against a minimal Qt popup of the same rows; its first showing
comes 0.3 s after the start, and once more with the page cache emptied (as root).
"""

import argparse
import contextlib
import ctypes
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
    a.add_argument("--rounds", type=int, default=5, help="rounds of each figure (5 at least)")
    a.add_argument("--moving", type=float, default=30, help="seconds of each moving figure")
    a.add_argument("--starts", type=int, default=8, help="rounds of the start figures")
    a.add_argument("--moves", type=int, default=60, help="pointer moves timed to the screen")
    a.add_argument("--showings", type=int, default=20, help="showings of the launcher a round")
    a.add_argument("--long-showings", type=int, default=1000,
                   help="showings of the launcher in each round of the memory figure")
    a.add_argument("--long-rounds", type=int, default=2, help="rounds of the memory figure")
    a.add_argument("--exe", help="the program to measure (default: build/tenmado, built)")
    a.add_argument("--launcher-bench", help="the launcher benchmark (default: built)")
    a.add_argument("--starts-only", action="store_true",
                   help="only the start rows, on both desktops (a minute or two)")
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
import moves  # noqa: E402

ROUNDS = max(5, ARGS.rounds)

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


def second_program(desktop, wrapper=(), log_name="tenmado-hidden"):
    """Another Tenmado on the same desktop. One program runs per user and display, so this one
    is given a runtime folder of its own, where it finds no program already running."""
    program = Tenmado(desktop)
    runtime = os.path.join(program.folder, "runtime")
    os.makedirs(runtime, mode=0o700)
    program.process = desktop.spawn([*wrapper, program.exe],
                                    env=dict(desktop.env, XDG_RUNTIME_DIR=runtime),
                                    cwd=desktop.root, log_name=log_name)
    return program


class EtcChurn:
    """A program that sees, in a mount namespace of its own, a copy of /etc in which a file is
    made and removed `per_minute` times a minute, as package installs and settings tools do;
    nothing outside the copy changes. Needs root; None without."""

    def __init__(self, desktop, per_minute=12):
        self.copy = os.path.join(desktop.root, "etc-copy")
        os.makedirs(self.copy)
        subprocess.run(["cp", "-a", "/etc/.", self.copy], stderr=subprocess.DEVNULL)
        wrapper = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                   'mount --bind "$0" /etc && exec "$@"', self.copy]
        self.program = second_program(desktop, wrapper, "tenmado-etc")
        self.pause = 60.0 / per_minute
        self.done = threading.Event()
        threading.Thread(target=self._churn, daemon=True).start()

    @staticmethod
    def possible():
        return os.geteuid() == 0 and shutil.which("unshare") is not None

    def _churn(self):
        path = os.path.join(self.copy, "tenmado-bench.conf")
        while not self.done.wait(self.pause):
            with open(path + ".new", "w") as f:
                f.write("changed\n")
            os.rename(path + ".new", path)
            os.remove(path)

    def stop(self):
        self.done.set()


def start_bare(desktop, mode=None, env=None):
    x, y, w, h = BARE_AT
    args = [BARE, str(x), str(y), str(w), str(h)] + ([mode] if mode else [])
    return desktop.spawn(args, env=env, log_name="bare")


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except FileNotFoundError:
        pass
    return float("nan")


def thread_names(pid):
    names = []
    for tid in threads_of(pid):
        try:
            with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
                names.append(f.read().strip())
        except FileNotFoundError:
            pass
    return sorted(names)


@contextlib.contextmanager
def polling_aside():
    """Polls the screen without pause but never in a measured program's way: the calling thread
    runs only where a processor has nothing else to do. Busy at the usual priority, the loop
    kept a processor the kernel then also chose for a program woken on it, and held that
    program back for a time slice (5 ms seen in a trace of one launcher showing)."""
    try:
        os.sched_setscheduler(0, os.SCHED_IDLE, os.sched_param(0))
    except (AttributeError, PermissionError):
        yield
        return
    try:
        yield
    finally:
        os.sched_setscheduler(0, os.SCHED_OTHER, os.sched_param(0))


def first_time(test, timeout=5.0):
    """The monotonic time at which test() first holds, polled without pause; None at timeout."""
    deadline = time.monotonic() + timeout
    with polling_aside():
        while time.monotonic() < deadline:
            if test():
                return time.monotonic()
    return None


def in_turn(rounds, kinds):
    """(round, kind) in alternating order: A B, B A, A B ... so that drift favours neither."""
    for r in range(rounds):
        for kind in (kinds if r % 2 == 0 else list(reversed(kinds))):
            yield r, kind


def drop_page_cache():
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


ENTRY_PROGRAMS = ("sh", "ls", "cat", "cp", "mv", "rm", "date", "env", "vim", "python3", "openbox",
                  "xdotool", "cmake", "git", "make")


def prepare_entries(desktop):
    """The launcher's 25 entries as bench_launcher makes them (programs on the path, pictures
    made in a folder of the desktop's), with their icons kept in the desktop's cache by one
    run; the same files each time, as a user's launcher has."""
    folder = os.path.join(desktop.root, "entries")
    subprocess.run([LAUNCHER, "1", "2500", folder], env=dict(desktop.env, QT_QPA_PLATFORM="xcb"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120, check=True)
    paths = [p for p in (shutil.which(n, path=desktop.env["PATH"]) for n in ENTRY_PROGRAMS) if p]
    paths += [os.path.join(folder, "アイコン %d.png" % i) for i in range(25 - len(paths))]
    return folder, paths


def write_entries(program, paths):
    text = "[EXE]\r\n" + "".join("Title%d=項目 %d\r\nEXE_N%d=%s\r\n" % (n, n, n, p)
                                 for n, p in enumerate(paths))
    os.makedirs(os.path.dirname(program.ini_path()), exist_ok=True)
    with open(program.ini_path(), "wb") as f:
        f.write(text.encode("cp932"))


def start_xeyes(desktop):
    x, y, w, h = XEYES_AT
    return desktop.spawn(["xeyes", "-geometry", "%dx%d+%d+%d" % (w, h, x, y)], log_name="xeyes")


def startup(desktop, watch, rounds, paths, env=None):
    """Process start to the bar (or the bare strip) mapped and painted, in alternating order;
    then, 2.5 s after the start (the idle warm-up done), resident memory and threads."""
    screen = desktop.screen()
    results = {k: {"mapped": [], "painted": [], "rss": [], "threads": []}
               for k in ("tenmado", "bare")}
    # One copy of the program, started again and again as the bare window's one file is: the
    # first start from a file just written takes some 8 ms longer before main(), whatever the
    # program, which is no part of the program's own start. The first round of each warms the
    # caches (and keeps the launcher's icons) and is not counted.
    tenmado = Tenmado(desktop)
    if env:
        tenmado.env.update(env)
    write_entries(tenmado, paths)
    bar_grey = (204, 204, 204)
    bare_blue = (40, 120, 200)
    for r, kind in in_turn(rounds + 1, ["tenmado", "bare"]):
        t0 = time.monotonic()
        if kind == "tenmado":
            process = tenmado.start().process
            is_it = lambda line: line.startswith("Tenmado %d 21 " % WIDTH)
            painted = lambda: screen.pixel(300, 8) == bar_grey
        else:
            process = start_bare(desktop, env=dict(desktop.env, **(env or {})))
            is_it = lambda line: line.startswith("bare ")
            painted = lambda: screen.pixel(BARE_AT[0] + 5, BARE_AT[1] + 5) == bare_blue
        try:
            mapped = watch.first(t0, is_it) - t0
            wait_until(painted, timeout=15, interval=0.0005, message="painted")
            shown = time.monotonic() - t0
            time.sleep(max(0, t0 + 2.5 - time.monotonic()))
            if r > 0:
                results[kind]["mapped"].append(mapped * 1000)
                results[kind]["painted"].append(shown * 1000)
                results[kind]["rss"].append(rss_kb(process.pid) / 1024)
                results[kind]["threads"].append(thread_names(process.pid))
        finally:
            desktop.end(process)
        wait_until(lambda: not painted(), timeout=5, interval=0.005, message="gone")
    return results


def first_changes(screen, regions, before, since, until, clock=time.monotonic):
    """Milliseconds from `since` to each region's first change from `before`, looked for until
    `until` (both on `clock`); a region that did not change by then is left out."""
    found = {}
    with polling_aside():
        while len(found) < len(regions) and clock() < until:
            for name, box in regions.items():
                if name not in found and screen.region(box) != before[name]:
                    found[name] = (clock() - since) * 1000
    return found


def watch_clocks(screen, seconds, regions, each_minute=lambda: None):
    """Sleeps through the minutes and, around each boundary, watches the clocks change; calls
    each_minute() once a boundary's changes are seen, and at the start.

    Returns, per region, the milliseconds from each wall-clock minute to the change."""
    late = {name: [] for name in regions}
    each_minute()
    end = time.time() + seconds
    while True:
        boundary = (math.floor(time.time() / 60) + 1) * 60
        if boundary + 1 > end:
            time.sleep(max(0, end - time.time()))
            return late
        time.sleep(max(0, boundary - 0.3 - time.time()))
        before = {name: screen.region(box) for name, box in regions.items()}
        for name, ms in first_changes(screen, regions, before, boundary, boundary + 1.0,
                                      time.time).items():
            late[name].append(ms)
        each_minute()


def settled(pid, quiet=1.0, timeout=15):
    """Waits until the process has not woken for `quiet` seconds (at most `timeout`)."""
    deadline = time.monotonic() + timeout
    last = counters(pid)[0]
    since = time.monotonic()
    while time.monotonic() < deadline and time.monotonic() - since < quiet:
        time.sleep(0.1)
        now = counters(pid)[0]
        if now != last:
            last, since = now, time.monotonic()


def stolen_ms():
    """Processor time the host has taken from this machine's processors so far, all of them
    together (0 where the kernel counts none)."""
    with open("/proc/stat") as f:
        fields = f.readline().split()
    return int(fields[8]) * 1000 / os.sysconf("SC_CLK_TCK") if len(fields) > 8 else 0.0


def rate(before, after, seconds):
    return (after[0] - before[0]) / seconds, (after[1] - before[1]) / 1e6


def moving(xtest, pids, per_second, seconds):
    """Moves the pointer round the eyes per_second times a second; the counters of each pid,
    and the processor time the host took meanwhile, in ms a second."""
    before = {name: counters(pid) for name, pid in pids.items()}
    stolen = stolen_ms()
    t0 = time.monotonic()
    moves.circle(xtest, per_second, seconds, STILL)
    elapsed = time.monotonic() - t0
    rates = {name: rate(before[name], counters(pid), elapsed) for name, pid in pids.items()}
    return rates, (stolen_ms() - stolen) / elapsed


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
        for name, ms in first_changes(screen, regions, before, t0, t0 + 0.5).items():
            times[name].append(ms)
        # The pointer rests long enough for the eyes to go back to waiting.
        time.sleep(random.uniform(0.25, 0.45))
    return times


def launcher(desktop, folder, cold=False):
    """One run of bench_launcher: the first showing 0.3 s after the start, then 100 more."""
    args = [LAUNCHER, "100", "300", folder] + (["--cold"] if cold else [])
    out = subprocess.run(args, env=dict(desktop.env, QT_QPA_PLATFORM="xcb"),
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                         timeout=300).stdout
    first = warm = float("nan")
    for line in out.splitlines():
        if line.startswith("first showing"):
            first = float(line.split(":")[1].split()[0])
        elif line.startswith("median"):
            warm = float(line.split()[1])
    return first, warm, out


# Where the launcher and the reference popup show (the launcher's design place, in pixels): a
# pixel of the panel's grey away from any text, and the middle of the last row's picture.
PANEL_GREY = (192, 192, 192)
PANEL_BACKGROUND = (140, 300)
LAST_PICTURE = {"tenmado": (46, 483), "popup": (46, 491)}
FILE_TITLE = (60, 8)


def press_release(xtest):
    """A click where the pointer is; the monotonic time of the release."""
    xtest.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
    xtest.xtst.XTestFakeButtonEvent(xtest.dpy, 1, 1, 0)
    xtest.x11.XSync(xtest.dpy, 0)
    time.sleep(0.01)
    released = time.monotonic()
    xtest.xtst.XTestFakeButtonEvent(xtest.dpy, 1, 0, 0)
    xtest.x11.XSync(xtest.dpy, 0)
    return released


def on_screen(desktop, xtest, paths, rounds, showings, cold=False):
    """Click -> the panel painted on the screen, for Tenmado's launcher and a minimal Qt popup
    of the same rows, in alternating rounds: the first showing 0.3 s after the start (with the
    page cache emptied just before it when cold), then showings more."""
    screen = desktop.screen()
    results = {k: {"first": [], "warm": [], "stolen": [], "grown": []} for k in ("tenmado", "popup")}
    tenmado = Tenmado(desktop)
    write_entries(tenmado, paths)

    for r, kind in in_turn(rounds, ["tenmado", "popup"]):
        corner = LAST_PICTURE[kind]
        shown = lambda: (screen.pixel(*PANEL_BACKGROUND) == PANEL_GREY
                         and screen.pixel(*corner) != PANEL_GREY)
        hidden = lambda: screen.pixel(*PANEL_BACKGROUND) != PANEL_GREY
        t0 = time.monotonic()
        if kind == "tenmado":
            process = tenmado.start().process
            target = FILE_TITLE
            ready = lambda: screen.pixel(300, 8) == (204, 204, 204)
        else:
            process = start_bare(desktop, "--popup")
            target = (BARE_AT[0] + 10, BARE_AT[1] + 10)
            ready = lambda: screen.pixel(BARE_AT[0] + 5, BARE_AT[1] + 5) == (40, 120, 200)
        try:
            xtest.move(*target)
            wait_until(ready, timeout=15, interval=0.001, message="the %s strip" % kind)
            time.sleep(max(0, t0 + 0.3 - time.monotonic()))
            if cold:
                drop_page_cache()
            released = press_release(xtest)
            at = first_time(shown)
            if at is None:
                raise SystemExit("the %s panel did not show" % kind)
            results[kind]["first"].append((at - released) * 1000)
            if cold:
                continue
            resident = rss_kb(process.pid)
            stolen, since = stolen_ms(), time.monotonic()
            for _ in range(showings):
                press_release(xtest)
                wait_until(hidden, timeout=5, interval=0.001, message="the panel hidden")
                # What the hiding set off is over before the next showing is timed.
                time.sleep(0.05)
                released = press_release(xtest)
                at = first_time(shown)
                if at is None:
                    raise SystemExit("the %s panel did not show again" % kind)
                results[kind]["warm"].append((at - released) * 1000)
            results[kind]["stolen"].append((stolen_ms() - stolen) / (time.monotonic() - since))
            results[kind]["grown"].append(rss_kb(process.pid) - resident)
        finally:
            desktop.end(process)
            xtest.move(*STILL)
        wait_until(hidden, timeout=5, interval=0.005, message="the panel gone")
    return results


class Table:
    """Rows of min–median–max over rounds, Tenmado's beside its reference's."""

    def __init__(self):
        self.lines = []

    @staticmethod
    def spread(values):
        v = [x for x in values if x == x]
        if not v:
            return "n/a"
        return "%.2f–%.2f–%.2f" % (min(v), statistics.median(v), max(v))

    def row(self, name, ours, theirs, unit, reference):
        """ours, theirs: one value per round (theirs may be one constant, a target)."""
        if not isinstance(theirs, list):
            theirs = [theirs] * len(ours)
        ratios = [a / b for a, b in zip(ours, theirs) if b]
        mo, mt = median(ours), median(theirs)
        ratio = mo / mt if mt else (float("inf") if mo else 1.0)
        each = ("%.2f–%.2f" % (min(ratios), max(ratios))) if ratios else "n/a"
        self.lines.append("| %-46s | %-24s | %-24s | %-5s | %-28s | %6.2f | %-11s |"
                          % (name, self.spread(ours), self.spread(theirs), unit, reference,
                             ratio, each))

    def note(self, text):
        self.lines.append("|   " + text)

    def print(self):
        print("| %-46s | %-24s | %-24s | %-5s | %-28s | %-6s | %-11s |"
              % ("figure (min–median–max over rounds)", "Tenmado", "reference", "unit",
                 "reference is", "ratio", "per round"))
        print("|" + "---|" * 7)
        for line in self.lines:
            print(line)


STOLEN = "rounds in order, processor time the host took, ms a second over all processors: "


def per_round_medians(values, rounds):
    size = max(1, len(values) // rounds)
    return [median(values[i:i + size]) for i in range(0, size * rounds, size) if values[i:i + size]]


def per_round_worst(values, rounds):
    size = max(1, len(values) // rounds)
    return [max(values[i:i + size]) for i in range(0, size * rounds, size) if values[i:i + size]]


def start_rows(table, starts, label):
    t, b = starts["tenmado"], starts["bare"]
    ref = "bare Qt strip with text"
    table.row("start -> bar mapped%s" % label, t["mapped"], b["mapped"], "ms", ref)
    table.row("start -> bar painted%s" % label, t["painted"], b["painted"], "ms", ref)
    table.row("resident memory 2.5 s after start%s" % label, t["rss"], b["rss"], "MB", ref)
    table.row("threads 2.5 s after start%s" % label, [len(n) for n in t["threads"]],
              [len(n) for n in b["threads"]], "", ref)
    table.note("threads: Tenmado %s; reference %s" % (
        " ".join(sorted({",".join(n) for n in t["threads"]})),
        " ".join(sorted({",".join(n) for n in b["threads"]}))))


def accessible_starts(rounds):
    """The start rows again on a desktop with a session bus and the accessibility bridge."""
    return starts_on_desktop(rounds, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
                                      "QT_ACCESSIBILITY": "1"})


def starts_on_desktop(rounds, env=None):
    """The start rows on a desktop of their own: a plain one, or with env a session bus and
    the accessibility bridge."""
    desktop = Desktop(WIDTH, HEIGHT, bus=bool(env), screen_in_file=True)
    desktop.start()
    watch = None
    try:
        if env:
            desktop.env.pop("NO_AT_BRIDGE", None)
            desktop.env.update(env)
        XTest(desktop.display).move(*STILL)
        watch = MapWatch(desktop)
        _, paths = prepare_entries(desktop)
        return startup(desktop, watch, rounds, paths, env)
    finally:
        if watch:
            watch.stop()
        desktop.stop()


def main():
    desktop = Desktop(WIDTH, HEIGHT, screen_in_file=True)
    desktop.start()
    watch = None
    try:
        screen = desktop.screen()
        xtest = XTest(desktop.display)
        xtest.move(*STILL)
        watch = MapWatch(desktop)
        folder, paths = prepare_entries(desktop)

        print("start-up, %d rounds ..." % ARGS.starts, file=sys.stderr)
        starts = startup(desktop, watch, ARGS.starts, paths)

        print("launcher on the screen, %d rounds ..." % ROUNDS, file=sys.stderr)
        screen_launcher = on_screen(desktop, xtest, paths, ROUNDS, ARGS.showings)
        print("launcher on the screen, %d showings, %d rounds ..."
              % (ARGS.long_showings, ARGS.long_rounds), file=sys.stderr)
        long_launcher = on_screen(desktop, xtest, paths, ARGS.long_rounds, ARGS.long_showings)
        can_drop = os.geteuid() == 0
        cold_screen = on_screen(desktop, xtest, paths, ROUNDS, 0, cold=True) if can_drop else None

        print("launcher in the program, %d rounds ..." % ROUNDS, file=sys.stderr)
        in_process = [launcher(desktop, folder) for _ in range(ROUNDS)]
        cold_process = [launcher(desktop, folder, cold=True) for _ in range(ROUNDS)] \
            if can_drop else None

        print("idle, %.1f minutes ..." % ARGS.minutes, file=sys.stderr)
        shown = Tenmado(desktop)
        write_entries(shown, paths)
        shown.start()
        wait_until(lambda: screen.pixel(300, 8) == (204, 204, 204), timeout=15, message="bar")
        click(xtest, 150, 8)  # 表示: the eyes
        xtest.move(*STILL)
        wait_until(lambda: any(screen.pixel(x, 10) != (204, 204, 204) for x in range(258, 295)),
                   timeout=10, message="the eyes")
        hidden = second_program(desktop)
        churn = EtcChurn(desktop) if EtcChurn.possible() else None
        bare = start_bare(desktop, "--clock")
        xeyes = start_xeyes(desktop)
        time.sleep(3)
        pids = {"hidden": hidden.pid, "shown": shown.pid, "bare": bare.pid, "xeyes": xeyes.pid}
        if churn:
            pids["etc"] = churn.program.pid
        marks = []
        mark = lambda: marks.append((time.monotonic(),
                                     {name: counters(pid) for name, pid in pids.items()}))
        x, y, w, h = BARE_AT
        late = watch_clocks(screen, ARGS.minutes * 60,
                            {"tenmado": CLOCK, "bare": (x, y, x + w - 1, y + h - 1)}, mark)
        mark()
        idle = {name: [] for name in pids}
        for (t0, c0), (t1, c1) in zip(marks, marks[1:]):
            if t1 - t0 >= 20:
                for name in pids:
                    idle[name].append(rate(c0[name], c1[name], t1 - t0)[0] * 60)
        for name, process in (("hidden", hidden.process), ("shown", shown.process)):
            if process.poll() is not None:
                sys.exit("the program with the eyes %s ended during the idle figure" % name)
        desktop.end(hidden.process)
        if churn:
            churn.stop()
            desktop.end(churn.program.process)
        # The second program's bar and tray icon going away changes the desktop the first one
        # lies on (about a hundred wakeups' worth of answers in the next second): the pointer's
        # rounds begin once those answers are over.
        settled(shown.pid)

        print("pointer moving ...", file=sys.stderr)
        moves = {}
        for hz in (20, 200):
            moves[hz] = [moving(xtest, {"tenmado": shown.pid, "xeyes": xeyes.pid}, hz,
                                ARGS.moving / ROUNDS) for _ in range(ROUNDS)]
        print("pointer move to screen ...", file=sys.stderr)
        x, y, w, h = XEYES_AT
        react = reactions(screen, xtest, {"tenmado": EYES, "xeyes": (x, y, x + w - 1, y + h - 1)},
                          ARGS.moves)
    finally:
        if watch:
            watch.stop()
        desktop.stop()

    print("with a session bus and the accessibility bridge ...", file=sys.stderr)
    accessible = accessible_starts(ARGS.starts)

    table = Table()
    m = ARGS.minutes
    table.row("idle, eyes hidden: wakeups a minute", idle["hidden"], idle["bare"], "/min",
              "bare Qt strip, timerfd clock")
    table.row("idle, eyes hidden: wakeups a minute", idle["hidden"], idle["xeyes"], "/min",
              "xeyes")
    table.row("idle, eyes shown, still: wakeups a minute", idle["shown"], idle["xeyes"], "/min",
              "xeyes")
    if "etc" in idle:
        table.row("idle, /etc changing 12 times a minute", idle["etc"], idle["hidden"], "/min",
                  "the same, /etc left alone")
        table.row("idle, /etc changing 12 times a minute", idle["etc"], 1, "/min",
                  "one a minute")
    table.note("idle: %d windows of about a minute in %g minutes, the first from 3 s after the "
               "start" % (len(idle["hidden"]), m))
    for hz, measured in moves.items():
        s = ARGS.moving / ROUNDS
        rounds = [r for r, _ in measured]
        table.row("pointer %d/s, eyes shown: wakeups a second" % hz,
                  [r["tenmado"][0] for r in rounds], [r["xeyes"][0] for r in rounds], "/s",
                  "xeyes")
        table.row("pointer %d/s, eyes shown: CPU a second" % hz,
                  [r["tenmado"][1] / s for r in rounds], [r["xeyes"][1] / s for r in rounds],
                  "ms", "xeyes")
        table.note("rounds in order, Tenmado / xeyes: " + ", ".join(
            "%.0f/s %.2f ms / %.0f/s %.2f ms" % (r["tenmado"][0], r["tenmado"][1] / s,
                                                 r["xeyes"][0], r["xeyes"][1] / s)
            for r in rounds))
        table.note(STOLEN + ", ".join("%.0f" % stolen for _, stolen in measured))
    table.row("pointer move -> eyes changed (round medians)",
              per_round_medians(react["tenmado"], ROUNDS),
              per_round_medians(react["xeyes"], ROUNDS), "ms", "xeyes")
    table.note("eyes changed in %d of %d moves; xeyes %d"
               % (len(react["tenmado"]), ARGS.moves, len(react["xeyes"])))
    table.row("minute -> digits changed", late["tenmado"], late["bare"], "ms",
              "timerfd at the minute")
    table.note("%d minutes seen: %s; reference %s" % (
        len(late["tenmado"]), " ".join("%.1f" % v for v in late["tenmado"]),
        " ".join("%.1f" % v for v in late["bare"])))
    table.row("launcher on screen: first, 0.3 s after start", screen_launcher["tenmado"]["first"],
              screen_launcher["popup"]["first"], "ms", "minimal Qt popup, same rows")
    table.row("launcher on screen: first, 0.3 s, vs a frame", screen_launcher["tenmado"]["first"],
              16.7, "ms", "one frame at 60 Hz")
    table.row("launcher on screen: warm (round medians)",
              per_round_medians(screen_launcher["tenmado"]["warm"], ROUNDS),
              per_round_medians(screen_launcher["popup"]["warm"], ROUNDS), "ms",
              "minimal Qt popup, same rows")
    table.row("launcher on screen: warm, worst of a round",
              per_round_worst(screen_launcher["tenmado"]["warm"], ROUNDS),
              16.7, "ms", "one frame at 60 Hz")
    table.note(STOLEN + ", ".join("%.0f" % v for v in screen_launcher["tenmado"]["stolen"]))
    table.row("launcher on screen: %d showings, memory grown" % ARGS.long_showings,
              long_launcher["tenmado"]["grown"], long_launcher["popup"]["grown"], "kB",
              "minimal Qt popup, same rows")
    if cold_screen:
        table.row("launcher on screen: first, page cache empty", cold_screen["tenmado"]["first"],
                  cold_screen["popup"]["first"], "ms", "minimal Qt popup, same rows")
        table.row("launcher on screen: first, page cache empty", cold_screen["tenmado"]["first"],
                  40, "ms", "target")
    table.row("launcher in program: first, 0.3 s after start", [r[0] for r in in_process], 16.7,
              "ms", "one frame at 60 Hz")
    table.row("launcher in program: warm median of 100", [r[1] for r in in_process], 8, "ms",
              "target")
    if cold_process:
        table.row("launcher in program: first, page cache empty", [r[0] for r in cold_process],
                  40, "ms", "target")
    start_rows(table, starts, "")
    start_rows(table, accessible, ", a11y + bus")

    print()
    print("Xvfb %dx%d + openbox + trayer; every figure below from this one run; %d rounds "
          "(start rows %d)" % (WIDTH, HEIGHT, ROUNDS, ARGS.starts))
    print()
    table.print()
    print()
    print("launcher benchmark's own report, last round:")
    print("    " + in_process[-1][2].strip().replace("\n", "\n    "))


def only_starts():
    print("start-up, %d rounds, then with a session bus and the accessibility bridge ..."
          % ARGS.starts, file=sys.stderr)
    table = Table()
    start_rows(table, starts_on_desktop(ARGS.starts), "")
    start_rows(table, accessible_starts(ARGS.starts), ", a11y + bus")
    print()
    print("Xvfb %dx%d + openbox + trayer; start rows only, %d rounds"
          % (WIDTH, HEIGHT, ARGS.starts))
    print()
    table.print()


if __name__ == "__main__":
    only_starts() if ARGS.starts_only else main()
