"""The bar at work on a real screen: highlights, z-order, the eyes, the panels and the end."""

import time
import unittest

from desktop import DesktopTestCase, Tenmado, assert_never, is_blue, is_dark, wait_until

BAR_GREY = (204, 204, 204)
BAR_STRIP = 29  # rows kept in pictures of the bar: the bar and a little of what is below

# (name, pointer x on the title, box holding its lettering: x0, y0, x1, y1)
TITLES = (
    ("file", 64, (40, 0, 88, 16)),
    ("edit", 112, (96, 0, 128, 16)),
    ("view", 150, (133, 0, 166, 16)),
    ("special", 184, (168, 0, 200, 16)),
    ("help", 226, (208, 0, 243, 16)),
)
EYES = (256, 0, 287, 17)
# Plain right artwork, away from the eyes and the icons.
PLAIN = (300, 2, 500, 16)

HELP_PANEL = (177, 313)
MAKERS_PAGE = (478, 125)
PALETTE = (125, 45)  # 675 twips high: its picture's last row is cut off


def lit_titles(shot):
    return [name for name, _, box in TITLES if shot.count(box, is_blue) >= 10]


class Bar(DesktopTestCase):
    screen = (1024, 768)
    # The palette belongs in the bottom-right corner; the tray keeps out of its way there.
    tray_align = "left"
    artifacts = "bar"

    def start(self):
        program = self.start_program()
        program.wait_for_bar()

        self.desktop.wait_for_shot(
            lambda s: s.pixel(PLAIN[0], PLAIN[1]) == BAR_GREY,
            timeout=5,
            message="the bar to be painted",
        )
        return program

    def save_bar(self, shot, name):
        shot.crop((0, 0, self.desktop.width - 1, BAR_STRIP)).save_as(self.artifacts, name)

    def click_at(self, x, y):
        self.desktop.mousemove(x, y)
        self.desktop.click(1)

    def test_pointing_at_a_title_highlights_it_alone(self):
        self.start()
        self.assertEqual(lit_titles(self.desktop.screenshot()), [])
        for name, x, _ in TITLES:
            with self.subTest(title=name):
                self.desktop.mousemove(x, 8)
                shot = self.desktop.wait_for_shot(
                    lambda s: name in lit_titles(s), timeout=5, message="the highlight of " + name
                )
                self.save_bar(shot, "highlight-" + name)
                self.assertEqual(lit_titles(shot), [name])
        # The strip below the zones belongs to the left artwork, which puts every title out.
        self.desktop.mousemove(252, 18)
        self.desktop.wait_for_shot(
            lambda s: not lit_titles(s), timeout=5, message="the highlights to go out"
        )

    def bar_state(self, program):
        bar = program.bar()
        return self.desktop.run(["xprop", "-id", bar.id, "_NET_WM_STATE"])

    def plain_bar_pixels(self, shot):
        return shot.count(PLAIN, lambda rgb: rgb == BAR_GREY)

    def test_front_keeps_other_windows_behind_the_bar_and_normal_lets_them_cover_it(self):
        program = self.start()
        area = (PLAIN[2] - PLAIN[0] + 1) * (PLAIN[3] - PLAIN[1] + 1)
        self.assertEqual(self.plain_bar_pixels(self.desktop.screenshot()), area)

        program.choose_from_menu("Down", "Right", "Return")  # 表示 → 前面
        wait_until(lambda: "ABOVE" in self.bar_state(program), message="the bar in front")
        other = self.desktop.spawn(
            ["xmessage", "-geometry", "400x120+280+0", "-bg", "#3060c0", "over the bar"],
            log_name="xmessage",
        )
        self.addCleanup(self.desktop.end, other)
        wid = wait_until(
            lambda: self.desktop.search("--onlyvisible", "--class", "Xmessage"),
            message="the other window",
        )[0]
        self.desktop.xdotool("windowactivate", wid)
        # Below the bar the other window shows, so it is up and drawn.
        wait_until(
            lambda: self.desktop.pixel(450, 90) != (0, 0, 0), message="the other window drawn"
        )
        assert_never(
            lambda: self.plain_bar_pixels(self.desktop.screenshot()) < area,
            1.0,
            "the other window covers the bar that is in front",
        )
        self.screenshot("zorder-front")

        program.choose_from_menu("Down", "Right", "Down", "Return")  # 表示 → 通常
        wait_until(lambda: "ABOVE" not in self.bar_state(program), message="the bar normal")
        self.desktop.xdotool("windowactivate", wid)
        self.desktop.xdotool("windowraise", wid)
        self.desktop.wait_for_shot(
            lambda s: self.plain_bar_pixels(s) < area // 2, message="the other window over the bar"
        )
        self.screenshot("zorder-normal")
        self.assertEqual(program.bar().geometry, (0, 0, self.desktop.width, 21))

    def settled_eyes(self, previous, box=EYES):
        """A shot whose eyes differ from previous and hold still for two ticks."""

        def look():
            first = self.desktop.screenshot()
            eyes = first.region(box)
            if eyes == previous or first.count(box, is_dark) < 20:
                return None
            time.sleep(0.25)
            second = self.desktop.screenshot()
            return second if second.region(box) == eyes else None

        return wait_until(look, timeout=5, message="the eyes to settle")

    def look_around(self, scale):
        """The eyes with the pointer left of, below and right of them, on a screen the toolkit
        scales by `scale`: where they look is worked out in the program's own pixels, and the
        pointer is moved and the screen read in the screen's."""
        if scale == 1:
            self.start()
        else:
            program = Tenmado(self.desktop)
            program.env["QT_SCALE_FACTOR"] = str(scale)
            self.addCleanup(program.start().stop)
            wait_until(
                lambda: any(
                    (w.name, w.x, w.y, w.height) == ("Tenmado", 0, 0, 21 * scale)
                    for w in program.windows()
                ),
                message="the scaled bar to be mapped",
            )
        box = tuple(v * scale for v in EYES)
        # Below the eyes in the program's pixels; to their right in the screen's.
        points = (("left", (100, 10)), ("down", (270, 50)), ("right", (480, 10)))
        self.desktop.wait_for_shot(
            lambda s: s.pixel(PLAIN[0] * scale, PLAIN[1] * scale) == BAR_GREY,
            timeout=5,
            message="the bar to be painted",
        )
        self.click_at(150 * scale, 8 * scale)  # "表示"
        shots = {}
        previous = None
        for name, (x, y) in points:
            self.desktop.mousemove(x * scale, y * scale)
            shot = self.settled_eyes(previous, box)
            previous = shot.region(box)
            shots[name] = shot
            size = 23 * scale
            zoom = 4 // scale
            shot.crop((240 * scale, 0, 303 * scale, size)).scaled(zoom).save_as(
                self.artifacts, "eyes-%s-x%d" % (name, scale)
            )
            if scale == 1:
                self.save_bar(shot, "bar-eyes-" + name)

        # The outlines are dark in every frame; what is dark in one frame only is its pupils.
        def pupils(name):
            others = [s for n, s in shots.items() if n != name]
            return shots[name].centroid(
                box,
                lambda x, y, rgb: is_dark(rgb)
                and not all(is_dark(o.pixel(x, y)) for o in others),
            )

        left, down, right = pupils("left"), pupils("down"), pupils("right")
        self.assertLess(left[0] + 3, down[0], (left, down))
        self.assertLess(down[0] + 3, right[0], (down, right))
        self.assertGreater(down[1], left[1] + 1, (left, down))
        self.assertGreater(down[1], right[1] + 1, (right, down))

    def test_eyes_look_toward_the_pointer(self):
        self.look_around(1)

    def test_eyes_look_toward_the_pointer_on_a_screen_scaled_twice(self):
        self.look_around(2)

    def test_panels_open_from_the_bar(self):
        program = self.start()
        width, height = self.desktop.width, self.desktop.height

        self.desktop.mousemove(226, 8)  # "ヘルプ", whose highlight then takes the click
        self.desktop.wait_for_shot(lambda s: "help" in lit_titles(s), message="its highlight")
        self.desktop.click(1)
        panel = wait_until(lambda: program.form("Form2"), message="the help panel")
        self.assertEqual(panel.size, HELP_PANEL)
        self.assertEqual((panel.x, panel.y), (148, 21))
        self.screenshot("panel-help")

        self.click_at(184, 8)  # "特別"
        page = wait_until(lambda: program.form("Form4"), message="the maker's page")
        self.assertEqual(page.size, MAKERS_PAGE)
        self.assertAlmostEqual(page.x, (width - MAKERS_PAGE[0]) // 2, delta=1)
        self.assertAlmostEqual(page.y, (height - MAKERS_PAGE[1]) // 2, delta=1)
        wait_until(lambda: not program.form("Form2"), message="the help to close")
        self.screenshot("panel-makers-page")

        # The clock's zone lies above the icons' zone and over most of the pencil, so the
        # balloon is the place that reaches the icons' zone.
        self.click_at(width - 50, 8)
        palette = wait_until(lambda: program.form("Form3"), message="the palette")
        self.assertEqual(palette.size, PALETTE)
        # The work area's corner: the panel along the bottom edge (trayer, which reserves no
        # rows of its own) keeps its rows, at its left end as at its right.
        tray = self.desktop.tray_window()
        self.assertEqual(tray.y + tray.height, height)
        self.assertEqual((palette.x, palette.y), (width - PALETTE[0], tray.y - PALETTE[1]))
        self.screenshot("panel-palette")

    def test_face_icon_ends_the_program_and_removes_its_icon(self):
        program = self.start()
        wait_until(program.tray_icon, timeout=10, message="the icon in trayer")
        self.click_at(self.desktop.width - 21, 8)
        self.assertEqual(program.wait_exit(5), 0)
        self.assertEqual(self.desktop.tray_icons(), [])


if __name__ == "__main__":
    unittest.main()
