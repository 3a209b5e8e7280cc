"""The notification-area icon and its menu, driven as a tray host drives them: the item registers with a
stand-in StatusNotifierWatcher on the private session bus, and the test reads and clicks the menu the
item exports (com.canonical.dbusmenu) while it watches the windows as a user would."""

import os
import queue
import re
import struct
import subprocess
import threading
import time
import unittest

from harness import ROOT, DesktopTestCase

FAKE_WATCHER = os.environ.get("TOVU_FAKE_WATCHER",
                              os.path.join(ROOT, "build", "tests", "e2e", "fake_watcher", "tovu_fake_watcher"))
ITEM_INTERFACE = "org.kde.StatusNotifierItem"
TOGGLE, SETTINGS, QUIT = "캐릭터 표시/숨기기", "설정...", "Tovu 종료"
GAVE_UP = "tray: no notification-area host took the icon after 6 registrations"


class Watcher:
    """The stand-in watcher, with the lines it prints ("ready", "item <bus name> <path>")."""

    def __init__(self, desktop, *args):
        self.process = subprocess.Popen([FAKE_WATCHER, *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        env=desktop.env, text=True)
        desktop.processes.append(self.process)  # ended with the desktop
        self._lines = queue.Queue()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def close(self):
        """After the desktop has ended the watcher."""
        self._reader.join(timeout=5)
        self.process.stdout.close()

    def _read(self):
        for line in self.process.stdout:
            self._lines.put(line.rstrip("\n"))

    def next_line(self, what, timeout=30):
        """The next line; `what` may be a function that gives the text (called only on failure)."""
        try:
            return self._lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError("the watcher reported no " + (what() if callable(what) else what)) from None

    def lines_so_far(self):
        lines = []
        while not self._lines.empty():
            lines.append(self._lines.get())
        return lines


class TrayMenu:
    """The item's exported menu, as a host sees it."""

    def __init__(self, desktop, bus_name, item_path):
        self.desktop = desktop
        self.bus_name = bus_name
        self.item_path = item_path
        self.path = re.search(r"objectpath '([^']+)'", self.call(item_path, "org.freedesktop.DBus.Properties.Get",
                                                                 ITEM_INTERFACE, "Menu")).group(1)

    def call(self, path, method, *args):
        done = self.desktop.run(["gdbus", "call", "--session", "-d", self.bus_name, "-o", path, "-m", method, "--",
                                 *args])
        if done.returncode != 0:
            raise AssertionError("%s failed: %s" % (method, done.stderr.strip()))
        return done.stdout

    def item_property(self, name):
        out = self.call(self.item_path, "org.freedesktop.DBus.Properties.Get", ITEM_INTERFACE, name)
        return re.fullmatch(r"\(<'(.*)'>,\)", out.strip()).group(1)

    def layout(self):
        """The top-level entries in order: (id, {property: value text}, children text)."""
        out = self.call(self.path, "com.canonical.dbusmenu.GetLayout", "0", "-1", "@as []")
        entries = []
        for entry_id, props, children in re.findall(r"<\((\d+), \{(.*?)\}, (@av \[\]|\[.*?\])\)>", out):
            properties = dict(re.findall(r"'([\w-]+)': <(.*?)>(?=, '|$)", props))
            entries.append((int(entry_id), properties, children))
        return entries

    def labels(self):
        return [props.get("label", "").strip("'") for _, props, _ in self.layout()]

    def click(self, label):
        ids = {props.get("label", "").strip("'"): entry_id for entry_id, props, _ in self.layout()}
        self.call(self.path, "com.canonical.dbusmenu.Event", str(ids[label]), "clicked", "<0>",
                  str(int(time.time()) & 0xFFFFFFFF))


def png_header(path):
    """(width, height, bit depth, colour type) from a PNG file's header."""
    with open(path, "rb") as f:
        head = f.read(29)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(path + " is not a PNG file")
    return struct.unpack(">IIBB", head[16:26])


class TrayTestCase(DesktopTestCase):
    def start_watcher(self, *args):
        watcher = Watcher(self.desktop, *args)
        self.addCleanup(watcher.close)  # cleanups run after tearDown has closed the desktop
        self.assertEqual(watcher.next_line("start"), "ready")
        return watcher

    def start_with_tray(self):
        watcher = self.start_watcher()
        tovu = self.start()
        # A registration that goes unanswered is made again within half a minute; the windows come first.
        line = watcher.next_line(lambda: "item from the program (stderr: %s)" % tovu.stderr(), timeout=60)
        kind, bus_name, item_path = line.split(" ")
        self.assertEqual(kind, "item")
        self.overlay = self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 20, "the overlay window")[0]
        return tovu, TrayMenu(self.desktop, bus_name, item_path)

    def at(self, tovu, x, y):
        """The overlay's geometry when its outer position is (x, y)."""
        geometry = tovu.geometry(self.overlay)
        return geometry if (geometry["X"], geometry["Y"]) == (x, y) else None

    def active_window(self):
        out = self.desktop.output(["xprop", "-root", "_NET_ACTIVE_WINDOW"])
        found = re.search(r"window id # (0x[0-9a-f]+)", out)
        return int(found.group(1), 16) if found else None

    def wait_active(self, window_id, what):
        self.desktop.wait_until(lambda: self.active_window() == int(window_id, 16), 10, what)


