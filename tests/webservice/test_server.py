"""The web-service stand-in over real HTTP on 127.0.0.1, each test class with its own server on a free
port."""

import base64
import json
import os
import re
import signal
import socket
import stat
import subprocess
import sys
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))

from stand_in import SERVER, StandIn, decode_payload, write_auth_file  # noqa: E402

APP_ORIGIN = "tovu://localhost"
QUICK_PROMPTS = [
    "오늘 해야 할 일을 정리하는 걸 도와줘. 우선순위를 물어봐줘.",
    "지금 집중이 잘 안 돼. 집중할 수 있는 팁을 짧게 알려줘.",
    "방금 만난 오류 메시지를 설명해줄게. 원인과 해결 방향을 알려줘.",
    "오늘 한 일을 바탕으로 간단한 회고를 작성하는 걸 도와줘.",
]


# The app's persona with its default name, as every chat request carries it.
PERSONA = "\n".join([
    "너는 사용자의 컴퓨터 안에 사는 성인 여성형 데스크톱 어시스턴트 캐릭터다.",
    "이름은 Tovu이다.",
    "역할은 사용자의 집중, 휴식, 일정 정리, 작업 흐름을 도와주는 것이다.",
    "말투는 따뜻하고 차분하지만, 과하게 연애적이거나 의존을 유도하지 않는다.",
    "답변은 짧고 실용적으로 한다. 2~4문장 이내로 답한다.",
])


def chat_body(*contents, system="너는 데스크톱 캐릭터다."):
    """A chat request of alternating user and assistant turns, starting with the user."""
    roles = ["user", "assistant"]
    return {"system": system, "messages": [{"role": roles[i % 2], "content": c} for i, c in enumerate(contents)]}


def send_chat_raw(port, token):
    """A socket that has sent one whole chat request and not read its answer."""
    body = json.dumps(chat_body("천천히")).encode()
    connection = socket.create_connection(("127.0.0.1", port), timeout=10)
    connection.sendall(b"POST /api/chat HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                       b"Authorization: Bearer " + token.encode() + b"\r\nContent-Length: "
                       + str(len(body)).encode() + b"\r\n\r\n" + body)
    return connection


class ServerCase(unittest.TestCase):
    options = {}

    @classmethod
    def setUpClass(cls):
        cls.service = StandIn(port=0, **cls.options)
        cls.service.start()

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def setUp(self):
        self.service.set_credits(100)
        self.service.set_auto_approve(self.options.get("auto_approve", True))

    def sign_in_answer(self, query):
        return self.service.request("GET", "/auth/desktop?" + query)

    def token(self):
        return self.service.sign_in()["token"]

    def chat(self, body, token=None, **kwargs):
        return self.service.request("POST", "/api/chat", body=body, token=token, **kwargs)

    def assert_error(self, answer, status, code, error=None):
        self.assertEqual(answer.status, status, answer.text)
        self.assertEqual(answer.headers.get_content_type(), "application/json")
        data = answer.json()
        self.assertEqual(data["code"], code)
        self.assertIsInstance(data["error"], str)
        self.assertTrue(data["error"])
        if error is not None:
            self.assertEqual(data["error"], error)
        return data


