#!/usr/bin/env python3
"""Checks of a built character kit: files, formats, the blink, the figure's placement, stray pixels.

    check_kit.py --kit build/kit --source assets/characters/tovu/v1
"""

from __future__ import annotations

import argparse
import json
import os
import re
import sys
import unittest
from concurrent.futures import ProcessPoolExecutor
from html.parser import HTMLParser

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import pngio  # noqa: E402

KIT = ""
SOURCE = ""

POSES = ["idle_default", "idle_blink", "greeting", "happy", "cheering", "thinking", "sleepy", "surprised",
         "sad", "typing_react", "break_reminder", "click_react", "alarm_alert"]
EFFECTS = ["heart_effect", "zzz_effect", "sparkle_effect", "alert_effect"]
GREY, RGB, RGBA = 0, 2, 6

# path -> (width, height, PNG colour type)
IMAGES: dict[str, tuple[int, int, int]] = {
    **{f"poses/{p}.png": (1024, 1536, RGBA) for p in POSES},
    **{f"effects/{e}.png": (1024, 1024, RGBA) for e in EFFECTS},
    "concept/master_reference.png": (1024, 1536, RGBA),
    "ui/app_icon.png": (1024, 1024, RGB),
    "metadata/masks/idle_blink_eyes.png": (1024, 1536, GREY),
    "metadata/masks/alarm_alert_face.png": (1024, 1536, GREY),
}
OTHER_FILES = ["manifest.json", "metadata/gallery.html", "metadata/generations.json"]
FIGURES = [f"poses/{p}.png" for p in POSES] + ["concept/master_reference.png"]

MANIFEST_POSES = [
    ("idle_default", "poses/idle_default.png"), ("idle_blink", "poses/idle_blink.png"),
    ("greeting", "poses/greeting.png"), ("happy", "poses/happy.png"), ("cheering", "poses/cheering.png"),
    ("thinking", "poses/thinking.png"), ("sleepy", "poses/sleepy.png"), ("surprised", "poses/surprised.png"),
    ("sad", "poses/sad.png"), ("typing_react", "poses/typing_react.png"),
    ("break_reminder", "poses/break_reminder.png"), ("click_react", "poses/click_react.png"),
    ("ai_thinking", "poses/thinking.png"), ("ai_done", "poses/cheering.png"),
    ("reminder", "poses/alarm_alert.png"), ("alarm_alert", "poses/alarm_alert.png"),
]

_NONZERO = bytes([0] + [1] * 255)


def kit_path(rel: str) -> str:
    return os.path.join(KIT, "characters", "tovu", "v1", rel)


def alpha_runs(im: pngio.Image) -> list[list[tuple[int, int]]]:
    """Per row, the [start, end) spans of pixels that are not fully transparent."""
    out = []
    for y in range(im.height):
        a = im.row(y)[3::4].translate(_NONZERO)
        out.append([(m.start(), m.end()) for m in re.finditer(b"\x01+", a)])
    return out


def analyse(rel: str) -> dict:
    """Decoded facts about one image (runs in a worker process)."""
    im = pngio.read_png(kit_path(rel))
    facts: dict = {"size": (im.width, im.height), "color_type": im.color_type}
    if im.color_type != RGBA:
        return facts
    runs = alpha_runs(im)
    rows = [y for y, r in enumerate(runs) if r]
    facts["opaque"] = sum(1 for a in im.pixels[3::4] if a == 255)
    facts["border_clear"] = (not runs[0] and not runs[-1]
                             and all(r[0][0] > 0 and r[-1][1] < im.width for r in runs if r))
    if rows:
        top, bottom = rows[0], rows[-1]
        facts["bbox"] = (min(r[0][0] for r in runs if r), top, max(r[-1][1] for r in runs if r), bottom + 1)
        # The feet: the lowest 60 rows of the figure.
        band = [r for r in runs[bottom - 59:bottom + 1] if r]
        facts["feet"] = (min(r[0][0] for r in band), max(r[-1][1] for r in band))
    facts["smallest_parts"] = sorted(component_sizes(runs))[:3]
    return facts


def component_sizes(runs: list[list[tuple[int, int]]]) -> list[int]:
    """Sizes of the 8-connected parts of the visible pixels, from the row spans."""
    parent: list[int] = []
    size: list[int] = []

    def find(i: int) -> int:
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    prev: list[tuple[int, int, int]] = []
    for row in runs:
        cur = []
        for start, end in row:
            idx = len(parent)
            parent.append(idx)
            size.append(end - start)
            for ps, pe, pid in prev:
                if ps <= end and start <= pe:  # touching, diagonals included
                    a, b = find(idx), find(pid)
                    if a != b:
                        parent[b] = a
                        size[a] += size[b]
            cur.append((start, end, idx))
        prev = cur
    return [size[i] for i in range(len(parent)) if parent[i] == i]


