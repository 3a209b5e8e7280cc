"""The bridge as a page of the real shell meets it.

Runs the bridge probe (the shell itself with a page of its own, page/) on a virtual desktop; its page
tries the bridge and logs what it found through its own bridge (see page/probe.js)."""

import json
import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "e2e"))
from harness import Desktop, Tovu  # noqa: E402

PROBE = os.environ.get("TOVU_BRIDGE_PROBE", "")
REACHED = "[webview:info] probe reached the shell"


class BridgeProbe(unittest.TestCase):
    def setUp(self):
        if not os.path.exists(PROBE):
            self.fail("the bridge probe is not built: " + PROBE)
        self.desktop = Desktop()
        self.addCleanup(self.desktop.close)
        self.probe = Tovu(self.desktop, command=[PROBE])
        self.addCleanup(self.probe.kill)

    def report(self, name, timeout=90):
        """The page's report `name`, once its line arrived."""
        prefix = "[webview:info] probe %s " % name
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in self.probe.drain(0.5):
                if line.startswith(prefix):
                    return json.loads(line[len(prefix):])
            if self.probe.process.poll() is not None:
                break
        self.fail("no report %r from the probe's page; got %r; stderr: %s"
                  % (name, self.probe.lines, self.probe.stderr()))

    def test_no_frame_inside_the_page_has_the_bridge(self):
        # The page's own bridge works: its report came through it.
        found = self.report("frames")
        self.assertEqual({name: frame["handler"] for name, frame in found.items()},
                         {"srcdoc": False, "sandboxed": False, "blank": False})
        # The page called through any handler it found, and waited for the answer, before it reported.
        self.assertEqual([line for line in self.probe.lines if line.startswith(REACHED)], [])

    def test_a_store_change_names_the_window_whose_call_made_it(self):
        change = self.report("store-change")
        self.assertEqual(change, {"path": "probe.json", "rid": 1, "key": "probe", "exists": True, "value": 1,
                                  "window": "main"})


if __name__ == "__main__":
    unittest.main()
