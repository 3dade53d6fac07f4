"""The desktop's services, each test program of tests/desktop/test_*.cpp run on a private
desktop with a window manager: opening programs for real, and z-order requests that openbox
must carry out, which no offscreen run can show."""

import os
import subprocess

from desktop import DesktopTestCase, log

PROGRAMS = [p for p in os.environ.get("TENMADO_SERVICE_TESTS", "").split(":") if p]


class DesktopServicesTest(DesktopTestCase):
    def test_every_service_test_passes_without_skips(self):
        # Built with everything else: none found is a broken build, not a reason to pass.
        self.assertTrue(PROGRAMS, "TENMADO_SERVICE_TESTS names no test program")
        for program in PROGRAMS:
            with self.subTest(program=os.path.basename(program)):
                run = subprocess.run(
                    [program],
                    env=self.desktop.env,
                    cwd=self.desktop.root,
                    stdin=subprocess.DEVNULL,
                    stdout=subprocess.PIPE,
                    stderr=subprocess.STDOUT,
                    timeout=240,
                )
                output = run.stdout.decode("utf-8", "replace")
                if run.returncode != 0:
                    log(output)
                self.assertEqual(run.returncode, 0, "%s failed" % program)
                # Here every test has what it needs; a skip would hide an untested service.
                self.assertNotIn("SKIP  ", output)
