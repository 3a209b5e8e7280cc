"""A screenshot of one window as the tests read it: 8-bit RGB, grabbed straight from the X server.
Without a compositor, transparent parts read black. A colour test takes the pixel's (r, g, b)."""

import os
import re
import tempfile

from xgrab import Display


class Shot:
    def __init__(self, desktop, window_id):
        display = Display(desktop.env["DISPLAY"])
        try:
            grab = display.grab(int(window_id, 16))
        finally:
            display.close()
        if grab is None:
            raise RuntimeError("window %s could not be grabbed (not mapped, or gone)" % window_id)
        self.grab = grab
        self.width, self.height = grab.width, grab.height
        # R, G, B a pixel, row after row, with no padding.
        self.pixels = grab.rgb()

    def rgb(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def brightness(self, x, y):
        i = (y * self.width + x) * 3
        return sum(self.pixels[i:i + 3]) / 3

    def points(self, box, step=2):
        """Every `step`-th pixel of the rectangle (left, top, right, bottom), cut to the window."""
        left, top, right, bottom = box
        return [(x, y) for y in range(top, min(bottom, self.height), step)
                for x in range(left, min(right, self.width), step)]

    def share(self, box, test, step=2):
        """The share of the rectangle's pixels (every `step`-th) whose colour passes `test`."""
        points = self.points(box, step)
        return sum(1 for x, y in points if test(*self.rgb(x, y))) / max(1, len(points))

    def lit(self, left, top, right, bottom, threshold=40):
        """The share of the rectangle's pixels (every other one) brighter than `threshold`."""
        return self.share((left, top, right, bottom), lambda r, g, b: (r + g + b) / 3 > threshold)

    def where(self, box, test, step=1):
        """The pixels of the rectangle whose colour passes `test`."""
        return [(x, y) for x, y in self.points(box, step) if test(*self.rgb(x, y))]

    def bounds(self, test, box=None):
        """The bounding box (left, top, right, bottom) of the pixels whose colour passes `test`, in
        `box` or the whole window, and how many they are; with none, the box is empty."""
        found = self.where(box or (0, 0, self.width, self.height), test)
        if not found:
            return (self.width, self.height, 0, 0), 0
        xs, ys = [x for x, _ in found], [y for _, y in found]
        return (min(xs), min(ys), max(xs) + 1, max(ys) + 1), len(found)

    def crop(self, box):
        """The rectangle's pixels, as `pixels` holds them."""
        left, top, right, bottom = box
        return b"".join(self.pixels[(y * self.width + left) * 3:(y * self.width + right) * 3]
                        for y in range(top, bottom))

    def keep(self, what):
        """Saves the shot as a PNG outside the test's desktop (which is removed after the test) for a
        failure message, and returns its path."""
        name = re.sub(r"[^A-Za-z0-9]+", "-", what).strip("-")[:40]
        path = os.path.join(tempfile.gettempdir(), "tovu-%s.png" % name)
        self.grab.save_png(path)
        return path


def different(a, b, tolerance=24):
    """The share of pixels that differ by more than `tolerance` in a channel between two crops of the
    same box (a translucent background may come out a shade apart in two starts)."""
    count = len(a) // 3
    changed = sum(1 for i in range(0, len(a), 3)
                  if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > tolerance)
    return changed / max(1, count)


def wait_for_shot(desktop, window, check, timeout, what):
    """Grabs the window until `check(shot)` holds and returns that shot; on time out, fails with the
    last grab kept as a PNG."""
    seen = []

    def attempt():
        seen[:] = [Shot(desktop, window)]
        return seen[0] if check(seen[0]) else None
    try:
        return desktop.wait_until(attempt, timeout, what)
    except AssertionError:
        kept = seen[0].keep(what) if seen else "none"
        raise AssertionError("timed out waiting for %s (last grab kept at %s)" % (what, kept)) from None
