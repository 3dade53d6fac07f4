"""The bar under sway, a wlroots compositor that lays X11 docks out as ordinary windows: a layer
surface across the top of the output, keeping its height free of tiled windows.

sway runs headless as user nobody (it refuses to run as root); the program connects to its
socket by path. The headless seat has no pointer, so the launcher is opened with the command a
later start sends, not with a click."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

EXE = os.environ.get("TENMADO_EXE", "")
ARTIFACTS = os.environ.get("TENMADO_ARTIFACTS", tempfile.gettempdir())
PLUGIN = os.path.join(
    os.path.dirname(EXE), "plugins", "wayland-shell-integration", "libtenmado-layer-shell.so"
)
GREY = (192, 192, 192)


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
    if not os.path.exists(PLUGIN):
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
        compositor_runtime = os.path.join(self.work, "sway-runtime")
        os.mkdir(compositor_runtime, 0o700)
        os.chown(compositor_runtime, 65534, 65534)
        config = os.path.join(self.work, "sway.conf")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution 1280x800 position 0,0\nxwayland disable\n")
        os.chmod(config, 0o644)
        env = dict(
            PATH=os.environ["PATH"],
            HOME=self.work,
            XDG_RUNTIME_DIR=compositor_runtime,
            WLR_BACKENDS="headless",
            WLR_LIBINPUT_NO_DEVICES="1",
            WLR_RENDERER="pixman",
        )
        self.sway_log = open(os.path.join(self.work, "sway.log"), "w")
        self.addCleanup(self.sway_log.close)
        self.sway = subprocess.Popen(
            ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
             "sway", "-c", config],
            env=env, stdout=self.sway_log, stderr=subprocess.STDOUT,
        )
        self.addCleanup(self.stop, self.sway)
        socket = os.path.join(compositor_runtime, "wayland-1")

        def ipc():
            names = [n for n in os.listdir(compositor_runtime) if n.startswith("sway-ipc.")]
            return os.path.exists(socket) and names and os.path.join(compositor_runtime, names[0])

        ipc_socket = wait_for(ipc)
        self.assertTrue(ipc_socket, "sway did not start")
        runtime = os.path.join(self.work, "runtime")
        os.mkdir(runtime, 0o700)
        self.env = dict(
            PATH=os.environ["PATH"],
            HOME=self.work,
            XDG_RUNTIME_DIR=runtime,
            XDG_CONFIG_HOME=os.path.join(self.work, "config"),
            WAYLAND_DISPLAY=socket,
            SWAYSOCK=ipc_socket,
            DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.work, "no-bus"),
            QT_ACCESSIBILITY="0",
            NO_AT_BRIDGE="1",
        )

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

        shot = self.screenshot("bar")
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


if __name__ == "__main__":
    unittest.main()
