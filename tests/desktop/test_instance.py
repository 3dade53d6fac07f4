"""One program per user and display, and the commands a key binding gives it: a second start
leaves the first alone, and each command does on the running program what its menu item does."""

import os
import pwd
import shutil
import socket
import stat
import subprocess
import tempfile
import threading
import time
import unittest

from desktop import (BAR_HEIGHT, DesktopTestCase, MapWatch, Tenmado, assert_never, is_dark,
                     wait_until)

BAR_GREY = (204, 204, 204)

EYES = (256, 0, 296, 18)


def px(twips):
    return (twips + 7) // 15


class OneProgram(DesktopTestCase):
    artifacts = "instance"

    def start_with_icon(self, *args, program=None):
        program = self.start_program(*args, program=program)
        program.wait_for_bar()
        wait_until(program.tray_icon, timeout=10, message="the icon in trayer")
        return program

    def start_program(self, *args, program=None):
        self.program = (program or Tenmado(self.desktop)).start(*args)
        self.addCleanup(self.program.stop)
        return self.program

    def socket_path(self):
        runtime = self.desktop.env["XDG_RUNTIME_DIR"]
        return next(os.path.join(runtime, n) for n in os.listdir(runtime) if n.endswith(".socket"))

    def bar_of(self, shot, with_clock=True):
        """The bar's pixels in a shot; without the clock's zone, the rest of the bar beside it."""
        right, bottom = self.desktop.width - 1, BAR_HEIGHT - 1
        if with_clock:
            return shot.region((0, 0, right, bottom))
        clock_left, clock_right = self.desktop.width - 133, self.desktop.width - 70
        return shot.region((0, 0, clock_left - 1, bottom)) + shot.region(
            (clock_right + 1, 0, right, bottom))

    def bars(self):
        """Every bar on the screen, whichever process shows it."""
        found = []
        for wid in self.desktop.search("--onlyvisible", "--name", "^Tenmado$"):
            w = self.desktop.window(wid)
            if w is not None and (w.x, w.y, w.height) == (0, 0, BAR_HEIGHT):
                found.append(w)
        return found

    def command(self, *args):
        status, out, err = self.program.again(*args)
        self.assertEqual((status, out, err), (0, "", ""), args)

    def bar_state(self):
        return self.desktop.run(["xprop", "-id", self.program.bar().id, "_NET_WM_STATE"])

    def eyes_region(self):
        return self.desktop.screenshot().region(EYES)

    def test_a_second_start_leaves_the_first_as_it_is(self):
        program = self.start_with_icon()
        minute = time.strftime("%H:%M")
        before = self.desktop.screenshot()
        status, out, err = program.again()
        self.assertEqual(status, 0)
        self.assertEqual(out, "")
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn("already running", err)
        assert_never(
            lambda: len(self.bars()) != 1 or len(self.desktop.tray_icons()) != 1,
            1.0,
            "a second bar or tray icon",
        )
        self.assertTrue(program.is_alive())
        self.assertIsNone(program.form("Form5"))
        after = self.desktop.screenshot()
        # The clock alone may have moved on to the next minute meanwhile.
        with_clock = time.strftime("%H:%M") == minute
        self.assertEqual(self.bar_of(before, with_clock), self.bar_of(after, with_clock))

    def test_the_socket_is_the_users_alone_and_outlives_no_crash(self):
        first = self.start_with_icon()
        runtime = self.desktop.env["XDG_RUNTIME_DIR"]
        sockets = [n for n in os.listdir(runtime) if n.endswith(".socket")]
        self.assertEqual(len(sockets), 1, sockets)
        info = os.stat(os.path.join(runtime, sockets[0]))
        self.assertTrue(stat.S_ISSOCK(info.st_mode))
        self.assertEqual(stat.S_IMODE(info.st_mode), 0o600)
        self.assertEqual(info.st_uid, os.getuid())

        # Killed outright: no chance to clean up after itself.
        first.process.kill()
        first.process.wait()
        second = self.start_with_icon()
        plain = self.eyes_region()
        self.command("--eyes")
        wait_until(lambda: self.eyes_region() != plain, message="the eyes on the new program")
        self.assertTrue(second.is_alive())
        self.assertEqual(len(self.bars()), 1)

    def test_another_users_command_is_refused(self):
        program = self.start_with_icon()
        runtime = self.desktop.env["XDG_RUNTIME_DIR"]
        socket_path = self.socket_path()
        # Opened up on purpose, so that only the program's own check stands in the way.
        os.chmod(self.desktop.root, 0o755)
        os.chmod(runtime, 0o777)
        os.chmod(socket_path, 0o666)
        client = (
            "import socket, sys\n"
            "s = socket.socket(socket.AF_UNIX)\n"
            "s.connect(sys.argv[1])\n"
            "s.settimeout(5)\n"
            # The program may hang up before the command is even sent: a dropped line is the
            # answer, whichever side sees it first.
            "try:\n"
            "    s.sendall(b'quit\\n')\n"
            "    sys.stdout.write(repr(s.recv(64)))\n"
            "except (BrokenPipeError, ConnectionResetError):\n"
            "    sys.stdout.write('dropped')\n"
        )
        r = subprocess.run(
            ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
             "/usr/bin/python3", "-c", client, socket_path],
            capture_output=True,
            timeout=20,
        )
        os.chmod(runtime, 0o700)
        if r.returncode != 0 and b"setpriv" in r.stderr:
            self.skipTest("cannot run a process as another user here: %r" % r.stderr)
        # Connected, and then dropped without an answer.
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(r.stdout, (b"b''", b"dropped"))
        assert_never(lambda: not program.is_alive(), 1.0, "another user's quit was carried out")
        self.command("--eyes")  # its own user still gets through

    def test_each_command_does_what_its_menu_item_does(self):
        program = self.start_with_icon()
        plain = self.eyes_region()

        self.command("--eyes")
        wait_until(lambda: self.eyes_region() != plain, message="the eyes to show")
        self.desktop.screenshot("eyes-shown", folder=self.artifacts)
        self.command("--eyes")
        wait_until(lambda: self.eyes_region() == plain, message="the eyes to go")

        self.command("--launcher")
        panel = wait_until(lambda: program.form("Form5"), timeout=5, message="the launcher")
        self.command("--launcher")
        wait_until(lambda: not program.form("Form5"), timeout=5, message="the launcher to go")

        self.command("--help-panel")
        wait_until(lambda: program.form("Form2"), timeout=5, message="the help panel")
        self.assertIsNotNone(program.form("Form5"))
        self.screenshot("help-panel")
        self.command("--eyes")  # 目玉表示 puts the help and the launcher away
        wait_until(
            lambda: not program.form("Form2") and not program.form("Form5"),
            timeout=5,
            message="the help and the launcher to go",
        )

        self.command("--front")
        wait_until(lambda: "ABOVE" in self.bar_state(), message="the bar in front")
        self.command("--normal")
        wait_until(lambda: "ABOVE" not in self.bar_state(), message="the bar back in line")
        self.assertEqual(program.bar().geometry, (0, 0, self.desktop.width, BAR_HEIGHT))

        self.command("--quit")
        self.assertEqual(program.wait_exit(5), 0)
        self.assertEqual(self.desktop.tray_icons(), [])
        self.assertIsNotNone(panel)

    def test_a_command_starts_the_program_when_none_runs(self):
        # Nothing runs: --quit has nothing to end and starts nothing.
        probe = Tenmado(self.desktop)
        status, out, err = probe.again("--quit")
        self.assertEqual((status, out, err), (0, "", ""))
        self.assertEqual(self.bars(), [])

        program = self.start_with_icon("--launcher")
        wait_until(lambda: program.form("Form5"), timeout=5, message="the launcher")
        self.assertEqual(len(self.bars()), 1)

    def test_the_menu_opens_at_the_pointer_and_takes_the_keys(self):
        program = self.start_with_icon()
        self.desktop.mousemove(500, 400)
        self.command("--menu")
        menu = wait_until(program.menu_taking_keys, timeout=5,
                          message="the resident menu with the keyboard")
        self.screenshot("menu-by-command")
        self.assertTrue(
            abs(menu.x - 500) <= 30 and abs(menu.y - 400) <= 30, "menu at %r" % (menu,)
        )
        # 表示, ランチャー, chosen by keys alone.
        self.desktop.key("Down", "Down", "Return")
        panel = wait_until(lambda: program.form("Form5"), timeout=5, message="the launcher")
        # The keyboard, which the launcher takes as it drops down.
        wait_until(lambda: self.desktop.focused_window() == hex(int(panel.id, 16)), timeout=5,
                   message="the launcher to take the keys")
        self.desktop.key("Escape")
        wait_until(lambda: not program.form("Form5"), timeout=5, message="Escape to hide it")


    def test_one_program_where_the_runtime_folder_is_not_the_users(self):
        """A runtime folder of another user is passed over for a folder of the program's own
        in the temporary folder, which a second start finds too; nothing is made anywhere
        else, the root folder least of all."""
        if os.geteuid() != 0:
            self.skipTest("a folder of another user needs root")
        try:
            nobody = pwd.getpwnam("nobody")
        except KeyError:
            self.skipTest("no user nobody")
        os.chmod(self.desktop.root, 0o755)
        # (case, the program's user, XDG_RUNTIME_DIR's folder or None, whose it is)
        cases = (
            ("runtime folder of another user", nobody, "runtime", 0),
            ("no runtime folder, the toolkit's own choice another user's", nobody, None, 0),
            ("runtime folder of another user, as root", None, "runtime", nobody.pw_uid),
        )
        for case, user, runtime_name, owner in cases:
            with self.subTest(case):
                uid = user.pw_uid if user else 0
                folder = tempfile.mkdtemp(prefix="case-", dir=self.desktop.root)
                os.chmod(folder, 0o755)
                temp = os.path.join(folder, "tmp")
                os.mkdir(temp)
                os.chmod(temp, 0o1777)
                # Where the toolkit would make the runtime folder when none is set.
                fallback = os.path.join(temp, "runtime-%s" % (user.pw_name if user else "root"))
                runtime = os.path.join(folder, runtime_name) if runtime_name else fallback
                os.mkdir(runtime, 0o700)
                os.chown(runtime, owner, owner)

                program = Tenmado(self.desktop)
                program.env["TMPDIR"] = temp
                if runtime_name:
                    program.env["XDG_RUNTIME_DIR"] = runtime
                else:
                    program.env.pop("XDG_RUNTIME_DIR")
                if user:
                    home = os.path.join(folder, "home")
                    os.mkdir(home, 0o700)
                    program.env.update(HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"),
                                       XDG_DATA_HOME=os.path.join(home, ".local", "share"))
                    for path in (home, program.config_home):
                        os.chown(path, user.pw_uid, user.pw_gid)
                    os.chmod(program.folder, 0o755)
                    program.wrapper = ["setpriv", "--reuid=%d" % user.pw_uid,
                                       "--regid=%d" % user.pw_gid, "--clear-groups"]

                in_root = set(os.listdir("/"))
                self.start_with_icon(program=program)
                status, _, err = program.again()
                self.assertEqual(status, 0)
                self.assertIn("already running", err)
                assert_never(lambda: len(self.bars()) != 1, 1.0, "a second bar")
                self.assertEqual(program.again("--quit"), (0, "", ""))
                self.assertEqual(program.wait_exit(5), 0)
                self.assertEqual(self.bars(), [])

                made = sorted(n for n in set(os.listdir("/")) - in_root if "tenmado" in n)
                for name in made:  # so that a failing run leaves the machine as it was
                    os.unlink(os.path.join("/", name))
                self.assertEqual(made, [])
                self.assertEqual(os.listdir(runtime), [])
                own = os.path.join(temp, "tenmado-%d" % uid)
                info = os.lstat(own)
                self.assertTrue(stat.S_ISDIR(info.st_mode))
                self.assertEqual((stat.S_IMODE(info.st_mode), info.st_uid), (0o700, uid))
                self.assertTrue(any(n.endswith(".lock") for n in os.listdir(own)))
                shutil.rmtree(folder)

    def test_one_program_whatever_the_runtime_folder_says(self):
        """As after su or from another session: a later start with another runtime folder, or
        none, finds the running program, and its --quit ends it."""
        program = self.start_with_icon()
        for case in ("another runtime folder", "no runtime folder"):
            with self.subTest(case):
                later = Tenmado(self.desktop)
                later.exe = program.exe
                if case == "no runtime folder":
                    later.env.pop("XDG_RUNTIME_DIR")
                else:
                    later.env["XDG_RUNTIME_DIR"] = tempfile.mkdtemp(dir=self.desktop.root)
                status, _, err = later.again()
                self.assertEqual(status, 0, err)
                self.assertIn("already running", err)
                assert_never(lambda: len(self.bars()) != 1, 1.0, "a second bar")
        self.assertEqual(later.again("--quit"), (0, "", ""))
        self.assertEqual(program.wait_exit(5), 0)
        self.assertEqual(self.bars(), [])

    def test_a_start_at_the_moment_of_a_quit_runs_once_the_old_program_has_gone(self):
        program = self.start_with_icon()
        for round in range(5):
            with self.subTest(round=round):
                quitting = subprocess.Popen([program.exe, "--quit"], env=program.env,
                                            cwd=self.desktop.root, stderr=subprocess.DEVNULL)
                starting = Tenmado(self.desktop)
                starting.exe = program.exe
                self.start_program(program=starting)
                self.assertEqual(quitting.wait(15), 0)
                self.assertEqual(program.wait_exit(10), 0)
                starting.wait_for_bar()
                assert_never(lambda: len(self.bars()) != 1 or not starting.is_alive(), 1.0,
                             "the new start gone, or a second bar")
                program = starting

    def test_without_a_private_folder_a_command_fails_and_says_so(self):
        """No folder of the user's alone to be had: a command cannot know of a running program
        and fails; a plain start runs, saying that later starts will not find it."""
        folder = tempfile.mkdtemp(prefix="case-", dir=self.desktop.root)
        runtime = os.path.join(folder, "runtime")
        os.mkdir(runtime)
        os.chmod(runtime, 0o755)  # the user's, but open to all
        temp = os.path.join(folder, "tmp")
        os.mkdir(temp)
        squatted = os.path.join(temp, "tenmado-%d" % os.geteuid())
        os.mkdir(squatted + "-elsewhere", 0o700)
        os.symlink(squatted + "-elsewhere", squatted)
        program = Tenmado(self.desktop)
        program.env.update(XDG_RUNTIME_DIR=runtime, TMPDIR=temp, XDG_CACHE_HOME="cache")
        program.env.pop("HOME")

        for command in ("--quit", "--eyes"):
            with self.subTest(command):
                status, out, err = program.again(command)
                self.assertEqual((status, out), (1, ""))
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertIn(runtime, err)
                self.assertIn(squatted, err)
                self.assertEqual(self.bars(), [])

        program.start()
        self.addCleanup(program.stop)
        program.wait_for_bar()
        wait_until(lambda: "later start" in program.output(), timeout=5, message="the warning")
        # The toolkit has its own word on the runtime folder; the program says one line.
        ours = [line for line in program.output().splitlines() if line.startswith("tenmado:")]
        self.assertEqual(len(ours), 1, program.output())
        self.assertEqual(stat.S_IMODE(os.stat(runtime).st_mode), 0o755)
        self.assertEqual(os.listdir(runtime), [])
        self.assertEqual(os.listdir(squatted + "-elsewhere"), [])

    def test_silent_callers_starve_nothing(self):
        """Far more silent later starts than the program has descriptors: a command still
        gets through at once, and the launcher still reads its file."""
        program = Tenmado(self.desktop)
        program.wrapper = ["prlimit", "--nofile=100:100", "--"]
        os.makedirs(os.path.dirname(program.ini_path()), exist_ok=True)
        with open(program.ini_path(), "wb") as f:
            f.write(b"[EXE]\r\nTitle0=Shell\r\nEXE_N0=/bin/sh\r\n")
        self.start_with_icon(program=program)
        plain = self.eyes_region()
        silent = []
        self.addCleanup(lambda: [s.close() for s in silent])
        for _ in range(200):
            s = socket.socket(socket.AF_UNIX)
            s.connect(self.socket_path())
            silent.append(s)

        self.command("--eyes")
        wait_until(lambda: self.eyes_region() != plain, message="the eyes to show")
        self.command("--launcher")
        panel = wait_until(lambda: program.form("Form5"), timeout=5, message="the launcher")
        x, y = panel.x + px(310) + 20, panel.y + px(120) + 8

        def title_shown():
            box = (x - 20, y - 8, x + 60, y + 7)
            return self.desktop.screenshot().count(box, is_dark) > 5

        wait_until(title_shown, timeout=5, message="the first entry's title")
        self.screenshot("launcher-beside-silent-callers")
        self.assertTrue(program.is_alive())


