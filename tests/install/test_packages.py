"""What the set-up commands ask a fresh Debian machine for: the packages scripts/deps.sh names
for each command and everything they pull in, as apt resolves them over an empty package
database (a dry run with a status file of the test's own). Running the program must not bring
a window manager, a compositor, a panel, Wine, a Windows compiler, a linter or a test tool onto
a user's desktop; the virtual desktop brings one window manager and one tray host."""

import os
import re
import subprocess
import tempfile
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEPS = os.path.join(SOURCE, "scripts", "deps.sh")

# What a user's desktop must not get from ./run.sh, by name; window managers are also told by
# what they provide.
KINDS = (
    ("window manager", r"openbox|fluxbox|i3-wm|xfwm4|icewm|awesome|metacity|marco|kwin-x11"),
    ("Wayland compositor", r"sway|weston|mutter|kwin-wayland|labwc|wayfire|cage|xwayland"),
    ("panel or tray host", r"lxqt-panel|xfce4-panel|tint2|waybar|trayer|stalonetray|polybar"),
    ("Wine", r"wine|wine32|wine64|libwine|fonts-wine"),
    ("Windows compiler", r"(gcc|g\+\+|binutils)-mingw-w64.*|mingw-w64.*"),
    ("linter", r"lintian|clang-tidy|cppcheck|shellcheck|iwyu|clazy"),
)
# Named by the tests, but no tools: a desktop has them, and building pulls some in itself.
NOT_TOOLS = {"python3", "libglib2.0-bin", "dbus-daemon", "dbus-bin", "man-db", "gvfs"}
# About 300 from an empty Debian 12: the compiler, CMake, Qt and the Wayland build's needs.
RUN_BOUND = 320
VIRTUAL_DESKTOP_BOUND = 100


def listed(*lists):
    out = subprocess.run([DEPS, "--list", *lists], check=True, stdout=subprocess.PIPE,
                         stdin=subprocess.DEVNULL, text=True).stdout
    return out.split()


def release():
    try:
        with open("/etc/os-release", encoding="utf-8") as f:
            return dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    except OSError:
        return {}


class FreshMachine:
    """apt over the machine's own package lists, read only, with an empty package database
    and a cache of its own: nothing of the machine's apt is written, and no lock is taken."""

    def __init__(self, folder):
        status = os.path.join(folder, "status")
        open(status, "w").close()
        os.makedirs(os.path.join(folder, "cache", "archives", "partial"))
        self.options = []
        for key, value in (
            ("Dir::State::status", status),
            ("Dir::State::extended_states", os.path.join(folder, "extended_states")),
            ("Dir::Cache", os.path.join(folder, "cache")),
            # Where even a dry run keeps the log of its solution.
            ("Dir::Log", os.path.join(folder, "log")),
            ("Debug::NoLocking", "true"),
            ("APT::Install-Recommends", "false"),
        ):
            self.options += ["-o", "%s=%s" % (key, value)]
        self.env = dict(os.environ, LANG="C", LC_ALL="C")

    def _run(self, tool, *args):
        return subprocess.run([tool] + self.options + list(args), env=self.env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True)

    def knows(self, package):
        r = self._run("apt-cache", "show", "--no-all-versions", package)
        return r.returncode == 0 and "Package:" in r.stdout

    def install(self, packages):
        """{name: (version, installed kilobytes, provides)} of what installing them brings."""
        r = self._run("apt-get", "-s", "install", *packages)
        if r.returncode != 0:
            raise AssertionError("apt cannot install %s:\n%s" % (" ".join(packages),
                                                                  r.stderr[-2000:]))
        versions = dict(re.findall(r"^Inst (\S+) \((\S+) ", r.stdout, re.M))
        shown = self._run("apt-cache", "show", "--no-all-versions",
                          *("%s=%s" % nv for nv in versions.items()))
        closure = {}
        for stanza in shown.stdout.split("\n\n"):
            fields = dict(re.findall(r"^([\w-]+): (.*)$", stanza, re.M))
            name = fields.get("Package")
            # A package of a foreign architecture (wine32:i386) is named with it by apt-get.
            foreign = "%s:%s" % (name, fields.get("Architecture"))
            if foreign in versions:
                name = foreign
            if name in versions and name not in closure:
                provides = {p.split()[0] for p in fields.get("Provides", "").split(",") if p}
                closure[name] = (versions[name], int(fields.get("Installed-Size", 0)), provides)
        self.assert_complete(versions, closure)
        return closure

    @staticmethod
    def assert_complete(versions, closure):
        missing = sorted(set(versions) - set(closure))
        if missing:
            raise AssertionError("apt-cache showed nothing of " + " ".join(missing))


def kinds_in(closure):
    """{kind: [packages of that kind]} among what a closure brings."""
    found = {}
    for name, (_, _, provides) in closure.items():
        for kind, pattern in KINDS:
            if re.fullmatch(pattern, name) or (
                kind == "window manager" and "x-window-manager" in provides
            ):
                found.setdefault(kind, []).append(name)
    return found


def size(closure):
    return "%d packages, %d MB" % (len(closure),
                                   sum(k for _, k, _ in closure.values()) / 1024 + 0.5)


class Lists(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory(prefix="tenmado-packages-")
        cls.machine = FreshMachine(cls.folder.name)
        if not os.path.exists("/usr/bin/apt-get") or not cls.machine.knows("dpkg"):
            cls.folder.cleanup()
            raise unittest.SkipTest("apt's package lists are not there (apt-get update)")
        cls.run_list = listed("run")
        cls.desktop_list = listed("virtual-desktop")
        cls.test_list = listed("test")
        cls.closures = {}
        cls.run_closure = cls.closure("run")
        cls.virtual = cls.closure("run", "virtual-desktop")

    @classmethod
    def closure(cls, *lists):
        if lists not in cls.closures:
            cls.closures[lists] = cls.machine.install(listed(*lists))
        return cls.closures[lists]

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_every_command_can_be_installed(self):
        for lists in (("run",), ("run", "virtual-desktop"), ("run", "test")):
            with self.subTest(lists=lists):
                closure = self.closure(*lists)
                print("%s: %s" % (" + ".join(lists), size(closure)))

    def test_running_brings_no_desktop_of_its_own_nor_tools(self):
        found = kinds_in(self.run_closure)
        only_tested = set(self.test_list) - NOT_TOOLS
        tools = sorted(set(self.run_closure) & only_tested)
        if tools:
            found["test tool"] = tools
        self.assertEqual(found, {}, "./run.sh on a desktop would install these")

    def test_running_stays_about_as_small_as_building_needs(self):
        if release().get("VERSION_CODENAME") != "bookworm":
            self.skipTest("the bound is counted on Debian 12")
        self.assertLessEqual(len(self.run_closure), RUN_BOUND, size(self.run_closure))
        self.assertLessEqual(len(self.virtual) - len(self.run_closure), VIRTUAL_DESKTOP_BOUND,
                             size(self.virtual))

    def test_the_virtual_desktop_adds_one_window_manager_and_one_tray_host(self):
        added = {n: v for n, v in self.virtual.items() if n not in self.run_closure}
        found = kinds_in(added)
        self.assertEqual(len(found.pop("window manager", [])), 1, kinds_in(added))
        self.assertEqual(len(found.pop("panel or tray host", [])), 1, kinds_in(added))
        not_its_own = set(self.test_list) - set(self.desktop_list) - NOT_TOOLS
        tools = sorted(set(added) & not_its_own)
        if tools:
            found["test tool"] = tools
        self.assertEqual(found, {}, "./run.sh without a display would install these")


if __name__ == "__main__":
    unittest.main()
