"""The settings window of the real program, signed in against the local web-service stand-in, opened
from the tray and used with the keyboard and the pointer as a user would; what changes there is
watched where a user would see it: the overlay's window state, where a click lands, the drawn
character, the bubble, the data files, the service's requests and the next start."""

import ctypes
import datetime
import json
import os
import time
import unittest

import test_overlay
from stand_in import StandIn, write_auth_file
from test_overlay import READY, Shot, runs
from test_tray import QUIT, SETTINGS, TrayTestCase

TABS = ["General", "Character", "Focus Timer", "Alarms", "AI", "About"]
# The tab column: 12 px padding, the 28 px heading with 16 px below it, then 36 px buttons 4 px apart.
TAB_X, FIRST_TAB_Y, TAB_STEP = 88, 74, 40
# Where the settings window is put, and the overlay's place unless a test gives another: apart, so that
# a click through the overlay reaches the window below it and a grab of one window shows none of the other.
SETTINGS_PLACE = (1000, 300)
OVERLAY_PLACE = {"x": 100, "y": 100}
# The character's middle at scale 1, in the overlay window.
CHARACTER = (180, 400)
# A place on the window below (test_overlay's, at the screen's top left) beside the overlay.
BESIDE = (50, 50)


def keys_do_not_repeat(display):
    """Turns the display's key repeat off: on a busy machine xdotool's release of a key can come after
    the repeat delay, and the held key then presses again (one Up too many in a list)."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for call in (x11.XAutoRepeatOff, x11.XCloseDisplay):
        call.argtypes = [ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    handle = x11.XOpenDisplay(display.encode())
    if not handle:
        raise RuntimeError("cannot open display " + display)
    x11.XAutoRepeatOff(handle)
    x11.XSync(handle, 0)
    x11.XCloseDisplay(handle)


def utc_today():
    """The key of today's focus tally: the UTC date."""
    return datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d")


class SettingsWindowCase(TrayTestCase):
    window_below = test_overlay.Overlay.window_below

    def write_files(self, files):
        os.makedirs(self.desktop.data_folder, mode=0o700, exist_ok=True)
        for name, content in files.items():
            with open(os.path.join(self.desktop.data_folder, name), "w") as f:
                json.dump(content, f)

    def read_file(self, name):
        try:
            with open(os.path.join(self.desktop.data_folder, name)) as f:
                return json.load(f)
        except (OSError, ValueError):
            return None

    def file_text(self, name):
        with open(os.path.join(self.desktop.data_folder, name)) as f:
            return f.read()

    def xdotool(self, *args):
        done = self.desktop.run(["xdotool", *[str(a) for a in args]])
        self.assertEqual(done.returncode, 0, done.stderr)

    def setUp(self):
        super().setUp()
        keys_do_not_repeat(self.desktop.env["DISPLAY"])
        self.service = StandIn(credits=1234)
        self.service.start()
        self.addCleanup(self.service.stop)

    def open_settings(self, files=None):
        """Starts the program signed in, with `files` in its data folder, and opens the settings window
        from the tray."""
        self.write_files(files or {"settings.json": {"settings": {"overlay": OVERLAY_PLACE}}})
        write_auth_file(self.desktop.data_folder, self.service.sign_in())
        tovu, menu = self.start_with_tray()
        tovu.wait_for_line(READY, timeout=60)
        self.menu = menu
        menu.click(SETTINGS)
        self.settings = self.desktop.wait_until(lambda: tovu.window_ids("Tovu Settings"), 10, "the settings window")[0]
        self.desktop.run(["wmctrl", "-i", "-r", self.settings, "-e", "0,%d,%d,-1,-1" % SETTINGS_PLACE])
        self.desktop.wait_until(lambda: self.settings_place(tovu), 10, "the settings window to move aside")
        self.wait_active(self.settings, "the settings window to get the focus")
        # The screen is up once its tab column is drawn (white, where the loading text has none).
        self.desktop.wait_until(lambda: Shot(self.desktop, self.settings).brightness(TAB_X, 300) > 250, 20,
                                "the settings screen to be drawn")
        return tovu

    def settings_place(self, tovu):
        geometry = tovu.geometry(self.settings)
        return abs(geometry["X"] - SETTINGS_PLACE[0]) < 30 and abs(geometry["Y"] - SETTINGS_PLACE[1]) < 60

    def choose_tab(self, tab):
        """Clicks the tab's button and waits until it is drawn as the chosen one; the button keeps the
        keyboard focus."""
        self.xdotool("mousemove", "--window", int(self.settings, 16), TAB_X, FIRST_TAB_Y + TAB_STEP * TABS.index(tab),
                     "click", 1)
        self.desktop.wait_until(lambda: self.drawn_tabs() == [tab], 10, "the %s tab drawn as chosen" % tab)

    def drawn_tabs(self):
        """The tabs whose buttons are drawn as chosen: indigo-50, its red well under white's (and under
        slate-50's, the colour of a tab under the pointer)."""
        shot = Shot(self.desktop, self.settings)
        return [tab for tab in TABS
                if shot.pixels[((FIRST_TAB_Y + TAB_STEP * TABS.index(tab)) * shot.width + 20) * 3] < 248]

    def focus_control(self, tab, n):
        """Chooses the tab and moves the keyboard focus to its n-th control (1 = the first), past the other tabs."""
        self.choose_tab(tab)
        self.xdotool("key", "--delay", 80, *["Tab"] * (len(TABS) - 1 - TABS.index(tab) + n))

    def press(self, *keys):
        self.xdotool("key", "--delay", 80, *keys)

    def page_greyed(self):
        """Whether something modal greys the page: the alarm editor's backdrop (the white tab column
        reads darker under it)."""
        return Shot(self.desktop, self.settings).brightness(TAB_X, 300) < 200

    def stored_settings(self):
        return (self.read_file("settings.json") or {}).get("settings", {})

    def wait_for_setting(self, check, what):
        return self.desktop.wait_until(lambda: check(self.stored_settings()), 10, what)


