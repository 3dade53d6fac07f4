"""The program under weston, headless: weston offers no layer surfaces, and puts an X11 dock
mid-screen like any window, so no bar can be placed, with Xwayland or without, and the program
says so in a stop box, never with a bar floating mid-screen.

weston runs with --debug, which lets any client take a screenshot (weston-screenshooter); its
own clients (the desktop shell, the keyboard) end with it."""

import ctypes
import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest

from desktop import ARTIFACTS, EXE, PR_SET_CHILD_SUBREAPER, Desktop, Shot, wait_until

WIDTH, HEIGHT = 1280, 800


def is_red(rgb):
    r, g, b = rgb
    return r > 180 and g < 80 and b < 80


def missing():
    for tool in ("weston", "weston-screenshooter", "convert"):
        if not shutil.which(tool):
            return "%s is not installed (scripts/deps.sh installs it)" % tool
    return None


@unittest.skipIf(missing(), missing())
class Weston(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tenmado-weston-")
        self.addCleanup(shutil.rmtree, self.work, True)
        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = dict(
            PATH=os.environ["PATH"],
            HOME=self.work,
            LANG="C.UTF-8",
            XDG_RUNTIME_DIR=runtime,
            TMPDIR=self.work,
            XDG_CONFIG_HOME=os.path.join(self.work, "config"),
            XDG_CONFIG_DIRS=os.path.join(self.work, "etc-xdg"),
            WAYLAND_DISPLAY="wayland-tenmado",
            DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.work, "no-bus"),
            QT_ACCESSIBILITY="0",
            NO_AT_BRIDGE="1",
            QT_QPA_PLATFORM="wayland",
        )
        # weston's own clients, orphaned when it ends, come to this process to be waited for.
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        self.addCleanup(Desktop._reap_orphans)

    def start_weston(self, *options):
        self.weston_log = os.path.join(self.work, "weston.log")
        with open(self.weston_log, "w") as log:
            self.weston = subprocess.Popen(
                ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
                 "--socket=wayland-tenmado", "--width=%d" % WIDTH, "--height=%d" % HEIGHT,
                 "--idle-time=0", "--no-config", *options],
                env=self.env, cwd=self.work, stdout=log, stderr=subprocess.STDOUT,
            )
        self.addCleanup(Desktop.end, self.weston)
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], "wayland-tenmado")
        try:
            wait_until(lambda: self.weston.poll() is not None or os.path.exists(socket),
                       timeout=20, message="weston")
        except AssertionError:
            pass
        if not os.path.exists(socket):
            with open(self.weston_log, errors="replace") as f:
                self.skipTest("weston cannot run here:\n" + f.read()[-600:])

    def screenshot(self):
        """The whole output as weston draws it; weston-screenshooter names the file itself."""
        folder = tempfile.mkdtemp(dir=self.work)
        subprocess.run(["weston-screenshooter"], env=self.env, cwd=folder, check=True,
                       timeout=20, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        (png,) = glob.glob(os.path.join(folder, "*.png"))
        ppm = subprocess.run(["convert", png, "-depth", "8", "ppm:-"], check=True,
                             stdout=subprocess.PIPE).stdout
        return Shot(ppm, png)

    def test_a_stop_box_says_the_bar_cannot_be_placed(self):
        self.start_weston()
        self.stop_box_shown("weston-stop-box.png")

    @unittest.skipIf(not shutil.which("Xwayland"), "Xwayland is not installed")
    def test_an_x_server_through_xwayland_changes_nothing(self):
        # weston starts Xwayland when the first X client comes; until then it holds the socket.
        self.start_weston("--xwayland")
        display = wait_until(lambda: self.xwayland_display(), timeout=20,
                             message="weston's X display")
        self.env["DISPLAY"] = display
        self.stop_box_shown("weston-xwayland-stop-box.png")

    def xwayland_display(self):
        with open(self.weston_log, errors="replace") as f:
            found = re.search(r"xserver listening on display (:\d+)", f.read())
        return found and found.group(1)

    def stop_box_shown(self, artifact):
        stderr = os.path.join(self.work, "tenmado.err")
        with open(stderr, "w") as err:
            program = subprocess.Popen([EXE], env=self.env, cwd=self.work,
                                       stdin=subprocess.DEVNULL, stderr=err)
        self.addCleanup(Desktop.end, program)

        def said():
            with open(stderr, errors="replace") as f:
                return "the bar cannot be placed" in f.read()

        wait_until(said, timeout=15, message="the line on stderr")
        with open(stderr, errors="replace") as f:
            self.assertIn("under weston", f.read())

        # The box's stop sign, red on the screen; weston's own desktop has no red in it.
        shot = wait_until(
            lambda: (s := self.screenshot()) and s.count((0, 0, WIDTH - 1, HEIGHT - 1), is_red)
            > 100 and s,
            timeout=15, message="the stop box on the screen",
        )
        os.makedirs(ARTIFACTS, exist_ok=True)
        shutil.copy(shot.path, os.path.join(ARTIFACTS, artifact))
        # The box waits for its OK; the program ends only then.
        self.assertIsNone(program.poll())

if __name__ == "__main__":
    unittest.main()