class SignInPageTest(ServerCase):
    def test_malformed_port_or_state_gets_a_page_and_no_redirect(self):
        cases = {
            "no port": "state=ab12",
            "no state": "port=4000",
            "port below 1024": "port=1023&state=ab12",
            "port above 65535": "port=65536&state=ab12",
            "port zero": "port=0&state=ab12",
            "port with a sign": "port=%2B4000&state=ab12",
            "port with a leading zero": "port=04000&state=ab12",
            "port with a host after it": "port=4000%40evil.example&state=ab12",
            "port with a path": "port=4000%2Fx&state=ab12",
            "port given twice": "port=4000&port=5000&state=ab12",
            "empty state": "port=4000&state=",
            "upper-case state": "port=4000&state=AB12",
            "state outside hex": "port=4000&state=ab12g",
            "state with markup": "port=4000&state=%3Cscript%3E",
            "state with a second key": "port=4000&state=ab%26next%3Dhttp%3A%2F%2Fevil",
            "state of 129 characters": "port=4000&state=" + "a" * 129,
            "state given twice": "port=4000&state=ab&state=cd",
        }
        for name, query in cases.items():
            with self.subTest(name):
                answer = self.sign_in_answer(query)
                self.assertEqual(answer.status, 400)
                self.assertIsNone(answer.headers.get("Location"))
                self.assertEqual(answer.headers.get_content_type(), "text/html")
                self.assertIn("잘못된 로그인 요청이에요.", answer.text)
        self.assertEqual(self.service.state()["sessions"], 0)

    def test_redirect_carries_a_fresh_session_and_the_state_unchanged(self):
        tokens = set()
        for port, state in [("1024", "0"), ("65535", "f" * 128), ("43210", "0123456789abcdef")]:
            with self.subTest(port=port, state=state):
                answer = self.sign_in_answer("port=%s&state=%s" % (port, state))
                self.assertEqual(answer.status, 303)
                location = answer.headers["Location"]
                match = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/callback\?payload=([A-Za-z0-9_-]+)&state=([0-9a-f]+)",
                                     location)
                self.assertIsNotNone(match, location)
                self.assertEqual(match.group(1), port)
                self.assertEqual(match.group(3), state)
                payload = match.group(2)
                self.assertNotIn("=", payload)
                raw = base64.urlsafe_b64decode(payload + "=" * (-len(payload) % 4))
                session = json.loads(raw.decode("utf-8"))
                self.assertEqual(set(session), {"token", "user"})
                self.assertRegex(session["token"], r"^[0-9a-f]{64}$")
                self.assertEqual(set(session["user"]), {"id", "name", "email"})
                tokens.add(session["token"])
                me = self.service.request("GET", "/api/account/me", token=session["token"])
                self.assertEqual(me.status, 200)
                self.assertEqual(me.json()["user"], session["user"])
        self.assertEqual(len(tokens), 3)