def blink_difference() -> tuple[int, int]:
    """(pixels that differ, of which outside the eye mask) between idle_default and idle_blink."""
    a = pngio.read_png(kit_path("poses/idle_default.png"))
    b = pngio.read_png(kit_path("poses/idle_blink.png"))
    mask = pngio.read_png(kit_path("metadata/masks/idle_blink_eyes.png"))
    differ = outside = 0
    stride = a.width * 4
    for y in range(a.height):
        ra, rb = a.pixels[y * stride:(y + 1) * stride], b.pixels[y * stride:(y + 1) * stride]
        if ra == rb:
            continue
        mrow = mask.row(y)
        for x in range(a.width):
            if ra[4 * x:4 * x + 4] != rb[4 * x:4 * x + 4]:
                differ += 1
                if mrow[x] < 128:
                    outside += 1
    return differ, outside


FACTS: dict[str, dict] = {}
BLINK: tuple[int, int] = (0, 0)


def setUpModule() -> None:  # noqa: N802 (unittest's name)
    global BLINK
    present = [rel for rel in IMAGES if os.path.exists(kit_path(rel))]
    with ProcessPoolExecutor(max(2, os.cpu_count() or 2)) as pool:
        blink = pool.submit(blink_difference)
        for rel, facts in zip(present, pool.map(analyse, present)):
            FACTS[rel] = facts
        BLINK = blink.result()


