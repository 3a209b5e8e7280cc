"""The alarm chime in the real program: a due alarm is heard, and its notification shows the alarm's
text as typed. A private sound server with a null sink stands in for the speakers, and its monitor is
recorded while the alarm falls due."""

import array
import datetime
import json
import math
import os
import shutil
import subprocess
import time
import unittest

from harness import DesktopTestCase

RATE = 48000
# Typed by the user; the notification must show it as typed, not as bold text with a link.
MESSAGE = '<b>x</b> & <a href="http://127.0.0.1:9/evil">click</a>'


def tone_power(samples, start, length, frequency):
    """The power of one frequency in samples[start:start+length] (Goertzel)."""
    coefficient = 2 * math.cos(2 * math.pi * frequency / RATE)
    s1 = s2 = 0.0
    for x in samples[start:start + length]:
        s1, s2 = x + coefficient * s1 - s2, s1
    return (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / length


class Chime(DesktopTestCase):
    def setUp(self):
        super().setUp()
        for tool in ("pulseaudio", "parec", "pacat", "pactl"):
            if not shutil.which(tool):
                self.fail("%s is not installed (scripts/deps.sh installs it)" % tool)
        self.sound_log = open(os.path.join(self.desktop.home, "pulseaudio.txt"), "w")
        # On the desktop's own runtime folder: the program finds it there, and nothing else does.
        self.server = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "-n", "--use-pid-file=no", "--exit-idle-time=-1",
             "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=tovu_null"],
            env=self.desktop.env, stdout=self.sound_log, stderr=subprocess.STDOUT)
        self.desktop.wait_until(lambda: self.desktop.run(["pactl", "info"]).returncode == 0, 20, "the sound server")
        # Silence played into the sink all along: a sink that starts running only with the program's
        # sound loses the first part of it in the monitor's recording (heard with a plain player too).
        with open("/dev/zero", "rb") as zeros:
            self.silence = subprocess.Popen(
                ["pacat", "--playback", "--raw", "--format=s16le", "--rate=%d" % RATE, "--channels=1", "-d", "tovu_null"],
                env=self.desktop.env, stdin=zeros, stderr=subprocess.DEVNULL)
        self.recording_path = os.path.join(self.desktop.home, "recording.raw")
        with open(self.recording_path, "wb") as recording:
            self.recorder = subprocess.Popen(
                ["parec", "-d", "tovu_null.monitor", "--format=s16le", "--rate=%d" % RATE, "--channels=1", "--raw"],
                env=self.desktop.env, stdout=recording, stderr=subprocess.DEVNULL)

    def tearDown(self):
        for p in (self.recorder, self.silence, self.server):
            if p.poll() is None:
                p.terminate()
                p.wait(timeout=10)
        self.sound_log.close()
        super().tearDown()

    def test_a_due_alarm_is_heard_and_its_text_shown_as_typed(self):
        now = datetime.datetime.now()
        # The current minute when the program can start well within it, else the next one.
        due = now.replace(second=0, microsecond=0)
        if now.second >= 30:
            due += datetime.timedelta(minutes=1)
        os.makedirs(self.desktop.data_folder, mode=0o700, exist_ok=True)
        alarm = {"id": "chime", "time": due.strftime("%H:%M"), "message": MESSAGE, "repeat": "daily", "enabled": True}
        with open(os.path.join(self.desktop.data_folder, "alarms.json"), "w") as f:
            json.dump({"alarms": [alarm]}, f)

        tovu = self.start()
        tovu.wait_for_line("[webview:info] overlay ready", timeout=40)
        wait = max(0.0, (due - datetime.datetime.now()).total_seconds()) + 30
        shown = self.desktop.wait_until(
            lambda: [n for n in self.desktop.notifications() if n[0] == "Tovu 알람"] or None, wait,
            "the alarm's notification")
        # Sent as plain text: escaped for the daemon, which reads the body as markup (dunst keeps what
        # it received in its history).
        self.assertEqual(shown, [("Tovu 알람", "&lt;b&gt;x&lt;/b&gt; &amp; &lt;a href=&quot;http://127.0.0.1:9/evil&quot;"
                                               "&gt;click&lt;/a&gt;")])
        # The chime lasts 1.7 s, and the recorder's buffer reaches the file a moment later; a chime that
        # is played again after the output skipped ahead comes later still.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and whole_chime(tones_heard(self.recorded())) is None:
            time.sleep(1)
        self.recorder.terminate()
        self.recorder.wait(timeout=10)

        samples = self.recorded()
        self.assertGreater(len(samples), RATE, "the recorder took less than a second")
        with open(self.sound_log.name) as log:
            self.assertGreater(max(map(abs, samples), default=0), 1000,
                               "the recording stayed silent; sound server: %s" % log.read()[-2000:])
        # The whole chime, in order, is heard: the first sound of a run can lose tones while the audio
        # output starts (a user heard one of four), and the program then plays the chime again.
        heard = tones_heard(samples)
        self.assertIsNotNone(whole_chime(heard), "tones heard (s, Hz): %r" % heard)

    def recorded(self):
        with open(self.recording_path, "rb") as f:
            data = f.read()
        return array.array("h", data[:len(data) // 2 * 2])


LOW, HIGH = 880.0, 1174.66
CHIME = [LOW, HIGH, LOW, HIGH]


STEP = RATE // 100  # 10 ms
SPAN = RATE // 50  # 20 ms


def frame_tones(samples):
    """For each 10 ms step, the chime's tone that sounds alone in the 20 ms from there, else None.

    A tone sounds alone when nearly all the sound's power is at its frequency: what is quieter than
    about a twentieth of the chime's peak, another sound (a tone a few per cent off among them), two
    tones at once, or a moment the output broke up in (on a busy machine a tone can stutter for some
    milliseconds) is None."""
    tones = []
    for start in range(0, len(samples) - SPAN, STEP):
        part = samples[start:start + SPAN]
        if max(map(abs, part)) < 300:
            tones.append(None)
            continue
        energy = sum(x * x for x in part)
        # 1 for a pure tone at that frequency.
        purity = {f: 2 * tone_power(samples, start, SPAN, f) / energy for f in (LOW, HIGH)}
        tone = max(purity, key=purity.get)
        tones.append(tone if purity[tone] > 0.8 else None)
    return tones


def tones_heard(samples):
    """The tones heard in the recording, as (start in s, frequency): each a run of at least 50 ms in
    which that tone sounds alone, broken by no other tone and by no more than 30 ms without it."""
    tones = frame_tones(samples)
    heard = []
    k = 0
    while k < len(tones):
        tone = tones[k]
        if tone is None:
            k += 1
            continue
        last, count, j = k, 0, k
        while j < len(tones) and j - last <= 3 and tones[j] in (tone, None):
            if tones[j] == tone:
                last, count = j, count + 1
            j += 1
        if count >= 5:
            heard.append((round(k * STEP / RATE, 2), tone))
        k = last + 1
    return heard


def whole_chime(heard):
    """Where four tones low-high-low-high start in `heard`, the last three 0.4 s apart, or None.

    The first tone may be cut short: on a loaded machine the engine's audio sink has been heard to drop
    a fraction of a second of the first sound of a run (its clock shows nothing of it). It still starts
    clearly and sounds for a moment before the second tone."""
    for i in range(len(heard) - len(CHIME) + 1):
        run = heard[i:i + len(CHIME)]
        gaps = [later[0] - earlier[0] for earlier, later in zip(run, run[1:])]
        if ([tone for _, tone in run] == CHIME and 0.1 <= gaps[0] < 0.48
                and all(abs(gap - 0.4) < 0.08 for gap in gaps[1:])):
            return run[0][0]
    return None


if __name__ == "__main__":
    unittest.main()
