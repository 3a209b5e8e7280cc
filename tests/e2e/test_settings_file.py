"""Settings on disk in the real program: what one run wrote is what the next run starts from."""

import json
import os
import unittest

from harness import DesktopTestCase


class SettingsAcrossRuns(DesktopTestCase):
    def write_settings(self, record):
        os.makedirs(self.desktop.data_folder, mode=0o700, exist_ok=True)
        with open(os.path.join(self.desktop.data_folder, "settings.json"), "w") as f:
            json.dump({"settings": record}, f)

    def read_settings(self):
        with open(os.path.join(self.desktop.data_folder, "settings.json")) as f:
            return json.load(f)["settings"]

    def test_saved_position_places_the_overlay_at_the_next_start(self):
        self.write_settings({"overlay": {"x": 240, "y": 180}, "futureField": {"kept": True}})
        tovu = self.start()
        tovu.wait_for_line("[webview:info] overlay ready", timeout=40)
        overlay = tovu.window_ids("Tovu")[0]
        self.desktop.wait_until(lambda: (tovu.geometry(overlay)["X"], tovu.geometry(overlay)["Y"]) == (240, 180), 10,
                                "the overlay at its saved place")

    def test_quit_keeps_what_the_pages_wrote_and_unknown_fields(self):
        self.write_settings({"overlay": {"x": 300, "y": 200, "scale": 0.8}, "futureField": 7})
        tovu = self.start()
        tovu.wait_for_line("[webview:info] overlay ready", timeout=40)
        overlay = tovu.window_ids("Tovu")[0]
        # Moving the window makes the overlay write the new place 500 ms later.
        self.desktop.run(["xdotool", "windowmove", str(int(overlay, 16)), "420", "260"])
        self.desktop.wait_until(lambda: self.read_settings().get("overlay", {}).get("x") == 420, 10,
                                "the new place in settings.json")
        saved = self.read_settings()
        self.assertEqual(saved["overlay"]["y"], 260)
        self.assertEqual(saved["overlay"]["scale"], 0.8)
        self.assertEqual(saved["futureField"], 7)
        tovu.kill()

        again = self.start()
        again.wait_for_line("[webview:info] overlay ready", timeout=40)
        overlay = again.window_ids("Tovu")[0]
        self.desktop.wait_until(lambda: (again.geometry(overlay)["X"], again.geometry(overlay)["Y"]) == (420, 260), 10,
                                "the overlay where the last run left it")


if __name__ == "__main__":
    unittest.main()