class FilesTest(unittest.TestCase):
    def test_kit_holds_exactly_the_named_files(self):
        found = set()
        root = kit_path("")
        for dirpath, _dirs, files in os.walk(root):
            for name in files:
                found.add(os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/"))
        self.assertEqual(found, set(IMAGES) | set(OTHER_FILES))

    def test_every_image_has_its_size_format_and_colour_type(self):
        for rel, (w, h, ctype) in IMAGES.items():
            with self.subTest(rel):
                head = pngio.read_header(kit_path(rel))
                self.assertEqual((head.width, head.height), (w, h))
                self.assertEqual(head.bit_depth, 8)
                self.assertEqual(head.color_type, ctype)
                self.assertEqual(head.interlace, 0)
                self.assertEqual(FACTS[rel]["size"], (w, h))  # the whole file decodes

    def test_rgba_images_are_drawn_on_a_transparent_ground(self):
        for rel, (w, h, ctype) in IMAGES.items():
            if ctype != RGBA:
                continue
            with self.subTest(rel):
                facts = FACTS[rel]
                self.assertTrue(facts["border_clear"], "the outermost pixels must be fully transparent")
                self.assertGreater(facts["opaque"], w * h // 50, "the picture itself must be opaque")

    def test_no_stray_specks(self):
        for rel, (_w, _h, ctype) in IMAGES.items():
            if ctype != RGBA:
                continue
            with self.subTest(rel):
                self.assertGreaterEqual(FACTS[rel]["smallest_parts"][0], 200,
                                        "a tiny separate blot of pixels is a stray mark")

    def test_default_window_icon_is_raw_opaque_rgba(self):
        with open(os.path.join(KIT, "default_icon.rgba"), "rb") as f:
            px = f.read()
        self.assertEqual(len(px), 32 * 32 * 4)
        self.assertTrue(all(a == 255 for a in px[3::4]), "every pixel must be opaque")

        def pixel(x, y):
            i = (y * 32 + x) * 4
            return px[i], px[i + 1], px[i + 2]

        r, g, b = pixel(0, 0)  # the light beige ground
        self.assertTrue(r > 200 and g > 190 and b > 160 and r >= g >= b, (r, g, b))
        r, g, b = pixel(16, 12)  # amber inside the star
        self.assertTrue(r > 220 and 140 < g < 215 and b < 120, (r, g, b))
        r, g, b = pixel(8, 8)  # the cream square
        self.assertTrue(r > 240 and g > 235 and b > 220, (r, g, b))
        dark_blue = [pixel(x, y) for y in range(32) for x in range(32)
                     if pixel(x, y)[2] > pixel(x, y)[0] and sum(pixel(x, y)) < 300]
        self.assertGreater(len(dark_blue), 10, "the star needs its dark blue outline")


class ManifestTest(unittest.TestCase):
    def setUp(self):
        with open(kit_path("manifest.json"), encoding="utf-8") as f:
            self.manifest = json.load(f)

    def test_fields_in_order(self):
        self.assertEqual(list(self.manifest), ["characterId", "version", "displayName", "styleKeywords",
                                               "negativeRules", "assets"])
        self.assertEqual((self.manifest["characterId"], self.manifest["version"], self.manifest["displayName"]),
                         ("tovu", "v1", "Tovu"))
        self.assertEqual(len(self.manifest["styleKeywords"]), 7)
        self.assertEqual(len(self.manifest["negativeRules"]), 5)

    def test_assets_groups(self):
        assets = self.manifest["assets"]
        self.assertEqual(list(assets), ["concept", "poses", "effects", "ui"])
        self.assertEqual(list(assets["poses"].items()), MANIFEST_POSES)
        self.assertEqual(assets["effects"], {e: f"effects/{e}.png" for e in EFFECTS})
        self.assertEqual(assets["concept"], {"master_reference": "concept/master_reference.png"})
        self.assertEqual(assets["ui"], {"app_icon": "ui/app_icon.png"})

    def test_every_path_names_a_file_of_the_kit(self):
        for group, entries in self.manifest["assets"].items():
            for key, rel in entries.items():
                with self.subTest(f"{group}.{key}"):
                    self.assertTrue(os.path.isfile(kit_path(rel)), rel)

    def test_kit_copy_matches_the_source(self):
        for rel in OTHER_FILES:
            with self.subTest(rel):
                with open(kit_path(rel), "rb") as a, open(os.path.join(SOURCE, rel), "rb") as b:
                    self.assertEqual(a.read(), b.read())


class FigureTest(unittest.TestCase):
    def test_blink_changes_only_the_eyes(self):
        differ, outside = BLINK
        self.assertGreater(differ, 500, "the blink must close the eyes")
        self.assertEqual(outside, 0, "pixels outside the eye mask changed")

    def test_figure_keeps_its_place_in_every_pose(self):
        ref = FACTS["poses/idle_default.png"]
        left, top, right, bottom = ref["bbox"]
        self.assertGreater(bottom, 1536 - 64, "the feet stand near the bottom edge")
        self.assertLess(abs((ref["feet"][0] + ref["feet"][1]) / 2 - 512), 8, "the figure stands centred")
        for rel in FIGURES:
            with self.subTest(rel):
                facts = FACTS[rel]
                self.assertLessEqual(abs(facts["bbox"][3] - bottom), 2, "bottom edge moved")
                self.assertLessEqual(abs(facts["feet"][0] - ref["feet"][0]), 2, "feet moved")
                self.assertLessEqual(abs(facts["feet"][1] - ref["feet"][1]), 2, "feet moved")
                self.assertLessEqual(abs(facts["bbox"][1] - top), 16, "head top moved")
                self.assertGreater(facts["bbox"][0], 40)
                self.assertLess(facts["bbox"][2], 1024 - 40)

    def test_effects_fill_their_canvas(self):
        # Drawn at 64 px, a symbol must use most of its square to stay legible.
        for e in EFFECTS:
            with self.subTest(e):
                left, top, right, bottom = FACTS[f"effects/{e}.png"]["bbox"]
                self.assertGreater(right - left, 700)
                self.assertGreater(bottom - top, 700)


class _Gallery(HTMLParser):
    def __init__(self):
        super().__init__()
        self.tags: list[str] = []
        self.images: list[str] = []
        self.inline_styles = 0

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        a = dict(attrs)
        if "style" in a:
            self.inline_styles += 1
        if tag == "img":
            self.images.append(a.get("src", ""))


class MetadataTest(unittest.TestCase):
    def test_gallery_shows_every_image_with_one_style_tag(self):
        g = _Gallery()
        with open(kit_path("metadata/gallery.html"), encoding="utf-8") as f:
            g.feed(f.read())
        self.assertEqual(g.tags.count("style"), 1)
        self.assertNotIn("script", g.tags)
        self.assertEqual(g.inline_styles, 0, "style attributes would be refused by the page's policy")
        base = kit_path("metadata")
        shown = {os.path.relpath(os.path.normpath(os.path.join(base, src)), kit_path("")).replace(os.sep, "/")
                 for src in g.images}
        self.assertEqual(shown, set(IMAGES))

    def test_generation_runs_cover_every_image(self):
        with open(kit_path("metadata/generations.json"), encoding="utf-8") as f:
            runs = json.load(f)["runs"]
        ids = [r["id"] for r in runs]
        self.assertEqual(len(ids), len(set(ids)))
        self.assertEqual(sorted(r["output"] for r in runs), sorted(IMAGES))


def main() -> int:
    global KIT, SOURCE
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--kit", required=True, help="the build's kit folder")
    ap.add_argument("--source", required=True, help="the kit's source folder")
    args, rest = ap.parse_known_args()
    KIT, SOURCE = args.kit, args.source
    prog = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
