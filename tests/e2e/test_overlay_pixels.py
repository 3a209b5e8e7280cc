"""What leaves the overlay's page leaves the window's pixels: after the greeting, after a click and after
the context menu, on a root window with a colour and without any pointer input in between.

The window is transparent (a 32-bit visual): a pixel whose alpha is above 0 is drawn. The regions are
where the greeting (bubble, heart, the waving arm), a click (its line and sparkle) and the menu are
drawn, and where the standing character and her soft shadow never reach at scale 1. Grabs come
straight from the X server every few tens of milliseconds, so a frame is seen however short it stands.
"""

import os
import tempfile
import time
import unittest

from harness import DesktopTestCase
from xgrab import Display

READY = "[webview:info] overlay ready"
ROOT_COLOUR = 0x5A7D9A
STARTS = 5

# Window regions (left, top, right, bottom), logical pixels at scale 1.
BUBBLE = (60, 80, 300, 140)    # the line above her head
EFFECT = (244, 162, 316, 222)  # the heart or the sparkle beside her head
ARM = (92, 233, 120, 270)      # the greeting's raised hand, left of her hair
# A right click at a transparent point of her picture's box, left of her head (the window takes the
# pointer over the box only), opens the menu there.
MENU_AT = (52, 158)
MENU = (57, 163, 100, 198)     # the menu's first entries
CORNER = (0, 0, 40, 40)        # nothing is ever drawn here
ALT_TEXT = (0, 150, 45, 175)   # left of her box's top: where an empty picture box writes "Tovu"
BODY = (150, 420, 210, 470)    # her skirt, in every pose
CHARACTER = (180, 400)
OUTSIDE_MENU = (340, 20)       # a transparent point of the window, away from the menu


