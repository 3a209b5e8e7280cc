#!/usr/bin/env python3
"""A local stand-in for the web service, for development and tests.

It serves the desktop sign-in page (/auth/desktop), the account (/api/account/me) and the chat
(/api/chat) the way the app expects them, with CORS for the app's own origin. One process, Python's
standard library only.

    python3 tools/webservice/server.py [--host 127.0.0.1] [--port 18790] [--credits 100]
        [--state-file PATH] [--auto-approve] [--reply-delay-ms N]
        [--fail-next N --fail-status S [--fail-body JSON]]

Its state is in memory, so every start is a fresh service. With --state-file it keeps what a real service
keeps across its restarts, the sessions it gave out and the credit balance, in that file: read at start
(--credits is the balance of a file that does not exist yet) and written whole after every change, to a
temporary file beside it that then replaces it, owner-only (it holds bearer tokens). A file it cannot read
as its own state stops the start (exit code 1) and is left as it is.

It prints one line when it listens and one line per request (method, path without the query, status).

Tests steer it at run time through the control paths below (JSON in, JSON out). They never carry CORS
headers, and their POSTs demand a JSON content type, which a page of another site cannot send without a
preflight that is never granted:

    GET  /_control/state         {"credits", "sessions", "pendingFailures", "replyDelayMs", "autoApprove"}
    GET  /_control/requests      {"requests": [{"method", "path", "status", "origin", "body"}, ...]}
    POST /_control/requests/clear
    POST /_control/credits       {"credits": N}
    POST /_control/fail          {"count": N, "status": S, "body": any JSON} or {..., "raw": "text"}
                                 (S from 200 to 599: a 2xx one is a reply the test chose)
    POST /_control/reply-delay   {"ms": N}
    POST /_control/auto-approve  {"on": true|false}

The request log leaves out the control paths themselves.
"""

import argparse
import base64
import html
import ipaddress
import json
import os
import re
import secrets
import signal
import socket
import socketserver
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULT_HOST = "127.0.0.1"
DEFAULT_PORT = 18790
DEFAULT_CREDITS = 100

APP_ORIGIN = "tovu://localhost"
# The app's largest chat request: the persona and its newest 12 turns, each at most 8,000 UTF-16 code
# units (one cut there ends in "…"). Its JSON text spells a code unit in up to 6 bytes (a control
# character or a lone surrogate goes as \uXXXX; Hangul takes 3 bytes of UTF-8), so the body is at most
# about 577 KB (289 KB of Hangul). The bound leaves nearly as much again for a long character name.
MAX_BODY_BYTES = 1024 * 1024
DRAINED_BYTES = 4 * 1024 * 1024
MAX_TURNS = 12
COST_PER_MESSAGE = 1

PORT_PATTERN = re.compile(r"[1-9][0-9]{3,4}")
STATE_PATTERN = re.compile(r"[0-9a-f]{1,128}")

ACCOUNT = {"id": "local-user", "name": "로컬 사용자", "email": "local-user@example.com"}

QUICK_REPLIES = {
    "오늘 해야 할 일을 정리하는 걸 도와줘. 우선순위를 물어봐줘.":
        "좋아요, 오늘 할 일을 같이 정리해 봐요! 먼저 꼭 끝내야 하는 일을 세 가지만 알려 주세요.\n"
        "그중에서 마감이 가장 가까운 일은 무엇인가요?",
    "지금 집중이 잘 안 돼. 집중할 수 있는 팁을 짧게 알려줘.":
        "잠깐 숨을 고르고 책상 위를 가볍게 정리해 보세요. 알림을 끄고 25분 동안 한 가지 일만 해 봐요.\n"
        "끝나면 5분 쉬어도 괜찮아요!",
    "방금 만난 오류 메시지를 설명해줄게. 원인과 해결 방향을 알려줘.":
        "좋아요, 오류 메시지를 그대로 붙여 넣어 주세요. 어떤 작업을 하다가 났는지도 알려 주시면 "
        "원인과 해결 방향을 함께 찾아볼게요.",
    "오늘 한 일을 바탕으로 간단한 회고를 작성하는 걸 도와줘.":
        "좋아요, 오늘의 회고를 같이 써 봐요. 잘된 일, 아쉬웠던 일, 내일 해 볼 일을 한 줄씩 알려 주세요.\n"
        "제가 보기 좋게 정리해 드릴게요.",
}

