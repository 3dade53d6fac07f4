"""The launcher as a user has it: register an entry through the real dialog, see it on the
panel, and start it with a click; paths full of shell syntax and Japanese start exactly that
file."""

import json
import os
import stat
import sys

from desktop import DesktopTestCase, is_dark, log, wait_until

PANEL_SIZE = (113, 493)
DIALOG_SIZE = (478, 129)
GREY = (192, 192, 192)

# A path no shell may take apart: blanks, both quotes, ';', '&', '|', a command substitution in
# both spellings, and a file name that starts like an option.
META_FOLDER = "dir ;'q' \"dq\" & | $(touch pwned) `touch pwned`"
META_NAME = "-run me; $(touch pwned).py"
JAPANESE_FOLDER = "日本語のフォルダ ;$(touch pwned)"
JAPANESE_NAME = "起動 「テスト」.py"

RECORDER = """#!%s
import json, os, sys
with open(%r, "a") as f:
    f.write(json.dumps({"argv": sys.argv, "cwd": os.getcwd()}) + "\\n")
"""


def px(twips):
    return (twips + 7) // 15


class Launcher(DesktopTestCase):
    artifacts = "launcher"

    # A portable copy keeps its list beside itself; an installed one, in the user's folder.
    portable = False

    def setUp(self):
        super().setUp()
        self.program = self.start_program(self.portable)
        self.program.wait_for_bar()
        self.record = os.path.join(self.desktop.root, "record-%s.jsonl" % self._testMethodName)
        self.pwned_before = self.pwned_files()

    # -- helpers ---------------------------------------------------------------------------

    def recorder_at(self, *parts):
        """A small program at root/parts that writes down how it was started."""
        path = os.path.join(self.desktop.root, *parts)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(RECORDER % (sys.executable, self.record))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
        return path

    def pwned_files(self):
        found = {p for p in ("/pwned", os.path.join(os.getcwd(), "pwned")) if os.path.exists(p)}
        for folder, _, files in os.walk(self.desktop.root):
            found.update(os.path.join(folder, f) for f in files if f == "pwned")
        return found

    def panel(self):
        panel = self.program.form("Form5")
        if panel is not None:
            self.assertEqual(panel.size, PANEL_SIZE)
        return panel

    def active_window(self):
        out = self.desktop.run(["xdotool", "getactivewindow"]).strip()
        return hex(int(out)) if out.isdigit() else None

    def dialog(self):
        dialog = self.program.form("Form6")
        if dialog is not None:
            self.assertEqual(dialog.size, DIALOG_SIZE)
        return dialog

    def open_launcher(self):
        """Through the tray icon's menu, as a user would without the bar."""
        icon = wait_until(self.program.tray_icon, message="the tray icon")
        self.desktop.mousemove(*icon.centre)
        self.desktop.click(1)
        wait_until(self.program.menu, timeout=5, message="the resident menu")
        # 表示 (a sub-menu), then ランチャー.
        self.desktop.key("Down", "Down", "Return")
        return wait_until(self.panel, timeout=5, message="the launcher panel")

    @staticmethod
    def title_point(panel, n):
        return panel.x + px(310) + 20, panel.y + px(120 + 280 * n) + 8

    @staticmethod
    def icon_box(panel, n):
        x, y = panel.x + px(50), panel.y + px(120 + 280 * n)
        return x, y, x + 15, y + 15

    def wait_painted(self, panel, n):
        """A shot once row n shows its title and its icon."""

        def painted():
            shot = self.desktop.screenshot()
            x, y = self.title_point(panel, n)
            title = shot.count((x - 20, y - 8, x + 60, y + 7), is_dark)
            icon = shot.count(self.icon_box(panel, n), lambda rgb: rgb != GREY)
            return shot if title > 5 and icon > 10 else None

        return wait_until(painted, timeout=5, message="row %d with its title and icon" % n)

    def register(self, n, title, path):
        panel = self.panel() or self.open_launcher()
        self.desktop.mousemove(*self.title_point(panel, n))
        self.desktop.click(3)
        dialog = wait_until(self.dialog, timeout=5, message="the registration dialog")
        wait_until(
            lambda: self.active_window() == dialog.id, timeout=5, message="the dialog to take keys"
        )
        # The caret starts in the title; Tab goes on to the path.
        self.desktop.type(title)
        self.desktop.key("Tab")
        self.desktop.type(path)
        self.screenshot("typed")
        self.desktop.mousemove(dialog.x + px(3720 + 2175 // 2), dialog.y + px(1440 + 375 // 2))
        self.desktop.click(1)

        def confirmation():
            for w in self.program.windows():
                if w.name == "Tenmado" and (w.x, w.y) != (0, 0):
                    return w
            return None

        wait_until(confirmation, timeout=5, message="the confirmation box")
        self.screenshot("confirmation")
        self.desktop.key("Return")
        wait_until(lambda: not self.dialog(), timeout=5, message="the dialog to close")
        return wait_until(self.panel, timeout=5, message="the panel shown again")

    def launch(self, panel, n):
        self.desktop.mousemove(*self.title_point(panel, n))
        self.desktop.click(1)
        wait_until(lambda: not self.panel(), timeout=5, message="the panel to hide")

        def recorded():
            if not os.path.exists(self.record):
                return None
            with open(self.record) as f:
                lines = f.read().splitlines()
            return [json.loads(line) for line in lines] if lines else None

        return wait_until(recorded, timeout=10, message="the started program's record")

    def assert_started_exactly(self, runs, path):
        self.assertEqual(runs, [{"argv": [path], "cwd": "/"}])
        self.assertEqual(self.pwned_files(), self.pwned_before)

    # -- tests -----------------------------------------------------------------------------

    def shown_then_started(self, panel, row, path, picture):
        """The row is painted (kept as a picture), and a click on it starts exactly `path`."""
        shot = self.wait_painted(panel, row)
        shot.crop((0, 0, panel.x + panel.width + 10, panel.y + panel.height + 10)).save_as(
            self.artifacts, picture
        )
        runs = self.launch(panel, row)
        log("  started %r in %r" % (runs[0]["argv"], runs[0]["cwd"]))
        self.assert_started_exactly(runs, path)

    def test_registered_entry_is_saved_shown_and_started(self):
        path = self.recorder_at(META_FOLDER, META_NAME)
        title = "Meta ;$(x) 'q' \"d\""
        panel = self.register(0, title, path)

        with open(self.program.ini_path(), "rb") as f:
            saved = f.read()
        expected = b"[EXE]\r\nTitle0=%s\r\nEXE_N0=%s\r\n" % (title.encode(), path.encode())
        self.assertEqual(saved, expected)
        elsewhere = os.path.join(self.program.folder, "MadoList.ini")
        if self.portable:
            elsewhere = os.path.join(self.program.config_home, "tenmado")
        self.assertFalse(os.path.exists(elsewhere), "a list was written to %s too" % elsewhere)

        self.shown_then_started(panel, 0, path, "registered")

    def test_entry_edited_in_the_file_is_shown_and_started(self):
        path = self.recorder_at(JAPANESE_FOLDER, JAPANESE_NAME)
        panel = self.open_launcher()
        # Typed by hand into the file while the program runs; the next showing reads it.
        entry = "[EXE]\r\nTitle3=日本語の項目\r\nEXE_N3=" + path + "\r\n"
        os.makedirs(os.path.dirname(self.program.ini_path()), exist_ok=True)
        with open(self.program.ini_path(), "wb") as f:
            f.write(entry.encode("cp932"))
        self.desktop.mousemove(*self.title_point(panel, 25))
        self.desktop.click(1)
        wait_until(lambda: not self.panel(), timeout=5, message="Cancel to hide the panel")
        panel = self.open_launcher()

        self.shown_then_started(panel, 3, path, "japanese")


class PortableLauncher(Launcher):
    """A copy with a list beside it: registering saves there, and only there."""

    portable = True
    # Reading a list edited by hand does not depend on where it lies.
    test_entry_edited_in_the_file_is_shown_and_started = None
