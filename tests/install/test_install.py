"""The installation as a packager or a user makes it: `cmake --install` of the built tree into a
temporary prefix puts exactly the program's files there, each of them sound, and the installed
program turns starting at login on and off; the package made of it depends on what the program
loads, and Debian's checker finds nothing to say against it."""

import gzip
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

BUILD = os.environ.get("TENMADO_BUILD") or os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "build"
)
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
METAINFO = "share/metainfo/example.tenmado.Tenmado.metainfo.xml"
# No login entry: a session reads none under a user's prefix.
EXPECTED = (
    ["bin/tenmado", "share/applications/tenmado.desktop", "share/man/man1/tenmado.1.gz",
     "share/doc/tenmado/copyright", "share/doc/tenmado/changelog.gz", METAINFO]
    + ["share/icons/hicolor/%dx%d/apps/tenmado.png" % (s, s) for s in ICON_SIZES]
)
LOGIN_ENTRY = "etc/xdg/autostart/tenmado.desktop"
MAN_ENV = dict(os.environ, MANWIDTH="200", MANPAGER="cat", PAGER="cat", LANG="C.UTF-8")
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
        cls.deb = None

    def installed(self, path):
        return os.path.join(self.prefix, path)

    def package(self):
        """The .deb made of the build, and the folder it is unpacked into; made once."""
        cls = type(self)
        if cls.deb is None:
            packages = os.path.join(self.root, "package")
            run = subprocess.run(
                ["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                 "-B", packages],
                stdout=subprocess.PIPE,
                stderr=subprocess.STDOUT,
            )
            self.assertEqual(run.returncode, 0, run.stdout.decode())
            (name,) = [name for name in os.listdir(packages) if name.endswith(".deb")]
            cls.deb = os.path.join(packages, name)
            cls.unpacked = os.path.join(self.root, "unpacked")
            subprocess.run(["dpkg-deb", "-x", cls.deb, cls.unpacked], check=True)
        return cls.deb, cls.unpacked

    def field(self, name):
        deb, _ = self.package()
        return subprocess.run(
            ["dpkg-deb", "-f", deb, name], check=True, stdout=subprocess.PIPE
        ).stdout.decode()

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
        _, unpacked = self.package()
        login = os.path.join(unpacked, LOGIN_ENTRY)
        for path in (self.installed("share/applications/tenmado.desktop"), login):
            with self.subTest(entry=path):
                self.validate(path)
                keys = self.keys(path)
                self.assertEqual(keys["Type"], "Application")
                self.assertEqual(keys["Exec"], "tenmado")
                self.assertEqual(keys["Icon"], "tenmado")
                self.assertEqual(keys["StartupWMClass"], "Tenmado")
                self.assertEqual(keys["Terminal"], "false")
        # Left behind after the package is removed, the login entry starts nothing.
        self.assertEqual(self.keys(login)["TryExec"], "tenmado")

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

    def manual(self):
        run = subprocess.run(
            ["man", "--warnings", "-l", self.installed("share/man/man1/tenmado.1.gz")],
            env=MAN_ENV,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        self.assertEqual((run.returncode, run.stderr.decode()), (0, ""))
        return run.stdout.decode()

    def test_manual_page_renders_and_names_the_launcher_file(self):
        text = self.manual()
        for words in ("--autostart", "Hidden=true", "MadoList.ini", "XDG_CONFIG_HOME",
                      "XDG_CONFIG_DIRS"):
            self.assertIn(words, text)

    def test_manual_page_and_help_list_the_same_options(self):
        help_text = subprocess.run(
            [self.installed("bin/tenmado"), "--help"], check=True, stdout=subprocess.PIPE
        ).stdout.decode()
        in_help = re.findall(r"^  (-\S+(?: \S+)?)  +(.+)$", help_text, re.M)
        self.assertGreater(len(in_help), 5, help_text)
        section = re.search(r"^OPTIONS\n(.*?)^\S", self.manual(), re.M | re.S).group(1)
        # Each option is a tag at the first indent and its text at the second: beside a short
        # tag, on the line below a long one.
        lines, in_manual = section.splitlines(), []
        for i, line in enumerate(lines):
            if not re.match(r" {7}-", line):
                continue
            if line[14:15].strip() and line[13:14] == " ":
                in_manual.append((line[7:14].strip(), line[14:]))
            else:
                in_manual.append((line.strip(), lines[i + 1].strip()))
        self.assertEqual([name for name, _ in in_manual], [name for name, _ in in_help])
        for (name, summary), (_, text) in zip(in_help, in_manual):
            with self.subTest(option=name):
                self.assertTrue(text.lower().startswith(summary.lower()), (summary, text))

    def test_package_depends_on_what_the_program_loads(self):
        # dpkg-shlibdeps sees only the libraries the executable links; GIO is loaded later.
        found = subprocess.run(
            ["dpkg", "-S", "*/libgio-2.0.so.0"], check=True, stdout=subprocess.PIPE
        ).stdout.decode()
        holder = found.split(":")[0]
        depends = self.field("Depends")
        names = {choice.split()[0] for item in depends.split(",") for choice in item.split("|")}
        self.assertIn(holder, names, depends)
        # Every text the program shows is Japanese.
        self.assertIn("fonts-ipafont-gothic | fonts-noto-cjk", depends)

    @unittest.skipIf(not os.path.exists(os.path.join(BUILD, LAYER_SHELL)),
                     "this build has no layer surfaces")
    def test_package_carries_the_layer_surfaces_pinned_to_their_library(self):
        _, unpacked = self.package()
        found = [os.path.relpath(os.path.join(folder, name), unpacked)
                 for folder, _, names in os.walk(unpacked) for name in names
                 if name == os.path.basename(LAYER_SHELL)]
        self.assertEqual(found, [os.path.join("usr", LIBDIR, "tenmado", LAYER_SHELL)])
        # The library the plugin links, at the very version installed here.
        ldd = subprocess.run(["ldd", os.path.join(BUILD, LAYER_SHELL)], check=True,
                             stdout=subprocess.PIPE).stdout.decode()
        (library,) = [line.split()[2] for line in ldd.splitlines()
                      if "libQt6WaylandClient" in line]
        owner = subprocess.run(["dpkg", "-S", os.path.realpath(library)], check=True,
                               stdout=subprocess.PIPE).stdout.decode().split(":")[0]
        depends = [item.strip() for item in self.field("Depends").split(",")]
        for package in (owner, "qt6-wayland"):
            version = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                                     check=True, stdout=subprocess.PIPE).stdout.decode()
            self.assertIn("%s (= %s)" % (package, version), depends)

    def test_lintian_finds_no_error_or_warning(self):
        deb, _ = self.package()
        run = subprocess.run(
            ["lintian", "--pedantic", deb], stdout=subprocess.PIPE, stderr=subprocess.PIPE
        )
        said = run.stdout.decode()
        self.assertEqual([line for line in said.splitlines() if line[:2] in ("E:", "W:")], [],
                         said + run.stderr.decode())
        self.assertEqual(run.returncode, 0, said + run.stderr.decode())

    def test_package_carries_the_licence_changelog_and_login_entry(self):
        deb, unpacked = self.package()
        docs = os.path.join(unpacked, "usr/share/doc/tenmado")
        with open(os.path.join(docs, "copyright"), encoding="utf-8") as f:
            copyright_file = f.read()
        with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
            licence = f.read()
        holder = re.search(r"^Copyright \(c\) (.+)$", licence, re.M).group(1)
        self.assertIn("\nCopyright: %s\nLicense: Expat\n" % holder, copyright_file)
        # The licence's own words, as the copyright format indents them.
        body = licence.split(holder, 1)[1].strip()
        carried = "\n".join(" ." if not line else " " + line for line in body.splitlines())
        self.assertIn(carried, copyright_file)

        with gzip.open(os.path.join(docs, "changelog.gz"), "rt", encoding="utf-8") as f:
            changelog = f.read()
        version = self.field("Version").strip()
        self.assertEqual(changelog.split("\n", 1)[0].split()[:2], ["tenmado", "(%s)" % version])

        control = subprocess.run(
            ["dpkg-deb", "--ctrl-tarfile", deb], check=True, stdout=subprocess.PIPE
        ).stdout
        conffiles = subprocess.run(
            ["tar", "-xO", "./conffiles"], input=control, check=True, stdout=subprocess.PIPE
        ).stdout.decode()
        self.assertEqual(conffiles, "/" + LOGIN_ENTRY + "\n")
        self.assertTrue(os.path.isfile(os.path.join(unpacked, LOGIN_ENTRY)))

    def test_software_centre_entry_is_valid(self):
        path = self.installed(METAINFO)
        run = subprocess.run(
            ["appstreamcli", "validate", "--no-net", path],
            stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
        )
        said = run.stdout.decode()
        self.assertEqual(run.returncode, 0, said)
        self.assertFalse(re.search(r"^[EW]:", said, re.M), said)
        root = ElementTree.parse(path).getroot()
        self.assertEqual(root.findtext("launchable"), "tenmado.desktop")
        self.assertTrue(os.path.exists(self.installed("share/applications/tenmado.desktop")))
        self.assertEqual(root.findtext("provides/binary"), "tenmado")
        self.assertTrue(root.find("screenshots/screenshot/image").text.startswith("http"))
        self.assertIsNotNone(root.find("content_rating"))
        self.assertEqual(root.find("releases/release").get("version"),
                         self.field("Version").strip())

    def test_installed_program_turns_starting_at_login_on_and_off(self):
        _, unpacked = self.package()
        config = os.path.join(self.root, "config")
        exe = self.installed("bin/tenmado")
        # The package's login entry in the system's folder, and the program on the path.
        env = dict(os.environ, XDG_CONFIG_HOME=config,
                   XDG_CONFIG_DIRS=os.path.join(unpacked, "etc/xdg"),
                   PATH=os.path.dirname(exe) + os.pathsep + os.environ.get("PATH", ""))
        entry = os.path.join(config, "autostart", "tenmado.desktop")

        def started_at_login():
            run = subprocess.run(["dex", "--autostart", "--dry-run"], env=env, check=True,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            return re.findall(r"^Executing command: (.*)$", run.stdout.decode(), re.M)

        self.assertEqual(started_at_login(), ["tenmado"])
        subprocess.run([exe, "--autostart", "off"], env=env, check=True)
        self.validate(entry)
        self.assertEqual(self.keys(entry)["Hidden"], "true")
        self.assertEqual(started_at_login(), [])
        subprocess.run([exe, "--autostart", "on"], env=env, check=True)
        self.validate(entry)
        self.assertNotIn("Hidden", self.keys(entry))
        self.assertEqual(self.keys(entry)["Exec"], '"%s"' % os.path.realpath(exe))
        self.assertEqual(started_at_login(), [os.path.realpath(exe)])
        wrong = subprocess.run([exe, "--autostart"], env=env, stderr=subprocess.PIPE)
        self.assertEqual(wrong.returncode, 2)
        self.assertIn(b"--autostart on|off", wrong.stderr)

    def test_a_program_whose_path_no_entry_can_hold_is_not_started_at_login(self):
        config = os.path.join(self.root, "config-latin1")
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        # A folder named in Latin-1: as UTF-8 it would read as another folder, or none.
        folder = os.path.join(os.fsencode(self.root), b"jos\xe9")
        os.makedirs(folder)
        exe = os.path.join(folder, b"tenmado")
        shutil.copy2(self.installed("bin/tenmado"), exe)
        run = subprocess.run([exe, "--autostart", "on"], env=env, stderr=subprocess.PIPE)
        self.assertEqual(run.returncode, 1)
        self.assertIn(b"jos\\xe9/tenmado", run.stderr)
        self.assertIn(b"not UTF-8", run.stderr)
        self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
        self.assertFalse(os.path.exists(os.path.join(config, "autostart", "tenmado.desktop")))


if __name__ == "__main__":
    unittest.main()
