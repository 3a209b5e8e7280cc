"""The harness itself: a test that fails at any step leaves nothing running, and the tests have a
loopback of their own, where a stand-in outside (a Tovu running on this machine) cannot meet them."""

import os
import socket
import subprocess
import unittest

import own_network
from harness import DesktopTestCase, processes_of


def run_case(case):
    """Runs one test method of a DesktopTestCase and returns its result."""
    result = unittest.TestResult()
    unittest.defaultTestLoader.loadTestsFromTestCase(case).run(result)
    return result


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid, "rb") as f:
            return f.read().rsplit(b")", 1)[1].split()[0] != b"Z"
    except OSError:
        return False


class Seen:
    """What the failing case saw of its desktop before it failed."""
    home = None
    pids = []
    orphan = None


def note_desktop(case):
    Seen.home = case.desktop.home
    Seen.pids = [p.pid for p in case.desktop.processes]
    # Something started on the desktop that outlives its starter, as a program's helper does (the session
    # bus's services, the web processes): a process whose parent is gone.
    out = subprocess.run(["sh", "-c", "sleep 600 >/dev/null 2>&1 & echo $!"], env=case.desktop.env,
                         capture_output=True, text=True, check=True)
    Seen.orphan = int(out.stdout)


def failing_cases():
    """Test cases that fail on purpose, made here so that the loader of this file does not run them."""

    class PortTaken(DesktopTestCase):
        """setUp fails after the desktop came up: the stand-in's port is taken."""

        def setUp(self):
            super().setUp()
            note_desktop(self)
            self.holder = socket.socket()
            self.holder.bind(("127.0.0.1", 0))
            self.holder.listen()
            self.addCleanup(self.holder.close)
            self.start_service(port=self.holder.getsockname()[1])

        def test_never_runs(self):
            raise AssertionError("setUp should have failed")


    class FailsInTest(DesktopTestCase):
        """The program is running when the test fails."""

        def test_fails(self):
            tovu = self.start()
            note_desktop(self)
            Seen.pids.append(tovu.process.pid)
            tovu.wait_for_line("[webview:info] overlay ready", timeout=60)
            raise AssertionError("failed on purpose")

    return PortTaken, FailsInTest


class Harness(unittest.TestCase):
    def check_nothing_left(self, result, failure):
        failures = result.errors + result.failures
        self.assertEqual(len(failures), 1, failures)
        self.assertIn(failure, failures[0][1])
        self.assertIsNotNone(Seen.home)
        # It did start a desktop: Xvfb, the session bus, openbox, dunst.
        self.assertGreaterEqual(len(Seen.pids), 4)
        self.assertEqual([pid for pid in Seen.pids + [Seen.orphan] if alive(pid)], [])
        self.assertEqual(processes_of(Seen.home), [])
        self.assertFalse(os.path.exists(Seen.home))

    def setUp(self):
        Seen.home, Seen.pids, Seen.orphan = None, [], None

    def test_a_set_up_that_fails_leaves_nothing_running(self):
        result = run_case(failing_cases()[0])
        self.check_nothing_left(result, "something already listens on 127.0.0.1:")

    def test_a_test_that_fails_with_the_program_running_leaves_nothing_running(self):
        result = run_case(failing_cases()[1])
        self.check_nothing_left(result, "failed on purpose")


class OwnLoopback(unittest.TestCase):
    def test_the_tests_loopback_is_not_the_machines(self):
        # This process entered a namespace of its own when the harness was imported: not the one it
        # was started in (the machine's, or one made by nsrun), and its loopback is up.
        self.assertIsNotNone(own_network.left)
        self.assertNotEqual(own_network.namespace_id(), own_network.left)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            s.listen()
            with socket.create_connection(s.getsockname(), timeout=5):
                pass


if __name__ == "__main__":
    unittest.main()
