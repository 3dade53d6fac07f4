"""Lists brought from Windows: entries with drive-letter paths start their programs through
Wine, open their documents with the Linux handler, show the programs' own icons, and say
plainly why where Wine or a drive is missing.  Wine's own prefix lives in the test's folder."""

import json
import os
import shutil
import struct
import subprocess
import sys

import test_bar
import test_launcher
from desktop import DesktopTestCase, Tenmado, assert_never, is_dark, log, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
RED = (255, 0, 0)
BLUE = (0, 0, 255)

RECORDER = """#!%s
import json, os, sys
with open(%r, "a") as f:
    f.write(json.dumps({"argv": sys.argv, "cwd": os.getcwd()}) + "\\n")
"""


def icon_file(rgb):
    """An icon file with one colour at 16 and 32 pixels, 32 bits a pixel."""
    pictures = []
    for side in (16, 32):
        header = struct.pack("<IiiHHIIiiII", 40, side, side * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        pixels = bytes((rgb[2], rgb[1], rgb[0], 255)) * side * side
        mask = b"\0" * (((side + 31) // 32) * 4 * side)
        pictures.append((side, header + pixels + mask))
    out = struct.pack("<HHH", 0, 1, len(pictures))
    offset = 6 + 16 * len(pictures)
    for side, data in pictures:
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in pictures)


def shortcut_to(target, icon=None, index=0, folder=None, arguments=None):
    """A Windows shortcut whose link information names `target` (CP932) as its local path, and
    where given the folder and arguments it gives its target and its own icon setting (the
    `index`th icon of the file `icon`), all in UTF-16."""
    clsid = bytes.fromhex("0114020000000000c000000000000046")
    flags = 0x2 | (0x10 if folder else 0) | (0x20 if arguments else 0) | (0x40 if icon else 0)
    header = struct.pack("<I", 0x4C) + clsid + struct.pack("<I", flags | 0x80)
    header += b"\0" * (0x38 - len(header)) + struct.pack("<i", index)
    header += b"\0" * (0x4C - len(header))
    base = target.encode("cp932") + b"\0"
    volume = struct.pack("<IIII", 0x11, 3, 0, 0x10) + b"\0"
    body = volume + base + b"\0"
    local = 0x1C + len(volume)
    suffix = local + len(base)
    info = struct.pack("<IIIIIII", 0x1C + len(body), 0x1C, 1, 0x1C, local, 0, suffix) + body
    strings = b"".join(struct.pack("<H", len(text)) + text.encode("utf-16-le")
                       for text in (folder, arguments, icon) if text)
    return header + info + strings


def executable(path, text):
    """Writes a program of the test's own at `path`, its folder made where missing."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(text, bytes) else "w") as f:
        f.write(text)
    os.chmod(path, 0o755)
    return path


def which(name, path=None):
    return shutil.which(name, path=path)


class WineEntries(DesktopTestCase):
    artifacts = "wine"

    def setUp(self):
        super().setUp()
        self.root = os.path.join(self.desktop.root, self._testMethodName)
        os.makedirs(self.root)
        self.record = os.path.join(self.root, "record.jsonl")

    # -- helpers ---------------------------------------------------------------------------

    def drive_prefix(self, drives):
        """A prefix holding only its drives' links, as Wine writes them: {"c": folder}."""
        prefix = os.path.join(self.root, "prefix")
        os.makedirs(os.path.join(prefix, "dosdevices"))
        for letter, folder in drives.items():
            os.makedirs(folder, exist_ok=True)
            os.symlink(folder, os.path.join(prefix, "dosdevices", letter + ":"))
        return prefix

    def wine_prefix(self):
        """A prefix Wine made itself, in the test's folder; skips where Wine cannot make one."""
        if not which("wine") or not which("wineboot") or not which("wineserver"):
            self.skipTest("Wine is not installed (Debian: wine)")
        prefix = os.path.join(self.root, "wine")
        env = dict(self.desktop.env, WINEPREFIX=prefix, WINEDEBUG="-all")
        env.pop("DISPLAY", None)
        self.addCleanup(self.end_wine, env)
        try:
            boot = subprocess.run(["wineboot", "-i"], env=env, cwd=self.root,
                                  stdin=subprocess.DEVNULL, capture_output=True, timeout=240)
        except subprocess.TimeoutExpired:
            self.skipTest("wineboot took over 240 s to make a prefix")
        if not os.path.isdir(os.path.join(prefix, "dosdevices", "c:")):
            self.skipTest("Wine made no prefix here: %s" % boot.stderr.decode(errors="replace")[-300:])
        return prefix

    @staticmethod
    def end_wine(env):
        # The prefix's own server only: it outlives its last program by a few seconds.
        for args in (["wineserver", "-k"], ["wineserver", "-w"]):
            subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=60)

    def build_marker(self, folder, name="MARKER.EXE", icons=(RED,)):
        """marker.exe with a red icon in its resources, built from windows/marker.c; or under
        another name, with icon groups 1, 2, ... of other colours."""
        gcc, windres = "x86_64-w64-mingw32-gcc", "x86_64-w64-mingw32-windres"
        if not which(gcc) or not which(windres):
            self.skipTest("no Windows compiler (Debian: gcc-mingw-w64-x86-64)")
        work = os.path.join(self.root, "build")
        os.makedirs(work, exist_ok=True)
        lines = []
        for number, rgb in enumerate(icons, 1):
            with open(os.path.join(work, "icon%d.ico" % number), "wb") as f:
                f.write(icon_file(rgb))
            lines.append('%d ICON "icon%d.ico"\n' % (number, number))
        with open(os.path.join(work, "marker.rc"), "w") as f:
            f.write("".join(lines))
        subprocess.run([windres, "marker.rc", "-O", "coff", "-o", "marker.res"], cwd=work,
                       check=True, timeout=60)
        exe = os.path.join(folder, name)
        os.makedirs(folder, exist_ok=True)
        subprocess.run([gcc, "-O2", "-o", exe, os.path.join(HERE, "windows", "marker.c"),
                        os.path.join(work, "marker.res")], check=True, timeout=120)
        return exe

    def start_with(self, entries, prefix, path=None, default_for=None):
        """The program with `entries`, Wine's prefix `prefix` and, where given, its own PATH
        and default applications ({"text/plain": "x.desktop"})."""
        self.program = Tenmado(self.desktop)
        if default_for:
            with open(os.path.join(self.program.config_home, "mimeapps.list"), "w") as f:
                f.write("[Default Applications]\n" +
                        "".join("%s=%s\n" % kind for kind in default_for.items()))
        self.addCleanup(self.program.stop)
        self.program.env["WINEPREFIX"] = prefix
        if path is not None:
            self.program.env["PATH"] = path
        test_launcher.Launcher.write_entries(self, entries)
        with open(self.program.ini_path(), "rb") as f:
            self.list_bytes = f.read()
        self.program.start().wait_for_bar()
        return test_launcher.Launcher.open_launcher(self)

    def panel(self):
        return test_launcher.Launcher.panel(self)

    def click_row(self, panel, row):
        self.desktop.mousemove(*test_launcher.Launcher.title_point(panel, row))
        self.desktop.click(1)
        wait_until(lambda: not self.panel(), timeout=5, message="the panel to hide")

    def stop_box(self):
        return test_launcher.Launcher.stop_box(self)

    def recording_handler(self, kind, field):
        """The name of a desktop entry that opens `kind` by writing down how it was started,
        `field` being how it takes the file (%f, %u)."""
        name = "tenmado-wine-%s.desktop" % kind.replace("/", "-")
        handler = executable(os.path.join(self.root, name + ".py"),
                             RECORDER % (sys.executable, self.record))
        entry = os.path.join(self.desktop.env["XDG_DATA_HOME"], "applications", name)
        os.makedirs(os.path.dirname(entry), exist_ok=True)
        with open(entry, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %s\n"
                    "MimeType=%s;\n" % (handler, field, kind))
        self.addCleanup(os.remove, entry)
        return name

    def assert_list_untouched(self):
        with open(self.program.ini_path(), "rb") as f:
            self.assertEqual(f.read(), self.list_bytes)

    def red_in_row(self, shot, panel, row):
        box = test_launcher.Launcher.icon_box(panel, row)
        return shot.count(box, lambda rgb: rgb[0] > 200 and rgb[1] < 60 and rgb[2] < 60)

    # -- tests -----------------------------------------------------------------------------

    def test_windows_program_shows_its_icon_and_starts_from_a_drive_letter_entry(self):
        prefix = self.wine_prefix()
        self.build_marker(os.path.join(prefix, "drive_c", "Tools"))
        links = os.path.join(prefix, "drive_c", "Links")
        os.makedirs(links)
        with open(os.path.join(links, "Marker.lnk"), "wb") as f:
            f.write(shortcut_to("C:\\Tools\\MARKER.EXE"))
        marker = os.path.join(prefix, "drive_c", "Tools", "marker.txt")
        panel = self.start_with([(0, "マーカー", "c:\\TOOLS\\marker.exe"),
                                 (1, "ショートカット", "C:/links/marker.lnk")], prefix)

        # The program's own red icon, on its row and on its shortcut's.
        shot = wait_until(
            lambda: (lambda s: s if all(self.red_in_row(s, panel, r) > 150 for r in (0, 1))
                     else None)(self.desktop.screenshot()),
            timeout=10, message="the program's own icon on rows 0 and 1")
        shot.crop((0, 0, panel.x + panel.width + 10, panel.y + panel.height + 10)).save_as(
            self.artifacts, "own-icons")

        self.click_row(panel, 0)
        # The file may be there before marker.exe has written its line.
        folder = wait_until(lambda: self.whole_line(marker), timeout=90,
                            message="marker.exe to run").strip()
        log("  marker.exe ran in %s" % folder)
        self.assertEqual(folder.upper(), "C:\\")
        self.assertIsNone(self.stop_box())

        os.remove(marker)
        panel = test_launcher.Launcher.open_launcher(self)
        self.click_row(panel, 1)
        wait_until(lambda: os.path.exists(marker), timeout=90, message="the shortcut to run")
        self.assert_list_untouched()

    def test_hostile_shortcuts_and_a_hanging_icon_tool_leave_the_bar_answering(self):
        drive = os.path.join(self.root, "drive c")
        prefix = self.drive_prefix({"c": drive})
        links = os.path.join(drive, "Links")
        os.makedirs(links)
        os.mkfifo(os.path.join(links, "menu.lnk"))
        os.symlink("/dev/zero", os.path.join(links, "zero.lnk"))
        tools = os.path.join(drive, "Tools")
        os.makedirs(tools)
        for name in ("one.exe", "two.exe"):
            with open(os.path.join(tools, name), "wb") as f:
                f.write(b"MZ")
        # An icon tool that never answers, first on PATH; it notes each start.
        fake_bin = os.path.join(self.root, "hanging bin")
        started = os.path.join(self.root, "tool-pids")
        executable(os.path.join(fake_bin, "wrestool"),
                   "#!/bin/sh\necho $$ >> '%s'\nexec sleep 600\n" % started)
        panel = self.start_with([(0, "メニュー", "C:\\Links\\menu.lnk"),
                                 (1, "ゼロ", "C:\\Links\\zero.lnk"),
                                 (2, "一", "C:\\Tools\\one.exe"),
                                 (3, "二", "C:\\Tools\\two.exe")], prefix,
                                path=fake_bin + os.pathsep + self.desktop.env["PATH"])
        wait_until(lambda: os.path.exists(started), timeout=10, message="the icon tool to start")
        # While the tool hangs, the bar still answers the pointer and the panel its rows.
        self.desktop.mousemove(226, 8)
        shot = self.desktop.wait_for_shot(lambda s: "help" in test_bar.lit_titles(s), timeout=5,
                                          message="the bar's highlight while the tool hangs")
        shot.save_as(self.artifacts, "hover-while-the-tool-hangs")
        for row in range(4):
            self.assertGreater(shot.count(self.title_box(panel, row), is_dark), 5)
        # Shown again, the panel reads its entries afresh and asks for their icons again.
        self.desktop.key("Escape")
        wait_until(lambda: not self.panel(), timeout=5, message="the panel to hide")
        test_launcher.Launcher.open_launcher(self)
        # Each hanging tool is stopped and the rows after it looked at in their turn.
        wait_until(lambda: self.tool_starts(started) >= 2, timeout=30,
                   message="the second program's icon tool")
        wait_until(lambda: not any(os.path.exists("/proc/%d" % pid)
                                   for pid in self.tool_pids(started)), timeout=30,
                   message="the hanging icon tools to be stopped")
        self.assertTrue(self.program.is_alive())
        self.assert_list_untouched()

    def test_shortcut_icons_follow_their_targets_and_own_settings_and_a_failed_tool_is_not_kept(
            self):
        drive = os.path.join(self.root, "drive c")
        prefix = self.drive_prefix({"c": drive})
        marker = self.build_marker(os.path.join(drive, "Tools"))
        os.makedirs(os.path.join(drive, "Icons"))
        with open(os.path.join(drive, "Icons", "blue.ico"), "wb") as f:
            f.write(icon_file(BLUE))
        links = os.path.join(drive, "Links")
        os.makedirs(links)
        with open(os.path.join(links, "later.lnk"), "wb") as f:
            f.write(shortcut_to("C:\\Tools\\LATER.EXE"))
        with open(os.path.join(links, "own.lnk"), "wb") as f:
            f.write(shortcut_to("C:\\Tools\\MARKER.EXE", icon="C:\\Icons\\blue.ico"))
        # Icons of a program's resources: the second, and the one numbered 2.
        self.build_marker(os.path.join(drive, "Icons"), "ICONS.EXE", (RED, BLUE))
        for name, index in (("second.lnk", 1), ("numbered.lnk", -2)):
            with open(os.path.join(links, name), "wb") as f:
                f.write(shortcut_to("C:\\Tools\\MARKER.EXE", icon="C:\\Icons\\ICONS.EXE",
                                    index=index))
        # The icon tool times out at first; the real one is found once the fake is gone.
        fake_bin = os.path.join(self.root, "hanging bin")
        started = os.path.join(self.root, "tool-pids")
        fake = executable(os.path.join(fake_bin, "wrestool"),
                          "#!/bin/sh\necho $$ >> '%s'\nexec sleep 600\n" % started)
        if not which("wrestool"):
            self.skipTest("no icon tool (Debian: icoutils)")
        panel = self.start_with([(0, "後から", "C:\\Links\\later.lnk"),
                                 (1, "自前", "C:\\Links\\own.lnk"),
                                 (2, "マーカー", "C:\\Tools\\MARKER.EXE"),
                                 (3, "二番目", "C:\\Links\\second.lnk"),
                                 (4, "番号", "C:\\Links\\numbered.lnk")], prefix,
                                path=fake_bin + os.pathsep + self.desktop.env["PATH"])
        wait_until(lambda: os.path.exists(started), timeout=10, message="the icon tool to start")
        wait_until(lambda: len(self.tool_pids(started)) >= 3 and not any(
            os.path.exists("/proc/%d" % pid) for pid in self.tool_pids(started)), timeout=60,
                   message="the hanging icon tools to be stopped")
        # The shortcut's own icon, not its target's; the others generic for now.
        shot = wait_until(
            lambda: (lambda s: s if self.blue_in_row(s, panel, 1) > 150 else None)(
                self.desktop.screenshot()),
            timeout=10, message="the shortcut's own blue icon on row 1")
        self.screenshot("before")
        for row in (0, 2):
            self.assertLess(self.red_in_row(shot, panel, row), 20)

        os.remove(fake)
        shutil.copy(marker, os.path.join(drive, "Tools", "LATER.EXE"))
        self.desktop.key("Escape")
        wait_until(lambda: not self.panel(), timeout=5, message="the panel to hide")
        panel = test_launcher.Launcher.open_launcher(self)
        # The target installed later, and the program whose tool failed, show their own icons.
        shot = wait_until(
            lambda: (lambda s: s if all(self.red_in_row(s, panel, r) > 150 for r in (0, 2))
                     else None)(self.desktop.screenshot()),
            timeout=30, message="the programs' own red icons on rows 0 and 2")
        self.screenshot("after")
        for row in (1, 3, 4):
            self.assertGreater(self.blue_in_row(shot, panel, row), 150)
        self.assert_list_untouched()

    def blue_in_row(self, shot, panel, row):
        box = test_launcher.Launcher.icon_box(panel, row)
        return shot.count(box, lambda rgb: rgb[2] > 200 and rgb[0] < 60 and rgb[1] < 60)

    @staticmethod
    def title_box(panel, row):
        x, y = test_launcher.Launcher.title_point(panel, row)
        return x - 20, y - 8, x + 60, y + 7

    @staticmethod
    def tool_pids(path):
        with open(path) as f:
            return [int(line) for line in f if line.strip()]

    def tool_starts(self, path):
        return len(self.tool_pids(path))

    @staticmethod
    def whole_line(path):
        """The file's first line once it is whole, else None."""
        try:
            with open(path) as f:
                line = f.readline()
        except FileNotFoundError:
            return None
        return line if line.endswith("\n") else None

    def test_document_on_a_mapped_drive_opens_in_its_linux_handler(self):
        drive = os.path.join(self.root, "drive d")
        prefix = self.drive_prefix({"d": drive})
        os.makedirs(os.path.join(drive, "文書"))
        document = os.path.join(drive, "文書", "予定.txt")
        with open(document, "w") as f:
            f.write("plain words\n")
        entry = self.recording_handler("text/plain", "%f")
        # Spelt as a list from Windows may spell it: another case, a trailing dot, CP932.
        panel = self.start_with([(0, "予定", "D:\\文書\\予定.TXT.")], prefix,
                                default_for={"text/plain": entry})
        self.click_row(panel, 0)
        # The handler may still be writing its line when the file appears.
        line = wait_until(lambda: self.whole_line(self.record), timeout=10,
                          message="the handler's record")
        run = json.loads(line)
        self.assertEqual(run["argv"][1:], [os.path.realpath(document)])
        self.assertIsNone(self.stop_box())
        self.assert_list_untouched()

    def test_stop_boxes_without_wine_and_for_an_unmapped_letter(self):
        prefix = self.drive_prefix({"c": os.path.join(self.root, "drive c")})
        program = os.path.join(self.root, "drive c", "Tools", "marker.exe")
        executable(program, b"MZ")
        no_wine = os.path.join(self.root, "bin without wine")
        os.makedirs(no_wine)
        self.assertIsNone(which("wine", path=no_wine))
        panel = self.start_with([(0, "プログラム", "C:\\Tools\\marker.exe"),
                                 (1, "メモ", "Q:\\memo.txt")], prefix, path=no_wine)
        for row, name in ((0, "without-wine"), (1, "unmapped-letter")):
            with self.subTest(box=name):
                panel = self.panel() or test_launcher.Launcher.open_launcher(self)
                self.click_row(panel, row)
                box = wait_until(self.stop_box, timeout=5, message="the stop box")
                self.screenshot("stop-box-" + name)
                log("  %s: box %dx%d" % (name, box.width, box.height))
                self.desktop.key("Return")
                wait_until(lambda: not self.stop_box(), timeout=5, message="the box to close")
        assert_never(lambda: os.path.exists(os.path.join(self.root, "drive c", "Tools",
                                                         "marker.txt")), 1, "something ran")
        self.assertTrue(self.program.is_alive())
        self.assert_list_untouched()

    # -- shortcuts followed by the program itself -------------------------------------------

    def build_program(self, source, exe, bits=64):
        """`source` (in windows/) built for Windows as `exe`, 64-bit or 32-bit."""
        gcc = {64: "x86_64-w64-mingw32-gcc", 32: "i686-w64-mingw32-gcc"}[bits]
        if not which(gcc):
            self.skipTest("no %d-bit Windows compiler (Debian: gcc-mingw-w64-%s)"
                          % (bits, "x86-64" if bits == 64 else "i686"))
        os.makedirs(os.path.dirname(exe), exist_ok=True)
        subprocess.run([gcc, "-O2", "-o", exe, os.path.join(HERE, "windows", source)],
                       check=True, timeout=120)
        return exe

    @staticmethod
    def has_32_bit_wine():
        """As the program tells it: the 32-bit Windows side of the Wine on PATH."""
        wine = which("wine")
        if not wine:
            return False
        root = os.path.dirname(os.path.dirname(os.path.realpath(wine)))
        return any(os.path.isfile(os.path.join(root, lib, "i386-windows", "ntdll.dll"))
                   for lib in ("lib/wine", "lib/i386-linux-gnu/wine", "lib32/wine"))

    def lines_of(self, path, count):
        try:
            with open(path, encoding="utf-8") as f:
                lines = f.read().split("\n")
        except FileNotFoundError:
            return None
        return lines[:count] if len(lines) > count else None

    def test_shortcut_to_a_32_bit_program_with_a_japanese_name_starts_it_in_its_folder(self):
        prefix = self.wine_prefix()
        if not self.has_32_bit_wine():
            self.skipTest("Wine's 32-bit half is not installed (Debian: wine32:i386)")
        drive = os.path.join(prefix, "drive_c")
        tools = os.path.join(drive, "ツール")
        self.build_program("marker.c", os.path.join(tools, "マーカー.exe"), bits=32)
        os.makedirs(os.path.join(drive, "作業"))
        with open(os.path.join(drive, "起動.lnk"), "wb") as f:
            f.write(shortcut_to("C:\\ツール\\マーカー.exe", folder="C:\\作業",
                                arguments='/s "二 語.txt"'))
        # The harness runs everything under LANG=C.UTF-8, where Wine reads CP932 as 1252.
        self.assertEqual(self.desktop.env.get("LANG"), "C.UTF-8")
        panel = self.start_with([(0, "起動", "C:\\起動.lnk")], prefix)
        self.click_row(panel, 0)
        marker = os.path.join(tools, "marker.txt")
        folder, command = wait_until(lambda: self.lines_of(marker, 2), timeout=90,
                                     message="the 32-bit marker to run")
        log("  ran in %s as %s" % (folder, command))
        self.assertEqual(folder.upper(), "C:\\作業")
        self.assertTrue(command.endswith('/s "二 語.txt"'), command)
        self.assertIsNone(self.stop_box())
        self.assert_list_untouched()

    def test_shortcuts_to_linux_files_open_them_and_never_run_them(self):
        prefix = self.drive_prefix({"c": os.path.join(self.root, "drive c"), "z": "/"})
        ran = os.path.join(self.root, "ran")
        script = executable(os.path.join(self.root, "tool.sh"), "#!/bin/sh\ntouch '%s'\n" % ran)
        links = os.path.join(self.root, "drive c")
        for name, data in (
                ("script.lnk", shortcut_to("Z:" + script.replace("/", "\\"))),
                ("sh.lnk", shortcut_to("Z:\\bin\\sh", arguments='-c "touch %s"' % ran)),
                ("cut.lnk", shortcut_to("C:\\Tools\\run.exe", arguments="/x")[:0x4C + 40])):
            with open(os.path.join(links, name), "wb") as f:
                f.write(data)
        with open(os.path.join(links, "page.url"), "w") as f:
            f.write("[InternetShortcut]\r\nURL=file://%s\r\n" % script)
        entry = self.recording_handler("application/x-shellscript", "%f")
        panel = self.start_with(
            [(0, "スクリプト", "C:\\script.lnk"), (1, "シェル", "C:\\sh.lnk"),
             (2, "切れた", "C:\\cut.lnk"), (3, "外", "\\\\?\\C:\\..\\tool.sh"),
             (4, "ページ", "C:\\page.url")], prefix,
            default_for={"application/x-shellscript": entry})
        for row, outcome in ((0, "handler"), (1, "box"), (2, "box"), (3, "box"), (4, "handler")):
            with self.subTest(row=row):
                panel = self.panel() or test_launcher.Launcher.open_launcher(self)
                self.click_row(panel, row)
                if outcome == "box":
                    wait_until(self.stop_box, timeout=5, message="the stop box")
                    self.screenshot("linux-target-box-%d" % row)
                    self.desktop.key("Return")
                    wait_until(lambda: not self.stop_box(), timeout=5, message="the box to close")
                else:
                    line = wait_until(lambda: self.whole_line(self.record), timeout=10,
                                      message="the script's handler")
                    os.remove(self.record)
                    self.assertEqual(json.loads(line)["argv"][1:], [script])
                    self.assertIsNone(self.stop_box())
        assert_never(lambda: os.path.exists(ran), 1, "a Linux file ran")
        self.assert_list_untouched()

    def test_internet_shortcut_opens_its_address_in_the_browser(self):
        prefix = self.drive_prefix({"c": os.path.join(self.root, "drive c")})
        with open(os.path.join(self.root, "drive c", "サイト.url"), "wb") as f:
            f.write(b"[DEFAULT]\r\nBASEURL=http://wrong.example/\r\n"
                    b"[InternetShortcut]\r\nURL=https://example.invalid/page?q=1\r\n")
        entry = self.recording_handler("x-scheme-handler/https", "%u")
        panel = self.start_with([(0, "サイト", "C:\\サイト.url")], prefix,
                                default_for={"x-scheme-handler/https": entry})
        self.click_row(panel, 0)
        line = wait_until(lambda: self.whole_line(self.record), timeout=10,
                          message="the browser's record")
        self.assertEqual(json.loads(line)["argv"][1:], ["https://example.invalid/page?q=1"])
        self.assertIsNone(self.stop_box())
        self.assert_list_untouched()

    def test_32_bit_program_without_32_bit_wine_stops_and_a_start_wine_refuses_is_told(self):
        prefix = self.drive_prefix({"c": os.path.join(self.root, "drive c")})
        tools = os.path.join(self.root, "drive c", "Tools")
        os.makedirs(tools)

        def program(name, machine):
            header = b"MZ" + b"\0" * 0x3A + struct.pack("<I", 0x40)
            with open(os.path.join(tools, name), "wb") as f:
                f.write(header + b"PE\0\0" + struct.pack("<H", machine) + b"\0" * 200)
        program("OLD32.EXE", 0x14C)
        program("NEW64.EXE", 0x8664)
        with open(os.path.join(tools, "CLOCK.EXE"), "wb") as f:
            f.write(b"MZ" + b"\0" * 0x3A + struct.pack("<I", 0x40) + b"NE\x05\x0a" + b"\0" * 60)
        # A Wine of the test's own, with no 32-bit half beside it, that refuses every start as
        # Wine's start does when it finds no way to run a program.
        bin_folder = os.path.join(self.root, "wine64 only", "bin")
        asked = os.path.join(self.root, "wine asked")
        wine = executable(os.path.join(bin_folder, "wine"),
                          "#!/bin/sh\necho \"$@\" >> '%s'\nexit 1\n" % asked)
        panel = self.start_with([(0, "古い", "C:\\Tools\\OLD32.EXE"),
                                 (1, "時計", "C:\\Tools\\CLOCK.EXE"),
                                 (2, "新しい", "C:\\Tools\\NEW64.EXE")], prefix, path=bin_folder)
        for row, name in ((0, "32-bit"), (1, "16-bit"), (2, "refused-by-wine")):
            with self.subTest(row=name):
                panel = self.panel() or test_launcher.Launcher.open_launcher(self)
                self.click_row(panel, row)
                wait_until(self.stop_box, timeout=10, message="the stop box")
                self.screenshot("stop-box-" + name)
                self.desktop.key("Return")
                wait_until(lambda: not self.stop_box(), timeout=5, message="the box to close")
        # Only the 64-bit program was handed to Wine.
        with open(asked) as f:
            lines = f.read().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].endswith("NEW64.EXE"), lines)
        self.assertTrue(self.program.is_alive())
        self.assert_list_untouched()

    def test_help_control_panel_and_screen_saver_go_to_wines_own_programs(self):
        prefix = self.drive_prefix({"c": os.path.join(self.root, "drive c")})
        tools = os.path.join(self.root, "drive c", "Tools")
        os.makedirs(tools)
        pe64 = b"MZ" + b"\0" * 0x3A + struct.pack("<I", 0x40) + b"PE\0\0\x64\x86" + b"\0" * 200
        for name, data in (("HELP.HLP", b"?_\x03\0"), ("GUIDE.CHM", b"ITSF"), ("DESK.CPL", pe64),
                           ("SAVER.SCR", pe64)):
            with open(os.path.join(tools, name), "wb") as f:
                f.write(data)
        # A Wine of the test's own that writes down what it was asked to run.
        bin_folder = os.path.join(self.root, "bin")
        asked = os.path.join(self.root, "wine asked")
        executable(os.path.join(bin_folder, "wine"), "#!/bin/sh\necho \"$@\" >> '%s'\n" % asked)
        panel = self.start_with([(0, "ヘルプ", "C:\\Tools\\HELP.HLP"),
                                 (1, "ガイド", "C:\\Tools\\GUIDE.CHM"),
                                 (2, "画面", "C:\\Tools\\DESK.CPL"),
                                 (3, "スクリーン セーバー", "C:\\Tools\\SAVER.SCR")],
                                prefix, path=bin_folder)
        for row in range(4):
            panel = self.panel() or test_launcher.Launcher.open_launcher(self)
            self.click_row(panel, row)
            wait_until(lambda: len(self.lines_of(asked, row + 1) or []) > row, timeout=10,
                       message="Wine to be asked for row %d" % row)
        with open(asked) as f:
            lines = f.read().splitlines()
        tools_real = os.path.realpath(tools)
        self.assertEqual(lines, [
            "winhlp32.exe C:\\Tools\\HELP.HLP",
            "hh.exe C:\\Tools\\GUIDE.CHM",
            "control.exe C:\\Tools\\DESK.CPL",
            "start /d C:\\ /unix %s/SAVER.SCR /S" % tools_real])
        self.assertIsNone(self.stop_box())
        self.assert_list_untouched()

    def test_program_named_alone_runs_and_a_file_wine_refuses_is_told(self):
        prefix = self.wine_prefix()
        system = os.path.join(prefix, "drive_c", "windows")
        self.build_program("marker.c", os.path.join(system, "TENMARK.EXE"))
        with open(os.path.join(prefix, "drive_c", "BROKEN.EXE"), "wb") as f:
            f.write(b"no program at all")
        panel = self.start_with([(0, "名前だけ", "tenmark"), (1, "壊れた", "C:\\BROKEN.EXE")],
                                prefix)
        self.click_row(panel, 0)
        wait_until(lambda: self.lines_of(os.path.join(system, "marker.txt"), 2), timeout=90,
                   message="TENMARK.EXE to run")
        self.assertIsNone(self.stop_box())

        # Wine finds no way to run a file that is no program: it says so in a window of its
        # own, and its start ends with a status that the program tells in its box.
        panel = test_launcher.Launcher.open_launcher(self)
        self.click_row(panel, 1)
        wait_until(lambda: self.desktop.search("--onlyvisible", "--name", "^Error$"),
                   timeout=90, message="Wine's own box")

        def press_ok():
            # Wine lays its box out after mapping it: pressed too early, OK is elsewhere.
            found = self.desktop.search("--onlyvisible", "--name", "^Error$")
            if not found:
                return True
            box = self.desktop.window(found[-1])
            self.desktop.mousemove(box.x + box.width // 2, box.y + box.height - 22)
            self.desktop.click(1)
            return False
        wait_until(press_ok, timeout=30, message="Wine's box to close")
        wait_until(self.stop_box, timeout=30, message="the stop box after Wine's")
        self.screenshot("stop-box-wine-refused")
        self.assert_list_untouched()
