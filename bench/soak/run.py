#!/usr/bin/env python3
"""Soak benchmark: the real program for a long time under a scripted user, its memory and open file
descriptors sampled every minute, and whether either grows.

The program runs on a virtual desktop (Xvfb, openbox, private D-Bus session, notification daemon;
tests/e2e/harness.py), signed in against the local web-service stand-in (tools/webservice/server.py, on
the port the build was configured with). A scripted user goes round a cycle of about ten minutes until
the time is up:

  pointer   circles over the character for 20 s, clicks her three times, drags the window by the
            character 120 px to the right and back (with a click on her after each drag);
  chat      opens the chat from the bottom bar, sends two messages (the stand-in answers them), closes it;
  settings  opens the settings window from the bottom bar, flips "항상 위에 표시" on the General tab and
            back, closes the window (it hides);
  focus     starts the focus timer from the timer pill, lets it run 20 s, stops it;
  sleep     parks the pointer away from the window and leaves her alone for 5.5 minutes: she falls asleep
            and pulses.

Every action checks its effect as a user would see it: her pose changing (window grabs straight from
the X server), the window's place and size (xwininfo, the client area), the settings window mapped and
unmapped, "alwaysOnTop" in settings.json and on the overlay window, the stand-in's request log, the
timer pill's colour and size. An action that did not do what it says is printed with what was seen and
counted as failed, and the run goes on; the report ends with how many of each action succeeded. A click
that turned click-through on is undone at once (she would ignore the pointer for the rest of the run).

Samples, every --interval seconds over the process tree (the program and every process it started):
  tree    its distinct physical pages, each counted once (/proc/<pid>/pagemap; needs root): what PSS
          would sum to were nothing outside the tree mapping the same pages
  PSS     summed from /proc/<pid>/smaps_rollup (moves with whatever else maps the same libraries)
  fds     open file descriptors (/proc/<pid>/fd)
The figures: the least-squares slope per hour of each, over the samples after the first --warm-up
minutes (default 10), with its standard error, for the tree and for each of its processes (the UI
process, WebKit's web and network processes: their private memory outside mapped files, and their
fds), and which of them grew. As each
cycle's sleep ends, one more reading is kept apart (the same moment of every cycle, so that where the
run stopped in a cycle moves no figure), with its own slopes over the cycles. Targets: memory
under 1 MB per hour, no descriptor growth; and a day's, over a run of three hours: every cycle end after
the first hour within 5 MB of the first one after it (the tree and each process), with no more
descriptors. To find which action makes a process grow, loop.py repeats one action alone.

    bench/soak/run.py [--minutes 30] [--interval 60] [--warm-up 10] [--build-dir build] [--verbose]
"""

import argparse
import importlib.util
import json
import math
import os
import re
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.dirname(HERE))
import harness  # noqa: E402
from harness import Desktop, Tovu  # noqa: E402
import xgrab  # noqa: E402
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
# A day's target, on the readings as each cycle's sleep ends: every one after the first hour within
# DAY_BAND_MB of the first one after the hour, and no more descriptors than that one held.
DAY_SETTLED_MINUTES = 60.0
DAY_BAND_MB = 5.0
DAY_MINUTES = 180.0

# The overlay at scale 1, in window pixels (logical = physical on the virtual display).
CHARACTER_CENTRE = (180, 352)
CHARACTER_REGION = (40, 150, 336, 552)  # left, top, right, bottom: the pose and its effect
BAR_ROW = 572  # the middle of the 48 px bottom bar (8 px padding under its 40 px row)
CHAT_INPUT = (500, 571)  # the chat panel's message field, left of the send button, in the 700 px window
NARROW, WIDE, HEIGHT = 360, 700, 600
BUTTON = 32  # the bar's round buttons, 8 px apart: chat, settings, hide
BUTTON_PITCH = BUTTON + 8
# Offsets from the chat button's middle: the idle pill's "집중 시작" and the running pill's "✕" (each the
# pill's last item, 12 px inside its right end, which is 8 px left of the chat button).
START_OFFSET, STOP_OFFSET = -61, -41
# The settings window's General tab, in client-area pixels: the "항상 위에 표시" checkbox and, under it,
# the click-through one (a click there would make her ignore the pointer for the rest of the run).
ALWAYS_ON_TOP_BOX = (642, 78)
CLICK_THROUGH_BOX = (642, 114)
# A pose change (a reaction, the sleepy pose) changes about 5 % of the character region; a blink 0.3 %.
POSE_CHANGE = 0.025
DRAG = 120
# How long her click reaction shows (the page's 2 s and a margin). A click while it shows only holds it,
# so the next click waits it out; after 1 s the next click could land inside it and see no change.
CLICK_REACTION_S = 2.5


