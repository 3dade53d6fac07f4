"""The launcher as a user has it: register an entry through the real dialog, see it on the
panel, and start it with a click; paths full of shell syntax and Japanese start exactly that
file."""

import json
import os
import stat
import sys

from desktop import DesktopTestCase, Tenmado, assert_never, is_blue, is_dark, log, wait_until

PANEL_SIZE = (113, 493)
# The middle of the bar's "ファイル" title.
FILE_TITLE = (64, 8)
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
        self.program.open_menu_from_icon()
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

    def test_a_list_that_links_nowhere_is_left_and_the_save_goes_to_the_users_own(self):
        beside = os.path.join(self.program.folder, "MadoList.ini")
        if os.path.exists(beside):
            os.unlink(beside)
        nowhere = os.path.join(self.desktop.root, "unplugged", "MadoList.ini")
        os.symlink(nowhere, beside)
        path = self.recorder_at(META_FOLDER, META_NAME)
        # The confirmation box, which says where the list went and why, is shown on the way.
        panel = self.register(0, "Meta", path)
        own = os.path.join(self.program.config_home, "tenmado", "MadoList.ini")
        with open(own, "rb") as f:
            self.assertEqual(f.read(), b"[EXE]\r\nTitle0=Meta\r\nEXE_N0=%s\r\n" % path.encode())
        self.assertEqual(os.readlink(beside), nowhere)
        self.assertFalse(os.path.lexists(nowhere))
        self.shown_then_started(panel, 0, path, "registered-beside-a-broken-link")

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

    def write_entries(self, entries):
        text = "[EXE]\r\n" + "".join(
            "Title%d=%s\r\nEXE_N%d=%s\r\n" % (n, title, n, path) for n, title, path in entries
        )
        os.makedirs(os.path.dirname(self.program.ini_path()), exist_ok=True)
        with open(self.program.ini_path(), "wb") as f:
            f.write(text.encode("cp932"))

    def panel_crop(self, panel, shot):
        return shot.region((panel.x, panel.y, panel.x + panel.width - 1, panel.y + panel.height - 1))

    def test_keys_drive_the_launcher_with_the_pointers_pictures(self):
        path = self.recorder_at("keys", "started.py")
        self.write_entries([(0, "キー", path), (2, "Two", path)])
        # By the pointer first: the row's frame and blue title, with the panel opened from the
        # tray menu.
        panel = self.open_launcher()
        self.wait_painted(panel, 0)
        pictures = {}
        for row in (0, 2, 25):
            self.desktop.mousemove(*self.title_point(panel, row))
            pictures[row] = self.desktop.wait_for_shot(
                lambda s: s.count(
                    (panel.x + 3, panel.y + (120 + 280 * row) // 15 - 3, panel.x + 110,
                     panel.y + (120 + 280 * row) // 15 + 18), is_blue) > 5,
                timeout=5, message="row %d pointed" % row)
        self.desktop.mousemove(panel.x + 200, panel.y + 200)
        self.desktop.mousemove(*self.title_point(panel, 25))
        self.desktop.click(1)
        wait_until(lambda: not self.panel(), timeout=5, message="Cancel to hide the panel")
        self.desktop.mousemove(self.desktop.width - 200, self.desktop.height // 2)

        # Then by the keys alone, the panel shown by the command a key binding runs.
        self.assertEqual(self.program.again("--launcher")[0], 0)
        panel = wait_until(self.panel, timeout=5, message="the launcher by command")
        wait_until(lambda: self.desktop.focused_window() == panel.id, timeout=5,
                   message="the keys")
        self.wait_painted(panel, 0)
        for keys, row in ((["Down"], 0), (["Down", "Down"], 2), (["End"], 25), (["Home"], 0)):
            self.desktop.key(*keys)
            expected = self.panel_crop(panel, pictures[row])
            try:
                self.desktop.wait_for_shot(
                    lambda s: self.panel_crop(panel, s) == expected,
                    timeout=5,
                    message="row %d drawn as the pointer draws it" % row,
                )
            except AssertionError:
                pictures[row].save_as(self.artifacts, "pointer-row%d" % row)
                self.screenshot("keys-row%d" % row)
                raise
        self.screenshot("keys-row0")
        self.desktop.key("Down", "Down", "shift+F10")
        wait_until(self.dialog, timeout=5, message="Shift+F10 to open the registration")
        # The registration opened for row 2, the row the keys pointed at; Cancel closes it.
        self.assertEqual(self.marked_row_colour(), "white")
        dialog = self.dialog()
        self.desktop.mousemove(dialog.x + px(1200 + 2415 // 2), dialog.y + px(1440 + 375 // 2))
        self.desktop.click(1)
        wait_until(lambda: not self.dialog(), timeout=5, message="the dialog to close")

        self.assertEqual(self.program.again("--launcher")[0], 0)
        self.assertEqual(self.program.again("--launcher")[0], 0)
        panel = wait_until(self.panel, timeout=5, message="the launcher by command again")
        wait_until(lambda: self.desktop.focused_window() == panel.id, timeout=5,
                   message="the keys")
        # Still framed where the keys left it, row 2; Up twice leads to row 0.
        self.desktop.key("Up", "Up", "Return")
        wait_until(lambda: not self.panel(), timeout=5, message="Return to start and hide")
        wait_until(lambda: os.path.exists(self.record), timeout=10, message="the started record")

        self.assertEqual(self.program.again("--launcher")[0], 0)
        wait_until(self.panel, timeout=5, message="the launcher once more")
        self.desktop.key("Escape")
        wait_until(lambda: not self.panel(), timeout=5, message="Escape to hide the panel")

    def test_the_keyboard_goes_back_to_the_window_that_had_it(self):
        process = self.desktop.spawn(
            ["xmessage", "-name", "typing-here", "-geometry", "300x100+400+400", "typing here"],
            log_name="xmessage")
        self.addCleanup(self.desktop.end, process)
        other = wait_until(
            lambda: self.desktop.search("--onlyvisible", "--classname", "typing-here"),
            message="the other window")[0]
        self.desktop.xdotool("windowactivate", other)
        wait_until(lambda: self.desktop.focused_window() == other, timeout=5,
                   message="the other's keys")
        # Hidden by a key, or by the command a second time, as the bar's title toggles it.
        for hide in ("Escape", "--launcher"):
            self.assertEqual(self.program.again("--launcher")[0], 0)
            panel = wait_until(self.panel, timeout=5, message="the launcher by command")
            wait_until(lambda: self.desktop.focused_window() == panel.id, timeout=5,
                       message="the keys")
            if hide == "Escape":
                self.desktop.key("Escape")
            else:
                self.assertEqual(self.program.again("--launcher")[0], 0)
            wait_until(lambda: not self.panel(), timeout=5, message="%s to hide it" % hide)
            wait_until(lambda: self.desktop.focused_window() == other, timeout=5,
                       message="the keys back with the other window after %s" % hide)

    def marked_row_colour(self):
        """The colour of row 2's title: white while it is marked for registration."""
        panel = self.panel()
        x, y = self.title_point(panel, 2)
        shot = self.desktop.screenshot()
        box = (x - 20, y - 8, x + 40, y + 7)
        white = shot.count(box, lambda rgb: min(rgb) >= 240)
        dark = shot.count(box, is_dark)
        return "white" if white > 5 and dark == 0 else "other"

    def stop_box(self):
        for w in self.program.windows():
            if w.name == "Tenmado" and (w.x, w.y) != (0, 0):
                return w
        return None

    def test_an_entry_that_cannot_open_says_so_in_a_stop_box(self):
        plain = os.path.join(self.desktop.root, "plain.unknown-kind")
        with open(plain, "wb") as f:
            f.write(b"\x00\x01\x02 nothing opens this")
        locked = self.recorder_at("locked", "locked.py")
        os.chmod(locked, 0o600)
        self.write_entries([(0, "消えた", "/nonexistent/tool"), (1, "データ", plain),
                            (2, "メール", "mailto:someone@example.com"), (3, "鍵", locked)])
        panel = self.open_launcher()
        for row, name in ((0, "missing"), (1, "no-application"), (2, "no-mail-program"),
                          (3, "not-runnable")):
            with self.subTest(entry=name):
                panel = self.panel() or self.open_launcher()
                self.desktop.mousemove(*self.title_point(panel, row))
                self.desktop.click(1)
                box = wait_until(self.stop_box, timeout=5, message="the stop box")
                self.assertIsNone(self.panel())
                self.screenshot("stop-box-" + name)
                log("  %s: box %dx%d" % (name, box.width, box.height))
                self.desktop.key("Return")
                wait_until(lambda: not self.stop_box(), timeout=5, message="the box to close")

    def open_from_file_title(self):
        """By a click on "ファイル" on the bar."""
        self.desktop.mousemove(*FILE_TITLE)
        self.desktop.click(1)
        return wait_until(self.panel, timeout=5, message="the launcher from ファイル")

    def box_for_row_0(self, panel):
        self.desktop.mousemove(*self.title_point(panel, 0))
        self.desktop.click(1)
        box = wait_until(self.stop_box, timeout=5, message="the stop box")
        assert_never(lambda: not self.stop_box(), 1.0, "the stop box closed by itself")
        return box

    def test_a_key_held_down_opens_and_closes_nothing_by_itself(self):
        """Return sent to a box by XSendEvent (xdotool key --window), as scripts and remote
        tools send keys, can leave the server holding Return down: the box goes at the press,
        and the release, sent to a window no longer there, never comes. A real key held down
        does the same. Its repeats neither start the launcher's rows nor close the boxes that
        follow, so the launcher still opens from ファイル and its boxes stay to be read."""
        self.write_entries([(0, "消えた", "/nonexistent/tool")])
        self.addCleanup(self.desktop.run, ["xdotool", "keyup", "Return"])
        for held in ("by sent keys", "by a real key"):
            with self.subTest(held=held):
                if held == "by sent keys":
                    for _ in range(2):
                        box = self.box_for_row_0(self.open_from_file_title())
                        self.desktop.run(["xdotool", "key", "--window", str(int(box.id, 16)),
                                          "Return"])
                        try:
                            wait_until(lambda: not self.stop_box(), timeout=2,
                                       message="the box to close")
                        except AssertionError:
                            # The send before left Return held, and this press came as one
                            # of its repeats.
                            self.desktop.xdotool("keyup", "Return")
                            self.desktop.key("Return")
                            wait_until(lambda: not self.stop_box(), timeout=5,
                                       message="Return to close the box")
                else:
                    self.desktop.xdotool("keydown", "Return")
                panel = self.open_from_file_title()
                assert_never(lambda: not self.panel(), 1.0, "the launcher hid by itself")
                self.box_for_row_0(panel)
                self.screenshot("stop-box-return-held-" + held.replace(" ", "-"))
                self.desktop.xdotool("keyup", "Return")
                self.desktop.key("Return")
                wait_until(lambda: not self.stop_box(), timeout=5, message="Return to close it")
        self.assertTrue(self.program.is_alive())

    def test_without_gio_nothing_opens_and_a_stop_box_says_so(self):
        """GIO is loaded on first use; found broken, or without its functions, the program
        goes on without it: no icons, nothing started, a stop box for each click, and one line
        on standard error."""
        with open("/proc/%d/maps" % self.program.pid) as f:
            glib = next(line.split()[-1] for line in f if "/libglib-2.0.so" in line)
        libraries = {}
        for case in ("broken", "foreign"):
            libraries[case] = os.path.join(self.desktop.root, "libgio-" + case)
            os.makedirs(libraries[case], exist_ok=True)
        # Not a library at all; a library, found first, with none of GIO's functions.
        open(os.path.join(libraries["broken"], "libgio-2.0.so.0"), "wb").close()
        os.symlink(glib, os.path.join(libraries["foreign"], "libgio-2.0.so.0"))
        said = "files, programs and addresses cannot be opened"
        program = self.recorder_at("without-gio", "started.py")
        for case, folder in libraries.items():
            with self.subTest(libgio=case):
                said_before = self.program.output().count(said)
                self.program.stop()
                self.program = Tenmado(self.desktop)
                self.addCleanup(self.program.stop)
                self.program.env["LD_LIBRARY_PATH"] = folder
                self.write_entries([(0, "プログラム", program),
                                    (1, "メール", "mailto:someone@example.com")])
                self.program.start().wait_for_bar()
                panel = self.open_launcher()

                def titled():
                    shot = self.desktop.screenshot()
                    x, y = self.title_point(panel, 0)
                    return shot if shot.count((x - 20, y - 8, x + 60, y + 7), is_dark) > 5 else None

                shot = wait_until(titled, timeout=5, message="row 0 with its title")
                self.assertEqual(shot.count(self.icon_box(panel, 0), lambda rgb: rgb != GREY), 0)
                for row in (0, 1):
                    panel = self.panel() or self.open_launcher()
                    self.desktop.mousemove(*self.title_point(panel, row))
                    self.desktop.click(1)
                    wait_until(self.stop_box, timeout=5, message="the stop box")
                    self.screenshot("stop-box-without-gio-%s-%d" % (case, row))
                    self.desktop.key("Return")
                    wait_until(lambda: not self.stop_box(), timeout=5, message="the box to close")
                self.assertTrue(self.program.is_alive())
                self.assertFalse(os.path.exists(self.record))
                self.assertEqual(self.program.output().count(said), said_before + 1)

    def test_a_cut_title_shows_whole_in_a_tip(self):
        self.write_entries([(0, "A rather long launcher title", sys.executable),
                            (1, "Short", sys.executable)])
        panel = self.open_launcher()
        self.wait_painted(panel, 0)
        self.desktop.mousemove(*self.title_point(panel, 1))
        self.desktop.mousemove(self.title_point(panel, 1)[0] + 1, self.title_point(panel, 1)[1])
        assert_never(self.program.tooltip, 1.5, "a tip on a title that fits")
        for shift in range(4):
            self.desktop.mousemove(self.title_point(panel, 0)[0] + shift, self.title_point(panel, 0)[1])
            try:
                tip = wait_until(self.program.tooltip, timeout=2, message="the tip")
                break
            except AssertionError:
                if shift == 3:
                    raise
        self.screenshot("cut-title-tip")
        # Beside the row, wide enough for the whole title.
        self.assertLess(abs(tip.y - (panel.y + px(120))), 60, tip)
        self.assertGreater(tip.width, px(1305))

class PortableLauncher(Launcher):
    """A copy with a list beside it: registering saves there, and only there."""

    portable = True
    # Reading a list edited by hand does not depend on where it lies.
    test_entry_edited_in_the_file_is_shown_and_started = None
    # Nor do the keys, the stop box and the tip.
    test_keys_drive_the_launcher_with_the_pointers_pictures = None
    test_an_entry_that_cannot_open_says_so_in_a_stop_box = None
    test_a_cut_title_shows_whole_in_a_tip = None
    test_a_key_held_down_opens_and_closes_nothing_by_itself = None
    test_without_gio_nothing_opens_and_a_stop_box_says_so = None
