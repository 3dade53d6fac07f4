"""The keyboard and the order of windows belong to the user, under every window manager the
tests know: the user's window keeps the keys while the bar and the panels are shown, the
launcher takes them while it is shown and gives them back to that window when it hides, a click
on another window takes them from the launcher, and a clicked window covers the launcher as any
window of the desktop would, until the launcher is shown anew."""

import json
import os
import stat
import sys

from desktop import DesktopTestCase, assert_never, wait_until

KEY_WINDOW = os.environ.get("TENMADO_KEY_WINDOW", "")
GREY = (192, 192, 192)
WINDOW_BLUE = (0x30, 0x60, 0xC0)
# Where the launcher hangs, and a point of it that a window at USER_WINDOW overlaps.
LAUNCHER = (35, 20, 113, 493)
OVERLAPPED = (120, 300)
USER_WINDOW = (100, 150, 400, 300)
# Points of the user's window that the launcher never covers.
OUTSIDE_LAUNCHER = (400, 300)
BALLOON = -50  # from the bar's right end: the palette's icon

RECORDER = """#!%s
import sys
with open(%r, "a") as f:
    f.write(" ".join(sys.argv) + "\\n")
"""


class KeysStayWithTheUser:
    """The cases, the same under every window manager."""

    artifacts = "keyboard"

    def setUp(self):
        super().setUp()
        if not os.access(KEY_WINDOW, os.X_OK):
            raise RuntimeError("no key window at %r (set TENMADO_KEY_WINDOW)" % KEY_WINDOW)
        self.keys = os.path.join(self.desktop.root, "keys-%s.txt" % self._testMethodName)
        self.started = os.path.join(self.desktop.root, "started-%s.txt" % self._testMethodName)
        self.program = self.start_program()
        self.program.wait_for_bar()
        self.write_entries()
        self.user = self.user_window()

    # -- helpers ---------------------------------------------------------------------------

    def write_entries(self):
        """Row 1, the second, starts a program that writes down that it ran; row 0 is a
        program that does nothing, so Down from either end of the list is told apart."""
        recorder = os.path.join(self.desktop.root, "second-entry.py")
        with open(recorder, "w") as f:
            f.write(RECORDER % (sys.executable, self.started))
        os.chmod(recorder, os.stat(recorder).st_mode | stat.S_IXUSR)
        entries = "[EXE]\r\nTitle0=First\r\nEXE_N0=/bin/true\r\nTitle1=Second\r\nEXE_N1=%s\r\n"
        os.makedirs(os.path.dirname(self.program.ini_path()), exist_ok=True)
        with open(self.program.ini_path(), "wb") as f:
            f.write((entries % recorder).encode())

    def user_window(self):
        """The window the user types into, focused by a click as a user focuses it."""
        process = self.desktop.spawn(
            [KEY_WINDOW, self.keys, "typing-here", "#3060c0", *map(str, USER_WINDOW)],
            log_name="key-window")
        self.addCleanup(self.desktop.end, process)
        wid = wait_until(lambda: self.desktop.search("--onlyvisible", "--name", "typing-here"),
                         message="the user's window")[0]
        self.arrange(wid)
        self.click_at(*OUTSIDE_LAUNCHER)
        wait_until(lambda: self.desktop.focused_window() == wid, timeout=5,
                   message="the user's window to take the keys from a click")
        return wid

    def arrange(self, wid):
        """Where the window manager puts a new window, the user's window may be elsewhere."""

    def click_at(self, x, y):
        self.desktop.mousemove(x, y)
        self.desktop.click(1)

    def typed(self):
        if not os.path.exists(self.keys):
            return []
        with open(self.keys) as f:
            return f.read().split()

    def assert_types_into_user_window(self, when):
        before = len(self.typed())
        self.desktop.key("x")
        wait_until(lambda: self.typed()[before:] == ["X"], timeout=5,
                   message="a key typed %s to reach the user's window" % when)

    def panel(self):
        return self.program.form("Form5")

    def show_launcher(self):
        self.assertEqual(self.program.again("--launcher")[0], 0)
        panel = wait_until(self.panel, timeout=5, message="the launcher")
        wait_until(lambda: self.desktop.focused_window() == panel.id, timeout=5,
                   message="the launcher to take the keys")
        return panel

    def hide_by_menu(self):
        """The resident menu at the pointer, as a key binding opens it: 表示, then ランチャー,
        which hides the launcher that is shown."""
        self.assertEqual(self.program.again("--menu")[0], 0)
        menu = wait_until(self.program.menu_taking_keys, timeout=5,
                          message="the resident menu with the keyboard")
        self.desktop.key("Down", "Down", "Return")
        wait_until(lambda: not self.desktop.window(menu.id), timeout=5,
                   message="the menu to close")

    def start_count(self):
        if not os.path.exists(self.started):
            return 0
        with open(self.started) as f:
            return len(f.read().splitlines())

    # -- tests -----------------------------------------------------------------------------

    def test_the_users_window_keeps_the_keys_while_the_bar_and_panels_show(self):
        self.assert_types_into_user_window("while the bar runs")
        # A click on the bar itself, then the palette and the help beside the launcher
        # closed again: none of them takes the keys.
        self.click_at(self.desktop.width + BALLOON, 8)
        wait_until(lambda: self.program.form("Form3"), timeout=5, message="the palette")
        self.assert_types_into_user_window("with the palette shown")
        self.assertEqual(self.program.again("--help-panel")[0], 0)
        wait_until(lambda: self.program.form("Form2"), timeout=5, message="the help panel")
        self.desktop.key("Escape")
        wait_until(lambda: not self.panel(), timeout=5, message="Escape to hide the launcher")
        self.assert_types_into_user_window("with the help panel shown")

    def test_the_launcher_takes_the_keys_and_gives_them_back(self):
        for hide in ("Escape", "a start", "a menu command"):
            with self.subTest(hidden_by=hide):
                starts = self.start_count()
                self.show_launcher()
                if hide == "Escape":
                    self.desktop.key("Escape")
                elif hide == "a start":
                    self.desktop.key("Down", "Down", "Return")
                    wait_until(lambda: self.start_count() == starts + 1, timeout=10,
                               message="Down Down Return to start the second entry")
                else:
                    self.hide_by_menu()
                wait_until(lambda: not self.panel(), timeout=5, message="the launcher to hide")
                wait_until(lambda: self.desktop.focused_window() == self.user, timeout=5,
                           message="the keys back with the user's window after " + hide)
                self.assert_types_into_user_window("after " + hide)
        self.assertEqual(self.typed(), ["X"] * 3)

    def test_a_click_on_the_users_window_takes_the_keys_from_the_launcher(self):
        self.show_launcher()
        self.desktop.key("Down", "Down")
        self.click_at(*OUTSIDE_LAUNCHER)
        wait_until(lambda: self.desktop.focused_window() == self.user, timeout=5,
                   message="the click to give the keys to the user's window")
        self.desktop.key("Return")
        wait_until(lambda: self.typed() == ["Return"], timeout=5,
                   message="Return to reach the user's window")
        assert_never(lambda: self.start_count(), 1.0, "the pointed entry started")
        self.assertTrue(self.panel(), "a click elsewhere hid the launcher")

    def test_a_clicked_window_covers_the_launcher_until_it_is_shown_anew(self):
        def launcher_on_top(shot):
            return shot.pixel(*OVERLAPPED) == GREY

        def window_on_top(shot):
            return shot.pixel(*OVERLAPPED) == WINDOW_BLUE

        self.show_launcher()
        self.desktop.wait_for_shot(launcher_on_top, timeout=5,
                                   message="the launcher over the user's window")
        self.click_at(*OUTSIDE_LAUNCHER)
        shot = self.desktop.wait_for_shot(window_on_top, timeout=5,
                                          message="the clicked window over the launcher")
        shot.save_as(self.artifacts, "covered-%s" % self.window_manager)
        self.assertTrue(self.panel(), "the click hid the launcher")
        # Shown again while it is shown, as the help command shows it: it comes to the front.
        self.assertEqual(self.program.again("--help-panel")[0], 0)
        self.desktop.wait_for_shot(launcher_on_top, timeout=5,
                                   message="the launcher in front again, shown with the help")
        # Covered once more, then hidden and shown anew.
        self.click_at(*OUTSIDE_LAUNCHER)
        self.desktop.wait_for_shot(window_on_top, timeout=5, message="the window over it again")
        self.assertEqual(self.program.again("--launcher")[0], 0)
        wait_until(lambda: not self.panel(), timeout=5, message="the command to hide it")
        self.show_launcher()
        self.desktop.wait_for_shot(launcher_on_top, timeout=5,
                                   message="the launcher in front again, shown anew")

class OnOpenbox(KeysStayWithTheUser, DesktopTestCase):
    window_manager = "openbox"


class OnFluxbox(KeysStayWithTheUser, DesktopTestCase):
    window_manager = "fluxbox"


class OnXfwm4(KeysStayWithTheUser, DesktopTestCase):
    window_manager = "xfwm4"


class OnI3(KeysStayWithTheUser, DesktopTestCase):
    window_manager = "i3"

    def arrange(self, wid):
        # A tiled window lies under every floating one; the user floats it to overlap.
        x, y, w, h = USER_WINDOW
        self.desktop.run(["i3-msg", '[id="%d"] floating enable, border none, '
                          'resize set %d %d, move position %d %d' % (int(wid, 16), w, h, x, y)])
        wait_until(lambda: (g := self.desktop.window(wid)) and g.geometry == USER_WINDOW,
                   timeout=5, message="i3 to float the user's window")