# --- samples -----------------------------------------------------------------------------------------

def open_fds(pids):
    total = 0
    for pid in pids:
        try:
            total += len(os.listdir("/proc/%d/fd" % pid))
        except OSError:
            continue
    return total


def process_role(pid, root):
    """"UI" for the program's own process, "web" and "network" for WebKit's, else "other" (the start-up
    benchmark's names)."""
    if pid == root:
        return "UI"
    comm = startup._comm(pid)
    return next((role for role, name in startup.ROLES if name and comm.startswith(name)), "other")


class Sampler(threading.Thread):
    """Samples the tree every `interval` seconds until stopped; prints each sample."""

    def __init__(self, root_pid, interval, started, verbose):
        super().__init__(daemon=True)
        self.root_pid, self.interval, self.started, self.verbose = root_pid, interval, started, verbose
        self.samples = []  # (minutes since start, tree MB, PSS MB, fds, processes)
        self.by_process = []  # per sample: {process: (private MB outside mapped files, fds)}
        self.cycle_ends = []  # (cycle, minutes, tree MB, {process: (private MB, fds)}) as each cycle's sleep ends
        self.stopping = threading.Event()
        self.lock = threading.Lock()

    def sample(self, cycle_end=None):
        """One sample of the regular series; with `cycle_end` (the cycle's number) one taken as that
        cycle's sleep ends, kept apart: the same moment of every cycle, which the series' slope, cut
        anywhere in a cycle, is not."""
        pids = startup.process_tree(self.root_pid)
        _, pss, _, rows = startup.memory_of(pids)
        tree = startup.tree_footprint_kb(pids)
        fds = open_fds(pids)
        minutes = (time.monotonic() - self.started) / 60
        row = (minutes, (tree or 0) / 1024, pss / 1024, fds, len(pids))
        # Each process's private memory outside mapped files: a loaded library's pages count as private
        # while no other program on the machine maps them and as shared once one does, which would move
        # the figure with what else runs; a leak grows the anonymous kinds.
        by_process = {}
        for (name, kind), (_, private) in startup.breakdown_of(self.root_pid, pids).items():
            if kind != "file":
                before = by_process.get(name, (0.0, 0))
                by_process[name] = (before[0] + private / 1024, before[1])
        for pid in pids:
            name = process_role(pid, self.root_pid)
            if name in by_process:
                by_process[name] = (by_process[name][0], by_process[name][1] + open_fds([pid]))
        private = "  ".join("%s %.1f" % (name, by_process[name][0]) for name in sorted(by_process))
        if cycle_end is not None:
            with self.lock:
                self.cycle_ends.append((cycle_end, minutes, row[1], by_process))
            print("  end of cycle %d's sleep (%.1f min): tree %7.1f MB  private MB: %s" % (cycle_end, minutes, row[1], private),
                  flush=True)
            return
        with self.lock:
            self.samples.append(row)
            self.by_process.append((minutes, by_process))
        print("  sample %5.1f min: tree %7.1f MB  PSS %7.1f MB  fds %4d  processes %d  private MB: %s" % (row + (private,)),
              flush=True)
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