class SettingsTakeEffectAtOnce(SettingsWindowCase):
    def test_always_on_top_and_click_through_follow_the_checkboxes(self):
        below = self.window_below()
        tovu = self.open_settings()
        overlay = self.overlay
        self.desktop.wait_until(lambda: "_NET_WM_STATE_ABOVE" in tovu.window_state(overlay), 10, "the overlay on top")

        self.focus_control("General", 1)
        self.press("space")
        self.wait_for_setting(lambda s: s.get("overlay", {}).get("alwaysOnTop") is False, "alwaysOnTop false written")
        self.desktop.wait_until(lambda: "_NET_WM_STATE_ABOVE" not in tovu.window_state(overlay), 10,
                                "the overlay to leave the top layer")
        self.press("space")
        self.desktop.wait_until(lambda: "_NET_WM_STATE_ABOVE" in tovu.window_state(overlay), 10,
                                "the overlay back on top")

        # Without click-through the overlay takes a click on the character: of it and a click beside the
        # overlay, the window below gets the second only.
        target = (100 + CHARACTER[0], 100 + CHARACTER[1])
        self.assertEqual(self.clicks_below(below, target), [BESIDE])

        self.focus_control("General", 2)
        self.press("space")
        self.wait_for_setting(lambda s: s.get("overlay", {}).get("clickThrough") is True, "clickThrough true written")
        # The overlay lets clicks through once it has taken the setting.
        self.desktop.wait_until(lambda: self.clicks_below(below, target) == [target, BESIDE], 10,
                                "a click on the character to reach the window below")

    def clicks_below(self, below, target):
        """Clicks at `target`, then beside the overlay on the window below; once the window below has the
        second click, the places of the presses it got."""
        self.xdotool("mousemove", *target, "click", 1, "mousemove", *BESIDE, "click", 1)
        self.desktop.wait_until(lambda: "press %d %d" % BESIDE in below.poll_lines(keep=True), 10,
                                "the click beside the overlay")
        return [tuple(int(n) for n in line.split()[1:]) for line in below.poll_lines() if line.startswith("press ")]

    def test_the_size_slider_resizes_the_drawn_character(self):
        # From the smallest size to 100 %: at 100 % the bubble's band stays clear of her head.
        tovu = self.open_settings({"settings.json": {"settings": {"overlay": dict(OVERLAY_PLACE, scale=0.6)}}})
        overlay = self.overlay

        def figure_height(shot):
            """How far the drawn figure reaches up from the bottom bar, in the character's middle column."""
            bottom = 600 - 48 - 1
            top, gap, y = bottom, 0, bottom
            while y > 0 and gap < 12:
                if shot.lit(CHARACTER[0] - 20, y, CHARACTER[0] + 20, y + 1) > 0:
                    top, gap = y, 0
                else:
                    gap += 1
                y -= 1
            return bottom - top

        heights = []

        def drawn():
            heights.append(figure_height(Shot(self.desktop, overlay)))
            return heights[-1] > 150

        try:
            self.desktop.wait_until(drawn, 20, "the character drawn at 60 %")
        except AssertionError:
            self.fail("the character was not drawn at 60 %%: heights seen %r" % heights[-5:])
        time.sleep(1)
        small = figure_height(Shot(self.desktop, overlay))
        self.focus_control("Character", 2)
        self.press(*["Right"] * 8)
        self.wait_for_setting(lambda s: s.get("overlay", {}).get("scale") == 1, "scale 1 written")
        seen = []

        def grown():
            height = figure_height(Shot(self.desktop, overlay))
            seen.append(height)
            return abs(height / small - 1 / 0.6) < 0.05

        try:
            self.desktop.wait_until(grown, 10, "the character drawn 1/0.6 times as high")
        except AssertionError:
            self.fail("the figure was %d px high at 60 %%; at 100 %% it measured %r" % (small, seen[-5:]))

    def test_the_pinned_message_shows_in_the_bubble_once_switched_on(self):
        tovu = self.open_settings()
        overlay = self.overlay

        def amber(shot):
            """The share of the band above her head filled with the pinned bubble's pale amber (the
            ordinary bubble is a neutral white, her skin far redder)."""
            points = [(x, y) for x in range(20, 340, 3) for y in range(20, 160, 3)]
            hits = 0
            for x, y in points:
                i = (y * shot.width + x) * 3
                r, g, b = shot.pixels[i], shot.pixels[i + 1], shot.pixels[i + 2]
                hits += r > 230 and abs(r - g) <= 8 and g - b >= 8
            return hits / len(points)

        self.focus_control("Character", 3)
        self.xdotool("type", "--delay", 60, "deploy day")
        self.wait_for_setting(lambda s: s.get("pinnedMessage") == "deploy day", "the pinned message written as typed")
        # A later change that the overlay shows (it leaves the top layer) tells that it has taken the
        # record with the message too.
        self.focus_control("General", 1)
        self.press("space")
        self.desktop.wait_until(lambda: "_NET_WM_STATE_ABOVE" not in tovu.window_state(overlay), 10,
                                "the overlay to leave the top layer")
        self.assertLess(amber(Shot(self.desktop, overlay)), 0.005, "a pinned bubble before it was switched on")
        self.focus_control("Character", 4)
        self.press("space")
        self.wait_for_setting(lambda s: s.get("showPinnedMessage") is True, "showPinnedMessage written")
        # Shown once no other line is up (the greeting may still be speaking).
        self.desktop.wait_until(lambda: amber(Shot(self.desktop, overlay)) > 0.02, 20, "the pinned bubble")