class CommandLine(DesktopTestCase):
    """What a start prints without a program to talk to."""

    def test_help_version_and_unknown_options(self):
        probe = Tenmado(self.desktop)
        status, out, err = probe.again("--help")
        self.assertEqual((status, err), (0, ""))
        for option in ("--launcher", "--menu", "--eyes", "--help-panel", "--front", "--normal",
                       "--quit", "--help", "--version"):
            self.assertIn(option, out)
        self.assertEqual(probe.again("--version"), (0, "Tenmado 1.5\n", ""))
        status, out, err = probe.again("--launch")
        self.assertEqual((status, out), (2, ""))
        self.assertIn("unknown option '--launch'", err)
        # None of them started a program.
        self.assertEqual(self.desktop.search("--onlyvisible", "--name", "^Tenmado$"), [])

    def test_without_an_x_server_one_line_says_so(self):
        probe = Tenmado(self.desktop)
        # A number no server of this machine holds: no socket and no lock.
        dead = next(n for n in range(500, 1000)
                    if not os.path.exists("/tmp/.X11-unix/X%d" % n)
                    and not os.path.exists("/tmp/.X%d-lock" % n))
        # A compositor's socket that nothing listens on, named by its path.
        gone = os.path.join(os.path.dirname(probe.config_home), "wayland-gone")
        no_compositor = "no Wayland compositor answers"
        for case, display, platform, wayland, said in (
            ("no DISPLAY", None, None, None, "DISPLAY is not set"),
            ("a server that is gone", ":%d" % dead, None, None, "X display ':%d'" % dead),
            ("xcb asked for", ":%d" % dead, "xcb", None, "X display ':%d'" % dead),
            ("not a display name", "no:where", None, None, "'no:where'"),
            ("a compositor that is gone", None, None, gone, no_compositor),
            ("a compositor that is gone, Wayland asked for", None, "wayland", gone,
             no_compositor),
        ):
            with self.subTest(case):
                probe.env = {k: v for k, v in self.desktop.env.items()
                             if k not in ("DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DISPLAY")}
                probe.env["XDG_CONFIG_HOME"] = probe.config_home
                for name, value in (("DISPLAY", display), ("QT_QPA_PLATFORM", platform),
                                    ("WAYLAND_DISPLAY", wayland)):
                    if value is not None:
                        probe.env[name] = value
                status, out, err = probe.again()
                self.assertEqual((status, out), (1, ""), err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertTrue(err.startswith("tenmado: "), err)
                self.assertIn(said, err)
        # What needs no screen still works without one.
        status, out, err = probe.again("--help")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("--autostart", out)
        self.assertEqual(probe.again("--autostart", "on")[0], 0)
        self.assertTrue(os.path.exists(os.path.join(probe.config_home, "autostart",
                                                    "tenmado.desktop")))
        self.assertEqual(probe.again("--autostart", "off")[0], 0)

    def test_the_toolkits_messages_while_it_connects_are_passed_on(self):
        # They wait until the connection is made; where it is, none may be lost.
        program = Tenmado(self.desktop)
        program.env["QT_LOGGING_RULES"] = "qt.qpa.plugin.debug=true"
        program.start()
        self.addCleanup(program.stop)
        program.wait_for_bar()
        self.assertIn('Attempting to load Qt platform plugin "xcb"', program.output())

    def test_a_login_entry_that_links_to_the_menu_entry_is_replaced_not_written_through(self):
        probe = Tenmado(self.desktop)
        menu = os.path.join(self.desktop.env["XDG_DATA_HOME"], "applications", "tenmado.desktop")
        os.makedirs(os.path.dirname(menu), exist_ok=True)
        menu_text = b"[Desktop Entry]\nType=Application\nName=Tenmado\nExec=tenmado\n"
        with open(menu, "wb") as f:
            f.write(menu_text)
        self.addCleanup(os.unlink, menu)
        entry = os.path.join(probe.config_home, "autostart", "tenmado.desktop")
        os.makedirs(os.path.dirname(entry))
        os.symlink(menu, entry)
        self.assertEqual(probe.again("--autostart", "off"), (0, "", ""))
        self.assertFalse(os.path.islink(entry))
        with open(entry, "rb") as f:
            self.assertIn(b"\nHidden=true\n", f.read())
        with open(menu, "rb") as f:
            self.assertEqual(f.read(), menu_text)


if __name__ == "__main__":
    unittest.main()


class FirstStartWithACommand(DesktopTestCase):
    """A command given to the very first start waits for the bar, as a click on it would."""

    artifacts = "instance"
    screen_in_file = True

    def test_the_launcher_comes_after_the_bar_is_shown(self):
        watch = MapWatch(self.desktop.display)
        self.addCleanup(watch.close)
        self.program = Tenmado(self.desktop)
        self.addCleanup(self.program.stop)
        # Entries with icons to look up: the launcher then has work of its own before it shows.
        programs = [shutil.which(n) for n in ("sh", "ls", "cat", "cp", "env", "python3")]
        text = "[EXE]\r\n" + "".join(
            "Title%d=Item %d\r\nEXE_N%d=%s\r\n" % (n, n, n, path)
            for n, path in enumerate(p for p in programs if p)
        )
        os.makedirs(os.path.dirname(self.program.ini_path()), exist_ok=True)
        with open(self.program.ini_path(), "w") as f:
            f.write(text)

        screen = self.desktop.screen()
        painted = []

        def watch_the_bar():
            deadline = time.monotonic() + 15
            while not painted and time.monotonic() < deadline:
                if screen.pixel(300, 8) == BAR_GREY:
                    painted.append(time.monotonic())
                time.sleep(0.0005)

        looking = threading.Thread(target=watch_the_bar)
        looking.start()
        self.program.start("--launcher")
        panel = wait_until(lambda: self.program.form("Form5"), timeout=10, message="the launcher")
        bar = self.program.bar()
        looking.join()
        self.assertTrue(painted, "the bar was never painted")
        panel_made = wait_until(lambda: watch.created_at(panel.id), message="the panel made")
        panel_mapped = wait_until(lambda: watch.mapped_at(panel.id), message="the panel mapped")
        bar_mapped = wait_until(lambda: watch.mapped_at(bar.id), message="the bar mapped")
        self.assertLess(bar_mapped, panel_mapped)
        # Made only once the bar is on the screen: nothing of the launcher holds the bar back.
        self.assertLess(painted[0], panel_made,
                        "bar painted %.1f ms after the panel was made"
                        % ((painted[0] - panel_made) * 1000))
        wait_until(self.program.tray_icon, timeout=10, message="the icon in trayer")
