"""The chat in the real program, signed in against the local web-service stand-in: opened from the
bottom bar, a quick prompt and a typed message answered in the list and in her speech bubble, the
balance going down per message, chat.json holding the turns, the credits failure at zero, and the
conversation back after a restart."""

import importlib.util
import json
import os
import signal
import time
import unittest
import uuid

from harness import DesktopTestCase
from shot import Shot, different, wait_for_shot
from stand_in import SERVER, StandIn, write_auth_file


def _server_module():
    spec = importlib.util.spec_from_file_location("webservice_stand_in", SERVER)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# The stand-in's own answer to a prompt: the words the list and her bubble must show.
reply_for = _server_module().reply_for

READY = "[webview:info] overlay ready"
# The window is 360 wide with the chat closed and 700 with it open; the panel is 4 px in from the
# top, right and bottom edges, with a 1 px border.
PANEL_LEFT, PANEL_RIGHT, PANEL_TOP, PANEL_BOTTOM = 360, 696, 4, 596
# The message list: below the header, above the quick prompts (which wrap into one or two rows).
LIST = (PANEL_LEFT + 2, 40, PANEL_RIGHT - 2, 470)
HEADER = (PANEL_LEFT + 2, PANEL_TOP + 2, PANEL_RIGHT - 2, 30)
# The middle of the message input: 4 px margin, the border, 8 px padding, half of the 32 px field.
INPUT = (440, PANEL_BOTTOM - 1 - 8 - 16)
# The bottom bar's buttons are 32 px round, 8 px above the window's bottom edge.
BAR_Y = 600 - 8 - 16
# Her speech bubble stands above the 400 px character box (scale 1), which stands on the 48 px bar.
BOX_TOP = 600 - 48 - 400
SPEECH = (40, 8, 320, BOX_TOP - 16)
FIRST_PROMPT = "오늘 해야 할 일을 정리하는 걸 도와줘. 우선순위를 물어봐줘."
CREDITS_LINE = "크레딧을 모두 사용했어요 💸"
# Typed in ASCII: xdotool types a Hangul syllable by changing the keyboard map for it, and the keys
# typed right after such a change are lost now and then (a real user's Korean goes through an input
# method, which xdotool does not drive anyway).
TYPED = "hello Tovu, what's next?"
# The store service writes a changed file by itself 100 ms after the change, and a page's own save
# goes out at once: this long after a visible sign, any write that came with it is on disk.
SAVED_WITHIN_S = 1.0


def indigo(r, g, b):
    return b > 150 and b - r > 70 and b - g > 60


def navy(r, g, b):
    # The user's bubbles, #3d4d6b.
    return abs(r - 61) < 14 and abs(g - 77) < 14 and abs(b - 107) < 14


def white(r, g, b):
    # The assistant's bubbles are white on the panel's warm paper.
    return min(r, g, b) >= 252


def pale_rose(r, g, b):
    # The error box's background: red over green, a little blue over green; paper has blue under green.
    return r >= 248 and g <= 246 and b >= g and r - g >= 6 and not white(r, g, b)


def ribbon_soft(r, g, b):
    # The badge's pill, #dce7f3.
    return abs(r - 220) < 8 and abs(g - 231) < 8 and abs(b - 243) < 8


def lit(r, g, b):
    return (r + g + b) / 3 > 150


def same_badge(a, b):
    """Two grabs of the badge show the same text: the same size and (nearly) the same pixels."""
    return a["width"] == b["width"] and len(a["pixels"]) == len(b["pixels"]) and different(a["pixels"], b["pixels"]) < 0.005