class NumberFieldsTypedInto(SettingsWindowCase):
    def test_typed_key_by_key_each_field_writes_what_was_typed(self):
        self.open_settings()

        def typed(n, text, key, old):
            """Empties the Focus Timer tab's n-th field and types `text` into it key by key; waits until the
            last key's value, or what the field made of it by putting a value back under the caret
            (`old`), is written, and gives it."""
            self.focus_control("Focus Timer", n)
            self.press("ctrl+a", "BackSpace")
            self.xdotool("type", "--delay", 120, "--", text)
            self.wait_for_setting(lambda s: s.get("pomodoro", {}).get(key) in (float(text), old),
                                  "%s from typing %s" % (key, text))
            return self.stored_settings()["pomodoro"][key]

        self.assertEqual(typed(1, "50", "focusMinutes", 2550), 50)
        self.assertEqual(typed(2, "-3", "breakMinutes", 53), -3)
        self.assertEqual(typed(2, "0.5", "breakMinutes", 5.5), 0.5)
        self.assertEqual(typed(4, "12", "cyclesBeforeLongBreak", 412), 12)


class SettingsAtTheNextStart(SettingsWindowCase):
    def test_a_position_reset_takes_effect_at_the_next_start(self):
        tovu = self.open_settings({"settings.json": {"settings": {"overlay": {"x": 300, "y": 200}}}})
        self.desktop.wait_until(lambda: self.at(tovu, 300, 200), 10, "the overlay at its saved place")
        self.focus_control("General", 3)
        self.press("space")
        self.wait_for_setting(lambda s: (s["overlay"]["x"], s["overlay"]["y"]) == (-1, -1), "x and y of -1 written")
        # A later change that the overlay shows (it leaves the top layer) tells that it has taken the
        # record with the reset too: the first control of the tab, two back from the reset button.
        self.press("shift+Tab", "shift+Tab", "space")
        self.desktop.wait_until(lambda: "_NET_WM_STATE_ABOVE" not in tovu.window_state(self.overlay), 10,
                                "the overlay to leave the top layer")
        # The running overlay stays where it is, and so does the "no place" in the file.
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            self.assertTrue(self.at(tovu, 300, 200), "the overlay moved before the next start")
            time.sleep(0.1)
        self.assertEqual((self.stored_settings()["overlay"]["x"], self.stored_settings()["overlay"]["y"]), (-1, -1))

        self.menu.click(QUIT)
        self.assertEqual(tovu.wait_exit(), 0)
        again = self.start()
        again.wait_for_line(READY, timeout=60)
        overlay = self.desktop.wait_until(lambda: again.window_ids("Tovu"), 20, "the overlay after the restart")[0]
        time.sleep(1)
        geometry = again.geometry(overlay)
        self.assertEqual((geometry["X"], geometry["Y"]), (780, 240))

    def test_the_screen_is_shown_as_it_was_left(self):
        tovu = self.open_settings()
        self.choose_tab("About")
        self.desktop.run(["wmctrl", "-i", "-c", self.settings])
        self.desktop.wait_until(lambda: not tovu.window_ids("Tovu Settings"), 10, "the settings window to hide")
        self.menu.click(SETTINGS)
        self.desktop.wait_until(lambda: tovu.window_ids("Tovu Settings") == [self.settings], 10,
                                "the same settings window shown again")
        # Drawn again (one tab drawn as chosen), with About chosen, the tab it was left on.
        chosen = self.desktop.wait_until(lambda: len(self.drawn_tabs()) == 1 and self.drawn_tabs(), 10,
                                         "the settings screen drawn again")
        self.assertEqual(chosen, ["About"])


