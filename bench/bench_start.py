"""Start-up of the built program on a private X desktop: time to the bar, and memory.

Starts the executable again and again on one Xvfb + openbox + trayer desktop and reports,
for each start, the time from the process start until the bar is mapped at the top of the
screen, until it is painted, and the resident memory once the tray icon is in place.
Run on demand:  python3 bench/bench_start.py [runs]   (TENMADO_EXE names the executable;
by default build/tenmado).
"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "desktop"))

from desktop import Desktop, Tenmado, wait_until  # noqa: E402

BAR_GREY = (204, 204, 204)


def one_start(program):
    desktop = program.desktop
    program.start()
    try:
        wait_until(program.bar, timeout=15, interval=0.002, message="the bar")
        mapped = time.monotonic() - program.started
        wait_until(lambda: desktop.pixel(300, 8) == BAR_GREY, timeout=15, interval=0.002,
                   message="the bar's artwork")
        painted = time.monotonic() - program.started
        wait_until(program.tray_icon, timeout=15, message="the tray icon")
        return mapped, painted, program.vm_rss_kb()
    finally:
        program.stop()


def summary(name, values, unit, scale=1.0):
    values = sorted(v * scale for v in values)
    p95 = values[min(len(values) - 1, round(0.95 * (len(values) - 1)))]
    print("%-22s median %7.1f %s   p95 %7.1f %s   min %7.1f %s"
          % (name, statistics.median(values), unit, p95, unit, values[0], unit))


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    desktop = Desktop(1024, 768).start()
    try:
        # One copy started again and again, as an installed program is: a file just written
        # starts some 8 ms slower. The first start warms the disk cache and the font cache.
        program = Tenmado(desktop)
        one_start(program)
        results = [one_start(program) for _ in range(runs)]
    finally:
        desktop.stop()
    print("%d starts on a 1024 x 768 Xvfb desktop with openbox and trayer" % runs)
    summary("start to bar mapped", [r[0] for r in results], "ms", 1000)
    summary("start to bar painted", [r[1] for r in results], "ms", 1000)
    summary("VmRSS, tray icon up", [r[2] for r in results], "MB", 1 / 1024)


if __name__ == "__main__":
    main()
