"""A headless Wayland compositor with Xwayland, for the compositors that keep an X11 dock in
place (KWin, mutter): the program takes the X11 path there by itself, so the X11 tools of the
desktop harness see its windows through Xwayland.

The compositor, its session bus and what they start are children of the test, remembered by
process id and stopped by it; the compositor's Xwayland is found among its own children."""

import os
import re
import shutil
import subprocess
import time
import unittest

from desktop import ARTIFACTS, BAR_HEIGHT, Desktop, Tenmado, wait_until

WIDTH, HEIGHT = 1280, 800
# Where the launcher's top-left corner is put on the bar's bottom row: 525, 300 twips.
LAUNCHER_X = 35


def xwayland_of(pid):
    """The display and authority file of the Xwayland the process `pid` started, once it has."""
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            children = [int(c) for c in f.read().split()]
    except OSError:
        return None
    for child in children:
        try:
            with open("/proc/%d/cmdline" % child, "rb") as f:
                args = [a.decode() for a in f.read().split(b"\0") if a]
        except OSError:
            continue
        if args and os.path.basename(args[0]) == "Xwayland":
            display = next((a for a in args[1:] if re.fullmatch(r":\d+", a)), None)
            auth = args[args.index("-auth") + 1] if "-auth" in args else None
            if display:
                return display, auth
    return None


class XwaylandDesktop(Desktop):
    """A compositor's session in place of Xvfb and a window manager. The program's
    environment names both the Wayland socket and Xwayland's display, as a session's does,
    and the toolkit platform sessions export for every Qt program: the program still chooses
    its own path."""

    def __init__(self, name, command, env=None, copied=False):
        super().__init__(WIDTH, HEIGHT, tray=None)
        self.name, self.command, self.compositor_env = name, list(command), env or {}
        if copied:
            # A binary with a file capability, which a process that is root already may not
            # take in a container: its copy (cp drops the capability) is what runs.
            copy = os.path.join(self.root, os.path.basename(command[0]))
            shutil.copy(shutil.which(command[0]), copy)
            self.command[0] = copy
        self.env["QT_QPA_PLATFORM"] = "wayland"
        self.env["WAYLAND_DISPLAY"] = "wayland-tenmado"

    def start(self):
        try:
            self.start_bus()
            # GIO's own services and the settings daemon stay out: nothing outlives the bus.
            env = dict(self.env, GIO_USE_VFS="local", GSETTINGS_BACKEND="memory",
                       **self.compositor_env)
            env.pop("DISPLAY", None)
            self.compositor = self.spawn(self.command, env=env, log_name=self.name)
            socket = os.path.join(self.env["XDG_RUNTIME_DIR"], self.env["WAYLAND_DISPLAY"])

            def ready():
                if self.compositor.poll() is not None:
                    raise RuntimeError("%s ended:\n%s" % (self.name, self.compositor_log()))
                return os.path.exists(socket) and xwayland_of(self.compositor.pid)

            self.display, auth = wait_until(ready, timeout=30, message=self.name + " and Xwayland")
            self.env["DISPLAY"] = self.display
            if auth:
                self.env["XAUTHORITY"] = auth
                # The pointer is moved over a connection of the test's own (desktop.XTest).
                self.outer_authority = os.environ.get("XAUTHORITY")
                os.environ["XAUTHORITY"] = auth
            wait_until(lambda: self.run_ok(["xdpyinfo"]), timeout=20,
                       message="Xwayland to answer")
            wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(["xprop", "-root"]),
                       timeout=20, message=self.name + " to manage X11 windows")
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        super().stop()
        if hasattr(self, "outer_authority"):
            if self.outer_authority is None:
                os.environ.pop("XAUTHORITY", None)
            else:
                os.environ["XAUTHORITY"] = self.outer_authority

    def compositor_log(self):
        with open(self.compositor.log_path, errors="replace") as f:
            return f.read()[-3000:]