class KoreanText(SettingsWindowCase):
    def test_bold_hangul_is_drawn_bold(self):
        # The tab column's heading "Tovu 설정" is bold. Measured at its 18 px in this window, 설정's
        # strokes are 2.64 px wide on average when drawn regular and 3 px in the bold face.
        self.open_settings()
        shot = Shot(self.desktop, self.settings)

        def indigo(r, g, b):
            return b > 120 and b - r > 60

        ink = shot.where((0, 0, 176, 50), indigo)
        words = runs(sorted({x for x, _ in ink}), 5)
        self.assertEqual(len(words), 2, "the heading is not two words" + shot.keep("heading"))
        hangul = [(x, y) for x, y in ink if x in words[1]]
        strokes = []
        for y in sorted({y for _, y in hangul}):
            strokes += [len(run) for run in runs(sorted(x for x, row in hangul if row == y), 2)]
        width = sum(strokes) / len(strokes)
        self.assertGreater(width, 2.82, "설정 drawn with strokes %.2f px wide%s" % (width, shot.keep("heading")))

    def test_about_wraps_as_text_wraps_by_default(self):
        # "…짧은 대화를 함께해요." wraps where the line is full, inside 함께해요 ("함 / 께해요"), as
        # Korean text wraps without a word-break rule.
        self.open_settings()
        self.choose_tab("About")

        def dark(r, g, b):
            return (r + g + b) / 3 < 170

        shot = Shot(self.desktop, self.settings)
        ink = shot.where((190, 20, 700, 200), dark)
        lines = runs(sorted({y for _, y in ink}), 3)
        # The heading, the version and the two lines of the text.
        self.assertEqual(len(lines), 4, "not the four lines of About" + shot.keep("about"))
        first = [x for x, y in ink if y in lines[2]]
        last_word = runs(sorted(set(first)), 5)[-1]
        # The lone syllable 함 (13 px), not the whole word 대화를 before it (three syllables).
        self.assertLess(len(last_word), 20, "the first line ends in a whole word" + shot.keep("about"))