class Frames:
    """Grabs of one window, kept as a short history for the failure message."""

    def __init__(self, test, display, window):
        self.test, self.display, self.window = test, display, int(window, 16)
        self.seen = []

    def grab(self):
        grab = self.display.grab(self.window)
        if grab is not None:
            self.test.assertEqual(grab.depth, 32, "the overlay has no transparent (32-bit) visual")
        return grab

    def wait(self, check, timeout, what):
        """Grabs until `check(grab)` holds; fails with the counts seen and the last grab saved."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            grab = self.grab()
            if grab is not None:
                last = grab
                if check(grab):
                    return grab
                self.note(grab)
            time.sleep(0.02)
        self.test.fail("%s: not seen within %s s; drawn pixels seen (bubble, effect, arm, menu), newest last: %s%s"
                       % (what, timeout, self.seen[-8:], self.saved(last)))

    def note(self, grab):
        counts = tuple(grab.drawn(*region, step=4) for region in (BUBBLE, EFFECT, ARM, MENU))
        if not self.seen or self.seen[-1] != counts:
            self.seen.append(counts)

    def saved(self, grab):
        if grab is None:
            return "; the window could not be grabbed"
        path = os.path.join(tempfile.gettempdir(), "tovu-e2e-overlay-%d.png" % time.monotonic_ns())
        grab.save_png(path)
        return "; last grab: " + path

    def stays_clear(self, regions, seconds, what):
        """Every pixel of the regions stays undrawn for `seconds` (a stale pixel does not go away)."""
        deadline = time.monotonic() + seconds
        while True:
            grab = self.grab()
            if grab is not None:
                drawn = {name: grab.drawn(*region) for name, region in regions.items()}
                if any(drawn.values()):
                    self.test.fail("%s: drawn pixels came back: %s%s" % (what, drawn, self.saved(grab)))
            if time.monotonic() >= deadline:
                return
            time.sleep(0.2)


def clear(*regions):
    return lambda grab: all(grab.drawn(*region) == 0 for region in regions)


class OverlayPixels(DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.display = Display(self.desktop.env["DISPLAY"])
        self.display.paint_root(ROOT_COLOUR)

    def tearDown(self):
        self.display.close()  # before the X server goes
        super().tearDown()

    def start_overlay(self):
        """Starts the program and returns as soon as its window is mapped, before the page is ready,
        so that the greeting's first frame is not missed."""
        tovu = self.start()
        window = self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 30, "the overlay window")[0]
        return tovu, window, Frames(self, self.display, window)

    def xdotool(self, *args):
        self.desktop.run(["xdotool", *[str(a) for a in args]])

    def pointer_to(self, tovu, window, x, y):
        g = tovu.geometry(window)
        self.xdotool("mousemove", g["X"] + x, g["Y"] + y)

    def greeting_comes_and_goes(self, tovu, frames):
        """Watches the greeting from the window's first frame to 2.5 s after "overlay ready" (its
        length), then waits until she is drawn and no pixel of the greeting (line, heart, raised arm)
        is left. Returns whether the greeting's line was seen on screen.

        Before its first frame the window shows nothing or, for a moment, an opaque rectangle (the
        corner tells it apart). On a loaded machine the first frames can come after the greeting has
        ended; whatever of it was drawn must go all the same."""
        seen = False
        ready_at = None
        while ready_at is None or time.monotonic() < ready_at + 2.5:
            if ready_at is None and READY in tovu.drain(0):
                ready_at = time.monotonic()
            self.assertIsNone(tovu.process.poll(), "the program ended")
            grab = frames.grab()
            if grab is not None:
                frames.note(grab)
                seen = seen or bool(grab.drawn(*BUBBLE, step=4) and not grab.drawn(*CORNER))
            time.sleep(0.02)
        frames.wait(lambda g: g.drawn(*BODY, step=4) and clear(BUBBLE, EFFECT, ARM)(g), 10,
                    "her standing pose, and no pixel of the greeting")
        frames.stays_clear({"bubble": BUBBLE, "effect": EFFECT, "arm": ARM}, 2, "after the greeting")
        return seen

    def test_the_greeting_leaves_no_pixel_behind_in_five_starts(self):
        # The fault showed in about half of the starts: five starts, each its own process.
        seen = []
        for start in range(STARTS):
            with self.subTest(start=start):
                tovu, window, frames = self.start_overlay()
                seen.append(self.greeting_comes_and_goes(tovu, frames))
                tovu.kill()
        # A start whose greeting never reached the screen proves nothing about it.
        self.assertTrue(any(seen), "the greeting's line was on screen in none of %d starts" % STARTS)

    def frames_before_her_pose(self, tovu, frames):
        """Grabs from the window's first frame until her body is drawn; fails at a grab that shows
        anything of her before that. Returns how many grabs came before her pose."""
        early = 0
        deadline = time.monotonic() + 30
        while True:
            self.assertLess(time.monotonic(), deadline, "her body was not drawn within 30 s")
            self.assertIsNone(tovu.process.poll(), "the program ended")
            grab = frames.grab()
            time.sleep(0.01)
            # Before its first frame the window may show an opaque rectangle for a moment.
            if grab is None or grab.drawn(*CORNER):
                continue
            self.assertEqual(grab.drawn(*ALT_TEXT), 0, "an empty picture box" + frames.saved(grab))
            if grab.drawn(*BODY, step=4):
                return early
            early += 1
            drawn = {"bubble": grab.drawn(*BUBBLE, step=4), "effect": grab.drawn(*EFFECT, step=4)}
            self.assertFalse(any(drawn.values()), "drawn before her pose: %s%s" % (drawn, frames.saved(grab)))

    def test_nothing_of_her_is_drawn_before_her_pose_in_five_starts(self):
        # The picture's first frames once showed an empty box with "Tovu" and the greeting's line and
        # heart over nothing, for a moment at every start: each start is watched from the window's
        # first frame until her standing body is drawn.
        for start in range(STARTS):
            with self.subTest(start=start):
                tovu, window, frames = self.start_overlay()
                try:
                    early = self.frames_before_her_pose(tovu, frames)
                finally:
                    tovu.kill()
                # The watch began before her first frame, or it proves nothing.
                self.assertGreater(early, 0, "no frame before her pose was seen")

    def test_a_click_and_a_closed_menu_leave_no_pixel_behind(self):
        for start in range(2):
            with self.subTest(start=start):
                tovu, window, frames = self.start_overlay()
                self.greeting_comes_and_goes(tovu, frames)
                frames.seen.clear()

                # A click on her: a hover greeting (heart, raised arm) then the click's line and sparkle
                # for 2 s; the pointer then leaves the window.
                self.pointer_to(tovu, window, *CHARACTER)
                time.sleep(0.2)
                self.xdotool("click", 1)
                clicked = time.monotonic()
                frames.wait(lambda g: g.drawn(*BUBBLE, step=4) and g.drawn(*EFFECT, step=4), 5,
                            "the click's line and sparkle")
                self.xdotool("mousemove", 5, 5)
                frames.wait(clear(BUBBLE, EFFECT, ARM), max(1.0, clicked + 2 + 5 - time.monotonic()),
                            "the click's line and sparkle to leave, 5 s after their time")
                frames.stays_clear({"bubble": BUBBLE, "effect": EFFECT, "arm": ARM}, 1, "after the click")

                # The menu, opened and closed by a press outside it.
                self.pointer_to(tovu, window, *MENU_AT)
                self.xdotool("click", 3)
                frames.wait(lambda g: g.drawn(*MENU) > 0.9 * (MENU[2] - MENU[0]) * (MENU[3] - MENU[1]), 5,
                            "the context menu")
                self.pointer_to(tovu, window, *OUTSIDE_MENU)
                self.xdotool("click", 1)
                self.xdotool("mousemove", 5, 5)
                frames.wait(clear(MENU, BUBBLE), 5, "the closed menu to leave the window's pixels")
                frames.stays_clear({"menu": MENU}, 1, "after the menu closed")
                tovu.kill()


if __name__ == "__main__":
    unittest.main()
