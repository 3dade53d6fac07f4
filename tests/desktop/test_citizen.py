"""The program as a good citizen of the desktops it runs on: under openbox, xfwm4, fluxbox and
i3, beside a real taskbar and a panel at the top (tint2), its windows stay off the taskbar, the
bar keeps its strip free of other windows and stacks as an ordinary window from the start, what
hangs from the bar hangs from its real bottom edge and follows the bar down when another panel
holds the top, and the other windows keep clear of the panels at the bottom (tint2, trayer)."""

import os
import unittest

from desktop import BAR_HEIGHT, DesktopTestCase, Tenmado, assert_never, wait_until


def px(twips):
    return (twips + 7) // 15

BAR_GREY = (204, 204, 204)
TASK_RED = (255, 0, 0)

# A taskbar of plain red buttons, TASK_WIDTH wide, on black: buttons can be counted by colour.
TINT2_RC = """# Backgrounds: 1 the panel, 2 a task button
rounded = 0
border_width = 0
background_color = #000000 100
border_color = #000000 100

rounded = 0
border_width = 0
background_color = #ff0000 100
border_color = #ff0000 100

panel_items = T
panel_position = {edge} center horizontal
panel_size = 100% {height}
panel_margin = 0 0
panel_padding = 0 0 4
panel_background_id = 1
panel_layer = normal
wm_menu = 0
panel_dock = 0
strut_policy = follow_size
taskbar_mode = single_desktop
taskbar_padding = 0 0 4
taskbar_background_id = 0
task_icon = 0
task_text = 0
task_maximum_size = {task} 20
task_padding = 0 0 0
task_background_id = 2
task_active_background_id = 2
task_urgent_background_id = 2
task_iconified_background_id = 2
"""
TASK_WIDTH = 60
TOP_PANEL = 27

LAUNCHER = (35, 20)  # the launcher's place below a bar at the top edge
HELP_PANEL = (148, 21)
PALETTE = (125, 45)
MAKERS_PAGE = (478, 125)
COVER_BLUE = (0x30, 0x60, 0xC0)