class BalanceFromTheService(SettingsWindowCase):
    def test_choosing_the_ai_tab_asks_for_the_balance_each_time(self):
        self.open_settings()

        def balance_requests():
            return [r for r in self.service.requests() if (r["method"], r["path"]) == ("GET", "/api/account/me")]

        def asked(count, what):
            self.desktop.wait_until(lambda: len(balance_requests()) >= count, 15, what)

        # The account store of each window asks once by itself when it starts with the stored session;
        # both have started once the settings screen is drawn.
        asked(2, "the two windows' first balance requests")
        # Each step ends on a sign of its own: a request, or the next tab drawn as chosen (the page takes
        # the clicks in turn, so a request of an earlier click is sent by then).
        self.choose_tab("AI")
        asked(3, "the balance request of choosing AI")
        self.choose_tab("AI")
        self.choose_tab("General")
        self.assertEqual(len(balance_requests()), 3, "after choosing AI while it was chosen, then General")
        self.choose_tab("AI")
        asked(4, "the balance request of choosing AI again")
        self.choose_tab("About")
        self.assertEqual(len(balance_requests()), 4, "after choosing AI again, then About")
        self.assertTrue(all(r["status"] == 200 for r in balance_requests()), balance_requests())


class AlarmFromTheSettingsWindow(SettingsWindowCase):
    def test_an_alarm_added_here_falls_due_in_the_overlay(self):
        tovu = self.open_settings()
        now = datetime.datetime.now()
        due = (now + datetime.timedelta(minutes=1)).replace(second=0, microsecond=0)
        if (due - now).total_seconds() < 40:
            due += datetime.timedelta(minutes=1)

        # ＋ 알람 추가 is the Alarms section's first control; with no alarms listed, the editor's hour and
        # minute lists come next.
        self.focus_control("Alarms", 1)
        self.press("Return")
        # Keys pressed before the editor is drawn would go to the page behind it.
        self.desktop.wait_until(self.page_greyed, 10, "the alarm editor")

        def choose(n, count):
            """Keys that choose entry n of a list of `count`, from the nearer end."""
            return ["Home", *["Down"] * n] if n < count / 2 else ["End", *["Up"] * (count - 1 - n)]

        self.press("Tab", *choose(due.hour, 24))
        self.press("Tab", *choose(due.minute, 60))
        self.press("Tab")
        self.xdotool("type", "--delay", 60, "water")
        # Past the four repetition buttons and 취소 to 저장.
        self.press(*["Tab"] * 6, "Return")
        self.desktop.wait_until(lambda: not self.page_greyed(), 10, "the alarm editor to close once saved")
        alarms = self.desktop.wait_until(lambda: (self.read_file("alarms.json") or {}).get("alarms"), 10,
                                         "the alarm written")
        self.assertEqual([(a["time"], a["message"], a["repeat"], a["enabled"]) for a in alarms],
                         [(due.strftime("%H:%M"), "water", "once", True)])
        self.assertLess(datetime.datetime.now(), due, "the alarm was saved after its minute began")

        wait = (due - datetime.datetime.now()).total_seconds() + 20
        shown = self.desktop.wait_until(lambda: [n for n in self.desktop.notifications() if n[0] == "Tovu 알람"] or None,
                                        wait, "the alarm's notification")
        self.assertEqual(shown, [("Tovu 알람", "water")])


    def test_the_date_field_puts_the_year_first_as_the_page_reads_dates(self):
        """The engine's own date field follows the page's language (Korean: year, month, day), not the
        desktop's (C.UTF-8 here, whose field reads month, day, year): the part the keyboard enters
        first is the year."""
        self.open_settings()
        self.focus_control("Alarms", 1)
        self.press("Return")
        self.desktop.wait_until(self.page_greyed, 10, "the alarm editor")
        # Past the hour and minute lists, the message and three repetition buttons to 날짜, which shows
        # the date field (today's date).
        self.press(*["Tab"] * 7, "space")
        # Into the field's first part and one up; then past its other two parts and 취소 to 저장.
        self.press("Tab", "Up", *["Tab"] * 4, "Return")
        alarms = self.desktop.wait_until(lambda: (self.read_file("alarms.json") or {}).get("alarms"), 10,
                                         "the alarm written")
        today = datetime.date.today()
        self.assertEqual([(a["repeat"], a.get("date")) for a in alarms],
                         [("date", today.replace(year=today.year + 1).isoformat())])


