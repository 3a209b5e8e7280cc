"""tools/webservice/launch.py, which scripts/run.sh runs Tovu through: the stand-in it starts keeps a
session from one run to the next, a stand-in already running is used, anything else on the port stops
the start, and the program's exit code and signals pass through."""

import http.server
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
E2E = os.path.join(ROOT, "tests", "e2e")
LAUNCH = os.path.join(ROOT, "tools", "webservice", "launch.py")
sys.path.insert(0, E2E)
sys.path.insert(0, os.path.dirname(LAUNCH))

import launch  # noqa: E402
from stand_in import StandIn  # noqa: E402

# What the program does on each run, in place of Tovu: it talks to the stand-in on argv[1]'s port.
CLIENT = textwrap.dedent('''\
    import json, os, signal, sys, time
    sys.path.insert(0, %(e2e)r)
    from stand_in import StandIn
    port, action, folder = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    service = StandIn(port=port)
    token_path = os.path.join(folder, "token")
    if action == "sign-in":
        with open(token_path, "w") as f:
            f.write(service.sign_in()["token"])
    if action in ("sign-in", "chat"):
        with open(token_path) as f:
            token = f.read()
        answer = service.request("POST", "/api/chat", body={"system": "", "messages": [
            {"role": "user", "content": "안녕"}]}, token=token)
        print("chat", answer.status, answer.json().get("credits"), flush=True)
    if action == "exit":
        sys.exit(int(sys.argv[4]))
    if action == "wait":
        got = []
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(signum, lambda s, f: got.append(s))
        print("waiting", flush=True)
        while not got:
            time.sleep(0.05)
        time.sleep(0.5)  # a second signal would land here
        print("got", " ".join(signal.Signals(s).name for s in got), flush=True)
''') % {"e2e": E2E}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def port_refuses(port):
    with socket.socket() as probe:
        probe.settimeout(2)
        return probe.connect_ex(("127.0.0.1", port)) != 0


class LaunchCase(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tovu-launch-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.state_file = os.path.join(self.folder, "state", "state.json")
        self.log = os.path.join(self.folder, "webservice.log")
        self.client = os.path.join(self.folder, "client.py")
        with open(self.client, "w") as f:
            f.write(CLIENT)

    def command(self, port, action, *extra):
        return [sys.executable, LAUNCH, "--port", str(port), "--state-file", self.state_file, "--log", self.log,
                "--", sys.executable, self.client, str(port), action, self.folder] + list(extra)

    def launch(self, port, action, *extra):
        return subprocess.run(self.command(port, action, *extra), capture_output=True, text=True, timeout=120,
                              stdin=subprocess.DEVNULL)


class RunsTest(LaunchCase):
    def test_a_second_run_chats_with_the_session_of_the_first(self):
        port = free_port()
        first = self.launch(port, "sign-in")
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertIn("Web service stand-in on http://127.0.0.1:%d (state: %s)" % (port, self.state_file),
                      first.stdout)
        self.assertIn("chat 200 99", first.stdout)
        self.assertTrue(port_refuses(port), "the stand-in outlived the program")

        second = self.launch(port, "chat")
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertIn("chat 200 98", second.stdout)
        with open(self.log) as f:
            self.assertIn("POST /api/chat 200", f.read())

    def test_a_stand_in_already_running_is_used_and_left_running(self):
        with StandIn(port=0, credits=40) as running:
            result = self.launch(running.port, "sign-in")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("A web service stand-in already runs on http://127.0.0.1:%d" % running.port,
                          result.stdout)
            self.assertIn("chat 200 39", result.stdout)
            self.assertEqual(running.state()["sessions"], 1)
        self.assertFalse(os.path.exists(self.state_file))

    def test_a_stand_in_that_cannot_start_is_reported_and_the_program_not_run(self):
        os.makedirs(os.path.dirname(self.state_file))
        with open(self.state_file, "w") as f:
            f.write("{broken")
        result = self.launch(free_port(), "sign-in")
        self.assertEqual(result.returncode, 1)
        self.assertIn("did not start", result.stderr)
        self.assertIn("the state file %s is not JSON" % self.state_file, result.stderr)
        self.assertNotIn("chat", result.stdout)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "token")))

    def test_the_exit_code_is_the_programs_and_the_stand_in_ends_with_it(self):
        for code in (0, 3, 101):
            with self.subTest(code=code):
                port = free_port()
                result = self.launch(port, "exit", str(code))
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertTrue(port_refuses(port))

    def test_a_signal_reaches_the_program_once(self):
        for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signum.name):
                port = free_port()
                process = subprocess.Popen(self.command(port, "wait"), stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, text=True, stdin=subprocess.DEVNULL)
                lines = []
                for line in process.stdout:
                    lines.append(line)
                    if line.startswith("waiting"):
                        break
                self.assertIn("waiting\n", lines, process.stderr.read() if process.poll() is not None else "")
                process.send_signal(signum)
                rest, errors = process.communicate(timeout=30)
                self.assertEqual(process.returncode, 0, errors)
                self.assertIn("got %s\n" % signum.name, rest)
                self.assertTrue(port_refuses(port))


