#!/usr/bin/env python3
"""Makes the README's screenshots from the real program: the built `build/tovu` runs on a virtual
desktop (Xvfb, openbox, a private session bus), signed in against the local web-service stand-in, and
each picture is a grab of one of its windows, written to docs/screenshots/.

    cmake --build build && python3 scripts/screenshots.py

There is no compositor on the virtual desktop; the overlay's see-through pixels are laid over a plain
desktop colour, so the picture shows her as she stands on a desktop.
"""

import datetime
import json
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import Desktop, Tovu  # noqa: E402
from stand_in import StandIn, write_auth_file  # noqa: E402
from shot import Shot  # noqa: E402
from test_chat import LIST, navy, white  # noqa: E402
from test_tray import SETTINGS, TrayMenu, Watcher  # noqa: E402

OUT = os.path.join(ROOT, "docs", "screenshots")
DESKTOP_COLOUR = "#dfe6ee"
READY = "[webview:info] overlay ready"
# The overlay's place and the settings window's, apart so that neither grab shows the other.
OVERLAY_PLACE = (80, 80)
SETTINGS_PLACE = (900, 200)
# The overlay's round chat button in its bottom bar.
CHAT_BUTTON = (191, 572)
# The first quick prompt ("오늘 할 일 정리") under the docked chat panel's message list.
FIRST_CHIP = (412, 531)
# Where her effect picture stands, right of her head.
EFFECT = (245, 150, 360, 235)
# Inside the greeting's bubble, above her head.
GREETING = (110, 105, 250, 125)
# The settings window's tab column: the n-th tab's middle.
TAB_X, FIRST_TAB_Y, TAB_STEP = 88, 74, 40


def configured_base_url():
    """The web-service address the build was configured with, for the stand-in to listen on."""
    cache = os.path.join(ROOT, "build", "CMakeCache.txt")
    with open(cache) as f:
        found = re.search(r"^TOVU_WEB_BASE_URL:[A-Z]*=(.*)$", f.read(), re.M)
    return found.group(1).strip() if found else "http://127.0.0.1:18790"


def effect_whole(shot):
    """Her effect picture (a heart, say) is absent or at its full strength, not halfway through its
    pulse."""
    brightest = max(max(shot.rgb(x, y)) for x, y in shot.points(EFFECT, 1))
    return brightest < 40 or brightest > 200