class DeleteAllData(SettingsWindowCase):
    def files(self):
        return {
            "settings.json": {"settings": {"characterName": "Tobu", "overlay": dict(OVERLAY_PLACE, alwaysOnTop=False)}},
            "stats.json": {utc_today(): {"focusSeconds": 1800, "completedCycles": 1},
                           "2026-01-01": {"focusSeconds": 60, "completedCycles": 0}},
            "alarms.json": {"alarms": [{"id": "a", "time": "07:30", "message": "", "repeat": "daily", "enabled": True}]},
            "chat.json": {"messages": [{"id": "m", "role": "user", "content": "hi", "createdAt": 1}]},
        }

    def wait_for_placement_saved(self):
        """The overlay saves the place it was put at when it started, as it saves every move of its
        window: half a second after the move, later while its page is busy, as the whole record (the
        record the test wrote has no "version"). Files are compared from then on."""
        def saved(s):
            return "version" in s and all(s["overlay"].get(k) == OVERLAY_PLACE[k] for k in "xy")
        self.desktop.wait_until(lambda: saved(self.stored_settings()), 30, "the overlay's place saved at its start")

    def click_delete_all(self, tovu):
        """Clicks 전체 삭제 where it is drawn (the General tab's only rose-coloured control) and waits for
        the confirmation: a dialog window of the program's own, titled with its name like the overlay,
        over the settings window and modal to it, holding the keyboard focus. Returns its id."""
        def rose(r, g, b):
            return r > 200 and r - g > 60 and r - b > 40

        # Right of the 176 px tab column.
        shot = Shot(self.desktop, self.settings)
        (left, top, right, bottom), count = shot.bounds(rose, (180, 0, shot.width, shot.height))
        self.assertGreater(count, 80, "no 전체 삭제 button drawn")
        self.xdotool("mousemove", "--window", int(self.settings, 16), (left + right) // 2, (top + bottom) // 2, "click", 1)
        dialog = self.desktop.wait_until(lambda: [w for w in tovu.window_ids("Tovu") if w != self.overlay], 10,
                                         "the confirmation titled Tovu")[0]
        transient = self.desktop.output(["xprop", "-id", dialog, "WM_TRANSIENT_FOR"])
        self.assertEqual(int(transient.split("#")[-1].strip(), 16), int(self.settings, 16), transient)
        self.assertIn("_NET_WM_STATE_MODAL", tovu.window_state(dialog))
        self.wait_active(dialog, "the confirmation to get the focus")
        return dialog

    def test_declined_in_the_real_dialog_changes_no_file_and_confirmed_empties_them(self):
        tovu = self.open_settings(self.files())
        overlay = self.overlay
        self.wait_for_placement_saved()
        names = ["settings.json", "stats.json", "alarms.json", "auth.json", "chat.json"]
        before = {name: self.file_text(name) for name in names}
        self.desktop.wait_until(lambda: "_NET_WM_STATE_ABOVE" not in tovu.window_state(overlay), 10,
                                "the overlay off the top layer, as stored")

        # Escape declines the confirmation, Return confirms it.
        dialog = self.click_delete_all(tovu)
        self.press("Escape")
        self.desktop.wait_until(lambda: dialog not in tovu.window_ids("Tovu"), 10, "the confirmation to close")
        # The page writes in turn: once a later change (the position reset) is written, a deletion would
        # have been as well. The reset is the only difference.
        self.focus_control("General", 3)
        self.press("space")
        self.wait_for_setting(lambda s: (s["overlay"]["x"], s["overlay"]["y"]) == (-1, -1), "x and y of -1 written")
        record = json.loads(before["settings.json"])
        record["settings"]["overlay"].update(x=-1, y=-1)
        self.assertEqual(self.read_file("settings.json"), record)
        self.assertEqual({name: self.file_text(name) for name in names[1:]},
                         {name: before[name] for name in names[1:]})

        dialog = self.click_delete_all(tovu)
        self.press("Return")
        self.desktop.wait_until(lambda: dialog not in tovu.window_ids("Tovu"), 10, "the confirmation to close")
        self.desktop.wait_until(lambda: self.read_file("settings.json") == {}, 10, "settings.json emptied")
        self.desktop.wait_until(lambda: self.read_file("stats.json") == {}, 10, "stats.json emptied")
        self.desktop.wait_until(lambda: self.read_file("chat.json") == {}, 10, "the chat history deleted")
        self.assertEqual(self.file_text("alarms.json"), before["alarms.json"])
        self.assertEqual(self.file_text("auth.json"), before["auth.json"])
        # The overlay follows the cleared settings key: always on top is the default again.
        self.desktop.wait_until(lambda: "_NET_WM_STATE_ABOVE" in tovu.window_state(overlay), 10,
                                "the overlay back on top with the default settings")


if __name__ == "__main__":
    unittest.main()
