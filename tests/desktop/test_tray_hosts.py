"""The icon in the notification areas of the StatusNotifierItem kind (lxqt-panel and
xfce4-panel on a session bus of their own), also when the panel starts after the program, and
in trayer when trayer starts late."""

import unittest

from desktop import Desktop, DesktopTestCase, log, wait_until

TIP = "Tenmado Ver1.5"
ITEM = "org.kde.StatusNotifierItem"


class StatusNotifierHost:
    """Mixed into a test case per panel."""

    tray = None
    bus = True
    artifacts = "tray-hosts"
    # Presses the panel hands to the item; a panel may keep one for its own menu.
    presses = ()

    def start_panel(self):
        process = self.desktop.start_tray(self.kind)
        self.addCleanup(Desktop.end, process)
        return wait_until(self.desktop.panel, timeout=10, message="the panel on the screen")

    def icon_centre(self, panel):
        """Where the panel draws the item: the only thing on it, at its start."""

        def found():
            shot = self.desktop.screenshot()
            background = shot.pixel(panel.x + panel.width - 3, panel.y + panel.height // 2)
            box = (panel.x, panel.y + 2, panel.x + 100, panel.y + panel.height - 3)
            return shot.centroid(box, lambda x, y, rgb: abs(sum(rgb) - sum(background)) > 150)

        x, y = wait_until(found, timeout=10, message="the icon on the panel")
        return int(x), int(y)

    def item_property(self, program, name):
        return self.desktop.bus_property(
            "%s-%d-1" % (ITEM, program.pid), "/StatusNotifierItem", ITEM, name
        )

    def test_a_panel_started_later_shows_the_icon_and_its_presses_open_the_menu(self):
        program = self.start_program()
        program.wait_for_bar()
        panel = self.start_panel()
        centre = self.icon_centre(panel)
        self.screenshot("%s-late-host" % self.kind)

        for button, name in self.presses:
            with self.subTest(button=name):
                self.desktop.mousemove(*centre)
                self.desktop.mousedown(button)
                self.desktop.mouseup(button)
                menu = wait_until(program.menu, timeout=5, message="the menu after a %s press" % name)
                self.screenshot("%s-menu-%s" % (self.kind, name))
                self.assertEqual(len(program.menus()), 1)
                # At the pointer: the menu touches the place that was pressed.
                self.assertTrue(menu.x - 30 <= centre[0] <= menu.x + menu.width + 30, menu)
                self.assertLessEqual(abs(menu.y + menu.height - centre[1]), 40, menu)
                self.desktop.key("Escape")
                wait_until(lambda: not program.menus(), timeout=5, message="the menu to close")

        # What the panel shows when pointed at: the tip's title, or the title for panels
        # that show no tip.
        self.assertIn("'%s'" % TIP, self.item_property(program, "ToolTip"))
        self.assertIn("'%s'" % TIP, self.item_property(program, "Title"))

        # Ended from the menu: the item leaves the bus, and so the panel.
        program.again("--quit")
        self.assertEqual(program.wait_exit(5), 0)
        wait_until(
            lambda: not any(n.startswith(ITEM + "-") for n in self.desktop.bus_names()),
            timeout=5,
            message="the item to leave the bus",
        )

    def test_an_icon_on_a_running_panel_stays_one(self):
        self.start_panel()
        program = self.start_program()
        program.wait_for_bar()
        items = wait_until(
            lambda: [n for n in self.desktop.bus_names() if n.startswith(ITEM + "-")],
            timeout=10,
            message="the item on the bus",
        )
        self.assertEqual(items, ["%s-%d-1" % (ITEM, program.pid)])
        # A second start offers no second item.
        self.assertEqual(program.again()[0], 0)
        self.assertEqual(
            len([n for n in self.desktop.bus_names() if n.startswith(ITEM + "-")]), 1
        )


class LxqtPanel(StatusNotifierHost, DesktopTestCase):
    kind = "lxqt"
    presses = ((3, "right"), (1, "left"))


class XfcePanel(StatusNotifierHost, DesktopTestCase):
    kind = "xfce"
    # xfce4-panel keeps the right button for its own menu unless the item exports one.
    presses = ((1, "left"),)


class LateTrayer(DesktopTestCase):
    tray = None
    artifacts = "tray-hosts"

    def test_trayer_started_later_takes_the_icon(self):
        program = self.start_program()
        program.wait_for_bar()
        self.desktop.start_tray("trayer")
        icon = wait_until(program.tray_icon, timeout=10, message="the icon in the late trayer")
        log("  icon in a late trayer: %r" % (icon,))
        self.desktop.mousemove(*icon.centre)
        self.desktop.mousedown(3)
        wait_until(program.menu, timeout=5, message="the menu after a right press")
        self.desktop.mouseup(3)
        self.desktop.key("Escape")


if __name__ == "__main__":
    unittest.main()
