"""A private X desktop for driving the built program as a user has it.

Each Desktop is its own Xvfb display (the server picks a free number itself, so any number
of test files can run side by side) with openbox as the window manager and trayer as the
notification area.  Tenmado is a copy of the built executable in a fresh folder, started with
a private home, so the launcher file it writes lands in that home (or, for a portable copy,
beside the executable) and nowhere else.

Every process is started here, remembered by its process id, and stopped here; nothing is
ever looked up or killed by name.  Waiting is always polling with a deadline, never a fixed
sleep, so a fast machine runs fast and a slow one still passes.
"""

import ctypes
import mmap
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
EXE = os.environ.get("TENMADO_EXE") or os.path.join(REPO, "build", "tenmado")
ARTIFACTS = os.environ.get("TENMADO_ARTIFACTS") or os.path.join(REPO, "build", "desktop-artifacts")

BAR_HEIGHT = 21
PR_SET_CHILD_SUBREAPER = 36


def log(text):
    """A line in the test output, beside unittest's own (which goes to stderr)."""
    print(text, file=sys.stderr, flush=True)


def wait_until(predicate, timeout=10.0, interval=0.02, message="condition"):
    """Polls predicate until it returns something true and returns that; fails at timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %.1f s waiting for %s" % (timeout, message))
        time.sleep(interval)


def assert_never(predicate, seconds, message):
    """Watches for a while that something does not happen; polls like wait_until."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            raise AssertionError(message)
        time.sleep(0.05)


