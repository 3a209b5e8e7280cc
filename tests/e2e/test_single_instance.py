"""One Tovu per desktop session and per data folder: a second start shows the running one's character and
ends; a start that cannot reach the running one through its bus ends too, before it writes anything."""

import os
import subprocess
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

    def test_a_start_on_another_bus_ends_and_the_first_runs_on(self):
        first = self.start()
        first.wait_for_line(READY)
        self.desktop.wait_until(lambda: first.window_ids("Tovu"), 20, "the overlay window")
        other_bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=self.desktop.env,
                                     text=True)
        self.addCleanup(other_bus.wait)
        self.addCleanup(other_bus.terminate)
        self.addCleanup(other_bus.stdout.close)
        buses = {"a second session bus": other_bus.stdout.readline().strip(),
                 "a broken bus address": "unix:path=" + os.path.join(self.desktop.home, "no-bus")}
        folder = self.desktop.data_folder
        for what, address in buses.items():
            with self.subTest(bus=what):
                before = {name: os.stat(os.path.join(folder, name)).st_mtime_ns for name in os.listdir(folder)}
                second = self.start(extra_env={"DBUS_SESSION_BUS_ADDRESS": address})
                self.assertEqual(second.wait_exit(15), 0, second.stderr())
                lines = second.stderr().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn(folder, lines[0])
                self.assertEqual(second.drain(0), [], "the second start printed log lines, so its page ran")
                after = {name: os.stat(os.path.join(folder, name)).st_mtime_ns for name in os.listdir(folder)}
                self.assertEqual(after, before, "the second start wrote into the data folder")
                self.assertIsNone(first.process.poll())
                self.assertTrue(first.window_ids("Tovu"), "the first one's overlay went away")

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
