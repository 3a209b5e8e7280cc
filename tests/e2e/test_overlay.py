"""The overlay window of the real program: its start-up line, the character on screen, the right-click
menu, dragging by the character with the saved place, click-through, the pointer passing through her
empty space, and always-on-top."""

import json
import os
import subprocess
import sys
import time
import unittest

from harness import DesktopTestCase
from shot import Shot, different, wait_for_shot
from xgrab import covers, input_shape

READY = "[webview:info] overlay ready"
# The character box at scale 1: 400 px high, standing on the 48 px bottom bar of the 600 px window.
BOX_TOP, BOX_BOTTOM = 600 - 48 - 400, 600 - 48
CHARACTER = (180, 400)
# A transparent point of her picture's box, left of her head: the window takes the pointer there, so a
# right click opens the menu, drawn from that point down over nothing else.
MENU_AT = (52, 158)
MENU = (MENU_AT[0] + 5, MENU_AT[1] + 5, MENU_AT[0] + 48, MENU_AT[1] + 40)  # its first entries
FIRST_ENTRY = (MENU_AT[0] + 40, MENU_AT[1] + 18)
CORNER = (20, 20)  # beside and above her: nothing there takes the pointer
BOTTOM_BAR = (0, 552, 360, 600)
# "집중 시작" in the idle timer pill, at the bar's left.
START_FOCUS = (130, 572)


