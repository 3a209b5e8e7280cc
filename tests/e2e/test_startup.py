"""The real program on a virtual desktop: its two windows, the close policy and standard output."""

import os
import re
import subprocess
import tempfile
import time
import unittest

from harness import PROGRAM, DesktopTestCase

LOG_LINE = re.compile(r"^\[webview:(info|error)\] ")


class StartUp(DesktopTestCase):
    def test_windows_as_configured(self):
        tovu = self.start()
        overlay = self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 20, "the overlay window")[0]
        geometry = tovu.geometry(overlay)
        self.assertEqual((geometry["WIDTH"], geometry["HEIGHT"]), (360, 600))
        state = tovu.window_state(overlay)
        self.assertIn("_NET_WM_STATE_ABOVE", state)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        self.assertIn("_NET_WM_STATE_SKIP_PAGER", state)
        # No frame: the window manager adds no decoration around it.
        extents = self.desktop.output(["xprop", "-id", overlay, "_NET_FRAME_EXTENTS"])
        self.assertRegex(extents, r"= 0, 0, 0, 0")
        hints = self.desktop.output(["xprop", "-id", overlay, "WM_NORMAL_HINTS"])
        self.assertIn("program specified minimum size: 360 by 600", hints)
        self.assertIn("program specified maximum size: 360 by 600", hints)

        # The settings window exists but is not shown.
        self.assertEqual(tovu.window_ids("Tovu Settings"), [])
        self.assertTrue(tovu.all_window_ids("Tovu Settings"))

    def test_close_request_only_hides(self):
        tovu = self.start()
        overlay = self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 20, "the overlay window")[0]
        self.desktop.run(["wmctrl", "-i", "-c", overlay])
        self.desktop.wait_until(lambda: not tovu.window_ids("Tovu"), 10, "the overlay to hide")
        time.sleep(0.5)
        self.assertIsNone(tovu.process.poll(), "the program ended after a close request")
        self.assertTrue(tovu.all_window_ids("Tovu"), "the overlay window was destroyed")

    def test_standard_output_carries_only_log_lines(self):
        tovu = self.start()
        # The first line must come (a run that prints nothing has shown nothing), and every line
        # up to a moment later is a log line.
        tovu.wait_for_line("[webview:info] overlay ready", timeout=40)
        lines = tovu.drain(2)
        self.assertTrue(lines)
        for line in lines:
            self.assertRegex(line, LOG_LINE)
        self.assertEqual(tovu.stderr().count("Failed to setup app"), 0)


    def test_overlay_logs_ready_once(self):
        tovu = self.start()
        lines = tovu.wait_for_line("[webview:info] overlay ready", timeout=40)
        self.assertEqual(lines[0], "[webview:info] overlay ready")
        self.assertEqual(tovu.drain(1).count("[webview:info] overlay ready"), 1)

    def test_closed_standard_output_does_not_end_the_program(self):
        process = subprocess.Popen([PROGRAM], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=self.desktop.env)
        try:
            process.stdout.close()  # every log line now meets a closed pipe
            time.sleep(8)
            self.assertIsNone(process.poll(), "the program ended")
        finally:
            process.kill()
            process.wait()


class ClosedStandardStreams(DesktopTestCase):
    """Started with a standard stream closed, as a desktop's launcher may do."""

    def descriptors(self, tovu):
        fds = {}
        for name in os.listdir("/proc/%d/fd" % tovu.process.pid):
            try:
                fds[int(name)] = os.readlink("/proc/%d/fd/%s" % (tovu.process.pid, name))
            except OSError:
                pass
        return fds

    def check_closed(self, number):
        tovu = self.start(command=["sh", "-c", 'exec "$0" %d>&-' % number, PROGRAM])
        overlay = self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 30, "the overlay window")[0]
        if number == 2:
            tovu.wait_for_line("[webview:info] overlay ready", timeout=40)
        else:
            # Nothing to read: give the page the time it takes to log that it is ready.
            time.sleep(8)
        fds = self.descriptors(tovu)
        # The closed number was filled with /dev/null before the display's socket was opened, so no
        # log line (or warning) can reach the X connection.
        self.assertEqual(fds.get(number), "/dev/null", fds)
        for fd in (0, 1, 2):
            self.assertFalse(fds.get(fd, "").startswith("socket:"), fds)
        self.desktop.run(["wmctrl", "-i", "-c", overlay])
        self.desktop.wait_until(lambda: not tovu.window_ids("Tovu"), 10, "the overlay to hide on a close request")
        self.assertIsNone(tovu.process.poll(), "the program ended")

    def test_standard_output_closed(self):
        self.check_closed(1)

    def test_standard_error_closed(self):
        self.check_closed(2)


class WithoutDisplay(unittest.TestCase):
    def test_no_display_ends_with_101(self):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": tempfile.mkdtemp(prefix="tovu-e2e-")}
        result = subprocess.run([PROGRAM], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 101)
        self.assertEqual(result.stdout, "")
        self.assertIn("error while running tovu application: failed to initialise GTK", result.stderr)


if __name__ == "__main__":
    unittest.main()
