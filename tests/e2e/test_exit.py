"""How the real program ends when the desktop asks it to: a logout's SIGTERM, Ctrl-C's SIGINT and a
closed terminal's SIGHUP quit like the tray's quit item, with the exit clean-up and exit code 0."""

import glob
import json
import os
import signal
import time
import unittest

from harness import DesktopTestCase

COMPACT = '{"alarms":[]}'
PRETTY = '{\n  "alarms": []\n}\n'
HOLD_BACK = 0.5  # the overlay saves its place by itself this long after its last move


class QuitSignals(DesktopTestCase):
    def test_each_quit_signal_runs_the_exit_clean_up(self):
        alarms = os.path.join(self.desktop.data_folder, "alarms.json")
        runtime = self.desktop.env["XDG_RUNTIME_DIR"]
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=number.name):
                # The overlay opens alarms.json at start and writes it only when an alarm changes or
                # fires, so only the save of every open file at exit rewrites it in the store's own form.
                os.makedirs(self.desktop.data_folder, mode=0o700, exist_ok=True)
                with open(alarms, "w") as f:
                    f.write(COMPACT)
                tovu = self.start()
                tovu.wait_for_line("[webview:info] overlay ready", timeout=40)
                folders = self.desktop.wait_until(lambda: glob.glob(os.path.join(runtime, "tovu-tray-*")), 10,
                                                  "the tray icon's folder")
                with open(alarms) as f:
                    self.assertEqual(f.read(), COMPACT, "the file was written before the signal")
                os.kill(tovu.process.pid, number)
                code = tovu.wait_exit(timeout=15)
                self.assertEqual(code, 0, tovu.stderr())
                with open(alarms) as f:
                    self.assertEqual(f.read(), PRETTY)
                self.assertEqual([f for f in folders if os.path.exists(f)], [], "the icon folder stayed")

    def test_a_quit_right_after_a_move_keeps_the_new_place(self):
        settings = os.path.join(self.desktop.data_folder, "settings.json")
        os.makedirs(self.desktop.data_folder, mode=0o700, exist_ok=True)
        with open(settings, "w") as f:
            json.dump({"settings": {"overlay": {"x": 300, "y": 200}}}, f)
        tovu = self.start()
        tovu.wait_for_line("[webview:info] overlay ready", timeout=40)
        overlay = self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 20, "the overlay window")[0]
        self.desktop.wait_until(lambda: (tovu.geometry(overlay)["X"], tovu.geometry(overlay)["Y"]) == (300, 200), 10,
                                "the overlay at its saved place")
        # The page saves a move by itself HOLD_BACK after it; the quit comes well inside that, as soon as
        # the window manager has moved her (so the program has been told), so only the quit's request
        # to the page can have written the new place.
        def place_now():
            g = tovu.geometry(overlay)
            return g["X"], g["Y"]
        moved_at = time.monotonic()
        self.desktop.run(["xdotool", "windowmove", str(int(overlay, 16)), "420", "260"])
        while place_now() != (420, 260):
            self.assertLess(time.monotonic() - moved_at, 10, "the overlay did not reach its new place")
            time.sleep(0.01)
        os.kill(tovu.process.pid, signal.SIGTERM)
        self.assertLess(time.monotonic() - moved_at, HOLD_BACK / 2, "the quit came too late after the move")
        self.assertEqual(tovu.wait_exit(timeout=15), 0, tovu.stderr())
        with open(settings) as f:
            place = json.load(f)["settings"]["overlay"]
        self.assertEqual((place["x"], place["y"]), (420, 260))

    def test_the_web_engine_writes_nothing_to_disk(self):
        tovu = self.start()
        tovu.wait_for_line("[webview:info] overlay ready", timeout=40)
        time.sleep(2)
        os.kill(tovu.process.pid, signal.SIGTERM)
        self.assertEqual(tovu.wait_exit(timeout=15), 0, tovu.stderr())
        # Only the store service's private folder; no folder of the engine's own (cookies, local
        # storage, caches) with modes open to everyone.
        data_home = self.desktop.env["XDG_DATA_HOME"]
        self.assertEqual(sorted(os.listdir(data_home)), ["com.brackwin.tovu"])
        cache_home = self.desktop.env["XDG_CACHE_HOME"]
        self.assertFalse(os.path.exists(os.path.join(cache_home, "tovu")), os.listdir(cache_home))


if __name__ == "__main__":
    unittest.main()
