"""The bar under sway, a wlroots compositor that lays X11 docks out as ordinary windows: a layer
surface across the top of the output, keeping its height free of tiled windows.

sway runs headless as user nobody (it refuses to run as root); the program connects to its
socket by path. The headless seat has no pointer, so the launcher is opened with the command a
later start sends, not with a click. The tray icon is shown by waybar's tray, a
StatusNotifierItem host on a session bus of the test's own."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from desktop import Shot

EXE = os.environ.get("TENMADO_EXE", "")
ARTIFACTS = os.environ.get("TENMADO_ARTIFACTS", tempfile.gettempdir())
# Where this build's layer surfaces come from: "plugin" (ours), "layer-shell-qt" (the
# distribution's), or nowhere.
LAYER_SURFACES = os.environ.get("TENMADO_LAYER_SURFACES", "")
PLUGIN = os.path.join(
    os.path.dirname(EXE), "plugins", "wayland-shell-integration", "libtenmado-layer-shell.so"
)
GREY = (192, 192, 192)
POINTER = os.environ.get("TENMADO_VIRTUAL_POINTER", "")
KEY_WINDOW = os.environ.get("TENMADO_KEY_WINDOW", "")
# What typing needs: the tests' own window to type into, and a virtual keyboard.
NO_TYPING = (None if KEY_WINDOW and shutil.which("wtype")
             else "the tests' key window was not built, or wtype is missing")
WINDOW_BLUE = (0x30, 0x60, 0xC0)
# waybar's strip along the bottom, with its tray.
TRAY_HEIGHT = 24
WIDTH, HEIGHT = 1280, 800
BAR_HEIGHT = 21
HELP_PANEL = (148, 21, 177, 313)  # its left edge on the launcher's right edge, under the bar
PALETTE = (125, 45)
MAKERS_PAGE = (478, 125)
REGISTRATION = (478, 129)


def is_red(rgb):
    r, g, b = rgb
    return r > 180 and g < 80 and b < 80


def wait_for(check, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    return check()


def missing():
    for tool in ("sway", "swaymsg", "grim", "setpriv", "convert"):
        if not shutil.which(tool):
            return "%s is not installed (scripts/deps.sh installs it)" % tool
    if not LAYER_SURFACES:
        return "this build has no layer surfaces (scripts/qtwayland-source.sh could not run)"
    if os.getuid() != 0:
        return "sway is started as user nobody, which needs root"
    return None


@unittest.skipIf(missing(), missing())
class Sway(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="tenmado-sway-")
        self.addCleanup(shutil.rmtree, self.work, True)
        os.chmod(self.work, 0o755)
        socket, ipc_socket = self.start_sway(
            # The desktop's grey as sway 1.7 clears it with no background set; later ones clear
            # to black, which hides the windows' black outer edges from the screenshots.
            "sway", "output HEADLESS-1 resolution 1280x800 position 0,0 bg #3F3F3F solid_color\n"
            "xwayland disable\n",
            WLR_BACKENDS="headless")
        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = dict(
            PATH=os.environ["PATH"],
            HOME=self.work,
            XDG_RUNTIME_DIR=runtime,
            TMPDIR=self.work,
            XDG_CONFIG_HOME=os.path.join(self.work, "config"),
            WAYLAND_DISPLAY=socket,
            SWAYSOCK=ipc_socket,
            DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.work, "no-bus"),
            QT_ACCESSIBILITY="0",
            NO_AT_BRIDGE="1",
            # As sway sessions export it for every Qt program.
            QT_QPA_PLATFORM="wayland",
        )

    def start_sway(self, name, config_text, **env):
        """A sway of the test's own, run as user nobody (it refuses to run as root) with
        `env`; its Wayland socket and its IPC socket once it listens on both."""
        runtime = os.path.join(self.work, name + "-runtime")
        os.mkdir(runtime, 0o700)
        os.chown(runtime, 65534, 65534)
        config = os.path.join(self.work, name + ".conf")
        with open(config, "w") as f:
            f.write(config_text)
        os.chmod(config, 0o644)
        log = open(os.path.join(self.work, name + ".log"), "w")
        self.addCleanup(log.close)
        sway = subprocess.Popen(
            ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sway", "-c", config],
            env=dict(PATH=os.environ["PATH"], HOME=self.work, XDG_RUNTIME_DIR=runtime,
                     WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman", **env),
            stdout=log, stderr=subprocess.STDOUT,
        )
        self.addCleanup(self.stop, sway)
        socket = os.path.join(runtime, "wayland-1")
        ipc = wait_for(lambda: os.path.exists(socket) and next(
            (os.path.join(runtime, n) for n in os.listdir(runtime) if n.startswith("sway-ipc.")),
            None))
        self.assertTrue(ipc, name + " did not start")
        return socket, ipc

    def stop(self, process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def swaymsg(self, *args):
        return json.loads(
            subprocess.run(["swaymsg", "-r", *args], env=self.env, check=True,
                           stdout=subprocess.PIPE).stdout
        )

    def pixel(self, shot, x, y):
        out = subprocess.run(
            ["convert", shot, "-crop", "1x1+%d+%d" % (x, y), "-depth", "8",
             "-format", "%[hex:p{0,0}]", "info:"],
            check=True, stdout=subprocess.PIPE,
        ).stdout.decode().strip()
        return tuple(int(out[i : i + 2], 16) for i in (0, 2, 4))

    def screenshot(self, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        shot = os.path.join(ARTIFACTS, "sway-%s.png" % name)
        subprocess.run(["grim", shot], env=self.env, check=True)
        return shot

    def workspace(self):
        tree = self.swaymsg("-t", "get_tree")
        for output in tree["nodes"]:
            if output["name"] == "HEADLESS-1":
                return output["nodes"][0]
        return None

    def windows(self, node):
        found = [node] if node.get("type") in ("con", "floating_con") and node.get("pid") else []
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            found += self.windows(child)
        return found

    def test_bar_is_a_layer_surface_that_keeps_its_strip_free(self):
        stderr = open(os.path.join(self.work, "tenmado.err"), "w+")
        self.addCleanup(stderr.close)
        program = subprocess.Popen([EXE], env=self.env, stderr=stderr)
        self.addCleanup(self.stop, program)

        # Tiled windows start below the bar: the workspace's usable area begins at its bottom.
        area = wait_for(lambda: (w := self.workspace()) and w["rect"]["y"] == 21 and w["rect"])
        self.assertEqual(area, {"x": 0, "y": 21, "width": 1280, "height": 779})
        # The bar is no titled, tiled window of the tree.
        self.assertEqual([w.get("name") for w in self.windows(self.swaymsg("-t", "get_tree"))],
                         [])
        stderr.seek(0)
        self.assertIn("the bar is a layer surface", stderr.read())

        # Placed is not yet drawn: under load the first picture may come before the first paint.
        shot = wait_for(lambda: (s := self.screenshot("bar")) and self.pixel(s, 300, 10)[0] > 150
                        and s)
        self.assertTrue(shot, "the bar was not drawn")
        # Across the whole width at the top: the grey face, its black bottom edge at row 20.
        for x in (300, 700, 1100):
            self.assertGreater(self.pixel(shot, x, 10)[0], 150, (x, shot))
            self.assertEqual(self.pixel(shot, x, 20), (0, 0, 0), (x, shot))

        # The launcher hangs below "ファイル" at its place: 525, 300 twips.
        subprocess.run([EXE, "--launcher"], env=self.env, check=True, timeout=10)

        def launcher_shown():
            shot = self.screenshot("launcher")
            return self.pixel(shot, 35 + 50, 20 + 200) == GREY and shot

        shot = wait_for(launcher_shown, 5)
        self.assertTrue(shot, "the launcher did not show at 35, 20")
        self.assertNotEqual(self.pixel(shot, 30, 200), GREY, "the launcher starts left of 35")

        subprocess.run([EXE, "--quit"], env=self.env, check=True, timeout=10)
        self.assertEqual(program.wait(10), 0)

    @unittest.skipIf(not POINTER, "the tests' virtual pointer was not built (wayland-scanner)")
    def test_a_click_on_file_drops_the_launcher_at_its_place(self):
        program = subprocess.Popen([EXE], env=self.env, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, program)
        self.assertTrue(wait_for(lambda: self.workspace()["rect"]["y"] == 21), "no bar")
        # The bar is drawn once it is placed; a click before that finds no title under it.
        self.assertTrue(wait_for(lambda: self.pixel(self.screenshot("before-click"), 300, 20)
                                 == (0, 0, 0)), "the bar was not drawn")
        subprocess.run([POINTER, "64", "8", "1280", "800"], env=self.env, check=True,
                       timeout=10)  # "ファイル"

        def launcher_shown():
            shot = self.screenshot("launcher-by-click")
            return self.pixel(shot, 35 + 50, 20 + 200) == GREY and shot

        shot = wait_for(launcher_shown, 5)
        self.assertTrue(shot, "no launcher at 35, 20 after a click on ファイル")
        self.assertNotEqual(self.pixel(shot, 30, 200), GREY, "the launcher starts left of 35")

    def run_program(self, exe=EXE, **env):
        """The program started with `env` over the session's own (None removes a variable), and
        the file its stderr goes to."""
        err = os.path.join(self.work, "tenmado-%d.err" % len(os.listdir(self.work)))
        env = {k: v for k, v in dict(self.env, **env).items() if v is not None}
        with open(err, "w") as f:
            program = subprocess.Popen([exe], env=env, stdin=subprocess.DEVNULL, stderr=f)
        self.addCleanup(self.stop, program)
        return program, err

    def said(self, err):
        with open(err, errors="replace") as f:
            return f.read()

    def test_the_platform_variable_naming_wayland_leaves_the_bar_a_layer_surface(self):
        for platform in (None, "wayland", "wayland;xcb", "wayland-egl"):
            with self.subTest(QT_QPA_PLATFORM=platform):
                program, err = self.run_program(QT_QPA_PLATFORM=platform)
                self.assertTrue(wait_for(lambda: self.workspace()["rect"]["y"] == BAR_HEIGHT),
                                "no strip kept free: " + self.said(err))
                self.assertEqual(self.windows(self.swaymsg("-t", "get_tree")), [])
                self.assertIn("the bar is a layer surface", self.said(err))
                subprocess.run([EXE, "--quit"], env=self.env, check=True, timeout=10)
                self.assertEqual(program.wait(10), 0)
                self.assertTrue(wait_for(lambda: self.workspace()["rect"]["y"] == 0))
        # xcb is the X11 path, followed as it is: this session has no X server.
        program, err = self.run_program(QT_QPA_PLATFORM="xcb")
        self.assertEqual(program.wait(10), 1)
        self.assertIn("no X display to show on", self.said(err))

    def stop_box_shown(self, name):
        """The box, an ordinary window of sway's with the program's name, and its red sign."""
        self.assertTrue(wait_for(lambda: [w.get("name") for w in
                                          self.windows(self.swaymsg("-t", "get_tree"))]
                                 == ["Tenmado"]), "no stop box")

        def red():
            shot = self.screenshot(name)
            ppm = subprocess.run(["convert", shot, "-depth", "8", "ppm:-"], check=True,
                                 stdout=subprocess.PIPE).stdout
            return Shot(ppm, shot).count((WIDTH // 4, HEIGHT // 4, WIDTH * 3 // 4, HEIGHT * 3 // 4),
                                          is_red) > 100

        self.assertTrue(wait_for(red), "the stop box's sign was not drawn")
        # No bar: nothing keeps a strip free.
        self.assertEqual(self.workspace()["rect"]["y"], 0)

    @unittest.skipIf(LAYER_SURFACES != "layer-shell-qt",
                     "the layer surfaces come from the program's plugin")
    def test_an_executable_copied_out_of_the_build_keeps_its_layer_surface(self):
        # The distribution's LayerShellQt is linked: nothing has to be beside the executable.
        copied = os.path.join(self.work, "copied")
        os.mkdir(copied)
        shutil.copy(EXE, copied)
        program, err = self.run_program(os.path.join(copied, "tenmado"))
        self.assertTrue(wait_for(lambda: self.workspace()["rect"]["y"] == BAR_HEIGHT),
                        "no strip kept free: " + self.said(err))
        self.assertEqual(self.windows(self.swaymsg("-t", "get_tree")), [])
        self.assertIn("the bar is a layer surface", self.said(err))
        self.assertIsNone(program.poll())

    @unittest.skipIf(LAYER_SURFACES != "plugin",
                     "the layer surfaces come from the distribution's LayerShellQt, no plugin")
    def test_a_layer_surface_plugin_not_in_use_gives_the_stop_box(self):
        # Beside an executable copied elsewhere: no plugin, or a file that is none.
        copied, junk = (os.path.join(self.work, name) for name in ("copied", "junk"))
        for folder in (copied, junk):
            os.makedirs(os.path.join(folder, "plugins", "wayland-shell-integration"))
            shutil.copy(EXE, folder)
        with open(os.path.join(junk, "plugins", "wayland-shell-integration",
                               os.path.basename(PLUGIN)), "w") as f:
            f.write("not a library\n")
        # The library in use as the loader finds it, under the name of the next version.
        ldd = subprocess.run(["ldd", PLUGIN], check=True, stdout=subprocess.PIPE).stdout.decode()
        (soname, path), = [(line.split()[0], line.split()[2]) for line in ldd.splitlines()
                           if "libQt6WaylandClient" in line]
        built = os.path.realpath(path).rsplit(".so.", 1)[1]
        major_minor, patch = built.rsplit(".", 1)
        other = os.path.join(self.work, "other-qt")
        os.mkdir(other)
        renamed = "libQt6WaylandClient.so.%s.%d" % (major_minor, int(patch) + 1)
        shutil.copy(os.path.realpath(path), os.path.join(other, renamed))
        os.symlink(renamed, os.path.join(other, soname))
        for case, exe, env, line in (
            ("copied out of the build", os.path.join(copied, "tenmado"), {},
             "layer surface plugin (libtenmado-layer-shell.so) is not beside it"),
            ("a plugin that does not load", os.path.join(junk, "tenmado"), {},
             "the layer surface plugin did not load"),
            ("another version of the library", EXE, {"LD_LIBRARY_PATH": other},
             "built against Qt's Wayland client library %s" % built),
        ):
            with self.subTest(case):
                program, err = self.run_program(exe, **env)
                self.stop_box_shown(case.replace(" ", "-"))
                self.assertIn(line, self.said(err))
                # The box waits for its OK.
                self.assertIsNone(program.poll())
                self.stop(program)
                self.assertTrue(wait_for(lambda: not self.windows(
                    self.swaymsg("-t", "get_tree"))))

    def start_bus(self):
        path = os.path.join(self.work, "bus")
        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + path],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        )
        self.addCleanup(self.stop, bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + path
        self.assertTrue(wait_for(lambda: os.path.exists(path)), "the session bus did not start")

    def registered_items(self):
        r = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.kde.StatusNotifierWatcher",
             "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties.Get",
             "string:org.kde.StatusNotifierWatcher", "string:RegisteredStatusNotifierItems"],
            env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10,
        )
        return r.stdout.decode() if r.returncode == 0 else ""

    def start_program(self):
        program = subprocess.Popen([EXE], env=self.env, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, program)
        self.assertTrue(wait_for(lambda: self.workspace()["rect"]["y"] == BAR_HEIGHT), "no bar")
        # The bar is drawn once it is placed; a click before that finds no title under it.
        self.assertTrue(wait_for(lambda: self.pixel(self.screenshot("before"), 300, 20)
                                 == (0, 0, 0)), "the bar was not drawn")
        return program

    def click(self, x, y, *button, size=(WIDTH, HEIGHT)):
        subprocess.run([POINTER, str(x), str(y), str(size[0]), str(size[1]), *button],
                       env=self.env, check=True, timeout=10)

    def changed(self, before, after, left=0):
        """The box around what changed between two screenshots, below the bar (whose
        highlights and clock change too) and right of `left`, as (x, y, width, height)."""
        out = subprocess.run(
            ["convert", before, after, "-compose", "difference", "-composite",
             "-crop", "+%d+%d" % (left, BAR_HEIGHT), "+repage", "-threshold", "0",
             "-format", "%[max] %@", "info:"],
            check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
        ).stdout.decode().split()
        if float(out[0]) == 0:
            return None
        w, h, x, y = (int(n) for n in out[1].replace("x", "+").split("+"))
        return (x + left, y + BAR_HEIGHT, w, h)

    def window_shown(self, before, name, act, left=0):
        """What `act` brings on the screen, once it has come, as (x, y, width, height)."""
        act()

        def shown():
            box = self.changed(before, self.screenshot(name), left)
            # Still being drawn while the box grows.
            time.sleep(0.2)
            return box and box == self.changed(before, self.screenshot(name), left) and box

        box = wait_for(shown, 5)
        self.assertTrue(box, "nothing came on the screen for " + name)
        return box

    def region(self, shot, box):
        x, y, w, h = box
        return subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y),
                               "-depth", "8", "rgb:-"], check=True,
                              stdout=subprocess.PIPE).stdout

    @unittest.skipIf(not POINTER, "the tests' virtual pointer was not built (wayland-scanner)")
    def test_panels_and_dialogs_at_their_places(self):
        self.start_program()
        shot = self.screenshot("start")
        # "特別": the maker's page, centred on the output.
        page = self.window_shown(shot, "makers-page", lambda: self.click(184, 8))
        self.assertEqual(page[2:], MAKERS_PAGE)
        self.assertAlmostEqual(page[0], (WIDTH - MAKERS_PAGE[0]) // 2, delta=1)
        self.assertAlmostEqual(page[1], (HEIGHT - MAKERS_PAGE[1]) // 2, delta=1)
        self.click(page[0] + 392 + 30, page[1] + 72 + 12)  # its Cancel
        self.assertTrue(wait_for(lambda: not self.changed(shot, self.screenshot("closed"))),
                        "the maker's page did not close")

        # The balloon icon: the palette, flush with the bottom-right corner.
        palette = self.window_shown(shot, "palette", lambda: self.click(WIDTH - 50, 8))
        self.assertEqual(palette, (WIDTH - PALETTE[0], HEIGHT - PALETTE[1]) + PALETTE)
        shot = self.screenshot("palette")

        # The help hangs from the bar beside the launcher, which is open already.
        subprocess.run([EXE, "--launcher"], env=self.env, check=True, timeout=10)
        self.assertTrue(wait_for(lambda: self.pixel(self.screenshot("launcher"), 85, 220)
                                 == GREY), "no launcher")
        shot = self.screenshot("launcher")
        help_panel = self.window_shown(
            shot, "help",
            lambda: subprocess.run([EXE, "--help-panel"], env=self.env, check=True, timeout=10))
        self.assertEqual(help_panel, HELP_PANEL)

        # A right click on a launcher row: the registration dialog, centred on the output.
        # The launcher frames the row too, left of the help panel.
        shot = self.screenshot("help")
        dialog = self.window_shown(shot, "registration", lambda: self.click(80, 40, "right"),
                                   left=HELP_PANEL[0] + HELP_PANEL[2])
        self.assertEqual(dialog[2:], REGISTRATION)
        self.assertAlmostEqual(dialog[0], (WIDTH - REGISTRATION[0]) // 2, delta=1)
        self.assertAlmostEqual(dialog[1], (HEIGHT - REGISTRATION[1]) // 2, delta=1)

    @unittest.skipIf(not POINTER, "the tests' virtual pointer was not built (wayland-scanner)")
    def test_a_message_box_is_centred_on_the_output(self):
        self.start_program()
        shot = self.screenshot("start")
        # "編集" says how to register an entry in a message box.
        box = self.window_shown(shot, "message-box", lambda: self.click(114, 8))
        x, y, w, h = box
        self.assertAlmostEqual(x + w / 2, WIDTH / 2, delta=1)
        # Centred with room for a title bar, which a layer surface does not have.
        self.assertLess(abs(y + h / 2 - HEIGHT / 2), 20, box)

    @unittest.skipIf(not POINTER, "the tests' virtual pointer was not built (wayland-scanner)")
    def test_the_about_box_draws_its_title(self):
        self.start_program()
        # The logo's about box, whose title is a credit line of its own.
        shot = self.screenshot("start")
        box = self.window_shown(shot, "about", lambda: self.click(28, 8))
        pixels = self.region(self.screenshot("about"), box)
        width = box[2]

        def row(y):
            return [pixels[3 * (y * width + x):3 * (y * width + x) + 3] for x in range(width)]

        # A strip of one colour along the top, with the title's glyphs in it, over a body of
        # another colour.
        strip = row(1)[1]
        self.assertGreater(row(1).count(strip), width * 0.9)
        glyphs = sum(1 for y in range(3, 14) for p in row(y) if p != strip)
        self.assertGreater(glyphs, 40, "no title drawn in the box's strip")
        self.assertNotEqual(row(box[3] - 3)[width // 2], strip)

    @unittest.skipIf(not POINTER, "the tests' virtual pointer was not built (wayland-scanner)")
    def test_a_message_box_shows_over_the_window_it_comes_from(self):
        # No program of the machine's opens the maker's address: its OK shows it in a box.
        view = os.path.join(self.work, "share")
        os.makedirs(os.path.join(view, "applications"))
        for folder in ("/usr/local/share", "/usr/share"):
            for name in os.listdir(folder) if os.path.isdir(folder) else []:
                if name != "applications" and not os.path.exists(os.path.join(view, name)):
                    os.symlink(os.path.join(folder, name), os.path.join(view, name))
        self.env.update(XDG_DATA_DIRS=view, XDG_DATA_HOME=os.path.join(self.work, "data"))
        self.start_program()
        page = self.window_shown(self.screenshot("start"), "makers-page",
                                 lambda: self.click(184, 8))
        shot = self.screenshot("makers-page")
        box = self.window_shown(shot, "address", lambda: self.click(page[0] + 392 + 30,
                                                                     page[1] + 32 + 12))
        # All of it, over the page: not a strip along the page's top edge.
        self.assertGreater(box[3], 60, box)
        self.assertAlmostEqual(box[0] + box[2] / 2, WIDTH / 2, delta=1)

    @unittest.skipIf(not POINTER, "the tests' virtual pointer was not built (wayland-scanner)")
    def test_the_bar_and_the_open_panels_follow_the_outputs_size(self):
        self.start_program()
        palette = self.window_shown(self.screenshot("start"), "palette",
                                    lambda: self.click(WIDTH - 50, 8))
        shot = self.screenshot("palette")
        # The balloon and the face at the bar's right end.
        icons = self.region(shot, (WIDTH - 60, 0, 60, BAR_HEIGHT))
        picture = self.region(shot, palette)
        for width, height in ((1024, 768), (1920, 1080)):
            size = "%dx%d" % (width, height)
            self.swaymsg("output", "HEADLESS-1", "resolution", size)
            area = wait_for(lambda: (w := self.workspace()) and w["rect"]["width"] == width
                            and w["rect"])
            self.assertEqual(area, {"x": 0, "y": BAR_HEIGHT, "width": width,
                                    "height": height - BAR_HEIGHT}, size)

            def followed():
                shot = self.screenshot(size)
                return (
                    self.region(shot, (width - 60, 0, 60, BAR_HEIGHT)) == icons
                    and self.pixel(shot, width - 300, BAR_HEIGHT - 1) == (0, 0, 0)
                    and self.region(shot, (width - PALETTE[0], height - PALETTE[1]) + PALETTE)
                    == picture
                ) and shot

            self.assertTrue(wait_for(followed, 5),
                            "the bar or the palette did not follow the output to " + size)

    @unittest.skipIf(not POINTER, "the tests' virtual pointer was not built (wayland-scanner)")
    def test_the_eyes_look_where_the_pointer_jumped_into_the_bar(self):
        self.start_program()
        self.click(150, 8)  # "表示": the eyes
        eyes = (256, 0, 32, BAR_HEIGHT)
        right, left, away = (400, 10), (20, 19), (600, 400)

        def gaze_after(*jumps):
            for x, y in jumps:
                # Each jump is made by a pointer device of its own, which the compositor adds
                # to the seat and takes away again: the program's pointer is made anew first.
                time.sleep(0.3)
                self.click(x, y, "move")
            # The eyes are redrawn at the first tick after the move: the picture settles.
            time.sleep(0.3)
            return wait_for(lambda: (g := self.region(self.screenshot("eyes"), eyes))
                            == self.region(self.screenshot("eyes"), eyes) and g)

        looking_right = gaze_after(right)
        # Each time the pointer comes into the bar from outside, in one jump: no motion over
        # the bar comes after that first event.
        looking_left = gaze_after(away, left)
        self.assertTrue(looking_left != looking_right, "the eyes kept their gaze")
        self.assertTrue(gaze_after(away, right) == looking_right, "no look to the right again")
        self.assertTrue(gaze_after(away, left) == looking_left, "no look to the left again")

    def start_nested(self):
        """A sway inside this one, whose output is a window here: closing that window takes
        its only output away, as a monitor switched off does; `create_output` gives it a new
        one. Returns the environment of a session of the inner sway."""
        socket, ipc = self.start_sway("nested", "xwayland disable\n", WLR_BACKENDS="wayland",
                                      WAYLAND_DISPLAY=self.env["WAYLAND_DISPLAY"])
        return dict(self.env, WAYLAND_DISPLAY=socket, SWAYSOCK=ipc,
                    XDG_RUNTIME_DIR=os.path.join(self.work, "runtime"))

    def test_the_bar_and_the_launcher_come_back_with_an_output(self):
        inner = self.start_nested()

        def inner_msg(*args):
            return json.loads(subprocess.run(["swaymsg", "-r", *args], env=inner, check=True,
                                             stdout=subprocess.PIPE).stdout)

        def inner_area():
            spaces = [w for w in inner_msg("-t", "get_workspaces") if w["visible"]]
            return spaces and spaces[0]["rect"]

        def inner_shot(name):
            shot = os.path.join(ARTIFACTS, "sway-nested-%s.png" % name)
            subprocess.run(["grim", shot], env=inner, check=True)
            return shot

        program = subprocess.Popen([EXE], env=inner, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, program)
        self.assertTrue(wait_for(lambda: (a := inner_area()) and a["y"] == BAR_HEIGHT), "no bar")
        subprocess.run([EXE, "--launcher"], env=inner, check=True, timeout=10)
        self.assertTrue(wait_for(lambda: self.pixel(inner_shot("launcher"), 85, 220) == GREY),
                        "no launcher")

        self.swaymsg('[app_id="wlroots"]', "kill")
        self.assertTrue(wait_for(lambda: not inner_msg("-t", "get_outputs")), "the output stayed")
        inner_msg("create_output")
        # Later sways give the new output the size of its window in the outer sway a moment
        # after making it.
        def settled():
            outputs, area = inner_msg("-t", "get_outputs"), inner_area()
            if len(outputs) != 1 or not area:
                return None
            rect = outputs[0]["rect"]
            full = {"x": 0, "y": BAR_HEIGHT, "width": rect["width"],
                    "height": rect["height"] - BAR_HEIGHT}
            return area == full and (rect["width"], rect["height"])

        self.assertTrue(wait_for(settled), "the bar kept no strip on the new output")
        width, height = settled()

        def back():
            shot = inner_shot("back")
            # The bar's black bottom edge to the right end, the launcher at its place.
            return (self.pixel(shot, width - 300, BAR_HEIGHT - 1) == (0, 0, 0)
                    and self.pixel(shot, 300, 10)[0] > 150
                    and self.pixel(shot, 85, 220) == GREY) and shot

        self.assertTrue(wait_for(back, 5), "the bar or the launcher did not come back")
        subprocess.run([EXE, "--quit"], env=inner, check=True, timeout=10)
        self.assertEqual(program.wait(10), 0)

    @unittest.skipIf(not POINTER or not shutil.which("waybar"),
                     "the tests' virtual pointer or waybar is missing")
    def test_the_palette_stays_clear_of_a_panel_along_the_bottom(self):
        # Later waybars end at once without a session bus.
        self.start_bus()
        config = os.path.join(self.work, "waybar.json")
        with open(config, "w") as f:
            # A clock that shows the minute changes what lies under the palette when the
            # minute turns between the two screenshots: this one shows the year.
            json.dump({"position": "bottom", "height": TRAY_HEIGHT, "modules-right": ["clock"],
                       "clock": {"format": "{:%Y}"}}, f)
        # Without it later waybars make the strip taller than asked, to fit the clock.
        style = os.path.join(self.work, "waybar.css")
        with open(style, "w") as f:
            f.write("* { min-height: 0; }\n")
        waybar = subprocess.Popen(["waybar", "-c", config, "-s", style], env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, waybar)
        self.assertTrue(wait_for(lambda: self.workspace()["rect"]["height"] == HEIGHT - TRAY_HEIGHT),
                        "waybar kept no strip at the bottom")
        self.start_program()
        palette = self.window_shown(self.screenshot("start"), "palette-over-waybar",
                                    lambda: self.click(WIDTH - 50, 8))
        self.assertEqual(palette, (WIDTH - PALETTE[0], HEIGHT - TRAY_HEIGHT - PALETTE[1]) + PALETTE)

    def test_the_tray_icon_shows_in_waybars_tray(self):
        self.start_bus()
        config = os.path.join(self.work, "waybar.json")
        with open(config, "w") as f:
            json.dump({"position": "bottom", "height": TRAY_HEIGHT, "modules-right": ["tray"],
                       "tray": {"icon-size": 16}}, f)
        style = os.path.join(self.work, "waybar.css")
        with open(style, "w") as f:
            f.write("* { min-height: 0; } window#waybar { background: #204080; }\n")
        waybar = subprocess.Popen(["waybar", "-c", config, "-s", style], env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, waybar)
        strip = (0, 800 - TRAY_HEIGHT, 1280, TRAY_HEIGHT)
        # waybar's strip, empty, before the program starts.
        self.assertTrue(wait_for(lambda: self.workspace()["rect"]["height"] == 800 - TRAY_HEIGHT),
                        "waybar kept no strip at the bottom")
        self.assertTrue(wait_for(lambda: "org.kde.StatusNotifierWatcher" in self.bus_names()),
                        "waybar's tray did not start its watcher")
        before = self.strip_colours(self.screenshot("waybar"), strip)

        program = subprocess.Popen([EXE], env=self.env, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, program)
        items = wait_for(lambda: "StatusNotifierItem" in (r := self.registered_items()) and r)
        self.assertIn("/StatusNotifierItem", items)

        def icon_shown():
            shot = self.screenshot("waybar-tray")
            return len(self.strip_colours(shot, strip) - before) > 3 and shot

        shot = wait_for(icon_shown, 10)
        self.assertTrue(shot, "no icon appeared in waybar's tray")

        subprocess.run([EXE, "--quit"], env=self.env, check=True, timeout=10)
        self.assertEqual(program.wait(10), 0)

    def bus_names(self):
        r = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
            env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=10,
        )
        return r.stdout.decode()

    def strip_colours(self, shot, box):
        """The colours in a box of the screenshot."""
        x, y, w, h = box
        out = subprocess.run(
            ["convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "-depth", "8",
             "-unique-colors", "txt:-"],
            check=True, stdout=subprocess.PIPE,
        ).stdout.decode()
        return {line.split()[2] for line in out.splitlines()[1:] if len(line.split()) > 2}


    # -- the keyboard --------------------------------------------------------------------------

    def user_window(self):
        """The window the user types into, tiled below the bar and focused, as sway focuses a
        new window; the file its keys are written to."""
        # A keyboard plugged in for the whole test, as a user's is: a client sees the keys only
        # once it has taken the seat's keyboard, which comes and goes with the only device.
        plugged = subprocess.Popen(["wtype", "-s", "600000"], env=self.env)
        self.addCleanup(self.stop, plugged)
        self.assertTrue(wait_for(lambda: any(s["capabilities"] & 2 for s in
                                             self.swaymsg("-t", "get_seats"))), "no keyboard")
        keys = os.path.join(self.work, "keys.txt")
        window = subprocess.Popen([KEY_WINDOW, keys, "typing-here"], env=self.env,
                                  stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, window)
        self.assertTrue(wait_for(lambda: any(w.get("name") == "typing-here" and w["focused"]
                                             for w in self.windows(self.swaymsg("-t", "get_tree")))),
                        "the user's window did not come, focused")
        return keys

    def typed(self, keys):
        if not os.path.exists(keys):
            return []
        with open(keys) as f:
            return f.read().split()

    def type(self, *args):
        subprocess.run(["wtype", "-d", "30", *args], env=self.env, check=True, timeout=10)

    def assert_types_into(self, keys, when):
        before = len(self.typed(keys))
        self.type("x")
        self.assertTrue(wait_for(lambda: self.typed(keys)[before:] == ["X"], 5),
                        "a key typed %s did not reach the user's window" % when)

    def command(self, *args):
        subprocess.run([EXE, *args], env=self.env, check=True, timeout=10)

    def launcher_shown(self):
        return self.pixel(self.screenshot("launcher"), 35 + 50, 20 + 200) == GREY

    def write_entries(self, text):
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "tenmado")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "MadoList.ini"), "wb") as f:
            f.write(text.encode())
        return os.path.join(folder, "MadoList.ini")

    @unittest.skipIf(not POINTER or NO_TYPING, NO_TYPING or "no virtual pointer was built")
    def test_the_users_window_keeps_the_keys_while_the_bar_and_panels_show(self):
        keys = self.user_window()
        self.start_program()
        self.assert_types_into(keys, "while the bar runs")
        self.click(WIDTH - 50, 8)  # the balloon: the palette
        self.assertTrue(wait_for(lambda: self.pixel(self.screenshot("palette"), WIDTH - 60,
                                                    HEIGHT - 20) != WINDOW_BLUE), "no palette")
        self.assert_types_into(keys, "with the palette shown")
        # The help comes with the launcher, which has the keys until Escape hides it.
        self.command("--help-panel")
        self.assertTrue(wait_for(self.launcher_shown, 5), "no launcher")
        self.type("-k", "Escape")
        self.assertTrue(wait_for(lambda: not self.launcher_shown(), 5), "Escape did not hide it")
        self.assert_types_into(keys, "with the help panel shown")

    def second_entry_recorder(self):
        """Entries whose second one writes a line to a file when started; how many times it
        was started."""
        started = os.path.join(self.work, "started.txt")
        recorder = os.path.join(self.work, "second-entry.sh")
        with open(recorder, "w") as f:
            f.write("#!/bin/sh\necho started >> %s\n" % started)
        os.chmod(recorder, 0o755)
        self.write_entries("[EXE]\r\nTitle0=First\r\nEXE_N0=/bin/true\r\n"
                           "Title1=Second\r\nEXE_N1=%s\r\n" % recorder)

        def starts():
            if not os.path.exists(started):
                return 0
            with open(started) as f:
                return len(f.read().split())

        return starts

    @unittest.skipIf(NO_TYPING, NO_TYPING)
    def test_the_launcher_takes_the_keys_and_gives_them_back(self):
        starts = self.second_entry_recorder()
        keys = self.user_window()
        self.start_program()

        for hide in ("Escape", "a start", "the command again"):
            with self.subTest(hidden_by=hide):
                before = starts()
                self.command("--launcher")
                self.assertTrue(wait_for(self.launcher_shown, 5), "no launcher")
                if hide == "Escape":
                    self.type("-k", "Escape")
                elif hide == "a start":
                    self.type("-k", "Down", "-k", "Down", "-k", "Return")
                    self.assertTrue(wait_for(lambda: starts() == before + 1, 10),
                                    "Down Down Return did not start the second entry")
                else:
                    self.command("--launcher")
                self.assertTrue(wait_for(lambda: not self.launcher_shown(), 5),
                                "the launcher did not hide")
                self.assert_types_into(keys, "after " + hide)
        self.assertEqual(self.typed(keys), ["X"] * 3)

    @unittest.skipIf(not POINTER or NO_TYPING, NO_TYPING or "no virtual pointer was built")
    def test_a_click_on_the_users_window_takes_the_keys_from_the_launcher(self):
        starts = self.second_entry_recorder()
        keys = self.user_window()
        on_launcher, on_bar, on_window = (85, 100), (700, 8), (700, 500)
        # A mouse plugged in for the whole test, resting on the user's window.
        mouse = subprocess.Popen([POINTER, *map(str, on_window), str(WIDTH), str(HEIGHT), "plug"],
                                 env=self.env)
        self.addCleanup(self.stop, mouse)
        self.assertTrue(wait_for(lambda: any(s["capabilities"] & 1 for s in
                                             self.swaymsg("-t", "get_seats"))), "no pointer")
        self.start_program()
        # Shown from a key binding with the mouse resting on the user's window, the launcher
        # has the keys until the pointer has been on it and left.
        self.command("--launcher")
        self.assertTrue(wait_for(self.launcher_shown, 5), "no launcher")
        self.type("-k", "Down", "-k", "Down", "-k", "Return")
        self.assertTrue(wait_for(lambda: starts() == 1, 10),
                        "Down Down Return did not start the second entry")
        self.assertTrue(wait_for(lambda: not self.launcher_shown(), 5), "the launcher stayed")
        for opened_by in ("a click on its title", "the command, the pointer then onto it"):
            with self.subTest(opened_by=opened_by):
                if opened_by == "a click on its title":
                    self.click(64, 8)  # "ファイル"
                else:
                    self.command("--launcher")
                    self.assertTrue(wait_for(self.launcher_shown, 5), "no launcher")
                    self.click(*on_launcher, "move")
                self.assertTrue(wait_for(self.launcher_shown, 5), "no launcher")
                # Over the bar the pointer is still on the program's own windows.
                self.click(*on_bar, "move")
                before = len(self.typed(keys))
                self.type("-k", "Down", "-k", "Down")
                self.click(*on_window)
                self.type("-k", "Return")
                self.assertTrue(wait_for(lambda: self.typed(keys)[before:] == ["Return"], 5),
                                "the Return after the click did not reach the clicked window")
                self.assertEqual(starts(), 1, "the Return started the launcher's pointed entry")
                self.assertTrue(self.launcher_shown(), "the click hid the launcher")
                # The pointer back on the launcher takes the keys again.
                self.click(*on_launcher, "move")
                self.type("-k", "Escape")
                self.assertTrue(wait_for(lambda: not self.launcher_shown(), 5),
                                "the launcher did not take the keys back")

    @unittest.skipIf(not POINTER or NO_TYPING, NO_TYPING or "no virtual pointer was built")
    def test_the_registration_dialog_takes_the_keys(self):
        ini = self.write_entries("")
        self.user_window()
        self.start_program()
        self.command("--launcher")
        self.assertTrue(wait_for(self.launcher_shown, 5), "no launcher")
        shot = self.screenshot("launcher")
        dialog = self.window_shown(shot, "registration", lambda: self.click(80, 40, "right"),
                                   left=200)
        self.type("Typed")
        self.click(dialog[0] + (3720 + 2175 // 2) // 15, dialog[1] + (1440 + 375 // 2) // 15)
        # The box that confirms the registration takes Return.
        self.assertTrue(wait_for(lambda: os.path.getsize(ini) > 0, 5), "nothing was saved")
        with open(ini, "rb") as f:
            self.assertIn(b"Title0=Typed\r\n", f.read())

    @unittest.skipIf(NO_TYPING, NO_TYPING)
    def test_the_bar_starts_under_the_users_windows_and_comes_in_front_when_asked(self):
        self.user_window()
        self.start_program()
        self.swaymsg("[title=typing-here]", "floating", "enable", ",", "border", "none", ",",
                     "resize", "set", "400",
                     "200", ",", "move", "absolute", "position", "200", "0")

        def covered(yes):
            return lambda: (self.pixel(self.screenshot("over-bar"), 300, 10) == WINDOW_BLUE) == yes

        self.assertTrue(wait_for(covered(True), 5), "the window did not cover the bar")
        self.command("--front")
        self.assertTrue(wait_for(covered(False), 5), "前面 did not bring the bar over it")
        self.command("--normal")
        self.assertTrue(wait_for(covered(True), 5), "通常 did not put the bar back")


if __name__ == "__main__":
    unittest.main()