class OtherHandler(http.server.BaseHTTPRequestHandler):
    """Another program's web server: every GET answers `body` as `content_type`."""

    body = b"<html>another program</html>"
    content_type = "text/html"

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", self.content_type)
        self.send_header("Content-Length", str(len(self.body)))
        self.end_headers()
        self.wfile.write(self.body)


class LookAlikeHandler(OtherHandler):
    """Answers JSON with the stand-in's state keys, but under another server's name."""

    body = json.dumps({"credits": 1, "sessions": 0, "pendingFailures": 0, "replyDelayMs": 0,
                       "autoApprove": False}).encode()
    content_type = "application/json"


class OtherListenerTest(LaunchCase):
    def serve_http(self, handler):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return server.server_address[1]

    def serve_raw(self, behaviour):
        """A TCP listener that accepts and then says nothing ("silent") or closes at once ("closes")."""
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen()
        self.addCleanup(listener.close)
        held = []
        self.addCleanup(lambda: [c.close() for c in held])

        def accept():
            while True:
                try:
                    connection, _ = listener.accept()
                except OSError:
                    return
                if behaviour == "closes":
                    connection.close()
                else:
                    held.append(connection)

        threading.Thread(target=accept, daemon=True).start()
        return listener.getsockname()[1]

    def test_anything_but_the_stand_in_stops_the_start_naming_the_port(self):
        cases = {
            "a web page": lambda: self.serve_http(OtherHandler),
            "a look-alike of its state": lambda: self.serve_http(LookAlikeHandler),
            "a listener that says nothing": lambda: self.serve_raw("silent"),
            "a listener that hangs up": lambda: self.serve_raw("closes"),
        }
        for name, serve in cases.items():
            with self.subTest(name):
                port = serve()
                result = self.launch(port, "sign-in")
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn("Something else listens on 127.0.0.1:%d, not the web service stand-in" % port,
                              result.stderr)
                self.assertNotIn("chat", result.stdout)
                self.assertFalse(os.path.exists(os.path.join(self.folder, "token")))
                self.assertFalse(os.path.exists(self.state_file), "a stand-in was started")


class StateFileLocationTest(unittest.TestCase):
    def test_the_state_file_lies_under_the_users_state_folder(self):
        home = os.path.expanduser("~")
        cases = [
            ({"XDG_STATE_HOME": "/srv/state"}, "/srv/state/tovu-webservice/state.json"),
            ({}, os.path.join(home, ".local", "state", "tovu-webservice", "state.json")),
            ({"XDG_STATE_HOME": ""}, os.path.join(home, ".local", "state", "tovu-webservice", "state.json")),
            ({"XDG_STATE_HOME": "relative/state"}, os.path.join(home, ".local", "state", "tovu-webservice",
                                                                "state.json")),
        ]
        for environ, expected in cases:
            with self.subTest(environ=environ):
                self.assertEqual(launch.default_state_file(environ), expected)


if __name__ == "__main__":
    unittest.main()
