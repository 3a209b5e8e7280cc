"""The bridge as a page of the real shell meets it.

Runs the bridge probe (the shell itself with a page of its own, page/) on a virtual desktop; its page
tries the bridge, runs the shared store cases in the two windows, and logs what it found through its
own bridge (see page/probe.js)."""

import json
import os
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "e2e"))
from harness import Desktop, Tovu  # noqa: E402

PROBE = os.environ.get("TOVU_BRIDGE_PROBE", "")
STORE_CASES = os.path.join(os.path.dirname(os.path.dirname(HERE)), "store", "change_cases.json")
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
        # The page's own bridge works: its report came through it. Every frame's script ran, found no
        # handler in its own window and so made no call; the page found none in any frame's window.
        found = self.report("frames")
        self.assertEqual(found, {name: {"handler": False, "ran": True, "call": "no handler"}
                                 for name in ("blank", "written", "sandboxed")})
        # The page and the frames waited for the answer of any call they made before they reported.
        self.assertEqual([line for line in self.probe.lines if line.startswith(REACHED)], [])

    def test_store_changes_reach_both_windows_naming_the_window_whose_call_made_them(self):
        # The shared store cases, each call made from the window the case names (the other window
        # receiving), every change checked in both windows.
        with open(STORE_CASES) as f:
            names = [case["name"] for case in json.load(f)["cases"]]
        results = self.report("store-cases")
        self.assertEqual(sorted(results), sorted(names))
        self.assertEqual({name: problems for name, problems in results.items() if problems}, {})


if __name__ == "__main__":
    unittest.main()
