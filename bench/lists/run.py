#!/usr/bin/env python3
"""A long conversation and a long alarm list, beside short ones: what opening each costs.

The program is started signed in (as the soak starts it) once per case, with a stored conversation or
alarm list of the case's size, and then the view is opened several times over:

  chat      the chat panel opened with the bar's chat button (and closed again between openings), with
            chat.json holding 2 short turns (the reference) or 100 turns of 8,000 characters (the
            longest conversation the store keeps);
  alarms    the settings window's Alarms tab chosen (and General chosen again between openings), with
            2 alarms (the reference) or 1,000.

Each opening is measured from the click until the program is quiet again (its processes, together,
used less than 3 % of a core over each of two half seconds running): the CPU time its processes used
in between (user and system, the web and UI processes together; it does not move with other load on
the machine as wall time does) and the wall time up to the first quiet half second. The figure is the
median over the openings; the target is the long case within twice the short one, for each view.

    bench/lists/run.py [--build-dir build] [--openings 5]
"""

import argparse
import datetime
import json
import os
import sys
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


# The soak's scripted user opens the chat and the settings window as a user does.
sys.path.insert(0, os.path.join(ROOT, "bench", "soak"))
import run as soak  # noqa: E402

startup = soak.startup
harness = soak.harness

TARGET_RATIO = 2.0
QUIET_SHARE = 0.03  # of one core, over each half second
QUIET_STEP_S = 0.5
QUIET_STEPS = 2
LONGEST_WAIT_S = 60
ALARMS_TAB = (90, 194)  # the settings window's fourth tab, "Alarms"
GENERAL_TAB = (90, 74)  # its first


def conversation(turns, size):
    start = datetime.datetime(2026, 1, 1)
    messages = []
    for i in range(turns):
        text = ("%d번째 말: " % (i + 1)) + "가나다라마바사 아자차카 타파하 " * (size // 19 + 1)
        messages.append({"id": str(uuid.uuid4()), "role": "user" if i % 2 == 0 else "assistant",
                         "content": text[:size],
                         "createdAt": (start + datetime.timedelta(seconds=i)).isoformat(timespec="milliseconds") + "Z"})
    return {"messages": messages}


def alarm_list(count):
    today = datetime.date.today().isoformat()
    alarms = []
    for i in range(count):
        alarms.append({"id": str(uuid.uuid4()), "time": "%02d:%02d" % (i // 60 % 24, i % 60),
                       "message": "알람 %d번" % (i + 1), "repeat": "daily", "enabled": True, "lastFiredOn": today})
    return {"alarms": alarms}


CASES = (
    # view, label, file, content
    ("chat", "2 short turns", "chat.json", lambda: conversation(2, 40)),
    ("chat", "100 turns of 8,000 characters", "chat.json", lambda: conversation(100, 8000)),
    ("alarms", "2 alarms", "alarms.json", lambda: alarm_list(2)),
    ("alarms", "1,000 alarms", "alarms.json", lambda: alarm_list(1000)),
)


def quiet_after(root, started_cpu, started_at):
    """Waits until the tree is quiet; (CPU seconds since started_cpu, wall seconds to the quiet)."""
    deadline = time.monotonic() + LONGEST_WAIT_S
    quiet, quiet_since = 0, None
    last = startup.cpu_seconds(startup.process_tree(root))
    while time.monotonic() < deadline:
        step_start = time.monotonic()
        time.sleep(QUIET_STEP_S)
        now = startup.cpu_seconds(startup.process_tree(root))
        if (now - last) / (time.monotonic() - step_start) < QUIET_SHARE:
            if quiet == 0:
                quiet_since = step_start
            quiet += 1
            if quiet >= QUIET_STEPS:
                return now - started_cpu, quiet_since - started_at
        else:
            quiet = 0
        last = now
    raise soak.Failed("still busy %d s after the click" % LONGEST_WAIT_S)


def measure(user, tovu, click):
    quiet_after(tovu.process.pid, 0, 0)
    cpu = startup.cpu_seconds(startup.process_tree(tovu.process.pid))
    at = time.monotonic()
    click()
    return quiet_after(tovu.process.pid, cpu, at)


def run_case(build, view, content_file, content, openings):
    desktop = harness.Desktop()
    tovu = None
    try:
        with soak.SignedIn(build, credits=100000, reply_delay_ms=0) as signed_in:
            signed_in.write_auth(desktop.data_folder)
            with open(os.path.join(desktop.data_folder, content_file), "w", encoding="utf-8") as f:
                json.dump(content, f, ensure_ascii=False)
            env = {k: v for k, v in desktop.env.items() if k != "WEBKIT_DISABLE_COMPOSITING_MODE"}
            desktop.run(["xdotool", "mousemove", "0", "1079"])
            tovu = harness.Tovu(soak._EnvDesktop(desktop, env))
            tovu.wait_for_line(soak.READY_LINE, timeout=120)
            window = desktop.wait_until(lambda: (tovu.window_ids(soak.OVERLAY_TITLE) or [None])[0], 30, "the overlay")
            user = soak.User(desktop, tovu, signed_in.stand_in, window, time.monotonic() + 3600)
            desktop.wait_until(user.bar_drawn, 60, "the bottom bar")
            figures = []
            if view == "chat":
                button = user.chat_button()
                for _ in range(openings):
                    figures.append(measure(user, tovu, lambda: user.click(button, soak.BAR_ROW)))
                    if not user.wait_for(lambda: user.geometry()["WIDTH"] == soak.WIDE, 10):
                        raise soak.Failed("the chat did not open")
                    user.close_chat()
            else:
                user.open_settings()
                settings = user.settings_window()
                for _ in range(openings):
                    figures.append(measure(user, tovu, lambda: user.click_at(settings, *ALARMS_TAB)))
                    user.click_at(settings, *GENERAL_TAB)
            if tovu.process.poll() is not None:
                raise RuntimeError("the program ended (code %s)" % tovu.process.returncode)
            return figures
    finally:
        if tovu:
            tovu.kill()
        desktop.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build"))
    parser.add_argument("--openings", type=int, default=5)
    args = parser.parse_args()
    sys.stdout.reconfigure(line_buffering=True)
    build = os.path.abspath(args.build_dir)
    harness.PROGRAM = os.path.join(build, "tovu")
    if not os.path.exists(harness.PROGRAM):
        sys.exit("not built: %s" % harness.PROGRAM)
    print("Opening a long list beside a short one (%d openings each; load %s)" % (
        args.openings, open("/proc/loadavg").read().strip()))
    results = {}
    for view, label, name, make in CASES:
        figures = run_case(build, view, name, make(), args.openings)
        cpu = startup.median([f[0] for f in figures])
        wall = startup.median([f[1] for f in figures])
        results.setdefault(view, []).append((label, cpu, wall))
        print("%-7s %-32s CPU %6.3f s   to quiet %6.2f s   (CPU of each: %s)" % (
            view, label, cpu, wall, " ".join("%.3f" % f[0] for f in figures)))
    status = 0
    for view, ((short, short_cpu, short_wall), (long, long_cpu, long_wall)) in results.items():
        ratio = long_cpu / short_cpu if short_cpu > 0 else float("inf")
        met = ratio <= TARGET_RATIO
        status |= not met
        print("%-7s %s against %s: CPU %.2fx, to quiet %.2fx (target CPU <= %.1fx): %s" % (
            view, long, short, ratio, long_wall / short_wall if short_wall > 0 else float("inf"), TARGET_RATIO,
            "met" if met else "NOT met"))
    return status


if __name__ == "__main__":
    sys.exit(main())