class CitizenTestCase(DesktopTestCase):
    tray = False
    artifacts = "citizen"

    def start(self):
        program = self.start_program()
        bar = wait_until(lambda: program.form("Form1"), timeout=15, message="the bar")
        self.desktop.wait_for_shot(
            lambda s: s.pixel(300, bar.y + 8) == BAR_GREY, message="the bar painted"
        )
        return program, bar

    def other_window(self, geometry="300x100+300+300", colour="#3060c0"):
        """Another program's window, managed by the window manager; its id. Named apart from
        any message the window manager itself may show (fluxbox's about its wallpaper)."""
        process = self.desktop.spawn(
            ["xmessage", "-name", "other-program", "-geometry", geometry, "-bg", colour,
             "another program"],
            log_name="xmessage",
        )
        self.addCleanup(self.desktop.end, process)
        return wait_until(
            lambda: self.desktop.search("--onlyvisible", "--classname", "other-program"),
            message="the other window",
        )[0]

    def bring_over_the_bar(self, wid):
        """Puts the window over the bar's place and brings it forward, as a user drags it
        there and clicks it."""
        self.desktop.xdotool("windowmove", wid, 300, 0)
        self.desktop.xdotool("windowactivate", wid)
        self.desktop.xdotool("windowraise", wid)

    def tint2(self, edge, height):
        path = os.path.join(self.desktop.root, "tint2-%s.rc" % edge)
        with open(path, "w") as f:
            f.write(TINT2_RC.format(edge=edge, height=height, task=TASK_WIDTH))
        process = self.desktop.spawn(["tint2", "-c", path], log_name="tint2")
        self.addCleanup(self.desktop.end, process)
        return wait_until(
            lambda: self.desktop.search("--onlyvisible", "--class", "tint2"),
            message="tint2's panel",
        )

    def trayer(self, height=24):
        """trayer along the bottom edge at the right, reserving its rows as users set it to."""
        process = self.desktop.spawn(
            ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
             "--height", str(height), "--SetPartialStrut", "true", "--transparent", "false"],
            log_name="trayer",
        )
        self.addCleanup(self.desktop.end, process)
        wait_until(self.desktop.tray_window, message="trayer's panel")
        return process

    def stacking(self):
        """Managed windows from the bottom up, as the window manager stacks them."""
        root = self.desktop.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
        return [hex(int(w, 16)) for w in root.partition("#")[2].replace(",", " ").split()]

    def work_area(self):
        """_NET_WORKAREA of the first desktop as (x0, y0, x1, y1), or None where the window
        manager publishes none."""
        out = self.desktop.run(["xprop", "-root", "_NET_WORKAREA"]).partition("=")[2]
        values = [int(v) for v in out.replace(",", " ").split() if v.isdigit()]
        if len(values) < 4:
            return None
        x, y, w, h = values[:4]
        return (x, y, x + w - 1, y + h - 1)

    def assert_inside(self, window, box):
        x0, y0, x1, y1 = box
        self.assertGreaterEqual(window.x, x0, (window, box))
        self.assertGreaterEqual(window.y, y0, (window, box))
        self.assertLessEqual(window.x + window.width - 1, x1, (window, box))
        self.assertLessEqual(window.y + window.height - 1, y1, (window, box))

    def click_at(self, x, y):
        self.desktop.mousemove(x, y)
        self.desktop.click(1)

    def wait_bar_below_top_panel(self, program):
        """The bar, once it lies right under the top panel and reserves its strip there."""
        bar = wait_until(
            lambda: (b := program.form("Form1")) and b.y == TOP_PANEL and b,
            message="the bar below the panel",
        )
        self.assert_strip_reserved(bar, TOP_PANEL)
        return bar

    def assert_strip_reserved(self, bar, top=0):
        self.assertEqual(bar.geometry, (0, top, self.desktop.width, BAR_HEIGHT))
        strut = self.desktop.cardinals(bar.id, "_NET_WM_STRUT_PARTIAL")
        self.assertEqual(strut[:4], [0, 0, top + BAR_HEIGHT, 0])
        self.assertEqual(strut[8:10], [0, self.desktop.width - 1])


class NormalStackingAtStart:
    """Before "前面" or "通常" is chosen the bar stacks as "通常" puts it: a window brought
    forward over its place covers it. Told by the window manager's own stacking order where it
    lists the bar, else by the pixels."""

    def test_a_window_brought_forward_covers_the_bar_from_the_start(self):
        program, bar = self.start()
        wid = self.other_window("300x60+300+0", colour="#3060c0")
        self.bring_over_the_bar(wid)
        bar_id = hex(int(bar.id, 16))

        def covered():
            order = self.stacking()
            if bar_id in order:
                return wid in order and order.index(bar_id) < order.index(wid)
            return self.desktop.pixel(450, 10) == COVER_BLUE

        wait_until(covered, message="the window brought forward over the bar")
        self.screenshot("covered-at-start-%s" % self.window_manager)
        self.assert_strip_reserved(program.form("Form1"))


