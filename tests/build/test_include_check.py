"""The build's include check over a source tree of its own: it stops at a GIO, GLib, xcb or X11
header outside desktop/x11 and desktop/gio, and at any include that climbs through "..", and
lets every other include through."""

import os
import subprocess
import tempfile
import unittest

CHECK = os.path.join(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
    "cmake", "check_platform_includes.cmake",
)
CMAKE = os.environ.get("TENMADO_CMAKE", "cmake")

# (file under src/, its include line, whether the build goes on)
CASES = [
    ("bar/bar_window.cpp", '#include "forms/form.h"', True),
    ("bar/bar_window.cpp", '#include "desktop/../x11/x11.h"', False),
    ("bar/bar_window.cpp", '#include "../desktop/x11/x11.h"', False),
    ("bar/bar_window.cpp", '  #  include "..\\desktop\\x11.h"', False),
    ("bar/bar_window.cpp", "#include <../x11.h>", False),
    ("desktop/x11/x11.cpp", '#include "../pointer/pointer_display.h"', False),
    ("launcher/entry.h", '#include "a..b/c.h"', True),
    ("launcher/entry.h", '#include "..h"', True),
    ("bar/gaze.cpp", "#include <xcb/xcb.h>", False),
    ("bar/gaze.cpp", '#include "gio/launch.h"', True),
    ("bar/gaze.cpp", "#include <gio/gio.h>", False),
    ("desktop/x11/x11.h", "#include <xcb/xcb.h>", True),
    ("desktop/gio/gio_library.h", "#include <gio/gio.h>", True),
    ("desktop/wine/wine_prefix.cpp", "#include <glib.h>", False),
]


class IncludeCheck(unittest.TestCase):
    def test_cases(self):
        for path, line, passes in CASES:
            with self.subTest(path=path, line=line), tempfile.TemporaryDirectory() as src:
                os.makedirs(os.path.join(src, os.path.dirname(path)))
                with open(os.path.join(src, path), "w", encoding="utf-8") as source:
                    source.write(line + "\n")
                run = subprocess.run(
                    [CMAKE, "-DSOURCES=" + src, "-P", CHECK],
                    capture_output=True, text=True, check=False,
                )
                self.assertEqual(run.returncode == 0, passes, run.stderr)
                if not passes:
                    self.assertIn(path, run.stderr)


if __name__ == "__main__":
    unittest.main()
