#!/usr/bin/env python3
"""Soak benchmark: the real program for a long time under a scripted user, its memory and open file
descriptors sampled every minute, and whether either grows.

The program runs on a virtual desktop (Xvfb, openbox, private D-Bus session, notification daemon;
tests/e2e/harness.py), signed in against the local web-service stand-in (tools/webservice/server.py, on
the port the build was configured with). A scripted user goes round a cycle of about ten minutes until
the time is up:

  pointer   circles over the character for 20 s, clicks her three times, drags the window by the
            character 120 px to the right and back;
  chat      opens the chat from the bottom bar, sends two messages (the stand-in answers them), closes it;
  settings  opens the settings window from the bottom bar, flips "항상 위에 표시" on the General tab and
            back, closes the window (it hides);
  focus     starts the focus timer from the timer pill, lets it run 20 s, stops it;
  sleep     parks the pointer away from the window and leaves her alone for 5.5 minutes: she falls asleep
            and pulses.

Each step checks what a user would see (the window widened, the settings window mapped, the setting in
settings.json, the pill's colour, the stand-in's request log); a step whose screen is not there is skipped
with a printed line and the run goes on.

Samples, every --interval seconds over the process tree (the program and every process it started):
  tree    its distinct physical pages, each counted once (/proc/<pid>/pagemap; needs root): what PSS
          would sum to were nothing outside the tree mapping the same pages
  PSS     summed from /proc/<pid>/smaps_rollup (moves with whatever else maps the same libraries)
  fds     open file descriptors (/proc/<pid>/fd)
The figures: the least-squares slope per hour of each, over the samples after the first --warm-up
minutes (default 10), with its standard error. Target: memory under 1 MB per hour, no descriptor growth.

    bench/soak/run.py [--minutes 30] [--interval 60] [--warm-up 10] [--build-dir build] [--verbose]
"""

import argparse
import importlib.util
import math
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(HERE))
import harness  # noqa: E402
from harness import Desktop, Tovu  # noqa: E402
from signed_in import SignedIn  # noqa: E402


def _load(name, path):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


# The process tree and its memory, as the start-up benchmark reads them.
startup = _load("bench_startup", os.path.join(ROOT, "bench", "startup", "run.py"))

READY_LINE = "[webview:info] overlay ready"
OVERLAY_TITLE = "Tovu"
SETTINGS_TITLE = "Tovu Settings"

# Targets.
MEMORY_LIMIT_MB_PER_HOUR = 1.0
FD_LIMIT_PER_HOUR = 0.5

# The overlay at scale 1, in window pixels (logical = physical on the virtual display).
CHARACTER_CENTRE = (180, 352)
BAR_ROW = 572          # the middle of the 48 px bottom bar (8 px padding under its 40 px row)
CHAT_INPUT = (500, 576)  # the chat panel's input field, beside the send button, in the 700 px window
NARROW, WIDE = 360, 700
BUTTON = 32            # the bar's round buttons, 8 px apart
# Offsets from the chat button's middle: the idle pill's "집중 시작" and the running pill's "✕" (each the
# pill's last item, 12 px inside its right end, which is 8 px left of the chat button).
START_OFFSET, STOP_OFFSET = -61, -41
# The settings window's "항상 위에 표시" checkbox on the General tab, in window pixels.
ALWAYS_ON_TOP_BOX = (642, 78)


# --- samples -----------------------------------------------------------------------------------------

def open_fds(pids):
    total = 0
    for pid in pids:
        try:
            total += len(os.listdir("/proc/%d/fd" % pid))
        except OSError:
            continue
    return total


