"""The chat of the real program against a web service that answers badly: a 10 MB answer, an answer
that never comes, a reply longer than a turn keeps, an empty reply, a session it refuses. A small
server of the test's own stands on the build's web-service port in place of the stand-in."""

import http.server
import json
import os
import queue
import threading
import time
import unittest

import test_chat
import test_sign_in
from harness import DesktopTestCase
from stand_in import APP_ORIGIN, configured_port, write_auth_file

HUGE = 10 * 1024 * 1024
# The message list down to the quick prompts, whose row sits lower here than where they wrap in two.
LIST = (test_chat.PANEL_LEFT + 2, 40, test_chat.PANEL_RIGHT - 2, 525)


class BadService:
    """Answers the balance with 5 credits and each chat request as `mode` says; what happened to each
    chat answer goes to `answers`."""

    def __init__(self):
        self.mode = "reply"
        self.reply = ""
        # When set, the balance request is refused as a session the service no longer takes.
        self.refuse_balance = False
        self.answers = queue.Queue()
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def cors(self):
                self.send_header("Access-Control-Allow-Origin", APP_ORIGIN)

            def do_OPTIONS(self):
                self.send_response(204)
                self.cors()
                self.send_header("Access-Control-Allow-Methods", "GET, POST")
                self.send_header("Access-Control-Allow-Headers", "Authorization, Content-Type")
                self.send_header("Content-Length", "0")
                self.end_headers()

            def answer(self, body, status=200):
                data = json.dumps(body, ensure_ascii=False).encode()
                self.send_response(status)
                self.cors()
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_GET(self):
                if service.refuse_balance:
                    self.answer({"error": "다시 로그인해 주세요."}, 401)
                    service.answers.put(("balance refused", 401))
                else:
                    self.answer({"credits": 5})

            def do_POST(self):
                self.rfile.read(int(self.headers.get("Content-Length", "0")))
                started = time.monotonic()
                if service.mode == "huge":
                    self.send_response(200)
                    self.cors()
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Connection", "close")
                    self.end_headers()
                    # 2 MiB at once, then the rest a little at a time: a program that has let go
                    # of the answer ends the connection before the 10 MB are out.
                    sent = 0
                    piece = ("가" * 20000).encode()
                    try:
                        self.wfile.write(b'{"reply":"')
                        while sent < HUGE:
                            self.wfile.write(piece)
                            self.wfile.flush()
                            sent += len(piece)
                            if sent > 2 * 1024 * 1024:
                                time.sleep(0.02)
                        self.wfile.write(b'","credits":4}')
                    except OSError:
                        pass
                    self.close_connection = True
                    service.answers.put(("huge", sent))
                elif service.mode == "never":
                    # Nothing is sent; the read ends when the program lets go of the connection.
                    self.connection.settimeout(300)
                    try:
                        self.rfile.read(1)
                    except OSError:
                        pass
                    self.close_connection = True
                    service.answers.put(("never", time.monotonic() - started))
                elif service.mode == "refuse":
                    self.answer({"error": "다시 로그인해 주세요."}, 401)
                    service.answers.put(("refused", 401))
                else:
                    self.answer({"reply": service.reply, "credits": 4})
                    service.answers.put(("reply", len(service.reply)))

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", configured_port()), Handler)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def next_answer(self, timeout):
        try:
            return self.answers.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError("no chat request was answered within %ss" % timeout) from None

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class ChatAgainstABadService(DesktopTestCase):
    signed_in = False

    xdotool = test_chat.Chat.xdotool
    click = test_chat.Chat.click
    shot = test_chat.Chat.shot
    wait_for_shot = test_chat.Chat.wait_for_shot
    click_chat_button = test_chat.Chat.click_chat_button
    open_chat = test_chat.Chat.open_chat
    send_typed = test_chat.Chat.send_typed
    chat_file = test_chat.Chat.chat_file
    chat_file_once_saved = test_chat.Chat.chat_file_once_saved

    def setUp(self):
        super().setUp()
        self.bad = BadService()
        self.addCleanup(self.bad.close)
        write_auth_file(self.desktop.data_folder, {"token": "f" * 64, "user": {"id": "u"}})

    def error_box(self, window, what, timeout=10):
        return self.wait_for_shot(window, lambda s: s.share(LIST, test_chat.pale_rose) > 0.003,
                                  timeout, what)

    def no_error_box(self, window, what):
        return self.wait_for_shot(window, lambda s: s.share(LIST, test_chat.pale_rose) == 0, 10, what)

    def test_answers_are_bounded(self):
        tovu = self.start()
        tovu.wait_for_line(test_chat.READY)
        window = self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 20, "the overlay window")[0]
        self.open_chat(tovu, window)

        # A reply longer than a turn keeps: kept cut at 8,000 characters with "…".
        self.bad.mode, self.bad.reply = "reply", "가" * 9000
        self.send_typed(tovu, window, "long")
        self.assertEqual(self.bad.next_answer(30), ("reply", 9000))
        turns = self.desktop.wait_until(lambda: (lambda m: m if m and len(m) == 2 else None)(self.chat_file()),
                                        10, "chat.json to hold the exchange")
        self.assertEqual(turns[1]["content"], "가" * 8000 + "…")

        # An empty reply: the unreadable answer's error box, and no turn for it.
        self.bad.reply = ""
        self.send_typed(tovu, window, "empty")
        self.assertEqual(self.bad.next_answer(30), ("reply", 0))
        self.error_box(window, "the error box for the empty reply")
        self.assertEqual(len(self.chat_file_once_saved()), 2)

        # A 10 MB answer: read no further than the bound, a failure shown at once.
        self.bad.mode = "huge"
        self.send_typed(tovu, window, "huge")
        kind, sent = self.bad.next_answer(30)
        self.assertEqual(kind, "huge")
        self.assertLess(sent, HUGE, "the program read the whole 10 MB")
        self.error_box(window, "the error box for the 10 MB answer")
        self.assertEqual(len(self.chat_file_once_saved()), 2)
        self.assertLess(os.path.getsize(os.path.join(self.desktop.data_folder, "chat.json")), 64 * 1024)

        # An answer that never comes: given up after a minute, as a lost connection.
        self.bad.mode = "never"
        self.send_typed(tovu, window, "never")
        # The next send clears the error line while the request is under way.
        self.no_error_box(window, "the error line cleared by the send")
        kind, waited = self.bad.next_answer(120)
        self.assertEqual(kind, "never")
        self.assertGreater(waited, 55)
        self.assertLess(waited, 90)
        self.error_box(window, "the error box after the time limit")
        # The send button takes the next message.
        self.bad.mode, self.bad.reply = "reply", "다시 됐어요"
        self.send_typed(tovu, window, "after")
        self.assertEqual(self.bad.next_answer(30), ("reply", len("다시 됐어요")))
        turns = self.desktop.wait_until(lambda: (lambda m: m if m and m[-1]["content"] == "다시 됐어요" else None)(
            self.chat_file()), 10, "the reply after the time limit in chat.json")
        self.assertEqual([t["content"] for t in turns if t["role"] == "user"][-1], "after")

    def stored_auth(self):
        with open(os.path.join(self.desktop.data_folder, "auth.json")) as f:
            return json.load(f)

    def wait_for_card(self, window, what):
        return self.wait_for_shot(window, lambda s: test_sign_in.Card(s).with_button, 20, what)

    def test_a_refused_session_ends(self):
        # Refused for a chat message: the sign-in key goes, the card takes the window's place.
        tovu = self.start()
        tovu.wait_for_line(test_chat.READY)
        window = self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 20, "the overlay window")[0]
        self.open_chat(tovu, window)
        self.bad.mode = "refuse"
        self.send_typed(tovu, window, "hello")
        self.assertEqual(self.bad.next_answer(30), ("refused", 401))
        self.wait_for_card(window, "the sign-in card after the refused chat")
        self.desktop.wait_until(lambda: self.stored_auth() == {}, 10, "the sign-in key deleted")

        # Refused for the balance asked at start: the same.
        tovu.kill()
        write_auth_file(self.desktop.data_folder, {"token": "e" * 64, "user": {"id": "u"}})
        self.bad.refuse_balance = True
        tovu = self.start()
        window = self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 20, "the overlay window")[0]
        self.assertEqual(self.bad.next_answer(30), ("balance refused", 401))
        self.wait_for_card(window, "the sign-in card after the refused balance")
        self.desktop.wait_until(lambda: self.stored_auth() == {}, 10, "the sign-in key deleted")


if __name__ == "__main__":
    unittest.main()
