"""The chat history switch of the real program: "대화 기록 저장" switched off in the settings window
while the overlay runs applies at once, so the next reply is not written to chat.json."""

import unittest

import test_chat
import test_settings_window




class HistorySwitchedOffWhileRunning(test_settings_window.SettingsWindowCase):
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

    def test_the_next_reply_is_not_written(self):
        tovu = self.open_settings()
        overlay = self.overlay
        self.open_chat(tovu, overlay)

        # Kept: the first exchange reaches chat.json.
        self.service.clear_requests()
        self.send_typed(tovu, overlay, "first")
        self.service.wait_for_request("POST", "/api/chat", status=200)
        self.assertEqual([(t["role"], t["content"]) for t in self.wait_for_turns(2)][0], ("user", "first"))

        # Switched off in the AI tab (its first control), with the keyboard.
        self.focus_control("AI", 1)
        self.press("space")
        self.wait_for_setting(lambda s: s.get("privacy", {}).get("storeChatHistory") is False,
                              "storeChatHistory false written")

        # The next exchange: her bubble turns from the thinking note to the reply only after the
        # reply has been handled, a write of the history included.
        self.service.clear_requests()
        thinking = self.while_thinking(overlay, lambda: self.send_typed(tovu, overlay, "second"))
        asked = self.service.wait_for_request("POST", "/api/chat", status=200)
        self.assertEqual(asked["body"]["messages"][-1], {"role": "user", "content": "second"})
        self.wait_for_speech(overlay, thinking, 2, "the second reply in her speech bubble")
        turns = self.chat_file()
        self.assertEqual([t["content"] for t in turns][:1], ["first"])
        self.assertEqual(len(turns), 2, "chat.json got the exchange made with the history switched off")


if __name__ == "__main__":
    unittest.main()
