"""Frames inside the page never reach the shell.

Runs the frame probe (the shell itself with a page of its own, page/) on a virtual desktop. Its page
makes a frame from srcdoc, a sandboxed one and an about:blank one made by script, looks for the
shell's message handler in each, calls the shell through any it finds, and logs what it found through
its own bridge."""

import json
import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "e2e"))
from harness import Desktop, Tovu  # noqa: E402

PROBE = os.environ.get("TOVU_FRAME_PROBE", "")
REPORT = "[webview:info] frame-probe {"
REACHED = "[webview:info] frame-probe reached the shell"


class BridgeFrames(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(PROBE):
            self.fail("the frame probe is not built: " + PROBE)
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)

    def report(self, probe, timeout=90):
        """The page's report, once its line arrived."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in probe.drain(0.5):
                if line.startswith(REPORT):
                    return json.loads(line[len(REPORT) - 1:])
            if probe.process.poll() is not None:
                break
        self.fail("no report from the probe's page; got %r; stderr: %s" % (probe.lines, probe.stderr()))

    def test_only_the_top_frame_has_the_bridge(self):
        probe = Tovu(self.desktop, command=[PROBE])
        self.addCleanup(probe.kill)
        # The page's own bridge works: its report came through it.
        found = self.report(probe)
        self.assertEqual({name: frame["handler"] for name, frame in found.items()},
                         {"srcdoc": False, "sandboxed": False, "blank": False})
        # The page called through any handler it found, and waited for the answer, before it reported.
        self.assertEqual([line for line in probe.lines if line.startswith(REACHED)], [])


if __name__ == "__main__":
    unittest.main()
