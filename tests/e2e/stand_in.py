"""The local web-service stand-in (tools/webservice/server.py) for tests: starts it, signs in through
its real sign-in page, steers it and reads what it was asked.

    from stand_in import StandIn, write_auth_file

    with StandIn(credits=100, auto_approve=True, reply_delay_ms=0) as service:
        session = service.sign_in()                       # {"token": ..., "user": {...}}
        write_auth_file(desktop.data_folder, session)     # the app starts signed in
        service.set_credits(0)
        service.fail_next(1, 500, {"error": "서버에 문제가 생겼어요.", "code": "SERVER_ERROR"})
        service.requests()                                # [{"method", "path", "status", "origin", "body"}, ...]

The port is the one of the build's address, `TOVU_WEB_BASE_URL` in the environment (ctest passes it to
every end-to-end test; http://127.0.0.1:18790 without it), so the program under test talks to this
server; `port=0` picks a free one instead. Importing this module moves the process into a network
namespace of its own (own_network.py), so that port is this test's alone even while a Tovu and its
stand-in run on the machine. A port that is taken all the same fails the start with a clear message.

Steering goes through the server's control paths (`/_control/...`, JSON over loopback HTTP; see the
server's module text). Each method returns the server's state after the change.
"""

import base64
import http.client
import json
import os
import queue
import secrets
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.parse

import own_network

own_network.enter()

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVER = os.path.join(ROOT, "tools", "webservice", "server.py")
DEFAULT_BASE_URL = "http://127.0.0.1:18790"
# The origin of the program's pages, as its requests carry it (the test's own requests carry none).
APP_ORIGIN = "tovu://localhost"
LISTEN_PREFIX = "web service stand-in listening on http://"
START_TIMEOUT = 30


def configured_port():
    """The port of TOVU_WEB_BASE_URL (the address the program under test was built for)."""
    address = urllib.parse.urlsplit(os.environ.get("TOVU_WEB_BASE_URL", DEFAULT_BASE_URL))
    if address.hostname not in ("127.0.0.1", "localhost") or address.port is None:
        raise AssertionError("TOVU_WEB_BASE_URL is not a loopback address with a port: %r"
                             % os.environ.get("TOVU_WEB_BASE_URL"))
    return address.port


def decode_payload(text):
    """A sign-in payload (base64url, padding optional) back to its JSON value."""
    padded = text + "=" * (-len(text) % 4)
    return json.loads(base64.urlsafe_b64decode(padded.encode("ascii")).decode("utf-8"))


def write_auth_file(data_folder, session):
    """Writes auth.json as the app stores a sign-in: {"auth": {"session": session}}, pretty-printed with
    sorted keys, owner-only (0600) in an owner-only folder (0700)."""
    os.makedirs(data_folder, mode=0o700, exist_ok=True)
    os.chmod(data_folder, 0o700)
    text = json.dumps({"auth": {"session": session}}, indent=2, ensure_ascii=False, sort_keys=True) + "\n"
    path = os.path.join(data_folder, "auth.json")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, 0o600)
    return path


class Answer:
    """One HTTP answer: status, headers (a case-insensitive message object), raw body and its JSON."""

    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body

    @property
    def text(self):
        return self.body.decode("utf-8")

    def json(self):
        return json.loads(self.text)


