"""The chat history switch of the real program: "대화 기록 저장" is taken by the overlay when it starts.
Switched on in the settings window while the overlay runs without it, the conversation kept from an
earlier session was not loaded, and this session's turns must not take its place in chat.json: the
stored turns stay as they are and come back at the next start."""

import unittest

import test_chat
import test_settings_window
from test_settings_window import OVERLAY_PLACE, READY
from test_tray import QUIT

# A conversation of an earlier session, as chat.json keeps it.
STORED = [
    {"id": "6b0f3c1e-2a4d-4e8f-9a1b-00000000000%d" % n, "role": role, "content": content,
     "createdAt": "2026-03-02T00:00:0%d.000Z" % n}
    for n, (role, content) in enumerate([("user", "earlier question"), ("assistant", "earlier answer"),
                                         ("user", "second question"), ("assistant", "second answer")], 1)
]


class HistorySwitchedOnWhileRunning(test_settings_window.SettingsWindowCase):
    # The chat's own helpers, on this desktop.
    click = test_chat.Chat.click
    shot = test_chat.Chat.shot
    wait_for_shot = test_chat.Chat.wait_for_shot
    click_chat_button = test_chat.Chat.click_chat_button
    open_chat = test_chat.Chat.open_chat
    send_typed = test_chat.Chat.send_typed
    while_thinking = test_chat.Chat.while_thinking
    wait_for_speech = test_chat.Chat.wait_for_speech
    speech_rows = test_chat.Chat.speech_rows
    chat_file = test_chat.Chat.chat_file
    wait_for_turns = test_chat.Chat.wait_for_turns

    def test_the_stored_turns_stay_and_load_at_the_next_start(self):
        tovu = self.open_settings({
            "settings.json": {"settings": {"overlay": OVERLAY_PLACE, "privacy": {"storeChatHistory": False}}},
            "chat.json": {"messages": STORED},
        })
        overlay = self.overlay

        # Switched on in the AI tab (its first control), with the keyboard.
        self.focus_control("AI", 1)
        self.press("space")
        self.wait_for_setting(lambda s: s.get("privacy", {}).get("storeChatHistory") is True,
                              "storeChatHistory true written")

        # One exchange: the stored turns were not loaded, so the request carries the new turn alone.
        self.open_chat(tovu, overlay)
        self.service.clear_requests()
        thinking = self.while_thinking(overlay, lambda: self.send_typed(tovu, overlay, "first"))
        asked = self.service.wait_for_request("POST", "/api/chat", status=200)
        self.assertEqual(asked["body"]["messages"], [{"role": "user", "content": "first"}])
        # Her bubble turns from the thinking note to the reply only once the reply has been handled.
        self.wait_for_speech(overlay, thinking, 2, "the reply in her speech bubble")

        # The quit writes every file the store holds: whatever the exchange wrote is on disk after it.
        self.menu.click(QUIT)
        self.assertEqual(tovu.wait_exit(), 0, tovu.stderr())
        self.assertEqual(self.chat_file(), STORED, "this session's turns replaced the stored conversation")

        # The next start keeps the history: the stored turns go out with the next message, and the
        # exchange is written after them.
        again = self.start()
        again.wait_for_line(READY, timeout=60)
        overlay = self.desktop.wait_until(lambda: again.window_ids("Tovu"), 20, "the overlay after the restart")[0]
        self.open_chat(again, overlay)
        self.service.clear_requests()
        self.send_typed(again, overlay, "again")
        asked = self.service.wait_for_request("POST", "/api/chat", status=200)
        self.assertEqual(asked["body"]["messages"],
                         [{"role": t["role"], "content": t["content"]} for t in STORED]
                         + [{"role": "user", "content": "again"}])
        turns = self.wait_for_turns(6)
        self.assertEqual(turns[:4], STORED)
        self.assertEqual([(t["role"], t["content"]) for t in turns[4:5]], [("user", "again")])


if __name__ == "__main__":
    unittest.main()
