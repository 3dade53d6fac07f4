"""Starts the program on a virtual desktop of the tests' kind (Xvfb, openbox, trayer), saves a
screenshot of it and keeps everything running until Ctrl-C or the program ends.

    python3 tests/desktop/run_desktop.py [EXECUTABLE] [--screenshot PATH]

run.sh uses it when there is no display. The program runs as the user has it, from where it
was built and with the user's own launcher list; only the display, the session bus (none, so
the tray icon embeds itself into trayer the X11 way) and the runtime folder are the desktop's.
"""

import argparse
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop import EXE, REPO, Desktop, wait_until  # noqa: E402


def bar_shown(desktop, pid):
    for wid in desktop.search("--onlyvisible", "--pid", pid):
        w = desktop.window(wid)
        if w is not None and w.name == "Tenmado" and w.y == 0:
            return True
    return False


def icon_shown(desktop, pid):
    mine = set(desktop.search("--pid", pid))
    return any(hex(int(w.id, 16)) in mine for w in desktop.tray_icons())


def painted(shot):
    """The shot, once the bar is painted in it."""
    return shot if shot.pixel(300, 10) != (0, 0, 0) else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("exe", nargs="?", default=EXE)
    parser.add_argument(
        "--screenshot", default=os.path.join(REPO, "build", "screenshots", "run.png")
    )
    args = parser.parse_args()

    # A TERM ends the run as Ctrl-C does: everything started here is stopped.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    # The picture is read from the server's screen file: a user's machine needs no screenshot
    # tool for it.
    desktop = Desktop(1280, 800, screen_in_file=True)
    try:
        desktop.start()
        env = dict(
            os.environ,
            DISPLAY=desktop.display,
            DBUS_SESSION_BUS_ADDRESS=desktop.env["DBUS_SESSION_BUS_ADDRESS"],
            XDG_RUNTIME_DIR=desktop.env["XDG_RUNTIME_DIR"],
            QT_QPA_PLATFORM="xcb",
            QT_ACCESSIBILITY="0",
            NO_AT_BRIDGE="1",
        )
        program = subprocess.Popen([args.exe], env=env, stdin=subprocess.DEVNULL)
        desktop.processes.append(program)
        try:
            wait_until(lambda: program.poll() is not None or bar_shown(desktop, program.pid),
                       timeout=15, message="the bar")
        except AssertionError:
            pass
        if not bar_shown(desktop, program.pid):
            print("The bar did not appear.", file=sys.stderr)
            return 1
        try:
            wait_until(lambda: icon_shown(desktop, program.pid), timeout=5, message="the icon")
        except AssertionError:
            print("The tray icon did not appear.", file=sys.stderr)
        try:
            shot = wait_until(lambda: painted(desktop.screen().shot()), timeout=5)
        except AssertionError:
            shot = desktop.screen().shot()
        shot.save(args.screenshot)
        print("Tenmado runs on the virtual display %s." % desktop.display)
        print("Screenshot: %s" % args.screenshot)
        print("Press Ctrl-C to stop.", flush=True)
        return program.wait()
    except KeyboardInterrupt:
        return 130
    finally:
        desktop.stop()


if __name__ == "__main__":
    sys.exit(main())