class TrayMenuAsAHostSeesIt(TrayTestCase):
    def test_three_plain_items_in_order_and_the_icon(self):
        tovu, menu = self.start_with_tray()
        entries = menu.layout()
        self.assertEqual(menu.labels(), [TOGGLE, SETTINGS, QUIT])
        for _, props, children in entries:
            # Enabled and visible (the defaults when absent), no accelerator, no check mark, no separator,
            # no submenu.
            self.assertNotIn(props.get("enabled"), ("false",), props)
            self.assertNotIn(props.get("visible"), ("false",), props)
            for absent in ("shortcut", "toggle-type", "toggle-state", "type", "children-display"):
                self.assertNotIn(absent, props)
            self.assertEqual(children, "@av []")

        self.assertEqual(menu.item_property("Id"), "tovu-tray")
        # The item answers neither a left click (Activate) nor a right click (ContextMenu) itself, so a
        # host opens the exported menu on both.
        introspection = menu.call(menu.item_path, "org.freedesktop.DBus.Introspectable.Introspect")
        self.assertNotIn('name="Activate"', introspection)
        self.assertNotIn('name="ContextMenu"', introspection)

        # The image the host draws: the default window icon, 32 by 32 RGBA (colour type 6, 8 bits).
        icon = os.path.join(menu.item_property("IconThemePath"), menu.item_property("IconName") + ".png")
        self.assertEqual(png_header(icon), (32, 32, 8, 6))
        self.assertIsNone(tovu.process.poll())


class TrayMenuItems(TrayTestCase):
    def test_toggle_hides_the_overlay_and_shows_it_where_it_was(self):
        tovu, menu = self.start_with_tray()
        self.desktop.run(["wmctrl", "-i", "-r", self.overlay, "-e", "0,100,150,-1,-1"])
        placed = self.desktop.wait_until(lambda: self.at(tovu, 100, 150), 10, "the overlay to move")

        menu.click(TOGGLE)
        self.desktop.wait_until(lambda: not tovu.window_ids("Tovu"), 10, "the overlay to hide")
        self.assertTrue(tovu.all_window_ids("Tovu"), "the overlay window was destroyed")

        menu.click(TOGGLE)
        self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 10, "the overlay to show again")
        self.wait_active(self.overlay, "the shown overlay to get the focus")
        self.assertEqual(tovu.geometry(self.overlay), placed)

        # Hidden by its own close request (Alt+F4), one toggle brings it back, in the same place.
        self.desktop.run(["wmctrl", "-i", "-c", self.overlay])
        self.desktop.wait_until(lambda: not tovu.window_ids("Tovu"), 10, "the overlay to hide on a close request")
        menu.click(TOGGLE)
        self.desktop.wait_until(lambda: tovu.window_ids("Tovu"), 10, "the overlay to show after a close request")
        self.wait_active(self.overlay, "the overlay to get the focus after a close request")
        self.assertEqual(tovu.geometry(self.overlay), placed)

    def test_settings_shows_and_focuses_the_settings_window_and_never_hides_it(self):
        tovu, menu = self.start_with_tray()
        self.assertEqual(tovu.window_ids("Tovu Settings"), [])

        menu.click(SETTINGS)
        settings = self.desktop.wait_until(lambda: tovu.window_ids("Tovu Settings"), 10, "the settings window")[0]
        self.wait_active(settings, "the settings window to get the focus")

        # Chosen again while it is shown but another window has the focus: it only gets the focus back.
        self.desktop.run(["wmctrl", "-i", "-a", self.overlay])
        self.wait_active(self.overlay, "the overlay to take the focus")
        menu.click(SETTINGS)
        self.wait_active(settings, "the shown settings window to get the focus again")
        self.assertEqual(tovu.window_ids("Tovu Settings"), [settings])
        self.assertEqual(tovu.window_ids("Tovu"), [self.overlay], "the settings item touched the overlay")

    def test_quit_ends_the_program_with_code_0_while_both_windows_are_hidden(self):
        tovu, menu = self.start_with_tray()
        menu.click(SETTINGS)
        settings = self.desktop.wait_until(lambda: tovu.window_ids("Tovu Settings"), 10, "the settings window")[0]
        for window in (settings, self.overlay):
            self.desktop.run(["wmctrl", "-i", "-c", window])
        self.desktop.wait_until(lambda: not tovu.window_ids("Tovu") and not tovu.window_ids("Tovu Settings"), 10,
                                "both windows to hide")
        self.assertIsNone(tovu.process.poll(), "the program ended when its windows were hidden")

        menu.click(QUIT)
        self.assertEqual(tovu.wait_exit(15), 0, tovu.stderr())
        self.assertNotIn("Failed", tovu.stderr())
        # The icon's private folder goes with the program.
        runtime = self.desktop.env["XDG_RUNTIME_DIR"]
        self.assertEqual([n for n in os.listdir(runtime) if n.startswith("tovu-tray-")], [])


