"""The bar under mutter on Wayland, headless: the program takes the X11 path through Xwayland
by itself, and mutter keeps the dock's strip free of other windows."""

import unittest

import xwayland
from xwayland import HEIGHT, WIDTH


class Mutter(xwayland.XwaylandDockTests, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        command = ["mutter", "--headless", "--wayland", "--virtual-monitor",
                   "%dx%d" % (WIDTH, HEIGHT), "--wayland-display", "wayland-tenmado"]
        cls.desktop = xwayland.start_or_skip(cls, "mutter", command)


if __name__ == "__main__":
    unittest.main()
