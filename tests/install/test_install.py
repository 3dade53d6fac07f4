"""The installation as a packager or a user makes it: `cmake --install` of the built tree into a
temporary prefix puts exactly the program's files there, each of them sound, and the installed
program turns starting at login on and off; the package made of it depends on what the program
loads."""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

BUILD = os.environ.get("TENMADO_BUILD") or os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "build"
)
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
EXPECTED = (
    ["bin/tenmado", "etc/xdg/autostart/tenmado.desktop", "share/applications/tenmado.desktop",
     "share/man/man1/tenmado.1"]
    + ["share/icons/hicolor/%dx%d/apps/tenmado.png" % (s, s) for s in ICON_SIZES]
)
# The layer surfaces' shell integration, where the build could make it.
LAYER_SHELL = "plugins/wayland-shell-integration/libtenmado-layer-shell.so"
if os.path.exists(os.path.join(BUILD, LAYER_SHELL)):
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as cache:
        LIBDIR = next(
            line.split("=", 1)[1].strip()
            for line in cache
            if line.startswith("CMAKE_INSTALL_LIBDIR:")
        )
    EXPECTED.append(os.path.join(LIBDIR, "tenmado", LAYER_SHELL))


def png_pixels(path):
    """Width, height and the RGBA rows of an 8-bit RGBA PNG without interlacing."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos : pos + 8])
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert (depth, colour, interlace) == (8, 6, 0), (path, header)
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            corner = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, rows


class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="tenmado-install-")
        cls.addClassCleanup(shutil.rmtree, cls.root, True)
        cls.prefix = os.path.join(cls.root, "prefix")
        subprocess.run(
            ["cmake", "--install", BUILD, "--prefix", cls.prefix],
            check=True,
            stdout=subprocess.DEVNULL,
        )

    def installed(self, path):
        return os.path.join(self.prefix, path)

    def test_installs_exactly_the_programs_files(self):
        found = sorted(
            os.path.relpath(os.path.join(folder, name), self.prefix)
            for folder, _, names in os.walk(self.prefix)
            for name in names
        )
        self.assertEqual(found, sorted(EXPECTED))
        exe = self.installed("bin/tenmado")
        self.assertTrue(os.access(exe, os.X_OK))
        with open(exe, "rb") as f:
            self.assertEqual(f.read(4), b"\x7fELF")

    def validate(self, path):
        run = subprocess.run(
            ["desktop-file-validate", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT
        )
        self.assertEqual((run.returncode, run.stdout.decode()), (0, ""), path)

    def keys(self, path):
        with open(path, encoding="utf-8") as f:
            return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)

    def test_desktop_entries_are_valid_and_start_the_program(self):
        for entry in ("share/applications/tenmado.desktop", "etc/xdg/autostart/tenmado.desktop"):
            with self.subTest(entry=entry):
                path = self.installed(entry)
                self.validate(path)
                keys = self.keys(path)
                self.assertEqual(keys["Type"], "Application")
                self.assertEqual(keys["Exec"], "tenmado")
                self.assertEqual(keys["Icon"], "tenmado")
                self.assertEqual(keys["StartupWMClass"], "Tenmado")
                self.assertEqual(keys["Terminal"], "false")
        # Left behind after the package is removed, the login entry starts nothing.
        self.assertEqual(self.keys(self.installed("etc/xdg/autostart/tenmado.desktop"))["TryExec"],
                         "tenmado")

    def test_icons_show_the_face_at_every_size(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = self.installed("share/icons/hicolor/%dx%d/apps/tenmado.png" % (size, size))
                width, height, rows = png_pixels(path)
                self.assertEqual((width, height), (size, size))
                alpha = [row[i + 3] for row in rows for i in range(0, len(row), 4)]
                # A round face: its corners clear, its middle opaque.
                self.assertEqual(alpha[0], 0)
                self.assertEqual(alpha[size // 2 * size + size // 2], 255)
                self.assertGreater(sum(1 for a in alpha if a == 255), size * size // 2)

    def test_manual_page_renders_and_names_the_launcher_file(self):
        path = self.installed("share/man/man1/tenmado.1")
        run = subprocess.run(
            ["man", "--warnings", "-l", path],
            env=dict(os.environ, MANWIDTH="80", MANPAGER="cat", PAGER="cat", LANG="C.UTF-8"),
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        self.assertEqual((run.returncode, run.stderr.decode()), (0, ""))
        text = run.stdout.decode()
        for words in ("--autostart", "MadoList.ini", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"):
            self.assertIn(words, text)

    def test_package_depends_on_the_library_loaded_on_first_use(self):
        # dpkg-shlibdeps sees only the libraries the executable links; GIO is loaded later.
        found = subprocess.run(
            ["dpkg", "-S", "*/libgio-2.0.so.0"], check=True, stdout=subprocess.PIPE
        ).stdout.decode()
        holder = found.split(":")[0]
        packages = os.path.join(self.root, "package")
        run = subprocess.run(
            ["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
             "-B", packages],
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
        )
        self.assertEqual(run.returncode, 0, run.stdout.decode())
        (deb,) = [name for name in os.listdir(packages) if name.endswith(".deb")]
        depends = subprocess.run(
            ["dpkg-deb", "-f", os.path.join(packages, deb), "Depends"],
            check=True,
            stdout=subprocess.PIPE,
        ).stdout.decode()
        names = {choice.split()[0] for item in depends.split(",") for choice in item.split("|")}
        self.assertIn(holder, names, depends)

    def test_installed_program_turns_starting_at_login_on_and_off(self):
        config = os.path.join(self.root, "config")
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        exe = self.installed("bin/tenmado")
        entry = os.path.join(config, "autostart", "tenmado.desktop")
        subprocess.run([exe, "--autostart", "on"], env=env, check=True)
        self.validate(entry)
        self.assertEqual(self.keys(entry)["Exec"], '"%s"' % os.path.realpath(exe))
        subprocess.run([exe, "--autostart", "off"], env=env, check=True)
        self.assertFalse(os.path.exists(entry))
        wrong = subprocess.run([exe, "--autostart"], env=env, stderr=subprocess.PIPE)
        self.assertEqual(wrong.returncode, 2)
        self.assertIn(b"--autostart on|off", wrong.stderr)


if __name__ == "__main__":
    unittest.main()