class ClearOfBottomPanels:
    """The palette sits in the work area's bottom-right corner and the maker's page in its
    middle, beside a panel along the bottom that reserves its rows: inside _NET_WORKAREA where
    the window manager publishes it, above the panel everywhere."""

    def test_palette_and_makers_page_keep_clear_of_a_bottom_panel(self):
        for panel in ("trayer", "tint2"):
            with self.subTest(panel=panel):
                self.keep_clear_of(panel)

    def keep_clear_of(self, panel):
        width = self.desktop.width
        if panel == "trayer":
            process = self.trayer(24)
            edge = lambda: (t := self.desktop.tray_window()) and t.y
        else:
            wid = self.tint2("bottom", 40)[0]
            process = self.desktop.processes[-1]
            edge = lambda: (t := self.desktop.window(wid)) and t.y
        program = None
        try:
            program, _ = self.start()
            top = wait_until(edge, message="the panel's place")
            # Only once the window manager has taken the panel's strut in is there a work
            # area to keep to; where it publishes none, the panel's place says it.
            wait_until(
                lambda: (a := self.work_area()) is None or a[3] < top,
                message="the work area above the panel",
            )
            page_place = ((width - MAKERS_PAGE[0]) // 2,
                          BAR_HEIGHT + (top - BAR_HEIGHT - MAKERS_PAGE[1]) // 2)

            def settled(form, place, delta):
                # A manager that first puts a window elsewhere (i3 shifts it by the frame it
                # would draw) is asked again: the window comes to its place a moment later.
                window = program.form(form)
                return window if window and all(
                    abs(a - b) <= delta for a, b in zip((window.x, window.y), place)) else None

            self.click_at(width - 50, 8)  # the balloon
            wait_until(lambda: program.form("Form3"), message="the palette")
            palette_place = (width - PALETTE[0], top - PALETTE[1])
            palette = wait_until(lambda: settled("Form3", palette_place, 0), timeout=5,
                                 message="the palette at %s" % (palette_place,))
            self.click_at(184, 8)  # "特別"
            wait_until(lambda: program.form("Form4"), message="the maker's page")
            page = wait_until(lambda: settled("Form4", page_place, 1), timeout=5,
                              message="the maker's page at %s" % (page_place,))
            self.screenshot("clear-of-%s-%s" % (panel, self.window_manager))
            self.assertEqual(palette.size, PALETTE)
            area = self.work_area()
            if area is not None:
                self.assert_inside(palette, area)
                self.assert_inside(page, area)
        finally:
            if program is not None:
                program.stop()
            self.desktop.end(process)


class ReservedStrip:
    """The bar at the top edge keeps its 21 rows: a maximised window starts below it."""

    def test_maximised_window_starts_below_the_bar(self):
        program, bar = self.start()
        self.assert_strip_reserved(bar)
        self.assertEqual(self.desktop.window_type(bar.id), "DOCK")
        wid = self.other_window()
        self.desktop.run(
            ["wmctrl", "-i", "-r", wid, "-b", "add,maximized_vert,maximized_horz"], check=True
        )
        frame = wait_until(
            lambda: (f := self.desktop.frame(wid)) and f.width == self.desktop.width and f,
            message="the other window maximised",
        )
        self.screenshot("maximised-%s" % self.window_manager)
        self.assertEqual((frame.x, frame.y), (0, BAR_HEIGHT))
        # The bar is still all there, painted over its whole width.
        self.assertEqual(program.form("Form1").geometry, bar.geometry)
        self.assertEqual(self.desktop.pixel(300, 8), BAR_GREY)


class NeighboursThatOverstate:
    """Another client may write any strut and any work area. The bar stays on its monitor
    whatever the others keep, and a work area no window fits in gives way to the whole
    screen: every window lands on the screen, whole and readable."""

    def dock_at_the_top(self):
        """Another program's dock along the top edge, as a panel would be; its id. Typed a
        dock while unmapped, so that the window manager takes it on as one."""
        wid = self.other_window("200x20+400+0")
        self.desktop.xdotool("windowunmap", "--sync", wid)
        self.desktop.run(["xprop", "-id", wid, "-f", "_NET_WM_WINDOW_TYPE", "32a", "-set",
                          "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK"], check=True)
        self.desktop.xdotool("windowmap", "--sync", wid)
        self.desktop.xdotool("windowmove", "--sync", wid, 400, 0)
        wait_until(lambda: (w := self.desktop.window(wid)) and w.y == 0,
                   message="the dock at the top")
        return wid

    def set_strut(self, wid, top):
        self.desktop.run(
            ["xprop", "-id", wid, "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
             "_NET_WM_STRUT_PARTIAL",
             "0,0,%d,0,0,0,0,0,0,%d,0,0" % (top, self.desktop.width - 1)], check=True)

    def test_a_strut_past_the_screen_leaves_the_bar_on_it(self):
        program, _ = self.start()
        wid = self.dock_at_the_top()
        height = self.desktop.height
        # (strut's top, where the bar goes): each from a sane strut of 40, so that the bar
        # has to follow each change it takes.
        cases = ((0xFFFFFFFF, 0), (1 << 15, 0), (height - BAR_HEIGHT + 1, 0),
                 (height - BAR_HEIGHT, height - BAR_HEIGHT))
        for top, place in cases:
            with self.subTest(top=top):
                self.set_strut(wid, 40)
                wait_until(lambda: program.form("Form1").y == 40, message="the bar below 40")
                self.set_strut(wid, top)
                wait_until(lambda: program.form("Form1").y == place,
                           message="the bar at %d" % place)
                assert_never(lambda: program.form("Form1").y != place, 1.0,
                             "the bar moving off %d" % place)
                self.screenshot("strut-%d" % top)
                bar = program.form("Form1")
                self.assertEqual(bar.geometry, (0, place, self.desktop.width, BAR_HEIGHT))
                strut = self.desktop.cardinals(bar.id, "_NET_WM_STRUT_PARTIAL")
                self.assertEqual(strut[2], place + BAR_HEIGHT)

    def test_a_work_area_too_small_gives_way_to_the_screen(self):
        program, _ = self.start()
        width, height = self.desktop.width, self.desktop.height
        for area in ("0,21,1,1", "%d,%d,1,1" % (width - 2, height - 26)):
            with self.subTest(area=area):
                self.desktop.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set",
                                  "_NET_WORKAREA", area], check=True)
                self.click_at(width - 50, 8)  # the balloon
                palette = wait_until(lambda: program.form("Form3"), message="the palette")
                self.click_at(184, 8)  # "特別"
                page = wait_until(lambda: program.form("Form4"), message="the maker's page")
                self.screenshot("work-area-%s" % area.replace(",", "-"))
                self.assertEqual((palette.x, palette.y, palette.size),
                                 (width - PALETTE[0], height - PALETTE[1], PALETTE))
                self.assertEqual(page.size, MAKERS_PAGE)
                self.assertAlmostEqual(page.x, (width - MAKERS_PAGE[0]) // 2, delta=1)
                self.assertAlmostEqual(page.y, (height - MAKERS_PAGE[1]) // 2, delta=1)
                self.assert_box_readable(program, page)
                wait_until(lambda: not program.form("Form4"), message="the page hidden")
                self.click_at(palette.x + 10, palette.y + 10)
                wait_until(lambda: not program.form("Form3"), message="the palette hidden")

    def assert_box_readable(self, program, page):
        """The page's OK opens the maker's address, which nothing on this desktop opens: the
        stop box that says so lies whole on the screen, wide enough to read."""
        self.click_at(page.x + px(5880 + 1095 // 2), page.y + px(480 + 375 // 2))

        def box():
            for w in program.windows():
                if w.name == "Tenmado" and w.y > 0 and w.width > 100:
                    return w
            return None

        found = wait_until(box, timeout=10, message="a readable box")
        self.screenshot("box")
        self.assert_inside(found, (0, 0, self.desktop.width - 1, self.desktop.height - 1))
        self.desktop.key("Return")
        wait_until(lambda: box() is None, timeout=5, message="the box closed")


class OnOpenbox(NeighboursThatOverstate, ReservedStrip, NormalStackingAtStart,
               ClearOfBottomPanels, CitizenTestCase):
    window_manager = "openbox"

    def test_taskbar_lists_no_window_of_ours(self):
        self.tint2("bottom", 24)
        program, bar = self.start()
        self.other_window()
        # The bar's "ヘルプ" highlight opens the help panel and the launcher.
        self.desktop.mousemove(226, 8)
        self.desktop.click(1)
        wait_until(lambda: program.form("Form5"), message="the launcher")
        wait_until(lambda: program.form("Form2"), message="the help panel")

        def tasks(shot):
            top = self.desktop.height - 24
            columns = sum(
                1
                for x in range(self.desktop.width)
                if any(shot.pixel(x, y) == TASK_RED for y in range(top, self.desktop.height))
            )
            return round(columns / TASK_WIDTH)

        # Only the other program's button: once it shows, tint2 has seen every window.
        shot = self.desktop.wait_for_shot(lambda s: tasks(s) >= 1, message="a task button")
        shot.save_as(self.artifacts, "taskbar")
        self.assertEqual(tasks(shot), 1)
        for name in ("Form1", "Form5", "Form2"):
            with self.subTest(window=name):
                window = program.form(name)
                out = self.desktop.run(["xprop", "-id", window.id, "WM_CLASS"])
                self.assertIn('"tenmado", "Tenmado"', out)
                states = self.desktop.atoms(window.id, "_NET_WM_STATE")
                self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", states)
                self.assertIn("_NET_WM_STATE_SKIP_PAGER", states)
        # Shown again, the launcher is still on no taskbar: "ファイル" hides it, and shows it
        # once more.
        self.desktop.mousemove(60, 8)
        self.desktop.click(1)
        wait_until(lambda: not program.form("Form5"), message="the launcher hidden")
        self.desktop.click(1)
        launcher = wait_until(lambda: program.form("Form5"), message="the launcher shown again")
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", self.desktop.atoms(launcher.id, "_NET_WM_STATE"))
        assert_never(lambda: tasks(self.desktop.screenshot()) != 1, 1.0, "a task button for it")

    def test_a_second_bar_goes_below_the_first_and_neither_pushes_further(self):
        # One program runs for the runtime and the temporary folder it looks in; other ones
        # let a second start.
        program, _ = self.start()
        second = Tenmado(self.desktop)
        for variable in ("XDG_RUNTIME_DIR", "TMPDIR"):
            folder = os.path.join(second.folder, variable.lower())
            os.makedirs(folder, mode=0o700)
            second.env[variable] = folder
        second.start()
        self.addCleanup(second.stop)
        wait_until(
            lambda: (b := second.form("Form1")) and b.y == BAR_HEIGHT,
            message="the second bar below the first",
        )
        assert_never(
            lambda: program.form("Form1").y != 0 or second.form("Form1").y != BAR_HEIGHT,
            1.5,
            "a bar pushed further down",
        )
        self.assert_strip_reserved(program.form("Form1"), 0)
        self.assert_strip_reserved(second.form("Form1"), BAR_HEIGHT)

    def test_top_panel_started_later_pushes_the_bar_and_its_drop_downs_down(self):
        program, bar = self.start()
        self.tint2("top", TOP_PANEL)
        self.wait_bar_below_top_panel(program)
        self.desktop.mousemove(226, TOP_PANEL + 8)  # "ヘルプ"
        self.desktop.click(1)
        launcher = wait_until(lambda: program.form("Form5"), message="the launcher")
        help_panel = wait_until(lambda: program.form("Form2"), message="the help panel")
        self.screenshot("below-a-top-panel")
        self.assertEqual((launcher.x, launcher.y), (LAUNCHER[0], LAUNCHER[1] + TOP_PANEL))
        self.assertEqual((help_panel.x, help_panel.y), (HELP_PANEL[0], HELP_PANEL[1] + TOP_PANEL))


class OnXfwm4(ReservedStrip, NormalStackingAtStart, ClearOfBottomPanels, CitizenTestCase):
    window_manager = "xfwm4"
    # The z-order commands are in the tray icon's menu.
    tray = True
    tray_align = "left"

    # xfwm4 keeps every other window out of the reserved strip, so nothing can be seen to
    # cover the bar; the order it stacks the windows in says where they would lie.
    def test_front_and_normal_put_the_bar_above_and_below_a_raised_window(self):
        program, bar = self.start()
        program.choose_from_menu("Down", "Right", "Return")  # 表示 → 前面
        wid = self.other_window()
        bar_id = hex(int(bar.id, 16))

        def bar_above():
            order = self.stacking()
            return order.index(bar_id) > order.index(wid)

        self.desktop.xdotool("windowactivate", wid)
        self.desktop.xdotool("windowraise", wid)
        wait_until(bar_above, message="the bar above the raised window")
        program.choose_from_menu("Down", "Right", "Down", "Return")  # 表示 → 通常
        self.desktop.xdotool("windowactivate", wid)
        self.desktop.xdotool("windowraise", wid)
        wait_until(lambda: not bar_above(), message="the raised window above the bar")
        self.assertEqual(program.form("Form1").geometry, bar.geometry)

    def test_bar_starts_below_a_top_panel_that_is_there_first(self):
        self.tint2("top", TOP_PANEL)
        program, _ = self.start()
        self.wait_bar_below_top_panel(program)
        self.desktop.mousemove(64, TOP_PANEL + 8)  # "ファイル"
        self.desktop.click(1)
        launcher = wait_until(lambda: program.form("Form5"), message="the launcher")
        # Just below the bar's bottom row, which it covers under other window managers: xfwm4
        # lets no window it manages into a reserved strip.
        self.assertEqual((launcher.x, launcher.y), (LAUNCHER[0], TOP_PANEL + LAUNCHER[1] + 1))


class OnFluxbox(ReservedStrip, NormalStackingAtStart, ClearOfBottomPanels, CitizenTestCase):
    window_manager = "fluxbox"


class OnI3(NormalStackingAtStart, ClearOfBottomPanels, CitizenTestCase):
    window_manager = "i3"

    def bring_over_the_bar(self, wid):
        # A tiled window never overlaps a dock; a floating one can.
        self.desktop.run(
            ["i3-msg", '[id="%d"] floating enable, border none, move position 300 0, focus'
             % int(wid, 16)],
            check=True,
        )

    def test_launcher_and_help_panel_hang_from_the_bars_bottom(self):
        program, _ = self.start()
        self.click_at(226, 8)  # "ヘルプ"
        launcher = wait_until(lambda: program.form("Form5"), message="the launcher")
        help_panel = wait_until(lambda: program.form("Form2"), message="the help panel")
        self.screenshot("hanging-i3")
        # i3 shifts a floating window it maps by the frame it would draw; asked again, it
        # leaves the window where the window asked to be.
        wait_until(
            lambda: (program.form("Form5").x, program.form("Form5").y) == LAUNCHER
            and (program.form("Form2").x, program.form("Form2").y) == HELP_PANEL,
            message="the launcher and the help panel in their places",
        )
        self.assertEqual(program.form("Form5").size, launcher.size)
        self.assertEqual(program.form("Form2").size, help_panel.size)

    def test_bar_lies_along_the_top_edge_and_windows_tile_below_it(self):
        program, bar = self.start()
        bar = wait_until(
            lambda: (b := program.form("Form1")) and b.y == 0 and b, message="the bar at the top"
        )
        self.assertEqual(bar.geometry, (0, 0, self.desktop.width, BAR_HEIGHT))
        wid = self.other_window()
        frame = wait_until(lambda: self.desktop.frame(wid), message="the other window tiled")
        shot = self.desktop.wait_for_shot(
            lambda s: s.pixel(300, 8) == BAR_GREY, message="the bar painted"
        )
        shot.save_as(self.artifacts, "i3")
        self.assertEqual((frame.x, frame.y), (0, BAR_HEIGHT))
        self.assertEqual(frame.width, self.desktop.width)


if __name__ == "__main__":
    unittest.main()