class Shot:
    """One picture of the whole screen, read from a binary PPM."""

    def __init__(self, ppm, path=None):
        magic, width, height, maxval, offset = self._header(ppm)
        if magic != b"P6" or maxval != 255:
            raise ValueError("not an 8-bit binary PPM")
        self.width, self.height = width, height
        self.data = ppm[offset : offset + width * height * 3]
        self.path = path

    @staticmethod
    def _header(ppm):
        fields, pos = [], 0
        while len(fields) < 4:
            while ppm[pos : pos + 1].isspace():
                pos += 1
            if ppm[pos : pos + 1] == b"#":
                pos = ppm.index(b"\n", pos)
                continue
            end = pos
            while not ppm[end : end + 1].isspace():
                end += 1
            fields.append(ppm[pos:end])
            pos = end
        return fields[0], int(fields[1]), int(fields[2]), int(fields[3]), pos + 1

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i : i + 3])

    def points(self, x0, y0, x1, y1):
        """Every (x, y, rgb) of the box from (x0, y0) to (x1, y1), both ends included."""
        for y in range(max(0, y0), min(self.height - 1, y1) + 1):
            for x in range(max(0, x0), min(self.width - 1, x1) + 1):
                yield x, y, self.pixel(x, y)

    def count(self, box, test):
        return sum(1 for _, _, rgb in self.points(*box) if test(rgb))

    def centroid(self, box, test):
        """Mean (x, y) of the pixels in box for which test(x, y, rgb) holds, or None."""
        hits = [(x, y) for x, y, rgb in self.points(*box) if test(x, y, rgb)]
        if not hits:
            return None
        return (sum(x for x, _ in hits) / len(hits), sum(y for _, y in hits) / len(hits))

    def region(self, box):
        """The bytes of a box, for comparing the same place in two shots."""
        x0, y0, x1, y1 = box
        rows = []
        for y in range(y0, y1 + 1):
            start = (y * self.width + x0) * 3
            rows.append(self.data[start : start + (x1 - x0 + 1) * 3])
        return b"".join(rows)

    def crop(self, box):
        x0, y0, x1, y1 = box
        header = b"P6\n%d %d\n255\n" % (x1 - x0 + 1, y1 - y0 + 1)
        return Shot(header + self.region(box))

    def scaled(self, factor):
        """Blown up by a whole factor, pixel for pixel, so small things can be seen."""
        rows = []
        for y in range(self.height):
            row = self.data[y * self.width * 3 : (y + 1) * self.width * 3]
            wide = b"".join(row[i : i + 3] * factor for i in range(0, len(row), 3))
            rows.append(wide * factor)
        header = b"P6\n%d %d\n255\n" % (self.width * factor, self.height * factor)
        return Shot(header + b"".join(rows))

    def save_as(self, folder, name):
        """Keeps the picture as ARTIFACTS/folder/name.png."""
        return self.save(os.path.join(ARTIFACTS, folder, name + ".png"))

    def save(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        stride = self.width * 3
        raw = b"".join(
            b"\0" + self.data[y * stride : (y + 1) * stride] for y in range(self.height)
        )

        def chunk(kind, body):
            return (
                struct.pack(">I", len(body))
                + kind
                + body
                + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
            )

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", header))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))
        self.path = path
        return path


def is_blue(rgb):
    r, g, b = rgb
    return b >= 200 and r <= 60 and g <= 60


def is_dark(rgb):
    return sum(rgb) <= 150


class Window:
    """A window as xwininfo reports it: absolute position and size."""

    def __init__(self, wid, name, wm_class, x, y, width, height, depth=0, override=False):
        self.id, self.name, self.wm_class = wid, name, wm_class
        self.x, self.y, self.width, self.height = x, y, width, height
        self.depth = depth
        # Popups (menus, tooltips) bypass the window manager.
        self.override = override

    @property
    def geometry(self):
        return (self.x, self.y, self.width, self.height)

    @property
    def size(self):
        return (self.width, self.height)

    @property
    def centre(self):
        return (self.x + self.width // 2, self.y + self.height // 2)

    def __repr__(self):
        return "Window(%s %r %r %dx%d%+d%+d)" % (
            self.id,
            self.name,
            self.wm_class,
            self.width,
            self.height,
            self.x,
            self.y,
        )


_TREE_LINE = re.compile(
    r"^(?P<indent>\s+)(?P<id>0x[0-9a-f]+) (?:\"(?P<name>.*)\"|\(has no name\)): "
    r"\((?P<cls>.*)\)\s+(?P<w>\d+)x(?P<h>\d+)[+-]-?\d+[+-]-?\d+\s+\+(?P<x>-?\d+)\+(?P<y>-?\d+)\s*$"
)


LXQT_PANEL_CONF = """[General]
__userfile__=true
panels=panel1

[panel1]
plugins=statusnotifier
position=Bottom
panelSize=32
iconSize=22
alignment=1
width=100
width-percent=true

[statusnotifier]
type=statusnotifier
"""

XFCE_PANEL_XML = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


def open_display(display):
    """libX11, with what each of our own connections calls declared, and a display opened."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display %s" % display)
    return x11, dpy


class XTest:
    """A connection of our own to the display that moves the pointer as a device would."""

    def __init__(self, display):
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.xtst.XTestFakeMotionEvent.argtypes = [
            ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.x11, self.dpy = open_display(display)

    def move(self, x, y):
        """Moves the pointer to (x, y) and returns once the server has done it."""
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x11.XSync(self.dpy, 0)

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None



class KeyboardProbe:
    """Whether a client holds the keyboard, as a menu does once it has taken the keys.

    A menu is mapped before it grabs the keyboard, and a key pressed in between goes to the
    window that has the focus. The probe asks for the keyboard and gives it back in one write,
    which the server carries out back to back: a grab of the program's own is refused, and
    none is ever kept from it."""

    def __init__(self, display):
        self.xcb = ctypes.CDLL("libxcb.so.1")
        self.libc = ctypes.CDLL(None)
        x11_xcb = ctypes.CDLL("libX11-xcb.so.1")
        x11_xcb.XGetXCBConnection.restype = ctypes.c_void_p
        x11_xcb.XGetXCBConnection.argtypes = [ctypes.c_void_p]
        self.xcb.xcb_grab_keyboard.restype = ctypes.c_uint
        self.xcb.xcb_grab_keyboard.argtypes = [
            ctypes.c_void_p, ctypes.c_uint8, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint8,
            ctypes.c_uint8]
        self.xcb.xcb_ungrab_keyboard.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
        self.xcb.xcb_flush.argtypes = [ctypes.c_void_p]
        self.xcb.xcb_grab_keyboard_reply.restype = ctypes.POINTER(ctypes.c_uint8)
        self.xcb.xcb_grab_keyboard_reply.argtypes = [
            ctypes.c_void_p, ctypes.c_uint, ctypes.c_void_p]
        self.libc.free.argtypes = [ctypes.c_void_p]
        self.x11, self.dpy = open_display(display)
        self.root = self.x11.XDefaultRootWindow(self.dpy)
        self.connection = x11_xcb.XGetXCBConnection(self.dpy)

    def keyboard_held(self):
        asynchronous = 1
        cookie = self.xcb.xcb_grab_keyboard(self.connection, 0, self.root, 0, asynchronous,
                                            asynchronous)
        self.xcb.xcb_ungrab_keyboard(self.connection, 0)
        self.xcb.xcb_flush(self.connection)
        reply = self.xcb.xcb_grab_keyboard_reply(self.connection, cookie, None)
        if not reply:
            raise RuntimeError("no answer from the X server")
        status = reply[1]
        self.libc.free(ctypes.cast(reply, ctypes.c_void_p))
        already_grabbed = 1
        return status == already_grabbed

    def close(self):
        if self.dpy:
            self.x11.XCloseDisplay(self.dpy)
            self.dpy = None


class MapWatch:
    """The order in which top-level windows are mapped, as the X server reports it.

    A connection of its own listens for every window a client creates at the root, and then
    for that window's own mapping, which a window manager's frame would otherwise hide. Only
    listening, it changes nothing for the programs watched."""

    CREATE_NOTIFY, MAP_NOTIFY = 16, 19
    SUBSTRUCTURE_NOTIFY, STRUCTURE_NOTIFY = 1 << 19, 1 << 17

    def __init__(self, display):
        self.x11, self.dpy = open_display(display)
        self.x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        # Errors for windows gone before they were listened to are no failure of anything.
        self.handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda dpy, event: 0)
        self.x11.XSetErrorHandler(self.handler)
        self.root = root = self.x11.XDefaultRootWindow(self.dpy)
        self.x11.XSelectInput(self.dpy, root, self.SUBSTRUCTURE_NOTIFY)
        self.x11.XSync(self.dpy, 0)
        self.x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        self.x11.XPending.argtypes = [ctypes.c_void_p]
        self.fd = self.x11.XConnectionNumber(self.dpy)
        # (monotonic seconds, window id as "0x...")
        self.created = []
        self.mapped = []
        self.stopping = False
        self.thread = threading.Thread(target=self._listen, daemon=True)
        self.thread.start()

    def _listen(self):
        root = self.root
        event = ctypes.create_string_buffer(192)
        word = struct.calcsize("P")
        # XAnyEvent: type (int, padded), serial, send_event (int, padded), display, then the
        # two windows of a CreateNotify (parent, window) or a MapNotify (event, window).
        first = 4 * word
        # Never blocked inside Xlib: a server that goes away there ends the whole process.
        while not self.stopping:
            if not self.x11.XPending(self.dpy):
                select.select([self.fd], [], [], 0.05)
                continue
            self.x11.XNextEvent(self.dpy, event)
            kind = struct.unpack_from("i", event.raw, 0)[0]
            one, two = struct.unpack_from("LL", event.raw, first)
            if kind == self.CREATE_NOTIFY:
                self.created.append((time.monotonic(), hex(two)))
                self.x11.XSelectInput(self.dpy, two, self.STRUCTURE_NOTIFY)
                self.x11.XFlush(self.dpy)
            elif kind == self.MAP_NOTIFY and (one == two or one == root):
                # A window past the window manager is mapped at the root at once, maybe before
                # it could be listened to; a managed one is mapped there only in its frame.
                self.mapped.append((time.monotonic(), hex(two)))

    def mapped_at(self, wid):
        """When the window was first mapped, or None."""
        return self._first(self.mapped, wid)

    def created_at(self, wid):
        """When the window was made, or None."""
        return self._first(self.created, wid)

    @staticmethod
    def _first(events, wid):
        wid = hex(int(wid, 16)) if isinstance(wid, str) else hex(wid)
        return next((at for at, w in list(events) if w == wid), None)

    def close(self):
        self.stopping = True
        self.thread.join()
        self.x11.XCloseDisplay(self.dpy)

class Screen:
    """The server's screen, read in place from the file Xvfb keeps it in."""

    def __init__(self, path):
        self.file = open(path, "rb")
        self.map = mmap.mmap(self.file.fileno(), 0, prot=mmap.PROT_READ)
        fields = struct.unpack(">25I", self.map[:100])
        if fields[0] > 10000:
            fields = struct.unpack("<25I", self.map[:100])
        header, ncolors = fields[0], fields[19]
        self.width, self.height = fields[4], fields[5]
        self.bpl = fields[12]
        self.offset = header + ncolors * 12

    def region(self, box):
        x0, y0, x1, y1 = box
        rows = []
        for y in range(y0, y1 + 1):
            start = self.offset + y * self.bpl + x0 * 4
            rows.append(self.map[start : start + (x1 - x0 + 1) * 4])
        return b"".join(rows)

    def pixel(self, x, y):
        b, g, r, _ = self.map[self.offset + y * self.bpl + x * 4 : self.offset + y * self.bpl + x * 4 + 4]
        return (r, g, b)

    def shot(self):
        """The whole screen as it is now, with no program asked to take a picture of it."""
        bgrx = self.region((0, 0, self.width - 1, self.height - 1))
        rgb = bytearray(self.width * self.height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = bgrx[2::4], bgrx[1::4], bgrx[0::4]
        return Shot(b"P6\n%d %d\n255\n" % (self.width, self.height) + bytes(rgb))

    def close(self):
        self.map.close()
        self.file.close()

# The window managers the program is tried under: how each starts without a session, and the
# root window property that tells it has taken over the screen.  openbox announces itself
# before it has taken over the screen (a window mapped in between is never managed); its client
# list is the last thing it sets up.  The others set their check window once they manage.
I3_CONFIG = "# i3 config file (v4)\nfont pango:monospace 8\n"
FLUXBOX_INIT = (
    "session.screen0.toolbar.visible: false\n"
    "session.screen0.slit.autoHide: true\n"
    "session.screen0.workspaces: 1\n"
)
WINDOW_MANAGERS = {
    "openbox": (["openbox", "--sm-disable"], "_NET_CLIENT_LIST(WINDOW)"),
    "xfwm4": (["xfwm4", "--compositor=off", "--sm-client-disable"], "_NET_SUPPORTING_WM_CHECK"),
    "fluxbox": (["fluxbox", "-no-slit", "-rc", "{root}/fluxbox-init"], "_NET_SUPPORTING_WM_CHECK"),
    "i3": (["i3", "-c", "{root}/i3-config"], "_NET_SUPPORTING_WM_CHECK"),
}


class Desktop:
    """Xvfb + a window manager (openbox unless told) + a notification area on a display of
    their own: trayer (the X11 kind) by default; with a session bus, lxqt-panel or
    xfce4-panel, whose areas show StatusNotifierItems; or none at first (tray=None), for a
    host that starts after the program."""

    def __init__(self, width=1024, height=768, tray_align="right", tray="trayer", bus=False,
                 window_manager="openbox", screen_in_file=False):
        self.width, self.height = width, height
        self.tray_align = tray_align
        # True and False mean trayer and none.
        self.tray_kind = "trayer" if tray is True else (None if tray is False else tray)
        self.bus = bus
        self.window_manager = window_manager
        # More arguments for Xvfb.
        self.server_args = []
        # The server's screen kept in a file, read in place by screen(): no request to the
        # server, so reading it changes nothing of what is being watched.
        self.screen_in_file = screen_in_file
        self._screen = None
        self.processes = []
        self.root = tempfile.mkdtemp(prefix="tenmado-desktop-")
        self.env = self._private_env()

    def _private_env(self):
        home = os.path.join(self.root, "home")
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_DATA_DIRS": ":".join(self._system_data_without_applications()),
            # The machine's own lists and autostart entries stay out of the test.
            "XDG_CONFIG_DIRS": os.path.join(self.root, "etc-xdg"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            # The program keeps a lock in the temporary folder too: the test's own.
            "TMPDIR": os.path.join(self.root, "tmp"),
            # No session bus: the tray icon then embeds itself into trayer the X11 way, and
            # nothing waits on a bus that is not there.
            "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(self.root, "no-bus"),
            "GIO_USE_VFS": "local",
            "QT_QPA_PLATFORM": "xcb",
            "QT_ACCESSIBILITY": "0",
            "NO_AT_BRIDGE": "1",
            "QT_LOGGING_RULES": "qt.qpa.*=false",
        }
        for d in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                  "TMPDIR"):
            os.makedirs(env[d], mode=0o700, exist_ok=True)
        return env

    def _system_data_without_applications(self):
        """The machine's data folders, each seen through a folder of links that leaves out its
        applications/: the MIME database, icons and themes stay in sight, but no program the
        machine happens to have installed opens a file or an address, unless a test registers
        one itself."""
        system = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
        view = []
        for folder in system.split(":"):
            if not os.path.isabs(folder) or not os.path.isdir(folder):
                continue
            mirror = os.path.join(self.root, "share-%d" % len(view))
            os.makedirs(os.path.join(mirror, "applications"))
            for name in os.listdir(folder):
                if name != "applications":
                    os.symlink(os.path.join(folder, name), os.path.join(mirror, name))
            view.append(mirror)
        return view

    # -- processes --------------------------------------------------------------------------

    def spawn(self, args, env=None, cwd=None, log_name=None, pass_fds=()):
        """Starts a process on this display and remembers it for stop()."""
        log_path = os.path.join(self.root, (log_name or os.path.basename(args[0])) + ".log")
        with open(log_path, "ab") as out:
            p = subprocess.Popen(
                args,
                env=env or self.env,
                cwd=cwd or self.root,
                stdin=subprocess.DEVNULL,
                stdout=out,
                stderr=subprocess.STDOUT,
                pass_fds=pass_fds,
            )
        p.log_path = log_path
        self.processes.append(p)
        return p

    @staticmethod
    def end(process, grace=3.0):
        """Terminates one process by its id: politely, then for sure."""
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(grace)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def start(self):
        try:
            if self.screen_in_file:
                folder = os.path.join(self.root, "fb")
                os.makedirs(folder, exist_ok=True)
                self.server_args = self.server_args + ["-fbdir", folder]
            self._start_server()
            self._start_window_manager()
            if self.bus:
                self.start_bus()
            if self.tray_kind:
                self.start_tray(self.tray_kind)
        except BaseException:
            self.stop()
            raise
        return self

    def screen(self):
        """The screen as the server keeps it in its file (screen_in_file)."""
        if self._screen is None:
            self._screen = Screen(os.path.join(self.root, "fb", "Xvfb_screen0"))
        return self._screen

    def _start_server(self):
        # Whatever a started process leaves behind comes to this process, which waits for it,
        # rather than to an init that may never do so.
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        read_end, write_end = os.pipe()
        # Xvfb picks a free display number itself and writes it to the descriptor it is given.
        server = self.spawn(
            [
                "Xvfb",
                "-displayfd",
                str(write_end),
                "-screen",
                "0",
                "%dx%dx24" % (self.width, self.height),
                "-nolisten",
                "tcp",
                "-noreset",
            ]
            + self.server_args,
            pass_fds=(write_end,),
        )
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                os.close(read_end)
                with open(server.log_path, errors="replace") as f:
                    raise RuntimeError("Xvfb did not start:\n" + f.read()[-2000:])
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.display
        wait_until(
            lambda: self.run_ok(["xdpyinfo"]), timeout=10, message="the X server to answer"
        )

    def _start_window_manager(self):
        with open(os.path.join(self.root, "i3-config"), "w") as f:
            f.write(I3_CONFIG)
        with open(os.path.join(self.root, "fluxbox-init"), "w") as f:
            f.write(FLUXBOX_INIT)
        args, ready = WINDOW_MANAGERS[self.window_manager]
        env = self.env
        if self.window_manager == "xfwm4":
            env = dict(self.env, DBUS_SESSION_BUS_ADDRESS=self._settings_bus())
        self.spawn([a.format(root=self.root) for a in args], env=env)
        wait_until(
            lambda: ready in self.run(["xprop", "-root"]),
            timeout=10,
            message="%s to manage the screen" % self.window_manager,
        )

    @staticmethod
    def _reap_orphans(seconds=2.0):
        """Waits for what the processes started left behind (the bus's xfconf service ends
        after the bus); the test process took them in as their subreaper."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                pid, _ = os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                time.sleep(0.05)

    def start_bus(self):
        """A session bus of this desktop's own, as dbus-run-session gives one; started again
        after stop_bus(), at the same address."""
        path = os.path.join(self.root, "bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + path
        self.bus_process = self.spawn(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + path],
            log_name="dbus-daemon",
        )
        wait_until(
            lambda: "org.freedesktop.DBus" in self.bus_names(),
            timeout=10,
            message="the session bus",
        )

    def stop_bus(self):
        """Ends the session bus, as a session's bus ends under the programs on it."""
        self.end(self.bus_process)
        self.processes.remove(self.bus_process)

    def bus_names(self):
        out = self.run(
            [
                "dbus-send",
                "--session",
                "--print-reply",
                "--dest=org.freedesktop.DBus",
                "/org/freedesktop/DBus",
                "org.freedesktop.DBus.ListNames",
            ]
        )
        return re.findall(r'string "([^"]+)"', out)

    def bus_property(self, service, path, interface, name):
        """A property as gdbus prints it, or None."""
        r = self._call(
            [
                "gdbus",
                "call",
                "--session",
                "--dest",
                service,
                "--object-path",
                path,
                "--method",
                "org.freedesktop.DBus.Properties.Get",
                interface,
                name,
            ],
            subprocess.PIPE,
        )
        return r.stdout.decode("utf-8", "replace").strip() if r.returncode == 0 else None

    def start_tray(self, kind):
        """Starts the notification area of that kind and waits until it takes icons."""
        if kind == "trayer":
            return self._start_trayer()
        if kind == "lxqt":
            folder = os.path.join(self.env["XDG_CONFIG_HOME"], "lxqt")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "panel.conf"), "w") as f:
                f.write(LXQT_PANEL_CONF)
            process = self.spawn(["lxqt-panel"], log_name="lxqt-panel")
        elif kind == "xfce":
            folder = os.path.join(self.env["XDG_CONFIG_HOME"], "xfce4", "xfconf",
                                  "xfce-perchannel-xml")
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, "xfce4-panel.xml"), "w") as f:
                f.write(XFCE_PANEL_XML)
            process = self.spawn(["xfce4-panel", "--disable-wm-check"], log_name="xfce4-panel")
        else:
            raise ValueError(kind)
        wait_until(
            lambda: "org.kde.StatusNotifierWatcher" in self.bus_names(),
            timeout=20,
            message="%s's StatusNotifierWatcher" % kind,
        )
        self.panel_process = process
        return process

    def panel(self):
        """The panel window of the StatusNotifierItem host, once it is on the screen."""
        for wid in self.search("--onlyvisible", "--pid", self.panel_process.pid):
            w = self.window(wid)
            if w is not None and w.width >= self.width // 2:
                return w
        return None

    def _settings_bus(self):
        """A session bus for the window manager alone: xfwm4 reads its settings through
        xfconf, which the bus starts as its own child.  The program gets no bus."""
        path = os.path.join(self.root, "settings-bus")
        self.spawn(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + path],
            log_name="dbus-daemon",
        )
        wait_until(lambda: os.path.exists(path), timeout=10, message="the settings bus")
        return "unix:path=" + path

    def _start_trayer(self):
        self.spawn(
            [
                "trayer",
                "--edge",
                "bottom",
                "--align",
                self.tray_align,
                "--widthtype",
                "request",
                "--height",
                "24",
                "--transparent",
                "false",
                "--tint",
                "0xcccccc",
            ]
        )
        wait_until(self.tray_window, timeout=10, message="trayer's panel")

    def stop(self):
        # Xlib ends the whole process when its server goes away under it.
        if getattr(self, "_xtest", None) is not None:
            self._xtest.close()
            self._xtest = None
        if getattr(self, "_keyboard", None) is not None:
            self._keyboard.close()
            self._keyboard = None
        if self._screen is not None:
            self._screen.close()
            self._screen = None
        for p in reversed(self.processes):
            self.end(p)
        self.processes = []
        self._reap_orphans()
        shutil.rmtree(self.root, ignore_errors=True)

    # -- X queries --------------------------------------------------------------------------

    def _call(self, args, stdout):
        return subprocess.run(
            args,
            env=self.env,
            stdin=subprocess.DEVNULL,
            stdout=stdout,
            stderr=subprocess.DEVNULL,
            timeout=20,
        )

    def run(self, args, check=False):
        r = self._call(args, subprocess.PIPE)
        if check and r.returncode != 0:
            raise RuntimeError("%s failed with %d" % (" ".join(args), r.returncode))
        return r.stdout.decode("utf-8", "replace")

    def run_ok(self, args):
        return self._call(args, subprocess.DEVNULL).returncode == 0

    def tree(self):
        """Every window under the root, in xwininfo's order, with its depth in the tree."""
        windows = []
        for line in self.run(["xwininfo", "-root", "-tree"]).splitlines():
            m = _TREE_LINE.match(line)
            if m:
                windows.append(
                    Window(
                        m["id"],
                        m["name"],
                        m["cls"],
                        int(m["x"]),
                        int(m["y"]),
                        int(m["w"]),
                        int(m["h"]),
                        (len(m["indent"]) - 5) // 3,
                    )
                )
        return windows

    def descendants(self, parent, windows=None):
        windows = windows if windows is not None else self.tree()
        start = next(i for i, w in enumerate(windows) if w.id == parent.id)
        found = []
        for w in windows[start + 1 :]:
            if w.depth <= parent.depth:
                break
            found.append(w)
        return found

    def window(self, wid):
        """The window's absolute geometry, or None when it is gone or not viewable."""
        out = self.run(["xwininfo", "-id", wid])
        if "IsViewable" not in out:
            return None
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        try:
            name = re.search(r'xwininfo: Window id: \S+ "(.*)"', out)
            return Window(
                wid,
                name[1] if name else None,
                "",
                int(values["Absolute upper-left X"]),
                int(values["Absolute upper-left Y"]),
                int(values["Width"]),
                int(values["Height"]),
                override=values.get("Override Redirect State") == "yes",
            )
        except (KeyError, ValueError):
            return None

    def window_role(self, wid):
        out = self.run(["xprop", "-id", wid, "WM_WINDOW_ROLE"])
        m = re.search(r'WM_WINDOW_ROLE\(STRING\) = "(.*)"', out)
        return m[1] if m else None

    def window_type(self, wid):
        out = self.run(["xprop", "-id", wid, "_NET_WM_WINDOW_TYPE"])
        m = re.search(r"_NET_WM_WINDOW_TYPE_(\w+)", out)
        return m[1] if m else None

    def frame(self, wid):
        """The window manager's frame around a client: its ancestor that is a child of the
        root, as xwininfo reports it."""
        while True:
            out = self.run(["xwininfo", "-children", "-id", wid])
            root = re.search(r"Root window id: (0x[0-9a-f]+)", out)
            parent = re.search(r"Parent window id: (0x[0-9a-f]+)", out)
            if not root or not parent:
                return None
            if parent[1] == root[1]:
                return self.window(wid)
            wid = parent[1]

    def atoms(self, wid, prop):
        """The names in a property of atoms, such as _NET_WM_STATE."""
        out = self.run(["xprop", "-id", wid, prop])
        _, _, values = out.partition("=")
        return [v.strip() for v in values.split(",") if v.strip()]

    def cardinals(self, wid, prop):
        out = self.run(["xprop", "-id", wid, prop])
        _, _, values = out.partition("=")
        return [int(v) for v in values.replace(",", " ").split() if v.isdigit()]

    def search(self, *criteria):
        """Window ids xdotool finds for all the criteria, e.g. ("--onlyvisible", "--pid", 9)."""
        out = self.run(["xdotool", "search", "--all"] + [str(c) for c in criteria])
        return [hex(int(line)) for line in out.split() if line.isdigit()]

    def tray_window(self):
        """trayer's panel, once it is on the screen."""
        for w in self.tree():
            if w.name == "panel" and '"trayer"' in w.wm_class:
                return self.window(w.id)
        return None

    def tray_icons(self):
        """The windows embedded in trayer's panel that belong to a program (have a class)."""
        windows = self.tree()
        panel = next(
            (w for w in windows if w.name == "panel" and '"trayer"' in w.wm_class), None
        )
        if panel is None:
            return []
        return [w for w in self.descendants(panel, windows) if w.wm_class]

    # -- input ------------------------------------------------------------------------------

    def xdotool(self, *args):
        self.run(["xdotool"] + [str(a) for a in args], check=True)

    def mousemove(self, x, y):
        # Moved as a mouse moves it, through the input devices: a warp of the pointer (what
        # xdotool does) is no motion of any device, and programs that follow the pointer's
        # motion rightly do not see it.
        self.xtest().move(x, y)
        wait_until(lambda: self.pointer() == (x, y), timeout=5, message="the pointer to move")

    def xtest(self):
        if getattr(self, "_xtest", None) is None:
            self._xtest = XTest(self.display)
        return self._xtest

    def focused_window(self):
        """The window with the keyboard, as "0x...", as the server has it: the window manager's
        word for it may lag behind."""
        out = self.run(["xdotool", "getwindowfocus"]).strip()
        return hex(int(out)) if out.isdigit() else None

    def keyboard_held(self):
        """Whether a client holds the keyboard now (see KeyboardProbe)."""
        if getattr(self, "_keyboard", None) is None:
            self._keyboard = KeyboardProbe(self.display)
        return self._keyboard.keyboard_held()

    def click(self, button=1):
        self.xdotool("click", button)

    def mousedown(self, button=1):
        self.xdotool("mousedown", button)

    def mouseup(self, button=1):
        self.xdotool("mouseup", button)

    def key(self, *keys):
        self.xdotool("key", "--delay", 30, *keys)

    def type(self, text):
        self.xdotool("type", "--delay", 20, text)

    def pointer(self):
        out = self.run(["xdotool", "getmouselocation", "--shell"])
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"])

    # -- pictures ---------------------------------------------------------------------------

    def screenshot(self, name=None, folder=None):
        """The whole screen now; saved as ARTIFACTS/folder/name.png when a name is given."""
        r = subprocess.run(
            ["import", "-window", "root", "-depth", "8", "ppm:-"],
            env=self.env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
            timeout=20,
            check=True,
        )
        shot = Shot(r.stdout)
        if name:
            shot.save_as(folder or "", name)
        return shot

    def pixel(self, x, y):
        return self.screenshot().pixel(x, y)

    def wait_for_shot(self, test, timeout=10.0, message="the screen to change"):
        """The first screenshot for which test(shot) holds."""

        def take():
            shot = self.screenshot()
            return shot if test(shot) else None

        return wait_until(take, timeout=timeout, message=message)


