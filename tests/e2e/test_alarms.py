"""An alarm in the real program: a due alarm shows the hidden overlay and puts one notification on the
desktop's notification daemon."""

import datetime
import json
import os
import time
import unittest

from harness import DesktopTestCase


def store_due_alarm(data_folder, message, entries_before=()):
    """Writes alarms.json with a daily alarm for a coming minute (local time), far enough ahead for the
    program to start (and the test to act) first, so that it falls due while the test watches; returns
    the alarm and the minute it is due."""
    now = datetime.datetime.now()
    due = (now + datetime.timedelta(minutes=1)).replace(second=0, microsecond=0)
    if (due - now).total_seconds() < 30:
        due += datetime.timedelta(minutes=1)
    os.makedirs(data_folder, mode=0o700, exist_ok=True)
    alarm = {"id": "e2e-alarm", "time": due.strftime("%H:%M"), "message": message, "repeat": "daily",
             "enabled": True}
    with open(os.path.join(data_folder, "alarms.json"), "w") as f:
        json.dump({"alarms": [*entries_before, alarm]}, f)
    return alarm, due


class DueAlarm(DesktopTestCase):
    def test_due_alarm_shows_the_hidden_overlay_and_notifies(self):
        # Due late enough for the overlay to be hidden first.
        _alarm, due = store_due_alarm(self.desktop.data_folder, "물 마시기")

        tovu = self.start()
        tovu.wait_for_line("[webview:info] overlay ready", timeout=40)
        overlay = tovu.window_ids("Tovu")[0]
        self.desktop.run(["wmctrl", "-i", "-c", overlay])  # a close request only hides it
        self.desktop.wait_until(lambda: not tovu.window_ids("Tovu"), 10, "the overlay to hide")
        self.assertLess(datetime.datetime.now(), due, "the test was too slow to hide the overlay in time")

        wait = (due - datetime.datetime.now()).total_seconds() + 20
        self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), wait, "the alarm to show the overlay")
        shown = self.desktop.wait_until(lambda: [n for n in self.desktop.notifications() if n[0] == "Tovu 알람"] or None,
                                        10, "the notification")
        self.assertEqual(shown, [("Tovu 알람", "물 마시기")])
        time.sleep(6)  # the next checks in the same minute fire nothing more
        self.assertEqual(len([n for n in self.desktop.notifications() if n[0] == "Tovu 알람"]), 1)


class DamagedAlarms(DesktopTestCase):
    def test_an_entry_that_is_not_an_alarm_leaves_the_due_alarm_firing(self):
        alarm, due = store_due_alarm(self.desktop.data_folder, "스트레칭", entries_before=[None])

        tovu = self.start()
        # The alarms are read before the overlay is ready, and their line is sent first.
        lines = tovu.wait_for_line("[webview:info] overlay ready", timeout=40)
        prefix = "[webview:error] alarms.json: 1 entry is not an alarm and was left out; its content was kept as "
        said = [line for line in lines if line.startswith(prefix)]
        self.assertEqual(len(said), 1, lines)
        copy = said[0][len(prefix):]
        self.assertRegex(copy, r"^alarms\.json\.corrupt-\d{8}T\d{6}Z$")
        with open(os.path.join(self.desktop.data_folder, copy)) as f:
            self.assertEqual(json.load(f), {"alarms": [None, alarm]})

        wait = (due - datetime.datetime.now()).total_seconds() + 20
        shown = self.desktop.wait_until(lambda: [n for n in self.desktop.notifications() if n[0] == "Tovu 알람"] or None,
                                        wait, "the good alarm's notification")
        self.assertEqual(shown, [("Tovu 알람", "스트레칭")])
        # The firing wrote the list: the good alarm marked, the null entry gone from the file, kept in the copy.
        def stored():
            with open(os.path.join(self.desktop.data_folder, "alarms.json")) as f:
                alarms = json.load(f)["alarms"]
            return alarms if alarms and alarms[0].get("lastFiredOn") else None
        alarms = self.desktop.wait_until(stored, 10, "the fired alarm to be written")
        self.assertEqual([a["id"] for a in alarms], ["e2e-alarm"])


if __name__ == "__main__":
    unittest.main()
