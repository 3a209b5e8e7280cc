#!/usr/bin/env python3
"""Build Tovu's character kit: SVG from the shared layers, rasterised by rsvg-convert.

    build_kit.py --source assets/characters/tovu/v1 --icon config/icon/default_icon.svg \
                 --out build/kit --work build/artgen

Writes <out>/characters/tovu/v1/ (manifest, poses, effects, concept, ui, metadata with the gallery,
the list of generation runs and the masks), <out>/default_icon.rgba (32 x 32 raw RGBA, rows from the
top) and, last, <out>/kit.stamp. The runs in metadata/generations.json say what each image shows.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import subprocess
import sys
import time
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import effects  # noqa: E402
import pngio  # noqa: E402
import svg  # noqa: E402
import tovu  # noqa: E402

KIT_SUBDIR = os.path.join("characters", "tovu", "v1")
COPIED = ["manifest.json", os.path.join("metadata", "gallery.html"), os.path.join("metadata", "generations.json")]
ICON_SIZE = 32


def resolve_runs(runs: list[dict]) -> dict[str, dict]:
    """Each run with its base run's fields filled in (a base's face is merged field by field)."""
    by_id = {r["id"]: r for r in runs}
    done: dict[str, dict] = {}

    def get(run_id: str, seen: tuple[str, ...] = ()) -> dict:
        if run_id in done:
            return done[run_id]
        if run_id in seen:
            raise ValueError(f"run {run_id} is its own base")
        run = by_id[run_id]
        if "base" in run:
            base = get(run["base"], seen + (run_id,))
            merged = {**base, **{k: v for k, v in run.items() if k != "face"}}
            merged["face"] = {**base.get("face", {}), **run.get("face", {})}
            run = merged
        done[run_id] = run
        return run

    return {r["id"]: get(r["id"]) for r in runs}


def pose_of(run: dict) -> tovu.Pose:
    f = run.get("face", {})
    face = tovu.Face(**f)
    arms = run.get("arms", ["fold", "fold"])
    return tovu.Pose(face=face, tilt=float(run.get("tilt", 0)), arm_left=arms[0], arm_right=arms[1],
                     props=list(run.get("props", [])))


def pose_svg(pose: tovu.Pose, width: int, height: int) -> str:
    cv = tovu.Canvas()
    body = tovu.figure(cv, pose)
    return svg.document(width, height, "".join(cv.defs), body)


def icon_svg(pose: tovu.Pose, width: int, height: int) -> str:
    """Head and shoulders, enlarged, on an opaque cream-to-blue ground."""
    cv = tovu.Canvas()
    ground = cv.linear([(0, tovu.PAPER, 1), (0.55, tovu.CARD, 1), (1, tovu.RIBBON_SOFT, 1)])
    halo = cv.radial([(0, "#ffffff", 0.9), (0.7, "#ffffff", 0.25), (1, "#ffffff", 0)])
    back = (f'<rect width="{width}" height="{height}" fill="{ground}"/>'
            + svg.circle(512, 430, 400, fill=halo)
            + svg.path(tovu.star_d((170, 190), 60, 12), fill=tovu.GOLD, opacity=0.85)
            + svg.path(tovu.star_d((860, 820), 44, 9), fill=tovu.RIBBON, opacity=0.5))
    scale = 2.05
    fx, fy = 512.0, 300.0  # this point of the figure (between the eyes) goes to (512, 530)
    figure = svg.group(tovu.figure(cv, pose),
                       transform=f"translate({svg.n(512 - fx * scale)} {svg.n(530 - fy * scale)}) scale({scale})")
    return svg.document(width, height, "".join(cv.defs), back + figure)


def effect_svg(name: str, width: int, height: int) -> str:
    cv = tovu.Canvas()
    body = effects.effect(cv, name)
    return svg.document(width, height, "".join(cv.defs), body)


def mask_svg(run: dict, target: dict, width: int, height: int) -> str:
    """White where the region is, black elsewhere, in the target's head position."""
    pose = pose_of(target)
    region = run["region"]
    if region == "eyes":
        ds = tovu.eye_region_d()
    elif region == "face":
        ds = [tovu.FACE_D]
    else:
        raise ValueError(f"unknown mask region {region}")
    shapes = "".join(svg.path(d, fill="#ffffff") for d in ds)
    if pose.tilt:
        shapes = svg.group(shapes, transform=svg.rotate(pose.tilt, tovu.NECK_PIVOT))
    return svg.document(width, height, "", shapes, background="#000000")


def make_svg(run: dict, runs: dict[str, dict]) -> str:
    w, h = run["width"], run["height"]
    kind = run["kind"]
    if kind in ("pose", "concept"):
        return pose_svg(pose_of(run), w, h)
    if kind == "icon":
        return icon_svg(pose_of(run), w, h)
    if kind == "effect":
        return effect_svg(run["symbol"], w, h)
    if kind == "mask":
        return mask_svg(run, runs[run["of"]], w, h)
    raise ValueError(f"unknown run kind {kind}")


def rasterise(svg_path: str, png_path: str) -> None:
    subprocess.run(["rsvg-convert", "--format=png", "--output", png_path, svg_path], check=True)