def over_desktop(grab):
    """The overlay's pixels laid over the plain desktop colour, as a compositor would show them: the
    window holds its colours premultiplied by their alpha."""
    desktop = [int(DESKTOP_COLOUR[i:i + 2], 16) for i in (1, 3, 5)]
    out = bytearray(3 * grab.width * grab.height)
    at = 0
    for y in range(grab.height):
        row = grab.data[y * grab.stride:y * grab.stride + 4 * grab.width]
        for i in range(0, len(row), 4):
            rest = 255 - row[i + 3]
            for channel, source in enumerate((2, 1, 0)):
                out[at + channel] = min(255, row[i + source] + (rest * desktop[channel] + 127) // 255)
            at += 3
    return bytes(out)


def grab(desktop, window_id, name, on_desktop=False, shows=None, timeout=0):
    """Writes a grab of the window to docs/screenshots/<name>.png, laid over the desktop colour when
    `on_desktop`. With `shows` (what, test), grabs again until a grab passes the test, for at most
    `timeout` seconds; returns False if none did."""
    path = os.path.join(OUT, name + ".png")
    deadline = time.monotonic() + timeout
    while True:
        shot = Shot(desktop, window_id)
        if shows is None or shows[1](shot):
            break
        if time.monotonic() > deadline:
            print("no grab of %s showed %s within %ss" % (name, shows[0], timeout))
            return False
        time.sleep(0.1)
    pixels = over_desktop(shot.grab) if on_desktop else shot.pixels
    # No time stamps in the file, so an unchanged picture makes no change in the repository.
    subprocess.run(["convert", "-size", "%dx%d" % (shot.width, shot.height), "-depth", "8", "rgb:-", "-strip",
                    "-define", "png:exclude-chunks=date,time", path], input=pixels, check=True)
    print("wrote", os.path.relpath(path, ROOT))
    return True


def xdotool(desktop, *args):
    done = desktop.run(["xdotool", *[str(a) for a in args]])
    if done.returncode != 0:
        raise SystemExit("xdotool %s failed: %s" % (" ".join(map(str, args)), done.stderr))


def main():
    os.makedirs(OUT, exist_ok=True)
    os.environ["TOVU_WEB_BASE_URL"] = configured_base_url()
    desktop = Desktop()
    service = StandIn(credits=1234)
    service.start()
    tovu = None
    try:
        data = desktop.data_folder
        os.makedirs(data, mode=0o700, exist_ok=True)
        now = datetime.datetime.now()
        with open(os.path.join(data, "settings.json"), "w") as f:
            json.dump({"settings": {"overlay": {"x": OVERLAY_PLACE[0], "y": OVERLAY_PLACE[1]}}}, f)
        with open(os.path.join(data, "alarms.json"), "w") as f:
            json.dump({"alarms": [
                {"id": "a1", "time": "09:30", "message": "스탠드업 회의", "repeat": "weekly",
                 "weekdays": [1, 2, 3, 4, 5], "enabled": True},
                {"id": "a2", "time": "12:30", "message": "점심", "repeat": "daily", "enabled": True},
                {"id": "a3", "time": "18:00", "message": "", "repeat": "date",
                 "date": (now + datetime.timedelta(days=3)).strftime("%Y-%m-%d"), "enabled": False},
            ]}, f)
        write_auth_file(data, service.sign_in())

        watcher = Watcher(desktop)
        if watcher.next_line("start") != "ready":
            raise SystemExit("the tray watcher did not start")
        # The greeting, with its bubble, and her picture drawn: the greeting lasts 2.5 s from the page's
        # start, and on a busy machine her first frames may come later; then the program starts again.
        for attempt in range(3):
            if tovu:
                tovu.kill()
            tovu = Tovu(desktop)
            tovu.wait_for_line(READY, timeout=60)
            _, bus_name, item_path = watcher.next_line("item from the program").split(" ")
            overlay = desktop.wait_until(lambda: tovu.window_ids("Tovu"), 20, "the overlay window")[0]
            greeting = ("her and the greeting",
                        lambda g: g.lit(140, 250, 220, 500) > 0.5 and g.lit(*GREETING) > 0.6 and effect_whole(g))
            if grab(desktop, overlay, "overlay", on_desktop=True, shows=greeting, timeout=10):
                break
        else:
            raise SystemExit("the greeting was never seen with her drawn")
        menu = TrayMenu(desktop, bus_name, item_path)

        # The settings window on its alarm list.
        menu.click(SETTINGS)
        settings = desktop.wait_until(lambda: tovu.window_ids("Tovu Settings"), 10, "the settings window")[0]
        desktop.run(["wmctrl", "-i", "-r", settings, "-e", "0,%d,%d,-1,-1" % SETTINGS_PLACE])
        time.sleep(2)
        xdotool(desktop, "mousemove", "--window", int(settings, 16), TAB_X, FIRST_TAB_Y + TAB_STEP * 3, "click", 1)
        xdotool(desktop, "mousemove", 0, 0)
        time.sleep(1)
        grab(desktop, settings, "settings")

        # The chat docked beside her, with a quick prompt asked and answered by the stand-in: the reply
        # in the list and in her bubble.
        geometry = tovu.geometry(overlay)
        xdotool(desktop, "mousemove", geometry["X"] + CHAT_BUTTON[0], geometry["Y"] + CHAT_BUTTON[1], "click", 1)
        desktop.wait_until(lambda: tovu.geometry(overlay)["WIDTH"] > 360, 10, "the chat panel to dock")
        time.sleep(1)
        xdotool(desktop, "mousemove", geometry["X"] + FIRST_CHIP[0], geometry["Y"] + FIRST_CHIP[1], "click", 1)
        service.wait_for_request("POST", "/api/chat", status=200)
        desktop.wait_until(lambda: (lambda s: s.where(LIST, navy) and s.where(LIST, white))(Shot(desktop, overlay)),
                           10, "the prompt and the reply in the list")
        xdotool(desktop, "mousemove", 0, 0)
        time.sleep(1)
        if not grab(desktop, overlay, "chat", on_desktop=True, shows=("her effect whole", effect_whole), timeout=5):
            raise SystemExit("her effect was never grabbed whole")
    finally:
        if tovu:
            tovu.kill()
        service.stop()
        desktop.close()


if __name__ == "__main__":
    main()