class Chat(DesktopTestCase):
    def setUp(self):
        super().setUp()
        self.service = StandIn(credits=10)
        self.service.start()
        self.addCleanup(self.service.stop)
        write_auth_file(self.desktop.data_folder, self.service.sign_in())

    # -- the program ------------------------------------------------------------------------------

    def start_overlay(self):
        tovu = self.start()
        tovu.wait_for_line(READY)
        window = self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 20, "the overlay window")[0]
        return tovu, window

    def xdotool(self, *args):
        self.desktop.run(["xdotool", *[str(a) for a in args]])

    def click(self, tovu, window, x, y):
        g = tovu.geometry(window)
        self.xdotool("mousemove", g["X"] + x, g["Y"] + y)
        time.sleep(0.15)
        self.xdotool("click", 1)

    def shot(self, window):
        return Shot(self.desktop, window)

    def wait_for_shot(self, window, check, timeout, what):
        return wait_for_shot(self.desktop, window, check, timeout, what)

    def chat_file(self):
        try:
            with open(os.path.join(self.desktop.data_folder, "chat.json"), encoding="utf-8") as f:
                return json.load(f).get("messages")
        except (OSError, ValueError):
            return None

    def chat_file_once_saved(self):
        """chat.json once the store has had the time to write what was changed before the call."""
        time.sleep(SAVED_WITHIN_S)
        return self.chat_file()

    def wait_for_turns(self, count):
        return self.desktop.wait_until(lambda: (lambda m: m if m and len(m) == count else None)(self.chat_file()),
                                       10, "chat.json to hold %d turns" % count)

    def click_chat_button(self, tovu, window, timeout):
        """Clicks the bottom bar's chat button: the only indigo thing in the bar."""
        bar = self.wait_for_shot(window, lambda s: s.where((0, BAR_Y - 2, 360, BAR_Y + 3), indigo),
                                 timeout, "the bottom bar's chat button")
        xs = [x for x, _ in bar.where((0, BAR_Y - 2, 360, BAR_Y + 3), indigo)]
        self.click(tovu, window, (min(xs) + max(xs)) // 2, BAR_Y)

    def open_chat(self, tovu, window):
        """Clicks the bottom bar's chat button and waits for the panel."""
        self.click_chat_button(tovu, window, 20)
        self.desktop.wait_until(lambda: tovu.geometry(window)["WIDTH"] == 700, 10, "the window to widen to 700")
        return self.wait_for_shot(window, lambda s: s.share(HEADER, lit) > 0.8, 10, "the chat panel")

    def badge(self, shot):
        """The badge's pill in the header: its width and its pixels, or None while there is none."""
        box, count = shot.bounds(ribbon_soft, HEADER)
        if count < 20:
            return None
        return {"width": box[2] - box[0], "box": box, "pixels": shot.crop(box)}

    def wait_for_badge(self, window, check, what):
        shot = self.wait_for_shot(window, lambda s: (lambda b: b is not None and check(b))(self.badge(s)), 10, what)
        return self.badge(shot)

    def speech_rows(self, shot):
        """The rows of her speech bubble's region that hold its light pixels."""
        return sorted({y for _, y in shot.where(SPEECH, lit, step=4)})

    def while_thinking(self, window, send):
        """Sends with the answer held back 1.5 s and returns her bubble's region while she thinks."""
        self.service.set_reply_delay(1500)
        send()
        time.sleep(0.8)
        thinking = self.shot(window).crop(SPEECH)
        self.service.set_reply_delay(0)
        return thinking

    def wait_for_speech(self, window, thinking, lines_at_least, what):
        """Waits for her bubble to change from the thinking note (which would stay a minute) to a
        line of at least that many rows of text (about 21 px each)."""
        def spoken(shot):
            rows = self.speech_rows(shot)
            return (shot.crop(SPEECH) != thinking and rows
                    and rows[-1] - rows[0] >= 21 * lines_at_least)
        return self.wait_for_shot(window, spoken, 10, what)

    def send_typed(self, tovu, window, text):
        self.click(tovu, window, *INPUT)
        self.xdotool("type", "--delay", 40, text)
        self.xdotool("key", "Return")

    def steady_crop(self, window, box, what):
        """The rectangle's pixels once two grabs in a row show the same."""
        last = [None]

        def steady(shot):
            crop = shot.crop(box)
            same = last[0] is not None and different(crop, last[0], tolerance=8) == 0
            last[0] = crop
            return same
        self.wait_for_shot(window, steady, 5, what)
        return last[0]

    def said(self, window, thinking, what):
        """Her bubble once it has turned from the thinking note to a line and stands still."""
        self.wait_for_speech(window, thinking, 0, what)
        return self.steady_crop(window, SPEECH, what)

    def speaks_as(self, tovu, window, text, drawn, what):
        """Makes her speak `text`, as the service's reply to a typed message, and waits for her bubble
        to show exactly what `drawn` showed: the words drawn there were `text`."""
        credits = self.service.state()["credits"]
        self.service.fail_next(1, 200, {"reply": text, "credits": credits})
        self.send_typed(tovu, window, "again")
        # Two drawings of the same words match but for a stray pixel; another line differs in hundreds.
        self.wait_for_shot(window, lambda s: different(s.crop(SPEECH), drawn) < 0.001, 10, what)

    def reopen_chat(self, tovu, window):
        """Closes the panel with the bar's chat button and opens it again (which asks for the balance)."""
        self.click_chat_button(tovu, window, 10)
        self.desktop.wait_until(lambda: tovu.geometry(window)["WIDTH"] == 360, 10, "the window to narrow to 360")
        self.service.clear_requests()
        self.open_chat(tovu, window)
        self.service.wait_for_request("GET", "/api/account/me", status=200)

    # -- the test ---------------------------------------------------------------------------------

    def test_a_conversation_with_the_stand_in(self):
        tovu, window = self.start_overlay()
        self.open_chat(tovu, window)
        self.service.wait_for_request("GET", "/api/account/me", status=200)
        ten = self.wait_for_badge(window, lambda b: True, "the balance of 10")
        self.assertEqual(self.shot(window).where(LIST, navy), [])

        # A quick prompt, pressed from the keyboard: the four chips come right before the input.
        def press_first_chip():
            self.click(tovu, window, *INPUT)
            for _ in range(4):
                self.xdotool("key", "shift+Tab")
            self.xdotool("key", "space")
        thinking = self.while_thinking(window, press_first_chip)
        asked = self.service.wait_for_request("POST", "/api/chat", status=200)
        self.assertEqual(asked["body"]["messages"], [{"role": "user", "content": FIRST_PROMPT}])
        turns = self.wait_for_turns(2)
        self.assertEqual([(t["role"], t["content"]) for t in turns],
                         [("user", FIRST_PROMPT), ("assistant", reply_for(FIRST_PROMPT))])
        # In her bubble: several lines in place of the one-line thinking note (which line it is, is
        # checked against her drawing of the same words at the end).
        self.wait_for_speech(window, thinking, 2, "the reply in her speech bubble")
        first_said = self.steady_crop(window, SPEECH, "the reply in her speech bubble")
        shot = self.wait_for_shot(window, lambda s: s.where(LIST, navy) and s.where(LIST, white), 5,
                                  "the prompt and the reply in the list")
        # The user's bubble ends at the list's right padding and leaves the left free (85 % at most);
        # the reply starts at the left padding.
        user_xs = [x for x, _ in shot.where(LIST, navy)]
        self.assertGreater(max(user_xs), PANEL_RIGHT - 20, "the user's bubble is not at the right")
        self.assertGreater(min(user_xs), PANEL_LEFT + 40, "the user's bubble is wider than 85 %")
        self.assertLess(min(x for x, _ in shot.where(LIST, white)), PANEL_LEFT + 20, "the reply is not at the left")
        nine = self.wait_for_badge(window, lambda b: not same_badge(b, ten), "the balance to change from 10")
        self.assertEqual(self.service.state()["credits"], 9)

        # A typed message.
        self.service.clear_requests()
        thinking = self.while_thinking(window, lambda: self.send_typed(tovu, window, TYPED))
        self.assertEqual(self.service.wait_for_request("POST", "/api/chat", status=200)["body"]["messages"][-1],
                         {"role": "user", "content": TYPED})
        turns = self.wait_for_turns(4)
        self.assertEqual([(t["role"], t["content"]) for t in turns[2:]],
                         [("user", TYPED), ("assistant", reply_for(TYPED))])
        self.wait_for_speech(window, thinking, 2, "the second reply in her speech bubble")
        second_said = self.steady_crop(window, SPEECH, "the second reply in her speech bubble")
        self.assertNotEqual(second_said, first_said)
        eight = self.wait_for_badge(window, lambda b: not same_badge(b, nine), "the balance to change from 9")
        self.assertEqual(self.service.state()["credits"], 8)
        kept_list = self.steady_crop(window, LIST, "the conversation in the list")

        # No credits left: the error box, the credits line, the balance from the answer, the failed
        # turn in the list but not in the file.
        self.service.set_credits(0)
        self.service.clear_requests()
        thinking = self.while_thinking(window, lambda: self.send_typed(tovu, window, "one more"))
        failed = self.service.wait_for_request("POST", "/api/chat", status=402)
        self.assertEqual(failed["body"]["messages"][-1], {"role": "user", "content": "one more"})
        self.wait_for_shot(window, lambda s: s.share(LIST, pale_rose) > 0.003, 10, "the error box")
        credits_said = self.said(window, thinking, "the credits line in her bubble")
        zero = self.wait_for_badge(window, lambda b: not same_badge(b, eight), "the balance to change from 8")
        # Her line is the failure's last step: nothing was written with it, nor with the store's own
        # save after it, nor at the quit, which writes every file the store holds.
        self.assertEqual(self.chat_file_once_saved(), turns)
        os.kill(tovu.process.pid, signal.SIGTERM)
        self.assertEqual(tovu.wait_exit(), 0, tovu.stderr())
        self.assertEqual(self.chat_file(), turns)

        # After a restart with the history kept, the four turns are back as they were: the words the
        # list showed were the file's, which are the stand-in's.
        tovu, window = self.start_overlay()
        self.open_chat(tovu, window)
        again = self.wait_for_shot(window, lambda s: different(s.crop(LIST), kept_list) < 0.0005, 10,
                                   "the kept conversation in the list")
        self.assertEqual(again.share(LIST, pale_rose), 0)
        # Each balance drawn from an answer reads as the balance the service reports: 0 after the
        # restart, then 9 and 8 as the service is set to them and the reopened panel asks.
        self.wait_for_badge(window, lambda b: b["box"] == zero["box"] and same_badge(b, zero),
                            "the balance of 0 after the restart")
        for credits, drawn in ((9, nine), (8, eight)):
            self.service.set_credits(credits)
            self.reopen_chat(tovu, window)
            self.wait_for_badge(window, lambda b: same_badge(b, drawn), "the balance of %d as asked" % credits)

        # What she said reads as the same words said again.
        self.speaks_as(tovu, window, CREDITS_LINE, credits_said, "the credits line said again")
        self.speaks_as(tovu, window, reply_for(FIRST_PROMPT), first_said, "the first reply said again")
        self.speaks_as(tovu, window, reply_for(TYPED), second_said, "the second reply said again")

    def test_a_conversation_at_its_bounds_is_answered(self):
        # Eleven kept turns of the most a turn keeps (8,000 code units and the "…" of a cut), of the
        # character the page's JSON text spells longest (\u0001, 6 bytes): with the new message, the
        # largest request the chat sends.
        longest = "\u0001" * 8000 + "…"
        stored = [{"id": str(uuid.UUID(int=n + 1, version=4)), "role": ("user", "assistant")[n % 2],
                   "content": longest, "createdAt": "2026-03-02T00:00:%02d.000Z" % n} for n in range(11)]
        with open(os.path.join(self.desktop.data_folder, "chat.json"), "w", encoding="utf-8") as f:
            json.dump({"messages": stored}, f)
        tovu, window = self.start_overlay()
        self.open_chat(tovu, window)
        self.service.clear_requests()
        self.send_typed(tovu, window, TYPED)
        asked = self.service.wait_for_request("POST", "/api/chat", status=200)
        self.assertEqual(asked["body"]["messages"], [{"role": t["role"], "content": t["content"]} for t in stored]
                         + [{"role": "user", "content": TYPED}])
        turns = self.wait_for_turns(13)
        self.assertEqual(turns[-1]["content"], reply_for(TYPED))


if __name__ == "__main__":
    unittest.main()