def to_rgba(im: pngio.Image, what: str) -> bytes:
    """RGBA pixels of a renderer output; cairo writes an opaque raster as RGB."""
    if im.color_type == 6:
        return im.pixels
    if im.color_type == 2:
        px = im.pixels
        out = bytearray(b"\xff" * (len(px) // 3 * 4))
        out[0::4], out[1::4], out[2::4] = px[0::3], px[1::3], px[2::3]
        return bytes(out)
    raise pngio.PngError(f"{what}: unexpected colour type {im.color_type} from the renderer")


def convert_colour(src: str, dst: str, colour: str) -> None:
    """Re-encode a raster as opaque RGB or as one grey channel."""
    im = pngio.read_png(src)
    px = to_rgba(im, src)
    if colour == "RGB":
        if any(a != 255 for a in px[3::4]):
            raise pngio.PngError(f"{src}: the icon must be fully opaque before its alpha is dropped")
        out = bytearray(len(px) // 4 * 3)
        out[0::3], out[1::3], out[2::3] = px[0::4], px[1::4], px[2::4]
        pngio.write_png(dst, im.width, im.height, 2, bytes(out))
    elif colour == "L":
        pngio.write_png(dst, im.width, im.height, 0, px[0::4])
    else:
        raise ValueError(colour)


def icon_raw(svg_path: str, work: str, dst: str) -> None:
    png = os.path.join(work, "default_icon.png")
    subprocess.run(["rsvg-convert", "--format=png", "--width", str(ICON_SIZE), "--height", str(ICON_SIZE),
                    "--output", png, svg_path], check=True)
    im = pngio.read_png(png)
    if (im.width, im.height) != (ICON_SIZE, ICON_SIZE):
        raise pngio.PngError(f"{png}: expected a {ICON_SIZE} x {ICON_SIZE} raster")
    px = to_rgba(im, png)
    if any(a != 255 for a in px[3::4]):
        raise pngio.PngError(f"{svg_path}: the window icon must be fully opaque")
    with open(dst, "wb") as f:
        f.write(px)


def folder_size(root: str) -> tuple[int, int]:
    total = count = 0
    for dirpath, _dirs, files in os.walk(root):
        for name in files:
            total += os.path.getsize(os.path.join(dirpath, name))
            count += 1
    return total, count


def build(source: str, icon: str, out: str, work: str) -> None:
    started = time.monotonic()
    with open(os.path.join(source, "metadata", "generations.json"), encoding="utf-8") as f:
        runs = resolve_runs(json.load(f)["runs"])
    kit = os.path.join(out, KIT_SUBDIR)
    # Start from an empty kit so that nothing stale survives a change of the runs.
    shutil.rmtree(kit, ignore_errors=True)
    stamp = os.path.join(out, "kit.stamp")
    if os.path.exists(stamp):
        os.remove(stamp)
    svg_dir = os.path.join(work, "svg")
    os.makedirs(svg_dir, exist_ok=True)

    jobs = []
    for run in runs.values():
        svg_path = os.path.join(svg_dir, run["id"] + ".svg")
        with open(svg_path, "w", encoding="utf-8") as f:
            f.write(make_svg(run, runs))
        final = os.path.join(kit, run["output"])
        os.makedirs(os.path.dirname(final), exist_ok=True)
        direct = run["colour"] == "RGBA"
        raster = final if direct else os.path.join(work, run["id"] + ".rgba.png")
        jobs.append((run, svg_path, raster, final))
    drawn = time.monotonic()

    workers = max(2, os.cpu_count() or 2)
    with ThreadPoolExecutor(workers) as pool:
        list(pool.map(lambda j: rasterise(j[1], j[2]), jobs))
        pool.submit(icon_raw, icon, work, os.path.join(out, "default_icon.rgba")).result()
    rastered = time.monotonic()

    with ProcessPoolExecutor(workers) as pool:
        futures = [pool.submit(convert_colour, raster, final, run["colour"])
                   for run, _svg, raster, final in jobs if raster != final]
        for fut in futures:
            fut.result()

    for rel in COPIED:
        dst = os.path.join(kit, rel)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copyfile(os.path.join(source, rel), dst)

    total, count = folder_size(kit)
    icon_bytes = os.path.getsize(os.path.join(out, "default_icon.rgba"))
    elapsed = time.monotonic() - started
    print(f"artgen: {len(jobs)} images drawn in {drawn - started:.2f} s, rasterised in {rastered - drawn:.2f} s, "
          f"total {elapsed:.2f} s")
    print(f"artgen: character kit {count} files, {total} bytes ({total / 1048576:.2f} MiB); "
          f"default icon {icon_bytes} bytes")
    with open(stamp, "w", encoding="utf-8") as f:
        f.write(f"files {count}\nbytes {total}\nseconds {elapsed:.2f}\n")


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--source", required=True, help="the kit's source folder (manifest and metadata)")
    ap.add_argument("--icon", required=True, help="SVG source of the default window icon")
    ap.add_argument("--out", required=True, help="output folder")
    ap.add_argument("--work", required=True, help="folder for intermediate SVG and rasters")
    args = ap.parse_args()
    if shutil.which("rsvg-convert") is None:
        print("artgen: rsvg-convert not found (Debian package librsvg2-bin)", file=sys.stderr)
        return 1
    build(args.source, args.icon, args.out, args.work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
