"""A desktop whose notification daemon hangs: a service of the test's own holds the notification name on
the private session bus and never answers a call. An alarm falls due and asks it for a notification;
the program goes on answering at once (the tray's menu, the settings window, the overlay's page), and
the notification the daemon never took is dropped with one line on standard error."""

import datetime
import os
import time
import unittest

from harness import ROOT
from shot import wait_for_shot
from test_alarms import store_due_alarm
from test_overlay import MENU, MENU_AT
from test_tray import SETTINGS, TrayTestCase, Watcher

HUNG_SERVICE = os.environ.get("TOVU_HUNG_SERVICE",
                              os.path.join(ROOT, "build", "tests", "e2e", "hung_service", "tovu_hung_service"))
READY = "[webview:info] overlay ready"
DROPPED = "notification: a notification was dropped: the notification service did not answer within 5 s"
# What "at once" allows for here: the probes themselves start programs (gdbus, wmctrl, xdotool) on a
# machine other tests share. A program held by the daemon waits for D-Bus's 25 s timeout per call.
AT_ONCE = 1.0


class HungNotificationService(TrayTestCase):
    with_notifications = False

    def xdotool(self, *args):
        self.desktop.run(["xdotool", *[str(a) for a in args]])

    def pointer_to(self, tovu, x, y):
        g = tovu.geometry(self.overlay)
        self.xdotool("mousemove", g["X"] + x, g["Y"] + y)
        time.sleep(0.15)

    def test_an_alarm_notified_to_a_daemon_that_never_answers_holds_nothing_up(self):
        service = Watcher(self.desktop, "org.freedesktop.Notifications", program=HUNG_SERVICE)
        self.addCleanup(service.close)
        self.assertEqual(service.next_line("start"), "ready")
        _alarm, due = store_due_alarm(self.desktop.data_folder, "물 마시기")
        tovu, menu = self.start_with_tray()
        tovu.wait_for_line(READY, timeout=60)
        entries = {props.get("label", "").strip("'"): entry_id for entry_id, props, _ in menu.layout()}
        self.assertLess(datetime.datetime.now(), due, "the program took too long to start")

        # The alarm asks the service; from here on the service holds that call.
        wait = (due - datetime.datetime.now()).total_seconds() + 20
        asked = service.next_line("call for the alarm's notification", timeout=wait)
        self.assertTrue(asked.startswith("call "), asked)

        # The program's main loop answers its tray menu (a D-Bus call it serves itself) at once.
        started = time.monotonic()
        try:
            menu.layout()
        except AssertionError as failure:
            self.fail("the tray menu did not answer while the daemon held a call: %s" % failure)
        self.assertLess(time.monotonic() - started, AT_ONCE, "the tray menu answered late")

        # The settings window opens from the tray within a second.
        started = time.monotonic()
        menu.call(menu.path, "com.canonical.dbusmenu.Event", str(entries[SETTINGS]), "clicked", "<0>",
                  str(int(time.time()) & 0xFFFFFFFF))
        self.desktop.wait_until(lambda: tovu.window_ids("Tovu Settings"), AT_ONCE, "the settings window to open")
        opened = time.monotonic() - started

        # The overlay's page is answered too: its menu's last item hides the window through a bridge call.
        self.pointer_to(tovu, *MENU_AT)
        self.xdotool("click", 3)
        shot = wait_for_shot(self.desktop, self.overlay, lambda s: s.lit(*MENU) > 0.9, 10, "the context menu")
        left, bottom = MENU_AT[0] + 4, MENU_AT[1] + 20
        while bottom + 1 < shot.height and shot.brightness(left, bottom + 1) > 150:
            bottom += 1
        self.pointer_to(tovu, MENU_AT[0] + 40, bottom - 8)
        started = time.monotonic()
        self.xdotool("click", 1)
        self.desktop.wait_until(lambda: not tovu.window_ids("Tovu"), AT_ONCE, "the overlay to hide")
        hidden = time.monotonic() - started
        print("settings window opened after %.2f s, overlay hidden after %.2f s" % (opened, hidden))

        # The notification the daemon never took is dropped after its 5 s, said once, and not sent again.
        self.desktop.wait_until(lambda: DROPPED in tovu.stderr(), 15, "the dropped notification's line")
        time.sleep(6)
        self.assertEqual(tovu.stderr().count(DROPPED), 1, tovu.stderr())
        self.assertEqual([line for line in service.lines_so_far() if line.endswith(".Notify")], [])
        self.assertIsNone(tovu.process.poll())


if __name__ == "__main__":
    unittest.main()