GENERAL_REPLY = ("말씀하신 \"{topic}\", 잘 들었어요. 지금은 로컬 테스트 서버라서 짧게만 답할 수 있어요.\n"
                 "더 궁금한 점이 있으면 편하게 물어봐 주세요.")
TOPIC_LENGTH = 30


def reply_for(text):
    """The deterministic answer to the last user turn."""
    prompt = text.strip()
    if prompt in QUICK_REPLIES:
        return QUICK_REPLIES[prompt]
    topic = " ".join(prompt.split())
    if len(topic) > TOPIC_LENGTH:
        topic = topic[:TOPIC_LENGTH] + "…"
    return GENERAL_REPLY.format(topic=topic)


def encode_payload(session):
    """The callback's payload: base64url without padding of the session's UTF-8 JSON."""
    raw = json.dumps(session, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    return base64.urlsafe_b64encode(raw).decode("ascii").rstrip("=")


class RequestError(Exception):
    """An answer of an error status with a JSON body of `error` and `code`."""

    def __init__(self, status, message, code, close=False, headers=None):
        super().__init__(message)
        self.status = status
        self.message = message
        self.code = code
        self.close = close
        self.headers = headers or {}


def bad_request(message):
    return RequestError(400, message, "BAD_REQUEST")


class StateFileError(Exception):
    """A state file that cannot be read as the service's own state."""


def read_state_file(path):
    """The sessions and credits kept in `path`, or None when there is no such file."""
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except FileNotFoundError:
        return None
    except (OSError, UnicodeDecodeError) as error:
        raise StateFileError("cannot read the state file %s: %s" % (path, getattr(error, "strerror", None) or error))
    try:
        kept = json.loads(text)
    except ValueError as error:
        raise StateFileError("the state file %s is not JSON: %s" % (path, error))
    sessions = kept.get("sessions") if isinstance(kept, dict) else None
    credits = kept.get("credits") if isinstance(kept, dict) else None
    if not isinstance(sessions, dict) or not isinstance(credits, int) or isinstance(credits, bool) or credits < 0 \
            or not all(isinstance(user, dict) for user in sessions.values()):
        raise StateFileError('the state file %s is not a state of this stand-in ({"credits": N, "sessions": {token: user}})'
                             % path)
    return sessions, credits


def write_state_file(path, sessions, credits):
    """Writes the state whole to a temporary file beside `path` and puts it in place, so that a reader or a
    crash finds the old state or the new one, never a part."""
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, mode=0o700, exist_ok=True)
    text = json.dumps({"credits": credits, "sessions": sessions}, indent=2, ensure_ascii=False, sort_keys=True)
    temporary = os.path.join(folder, ".%s.%d.tmp" % (os.path.basename(path), os.getpid()))
    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text + "\n")
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, path)
    except BaseException:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        raise
    directory = os.open(folder, os.O_RDONLY)
    try:
        os.fsync(directory)
    finally:
        os.close(directory)


class ServiceState:
    """Everything the service holds; one lock guards it all."""

    def __init__(self, credits, auto_approve, reply_delay_ms, state_file=None):
        self.lock = threading.Lock()
        self.credits = credits
        self.auto_approve = auto_approve
        self.reply_delay_ms = reply_delay_ms
        self.sessions = {}
        self.failures = []
        self.requests = []
        self.state_file = state_file
        if state_file is not None:
            kept = read_state_file(state_file)
            if kept is None:
                write_state_file(state_file, self.sessions, self.credits)
            else:
                self.sessions, self.credits = kept

    def keep(self):
        """Writes the sessions and the balance to the state file, if there is one; called under the lock
        after each change of either. A failed write is reported and the service goes on from memory."""
        if self.state_file is None:
            return
        try:
            write_state_file(self.state_file, self.sessions, self.credits)
        except OSError as error:
            print("cannot write the state file %s: %s" % (self.state_file, error.strerror or error),
                  file=sys.stderr, flush=True)

    def create_session(self):
        token = secrets.token_hex(32)
        user = dict(ACCOUNT)
        with self.lock:
            self.sessions[token] = user
            self.keep()
        return {"token": token, "user": user}

    def user_for(self, token):
        with self.lock:
            return self.sessions.get(token)

    def take_failure(self):
        with self.lock:
            return self.failures.pop(0) if self.failures else None

    def take_credit(self):
        """Takes one message's cost; the balance after it, or None when too little is left."""
        with self.lock:
            if self.credits < COST_PER_MESSAGE:
                return None
            self.credits -= COST_PER_MESSAGE
            self.keep()
            return self.credits

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)

    def snapshot(self):
        with self.lock:
            return {
                "credits": self.credits,
                "sessions": len(self.sessions),
                "pendingFailures": len(self.failures),
                "replyDelayMs": self.reply_delay_ms,
                "autoApprove": self.auto_approve,
            }


