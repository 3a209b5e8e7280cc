"""Ctrl-C in the terminal, a logout and a closed terminal send their signal to every process of the
program's group or session at once, the web engine's processes among them, not to the program alone.
A quit that way right after a drag still keeps her new place (the page holds a move back for 500 ms),
and the engine's processes end with the program, also when it is killed."""

import json
import os
import signal
import time
import unittest

from harness import DesktopTestCase, processes
from shot import wait_for_shot

READY = "[webview:info] overlay ready"
HOLD_BACK = 0.5  # the overlay saves its place by itself this long after its last move
START = (700, 300)
CHARACTER = (180, 400)  # a point of her picture (scale 1)
# The drag: a first step past the page's threshold starts the window manager's move, the rest follow,
# and the last step comes with the release.
STEPS = [(10, 10)] + [(-30, -10)] * 9
LAST_STEP = (-30, -10)
ENGINE = ("WebKitWebProces", "WebKitNetworkPr")  # as /proc shows their names (15 characters)


def processes_in_group(group):
    """pid -> name of every live process whose process group is `group`."""
    return {p["pid"]: p["name"] for p in processes() if p["group"] == group and p["state"] != "Z"}


class GroupSignals(DesktopTestCase):
    def xdotool(self, *args):
        self.desktop.run(["xdotool", *[str(a) for a in args]])

    def place_of(self, tovu, window):
        g = tovu.geometry(window)
        return g["X"], g["Y"]

    def start_overlay(self):
        """The program in a group of its own (as a terminal starts a command), her window at START, and
        the group's web engine processes."""
        os.makedirs(self.desktop.data_folder, mode=0o700, exist_ok=True)
        with open(self.settings_path(), "w") as f:
            json.dump({"settings": {"overlay": {"x": START[0], "y": START[1]}}}, f)
        tovu = self.start()
        self.assertEqual(os.getpgid(tovu.process.pid), tovu.process.pid)
        tovu.wait_for_line(READY, timeout=40)
        window = self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 20, "the overlay window")[0]
        self.desktop.wait_until(lambda: self.place_of(tovu, window) == START, 10, "the overlay at its saved place")
        wait_for_shot(self.desktop, window, lambda s: s.lit(130, 212, 230, 532) > 0.5, 30, "the character drawn")

        def engine():
            group = processes_in_group(tovu.process.pid)
            names = sorted(name for name in group.values() if name in ENGINE)
            return group if names == sorted(ENGINE) else None
        group = self.desktop.wait_until(engine, 10, "the web engine's processes in the program's group")
        return tovu, window, [pid for pid, name in group.items() if name in ENGINE]

    def settings_path(self):
        return os.path.join(self.desktop.data_folder, "settings.json")

    @staticmethod
    def alive(pid):
        return any(p["pid"] == pid and p["state"] != "Z" for p in processes())

    def drag(self, tovu, window):
        """Drags her by the pointer; returns (when the last step was sent, when the drag ended, the place
        the window ends at)."""
        self.xdotool("mousemove", START[0] + CHARACTER[0], START[1] + CHARACTER[1])
        time.sleep(0.15)
        self.xdotool("mousedown", 1)
        time.sleep(0.2)
        for dx, dy in STEPS:
            self.xdotool("mousemove_relative", "--", dx, dy)
            time.sleep(0.05)
        place = (START[0] + sum(dx for dx, _ in STEPS) + LAST_STEP[0],
                 START[1] + sum(dy for _, dy in STEPS) + LAST_STEP[1])
        last_step = time.monotonic()
        self.xdotool("mousemove_relative", "--", *LAST_STEP, "mouseup", 1)
        return last_step, time.monotonic(), place

    def test_a_signal_to_the_whole_group_right_after_a_drag_keeps_her_new_place(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                tovu, window, engine = self.start_overlay()
                last_step, drag_end, place = self.drag(tovu, window)
                # The window manager has moved her (so the program has been told) before the signal.
                while (moved := self.place_of(tovu, window)) != place and time.monotonic() - drag_end < 2:
                    time.sleep(0.01)
                os.killpg(tovu.process.pid, number)
                sent = time.monotonic()
                self.assertEqual(moved, place, "the drag did not end at the expected place")
                self.assertLess(sent - drag_end, 0.1, "the signal came too late after the drag's end")
                # Well inside the page's hold-back: only the quit's flush can have written the place.
                self.assertLess(sent - last_step, HOLD_BACK / 2, "the signal came too late after the last move")
                self.assertEqual(tovu.wait_exit(timeout=15), 0, tovu.stderr())
                with open(self.settings_path()) as f:
                    saved = json.load(f)["settings"]["overlay"]
                self.assertEqual((saved["x"], saved["y"]), place)
                self.desktop.wait_until(lambda: not any(self.alive(pid) for pid in engine), 10,
                                        "the web engine's processes to end with the program")

    def test_the_engine_processes_end_when_the_program_is_killed(self):
        # The engine's processes let the quit signals wait; a program that dies without quitting takes
        # them with it all the same.
        tovu, window, engine = self.start_overlay()
        os.kill(tovu.process.pid, signal.SIGKILL)
        tovu.process.wait()
        self.desktop.wait_until(lambda: not any(self.alive(pid) for pid in engine), 10,
                                "the web engine's processes to end after the program was killed")


if __name__ == "__main__":
    unittest.main()
