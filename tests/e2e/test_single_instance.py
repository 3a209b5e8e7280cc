"""One Tovu per desktop session: a second start shows the running one's character and ends."""

import unittest

from harness import DesktopTestCase

READY = "[webview:info] overlay ready"


class SingleInstance(DesktopTestCase):
    def test_a_second_start_shows_the_running_overlay_and_exits_0(self):
        first = self.start()
        first.wait_for_line(READY)
        overlay = self.desktop.wait_until(lambda: first.window_ids("Tovu"), 20, "the overlay window")[0]
        # Hidden, as the tray or a close request leaves it.
        self.desktop.run(["wmctrl", "-i", "-c", overlay])
        self.desktop.wait_until(lambda: not first.window_ids("Tovu"), 10, "the overlay to hide")

        second = self.start()
        self.assertEqual(second.wait_exit(30), 0, second.stderr())
        self.assertEqual(second.drain(0), [], "the second start printed log lines, so its page ran")
        self.assertEqual(second.all_window_ids("Tovu"), [])
        self.desktop.wait_until(lambda: first.window_ids("Tovu"), 10, "the running overlay to show again")
        self.assertIsNone(first.process.poll())

    def test_the_name_is_free_again_once_the_first_has_ended(self):
        first = self.start()
        first.wait_for_line(READY)
        first.kill()
        again = self.start()
        again.wait_for_line(READY)
        self.desktop.wait_until(lambda: again.window_ids("Tovu"), 20, "the new overlay window")
        self.assertIsNone(again.process.poll())


if __name__ == "__main__":
    unittest.main()