class ApprovalPageTest(ServerCase):
    options = {"auto_approve": False}

    def test_page_shows_the_account_and_continues_by_a_form_post(self):
        answer = self.sign_in_answer("port=4000&state=abc123")
        self.assertEqual(answer.status, 200)
        self.assertEqual(answer.headers.get_content_type(), "text/html")
        self.assertIsNone(answer.headers.get("Location"))
        text = answer.text
        self.assertIn("로컬 사용자", text)
        self.assertIn("local-user@example.com", text)
        self.assertRegex(text, r'<form method="post" action="/auth/desktop">')
        self.assertIn('name="port" value="4000"', text)
        self.assertIn('name="state" value="abc123"', text)
        self.assertIn(">계속</button>", text)
        self.assertEqual(self.service.state()["sessions"], 0)

        form = urllib.parse.urlencode({"port": "4000", "state": "abc123"}).encode()
        approved = self.service.request("POST", "/auth/desktop", raw=form,
                                        headers={"Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(approved.status, 303)
        location = urllib.parse.urlsplit(approved.headers["Location"])
        self.assertEqual((location.netloc, location.path), ("127.0.0.1:4000", "/callback"))
        values = dict(urllib.parse.parse_qsl(location.query))
        self.assertEqual(values["state"], "abc123")
        self.assertRegex(decode_payload(values["payload"])["token"], r"^[0-9a-f]{64}$")

    def test_form_post_checks_port_and_state_again(self):
        for form in [b"port=80&state=abc", b"port=4000&state=", b"state=abc", b"port=4000&state=xyz", b"\xff\xfe"]:
            with self.subTest(form=form):
                answer = self.service.request("POST", "/auth/desktop", raw=form,
                                              headers={"Content-Type": "application/x-www-form-urlencoded"})
                self.assertEqual(answer.status, 400)
                self.assertIsNone(answer.headers.get("Location"))
        self.assertEqual(self.service.state()["sessions"], 0)

    def test_sign_in_helper_presses_continue(self):
        session = self.service.sign_in()
        self.assertEqual(self.service.request("GET", "/api/account/me", token=session["token"]).status, 200)
        self.assertEqual([(e["method"], e["path"], e["status"]) for e in self.service.requests()][-3:],
                         [("GET", "/auth/desktop", 200), ("POST", "/auth/desktop", 303), ("GET", "/api/account/me", 200)])


class AccountTest(ServerCase):
    def test_account_needs_a_known_bearer_token(self):
        token = self.token()
        cases = {
            "no header": {},
            "unknown token": {"Authorization": "Bearer " + "0" * 64},
            "other scheme": {"Authorization": "Basic " + token},
            "scheme only": {"Authorization": "Bearer"},
            "token without scheme": {"Authorization": token},
        }
        for name, headers in cases.items():
            with self.subTest(name):
                answer = self.service.request("GET", "/api/account/me", headers=headers)
                self.assertEqual(answer.json(), {"error": "로그인이 필요해요.", "code": "UNAUTHORIZED"})
                self.assertEqual(answer.status, 401)

    def test_account_answers_user_and_credits(self):
        session = self.service.sign_in()
        self.service.set_credits(1234)
        answer = self.service.request("GET", "/api/account/me", token=session["token"])
        self.assertEqual(answer.status, 200)
        self.assertEqual(answer.json(), {"user": session["user"], "credits": 1234})


class ChatTest(ServerCase):
    def test_exchange_takes_one_credit(self):
        token = self.token()
        answer = self.chat(chat_body("안녕!"), token)
        self.assertEqual(answer.status, 200, answer.text)
        data = answer.json()
        self.assertEqual(set(data), {"reply", "credits"})
        self.assertEqual(data["credits"], 99)
        self.assertIn("안녕!", data["reply"])
        self.assertEqual(self.service.request("GET", "/api/account/me", token=token).json()["credits"], 99)
        self.assertEqual(self.chat(chat_body("또 안녕"), token).json()["credits"], 98)

    def test_replies_are_deterministic_and_one_per_quick_prompt(self):
        token = self.token()
        replies = []
        for prompt in QUICK_PROMPTS + ["아무 말이나 해 봐"]:
            with self.subTest(prompt):
                first = self.chat(chat_body(prompt), token).json()["reply"]
                again = self.chat(chat_body("앞의 말", "앞의 답", "  " + prompt + "\n"), token).json()["reply"]
                self.assertEqual(first, again)
                sentences = [s for s in re.split(r"(?<=[.!?])\s+", first.strip()) if s]
                self.assertGreaterEqual(len(sentences), 2, first)
                self.assertLessEqual(len(sentences), 4, first)
                replies.append(first)
        self.assertEqual(len(set(replies)), len(replies), replies)

    def test_reply_answers_the_last_user_turn(self):
        token = self.token()
        body = chat_body("첫 질문", "첫 답", "두 번째 질문")
        body["messages"].append({"role": "assistant", "content": "끼어든 답"})
        reply = self.chat(body, token).json()["reply"]
        self.assertIn("두 번째 질문", reply)
        self.assertNotIn("첫 질문", reply)
        long_reply = self.chat(chat_body("가" * 200), token).json()["reply"]
        self.assertLess(len(long_reply), 200)

    def test_no_credits(self):
        token = self.token()
        self.service.set_credits(1)
        self.assertEqual(self.chat(chat_body("하나"), token).json()["credits"], 0)
        answer = self.chat(chat_body("둘"), token)
        self.assertEqual(answer.status, 402)
        self.assertEqual(answer.json(), {"error": "크레딧이 부족해요.", "code": "NO_CREDITS", "credits": 0})
        self.assertEqual(self.service.state()["credits"], 0)

    def test_malformed_chat_requests(self):
        token = self.token()
        turn = {"role": "user", "content": "안녕"}
        cases = {
            "not JSON": b"{not json",
            "not UTF-8": b'{"system": "\xff"}',
            "empty body": b"",
            "a list": [turn],
            "no system": {"messages": [turn]},
            "system not text": {"system": 3, "messages": [turn]},
            "no messages": {"system": ""},
            "messages not a list": {"system": "", "messages": turn},
            "no turns": {"system": "", "messages": []},
            "13 turns": chat_body(*["말"] * 13),
            "system role": {"system": "", "messages": [{"role": "system", "content": "x"}, turn]},
            "no role": {"system": "", "messages": [{"content": "x"}]},
            "content not text": {"system": "", "messages": [{"role": "user", "content": 5}]},
            "turn not an object": {"system": "", "messages": ["안녕"]},
            "no user turn": {"system": "", "messages": [{"role": "assistant", "content": "x"}]},
        }
        for name, body in cases.items():
            with self.subTest(name):
                if isinstance(body, bytes):
                    answer = self.chat(None, token, raw=body, headers={"Content-Type": "application/json"})
                else:
                    answer = self.chat(body, token)
                self.assert_error(answer, 400, "BAD_REQUEST")
        self.assertEqual(self.service.state()["credits"], 100)
        self.assertEqual(self.chat(chat_body(*["말"] * 12), token).status, 200)

    def test_the_largest_requests_the_app_sends_are_answered(self):
        # The persona and 12 turns of 8,000 UTF-16 code units and the "…" of a cut, in the web engine's
        # JSON text: Hangul takes 3 bytes of UTF-8, a control character 6 (\u0001), the most any code
        # unit takes.
        token = self.token()
        for name, unit in (("Hangul", "가"), ("control characters", "\u0001")):
            with self.subTest(name):
                content = unit * 8000 + "…"
                body = {"system": PERSONA, "messages": [{"role": "assistant", "content": content}] * 11
                        + [{"role": "user", "content": content}]}
                raw = json.dumps(body, ensure_ascii=False, separators=(",", ":")).encode()
                answer = self.chat(None, token, raw=raw, headers={"Content-Type": "application/json"})
                self.assertEqual(answer.status, 200, answer.text[:300])
                self.assertIn("reply", answer.json())

    def test_chat_needs_a_known_token(self):
        self.assert_error(self.chat(chat_body("안녕")), 401, "UNAUTHORIZED", "로그인이 필요해요.")
        self.assert_error(self.chat(chat_body("안녕"), "f" * 64), 401, "UNAUTHORIZED")
        self.assertEqual(self.service.state()["credits"], 100)

    def test_request_log_records_calls_without_control_paths(self):
        self.service.clear_requests()
        token = self.token()
        body = chat_body("기록")
        self.chat(body, token, headers={"Origin": APP_ORIGIN})
        self.service.set_credits(5)
        log = self.service.requests()
        self.assertEqual([(e["method"], e["path"], e["status"]) for e in log],
                         [("GET", "/auth/desktop", 303), ("POST", "/api/chat", 200)])
        self.assertEqual(log[1]["body"], body)
        self.assertEqual(log[1]["origin"], APP_ORIGIN)


class BadInputTest(ServerCase):
    def test_each_bad_request_gets_its_status_and_the_server_keeps_serving(self):
        token = self.token()
        big = json.dumps(chat_body("가" * 400_000), ensure_ascii=False).encode()  # over 1 MiB in UTF-8
        self.assertGreater(len(big), 1024 * 1024)
        cases = [
            ("body over 1 MiB", "POST", "/api/chat", {"raw": big}, 413, "PAYLOAD_TOO_LARGE"),
            ("unknown path", "GET", "/api/nothing", {}, 404, "NOT_FOUND"),
            ("root", "GET", "/", {}, 404, "NOT_FOUND"),
            ("GET on chat", "GET", "/api/chat", {}, 405, "METHOD_NOT_ALLOWED"),
            ("POST on account", "POST", "/api/account/me", {"body": {}}, 405, "METHOD_NOT_ALLOWED"),
            ("DELETE on sign-in", "DELETE", "/auth/desktop", {}, 405, "METHOD_NOT_ALLOWED"),
            ("unknown method", "BREW", "/api/chat", {}, 405, "METHOD_NOT_ALLOWED"),
            ("broken length", "POST", "/api/chat", {"headers": {"Content-Length": "x"}}, 400, "BAD_REQUEST"),
        ]
        for name, method, path, extra, status, code in cases:
            with self.subTest(name):
                answer = self.service.request(method, path, token=token, **extra)
                self.assert_error(answer, status, code)
                self.assertEqual(self.chat(chat_body("아직 있어요?"), token).status, 200)
        self.assertEqual(self.service.request("GET", "/api/chat").headers["Allow"], "OPTIONS, POST")

    def test_a_body_that_never_arrives_does_not_block_others(self):
        token = self.token()
        with socket.create_connection(("127.0.0.1", self.service.port)) as stalled:
            stalled.sendall(b"POST /api/chat HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{")
            self.assertEqual(self.service.request("GET", "/api/account/me", token=token).status, 200)

    def test_keep_alive_connection_survives_an_early_error(self):
        # An answer given before the body was looked at must not leave the body on the connection.
        import http.client
        connection = http.client.HTTPConnection("127.0.0.1", self.service.port, timeout=10)
        try:
            for _ in range(2):
                connection.request("POST", "/api/chat", body=json.dumps(chat_body("안녕")),
                                   headers={"Content-Type": "application/json"})
                answer = connection.getresponse()
                self.assertEqual(answer.status, 401)
                self.assertEqual(json.loads(answer.read())["code"], "UNAUTHORIZED")
        finally:
            connection.close()


class CorsTest(ServerCase):
    def test_api_answers_carry_cors_for_the_app_origin_only(self):
        token = self.token()
        calls = {
            "account": lambda h: self.service.request("GET", "/api/account/me", token=token, headers=h),
            "account without token": lambda h: self.service.request("GET", "/api/account/me", headers=h),
            "chat": lambda h: self.chat(chat_body("안녕"), token, headers=h),
            "bad chat": lambda h: self.chat({"system": ""}, token, headers=h),
        }
        for name, call in calls.items():
            with self.subTest(name):
                own = call({"Origin": APP_ORIGIN})
                self.assertEqual(own.headers.get("Access-Control-Allow-Origin"), APP_ORIGIN)
                self.assertIn("Origin", own.headers.get("Vary", ""))
                for origin in ["https://evil.example", "null", "tovu://localhost.evil", "http://127.0.0.1:5173"]:
                    other = call({"Origin": origin})
                    self.assertIsNone(other.headers.get("Access-Control-Allow-Origin"), origin)
                self.assertIsNone(call({}).headers.get("Access-Control-Allow-Origin"))

    def test_preflight(self):
        request_headers = {"Access-Control-Request-Method": "POST",
                           "Access-Control-Request-Headers": "authorization,content-type"}
        for path in ["/api/chat", "/api/account/me"]:
            with self.subTest(path):
                own = self.service.request("OPTIONS", path, headers=dict(request_headers, Origin=APP_ORIGIN))
                self.assertIn(own.status, (200, 204))
                self.assertEqual(own.headers["Access-Control-Allow-Origin"], APP_ORIGIN)
                self.assertIn("POST", own.headers["Access-Control-Allow-Methods"])
                allowed = {h.strip().lower() for h in own.headers["Access-Control-Allow-Headers"].split(",")}
                self.assertLessEqual({"authorization", "content-type"}, allowed)

                other = self.service.request("OPTIONS", path,
                                             headers=dict(request_headers, Origin="https://evil.example"))
                self.assertEqual([h for h in other.headers if h.lower().startswith("access-control-")], [])

    def test_sign_in_page_and_control_paths_have_no_cors(self):
        page = self.service.request("GET", "/auth/desktop?port=4000&state=ab", headers={"Origin": APP_ORIGIN})
        self.assertIsNone(page.headers.get("Access-Control-Allow-Origin"))
        state = self.service.request("GET", "/_control/state", headers={"Origin": APP_ORIGIN})
        self.assertIsNone(state.headers.get("Access-Control-Allow-Origin"))

    def test_control_changes_need_a_json_content_type(self):
        # A form post from any web page cannot steer the service.
        answer = self.service.request("POST", "/_control/credits", raw=b'{"credits": 0}',
                                      headers={"Content-Type": "text/plain"})
        self.assertEqual(answer.status, 400)
        self.assertEqual(self.service.state()["credits"], 100)


class SlowReplyAndFailureTest(ServerCase):
    options = {"reply_delay_ms": 2000}

    def setUp(self):
        super().setUp()
        self.service.set_reply_delay(2000)

    def test_slow_reply_does_not_hold_up_other_requests(self):
        token = self.token()
        started = time.monotonic()
        with send_chat_raw(self.service.port, token) as slow:
            account = self.service.request("GET", "/api/account/me", token=token)
            self.assertEqual(account.status, 200)
            slow.setblocking(False)
            with self.assertRaises(BlockingIOError, msg="the account answer waited for the slow chat"):
                slow.recv(1)
            slow.setblocking(True)
            slow.settimeout(10)
            head = slow.recv(64)
        self.assertTrue(head.startswith(b"HTTP/1.1 200 "), head)
        self.assertGreaterEqual(time.monotonic() - started, 1.9)

    def test_injected_failures_answer_the_next_chats(self):
        self.service.set_reply_delay(0)
        token = self.token()
        body = {"error": "서버가 잠시 쉬고 있어요.", "code": "UNAVAILABLE"}
        self.assertEqual(self.service.fail_next(2, 503, body)["pendingFailures"], 2)
        for _ in range(2):
            answer = self.chat(chat_body("안녕"), token, headers={"Origin": APP_ORIGIN})
            self.assertEqual(answer.status, 503)
            self.assertEqual(answer.json(), body)
            self.assertEqual(answer.headers["Access-Control-Allow-Origin"], APP_ORIGIN)
        self.assertEqual(self.service.state()["credits"], 100)
        self.assertEqual(self.chat(chat_body("안녕"), token).status, 200)

        self.service.fail_next(1, 404, raw="<html>없음</html>")
        answer = self.chat(chat_body("안녕"), token)
        self.assertEqual((answer.status, answer.headers.get_content_type(), answer.text),
                         (404, "text/html", "<html>없음</html>"))
        self.assertEqual(self.chat(chat_body("안녕"), token).status, 200)

        # A 2xx status answers with a reply the test chose, taking no credit.
        chosen = {"reply": "크레딧을 모두 사용했어요 💸", "credits": 7}
        self.service.fail_next(1, 200, chosen)
        before = self.service.state()["credits"]
        answer = self.chat(chat_body("안녕"), token)
        self.assertEqual((answer.status, answer.json()), (200, chosen))
        self.assertEqual(self.service.state()["credits"], before)
        with self.assertRaises(AssertionError):
            self.service.fail_next(1, 199)


class ProcessTest(unittest.TestCase):
    def run_server(self, *args):
        return subprocess.run([sys.executable, SERVER] + list(args), capture_output=True, text=True, timeout=20)

    def test_output_is_one_line_per_request_and_never_a_token(self):
        service = StandIn(port=0)
        service.start()
        try:
            session = service.sign_in()
            service.request("GET", "/api/account/me", token=session["token"])
            service.request("POST", "/api/chat", body=chat_body("안녕"), token=session["token"])
            service.request("GET", "/nowhere?x=1")
        finally:
            self.assertEqual(service.stop(), 0)
        self.assertRegex(service.lines[0], r"^web service stand-in listening on http://127\.0\.0\.1:\d+$")
        requests = [line for line in service.lines[1:] if "/_control/" not in line]
        self.assertEqual(requests, ["GET /auth/desktop 303", "GET /api/account/me 200", "POST /api/chat 200",
                                    "GET /nowhere 404"])
        output = "\n".join(service.lines) + service.stderr
        self.assertNotIn(session["token"], output)

    def test_sigterm_and_ctrl_c_end_it_at_once_with_exit_0(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                service = StandIn(port=0, reply_delay_ms=30000)
                service.start()
                token = service.sign_in()["token"]
                pending = send_chat_raw(service.port, token)
                service.wait_for_request("GET", "/auth/desktop")
                time.sleep(0.2)  # the chat request reaches its wait
                service.process.send_signal(sig)
                self.assertEqual(service.process.wait(timeout=5), 0)
                service.stop()
                pending.close()

    def test_start_options_are_checked(self):
        for args in [["--host", "0.0.0.0"], ["--host", "192.168.1.10"], ["--host", "example.com"],
                     ["--port", "70000"], ["--credits", "-1"], ["--fail-body", "{"]]:
            with self.subTest(args=args):
                result = self.run_server(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")

    def test_taken_port_fails_clearly(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            result = self.run_server("--port", str(port))
            self.assertEqual(result.returncode, 1)
            self.assertIn("cannot listen on 127.0.0.1 port %d" % port, result.stderr)
            with self.assertRaisesRegex(AssertionError, "already listens on 127.0.0.1:%d" % port):
                StandIn(port=port).start()

    def test_failures_and_credits_as_start_options(self):
        service = StandIn(port=0, credits=7, extra_args=["--fail-next", "1", "--fail-status", "500"])
        service.start()
        try:
            token = service.sign_in()["token"]
            failed = service.request("POST", "/api/chat", body=chat_body("안녕"), token=token)
            self.assertEqual(failed.status, 500)
            self.assertEqual(failed.json()["code"], "SERVER_ERROR")
            self.assertEqual(service.request("POST", "/api/chat", body=chat_body("안녕"), token=token).json()["credits"], 6)
        finally:
            service.stop()


class StateFileTest(unittest.TestCase):
    """--state-file: what a real service keeps across its restarts (the sessions it gave out, the credit
    balance) outlives a stop of the stand-in."""

    def setUp(self):
        import tempfile
        self.folder = tempfile.mkdtemp(prefix="tovu-webservice-state-")
        self.addCleanup(__import__("shutil").rmtree, self.folder, True)
        self.path = os.path.join(self.folder, "kept", "state.json")

    def start(self, *args):
        service = StandIn(port=0, auto_approve=False, extra_args=["--state-file", self.path] + list(args))
        service.start()
        self.addCleanup(service.stop)
        return service

    def test_a_session_and_the_balance_outlive_a_stop_and_a_kill(self):
        for how in (signal.SIGTERM, signal.SIGKILL):
            with self.subTest(stop=how.name):
                if os.path.exists(self.path):
                    os.unlink(self.path)
                first = self.start()
                token = first.sign_in()["token"]
                self.assertEqual(first.request("POST", "/api/chat", body=chat_body("안녕"), token=token).status, 200)
                first.process.send_signal(how)
                first.process.wait(timeout=10)
                first.stop()

                second = self.start()
                me = second.request("GET", "/api/account/me", token=token)
                self.assertEqual(me.status, 200, me.text)
                self.assertEqual(me.json()["credits"], 99)
                chat = second.request("POST", "/api/chat", body=chat_body("또 왔어요"), token=token)
                self.assertEqual((chat.status, chat.json()["credits"]), (200, 98))
                self.assertEqual(second.request("GET", "/api/account/me", token="0" * 64).status, 401)
                second.stop()

    def test_without_the_option_a_restart_forgets_the_session(self):
        first = StandIn(port=0)
        first.start()
        token = first.sign_in()["token"]
        first.stop()
        second = StandIn(port=0)
        second.start()
        self.addCleanup(second.stop)
        self.assertEqual(second.request("GET", "/api/account/me", token=token).status, 401)

    def test_each_change_replaces_the_owner_only_file_whole(self):
        service = self.start("--credits", "7")
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(self.path)).st_mode), 0o700)
        with open(self.path, encoding="utf-8") as f:
            self.assertEqual(json.load(f), {"credits": 7, "sessions": {}})
        changes = [("sign-in", lambda: service.sign_in()),
                   ("chat", lambda: service.request("POST", "/api/chat", body=chat_body("안녕"), token=token)),
                   ("credits set", lambda: service.set_credits(50))]
        token = None
        for name, change in changes:
            with self.subTest(name):
                before = os.stat(self.path).st_ino
                result = change()
                if name == "sign-in":
                    token = result["token"]
                after = os.stat(self.path)
                self.assertNotEqual(after.st_ino, before, "the file was written in place")
                self.assertEqual(stat.S_IMODE(after.st_mode), 0o600)
                self.assertEqual(os.listdir(os.path.dirname(self.path)), ["state.json"])
        with open(self.path, encoding="utf-8") as f:
            kept = json.load(f)
        self.assertEqual(kept["credits"], 50)
        self.assertEqual(list(kept["sessions"]), [token])
        self.assertEqual(kept["sessions"][token]["id"], "local-user")

    def test_a_kept_balance_wins_over_the_credits_option(self):
        self.start("--credits", "3").stop()
        self.assertEqual(self.start("--credits", "100").state()["credits"], 3)

    def test_a_file_that_is_not_its_state_stops_the_start_and_is_left_alone(self):
        cases = {
            "not JSON": b"{\"credits\": 1,",
            "not UTF-8": b"\xff\xfe",
            "a list": b"[]",
            "no sessions": b'{"credits": 5}',
            "negative credits": b'{"credits": -1, "sessions": {}}',
            "credits as text": b'{"credits": "5", "sessions": {}}',
            "a session that is not an object": b'{"credits": 5, "sessions": {"ab": 1}}',
        }
        os.makedirs(os.path.dirname(self.path))
        for name, content in cases.items():
            with self.subTest(name):
                with open(self.path, "wb") as f:
                    f.write(content)
                result = subprocess.run([sys.executable, SERVER, "--port", "0", "--state-file", self.path],
                                        capture_output=True, text=True, timeout=20)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(self.path, result.stderr)
                self.assertNotIn("listening", result.stdout)
                with open(self.path, "rb") as f:
                    self.assertEqual(f.read(), content)


class AuthFileTest(unittest.TestCase):
    def test_auth_file_is_written_as_the_app_stores_it(self):
        import tempfile
        with tempfile.TemporaryDirectory() as home:
            folder = os.path.join(home, "data", "com.brackwin.tovu")
            session = {"token": "ab" * 32, "user": {"name": "로컬 사용자", "id": "local-user"}}
            path = write_auth_file(folder, session)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            self.assertEqual(text, '{\n  "auth": {\n    "session": {\n      "token": "' + "ab" * 32 + '",\n'
                                   '      "user": {\n        "id": "local-user",\n        "name": "로컬 사용자"\n'
                                   '      }\n    }\n  }\n}\n')
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
            self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)


if __name__ == "__main__":
    unittest.main()
