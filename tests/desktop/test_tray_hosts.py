"""The icon in the notification areas of the StatusNotifierItem kind (lxqt-panel and
xfce4-panel on a session bus of their own), also when the panel starts after the program, and
in trayer when trayer starts late.  Both panels draw the menu of a right press themselves,
from the menu the program offers on the bus."""

import re
import unittest

from desktop import Desktop, DesktopTestCase, log, wait_until

TIP = "Tenmado Ver1.5"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
EYES = (256, 0, 287, 17)


class StatusNotifierHost:
    """Mixed into a test case per panel."""

    tray = None
    bus = True
    artifacts = "tray-hosts"
    # Presses the panel hands to the item, which opens the program's own menu.
    presses = ((1, "left"),)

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

    def menu_call(self, program, method, *args):
        return self.desktop.run(
            [
                "gdbus",
                "call",
                "--session",
                "--dest",
                "%s-%d-1" % (ITEM, program.pid),
                "--object-path",
                "/MenuBar",
                "--method",
                "%s.%s" % (MENU, method),
                # A depth of -1 is no option.
                "--",
                *args,
            ]
        )

    def offered_tree(self, program):
        """The labels of the offered menu in order, a separator as "-", a submenu's labels
        after its own; and the toggle-state of every item that has one, by label."""
        layout = self.menu_call(program, "GetLayout", "0", "-1", "@as []")
        labels, marks = [], {}
        for item in re.finditer(r"\((\d+), (?:@a\{sv\} )?\{([^}]*)\}", layout):
            props = item[2]
            if "'type': <'separator'>" in props:
                labels.append("-")
                continue
            label = re.search(r"'label': <'([^']*)'>", props)
            if label:
                labels.append(label[1])
                state = re.search(r"'toggle-state': <(\d+)>", props)
                if state:
                    marks[label[1]] = int(state[1])
        return labels, marks

    def panel_menus(self, program):
        """Popup menus on the screen that the program did not open itself."""
        mine = set(self.desktop.search("--pid", program.pid))
        found = []
        for wid in self.desktop.search("--onlyvisible", "--name", ".*"):
            if wid in mine or self.desktop.window_type(wid) != "POPUP_MENU":
                continue
            w = self.desktop.window(wid)
            if w is not None and w.override:
                found.append(w)
        return found

    def eyes_shown(self):
        return self.desktop.screenshot().count(EYES, lambda rgb: sum(rgb) <= 150) >= 20

    def test_a_right_press_shows_the_programs_menu_and_its_items_carry_out_its_commands(self):
        self.start_panel()
        program = self.start_program()
        program.wait_for_bar()
        centre = self.icon_centre(self.desktop.panel())

        # The item points the panel at the program's menu, and that menu is the resident one.
        labels, marks = wait_until(
            lambda: self.offered_tree(program)[0] and self.offered_tree(program),
            timeout=10,
            message="the menu on the bus",
        )
        self.assertEqual(self.item_property(program, "Menu"), "(<objectpath '/MenuBar'>,)")
        self.assertEqual(
            labels, ["表示", "前面", "通常", "ランチャー", "目玉表示", "HELP", "-", "終了"]
        )
        self.assertEqual(marks, {"前面": 0, "通常": 0, "目玉表示": 0})
        self.assertFalse(self.eyes_shown())

        # A right press: the panel draws the menu near the icon, and the program opens none.
        self.desktop.mousemove(*centre)
        self.desktop.mousedown(3)
        self.desktop.mouseup(3)
        menu = wait_until(
            lambda: self.panel_menus(program), timeout=5, message="the panel's menu"
        )[0]
        self.screenshot("%s-menu-right" % self.kind)
        log("  %s draws the menu of a right press: %r" % (self.kind, menu))
        self.assertEqual(program.menus(), [])
        self.assertTrue(menu.x - 30 <= centre[0] <= menu.x + menu.width + 30, menu)
        self.assertLessEqual(abs(menu.y + menu.height - centre[1]), 40, menu)

        # "目玉表示", the third item, chosen in the panel's menu with its keys.
        self.desktop.key("Down", "Down", "Down", "Return")
        wait_until(lambda: not self.panel_menus(program), timeout=5, message="the menu to close")
        wait_until(self.eyes_shown, timeout=5, message="the eyes on the bar")
        self.screenshot("%s-eyes-from-panel-menu" % self.kind)
        self.assertEqual(self.offered_tree(program)[1]["目玉表示"], 1)

        # The same item of the program's own menu, opened by a left press, undoes it: one
        # action, one check mark, whichever menu it is chosen in.
        self.desktop.mousemove(*centre)
        self.desktop.mousedown(1)
        self.desktop.mouseup(1)
        wait_until(program.menu_taking_keys, timeout=5,
                   message="the program's menu after a left press, with the keyboard")
        self.desktop.key("Down", "Down", "Down", "Return")
        wait_until(lambda: not program.menus(), timeout=5, message="the menu to close")
        wait_until(lambda: not self.eyes_shown(), timeout=5, message="the eyes to go")
        self.assertEqual(self.offered_tree(program)[1]["目玉表示"], 0)

    def test_the_programs_menu_opens_where_the_host_says_the_press_was(self):
        # Hosts on Wayland say where; the pointer there is not the program's to read.
        self.start_panel()
        program = self.start_program()
        program.wait_for_bar()
        service = "%s-%d-1" % (ITEM, program.pid)
        wait_until(lambda: service in self.desktop.bus_names(), timeout=10,
                   message="the item on the bus")
        self.desktop.mousemove(600, 400)
        for method, where in (("ContextMenu", (200, 150)), ("Activate", (320, 90))):
            with self.subTest(method=method):
                self.desktop.run(
                    ["gdbus", "call", "--session", "--dest", service,
                     "--object-path", "/StatusNotifierItem", "--method",
                     "%s.%s" % (ITEM, method), str(where[0]), str(where[1])],
                    check=True,
                )
                menu = wait_until(program.menu, timeout=5, message="the menu after %s" % method)
                self.assertEqual((menu.x, menu.y), where, menu)
                self.desktop.key("Escape")
                wait_until(lambda: not program.menus(), timeout=5, message="the menu to close")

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


class XfcePanel(StatusNotifierHost, DesktopTestCase):
    kind = "xfce"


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
        wait_until(program.menu_taking_keys, timeout=5,
                   message="the menu after a right press, with the keyboard")
        self.desktop.mouseup(3)
        self.desktop.key("Escape")


if __name__ == "__main__":
    unittest.main()
