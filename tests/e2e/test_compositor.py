"""The overlay with and without a compositor. Composited, her transparent space shows the desktop and lets
the pointer through to it; without a compositor it shows black, so her whole window takes the pointer and
a click on the black reaches her, not a window nobody can see. A compositor that starts or stops while
she runs switches between the two."""

import time
import unittest

import test_overlay
import test_settings_window
from harness import DesktopTestCase
from test_overlay import CHARACTER, CORNER
from test_settings_window import BESIDE
from xgrab import covers

NOTICE = ("display: her transparency needs a compositing window manager; until one runs, she stands in a "
          "black box that takes the pointer")
# The overlay stands at (100, 100) over the window below, which fills the screen's top left 800 by 800;
# BESIDE is a point of the window below outside the overlay.
AT = (100, 100)
# The menu opened by a right click at her corner: its first entries, drawn from that point down.
MENU = (CORNER[0] + 5, CORNER[1] + 5, CORNER[0] + 48, CORNER[1] + 40)
# Another point of her empty space, away from the menu; a press there closes it.
ELSEWHERE = (330, 60)


class Compositor(DesktopTestCase):
    start_overlay = test_overlay.Overlay.start_overlay
    wait_for = test_overlay.Overlay.wait_for
    wait_for_shot = test_overlay.Overlay.wait_for_shot
    wait_for_place = test_overlay.Overlay.wait_for_place
    wait_for_input_shape = test_overlay.Overlay.wait_for_input_shape
    xdotool = test_overlay.Overlay.xdotool
    pointer_to = test_overlay.Overlay.pointer_to
    window_below = test_overlay.Overlay.window_below
    clicks_below = test_settings_window.SettingsTakeEffectAtOnce.clicks_below

    def start_over_window_below(self):
        self.below = self.window_below()
        tovu, window = self.start_overlay({"x": AT[0], "y": AT[1]})
        self.wait_for_place(tovu, window, *AT, "the overlay over the window below")
        return tovu, window

    def clicks_at(self, point):
        """Clicks at `point` of the overlay, then beside it; the screen points of the presses the window
        below got."""
        return self.clicks_below(self.below, (AT[0] + point[0], AT[1] + point[1]))

    def assert_empty_space_lets_the_click_through(self, window, what):
        self.wait_for_input_shape(window, lambda shape: not covers(shape, CORNER) and covers(shape, CHARACTER),
                                  "an input region around her " + what)
        self.assertEqual(self.clicks_at(CORNER), [(AT[0] + CORNER[0], AT[1] + CORNER[1]), BESIDE], what)

    def assert_whole_window_takes_the_click(self, window, what):
        self.wait_for_input_shape(window, lambda shape: covers(shape, CORNER) and covers(shape, (350, 10))
                                  and covers(shape, CHARACTER), "her whole window to take the pointer " + what)
        self.assertEqual(self.clicks_at(CORNER), [BESIDE], what)

    def test_without_a_compositor_her_whole_window_takes_the_pointer_until_one_runs(self):
        tovu, window = self.start_over_window_below()
        time.sleep(1)  # the page has long sent the region it wants
        self.assert_whole_window_takes_the_click(window, "without a compositor")
        # A right click on the black beside her reaches her page: her menu opens there.
        self.pointer_to(tovu, window, *CORNER)
        self.xdotool("click", 3)
        self.wait_for_shot(window, lambda s: s.lit(*MENU) > 0.9, "her menu at the corner")
        self.pointer_to(tovu, window, *ELSEWHERE)
        self.xdotool("click", 1)
        self.wait_for_shot(window, lambda s: s.lit(*MENU) < 0.02, "her menu to close")
        self.assertEqual(self.below.poll_lines(), [])

        self.desktop.start_compositor()
        self.assert_empty_space_lets_the_click_through(window, "once a compositor runs")
        self.assertEqual(tovu.stderr().splitlines().count(NOTICE), 1, tovu.stderr())

    def test_with_a_compositor_her_empty_space_lets_the_pointer_through_while_it_runs(self):
        self.desktop.start_compositor()
        tovu, window = self.start_over_window_below()
        self.assert_empty_space_lets_the_click_through(window, "with a compositor")

        self.desktop.stop_compositor()
        self.assert_whole_window_takes_the_click(window, "after the compositor stopped")

        self.desktop.start_compositor()
        self.assert_empty_space_lets_the_click_through(window, "after the compositor started again")
        self.assertNotIn(NOTICE, tovu.stderr())


if __name__ == "__main__":
    unittest.main()
