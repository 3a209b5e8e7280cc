"""The browser sign-in of the real program: the card of a first start, a click that opens a real
(headless) browser at the stand-in's sign-in page, the redirect to the loopback listener, both windows
opening, the session kept in auth.json, and the listener's refusals and long requests."""

import base64
import glob
import http.server
import json
import os
import re
import signal
import socket
import stat
import threading
import time
import unittest
import urllib.parse

from browser import DefaultBrowser
from harness import DesktopTestCase, processes
from shot import Shot, wait_for_shot
from stand_in import APP_ORIGIN
from xgrab import input_shape

READY = "[webview:info] overlay ready"
WAITING_TIMEOUT = 60


def lit_outside(shot, box, margin):
    """How many pixels (every other one) outside `box`, grown by `margin`, are not black."""
    left, top, right, bottom = box[0] - margin, box[1] - margin, box[2] + margin, box[3] + margin
    return sum(1 for y in range(0, shot.height, 2) for x in range(0, shot.width, 2)
               if not (left <= x < right and top <= y < bottom) and sum(shot.rgb(x, y)) > 60)


def is_box(shape, box, slack):
    """Whether the input shape is one rectangle within `slack` pixels of `box` on every side."""
    return bool(shape) and len(shape) == 1 and all(abs(a - b) <= slack for a, b in zip(shape[0], box))


def signal_masks_of(pid):
    """{"SigBlk": mask, "SigIgn": mask} of a process, bit n - 1 for signal n."""
    with open("/proc/%d/status" % pid) as f:
        return {k: int(v, 16) for k, v in (line.split(":\t") for line in f) if k in ("SigBlk", "SigIgn")}


def environment_of(pid):
    with open("/proc/%d/environ" % pid, "rb") as f:
        return dict(item.decode(errors="replace").partition("=")[::2] for item in f.read().split(b"\0") if item)


def web_process_of(pid):
    """The WebKit web process the program started."""
    for process in processes():
        if process["parent"] == pid and process["name"].startswith("WebKitWebProces"):
            return process["pid"]
    return None


def is_white(r, g, b):
    return min(r, g, b) >= 245


def is_button_blue(r, g, b):
    """The sign-in button's indigo (about 99, 102, 241), not its white label."""
    return b >= 200 and r <= 140 and g <= 140


class Card:
    """What the overlay shows: the card's box, and the sign-in button's box when it is there."""

    def __init__(self, shot):
        self.shot = shot
        self.box, self.white = shot.bounds(is_white)
        self.button, self.blue = shot.bounds(is_button_blue)

    @property
    def shown(self):
        return self.white > 20000

    @property
    def with_button(self):
        return self.shown and self.blue > 3000

    @property
    def waiting(self):
        # The note's and the heading's indigo text alone, no button.
        return self.shown and self.blue < 2000

    def describe(self):
        return "card box %r (%d white), button box %r (%d blue), screenshot %s" % (
            self.box, self.white, self.button, self.blue, self.shot.keep("sign-in card"))


def payload_of(session):
    return base64.urlsafe_b64encode(json.dumps(session).encode()).decode().rstrip("=")


def browser_like_callback(port, query):
    """One request as a browser's navigation sends it; its answer, read to the end."""
    lines = ["GET /callback?%s HTTP/1.1" % query, "Host: 127.0.0.1:%d" % port, "Sec-Fetch-Site: same-site",
             "Sec-Fetch-Mode: navigate", "Sec-Fetch-Dest: document", "Upgrade-Insecure-Requests: 1"]
    request = ("\r\n".join(lines) + "\r\n\r\n").encode()
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        connection.sendall(request)
        answer = b""
        while True:
            chunk = connection.recv(65536)
            if not chunk:
                return answer.decode("utf-8", "replace")
            answer += chunk


