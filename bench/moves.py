"""The pointer's path the benchmarks follow the eyes along, shared by run.py and pointer.py."""

import math
import time


def circle(xtest, per_second, seconds, rest):
    """Moves the pointer round the eyes per_second times a second for `seconds`, then to `rest`;
    returns the moves made."""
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
    xtest.move(*rest)
    return n