class Sampler(threading.Thread):
    """Samples the tree every `interval` seconds until stopped; prints each sample."""

    def __init__(self, root_pid, interval, started, verbose):
        super().__init__(daemon=True)
        self.root_pid, self.interval, self.started, self.verbose = root_pid, interval, started, verbose
        self.samples = []  # (minutes since start, tree MB, PSS MB, fds, processes)
        self.stopping = threading.Event()
        self.lock = threading.Lock()

    def sample(self):
        pids = startup.process_tree(self.root_pid)
        _, pss, _, rows = startup.memory_of(pids)
        tree = startup.tree_footprint_kb(pids)
        fds = open_fds(pids)
        minutes = (time.monotonic() - self.started) / 60
        row = (minutes, (tree or 0) / 1024, pss / 1024, fds, len(pids))
        with self.lock:
            self.samples.append(row)
        print("  sample %5.1f min: tree %7.1f MB  PSS %7.1f MB  fds %4d  processes %d" % row, flush=True)
        if self.verbose:
            for comm, rss, pss_kb, uss in rows:
                print("      %-16s RSS %7.1f MB  PSS %7.1f MB  USS %7.1f MB" % (comm, rss / 1024, pss_kb / 1024, uss / 1024))

    def run(self):
        due = time.monotonic()
        while not self.stopping.is_set():
            self.sample()
            due += self.interval
            self.stopping.wait(max(0.0, due - time.monotonic()))

    def stop(self):
        self.stopping.set()
        self.join()


def slope_per_hour(points):
    """Least-squares slope of (minutes, value) points per hour, and its standard error (None with fewer
    than three points)."""
    n = len(points)
    if n < 2:
        return None, None
    mx = sum(p[0] for p in points) / n
    my = sum(p[1] for p in points) / n
    sxx = sum((p[0] - mx) ** 2 for p in points)
    if sxx == 0:
        return None, None
    slope = sum((p[0] - mx) * (p[1] - my) for p in points) / sxx
    if n < 3:
        return slope * 60, None
    residual = sum((p[1] - my - slope * (p[0] - mx)) ** 2 for p in points)
    error = math.sqrt(residual / (n - 2) / sxx)
    return slope * 60, error * 60


def verdict(slope, error, limit):
    if slope is None:
        return "not known (too few samples)"
    if slope < limit:
        return "met"
    if error is not None and slope - 2 * error < limit:
        return "not known (the slope is above the target but within the noise)"
    return "NOT met"


# --- the scripted user -------------------------------------------------------------------------------

