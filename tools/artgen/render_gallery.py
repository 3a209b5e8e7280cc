#!/usr/bin/env python3
"""Render the kit's gallery page to a PNG with headless chromium.

    render_gallery.py build/kit/characters/tovu/v1/metadata/gallery.html gallery.png [--width 1280]

The page is opened from the staged kit, so it shows the images the build just made.
"""

from __future__ import annotations

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

BROWSERS = ("chromium", "chromium-browser", "google-chrome")


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("page", help="gallery.html inside a staged kit")
    ap.add_argument("output", help="PNG to write")
    ap.add_argument("--width", type=int, default=1280)
    ap.add_argument("--height", type=int, default=2200)
    args = ap.parse_args()
    browser = next((b for b in map(shutil.which, BROWSERS) if b), None)
    if browser is None:
        print("render_gallery: no chromium found (Debian package chromium)", file=sys.stderr)
        return 1
    url = pathlib.Path(os.path.abspath(args.page)).as_uri()
    with tempfile.TemporaryDirectory() as profile:
        cmd = [browser, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
               f"--user-data-dir={profile}", "--allow-file-access-from-files",
               f"--window-size={args.width},{args.height}", f"--screenshot={os.path.abspath(args.output)}", url]
        done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
    if done.returncode != 0 or not os.path.exists(args.output):
        print(done.stderr, file=sys.stderr)
        return 1
    print(f"render_gallery: {args.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