class StandIn:
    """The stand-in server as a context manager (or `start()` / `stop()`)."""

    def __init__(self, credits=100, auto_approve=True, reply_delay_ms=0, port=None, extra_args=()):
        self.port = configured_port() if port is None else port
        self.args = ["--host", "127.0.0.1", "--port", str(self.port), "--credits", str(credits),
                     "--reply-delay-ms", str(reply_delay_ms)] + (["--auto-approve"] if auto_approve else [])
        self.args += list(extra_args)
        self.process = None
        self.stderr = ""
        self.lines = []
        self._lines = queue.Queue()

    # -- life ------------------------------------------------------------------------------------

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        if self.port and self._port_taken():
            raise AssertionError("the web service stand-in cannot start: something already listens on "
                                 "127.0.0.1:%d (another test run, or a stand-in left over)" % self.port)
        self.process = subprocess.Popen([sys.executable, SERVER] + self.args, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, start_new_session=True)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        deadline = time.monotonic() + START_TIMEOUT
        while True:
            try:
                line = self._lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                line = None
            if line is None:
                self.stop()
                raise AssertionError("the web service stand-in did not start on port %d; output %r; stderr: %s"
                                     % (self.port, self.lines, self.stderr))
            if line.startswith(LISTEN_PREFIX):
                self.port = int(line.rsplit(":", 1)[1])
                return

    def _port_taken(self):
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
            probe.settimeout(1)
            return probe.connect_ex(("127.0.0.1", self.port)) == 0

    def _read(self):
        for raw in self.process.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            self.lines.append(line)
            self._lines.put(line)
        self._lines.put(None)

    def stop(self):
        """Ends the server with SIGTERM and returns its exit code."""
        if self.process is None:
            return None
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        if not self.process.stderr.closed:
            self.stderr = self.process.stderr.read().decode("utf-8", "replace")
            self.process.stderr.close()
            self._reader.join(5)
            self.process.stdout.close()
        return self.process.returncode

    @property
    def base_url(self):
        return "http://127.0.0.1:%d" % self.port

    # -- plain HTTP ------------------------------------------------------------------------------

    def request(self, method, path, body=None, token=None, headers=None, raw=None, timeout=10):
        """Sends one request and returns its `Answer`; redirects are not followed. `body` is sent as JSON,
        `raw` (bytes) as it is."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        sent = dict(headers or {})
        data = raw
        if body is not None:
            data = json.dumps(body, ensure_ascii=False).encode("utf-8")
            sent.setdefault("Content-Type", "application/json")
        if token:
            sent["Authorization"] = "Bearer " + token
        try:
            connection.request(method, path, body=data, headers=sent)
            answer = connection.getresponse()
            return Answer(answer.status, answer.headers, answer.read())
        finally:
            connection.close()

    def _control(self, path, order=None):
        answer = self.request("POST" if order is not None else "GET", "/_control/" + path, body=order)
        if answer.status != 200:
            raise AssertionError("the stand-in refused %s: %s %s" % (path, answer.status, answer.text))
        return answer.json()

    # -- sign-in ---------------------------------------------------------------------------------

    def sign_in(self, callback_port=45678):
        """Signs in through the real sign-in page (the form's "계속" when auto-approve is off) and returns
        the session of the redirect's payload: {"token": ..., "user": {...}}."""
        state = secrets.token_hex(16)
        query = urllib.parse.urlencode({"port": callback_port, "state": state})
        answer = self.request("GET", "/auth/desktop?" + query)
        if answer.status == 200:
            form = urllib.parse.urlencode({"port": callback_port, "state": state}).encode("ascii")
            answer = self.request("POST", "/auth/desktop", raw=form,
                                  headers={"Content-Type": "application/x-www-form-urlencoded"})
        if answer.status != 303:
            raise AssertionError("the sign-in page answered %s: %s" % (answer.status, answer.text))
        location = urllib.parse.urlsplit(answer.headers["Location"])
        expected = "http://127.0.0.1:%d/callback" % callback_port
        if "%s://%s%s" % (location.scheme, location.netloc, location.path) != expected:
            raise AssertionError("the sign-in page redirected to %r" % answer.headers["Location"])
        values = dict(urllib.parse.parse_qsl(location.query))
        if values.get("state") != state:
            raise AssertionError("the redirect's state %r is not %r" % (values.get("state"), state))
        return decode_payload(values["payload"])

    # -- steering --------------------------------------------------------------------------------

    def state(self):
        """{"credits", "sessions", "pendingFailures", "replyDelayMs", "autoApprove"}"""
        return self._control("state")

    def set_credits(self, credits):
        return self._control("credits", {"credits": credits})

    def fail_next(self, count, status, body=None, raw=None):
        """The next `count` chat requests answer `status` with the JSON `body` (or the text `raw`, sent as
        HTML), whatever they carry; a 2xx status makes `body` the answer (a reply the test chose)."""
        order = {"count": count, "status": status}
        if raw is not None:
            order["raw"] = raw
        else:
            order["body"] = {} if body is None else body
        return self._control("fail", order)

    def set_reply_delay(self, ms):
        return self._control("reply-delay", {"ms": ms})

    def set_auto_approve(self, on):
        return self._control("auto-approve", {"on": on})

    def requests(self):
        """Every request so far but the control ones, oldest first: {"method", "path" (no query),
        "status", "origin", "body" (the parsed chat request, else None)}."""
        return self._control("requests")["requests"]

    def clear_requests(self):
        return self._control("requests/clear", {})

    def wait_for_request(self, method, path, timeout=30, status=None, origin=None):
        """Waits until a request of that method and path (and status and origin, when given) was
        answered and returns it; fails with what was seen otherwise."""
        deadline = time.monotonic() + timeout
        while True:
            seen = self.requests()
            for entry in seen:
                if (entry["method"] == method and entry["path"] == path and status in (None, entry["status"])
                        and origin in (None, entry["origin"])):
                    return entry
            if time.monotonic() >= deadline:
                raise AssertionError("no %s %s%s within %ss; the stand-in saw %r"
                                     % (method, path, "" if status is None else " (%s)" % status, timeout,
                                        [(e["method"], e["path"], e["status"]) for e in seen]))
            time.sleep(0.1)