class Overlay(DesktopTestCase):
    def start_overlay(self, overlay_settings=None):
        if overlay_settings is not None:
            os.makedirs(self.desktop.data_folder, exist_ok=True)
            with open(os.path.join(self.desktop.data_folder, "settings.json"), "w") as f:
                json.dump({"settings": {"overlay": overlay_settings}}, f)
        tovu = self.start()
        tovu.wait_for_line(READY)
        window = self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 20, "the overlay window")[0]
        # A busy machine can take several seconds for the first frames: every case starts from her drawn.
        self.wait_for_shot(window, lambda s: s.lit(130, BOX_TOP + 60, 230, BOX_BOTTOM - 20) > 0.5,
                           "the character to be drawn")
        return tovu, window

    def wait_for(self, read, check, timeout, what):
        """Reads until `check` holds for what was read, and returns it."""
        def attempt():
            value = read()
            return value if check(value) else None
        return self.desktop.wait_until(attempt, timeout, what)

    def wait_for_shot(self, window, check, what):
        return wait_for_shot(self.desktop, window, check, 30, what)

    def wait_for_place(self, tovu, window, x, y, what):
        return self.wait_for(lambda: tovu.geometry(window), lambda g: (g["X"], g["Y"]) == (x, y), 5, what)

    def xdotool(self, *args):
        self.desktop.run(["xdotool", *[str(a) for a in args]])

    def pointer_to(self, tovu, window, x, y):
        """Moves the pointer to a point of the window (its logical pixels, scale 1 here)."""
        g = tovu.geometry(window)
        self.xdotool("mousemove", g["X"] + x, g["Y"] + y)
        time.sleep(0.15)

    def saved_overlay(self):
        try:
            with open(os.path.join(self.desktop.data_folder, "settings.json")) as f:
                return json.load(f).get("settings", {}).get("overlay")
        except (OSError, ValueError):
            return None

    def test_ready_line_and_the_character_drawn(self):
        tovu, window = self.start_overlay()
        self.assertEqual(tovu.lines.count(READY), 1)
        self.assertNotIn("[webview:error]", " ".join(tovu.drain(1)))
        shot = self.wait_for_shot(window, lambda s: s.lit(130, BOX_TOP + 60, 230, BOX_BOTTOM - 20) > 0.5,
                                  "the character to be drawn")
        self.assertEqual((shot.width, shot.height), (360, 600))
        # Around the character the window is see-through: its top corners hold nothing.
        self.assertLess(shot.lit(0, 0, 60, 60), 0.02)
        self.assertLess(shot.lit(300, 0, 360, 60), 0.02)

    def test_right_click_opens_the_menu_and_its_last_item_hides_the_window(self):
        tovu, window = self.start_overlay()
        self.pointer_to(tovu, window, *MENU_AT)
        self.assertLess(Shot(self.desktop, window).lit(*MENU), 0.02)
        self.xdotool("click", 3)
        shot = self.wait_for_shot(window, lambda s: s.lit(*MENU) > 0.9, "the context menu")
        # The menu is a light box from the click point down, its last entry at the bottom: scanned left
        # of the entries' text, below the rounded corner.
        left, bottom = MENU_AT[0] + 4, MENU_AT[1] + 20
        while bottom + 1 < shot.height and shot.brightness(left, bottom + 1) > 150:
            bottom += 1
        self.assertGreater(bottom, MENU_AT[1] + 4 * 20, "the menu is too short for four entries")
        # No key closes it, Escape included: with the keyboard focus in her window, the menu is still
        # drawn a second after the key.
        self.xdotool("windowfocus", "--sync", int(window, 16))
        self.xdotool("key", "Escape")
        time.sleep(1)
        self.assertGreater(Shot(self.desktop, window).lit(*MENU), 0.9, "the menu closed at a key")
        self.pointer_to(tovu, window, MENU_AT[0] + 40, bottom - 8)
        self.xdotool("click", 1)
        self.desktop.wait_until(lambda: not tovu.window_ids("Tovu"), 5, "the overlay to hide")
        self.assertIsNone(tovu.process.poll())

    def test_dragging_the_character_moves_the_window_and_saves_its_place(self):
        tovu, window = self.start_overlay()
        before = tovu.geometry(window)
        self.assertIsNone(self.saved_overlay())
        self.pointer_to(tovu, window, *CHARACTER)
        self.xdotool("mousedown", 1)
        time.sleep(0.2)
        self.xdotool("mousemove_relative", "--", 10, 10)
        time.sleep(0.3)
        for _ in range(10):
            self.xdotool("mousemove_relative", "--", -30, -10)
            time.sleep(0.05)
        time.sleep(0.3)
        self.xdotool("mouseup", 1)
        self.wait_for(lambda: tovu.geometry(window), lambda g: (g["X"], g["Y"]) != (before["X"], before["Y"]),
                      5, "the window to move")
        time.sleep(0.3)
        after = tovu.geometry(window)
        self.assertLess(after["X"], before["X"] - 200)
        self.assertLess(after["Y"], before["Y"] - 50)
        saved = self.wait_for(self.saved_overlay, lambda o: o and (o.get("x"), o.get("y")) == (after["X"], after["Y"]),
                              5, "settings.json to hold the new place")
        # Only the place was written: the other overlay settings keep their defaults.
        self.assertEqual(saved["alwaysOnTop"], True)
        self.assertEqual(saved["clickThrough"], False)

        # The first click after the move reaches her: the window manager took the drag's release, and
        # the view once kept the button down and swallowed the next press.
        time.sleep(1.5)  # the drag's own reaction (0.9 s) is over
        box = (CHARACTER[0] - 60, CHARACTER[1] - 150, CHARACTER[0] + 60, CHARACTER[1] + 100)
        still = Shot(self.desktop, window).crop(box)
        self.pointer_to(tovu, window, *CHARACTER)
        self.xdotool("click", 1)
        self.wait_for_shot(window, lambda shot: different(still, shot.crop(box), tolerance=60) > 0.05,
                           "her click reaction to the first click after the move")

    def test_saved_place_is_applied_at_start(self):
        tovu, window = self.start_overlay({"x": 40, "y": 30})
        self.wait_for_place(tovu, window, 40, 30, "the window at its saved place")

    def test_a_saved_place_with_a_negative_coordinate_is_used_while_she_is_on_screen(self):
        # Part of the window is left of and above the screen (a monitor there once had it); her box
        # is still on the screen.
        # (A window partly off the screen cannot be grabbed: she is not waited for on screen here.)
        os.makedirs(self.desktop.data_folder, exist_ok=True)
        with open(os.path.join(self.desktop.data_folder, "settings.json"), "w") as f:
            json.dump({"settings": {"overlay": {"x": -40, "y": -30}}}, f)
        tovu = self.start()
        tovu.wait_for_line(READY)
        window = self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 20, "the overlay window")[0]
        self.wait_for_place(tovu, window, -40, -30, "the window at its saved place")

    def test_a_saved_place_that_hides_her_is_not_used_and_stays_saved(self):
        # At x 1884 only the empty strip left of her box is on the 1920 px screen.
        tovu, window = self.start_overlay({"x": 1884, "y": 100})
        opened = tovu.geometry(window)
        time.sleep(3)
        self.assertNotEqual(tovu.geometry(window)["X"], 1884)
        self.assertEqual((tovu.geometry(window)["X"], tovu.geometry(window)["Y"]), (opened["X"], opened["Y"]))
        self.assertEqual((self.saved_overlay()["x"], self.saved_overlay()["y"]), (1884, 100))

    def test_the_chat_widens_the_window_and_closing_it_narrows_it_again(self):
        tovu, window = self.start_overlay()
        widths = []
        for _ in range(4):
            # The menu's first entry opens or closes the chat.
            self.open_chat_from_the_menu(tovu, window)
            expected = 700 if len(widths) % 2 == 0 else 360
            widths.append(self.wait_for(lambda: tovu.geometry(window), lambda g: g["WIDTH"] == expected, 5,
                                        "the window %d px wide" % expected)["WIDTH"])
            hints = self.desktop.output(["xprop", "-id", window, "WM_NORMAL_HINTS"])
            self.assertIn("program specified maximum size: %d by 600" % expected, hints)
        self.assertEqual(widths, [700, 360, 700, 360])

    def open_chat_from_the_menu(self, tovu, window):
        """The menu's first entry: it opens or closes the chat."""
        self.pointer_to(tovu, window, *MENU_AT)
        self.xdotool("click", 3)
        self.wait_for_shot(window, lambda s: s.lit(*MENU) > 0.9, "the context menu")
        self.pointer_to(tovu, window, *FIRST_ENTRY)
        self.xdotool("click", 1)

    def wait_for_input_shape(self, window, check, what):
        display = self.desktop.env["DISPLAY"]
        return self.wait_for(lambda: input_shape(display, int(window, 16)), lambda shape: shape and check(shape), 10,
                             what)

    def test_her_empty_space_lets_the_pointer_through_and_she_still_takes_it(self):
        # Only where it shows the desktop: on a composited screen.
        self.desktop.start_compositor()
        below = self.window_below()
        tovu, window = self.start_overlay({"x": 100, "y": 100})
        self.wait_for_place(tovu, window, 100, 100, "the overlay over the window below")
        # The window takes the pointer over her and her bottom bar only.
        self.wait_for_input_shape(window, lambda shape: not covers(shape, CORNER) and covers(shape, CHARACTER)
                                  and covers(shape, (180, 575)), "an input region around her")

        # A click beside her reaches the window beneath.
        self.pointer_to(tovu, window, *CORNER)
        self.xdotool("click", 1)
        self.desktop.wait_until(lambda: below.poll_lines(keep=True), 5, "the click beside her to reach the window below")
        self.assertEqual(below.poll_lines(), ["press %d %d" % (100 + CORNER[0], 100 + CORNER[1])])

        # A click on her reaches her: her click reaction shows, and the window beneath got nothing.
        box = (CHARACTER[0] - 60, CHARACTER[1] - 150, CHARACTER[0] + 60, CHARACTER[1] + 100)
        self.pointer_to(tovu, window, *CHARACTER)
        time.sleep(1.5)  # the hover's greeting (1.2 s) is over
        still = Shot(self.desktop, window).crop(box)
        self.xdotool("click", 1)
        self.wait_for_shot(window, lambda shot: different(still, shot.crop(box), tolerance=60) > 0.05,
                           "her click reaction")
        self.assertEqual(below.poll_lines(), [])

        # With the chat docked the region takes the panel in too (the window is 700 wide); her corner
        # still lets the pointer through.
        self.open_chat_from_the_menu(tovu, window)
        self.wait_for(lambda: tovu.geometry(window), lambda g: g["WIDTH"] == 700, 5, "the window 700 px wide")
        self.wait_for_input_shape(window, lambda shape: covers(shape, (530, 300)) and covers(shape, (690, 590))
                                  and not covers(shape, CORNER), "the input region to take the chat panel in")
        self.pointer_to(tovu, window, *CORNER)
        self.xdotool("click", 1)
        self.desktop.wait_until(lambda: below.poll_lines(keep=True), 5, "the click beside her to reach the window below")
        self.assertEqual(below.poll_lines(), ["press %d %d" % (100 + CORNER[0], 100 + CORNER[1])])

    def test_the_timer_pills_pause_glyph_is_drawn_and_pause_and_resume_share_one_spot(self):
        # The pause sign is the character U+23F8, which the set-up's text faces lack and its colour
        # emoji face draws as a picture (or, asked for as text, not at all: an empty box); the page
        # carries a face of its own for it. Started from the pill's "집중 시작", the running pill shows
        # clock, label, pause and stop; the pause glyph is the second white mark from the pill's right.
        tovu, window = self.start_overlay()
        self.pointer_to(tovu, window, *START_FOCUS)
        self.xdotool("click", 1)
        self.pointer_to(tovu, window, *CHARACTER)

        def rose(r, g, b):
            return r > 150 and r - g > 80 and r - b > 40

        def amber(r, g, b):
            return r > 200 and g > 130 and b < 90

        def pause_glyph(shot):
            """The pause glyph's columns and the pill's box, when the second white mark from the pill's
            right is two solid upright bars side by side, each at least 7 px high, with a gap between."""
            (left, top, right, bottom), count = shot.bounds(rose, BOTTOM_BAR)
            if count < 1000:
                return None
            white = set(shot.where((left, top, right, bottom), lambda r, g, b: min(r, g, b) > 200))
            marks = runs(sorted({x for x, _ in white}), 4)
            bars = runs(marks[-2], 2) if len(marks) >= 2 else []
            if len(bars) != 2:
                return None
            for bar in bars:
                ys = sorted(y for x, y in white if x in bar)
                height = ys[-1] - ys[0] + 1
                if height < 7 or sum(1 for x, y in white if x in bar) / (len(bar) * height) <= 0.8:
                    return None
            return marks[-2], (left, top, right, bottom)

        # The page's face loads when the glyph is first drawn; until then the glyph is blank.
        found = {}

        def drawn(shot):
            found["glyph"] = pause_glyph(shot)
            return found["glyph"]

        shot = self.wait_for_shot(window, drawn, "the running pill with the pause glyph drawn")
        glyph, (left, top, right, bottom) = found["glyph"]
        # Nothing but the pill's rose and white around it: no colour picture, no box drawn in outline.
        box = (glyph[0] - 3, top + 4, glyph[-1] + 4, bottom - 4)
        others = shot.where(box, lambda r, g, b: not (r > 200 and g <= b + 6 and b - g < 60))
        self.assertEqual(others, [], "other colours beside the pause glyph" + shot.keep("pill"))

        # Pause, then a second click at the very same spot: resume is there.
        spot = ((glyph[0] + glyph[-1]) // 2, (top + bottom) // 2)
        self.pointer_to(tovu, window, *spot)
        self.xdotool("click", 1)
        self.pointer_to(tovu, window, *CHARACTER)
        self.wait_for_shot(window, lambda s: s.bounds(amber, BOTTOM_BAR)[1] > 1000, "the paused pill")
        self.pointer_to(tovu, window, *spot)
        self.xdotool("click", 1)
        self.pointer_to(tovu, window, *CHARACTER)
        self.wait_for_shot(window, lambda s: s.bounds(rose, BOTTOM_BAR)[1] > 1000, "the pill running again")

    def click_over_window_below(self, click_through):
        """Clicks the character over a window lying under the overlay; returns the presses it got."""
        below = self.window_below()
        tovu, window = self.start_overlay({"x": 100, "y": 100, "clickThrough": click_through})
        self.wait_for_place(tovu, window, 100, 100, "the overlay over the window below")
        time.sleep(1)
        self.pointer_to(tovu, window, *CHARACTER)
        self.xdotool("click", 1)
        time.sleep(1)
        return below.poll_lines()

    def test_click_through_lets_a_click_reach_the_window_below(self):
        self.assertEqual(self.click_over_window_below(True), ["press %d %d" % (100 + CHARACTER[0], 100 + CHARACTER[1])])

    def test_without_click_through_the_overlay_takes_the_click(self):
        self.assertEqual(self.click_over_window_below(False), [])

    def test_always_on_top_follows_the_setting(self):
        tovu, window = self.start_overlay({"alwaysOnTop": False})
        self.desktop.wait_until(lambda: "_NET_WM_STATE_ABOVE" not in tovu.window_state(window), 5,
                                "the overlay to leave the top layer")

    def window_below(self):
        """A plain window under the overlay's place that reports every primary press at its root position."""
        script = os.path.join(self.desktop.home, "below.py")
        with open(script, "w") as f:
            f.write(
                "import sys, tkinter\n"
                "root = tkinter.Tk()\n"
                "root.title('below')\n"
                "root.geometry('800x800+0+0')\n"
                "root.bind('<Button-1>', lambda e: (print('press', e.x_root, e.y_root), sys.stdout.flush()))\n"
                "root.after(200, lambda: (print('ready'), sys.stdout.flush()))\n"
                "root.mainloop()\n")
        below = Below(subprocess.Popen([sys.executable, script], stdout=subprocess.PIPE, text=True, env=self.desktop.env))
        self.desktop.processes.insert(0, below.process)
        self.addCleanup(below.process.stdout.close)
        self.desktop.wait_until(lambda: "ready" in below.poll_lines(keep=True), 10, "the window below")
        self.desktop.wait_until(lambda: self.desktop.output(["xdotool", "search", "--onlyvisible", "--name", "^below$"]), 10,
                                "the window below to be mapped")
        below.lines.clear()
        return below


def runs(columns, gap):
    """The sorted columns in runs: a new run starts `gap` or more columns after the last one."""
    found = []
    for x in columns:
        if found and x - found[-1][-1] < gap:
            found[-1].append(x)
        else:
            found.append([x])
    return found


class Below:
    def __init__(self, process):
        self.process = process
        self.lines = []
        os.set_blocking(process.stdout.fileno(), False)

    def poll_lines(self, keep=False):
        while True:
            line = self.process.stdout.readline()
            if not line:
                break
            self.lines.append(line.strip())
        lines = list(self.lines)
        if not keep:
            self.lines.clear()
        return lines


if __name__ == "__main__":
    unittest.main()