class XwaylandDockTests:
    """What a user sees of the bar under a compositor that keeps X11 docks in place; mixed
    into a TestCase whose class makes `desktop`."""

    def setUp(self):
        self.program = Tenmado(self.desktop)
        self.addCleanup(self.program.stop)

    def tearDown(self):
        if self._outcome.result.failures or self._outcome.result.errors:
            print("%s's log:\n%s" % (self.desktop.name, self.desktop.compositor_log()))
            if self.program.process is not None:
                print("tenmado's output:\n" + self.program.output())

    def other_window(self):
        """An X11 window of another program, maximised."""
        other = self.desktop.spawn(["xlogo", "-geometry", "300x200+400+300"], log_name="xlogo")
        self.addCleanup(self.desktop.end, other)
        # xlogo does not name its process; it is the only one of its class on this display.
        wid = wait_until(
            lambda: (ids := self.desktop.search("--onlyvisible", "--class", "xlogo")) and ids[0],
            message="the other window",
        )
        self.desktop.xdotool("windowactivate", wid)
        self.desktop.run(["wmctrl", "-i", "-r", wid, "-b", "add,maximized_vert,maximized_horz"],
                         check=True)
        return wid

    def test_bar_is_a_dock_at_the_top_and_windows_start_below_it(self):
        program = self.program.start()
        bar = program.wait_for_bar()
        self.assertIn("the bar is an X11 dock through Xwayland", program.output())
        self.assertEqual(bar.geometry, (0, 0, WIDTH, BAR_HEIGHT))
        # No title bar: the compositor's frame around it, if any, is the bar itself.
        self.assertEqual(self.desktop.frame(bar.id).geometry, bar.geometry)
        self.assertEqual(self.desktop.window_type(bar.id), "DOCK")
        # The bar's own picture: the grey face, its black bottom edge.
        os.makedirs(ARTIFACTS, exist_ok=True)
        picture = os.path.join(ARTIFACTS, "%s-bar.png" % self.desktop.name)

        def pixel(x, y):
            out = self.desktop.run(["convert", picture, "-crop", "1x1+%d+%d" % (x, y),
                                    "-depth", "8", "-format", "%[hex:p{0,0}]", "info:"])
            return tuple(int(out[i : i + 2], 16) for i in (0, 2, 4))

        def painted():
            self.desktop.run(["import", "-window", bar.id, "-depth", "8", picture], check=True)
            return min(pixel(300, 10)) > 150

        # Mapped is not yet drawn: the first picture may come before the bar's first paint.
        wait_until(painted, message="the bar painted")
        for x in (300, 700, 1100):
            self.assertGreater(min(pixel(x, 10)), 150, x)
            self.assertEqual(pixel(x, BAR_HEIGHT - 1), (0, 0, 0), x)

        wid = self.other_window()
        frame = wait_until(
            lambda: (f := self.desktop.frame(wid)) and f.width == WIDTH and f,
            message="the other window maximised",
        )
        self.assertEqual(frame.geometry, (0, BAR_HEIGHT, WIDTH, HEIGHT - BAR_HEIGHT))

    def test_the_launcher_drops_from_the_bar_and_quit_ends_the_program(self):
        program = self.program.start()
        program.wait_for_bar()
        self.desktop.mousemove(64, 8)  # "ファイル"
        self.desktop.click(1)
        launcher = wait_until(lambda: program.form("Form5"), message="the launcher")
        # Just below the bar's bottom row, which it covers elsewhere: the compositor keeps
        # every window it manages out of the reserved strip.
        self.assertEqual((launcher.x, launcher.y), (LAUNCHER_X, BAR_HEIGHT))

        status, _, _ = program.again("--quit")
        self.assertEqual(status, 0)
        self.assertEqual(program.wait_exit(10), 0)


def start_or_skip(test_class, name, command, env=None, copied=False):
    """Starts the compositor's session for the class, or skips it saying why it cannot run."""
    for tool in (command[0], "Xwayland", "xlogo", "wmctrl", "xdotool", "dbus-daemon", "import"):
        if not shutil.which(tool):
            raise unittest.SkipTest("%s is not installed (scripts/deps.sh installs it)" % tool)
    desktop = XwaylandDesktop(name, command, env, copied)
    try:
        desktop.start()
    except (RuntimeError, AssertionError) as e:
        raise unittest.SkipTest("%s cannot run here: %s" % (name, str(e)[-600:]))
    test_class.addClassCleanup(desktop.stop)
    return desktop