class TrayRegistration(TrayTestCase):
    """The host's watcher answers late or never: the program registers again by itself, a bounded
    number of times, with the same watcher running throughout."""

    def test_a_host_that_leaves_the_first_registration_unanswered_takes_the_next(self):
        watcher = self.start_watcher("--ignore", "1")
        tovu = self.start()
        kind, bus_name, item_path = watcher.next_line("first registration", timeout=60).split(" ")
        self.assertEqual(kind, "ignored")
        again = watcher.next_line(lambda: "registration after the unanswered one (stderr: %s)" % tovu.stderr(),
                                  timeout=30)
        self.assertEqual(again, "item %s %s" % (bus_name, item_path))

        # The host now works the icon's menu as usual, down to the quit item.
        menu = TrayMenu(self.desktop, bus_name, item_path)
        self.assertEqual(menu.labels(), [TOGGLE, SETTINGS, QUIT])
        self.assertIsNone(watcher.process.poll(), "the watcher ended")
        self.assertNotIn("tray:", tovu.stderr())
        menu.click(QUIT)
        self.assertEqual(tovu.wait_exit(15), 0, tovu.stderr())

    def wait_until_given_up(self, tovu, watcher=None):
        """Every line the watcher printed by the time the program said it gave up, and 12 s more (longer
        than the longest wait between two registrations)."""
        seen = []
        deadline = time.monotonic() + 90
        while GAVE_UP not in tovu.stderr():
            if time.monotonic() > deadline:
                self.fail("no %r; the watcher saw %r; stderr: %s" % (GAVE_UP, seen, tovu.stderr()))
            if watcher:
                seen += watcher.lines_so_far()
            time.sleep(0.2)
        time.sleep(12)
        return seen + (watcher.lines_so_far() if watcher else [])

    def test_when_no_host_ever_takes_the_icon_it_registers_six_times_and_says_so_once(self):
        watcher = self.start_watcher("--ignore", "all")
        tovu = self.start()
        seen = self.wait_until_given_up(tovu, watcher)
        # The library's own registration and the program's five more; the library's may be the one that
        # never arrives (the fault these retries are for), so five is the least.
        self.assertIn(len(seen), (5, 6), seen)
        self.assertEqual(len(set(seen)), 1, seen)  # one item, registered again and again
        self.assertRegex(seen[0], r"^ignored :[\d.]+ /\S+$")
        self.assertEqual(tovu.stderr().count(GAVE_UP + "\n"), 1, tovu.stderr())
        self.assertEqual(tovu.stderr().count("tray:"), 1, tovu.stderr())
        self.assertIsNone(tovu.process.poll(), "the program ended")

    def test_without_a_watcher_on_the_bus_it_says_so_once(self):
        tovu = self.start()
        self.wait_until_given_up(tovu)
        self.assertEqual(tovu.stderr().count("tray:"), 1, tovu.stderr())
        self.assertIsNone(tovu.process.poll(), "the program ended")


class TrayIconFailure(DesktopTestCase):
    def test_a_failing_icon_ends_the_start_up_with_code_101_after_the_windows_were_made(self):
        # The icon's image is written under the runtime folder: a regular file in its place makes that
        # write fail.
        runtime = os.path.join(self.desktop.home, "runtime-is-a-file")
        open(runtime, "w").close()
        # Every top-level window made on the display, as the X server reports its creation.
        events_path = os.path.join(self.desktop.home, "root-events.txt")
        with open(events_path, "w") as events:
            xev = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], stdout=events,
                                   stderr=subprocess.DEVNULL, env=self.desktop.env)
        self.desktop.processes.append(xev)
        time.sleep(0.5)  # xev selects the root window's events before the program starts

        tovu = self.start({"XDG_RUNTIME_DIR": runtime})
        self.assertEqual(tovu.wait_exit(30), 101)
        self.assertEqual(tovu.stderr().splitlines()[-1], "Failed to setup app: cannot make a folder for the tray icon")

        time.sleep(0.3)
        xev.terminate()
        xev.wait(timeout=5)
        with open(events_path) as f:
            created = re.findall(r"CreateNotify event.*?\n.*?width (\d+), height (\d+)", f.read())
        sizes = {(int(w), int(h)) for w, h in created}
        self.assertIn((360, 600), sizes, "the overlay window was not made before the tray")
        self.assertIn((920, 660), sizes, "the settings window was not made before the tray")


if __name__ == "__main__":
    unittest.main()