def print_processes(by_process, warm_up):
    """Each process's private memory (outside mapped files) and fds as the tree's figures are printed,
    and which of them grew."""
    later = [(m, p) for m, p in by_process if m >= warm_up]
    grew = []
    for name in sorted({n for _, p in by_process for n in p}):
        for index, what, unit, limit in ((0, "private", "MB", MEMORY_LIMIT_MB_PER_HOUR), (1, "fds", "", FD_LIMIT_PER_HOUR)):
            slope, error = slope_per_hour([(m, p[name][index]) for m, p in later if name in p])
            seen = [p[name][index] for _, p in by_process if name in p]
            warm = next((p[name][index] for _, p in later if name in p), float("nan"))
            shown = "-" if slope is None else ("%+.2f" % slope + ("" if error is None else " ± %.2f" % error))
            judged = verdict(slope, error, limit)
            if judged == "NOT met":
                grew.append("%s (%s)" % (name, what))
            print("%-22s %10.1f %10.1f %10.1f %16s   < %.1f %s/h: %s" % (
                "%s process %s" % (name, what), seen[0], warm, seen[-1], shown, limit, unit, judged))
    print("(per process: its private pages outside mapped files; what the processes share, and the files "
          "they map, are in the tree's figure only)")
    print("grew: %s" % (", ".join(grew) if grew else "no process"))
    return grew


def print_cycle_ends(ends, warm_up):
    """The tree and each process as every cycle's sleep ended, and their slopes over the cycles that
    ended after the warm-up: the same moment of each cycle, so no figure depends on where in a cycle the
    run stopped."""
    if not ends:
        return
    names = sorted({n for *_, p in ends for n in p})
    print()
    print("As each cycle's sleep ended (memory in MB; per process its private memory outside mapped files):")
    print("%6s %8s %8s %s" % ("cycle", "minutes", "tree", " ".join("%9s" % n for n in names)))
    for cycle, minutes, tree, by_process in ends:
        print("%6d %8.1f %8.1f %s" % (cycle, minutes, tree, " ".join(
            "%9.1f" % by_process[n][0] if n in by_process else "%9s" % "-" for n in names)))
    later = [e for e in ends if e[1] >= warm_up]
    series = [("tree", [(m, t) for _, m, t, _ in later])]
    series += [("%s private" % n, [(m, p[n][0]) for _, m, _, p in later if n in p]) for n in names]
    for name, points in series:
        slope, error = slope_per_hour(points)
        shown = "-" if slope is None else ("%+.2f" % slope + ("" if error is None else " ± %.2f" % error))
        print("%-22s %16s per hour over %d cycle ends after %.0f minutes: %s" % (
            name, shown, len(points), warm_up, verdict(slope, error, MEMORY_LIMIT_MB_PER_HOUR)))
    print_day_target(ends)


def day_target(ends):
    """The day's target over the cycle ends: (rows, met). Each row is (figure, the first reading after
    the hour, the largest departure from it and its minute, met) for the tree, each process's private
    memory and the open descriptors; met is None without two readings after the hour."""
    settled = [e for e in ends if e[1] >= DAY_SETTLED_MINUTES]
    if len(settled) < 2:
        return [], None
    names = sorted({n for *_, p in ends for n in p})
    series = [("tree", "MB", [(m, t) for _, m, t, _ in settled])]
    series += [("%s private" % n, "MB", [(m, p[n][0]) for _, m, _, p in settled if n in p]) for n in names]
    series.append(("descriptors", "", [(m, sum(f for _, f in p.values())) for _, m, _, p in settled]))
    rows = []
    for name, unit, points in series:
        first = points[0][1]
        minute, departure = max(((m, v - first) for m, v in points[1:]), key=lambda x: abs(x[1]))
        ok = departure <= 0 if unit == "" else abs(departure) <= DAY_BAND_MB
        rows.append((name, unit, first, departure, minute, ok))
    return rows, all(row[-1] for row in rows)


def print_day_target(ends):
    rows, met = day_target(ends)
    print()
    if met is None:
        print("A day's target (every cycle end after %.0f minutes within %.0f MB of the first one after it, "
              "descriptors no more): not known (fewer than two cycle ends after %.0f minutes)" % (
                  DAY_SETTLED_MINUTES, DAY_BAND_MB, DAY_SETTLED_MINUTES))
        return
    settled = [e for e in ends if e[1] >= DAY_SETTLED_MINUTES]
    print("A day's target, over the %d cycle ends from %.1f to %.1f minutes, against the first of them:" % (
        len(settled), settled[0][1], settled[-1][1]))
    for name, unit, first, departure, minute, ok in rows:
        bound = "no more" if unit == "" else "within %.0f MB" % DAY_BAND_MB
        print("%-22s first %8.1f %-2s largest departure %+6.1f at %5.1f min   %s: %s" % (
            name, first, unit, departure, minute, bound, "met" if ok else "NOT met"))
    print("day target: %s" % ("met" if met else "NOT met"))


