"""The program as it starts: the bar across the top, the tray icon and its menu, and the end."""

import os
import subprocess
import unittest

from desktop import REPO, BAR_HEIGHT, DesktopTestCase, assert_never, is_blue, log, wait_until

BAR_GREY = (204, 204, 204)


class BarAcrossTheTop:
    """The bar's place and artwork at one screen width (mixed into a test case per width)."""

    artifacts = "resident"

    def test_bar_lies_across_the_top_of_the_screen(self):
        program = self.start_program()
        bar = program.wait_for_bar()
        rss = program.vm_rss_kb()
        width = self.desktop.width
        log(
            "  screen %d px wide: start-to-bar %.0f ms, VmRSS %d kB"
            % (width, program.bar_time * 1000, rss)
        )
        self.assertEqual((bar.x, bar.y, bar.width, bar.height), (0, 0, width, BAR_HEIGHT))

        shot = self.desktop.wait_for_shot(
            lambda s: s.pixel(300, 8) == BAR_GREY, timeout=5, message="the bar to be painted"
        )
        shot.crop((0, 0, width - 1, 29)).save_as(self.artifacts, "bar-%d" % width)
        # The face is the last thing on the right artwork, which ends at the screen's edge.
        self.assertGreater(shot.count((width - 27, 2, width - 12, 17), is_blue), 20)
        self.assertEqual(shot.count((width - 8, 2, width - 1, 17), is_blue), 0)


class BarAt1024(BarAcrossTheTop, DesktopTestCase):
    screen = (1024, 768)


class BarAt640(BarAcrossTheTop, DesktopTestCase):
    screen = (640, 480)


class WindowIcon(DesktopTestCase):
    """What the window manager and the task switcher show for each of the program's windows."""

    def icons(self, wid):
        """The images of a window's _NET_WM_ICON: {(width, height): ARGB values}."""
        out = self.desktop.run(["xprop", "-id", wid, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"])
        _, _, text = out.partition("=")
        values = [int(v) for v in text.replace(",", " ").split()]
        icons = {}
        while len(values) >= 2:
            width, height = values[:2]
            icons[(width, height)] = values[2 : 2 + width * height]
            values = values[2 + width * height :]
        return icons

    def test_every_window_carries_the_programs_icon(self):
        program = self.start_program()
        program.wait_for_bar()
        # The help brings the launcher along: three of the program's windows on the screen.
        self.assertEqual(program.again("--help-panel")[0], 0)
        wait_until(lambda: program.form("Form2") and program.form("Form5"), message="the help")
        raw = subprocess.run(
            ["convert", os.path.join(REPO, "art/icons/tenmado-16.png"), "rgba:-"],
            check=True, stdout=subprocess.PIPE,
        ).stdout
        face = [(a << 24) | (r << 16) | (g << 8) | b
                for r, g, b, a in zip(raw[0::4], raw[1::4], raw[2::4], raw[3::4])]
        windows = [wid for wid in self.desktop.search("--onlyvisible", "--pid", program.pid)
                   if (self.desktop.window_role(wid) or "").startswith("Form")]
        self.assertGreaterEqual(len(windows), 3, windows)
        for wid in windows:
            with self.subTest(window=self.desktop.window_role(wid)):
                icons = self.icons(wid)
                self.assertLessEqual({(16, 16), (32, 32), (48, 48)}, set(icons), sorted(icons))
                # Opaque pixels as drawn; clear ones may carry any colour.
                self.assertEqual(
                    [p if p >> 24 else 0 for p in icons[(16, 16)]],
                    [p if p >> 24 else 0 for p in face],
                )


class TrayIcon(DesktopTestCase):
    artifacts = "resident"

    def start_with_icon(self):
        program = self.start_program()
        program.wait_for_bar()
        icon = wait_until(program.tray_icon, timeout=10, message="the icon in trayer")
        tray = self.desktop.tray_window()
        self.assertTrue(
            tray.x <= icon.x and icon.x + icon.width <= tray.x + tray.width,
            "icon %r lies outside trayer %r" % (icon, tray),
        )
        return program, icon

    def open_menu(self, program, icon, button):
        self.desktop.mousemove(*icon.centre)
        self.desktop.mousedown(button)
        # The menu is up while the button is still held: the press opens it, not the click.
        menu = wait_until(program.menu, timeout=5, message="the menu after a press")
        self.desktop.mouseup(button)
        return menu

    def point_at(self, program, icon):
        """Rests the pointer on the icon until its tip shows."""
        # A tip waits for the pointer to rest after a move; a move that comes with the end of
        # a grab may go unseen, so the pointer shifts by a pixel and rests again.
        for shift in range(4):
            self.desktop.mousemove(icon.centre[0] + shift, icon.centre[1])
            try:
                return wait_until(program.tooltip, timeout=2, message="the icon's tip")
            except AssertionError:
                if shift == 3:
                    raise

    def close_menu(self, program):
        self.desktop.key("Escape")
        wait_until(lambda: not program.menus(), timeout=5, message="the menu to close")

    def test_icon_shows_its_tip_when_pointed_at(self):
        program, icon = self.start_with_icon()
        tip = self.point_at(program, icon)
        self.screenshot("tray-tip")
        # The tip belongs to the icon: it is drawn close to it.
        self.assertLess(abs(tip.y + tip.height // 2 - icon.y), 80, (tip, icon))
        self.assertIsNone(program.menu())

    def test_left_and_right_press_open_the_menu(self):
        program, icon = self.start_with_icon()
        for button, name in ((1, "left"), (3, "right")):
            with self.subTest(button=name):
                menu = self.open_menu(program, icon, button)
                self.screenshot("menu-%s-press" % name)
                self.assertEqual(len(program.menus()), 1)
                # Popped up at the pointer: the menu touches the place that was pressed.
                self.assertLessEqual(abs(menu.y + menu.height - icon.centre[1]), 30)
                self.assertTrue(menu.x <= icon.centre[0] <= menu.x + menu.width + 30)
                self.assertTrue(program.is_alive())
                self.close_menu(program)

    def test_release_or_movement_over_the_icon_opens_nothing(self):
        program, icon = self.start_with_icon()
        # A press elsewhere, carried onto the icon and released there.
        self.desktop.mousemove(icon.x - 200, icon.y - 200)
        self.desktop.mousedown(1)
        self.desktop.mousemove(*icon.centre)
        self.desktop.mouseup(1)
        # The tip shows that the program has seen the pointer arrive.
        self.point_at(program, icon)
        assert_never(program.menu, 0.5, "a release or a move opened the menu")

    def test_ending_from_the_menu_removes_the_icon_and_exits_cleanly(self):
        program, icon = self.start_with_icon()
        menu = self.open_menu(program, icon, 1)
        # "終了" is the menu's last row, below the separator.
        self.desktop.mousemove(menu.x + menu.width // 2, menu.y + menu.height - 8)
        self.desktop.click(1)
        self.assertEqual(program.wait_exit(5), 0)
        self.assertEqual(self.desktop.tray_icons(), [])
        self.assertIsNotNone(self.desktop.tray_window(), "trayer went down with the program")


if __name__ == "__main__":
    unittest.main()
