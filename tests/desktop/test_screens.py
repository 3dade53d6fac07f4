"""Screens that change under the running program, with RandR as a user's display settings
change them: the bar spans every new size with its right-hand group at the right edge and
reserves its strip over it, the open panels are placed again, and with two monitors everything
goes on the primary one, also when another is made primary or monitors come and go."""

import unittest

from desktop import BAR_HEIGHT, DesktopTestCase, is_blue, wait_until

PALETTE = (125, 45)
MAKERS_PAGE = (478, 125)
LAUNCHER = (35, 20)
# The face icon in the right artwork, counted from the bar's right end.
FACE_FROM_RIGHT = (27, 12)


class ScreenTestCase(DesktopTestCase):
    tray = False
    artifacts = "screens"

    def xrandr(self, *args):
        self.desktop.run(["xrandr", *args], check=True)

    def start(self):
        program = self.start_program()
        wait_until(lambda: program.form("Form1"), timeout=15, message="the bar")
        return program

    def click_at(self, x, y):
        self.desktop.mousemove(x, y)
        self.desktop.click(1)

    def open_panels(self, program, monitor):
        """The palette (from the balloon) and the launcher (from "ファイル"), both left open."""
        x, y, width, _ = monitor
        self.click_at(x + width - 50, y + 8)
        wait_until(lambda: program.form("Form3"), message="the palette")
        self.click_at(x + 64, y + 8)
        wait_until(lambda: program.form("Form5"), message="the launcher")

    def assert_on(self, program, monitor, name):
        """The bar across the top of `monitor` (x, y, width, height) reserving its strip over
        that monitor alone, its right-hand group at its right end, and the open palette and
        launcher placed on it."""
        x, y, width, height = monitor
        bar = wait_until(
            lambda: (b := program.form("Form1")) and b.geometry == (x, y, width, BAR_HEIGHT) and b,
            message="the bar across %s" % (monitor,),
        )
        wait_until(
            lambda: self.desktop.cardinals(bar.id, "_NET_WM_STRUT_PARTIAL")
            == [0, 0, y + BAR_HEIGHT, 0, 0, 0, 0, 0, x, x + width - 1, 0, 0],
            message="the strip reserved over %s" % (monitor,),
        )
        palette = (x + width - PALETTE[0], y + height - PALETTE[1])
        wait_until(
            lambda: (p := program.form("Form3")) and (p.x, p.y) == palette,
            message="the palette in the corner of %s" % (monitor,),
        )
        launcher = (x + LAUNCHER[0], y + LAUNCHER[1])
        seen = []

        def launcher_placed():
            p = program.form("Form5")
            seen[:] = [p and (p.x, p.y)]
            return p and (p.x, p.y) == launcher

        try:
            wait_until(launcher_placed, message="the launcher under the bar on %s" % (monitor,))
        except AssertionError as e:
            raise AssertionError("%s: it is at %s" % (e, seen[0])) from None
        face = (x + width - FACE_FROM_RIGHT[0], y + 2, x + width - FACE_FROM_RIGHT[1], y + 17)
        shot = self.desktop.wait_for_shot(
            lambda s: s.count(face, is_blue) >= 40, message="the face icon at the right end"
        )
        shot.crop((x, y, x + width - 1, y + BAR_HEIGHT + 8)).save_as(self.artifacts, name)


class ScreenSizes(ScreenTestCase):
    # Xvfb offers sizes up to the one it starts with, once they are named as modes.
    screen = (1920, 1200)
    sizes = ((1024, 768), (1600, 900), (1280, 1024))

    def test_bar_and_panels_follow_every_size(self):
        for width, height in self.sizes:
            name = "%dx%d" % (width, height)
            self.xrandr("--newmode", name, "60", str(width), str(width + 10), str(width + 20),
                        str(width + 30), str(height), str(height + 1), str(height + 2),
                        str(height + 3))
            self.xrandr("--addmode", "screen", name)
        self.addCleanup(self.xrandr, "-s", "1920x1200")
        program = self.start()
        self.open_panels(program, (0, 0) + self.screen)
        self.assert_on(program, (0, 0) + self.screen, "bar-1920x1200")
        for width, height in self.sizes:
            with self.subTest(size=(width, height)):
                self.xrandr("-s", "%dx%d" % (width, height))
                self.assert_on(program, (0, 0, width, height), "bar-%dx%d" % (width, height))


class TwoMonitors(ScreenTestCase):
    screen = (2048, 768)
    left = (0, 0, 1024, 768)
    right = (1024, 0, 1024, 768)

    def monitors(self, primary):
        """Two monitors side by side, `primary` ("left" or "right") the primary one."""
        for name in ("left", "right"):
            self.desktop.run(["xrandr", "--delmonitor", name])
        for name, (x, y, w, h), output in (("left", self.left, "screen"),
                                           ("right", self.right, "none")):
            star = "*" if name == primary else ""
            self.xrandr("--setmonitor", star + name, "%d/270x%d/200+%d+%d" % (w, h, x, y),
                        output)

    def test_everything_goes_on_the_primary_monitor(self):
        # The program's own connection keeps the server from resetting its monitors.
        program = self.start()
        whole = (0, 0) + self.screen
        self.open_panels(program, whole)
        self.assert_on(program, whole, "one-monitor")
        self.monitors(primary="right")
        self.assert_on(program, self.right, "primary-right")
        self.click_at(self.right[0] + 184, 8)  # "特別"
        page = wait_until(lambda: program.form("Form4"), message="the maker's page")
        self.assertAlmostEqual(page.x, 1024 + (1024 - MAKERS_PAGE[0]) // 2, delta=1)
        self.assertAlmostEqual(
            page.y, BAR_HEIGHT + (768 - BAR_HEIGHT - MAKERS_PAGE[1]) // 2, delta=1
        )
        self.click_at(self.right[0] + 64, 8)  # "ファイル": the page took the launcher away
        wait_until(lambda: program.form("Form5"), message="the launcher")
        self.monitors(primary="left")
        self.assert_on(program, self.left, "primary-left")
        page = wait_until(
            lambda: (p := program.form("Form4")) and p.x < 1024 and p, message="the page moved"
        )
        self.assertAlmostEqual(page.x, (1024 - MAKERS_PAGE[0]) // 2, delta=1)
        # Monitors going away leave the whole screen as one again.
        for name in ("left", "right"):
            self.xrandr("--delmonitor", name)
        self.assert_on(program, whole, "one-monitor-again")


if __name__ == "__main__":
    unittest.main()


class TwoMonitorsOnI3(TwoMonitors):
    window_manager = "i3"


class ScreenSizesOnI3(ScreenSizes):
    window_manager = "i3"