def page(title, body):
    return ("<!doctype html>\n<html lang=\"ko\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width\"><title>" + html.escape(title) + "</title>"
            "<style>body{font-family:sans-serif;max-width:28rem;margin:4rem auto;padding:0 1rem;color:#1f2937}"
            "button{font-size:1rem;padding:.5rem 1.5rem}</style></head><body>" + body + "</body></html>\n")


SIGN_IN_PAGE_TITLE = "Tovu 로그인"
INVALID_SIGN_IN_PAGE = page(SIGN_IN_PAGE_TITLE, "<h1>잘못된 로그인 요청이에요.</h1>"
                            "<p>앱에서 로그인을 다시 시작해 주세요.</p>")


def sign_in_page(port, state):
    account = html.escape(ACCOUNT["name"]) + " (" + html.escape(ACCOUNT["email"]) + ")"
    return page(SIGN_IN_PAGE_TITLE,
                "<h1>Tovu에 로그인</h1><p>다음 계정으로 로그인해요:</p><p><strong>" + account + "</strong></p>"
                "<form method=\"post\" action=\"/auth/desktop\">"
                "<input type=\"hidden\" name=\"port\" value=\"" + html.escape(port) + "\">"
                "<input type=\"hidden\" name=\"state\" value=\"" + html.escape(state) + "\">"
                "<button type=\"submit\">계속</button></form>")


def single_values(query):
    """The query's keys with their one value each; a key given twice counts as not given."""
    values = {}
    repeated = set()
    for key, value in urllib.parse.parse_qsl(query, keep_blank_values=True):
        if key in values:
            repeated.add(key)
        values[key] = value
    for key in repeated:
        del values[key]
    return values