class Tenmado:
    """The built program, copied into a folder of its own and run on a Desktop.  A portable
    copy has a launcher list beside it, which keeps its list there."""

    def __init__(self, desktop, portable=False):
        self.desktop = desktop
        self.folder = tempfile.mkdtemp(prefix="program-", dir=desktop.root)
        self.exe = os.path.join(self.folder, "tenmado")
        shutil.copy2(EXE, self.exe)
        # Each run starts with a configuration folder of its own, as a new user would.
        self.config_home = tempfile.mkdtemp(prefix="config-", dir=desktop.root)
        self.env = dict(desktop.env, XDG_CONFIG_HOME=self.config_home)
        self.portable = portable
        if portable:
            open(os.path.join(self.folder, "MadoList.ini"), "wb").close()
        # What every start of it goes through, such as ["setpriv", ...] for another user.
        self.wrapper = []
        self.process = None
        self.started = None

    def start(self, *args):
        self.started = time.monotonic()
        # The working folder is elsewhere on purpose: the program must find its own folder.
        self.process = self.desktop.spawn(
            [*self.wrapper, self.exe, *args], env=self.env, cwd=self.desktop.root,
            log_name="tenmado"
        )
        return self

    def again(self, *args, timeout=15):
        """Another start of the same program, as a key binding would run it; waits for it to
        end and gives its (status, stdout, stderr)."""
        r = subprocess.run(
            [*self.wrapper, self.exe, *args],
            env=self.env,
            cwd=self.desktop.root,
            stdin=subprocess.DEVNULL,
            capture_output=True,
            timeout=timeout,
        )
        return r.returncode, r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")

    @property
    def pid(self):
        return self.process.pid

    def is_alive(self):
        return self.process.poll() is None

    def wait_exit(self, timeout=5.0):
        """The exit status, once the process has ended."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("tenmado still runs %.1f s later" % timeout) from None

    def stop(self):
        if self.process is not None:
            Desktop.end(self.process)

    def output(self):
        with open(self.process.log_path, errors="replace") as f:
            return f.read()

    def ini_path(self):
        """Where the launcher list is: beside a portable copy, else in the user's folder."""
        if self.portable:
            return os.path.join(self.folder, "MadoList.ini")
        return os.path.join(self.config_home, "tenmado", "MadoList.ini")

    # -- windows ----------------------------------------------------------------------------

    def windows(self, kind=None):
        """The program's viewable windows, optionally only those of one _NET_WM_WINDOW_TYPE."""
        found = []
        for wid in self.desktop.search("--onlyvisible", "--pid", self.pid):
            if kind is not None and self.desktop.window_type(wid) != kind:
                continue
            w = self.desktop.window(wid)
            if w is not None:
                found.append(w)
        return found

    def bar(self):
        """The bar, when it is viewable at the top-left corner; else None."""
        for w in self.windows():
            if w.name == "Tenmado" and (w.x, w.y) == (0, 0) and w.height == BAR_HEIGHT:
                return w
        return None

    def wait_for_bar(self, timeout=15.0):
        bar = wait_until(self.bar, timeout=timeout, message="the bar to be mapped")
        self.bar_time = time.monotonic() - self.started
        return bar

    def form(self, name):
        """The program's viewable window of that name ("Form5"), told by its X window role;
        else None."""
        for wid in self.desktop.search("--onlyvisible", "--pid", self.pid):
            if self.desktop.window_role(wid) == name:
                w = self.desktop.window(wid)
                if w is not None:
                    return w
        return None

    def tray_icon(self):
        """The program's icon window inside trayer, when it is viewable there."""
        mine = set(self.desktop.search("--pid", self.pid))
        for w in self.desktop.tray_icons():
            if hex(int(w.id, 16)) in mine:
                return self.desktop.window(w.id)
        return None

    def menus(self):
        """The popup menus on the screen: the program's unmanaged windows that are neither
        tips nor its icon (an embedded icon bypasses the window manager too) nor its forms."""
        icons = {hex(int(w.id, 16)) for w in self.desktop.tray_icons()}
        return [
            w
            for w in self.windows()
            if w.override
            and hex(int(w.id, 16)) not in icons
            and self.desktop.window_type(w.id) != "TOOLTIP"
            and self.desktop.window_role(w.id) is None
        ]

    def menu(self):
        menus = self.menus()
        return menus[0] if menus else None

    def menu_taking_keys(self):
        """The menu once it has the keyboard: keys pressed before would go elsewhere."""
        menu = self.menu()
        return menu if menu and self.desktop.keyboard_held() else None

    def open_menu_from_icon(self):
        """Clicks the tray icon until the resident menu is open and has the keyboard."""
        icon = wait_until(self.tray_icon, timeout=10, message="the icon in trayer")
        self.desktop.mousemove(*icon.centre)
        # While a window manager still holds the pointer from a window it has just mapped (as
        # xfwm4 may), the menu cannot take it and closes at once; a user clicks again.
        for attempt in range(3):
            self.desktop.click(1)
            try:
                return wait_until(self.menu_taking_keys, timeout=2 if attempt < 2 else 5,
                                  message="the resident menu with the keyboard")
            except AssertionError:
                if attempt == 2:
                    raise

    def choose_from_menu(self, *keys):
        """Opens the resident menu from the tray icon and picks an item with the keyboard."""
        self.open_menu_from_icon()
        self.desktop.key(*keys)
        wait_until(lambda: not self.menus(), timeout=5, message="the menu to close")

    def tooltip(self):
        tips = self.windows("TOOLTIP")
        return tips[0] if tips else None

    def vm_rss_kb(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return None


class DesktopTestCase(unittest.TestCase):
    """One desktop per test class; a fresh program per test, started by start_program()."""

    screen = (1024, 768)
    tray_align = "right"
    window_manager = "openbox"
    tray = "trayer"
    bus = False
    screen_in_file = False
    artifacts = ""

    @classmethod
    def setUpClass(cls):
        # A missing executable is a broken build, never a reason to skip.
        if not os.access(EXE, os.X_OK):
            raise RuntimeError("no built executable at %s (set TENMADO_EXE)" % EXE)
        cls.desktop = Desktop(
            *cls.screen,
            tray_align=cls.tray_align,
            window_manager=cls.window_manager,
            tray=cls.tray,
            bus=cls.bus,
            screen_in_file=cls.screen_in_file,
        ).start()
        cls.addClassCleanup(cls.desktop.stop)

    def setUp(self):
        self.program = None
        # The pointer starts over plain desktop, away from the bar, the tray and the panels.
        self.desktop.mousemove(self.desktop.width // 2, self.desktop.height // 2)

    def failed(self):
        result = self._outcome.result
        return any(
            test is self or getattr(test, "test_case", None) is self
            for test, _ in result.failures + result.errors
        )

    def tearDown(self):
        if self.failed():
            shot = self.desktop.screenshot(self.id(), folder="failures")
            log("  screenshot of the failure: %s" % shot.path)
            if self.program is not None:
                log("  tenmado's output:\n" + self.program.output())

    def start_program(self, portable=False):
        self.program = Tenmado(self.desktop, portable).start()
        self.addCleanup(self.program.stop)
        return self.program

    def screenshot(self, name):
        return self.desktop.screenshot(name, folder=self.artifacts)
