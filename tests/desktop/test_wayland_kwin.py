"""The bar under KWin on Wayland, headless: the program takes the X11 path through Xwayland by
itself, and KWin keeps the dock's strip free of other windows."""

import unittest

import xwayland
from xwayland import HEIGHT, WIDTH


class KWin(xwayland.XwaylandDockTests, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        command = ["kwin_wayland", "--virtual", "--xwayland", "--width", str(WIDTH),
                   "--height", str(HEIGHT), "--socket", "wayland-tenmado", "--no-lockscreen",
                   "--no-global-shortcuts"]
        cls.desktop = xwayland.start_or_skip(cls, "kwin", command, copied=True)


if __name__ == "__main__":
    unittest.main()