def checked_sign_in(values):
    """The port and state of a sign-in request, or None unless both are well-formed."""
    port = values.get("port", "")
    state = values.get("state", "")
    if not PORT_PATTERN.fullmatch(port) or not 1024 <= int(port) <= 65535:
        return None
    if not STATE_PATTERN.fullmatch(state):
        return None
    return port, state


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def version_string(self):
        return "tovu-web-service-stand-in"

    # Every method lands in one router, so a method without a route gets a JSON 405 instead of 501.
    def __getattr__(self, name):
        if name.startswith("do_"):
            return self.route
        raise AttributeError(name)

    @property
    def state(self):
        return self.server.state

    def log_message(self, format, *args):
        pass  # one line per request is printed by `print_request_line`

    # -- answers ---------------------------------------------------------------------------------

    def send_answer(self, status, body, content_type, headers=None, close=False):
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if close:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.answered = status
        self.record_request()
        # Printed before the answer leaves, so a client that has its answer finds the line written.
        self.print_request_line()
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def send_json(self, status, value, headers=None, close=False):
        self.send_answer(status, json.dumps(value, ensure_ascii=False), "application/json; charset=utf-8",
                         headers, close)

    def send_html(self, status, text, headers=None):
        self.send_answer(status, text, "text/html; charset=utf-8", headers)

    def send_error(self, code, message=None, explain=None):
        # What the base class rejects before routing (a broken request line, an oversized header).
        self.answered = code
        self.printed = False
        try:
            self.send_json(code, {"error": "잘못된 요청이에요.", "code": "BAD_REQUEST" if code < 500 else "ERROR"},
                           close=True)
        except OSError:
            pass
        self.print_request_line()

    def cors_headers(self):
        origin = self.headers.get("Origin")
        headers = {"Vary": "Origin"}
        if origin == APP_ORIGIN:
            headers["Access-Control-Allow-Origin"] = APP_ORIGIN
        return headers

    def print_request_line(self):
        if getattr(self, "printed", False):
            return
        self.printed = True
        method = getattr(self, "command", None) or "-"
        path = urllib.parse.urlsplit(getattr(self, "path", "") or "").path or "-"
        print("%s %s %s" % (method, path, getattr(self, "answered", "-")), flush=True)

    # -- reading ---------------------------------------------------------------------------------

    def read_body(self):
        """The request body as bytes, at most MAX_BODY_BYTES; an over-long one is never kept."""
        if "Transfer-Encoding" in self.headers:
            raise RequestError(411, "요청 본문의 길이가 필요해요.", "LENGTH_REQUIRED", close=True)
        length_text = self.headers.get("Content-Length")
        if length_text is None:
            return b""
        if not length_text.isdigit():
            raise RequestError(400, "요청 본문의 길이가 올바르지 않아요.", "BAD_REQUEST", close=True)
        length = int(length_text)
        if length > MAX_BODY_BYTES:
            # Read (and drop) a moderate excess, so the sender is not cut off before it sees the answer.
            if length <= DRAINED_BYTES:
                while length > 0:
                    chunk = self.rfile.read(min(length, 65536))
                    if not chunk:
                        break
                    length -= len(chunk)
            raise RequestError(413, "요청 본문이 너무 커요.", "PAYLOAD_TOO_LARGE", close=True)
        data = self.rfile.read(length)
        if len(data) != length:
            raise RequestError(400, "요청 본문이 끝까지 오지 않았어요.", "BAD_REQUEST", close=True)
        return data

    def read_json(self):
        try:
            return json.loads(self.body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            raise bad_request("요청 본문이 올바른 JSON이 아니에요.")

    def session_user(self):
        scheme, _, token = self.headers.get("Authorization", "").partition(" ")
        user = self.state.user_for(token.strip()) if scheme.lower() == "bearer" and token.strip() else None
        if user is None:
            raise RequestError(401, "로그인이 필요해요.", "UNAUTHORIZED")
        return user

    # -- routing ---------------------------------------------------------------------------------

    def route(self):
        self.answered = None
        self.printed = False
        self.recorded = False
        self.logged_body = None
        target = urllib.parse.urlsplit(self.path)
        path = target.path
        is_api = path.startswith("/api/")
        try:
            # The whole body is read first, so that an early answer leaves no rest of it on the connection.
            self.body = b""
            self.body = self.read_body()
            routes = {
                "/auth/desktop": {"GET": self.auth_page, "POST": self.auth_approve},
                "/api/account/me": {"GET": self.account_me, "OPTIONS": self.preflight},
                "/api/chat": {"POST": self.chat, "OPTIONS": self.preflight},
            }
            if path.startswith("/_control/"):
                self.control(path, target.query)
                return
            methods = routes.get(path)
            if methods is None:
                raise RequestError(404, "찾을 수 없는 주소예요.", "NOT_FOUND")
            handler = methods.get(self.command)
            if handler is None:
                allow = ", ".join(sorted(methods))
                raise RequestError(405, "허용되지 않는 요청 방식이에요.", "METHOD_NOT_ALLOWED", headers={"Allow": allow})
            handler(target.query)
        except RequestError as failure:
            headers = dict(failure.headers)
            if is_api:
                headers.update(self.cors_headers())
            self.send_json(failure.status, {"error": failure.message, "code": failure.code}, headers, failure.close)
        finally:
            self.print_request_line()

    def record_request(self):
        """Adds the request to the log the moment its answer is known, before the client can see it."""
        path = urllib.parse.urlsplit(getattr(self, "path", "") or "").path
        if getattr(self, "recorded", False) or not hasattr(self, "logged_body") or path.startswith("/_control/"):
            return
        self.recorded = True
        self.state.record({"method": self.command, "path": path, "status": self.answered,
                           "origin": self.headers.get("Origin"), "body": self.logged_body})

    # -- sign-in ---------------------------------------------------------------------------------

    def auth_page(self, query):
        checked = checked_sign_in(single_values(query))
        if checked is None:
            self.send_html(400, INVALID_SIGN_IN_PAGE)
            return
        port, state = checked
        with self.state.lock:
            auto_approve = self.state.auto_approve
        if auto_approve:
            self.redirect_to_app(port, state)
        else:
            self.send_html(200, sign_in_page(port, state))

    def auth_approve(self, query):
        try:
            form = self.body.decode("utf-8")
        except UnicodeDecodeError:
            form = ""
        checked = checked_sign_in(single_values(form))
        if checked is None:
            self.send_html(400, INVALID_SIGN_IN_PAGE)
            return
        self.redirect_to_app(*checked)

    def redirect_to_app(self, port, state):
        session = self.state.create_session()
        location = "http://127.0.0.1:%s/callback?payload=%s&state=%s" % (port, encode_payload(session), state)
        self.send_html(303, page(SIGN_IN_PAGE_TITLE, "<p>앱으로 돌아가는 중이에요…</p>"), {"Location": location})

    # -- API -------------------------------------------------------------------------------------

    def preflight(self, query):
        headers = self.cors_headers()
        if "Access-Control-Allow-Origin" in headers:
            headers.update({
                "Access-Control-Allow-Methods": "GET, POST",
                "Access-Control-Allow-Headers": "Authorization, Content-Type",
                "Access-Control-Max-Age": "600",
            })
        self.send_answer(204, b"", "text/plain; charset=utf-8", headers)

    def account_me(self, query):
        user = self.session_user()
        with self.state.lock:
            credits = self.state.credits
        self.send_json(200, {"user": user, "credits": credits}, self.cors_headers())

    def chat(self, query):
        failure = self.state.take_failure()
        if failure is not None:
            self.delay()
            headers = self.cors_headers()
            if "raw" in failure:
                self.send_html(failure["status"], failure["raw"], headers)
            else:
                self.send_json(failure["status"], failure["body"], headers)
            return
        self.session_user()
        request = self.read_json()
        self.logged_body = request
        last_user_turn = checked_chat_request(request)
        self.delay()
        credits = self.state.take_credit()
        if credits is None:
            self.send_json(402, {"error": "크레딧이 부족해요.", "code": "NO_CREDITS", "credits": 0},
                           self.cors_headers())
            return
        self.send_json(200, {"reply": reply_for(last_user_turn), "credits": credits}, self.cors_headers())

    def delay(self):
        with self.state.lock:
            seconds = self.state.reply_delay_ms / 1000
        if seconds > 0:
            time.sleep(seconds)

    # -- control ---------------------------------------------------------------------------------

    def control(self, path, query):
        state = self.state
        if self.command == "GET" and path == "/_control/state":
            self.send_json(200, state.snapshot())
            return
        if self.command == "GET" and path == "/_control/requests":
            with state.lock:
                entries = list(state.requests)
            self.send_json(200, {"requests": entries})
            return
        if self.command != "POST":
            raise RequestError(404, "찾을 수 없는 주소예요.", "NOT_FOUND")
        if self.headers.get_content_type() != "application/json":
            raise bad_request("제어 요청은 JSON이어야 해요.")
        order = self.read_json()
        if not isinstance(order, dict):
            raise bad_request("제어 요청은 JSON 객체여야 해요.")
        if path == "/_control/requests/clear":
            with state.lock:
                state.requests.clear()
        elif path == "/_control/credits":
            credits = whole_number(order.get("credits"), "credits")
            with state.lock:
                state.credits = credits
                state.keep()
        elif path == "/_control/fail":
            count = whole_number(order.get("count", 1), "count")
            status = order.get("status")
            if not isinstance(status, int) or isinstance(status, bool) or not 200 <= status <= 599:
                raise bad_request("status must be an HTTP status of 200..599")
            if "raw" in order:
                if not isinstance(order["raw"], str):
                    raise bad_request("raw must be a text")
                failure = {"status": status, "raw": order["raw"]}
            else:
                failure = {"status": status, "body": order.get("body", {})}
            with state.lock:
                state.failures.extend([failure] * count)
        elif path == "/_control/reply-delay":
            delay = whole_number(order.get("ms"), "ms")
            with state.lock:
                state.reply_delay_ms = delay
        elif path == "/_control/auto-approve":
            on = order.get("on")
            if not isinstance(on, bool):
                raise bad_request("on must be true or false")
            with state.lock:
                state.auto_approve = on
        else:
            raise RequestError(404, "찾을 수 없는 주소예요.", "NOT_FOUND")
        self.send_json(200, state.snapshot())


def whole_number(value, name):
    if not isinstance(value, int) or isinstance(value, bool) or value < 0:
        raise bad_request(name + " must be a whole number of at least 0")
    return value


def checked_chat_request(request):
    """The content of the last user turn of a well-formed chat request; RequestError otherwise."""
    if not isinstance(request, dict):
        raise bad_request("요청 본문은 JSON 객체여야 해요.")
    if not isinstance(request.get("system"), str):
        raise bad_request("system은 텍스트여야 해요.")
    messages = request.get("messages")
    if not isinstance(messages, list) or not messages:
        raise bad_request("messages는 비어 있지 않은 목록이어야 해요.")
    if len(messages) > MAX_TURNS:
        raise bad_request("대화는 한 번에 %d개까지만 보낼 수 있어요." % MAX_TURNS)
    for message in messages:
        if not isinstance(message, dict) or message.get("role") not in ("user", "assistant") \
                or not isinstance(message.get("content"), str):
            raise bad_request("messages의 각 항목은 role(user 또는 assistant)과 content 텍스트를 가져야 해요.")
    user_turns = [m["content"] for m in messages if m["role"] == "user"]
    if not user_turns:
        raise bad_request("messages에 사용자 메시지가 하나는 있어야 해요.")
    return user_turns[-1]


class Server(ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True

    def __init__(self, address, family, state):
        self.address_family = family
        self.state = state
        super().__init__(address, Handler)

    def server_bind(self):
        # As HTTPServer's, without its reverse name look-up of the address, which can stall for seconds.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def handle_error(self, request, client_address):
        # A client that went away before its answer (a closed page, a test's time-out) is no fault here.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def loopback_address(host):
    """The address family and literal address to bind for `host`; None when it is not loopback."""
    if host == "localhost":
        host = "127.0.0.1"
    try:
        address = ipaddress.ip_address(host)
    except ValueError:
        return None
    if not address.is_loopback:
        return None
    return (socket.AF_INET6 if address.version == 6 else socket.AF_INET), str(address)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Local stand-in for the web service.")
    parser.add_argument("--host", default=DEFAULT_HOST, help="loopback address to bind (default %(default)s)")
    parser.add_argument("--port", type=int, default=DEFAULT_PORT, help="port, 0 for any free one (default %(default)s)")
    parser.add_argument("--credits", type=int, default=DEFAULT_CREDITS, help="starting credits (default %(default)s)")
    parser.add_argument("--state-file", metavar="PATH",
                        help="keep the sessions and the credit balance in this file across restarts")
    parser.add_argument("--auto-approve", action="store_true", help="redirect from the sign-in page at once")
    parser.add_argument("--reply-delay-ms", type=int, default=0, help="wait this long before each chat answer")
    parser.add_argument("--fail-next", type=int, default=0, metavar="N", help="fail the next N chat requests")
    parser.add_argument("--fail-status", type=int, default=500, help="status of those failures (default %(default)s)")
    parser.add_argument("--fail-body", default='{"error": "서버에 문제가 생겼어요.", "code": "SERVER_ERROR"}',
                        help="JSON body of those failures")
    options = parser.parse_args(argv)
    if not 0 <= options.port <= 65535:
        parser.error("--port must be 0..65535")
    for name in ("credits", "reply_delay_ms", "fail_next"):
        if getattr(options, name) < 0:
            parser.error("--%s must be at least 0" % name.replace("_", "-"))
    if not 400 <= options.fail_status <= 599:
        parser.error("--fail-status must be 400..599")
    try:
        options.fail_body = json.loads(options.fail_body)
    except ValueError:
        parser.error("--fail-body must be JSON")
    return options, parser


def main(argv=None):
    options, parser = parse_arguments(sys.argv[1:] if argv is None else argv)
    bind = loopback_address(options.host)
    if bind is None:
        parser.error("--host must be a loopback address (127.0.0.1, ::1 or localhost), not %r" % options.host)
    family, host = bind
    try:
        state = ServiceState(options.credits, options.auto_approve, options.reply_delay_ms, options.state_file)
    except StateFileError as error:
        print("cannot start: %s; move it away to start with a fresh state" % error, file=sys.stderr)
        return 1
    except OSError as error:
        print("cannot start: cannot write the state file %s: %s" % (options.state_file, error.strerror or error),
              file=sys.stderr)
        return 1
    state.failures = [{"status": options.fail_status, "body": options.fail_body}] * options.fail_next
    try:
        server = Server((host, options.port), family, state)
    except OSError as error:
        print("cannot listen on %s port %d: %s" % (host, options.port, error.strerror or error), file=sys.stderr)
        return 1

    def stop(signum, frame):
        sys.stdout.flush()
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    port = server.server_address[1]
    shown_host = "[%s]" % host if family == socket.AF_INET6 else host
    print("web service stand-in listening on http://%s:%d" % (shown_host, port), flush=True)
    try:
        server.serve_forever()
    finally:
        server.socket.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