# --- the scripted user -------------------------------------------------------------------------------

# The actions in the order the report lists them, each with what its check saw when it succeeded.
ACTIONS = (
    ("circle", "her pose changed while the pointer circled over her (a hover reaction, or waking up)"),
    ("click", "her pose changed within 1.5 s of the click (the click reaction)"),
    ("drag", "the window moved %d px right" % DRAG),
    ("click after a drag", "her pose changed within 1.5 s of the first click after a drag"),
    ("drag back", "the window moved back to where it was"),
    ("chat open", "the window widened to %d x %d" % (WIDE, HEIGHT)),
    ("chat message", "the stand-in answered a POST /api/chat"),
    ("chat close", "the window narrowed to %d x %d" % (NARROW, HEIGHT)),
    ("settings open", "the settings window mapped"),
    ("setting flip", "\"alwaysOnTop\" flipped in settings.json and on the overlay window, click-through still off"),
    ("settings close", "the settings window unmapped"),
    ("focus start", "the timer pill turned to the focus colour"),
    ("focus stop", "the timer pill went back to its idle size and colour"),
    ("sleep", "her pose changed to the sleepy one after 5 minutes alone"),
)


def changed_share(a, b):
    """The share of pixels that differ clearly between two RGB crops of the same size."""
    if a is None or b is None or len(a) != len(b) or not a:
        return 1.0
    differ = sum(1 for i in range(0, len(a), 3) if abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2]) > 60)
    return differ / (len(a) // 3)


def indigo(r, g, b):
    return b > 170 and r < 140 and g < 140 and b - r > 60


def slate(r, g, b):
    # The bar's slate buttons over nothing (transparent reads black): #475569 at 80 %.
    return 35 <= r <= 95 and 45 <= g <= 105 and 60 <= b <= 125 and b > r


def rose(r, g, b):
    return r > 170 and g < 90 and 50 < b < 130


def checkbox_checked(grab, box):
    """A ticked checkbox is filled blue around its white tick; an empty one is white in a grey frame."""
    x, y = box
    pixels = [grab.pixel(x + dx, y + dy) for dy in range(-5, 6) for dx in range(-5, 6)]
    return sum(1 for r, _, b, _ in pixels if b > 180 and r < 120) >= 20


class Failed(Exception):
    """An action that did not do what it says; the message says what was seen."""


class User:
    def __init__(self, desktop, tovu, service, window, deadline):
        self.desktop, self.tovu, self.service, self.window = desktop, tovu, service, window
        self.deadline = deadline
        self.display = xgrab.Display(desktop.env["DISPLAY"])
        self.messages = 0
        self.tally = {name: [0, 0] for name, _ in ACTIONS}  # succeeded, failed

    def say(self, text):
        print("  [%s] %s" % (time.strftime("%H:%M:%S"), text), flush=True)

    def outcome(self, action, succeeded, detail=""):
        self.tally[action][0 if succeeded else 1] += 1
        if not succeeded:
            self.say("%s: FAILED (%s)" % (action, detail))
        elif detail:
            self.say("%s: %s" % (action, detail))

    def attempt(self, action, step, *args):
        """Runs one action; True when it did what it says. Failed and any other error count as failed;
        an action cut short by the end of the run is not counted."""
        try:
            detail = step(*args)
        except Failed as error:
            if self.time_left() <= 0:
                return False
            self.outcome(action, False, str(error))
            return False
        except Exception as error:  # a benchmark goes on: say what failed and take the next step
            self.outcome(action, False, "%s: %s" % (type(error).__name__, error))
            return False
        self.outcome(action, True, detail or "")
        return True

    def report(self):
        print("%-20s %9s %6s   %s" % ("action", "succeeded", "failed", "checked by"))
        for name, check in ACTIONS:
            done, failed = self.tally[name]
            print("%-20s %9d %6d   %s" % (name, done, failed, check))

    # --- the desktop ---

    def xdotool(self, *args):
        self.desktop.run(["xdotool", *[str(a) for a in args]])

    def time_left(self):
        return self.deadline - time.monotonic()

    def pause(self, seconds):
        """Sleeps, but never past the deadline; False when the time is up."""
        time.sleep(max(0.0, min(seconds, self.time_left())))
        return self.time_left() > 0

    def wait_for(self, check, timeout, interval=0.2):
        """The first true value of check() within timeout seconds, else None."""
        deadline = time.monotonic() + timeout
        while True:
            value = check()
            if value or time.monotonic() >= deadline:
                return value
            time.sleep(interval)

    def geometry(self, window=None):
        """The client window's place on the screen and its size (xwininfo's absolute corner: the client
        area's, where xdotool's getwindowgeometry adds the frame's offset once more)."""
        out = self.desktop.output(["xwininfo", "-id", window or self.window])
        values = {}
        for key, name in (("Absolute upper-left X", "X"), ("Absolute upper-left Y", "Y"), ("Width", "WIDTH"),
                          ("Height", "HEIGHT")):
            found = re.search(r"^\s*%s:\s*(-?\d+)" % key, out, re.M)
            if not found:
                raise Failed("xwininfo did not describe the window %s" % (window or self.window))
            values[name] = int(found.group(1))
        return values

    def at(self, x, y):
        """A point of the overlay on the screen."""
        g = self.geometry()
        return g["X"] + x, g["Y"] + y

    def click_at(self, window, x, y):
        g = self.geometry(window)
        self.xdotool("mousemove", g["X"] + x, g["Y"] + y)
        time.sleep(0.2)
        self.xdotool("click", 1)

    def click(self, x, y):
        self.click_at(self.window, x, y)

    def park(self):
        g = self.geometry()
        x = 0 if g["X"] > 10 else 1919
        self.xdotool("mousemove", x, 1079)

    def grab(self, window=None):
        found = self.display.grab(int(window or self.window, 16))
        if found is None:
            raise Failed("the window %s could not be read" % (window or self.window))
        return found

    def character(self):
        """The character region of the overlay as RGB bytes."""
        g = self.grab()
        left, top, right, bottom = CHARACTER_REGION
        out = bytearray()
        for y in range(top, min(bottom, g.height)):
            row = g.data[y * g.stride + 4 * left:y * g.stride + 4 * min(right, g.width)]
            for i in range(0, len(row), 4):
                out += bytes((row[i + 2], row[i + 1], row[i]))
        return bytes(out)

    def steady_character(self, timeout=6):
        """The character region once two grabs half a second apart nearly match (no reaction running)."""
        shot = self.character()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            time.sleep(0.5)
            later = self.character()
            if changed_share(shot, later) < POSE_CHANGE / 3:
                return later
            shot = later
        raise Failed("her pose did not settle within %d s" % timeout)

    def pose_changed_from(self, before, timeout):
        return self.wait_for(lambda: changed_share(before, self.character()) > POSE_CHANGE, timeout, 0.05)

    def bar(self):
        """The bottom bar's row: [(r, g, b)] for the character column."""
        g = self.grab()
        row = g.data[BAR_ROW * g.stride:BAR_ROW * g.stride + 4 * min(NARROW, g.width)]
        return [(row[i + 2], row[i + 1], row[i]) for i in range(0, len(row), 4)]

    def chat_button(self, bar=None):
        """The middle x of the bar's indigo chat button (the emoji splits its row in stretches); Failed
        unless there is exactly one, with the settings button's slate where it belongs beside it."""
        bar = bar or self.bar()
        stretches, start = [], None
        for x, pixel in enumerate(bar + [(0, 0, 0)]):
            if indigo(*pixel):
                start = x if start is None else start
            elif start is not None:
                if x - start >= 4:
                    stretches.append([start, x - 1])
                start = None
        buttons = []
        for first, last in stretches:
            if buttons and first - buttons[-1][0] <= BUTTON + 4:
                buttons[-1][1] = last
            else:
                buttons.append([first, last])
        if len(buttons) != 1:
            raise Failed("%d chat buttons in the bottom bar (indigo stretches %r)" % (len(buttons), stretches))
        middle = (buttons[0][0] + buttons[0][1]) // 2
        settings = middle + BUTTON_PITCH
        if settings + BUTTON // 2 >= len(bar) or not slate(*bar[settings - 10]):
            raise Failed("no slate settings button %d px right of the chat button at x=%d" % (BUTTON_PITCH, middle))
        return middle

    def bar_drawn(self):
        """True once the bottom bar with its chat button is drawn."""
        try:
            return self.chat_button() is not None
        except Failed:
            return False

    def rose_pixels(self, bar):
        return sum(1 for pixel in bar if rose(*pixel))

    # --- the actions ---

    def circle(self):
        # One grab, not a steady one: asleep, her effect pulses.
        before = self.character()
        g = self.geometry()
        cx, cy = g["X"] + CHARACTER_CENTRE[0], g["Y"] + CHARACTER_CENTRE[1]
        changed = False
        end = time.monotonic() + 20
        step = 0
        while time.monotonic() < end and self.time_left() > 0:
            angle = step * 0.35
            step += 1
            self.xdotool("mousemove", int(cx + 60 * math.cos(angle)), int(cy + 100 * math.sin(angle)))
            if not changed and step % 4 == 0:
                changed = changed_share(before, self.character()) > POSE_CHANGE
            time.sleep(0.05)
        if not changed:
            raise Failed("her pose stayed as it was over 20 s of circling")

    def click_her(self):
        before = self.steady_character()
        self.click(*CHARACTER_CENTRE)
        if not self.pose_changed_from(before, 1.5):
            raise Failed("her pose did not change")

    def drag(self, dx):
        """Presses on her, moves past the drag threshold, gives the shell a second to hand the move to the
        window manager, moves the rest of the way and lets go. Returns how far the window moved."""
        before = self.geometry()
        x, y = self.at(*CHARACTER_CENTRE)
        self.xdotool("mousemove", x, y)
        time.sleep(0.2)
        self.xdotool("mousedown", 1)
        try:
            time.sleep(0.2)
            self.xdotool("mousemove", x + (12 if dx > 0 else -12), y)
            time.sleep(1.0)
            for i in range(1, 11):
                self.xdotool("mousemove", x + dx * i // 10, y)
                time.sleep(0.05)
            time.sleep(0.5)
        finally:
            self.xdotool("mouseup", 1)
        time.sleep(1.0)
        after = self.geometry()
        moved = after["X"] - before["X"]
        if abs(moved - dx) > 4 or abs(after["Y"] - before["Y"]) > 4:
            raise Failed("the window moved by (%d, %d), not (%d, 0)" % (moved, after["Y"] - before["Y"], dx))
        return "moved %+d px" % moved

    def pointer(self):
        self.say("pointer: circling over her, three clicks, a drag and back")
        self.attempt("circle", self.circle)
        for _ in range(3):
            if self.time_left() <= 0:
                return
            self.attempt("click", self.click_her)
            self.pause(CLICK_REACTION_S)
        start = self.geometry()["X"]
        if self.time_left() <= 0 or not self.attempt("drag", self.drag, DRAG):
            return
        # The first press after a drag has been seen to go nowhere; this click tells, and re-arms.
        self.attempt("click after a drag", self.click_her)
        moved = self.geometry()["X"] - start
        if self.time_left() > 0 and self.attempt("drag back", self.drag, -moved):
            self.attempt("click after a drag", self.click_her)

    def open_chat(self):
        self.click(self.chat_button(), BAR_ROW)
        if not self.wait_for(lambda: self.geometry()["WIDTH"] == WIDE, 10):
            raise Failed("the window is %(WIDTH)d x %(HEIGHT)d" % self.geometry())
        if self.geometry()["HEIGHT"] != HEIGHT:
            raise Failed("the window is %(WIDTH)d x %(HEIGHT)d" % self.geometry())
        time.sleep(1.5)

    def send_message(self):
        self.messages += 1
        self.service.clear_requests()
        self.click(*CHAT_INPUT)
        time.sleep(0.3)
        self.xdotool("type", "--delay", "40", "soak message %d" % self.messages)
        self.xdotool("key", "Return")
        try:
            self.service.wait_for_request("POST", "/api/chat", timeout=20, status=200)
        except AssertionError as error:
            raise Failed(str(error)) from None

    def close_chat(self):
        self.click(self.chat_button(), BAR_ROW)
        if not self.wait_for(lambda: self.geometry()["WIDTH"] == NARROW, 10):
            raise Failed("the window is %(WIDTH)d x %(HEIGHT)d" % self.geometry())

    def chat(self):
        self.say("chat: open, two messages, close")
        if not self.attempt("chat open", self.open_chat):
            return
        for _ in range(2):
            if self.time_left() <= 0:
                break
            self.attempt("chat message", self.send_message)
            self.pause(4)
        self.attempt("chat close", self.close_chat)

    def settings_file(self):
        try:
            with open(os.path.join(self.desktop.data_folder, "settings.json")) as f:
                return json.load(f).get("settings", {})
        except (OSError, ValueError):
            return {}

    def overlay_setting(self, name):
        value = self.settings_file().get("overlay", {}).get(name)
        return value if isinstance(value, bool) else None

    def overlay_above(self):
        return "_NET_WM_STATE_ABOVE" in self.tovu.window_state(self.window)

    def settings_window(self):
        return (self.tovu.window_ids(SETTINGS_TITLE) or [None])[0]

    def open_settings(self):
        self.click(self.chat_button() + BUTTON_PITCH, BAR_ROW)
        if not self.wait_for(self.settings_window, 10):
            raise Failed("no mapped window %r" % SETTINGS_TITLE)
        time.sleep(2)

    def flip_always_on_top(self):
        window = self.settings_window()
        if window is None:
            raise Failed("the settings window is not mapped")
        before = self.overlay_setting("alwaysOnTop")
        if before is None:
            before = self.overlay_above()  # no settings.json yet: the default, as the window shows it
        where = self.geometry(window)
        overlay = self.geometry()
        x, y = where["X"] + ALWAYS_ON_TOP_BOX[0], where["Y"] + ALWAYS_ON_TOP_BOX[1]
        if overlay["X"] <= x < overlay["X"] + overlay["WIDTH"] and overlay["Y"] <= y < overlay["Y"] + overlay["HEIGHT"]:
            raise Failed("the overlay covers the checkbox at (%d, %d)" % (x, y))
        if checkbox_checked(self.grab(window), ALWAYS_ON_TOP_BOX) != before:
            raise Failed("the checkbox at %r does not show %s (not the General tab?)" % (ALWAYS_ON_TOP_BOX, before))
        self.click_at(window, *ALWAYS_ON_TOP_BOX)
        flipped = self.wait_for(lambda: self.overlay_setting("alwaysOnTop") is (not before)
                                and self.overlay_above() is (not before), 5)
        if self.overlay_setting("clickThrough"):
            # She would ignore the pointer for the rest of the run: switch it off again at once.
            self.click_at(window, *CLICK_THROUGH_BOX)
            undone = self.wait_for(lambda: self.overlay_setting("clickThrough") is False, 5)
            raise Failed("the click turned click-through on (%s)" % ("switched off again" if undone else "STILL ON"))
        if not flipped:
            raise Failed("alwaysOnTop is %s in settings.json, the overlay %s above" % (
                self.overlay_setting("alwaysOnTop"), "stays" if self.overlay_above() else "is not"))
        time.sleep(1)

    def close_settings(self):
        window = self.settings_window()
        if window is None:
            raise Failed("the settings window is not mapped")
        self.desktop.run(["wmctrl", "-i", "-c", window])
        if not self.wait_for(lambda: self.settings_window() is None, 10):
            raise Failed("the settings window is still mapped")

    def settings(self):
        self.say("settings: open, flip \"항상 위에 표시\" and back, close")
        if not self.attempt("settings open", self.open_settings):
            return
        for _ in range(2):
            if self.time_left() <= 0 or not self.attempt("setting flip", self.flip_always_on_top):
                break
        if self.settings_window() is not None:
            self.attempt("settings close", self.close_settings)

    def start_focus(self):
        bar = self.bar()
        idle_at = self.chat_button(bar)
        if self.rose_pixels(bar) >= 30:
            raise Failed("the pill shows the focus colour already")
        self.click(idle_at + START_OFFSET, BAR_ROW)
        if not self.wait_for(lambda: self.rose_pixels(self.bar()) >= 30, 10):
            raise Failed("the pill did not turn to the focus colour")
        return idle_at

    def stop_focus(self, idle_at):
        self.click(self.chat_button() + STOP_OFFSET, BAR_ROW)

        def stopped():
            bar = self.bar()
            try:
                return self.rose_pixels(bar) < 30 and self.chat_button(bar) == idle_at
            except Failed:
                return False
        if not self.wait_for(stopped, 10):
            bar = self.bar()
            raise Failed("the pill has %d rose pixels, the chat button is at x=%d (idle: %d)" % (
                self.rose_pixels(bar), self.chat_button(bar), idle_at))

    def focus(self):
        self.say("focus: start the timer, 20 s, stop")
        idle_at = []
        if not self.attempt("focus start", lambda: idle_at.append(self.start_focus())):
            return
        if self.pause(20):
            self.attempt("focus stop", self.stop_focus, idle_at[0])

    def sleep(self, seconds):
        seconds = min(seconds, self.time_left())
        self.say("sleep: pointer away for %.0f s (she falls asleep after 5 minutes)" % seconds)
        self.park()
        started = time.monotonic()
        time.sleep(min(3.0, seconds))
        awake = self.steady_character()
        if not self.pause(seconds - (time.monotonic() - started)):
            return
        if time.monotonic() - started < 300 + 15:
            self.say("sleep: not checked (the pause is shorter than 5 minutes)")
            return

        def asleep():
            if changed_share(awake, self.character()) <= POSE_CHANGE:
                raise Failed("her pose is still the awake one")
            time.sleep(1)
            if changed_share(awake, self.character()) <= POSE_CHANGE:
                raise Failed("her pose went back to the awake one")
        self.attempt("sleep", asleep)

    def cycle(self, sleep_seconds):
        for step in (self.pointer, self.chat, self.settings, self.focus):
            if self.time_left() <= 0:
                return
            try:
                step()
            except Exception as error:  # a benchmark goes on: say what failed and take the next step
                self.say("%s: failed (%s: %s)" % (step.__name__, type(error).__name__, error))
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
                if user.time_left() > 0:
                    sampler.sample(cycle_end=cycles)
                if tovu.process.poll() is not None:
                    raise RuntimeError("the program ended (code %s): %s" % (tovu.process.returncode, tovu.stderr()[-2000:]))
            sampler.stop()
            sampler.sample()
            elapsed = (time.monotonic() - started) / 60
    finally:
        if sampler and sampler.is_alive():
            sampler.stopping.set()
        if tovu:
            tovu.kill()
        desktop.close()

    samples = sampler.samples
    later = [s for s in samples if s[0] >= args.warm_up]
    print()
    print("Soak over %.1f minutes (%d cycles), %d samples, %d after %.0f minutes" % (
        elapsed, cycles, len(samples), len(later), args.warm_up))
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
    print_processes(sampler.by_process, args.warm_up)
    print_cycle_ends(sampler.cycle_ends, args.warm_up)
    if elapsed < 60:
        print("(a run shorter than an hour: the slopes extrapolate %.0f minutes)" % max(0.0, elapsed - args.warm_up))
    if elapsed < DAY_MINUTES:
        print("(the day's target is read over a run of %.0f minutes; this one ran %.0f)" % (DAY_MINUTES, elapsed))
    print()
    print("The scripted user's actions (a failed one says why in the log above):")
    user.report()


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
