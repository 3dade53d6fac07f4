"""The program outlives its session bus: the bus of a desktop's own ends under the running
program after the launcher has looked up its entries' icons; the program goes on, its icon
moves to the X11 tray, and once a bus is back at the same address, with a panel that shows
StatusNotifierItems, the icon is offered there again."""

import os
import unittest

from desktop import Desktop, DesktopTestCase, Tenmado, assert_never, wait_until

ITEM = "org.kde.StatusNotifierItem"
WATCHER = "org.kde.StatusNotifierWatcher"
GREY = (192, 192, 192)


def px(twips):
    return (twips + 7) // 15


class SessionBusGoes(DesktopTestCase):
    bus = True
    artifacts = "session-bus"

    def start_with_entries(self):
        program = Tenmado(self.desktop)
        # GIO as a user has it: no word from outside to keep it to local files.
        program.env.pop("GIO_USE_VFS", None)
        document = os.path.join(self.desktop.root, "notes.txt")
        with open(document, "w") as f:
            f.write("notes\n")
        os.makedirs(os.path.dirname(program.ini_path()), exist_ok=True)
        with open(program.ini_path(), "wb") as f:
            f.write(
                b"[EXE]\r\nTitle0=sh\r\nEXE_N0=/bin/sh\r\nTitle1=notes\r\nEXE_N1=%s\r\n"
                b"Title2=folder\r\nEXE_N2=%s\r\n"
                % (document.encode(), self.desktop.root.encode())
            )
        self.program = program.start()
        self.addCleanup(program.stop)
        program.wait_for_bar()
        return program

    def registered_items(self):
        found = self.desktop.bus_property(
            WATCHER, "/StatusNotifierWatcher", WATCHER, "RegisteredStatusNotifierItems"
        )
        return found or ""

    def offered(self, program):
        return "%s-%d-1" % (ITEM, program.pid) in self.registered_items()

    def icon_drawn(self, panel):
        """The program's row shows its icon; the others have none to show."""
        shot = self.desktop.screenshot()
        x, y = panel.x + px(50), panel.y + px(120)
        return shot.count((x, y, x + 15, y + 15), lambda rgb: rgb != GREY) > 10

    def test_the_program_outlives_its_bus_and_offers_its_icon_on_the_next(self):
        panel_process = self.desktop.start_tray("lxqt")
        program = self.start_with_entries()
        wait_until(lambda: self.offered(program), timeout=10, message="the item on the panel")
        self.assertEqual(program.tray_icon(), None)

        self.assertEqual(program.again("--launcher"), (0, "", ""))
        panel = wait_until(lambda: program.form("Form5"), timeout=5, message="the launcher")
        wait_until(lambda: self.icon_drawn(panel), timeout=10, message="the program's icon")
        self.screenshot("icons-looked-up")
        # Looking at local files started no file-system daemons on the bus.
        self.assertNotIn("org.gtk.vfs.Daemon", self.desktop.bus_names())
        self.desktop.key("Escape")
        wait_until(lambda: not program.form("Form5"), timeout=5, message="the launcher to go")

        self.desktop.stop_bus()
        # The panel, which lies over trayer, is gone with the session it belonged to.
        Desktop.end(panel_process)
        assert_never(lambda: not program.is_alive(), 2.0, "tenmado ended with its bus")
        icon = wait_until(program.tray_icon, timeout=10, message="the icon in trayer")
        self.screenshot("no-bus-icon-in-trayer")
        self.assertTrue(icon.width > 0)
        program.choose_from_menu("Down", "Down", "Return")
        wait_until(lambda: program.form("Form5"), timeout=5, message="the launcher without a bus")
        self.desktop.key("Escape")
        wait_until(lambda: not program.form("Form5"), timeout=5, message="the launcher to go")

        # The same address again, and a panel of the item kind on it.
        self.desktop.start_bus()
        self.desktop.start_tray("lxqt")
        wait_until(lambda: self.offered(program), timeout=30, message="the item offered again")
        wait_until(lambda: not program.tray_icon(), timeout=10, message="the icon to leave trayer")
        self.assertTrue(program.is_alive())
        self.assertEqual(program.again("--quit"), (0, "", ""))
        self.assertEqual(program.wait_exit(5), 0)


if __name__ == "__main__":
    unittest.main()