class CookieSeeder:
    """A page on 127.0.0.1 that sets about 17 KB of cookies (cookies hold for every port of a host, as a
    browser used for local development carries them), checks that the browser sends them back, and then
    sends the browser on to the address in its "next"."""

    COOKIES = 5
    COOKIE_VALUE = 3500

    def __init__(self):
        self.cookie_lengths = []
        seeder = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                target = urllib.parse.parse_qs(url.query).get("next", [""])[0]
                self.send_response(302)
                if url.path == "/seed":
                    for i in range(seeder.COOKIES):
                        self.send_header("Set-Cookie", "dev_%d=%s; Path=/" % (i, "c" * seeder.COOKIE_VALUE))
                    self.send_header("Location", "/check?" + urllib.parse.urlencode({"next": target}))
                else:
                    seeder.cookie_lengths.append(len(self.headers.get("Cookie", "")))
                    self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    @property
    def address(self):
        return "http://127.0.0.1:%d/seed" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class SignIn(DesktopTestCase):
    signed_in = False

    def setUp(self):
        super().setUp()
        self.browser = None
        self.seeder = None

    def tearDown(self):
        if self.browser is not None:
            self.browser.close()
        if self.seeder is not None:
            self.seeder.close()
        super().tearDown()

    def start_signed_out(self, auto_approve=True, via=None, net_log=False):
        service = self.start_service(auto_approve=auto_approve)
        self.browser = DefaultBrowser(self.desktop, via=via, net_log=net_log)
        tovu = self.start()
        window = self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 30, "the overlay window")[0]
        return service, tovu, window

    def wait_for_card(self, window, check, what, timeout=30):
        last = [None]

        def attempt():
            last[0] = Card(Shot(self.desktop, window))
            return last[0] if check(last[0]) else None
        try:
            return self.desktop.wait_until(attempt, timeout, what)
        except AssertionError:
            raise AssertionError("timed out waiting for %s; last seen: %s" % (what, last[0] and last[0].describe()))

    def click(self, tovu, window, box):
        g = tovu.geometry(window)
        x, y = g["X"] + (box[0] + box[2]) // 2, g["Y"] + (box[1] + box[3]) // 2
        self.desktop.run(["xdotool", "mousemove", str(x), str(y)])
        time.sleep(0.2)
        self.desktop.run(["xdotool", "click", "1"])

    def auth_file(self):
        return os.path.join(self.desktop.data_folder, "auth.json")

    def stored_session(self):
        try:
            with open(self.auth_file()) as f:
                return json.load(f)["auth"]["session"]
        except (OSError, ValueError, KeyError, TypeError):
            return None

    def test_first_start_signs_in_through_the_browser_and_the_next_start_is_signed_in(self):
        self.desktop.start_compositor()  # the pointer passes beside the card only where it shows the desktop
        service, tovu, window = self.start_signed_out()
        card = self.wait_for_card(window, lambda c: c.with_button, "the sign-in card")
        # The card is the only thing drawn: the character is not there, nothing started.
        outside = lit_outside(card.shot, card.box, margin=24)
        # Described only when it fails: describing keeps the shot as a PNG.
        self.assertEqual(outside, 0, outside and card.describe())
        self.assertNotIn(READY, tovu.drain(2))
        # The window takes the pointer over the card alone (its white box and 1 px border): beside it
        # the pointer reaches the desktop.
        display = self.desktop.env["DISPLAY"]
        self.desktop.wait_until(lambda: is_box(input_shape(display, int(window, 16)), card.box, slack=3), 10,
                                "an input region of the card's box %s" % (card.box,))

        self.click(tovu, window, card.button)
        opened = self.browser.wait_for_opened()
        # The service's page, with the listener's port in decimal and its 64-character state; that they
        # are the listener's own shows when the browser's redirect to them signs the program in.
        self.assertRegex(opened[0], r"^%s/auth/desktop\?port=[1-9][0-9]{0,4}&state=[0-9a-f]{64}$"
                         % re.escape(service.base_url))
        tovu.wait_for_line(READY, timeout=WAITING_TIMEOUT)
        service.wait_for_request("GET", "/auth/desktop", status=303)

        session = self.desktop.wait_until(self.stored_session, 10, "the session in auth.json")
        self.assertEqual(stat.S_IMODE(os.stat(self.auth_file()).st_mode), 0o600)
        # The credit refresh after the sign-in, with the new session: the program's own request.
        service.wait_for_request("GET", "/api/account/me", status=200, origin=APP_ORIGIN)
        self.assertEqual(service.request("GET", "/api/account/me", token=session["token"]).status, 200)
        # The overlay now runs, and the token appears nowhere the program writes.
        self.assertNotIn(session["token"], "\n".join(tovu.drain(1)) + tovu.stderr())
        self.assertNotIn(session["token"], "\n".join(self.browser.opened()))
        # The character stands where the card left the window empty.
        wait_for_shot(self.desktop, window, lambda s: s.lit(150, 400, 210, 460, threshold=20) > 0.5, 10,
                      "the character drawn below the card's place")

        tovu.kill()
        service.clear_requests()
        again = self.start()
        again.wait_for_line(READY, timeout=WAITING_TIMEOUT)
        self.assertEqual(len(self.browser.opened()), 1, "the second start opened the browser")
        self.assertEqual([r["path"] for r in service.requests() if r["path"] == "/auth/desktop"], [])

    def test_the_engine_settings_reach_the_web_process_and_not_the_browser(self):
        # The web process's allocator setting and the software renderer's variables are the program's
        # own: the browser it opens starts with the environment the program itself was given. So are
        # the quit signals the web process starts with blocked (it outlives a signal sent to the whole
        # group, so the quit can still reach its page): the browser starts with them neither blocked
        # nor ignored, and a logout or Ctrl-C ends it as any other program.
        self.desktop.env["TOVU_TEST_USER_VARIABLE"] = "kept"
        service, tovu, window = self.start_signed_out()
        card = self.wait_for_card(window, lambda c: c.with_button, "the sign-in card")
        web = self.desktop.wait_until(lambda: web_process_of(tovu.process.pid), 10, "the web process")
        engine = environment_of(web)
        self.assertEqual(engine.get("MALLOC_MMAP_THRESHOLD_"), "1048576")
        if not glob.glob("/dev/dri/renderD*"):
            self.assertEqual(engine.get("WEBKIT_DMABUF_RENDERER_FORCE_SHM"), "1")
            self.assertEqual(engine.get("GTK_OVERLAY_SCROLLING"), "0")
        self.click(tovu, window, card.button)
        self.browser.wait_for_opened()
        browser = self.browser.environment()
        self.assertNotIn("MALLOC_MMAP_THRESHOLD_", browser)
        self.assertNotIn("WEBKIT_DMABUF_RENDERER_FORCE_SHM", browser)
        self.assertNotIn("GTK_OVERLAY_SCROLLING", browser)
        self.assertEqual(browser.get("TOVU_TEST_USER_VARIABLE"), "kept")
        self.assertEqual(browser.get("DISPLAY"), self.desktop.env["DISPLAY"])
        quit_signals = sum(1 << (number - 1) for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP))
        self.assertEqual(signal_masks_of(web)["SigBlk"] & quit_signals, quit_signals)
        masks = self.browser.signals()
        self.assertEqual(masks["SigBlk"] & quit_signals, 0, masks)
        self.assertEqual(masks["SigIgn"] & quit_signals, 0, masks)

    def test_a_users_allocator_setting_stays_for_both(self):
        self.desktop.env["MALLOC_MMAP_THRESHOLD_"] = "4194304"
        service, tovu, window = self.start_signed_out()
        card = self.wait_for_card(window, lambda c: c.with_button, "the sign-in card")
        web = self.desktop.wait_until(lambda: web_process_of(tovu.process.pid), 10, "the web process")
        self.assertEqual(environment_of(web).get("MALLOC_MMAP_THRESHOLD_"), "4194304")
        self.click(tovu, window, card.button)
        self.browser.wait_for_opened()
        self.assertEqual(self.browser.environment().get("MALLOC_MMAP_THRESHOLD_"), "4194304")

    def test_a_callback_with_a_wrong_state_leaves_the_card_waiting(self):
        # Without auto-approval the browser stays on the service's page, so only this test calls back.
        service, tovu, window = self.start_signed_out(auto_approve=False)
        card = self.wait_for_card(window, lambda c: c.with_button, "the sign-in card")
        self.click(tovu, window, card.button)
        self.browser.wait_for_opened()
        self.wait_for_card(window, lambda c: c.waiting, "the waiting card")
        port, state = self.browser.sign_in_request()
        payload = payload_of(service.sign_in())

        wrong = state[:-1] + ("0" if state[-1] != "0" else "1")
        answer = browser_like_callback(port, "payload=%s&state=%s" % (payload, wrong))
        self.assertTrue(answer.startswith("HTTP/1.1 200 OK\r\n"), answer)
        self.assertTrue(answer.endswith('<body></body>'), answer)
        self.assertNotIn(READY, tovu.drain(3))
        self.wait_for_card(window, lambda c: c.waiting, "the card still waiting")

        # The listener still waits for the right state.
        answer = browser_like_callback(port, "payload=%s&state=%s" % (payload, state))
        self.assertIn("로그인 완료!", answer)
        tovu.wait_for_line(READY, timeout=WAITING_TIMEOUT)

    def test_a_browser_that_sends_17_kb_of_cookies_signs_in(self):
        self.seeder = CookieSeeder()
        service, tovu, window = self.start_signed_out(via=self.seeder.address, net_log=True)
        card = self.wait_for_card(window, lambda c: c.with_button, "the sign-in card")
        self.click(tovu, window, card.button)
        tovu.wait_for_line(READY, timeout=WAITING_TIMEOUT)
        self.assertTrue(self.seeder.cookie_lengths, "the browser did not pass the cookie page")
        self.assertGreaterEqual(self.seeder.cookie_lengths[-1], 17 * 1024)
        self.desktop.wait_until(self.stored_session, 10, "the session in auth.json")
        # The callback itself, to the loopback listener, carried them: its head is over 16 KiB.
        port, _state = self.browser.sign_in_request()
        callbacks = self.desktop.wait_until(lambda: self.browser.sent_requests("127.0.0.1:%d" % port, "/callback?"),
                                            10, "the callback in the browser's network log")
        self.assertGreater(callbacks[-1]["size"], 16384, callbacks[-1]["headers"])
        self.assertTrue(any(h.startswith("Cookie: ") for h in callbacks[-1]["headers"]), callbacks[-1]["headers"])


if __name__ == "__main__":
    unittest.main()