class User:
    def __init__(self, desktop, tovu, service, window, deadline):
        self.desktop, self.tovu, self.service, self.window = desktop, tovu, service, window
        self.deadline = deadline
        self.messages = 0

    def say(self, text):
        print("  [%s] %s" % (time.strftime("%H:%M:%S"), text), flush=True)

    def xdotool(self, *args):
        self.desktop.run(["xdotool", *[str(a) for a in args]])

    def time_left(self):
        return self.deadline - time.monotonic()

    def pause(self, seconds):
        """Sleeps, but never past the deadline; False when the time is up."""
        time.sleep(max(0.0, min(seconds, self.time_left())))
        return self.time_left() > 0

    def geometry(self, window=None):
        return self.tovu.geometry(window or self.window)

    def at(self, x, y):
        g = self.geometry()
        return g["X"] + x, g["Y"] + y

    def move_to(self, x, y):
        self.xdotool("mousemove", *self.at(x, y))

    def click(self, x, y):
        self.move_to(x, y)
        time.sleep(0.2)
        self.xdotool("click", 1)

    def park(self):
        g = self.geometry()
        x = 0 if g["X"] > 10 else 1919
        self.xdotool("mousemove", x, 1079)

    def row(self, y):
        """One row of the window's pixels as 8-bit RGB bytes."""
        g = self.geometry()
        with tempfile.NamedTemporaryFile(suffix=".png", dir=self.desktop.home, delete=False) as f:
            path = f.name
        try:
            self.desktop.run(["import", "-window", self.window, path])
            return subprocess.run(["convert", path, "-crop", "%dx1+0+%d" % (g["WIDTH"], y), "-depth", "8", "rgb:-"],
                                  capture_output=True, check=True).stdout
        finally:
            os.unlink(path)

    def runs(self, y, wanted):
        """[(first x, last x)] of the stretches of the row where `wanted(r, g, b)` holds."""
        pixels = self.row(y)
        found, start = [], None
        for x in range(len(pixels) // 3):
            if wanted(*pixels[3 * x:3 * x + 3]):
                if start is None:
                    start = x
            elif start is not None:
                found.append((start, x - 1))
                start = None
        if start is not None:
            found.append((start, len(pixels) // 3 - 1))
        return [r for r in found if r[1] - r[0] >= 6]

    def chat_button(self):
        """The middle x of the bar's indigo chat button (the emoji splits its row in stretches), or None
        when there is not exactly one such button in the row (none drawn, or an old one left on screen)."""
        indigo = [r for r in self.runs(BAR_ROW, lambda r, g, b: b > 170 and r < 140 and g < 140 and b - r > 60)
                  if r[0] < NARROW]
        buttons = []
        for first, last in indigo:
            if buttons and first - buttons[-1][0] <= BUTTON + 4:
                buttons[-1][1] = last
            else:
                buttons.append([first, last])
        if len(buttons) != 1:
            return None
        return (buttons[0][0] + buttons[0][1]) // 2

    def pill_is_rose(self):
        """The pill's focus colour over at least 30 px of the bar's row (the tomato emoji is narrower)."""
        rose = self.runs(BAR_ROW, lambda r, g, b: r > 170 and g < 90 and 50 < b < 130)
        return sum(r[1] - r[0] + 1 for r in rose if r[1] < NARROW) >= 30

    # --- the steps ---

    def pointer(self):
        self.say("pointer: circling over her, three clicks, a drag and back")
        cx, cy = CHARACTER_CENTRE
        end = time.monotonic() + 20
        step = 0
        while time.monotonic() < end and self.time_left() > 0:
            angle = step * 0.35
            step += 1
            self.move_to(int(cx + 60 * math.cos(angle)), int(cy + 100 * math.sin(angle)))
            time.sleep(0.05)
        for _ in range(3):
            self.click(cx, cy)
            if not self.pause(2.5):
                return
        before = self.geometry()
        self.drag(120)
        after = self.geometry()
        if after["X"] == before["X"]:
            self.say("pointer: the drag did not move the window")
        else:
            self.drag(before["X"] - after["X"])

    def drag(self, dx):
        cx, cy = CHARACTER_CENTRE
        x, y = self.at(cx, cy)
        self.xdotool("mousemove", x, y)
        time.sleep(0.2)
        self.xdotool("mousedown", 1)
        for i in range(1, 13):
            self.xdotool("mousemove", x + dx * i // 12, y)
            time.sleep(0.05)
        time.sleep(0.2)
        self.xdotool("mouseup", 1)
        time.sleep(1.0)

    def chat(self):
        button = self.chat_button()
        if button is None:
            self.say("chat: skipped (no chat button in the bottom bar)")
            return
        self.click(button, BAR_ROW)
        try:
            self.desktop.wait_until(lambda: self.geometry()["WIDTH"] == WIDE, 10, "the chat to open")
        except AssertionError:
            self.say("chat: skipped (the window did not widen to %d)" % WIDE)
            return
        time.sleep(1.5)
        sent = 0
        for _ in range(2):
            self.messages += 1
            self.service.clear_requests()
            self.click(*CHAT_INPUT)
            time.sleep(0.3)
            self.xdotool("type", "--delay", "40", "soak message %d" % self.messages)
            self.xdotool("key", "Return")
            try:
                self.service.wait_for_request("POST", "/api/chat", timeout=20)
                sent += 1
            except AssertionError:
                pass
            if not self.pause(4):
                break
        if sent < 2:
            self.say("chat: %d of 2 messages reached the service (no chat panel yet?)" % sent)
        else:
            self.say("chat: opened, two messages answered")
        button = self.chat_button()
        if button is not None:
            self.click(button, BAR_ROW)
        try:
            self.desktop.wait_until(lambda: self.geometry()["WIDTH"] == NARROW, 10, "the chat to close")
        except AssertionError:
            self.say("chat: the window did not narrow back to %d" % NARROW)

    def settings_file(self):
        try:
            with open(os.path.join(self.desktop.data_folder, "settings.json")) as f:
                return f.read()
        except OSError:
            return ""

    def always_on_top(self):
        found = re.search(r'"alwaysOnTop"\s*:\s*(true|false)', self.settings_file())
        return None if not found else found.group(1) == "true"

    def settings(self):
        button = self.chat_button()
        if button is None:
            self.say("settings: skipped (no bottom bar)")
            return
        self.click(button + 40, BAR_ROW)
        try:
            window = self.desktop.wait_until(lambda: (self.tovu.window_ids(SETTINGS_TITLE) or [None])[0], 10,
                                             "the settings window")
        except AssertionError:
            self.say("settings: skipped (the settings window did not appear)")
            return
        time.sleep(2)
        flipped = 0
        for _ in range(2):
            before = self.always_on_top()
            self.click_inside(window, *ALWAYS_ON_TOP_BOX)
            try:
                self.desktop.wait_until(lambda: self.always_on_top() is not None and self.always_on_top() != before,
                                        5, "the setting to change")
                flipped += 1
            except AssertionError:
                break
            time.sleep(1)
        if flipped == 2:
            self.say("settings: opened, \"항상 위에 표시\" flipped and flipped back")
        else:
            self.say("settings: \"항상 위에 표시\" flipped %d of 2 times (the General tab not as expected?)" % flipped)
        if re.search(r'"clickThrough"\s*:\s*true', self.settings_file()):
            self.say("settings: click-through is on (the click missed its checkbox); the overlay's steps will miss")
        self.desktop.run(["wmctrl", "-i", "-c", window])
        try:
            self.desktop.wait_until(lambda: not self.tovu.window_ids(SETTINGS_TITLE), 10, "the settings window to hide")
        except AssertionError:
            self.say("settings: the settings window did not hide")

    def click_inside(self, window, x, y):
        g = self.geometry(window)
        self.xdotool("mousemove", g["X"] + x, g["Y"] + y)
        time.sleep(0.2)
        self.xdotool("click", 1)

    def focus(self):
        button = self.chat_button()
        if button is None:
            self.say("focus: skipped (no bottom bar)")
            return
        self.click(button + START_OFFSET, BAR_ROW)
        try:
            self.desktop.wait_until(self.pill_is_rose, 10, "the focus phase")
        except AssertionError:
            self.say("focus: skipped (the timer pill did not turn to a focus phase)")
            return
        if not self.pause(20):
            return
        button = self.chat_button()
        if button is not None:
            self.click(button + STOP_OFFSET, BAR_ROW)
        try:
            self.desktop.wait_until(lambda: not self.pill_is_rose(), 10, "the timer to stop")
            self.say("focus: started, ran 20 s, stopped")
        except AssertionError:
            self.say("focus: the timer did not stop")

    def sleep(self, seconds):
        self.say("sleep: pointer away for %.0f s (she falls asleep after 5 minutes)" % min(seconds, self.time_left()))
        self.park()
        self.pause(seconds)

    def cycle(self, sleep_seconds):
        for step in (self.pointer, self.chat, self.settings, self.focus):
            if self.time_left() <= 0:
                return
            try:
                step()
            except Exception as error:  # a benchmark goes on: say what failed and take the next step
                self.say("%s: failed (%s)" % (step.__name__, error))
            self.pause(2)
        if self.time_left() > 0:
            self.sleep(sleep_seconds)


# --- run ---------------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--minutes", type=float, default=30.0, help="length of the run (default 30)")
    parser.add_argument("--interval", type=float, default=60.0, help="seconds between samples (default 60)")
    parser.add_argument("--warm-up", type=float, default=10.0, help="minutes left out of the slopes (default 10)")
    parser.add_argument("--sleep", type=float, default=330.0, help="seconds of each cycle's idle part (default 330)")
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--tovu", help="the shell (default BUILD_DIR/tovu)")
    parser.add_argument("--verbose", action="store_true", help="print every process of every sample")
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)

    build = os.path.abspath(args.build_dir)
    harness.PROGRAM = os.path.abspath(args.tovu) if args.tovu else os.path.join(build, "tovu")
    if not os.path.exists(harness.PROGRAM):
        sys.exit("not built: %s" % harness.PROGRAM)
    print("Soak: %.0f minutes, a sample every %.0f s, slopes after the first %.0f minutes (%s)" % (
        args.minutes, args.interval, args.warm_up, time.strftime("%Y-%m-%d %H:%M:%S")))
    print("load at the start: %s" % open("/proc/loadavg").read().strip())
    desktop = Desktop()
    sampler = None
    tovu = None
    try:
        with SignedIn(build, credits=100000, reply_delay_ms=500) as signed_in:
            service = signed_in.stand_in
            signed_in.write_auth(desktop.data_folder)
            env = {k: v for k, v in desktop.env.items() if k != "WEBKIT_DISABLE_COMPOSITING_MODE"}
            desktop.run(["xdotool", "mousemove", "0", "1079"])
            tovu = Tovu(_EnvDesktop(desktop, env))
            tovu.wait_for_line(READY_LINE, timeout=120)
            started = time.monotonic()
            window = desktop.wait_until(lambda: (tovu.window_ids(OVERLAY_TITLE) or [None])[0], 30, "the overlay")
            sampler = Sampler(tovu.process.pid, args.interval, started, args.verbose)
            sampler.start()
            user = User(desktop, tovu, service, window, started + args.minutes * 60)
            cycles = 0
            while user.time_left() > 0:
                cycles += 1
                user.say("cycle %d" % cycles)
                user.cycle(args.sleep)
                if tovu.process.poll() is not None:
                    raise RuntimeError("the program ended (code %s): %s" % (tovu.process.returncode, tovu.stderr()[-2000:]))
            sampler.stop()
            sampler.sample()
            elapsed = (time.monotonic() - started) / 60
            chat_requests = user.messages
    finally:
        if sampler and sampler.is_alive():
            sampler.stopping.set()
        if tovu:
            tovu.kill()
        desktop.close()

    samples = sampler.samples
    later = [s for s in samples if s[0] >= args.warm_up]
    print()
    print("Soak over %.1f minutes (%d cycles, %d chat messages typed), %d samples, %d after %.0f minutes" % (
        elapsed, cycles, chat_requests, len(samples), len(later), args.warm_up))
    print("load at the end: %s" % open("/proc/loadavg").read().strip())
    print("%-22s %10s %10s %10s %16s   %s" % ("figure", "first", "at warm-up", "last", "slope per hour", "target"))
    for index, name, unit, limit in ((1, "memory (tree)", "MB", MEMORY_LIMIT_MB_PER_HOUR),
                                     (2, "memory (PSS)", "MB", MEMORY_LIMIT_MB_PER_HOUR),
                                     (3, "file descriptors", "", FD_LIMIT_PER_HOUR)):
        slope, error = slope_per_hour([(s[0], s[index]) for s in later])
        first = samples[0][index]
        warm = later[0][index] if later else float("nan")
        last = samples[-1][index]
        shown = "-" if slope is None else ("%+.2f" % slope + ("" if error is None else " ± %.2f" % error))
        print("%-22s %10.1f %10.1f %10.1f %16s   < %.1f %s/h: %s" % (
            name, first, warm, last, shown, limit, unit, verdict(slope, error, limit)))
    print("(tree: physical pages counted once; PSS moves with other programs on the machine)")
    if elapsed < 60:
        print("(a run shorter than an hour: the slopes extrapolate %.0f minutes)" % max(0.0, elapsed - args.warm_up))


class _EnvDesktop:
    """The desktop as harness.Tovu sees it, with this benchmark's environment."""

    def __init__(self, desktop, env):
        self.home = desktop.home
        self.env = env
        self.desktop = desktop

    def output(self, argv):
        return self.desktop.output(argv)


if __name__ == "__main__":
    main()
