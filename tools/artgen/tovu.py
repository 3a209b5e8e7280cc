"""Tovu, drawn as layered vector art.

Every pose is built from the same layers in the same place: the long back hair, legs and boots, the
skirt and coat, the neck and head (face, eyes, brows, mouth, blush), the front hair with its bow, the
arms with their hands, and the props. A pose only chooses an expression, a head tilt, an arm preset
per side and its props, so the figure keeps its scale and position from one pose to the next.
"""

from __future__ import annotations

import math
from dataclasses import dataclass, field

from svg import (Point, add, capsule, circle, circle_d, ellipse, group, n, path, pt, rotate,
                 smooth_closed, smooth_open)

# The app's colour tokens.
PAPER = "#faf6ee"
CARD = "#f6f1e7"
LINE = "#e7ddcb"
INK = "#362f28"
NAVY = "#3d4d6b"
NAVY_DEEP = "#2e3c56"
RIBBON = "#5b7fae"
RIBBON_SOFT = "#dce7f3"

SKIN = "#fce9db"
SKIN_SHADE = "#f2cdb9"
SKIN_LINE = "#b47d6a"
BLUSH = "#f39c9c"

HAIR = "#56688f"
HAIR_SHADE = "#415176"
HAIR_LIGHT = "#7689b0"
HAIR_SHEEN = "#a9bbdb"
HAIR_LINE = "#28314a"

COAT = CARD
COAT_SHADE = "#e6dccb"
COAT_DEEP = "#d6c9b3"
COAT_LINE = "#7d6e5b"

CAPE = "#8ba6cb"
CAPE_SHADE = "#7290ba"
CAPE_LIGHT = "#a9bfdc"
BLUE_LINE = "#2b3852"

SKIRT = "#a9bfdf"
SKIRT_SHADE = "#8ca6cf"

TIGHTS = "#3e4a66"
TIGHTS_LIGHT = "#56648a"
BOOT = "#5b4a4a"
BOOT_SHADE = "#463838"
BOOT_LINE = "#2a2020"

GOLD = "#e8b64c"
GOLD_LIGHT = "#f8dc8c"
GOLD_LINE = "#8a6420"

IRIS_TOP = "#2c3a5a"
IRIS_BOTTOM = "#7ea3d1"
LASH = "#2a2531"
MOUTH = "#a3525c"
TONGUE = "#e98f92"

OW = 5.0  # visible outline width at full size

CX = 512.0
NECK_PIVOT = (512.0, 440.0)
EYE_Y = 304.0
EYE_DX = 52.0
SHOULDER_L = (396.0, 496.0)
SHOULDER_R = (628.0, 496.0)


@dataclass
class Face:
    eyes: str = "open"        # open, closed, happy, wide, half, aside, down, sleepy
    brows: str = "calm"       # calm, raised, worried, focused, thinking
    mouth: str = "smile"      # smile, soft, open_smile, big_open, o, flat, frown, small_open
    blush: float = 0.45
    tear: bool = False
    sweat: bool = False


@dataclass
class Pose:
    face: Face = field(default_factory=Face)
    tilt: float = 0.0
    arm_left: str = "fold"    # viewer's left: the character's right arm
    arm_right: str = "fold"
    props: list[str] = field(default_factory=list)


class Canvas:
    """Collects the document's defs so that layers can ask for clip paths and gradients."""

    def __init__(self) -> None:
        self.defs: list[str] = []
        self.count = 0

    def new_id(self, stem: str) -> str:
        self.count += 1
        return f"{stem}{self.count}"

    def clip(self, d: str | list[str], transform: str | None = None) -> str:
        cid = self.new_id("c")
        ds = [d] if isinstance(d, str) else d
        t = f' transform="{transform}"' if transform else ""
        self.defs.append(f'<clipPath id="{cid}"{t}>' + "".join(f'<path d="{x}"/>' for x in ds) + "</clipPath>")
        return f"url(#{cid})"

    def linear(self, stops: list[tuple[float, str, float]], x1=0.0, y1=0.0, x2=0.0, y2=1.0) -> str:
        gid = self.new_id("g")
        s = "".join(f'<stop offset="{n(o)}" stop-color="{c}" stop-opacity="{n(a)}"/>' for o, c, a in stops)
        self.defs.append(f'<linearGradient id="{gid}" x1="{n(x1)}" y1="{n(y1)}" x2="{n(x2)}" y2="{n(y2)}">{s}</linearGradient>')
        return f"url(#{gid})"

    def radial(self, stops: list[tuple[float, str, float]]) -> str:
        gid = self.new_id("g")
        s = "".join(f'<stop offset="{n(o)}" stop-color="{c}" stop-opacity="{n(a)}"/>' for o, c, a in stops)
        self.defs.append(f'<radialGradient id="{gid}">{s}</radialGradient>')
        return f"url(#{gid})"


def outlined(ds: list[str], fill: str, line: str, width: float = OW) -> str:
    """Fill the union of the shapes with one soft outline around the whole union."""
    under = "".join(f'<path d="{d}"/>' for d in ds)
    return (f'<g fill="{line}" stroke="{line}" stroke-width="{n(2 * width)}" stroke-linejoin="round">{under}</g>'
            f'<g fill="{fill}">{under}</g>')


def shaded(cv: Canvas, ds: list[str], fill: str, line: str, shades: list[str], width: float = OW) -> str:
    """Like outlined, with extra layers (shading, highlights) clipped to the union."""
    body = outlined(ds, fill, line, width)
    if shades:
        body += group(shades, clip_path=cv.clip(ds))
    return body


# ----------------------------------------------------------------------------------------------
# Hair behind the body

def hair_back(cv: Canvas) -> str:
    outer = smooth_closed([
        (512, 128), (590, 138), (644, 200), (664, 290), (672, 380), (688, 470), (700, 560), (718, 640),
        (714, 720), (692, 782), (670, 752), (648, 802), (622, 764), (604, 700), (420, 700), (402, 764),
        (376, 802), (354, 752), (332, 782), (310, 720), (306, 640), (324, 560), (336, 470), (352, 380),
        (360, 290), (386, 204), (440, 138),
    ], 0.9)
    shade = []
    for s in (-1, 1):
        def m(pts, s=s):
            return [(CX + s * (x - CX), y) for x, y in pts]
        shade += [
            path(smooth_open(m([(372, 300), (356, 470), (334, 640), (350, 770)])), fill="none",
                 stroke=HAIR_SHADE, stroke_width=40, stroke_linecap="round", opacity=0.7),
            path(smooth_open(m([(396, 420), (380, 560), (386, 700), (376, 780)])), fill="none",
                 stroke=HAIR_LIGHT, stroke_width=7, stroke_linecap="round", opacity=0.8),
            path(smooth_open(m([(356, 520), (338, 640), (336, 740)])), fill="none",
                 stroke=HAIR_LIGHT, stroke_width=5, stroke_linecap="round", opacity=0.6),
        ]
    return shaded(cv, [outer], HAIR, HAIR_LINE, shade)


# ----------------------------------------------------------------------------------------------
# Legs, boots, skirt, coat

def legs(cv: Canvas) -> str:
    out = []
    for s in (-1, 1):
        x = CX + s * 32
        leg = smooth_closed([
            (x - 24, 1200), (x + 24, 1200), (x + 22, 1290), (x + 17, 1370),
            (x + 15, 1420), (x - 15, 1420), (x - 18, 1370), (x - 23, 1290),
        ], 0.6)
        light = path(smooth_open([(x - s * 9, 1240), (x - s * 7, 1320), (x - s * 6, 1400)]), fill="none",
                     stroke=TIGHTS_LIGHT, stroke_width=8, stroke_linecap="round", opacity=0.8)
        out.append(shaded(cv, [leg], TIGHTS, BLUE_LINE, [light]))
        # Ankle boot with a low heel, the toe turned a little outwards.
        boot = smooth_closed([
            (x - 18, 1372), (x + 18, 1372), (x + 18, 1436), (x + 20 + s * 4, 1464),
            (x + 12 + s * 6, 1490), (x - 12 + s * 6, 1490), (x - 20 + s * 4, 1464), (x - 18, 1436),
        ], 0.7)
        sole = path(f"M{n(x - 40)} 1483H{n(x + 40)}V1500H{n(x - 40)}Z", fill=BOOT_SHADE)
        cuff = path(f"M{n(x - 30)} 1368H{n(x + 30)}V1388H{n(x - 30)}Z", fill=BOOT_SHADE)
        shine = path(smooth_open([(x - s * 8, 1404), (x - s * 8, 1440), (x - s * 2 + s * 4, 1470)]), fill="none",
                     stroke="#917a6d", stroke_width=6, stroke_linecap="round")
        out.append(shaded(cv, [boot], BOOT, BOOT_LINE, [sole, cuff, shine]))
    return "".join(out)


def skirt(cv: Canvas) -> str:
    """Long A-line skirt in dusty blue with pleats and a cream hem band."""
    hem = [(654, 1222), (600, 1238), (556, 1230), (512, 1238), (468, 1230), (424, 1238), (370, 1222)]
    outer = smooth_closed([(446, 700), (578, 700), (606, 860), (634, 1040)] + hem + [(390, 1040), (418, 860)], 0.7)
    pleats = []
    for x in (430, 466, 490, 534, 558, 594):
        top = CX + (x - CX) * 0.55
        pleats.append(path(f"M{n(top)} 780Q{n(x)} 1000 {n(x + (x - CX) * 0.22)} 1230", fill="none",
                           stroke=SKIRT_SHADE, stroke_width=6, stroke_linecap="round"))
    band = path(smooth_open(hem[::-1]) , fill="none", stroke=PAPER, stroke_width=30)
    line = path(smooth_open([(p[0], p[1] - 16) for p in hem[::-1]]), fill="none", stroke=NAVY, stroke_width=4)
    return shaded(cv, [outer], SKIRT, BLUE_LINE, pleats + [band, line])


def coat(cv: Canvas) -> str:
    """Cream fitted jacket with a long flared peplum that parts at the front."""
    torso = smooth_closed([
        (462, 452), (562, 452), (616, 494), (624, 560), (598, 632), (586, 708), (438, 708),
        (426, 632), (400, 560), (408, 494),
    ], 0.8)
    tail_l = smooth_closed([
        (438, 696), (506, 704), (498, 770), (484, 836), (462, 884), (414, 900), (366, 884),
        (384, 810), (414, 750),
    ], 0.75)
    tail_r = smooth_closed([(2 * CX - x, y) for x, y in [
        (438, 696), (506, 704), (498, 770), (484, 836), (462, 884), (414, 900), (366, 884),
        (384, 810), (414, 750),
    ]], 0.75)
    tails_shade = [
        path("M430 720Q430 820 436 910L350 910Q380 820 410 720Z", fill=COAT_SHADE),
        path("M594 720Q594 820 588 910L674 910Q644 820 614 720Z", fill=COAT_SHADE),
        path(smooth_open([(476, 760), (462, 830), (444, 884)]), fill="none", stroke=COAT_DEEP, stroke_width=5),
        path(smooth_open([(548, 760), (562, 830), (580, 884)]), fill="none", stroke=COAT_DEEP, stroke_width=5),
        path(smooth_open([(360, 868), (412, 890), (462, 876), (492, 846)]), fill="none", stroke=CAPE, stroke_width=16),
        path(smooth_open([(664, 868), (612, 890), (562, 876), (532, 846)]), fill="none", stroke=CAPE, stroke_width=16),
    ]
    body = shaded(cv, [tail_l, tail_r], COAT, COAT_LINE, tails_shade)
    torso_shade = [path("M408 500Q392 600 438 708L458 708Q424 620 440 500Z", fill=COAT_SHADE),
                   path("M616 500Q632 600 586 708L568 708Q598 620 586 500Z", fill=COAT_SHADE, opacity=0.6)]
    body += shaded(cv, [torso], COAT, COAT_LINE, torso_shade)
    # Front placket with buttons, belt with a gold buckle.
    body += path("M512 590V700", stroke=COAT_DEEP, stroke_width=4, fill="none")
    for y in (616, 656):
        body += circle(528, y, 7, fill=NAVY, stroke=BLUE_LINE, stroke_width=2)
    belt = "M434 688Q512 702 590 688L592 716Q512 730 432 716Z"
    body += outlined([belt], NAVY, BLUE_LINE, 3)
    body += path("M497 697h30v26h-30z", fill=GOLD, stroke=GOLD_LINE, stroke_width=3)
    body += path("M504 704h16v12h-16z", fill=NAVY)
    return body


def cape(cv: Canvas) -> str:
    """Short dusty-blue capelet over the shoulders, navy-trimmed, closed by a star clasp."""
    shape = smooth_closed([
        (470, 438), (554, 438), (610, 458), (652, 494), (670, 546), (660, 590), (618, 600),
        (566, 586), (512, 574), (458, 586), (406, 600), (364, 590), (354, 546), (372, 494),
        (414, 458),
    ], 0.85)
    trim = path(smooth_open([(356, 570), (370, 592), (406, 600), (458, 586), (512, 574), (566, 586),
                             (618, 600), (654, 592), (668, 570)]), fill="none", stroke=NAVY, stroke_width=16)
    light = path(smooth_open([(400, 500), (440, 470), (490, 458)]), fill="none", stroke=CAPE_LIGHT,
                 stroke_width=12, stroke_linecap="round")
    light2 = path(smooth_open([(534, 458), (584, 470), (624, 500)]), fill="none", stroke=CAPE_LIGHT,
                  stroke_width=12, stroke_linecap="round")
    folds = [path(f"M{a} 520Q{b} 560 {c} 588", fill="none", stroke=CAPE_SHADE, stroke_width=6,
                  stroke_linecap="round") for a, b, c in ((420, 416, 412), (604, 608, 612))]
    return shaded(cv, [shape], CAPE, BLUE_LINE, [light, light2, trim] + folds)


def collar(cv: Canvas) -> str:
    """High blouse collar with a ribbon bow and the star clasp of the cape."""
    col = "M478 424Q512 440 546 424L552 456Q512 474 472 456Z"
    out = outlined([col], PAPER, COAT_LINE, 4)
    loops = [smooth_closed([(512, 470), (476, 450), (466, 470), (478, 492)], 0.9),
             smooth_closed([(512, 470), (548, 450), (558, 470), (546, 492)], 0.9)]
    tails = [smooth_closed([(506, 474), (494, 520), (480, 530), (500, 526)], 0.6),
             smooth_closed([(518, 474), (530, 520), (544, 530), (524, 526)], 0.6)]
    out += outlined(tails + loops, RIBBON, BLUE_LINE, 4)
    out += path("M470 466Q482 460 494 468M554 466Q542 460 530 468", fill="none", stroke="#7b9cc8", stroke_width=4)
    out += outlined([circle_d((512, 472), 11)], "#4c6d9c", BLUE_LINE, 3)
    return out


def star_d(c: Point, r_out: float, r_in: float, rot: float = 0.0) -> str:
    """A four-pointed star with softly curved sides."""
    pts = []
    for i in range(4):
        a = math.radians(rot + i * 90 - 90)
        pts.append((c[0] + r_out * math.cos(a), c[1] + r_out * math.sin(a)))
    d = f"M{pt(pts[0])}"
    for i in range(4):
        p2 = pts[(i + 1) % 4]
        a = math.radians(rot + i * 90 - 45)
        ctrl = (c[0] + r_in * math.cos(a), c[1] + r_in * math.sin(a))
        d += f"Q{pt(ctrl)} {pt(p2)}"
    return d + "Z"


def brooch(cv: Canvas) -> str:
    return outlined([star_d((512, 556), 22, 6)], GOLD, GOLD_LINE, 3) + circle(512, 556, 4, fill=GOLD_LIGHT)


# ----------------------------------------------------------------------------------------------
# Head

FACE_D = smooth_closed([
    (404, 250), (408, 312), (426, 356), (462, 392), (512, 414), (562, 392), (598, 356),
    (616, 312), (620, 250), (512, 190),
], 0.85)


def neck(cv: Canvas) -> str:
    d = "M486 372L486 446Q512 458 538 446L538 372Z"
    shadow = path("M470 380Q512 430 554 380L554 420Q512 446 470 420Z", fill=SKIN_SHADE)
    return shaded(cv, [d], SKIN, SKIN_LINE, [shadow])


def face_base(cv: Canvas, face: Face) -> str:
    shades = [
        # Soft shadow the hair casts on the forehead and the temples.
        path("M390 200H634V262Q600 244 560 250Q512 236 464 250Q424 244 390 262Z", fill=SKIN_SHADE),
        path("M404 250Q410 330 452 384L420 384Q392 320 398 250Z", fill=SKIN_SHADE, opacity=0.7),
        path("M620 250Q614 330 572 384L604 384Q632 320 626 250Z", fill=SKIN_SHADE, opacity=0.7),
    ]
    out = shaded(cv, [FACE_D], SKIN, SKIN_LINE, shades)
    if face.blush > 0:
        g = cv.radial([(0, BLUSH, 1), (0.55, BLUSH, 0.55), (1, BLUSH, 0)])
        for s in (-1, 1):
            out += ellipse(CX + s * 62, 346, 34, 15, fill=g, opacity=face.blush)
        if face.blush >= 0.6:
            for s in (-1, 1):
                for k in range(3):
                    x = CX + s * 62 - 14 + k * 12
                    out += path(f"M{n(x + 4)} 340l-7 11", stroke="#e27f86", stroke_width=3,
                                stroke_linecap="round", opacity=0.7)
    # Nose: a small shadow line and a highlight.
    out += path("M517 332Q521 342 512 348", fill="none", stroke=SKIN_LINE, stroke_width=3.5,
                stroke_linecap="round")
    return out


def eye_geometry(s: int, open_: float, wide: bool) -> tuple[str, str, Point, Point]:
    """Upper-lid path, the closed eye-white shape, the inner and the outer corner."""
    ex = CX + s * EYE_DX
    ey = EYE_Y
    inner = (ex - s * 26, ey + 6)
    outer = (ex + s * 29, ey - 4)
    up = 29 * open_ * (1.14 if wide else 1.0)
    low = 20 * (1.12 if wide else 1.0)
    c1 = (ex - s * 16, ey + 6 - up)
    c2 = (ex + s * 20, ey - 4 - up * 1.02)
    lid = f"M{pt(inner)}C{pt(c1)} {pt(c2)} {pt(outer)}"
    l1 = (ex + s * 20, ey + low)
    l2 = (ex - s * 12, ey + low + 4)
    white = lid + f"C{pt(l1)} {pt(l2)} {pt(inner)}Z"
    return lid, white, inner, outer


def eye(cv: Canvas, s: int, face: Face) -> str:
    ex = CX + s * EYE_DX
    ey = EYE_Y
    kind = face.eyes
    if kind in ("closed", "happy", "sleepy"):
        inner = (ex - s * 26, ey + 4)
        outer = (ex + s * 29, ey - 2)
        if kind == "happy":
            mid = (ex + s * 2, ey - 22)
            d = f"M{pt(inner)}Q{pt(mid)} {pt(outer)}"
            return path(d, fill="none", stroke=LASH, stroke_width=7, stroke_linecap="round")
        mid = (ex + s * 2, ey + (16 if kind == "closed" else 12))
        d = f"M{pt(inner)}Q{pt(mid)} {pt(outer)}"
        lashes = ""
        for t in (0.7, 0.88):
            p = (inner[0] + (outer[0] - inner[0]) * t, ey + 8 * (1 - t) + 4)
            lashes += path(f"M{pt(p)}l{n(s * 8)} 7", stroke=LASH, stroke_width=4, stroke_linecap="round")
        return path(d, fill="none", stroke=LASH, stroke_width=6.5, stroke_linecap="round") + lashes

    open_ = {"open": 1.0, "wide": 1.15, "half": 0.62, "aside": 0.95, "down": 0.72}.get(kind, 1.0)
    wide = kind == "wide"
    lid, white, inner, outer = eye_geometry(s, open_, wide)
    gaze = {"aside": (-13, -5), "down": (0, 6)}.get(kind, (0, 0))
    iris_r = (16, 19.5) if wide else (18.5, 21.5)
    ix, iy = ex + gaze[0] + s * 1.5, ey + 4 + gaze[1]
    iris_fill = cv.linear([(0, IRIS_TOP, 1), (0.55, "#4d6c99", 1), (1, IRIS_BOTTOM, 1)])
    parts = [
        path(white, fill="#ffffff"),
        ellipse(ix, iy, iris_r[0], iris_r[1], fill=iris_fill, stroke="#26324c", stroke_width=2.5),
        ellipse(ix, iy + 2, iris_r[0] * 0.45, iris_r[1] * 0.5, fill="#1c2436"),
        ellipse(ix, iy + 10, iris_r[0] * 0.6, iris_r[1] * 0.25, fill="#a9c6ea", opacity=0.55),
        circle(ix - 6, iy - 8, 6.5 if not wide else 5.5, fill="#ffffff"),
        circle(ix + 7, iy + 9, 3, fill="#ffffff", opacity=0.9),
        # Shadow of the upper lid on the eye white.
        path(lid + f"L{pt(outer)}L{pt((outer[0], outer[1] + 10))}C{pt((ex + s * 10, ey - 14 * open_ + 12))} "
             f"{pt((ex - s * 10, ey - 14 * open_ + 16))} {pt((inner[0], inner[1] + 6))}Z",
             fill="#c9d3e6", opacity=0.55),
    ]
    out = group(parts, clip_path=cv.clip(white))
    # Lash line: thick along the upper lid, a flick at the outer corner; a light lower lash.
    out += path(lid, fill="none", stroke=LASH, stroke_width=8, stroke_linecap="round")
    flick = (outer[0] + s * 12, outer[1] - 8)
    out += path(f"M{pt((outer[0] - s * 12, outer[1] - 6))}Q{pt((outer[0] + s * 2, outer[1] - 4))} {pt(flick)}"
                f"Q{pt((outer[0] + s * 2, outer[1] + 2))} {pt((outer[0] - s * 4, outer[1] + 3))}Z",
                fill=LASH, stroke=LASH, stroke_width=2, stroke_linejoin="round")
    lower = (ex + s * 20, ey + 20 * (1.12 if wide else 1.0))
    out += path(f"M{pt((ex - s * 2, ey + 24))}Q{pt(lower)} {pt((outer[0] - s * 2, outer[1] + 8))}",
                fill="none", stroke="#8a5d55", stroke_width=3, stroke_linecap="round")
    # Lid crease.
    crease_y = -10 if not wide else -14
    out += path(f"M{pt((ex - s * 14, ey - 30 * open_ + crease_y))}Q{pt((ex + s * 8, ey - 36 * open_ + crease_y))} "
                f"{pt((ex + s * 26, ey - 22 * open_ + crease_y))}", fill="none", stroke=SKIN_LINE,
                stroke_width=2.5, stroke_linecap="round", opacity=0.8)
    return out


def eyes(cv: Canvas, face: Face) -> str:
    return eye(cv, -1, face) + eye(cv, 1, face)


def eye_region_d() -> list[str]:
    """Where the eyes are drawn, with some margin (the blink changes nothing outside it)."""
    return [circle_d((CX + s * EYE_DX + s * 4, EYE_Y - 2), 48) for s in (-1, 1)]


def brows(face: Face) -> str:
    out = ""
    for s in (-1, 1):
        ex = CX + s * EYE_DX
        inner_y, peak_y, outer_y = {
            "calm": (-44, -52, -46),
            "raised": (-56, -64, -56),
            "worried": (-58, -52, -40),
            "focused": (-40, -50, -48),
            "thinking": (-44, -52, -46) if s < 0 else (-58, -66, -58),
        }[face.brows]
        inner = (ex - s * 22, EYE_Y + inner_y)
        peak = (ex + s * 8, EYE_Y + peak_y)
        outer = (ex + s * 30, EYE_Y + outer_y)
        out += path(f"M{pt(inner)}Q{pt(peak)} {pt(outer)}", fill="none", stroke=HAIR_SHADE,
                    stroke_width=6, stroke_linecap="round")
    return out


def mouth(cv: Canvas, face: Face) -> str:
    y = 370.0
    kind = face.mouth
    line = dict(fill="none", stroke=INK, stroke_width=4.5, stroke_linecap="round", stroke_linejoin="round")
    if kind == "smile":
        lip = path(f"M506 {n(y + 11)}Q512 {n(y + 13)} 518 {n(y + 11)}", fill="none", stroke=SKIN_LINE,
                   stroke_width=2.5, stroke_linecap="round", opacity=0.7)
        return path(f"M494 {n(y - 4)}Q512 {n(y + 10)} 530 {n(y - 4)}", **line) + lip
    if kind == "soft":
        return path(f"M499 {n(y - 1)}Q512 {n(y + 6)} 525 {n(y - 1)}", **line)
    if kind == "flat":
        return path(f"M500 {n(y + 2)}Q514 {n(y - 1)} 526 {n(y + 3)}", **line)
    if kind == "frown":
        return path(f"M498 {n(y + 6)}Q512 {n(y - 5)} 526 {n(y + 6)}", **line)
    if kind in ("o", "small_open"):
        rx, ry = (9, 11) if kind == "o" else (7, 6)
        shape = f"M{n(512 - rx)} {n(y + 3)}a{n(rx)} {n(ry)} 0 1 0 {n(2 * rx)} 0a{n(rx)} {n(ry)} 0 1 0 {n(-2 * rx)} 0Z"
        return path(shape, fill=MOUTH, stroke=INK, stroke_width=4)
    if kind in ("open_smile", "big_open"):
        w, h = (20, 22) if kind == "open_smile" else (24, 30)
        d = (f"M{n(512 - w)} {n(y - 6)}Q512 {n(y - 1)} {n(512 + w)} {n(y - 6)}"
             f"Q{n(512 + w * 0.8)} {n(y + h - 4)} 512 {n(y + h - 2)}Q{n(512 - w * 0.8)} {n(y + h - 4)} {n(512 - w)} {n(y - 6)}Z")
        inside = [
            ellipse(512, y + h - 2, w * 0.65, h * 0.42, fill=TONGUE),
            path(f"M{n(512 - w)} {n(y - 8)}H{n(512 + w)}V{n(y)}Q512 {n(y + 4)} {n(512 - w)} {n(y)}Z", fill="#ffffff"),
        ]
        return path(d, fill=MOUTH) + group(inside, clip_path=cv.clip(d)) + path(d, **line)
    raise ValueError(f"unknown mouth {kind}")


def tear() -> str:
    d = "M440 330Q430 350 436 360Q446 368 452 356Q454 344 440 330Z"
    return path(d, fill="#bfe0ff", stroke="#5b86bd", stroke_width=3) + circle(442, 352, 3, fill="#ffffff")


def sweat() -> str:
    d = "M626 236Q612 262 618 274Q630 282 638 270Q642 256 626 236Z"
    return path(d, fill="#d7ecff", stroke="#5b86bd", stroke_width=3.5) + circle(624, 266, 3.5, fill="#ffffff")


def bangs_d() -> str:
    """Crown and bangs in one shape: the part sits left of centre, most locks sweep to the right."""
    d = "M384 310C364 226 396 140 470 120C546 102 626 124 652 196C670 244 664 292 646 322"
    # (right base, tip, left base) of each lock, from the right temple to the left one.
    locks = [
        ((644, 300), (628, 306), (614, 226)),
        ((614, 226), (604, 284), (576, 212)),
        ((576, 212), (574, 270), (536, 204)),
        ((536, 204), (534, 262), (500, 200)),
        ((500, 200), (494, 250), (472, 200)),
        ((472, 200), (438, 258), (452, 214)),
        ((452, 214), (410, 278), (420, 236)),
        ((420, 236), (392, 312), (396, 300)),
    ]
    for b, tip, a in locks:
        # Short concave edge down to the tip, then the long convex edge back up to the next base.
        c1 = (b[0] + (tip[0] - b[0]) * 0.2, b[1] + (tip[1] - b[1]) * 0.75)
        c2 = (tip[0] + (a[0] - tip[0]) * 0.2 - (4 if tip[0] > a[0] else -4), a[1] + (tip[1] - a[1]) * 0.55)
        d += f"Q{pt(c1)} {pt(tip)}Q{pt(c2)} {pt(a)}"
    return d + "Z"


def hair_front(cv: Canvas) -> str:
    crown = bangs_d()
    strands = [((500, 176), (526, 206), (532, 250)), ((540, 170), (566, 204), (572, 258)),
               ((580, 176), (602, 214), (604, 270)), ((474, 182), (488, 214), (492, 240)),
               ((456, 188), (440, 222), (436, 250))]
    shade = [
        path("M380 236Q430 186 512 172Q600 180 656 236L670 340L370 340Z", fill=HAIR_SHADE, opacity=0.3),
        path(smooth_open([(414, 178), (462, 150), (524, 144), (590, 156), (630, 186)]), fill="none",
             stroke=HAIR_SHEEN, stroke_width=11, stroke_linecap="round", opacity=0.65),
        path(smooth_open([(446, 172), (498, 160), (552, 164)]), fill="none", stroke="#ffffff",
             stroke_width=5, stroke_linecap="round", opacity=0.45),
    ]
    for p0, c, p1 in strands:
        shade.append(path(f"M{pt(p0)}Q{pt(c)} {pt(p1)}", fill="none", stroke=HAIR_SHADE, stroke_width=4.5,
                          stroke_linecap="round", opacity=0.6))
    out = shaded(cv, [crown], HAIR, HAIR_LINE, shade)
    # Side locks framing the face, falling over the shoulders with a soft wave.
    for s in (-1, 1):
        x0 = CX + s * 118
        lock = smooth_closed([
            (x0 - s * 4, 220), (x0 + s * 20, 250), (x0 + s * 24, 330), (x0 + s * 34, 420),
            (x0 + s * 28, 500), (x0 + s * 12, 560), (x0 + s * 16, 520), (x0 + s * 2, 440),
            (x0 - s * 12, 350), (x0 - s * 14, 270),
        ], 0.85)
        hl = path(smooth_open([(x0 + s * 6, 270), (x0 + s * 10, 360), (x0 + s * 20, 450)]), fill="none",
                  stroke=HAIR_LIGHT, stroke_width=6, stroke_linecap="round", opacity=0.9)
        sh = path(smooth_open([(x0 - s * 4, 300), (x0 + s * 4, 400), (x0 + s * 18, 500)]), fill="none",
                  stroke=HAIR_SHADE, stroke_width=8, stroke_linecap="round", opacity=0.7)
        out += shaded(cv, [lock], HAIR, HAIR_LINE, [sh, hl])
    return out


def bow(cv: Canvas) -> str:
    """Ribbon bow at the right of the head with a small gold star pin."""
    c = (640.0, 178.0)
    loops = [smooth_closed([c, (676, 136), (700, 150), (690, 190)], 0.9),
             smooth_closed([c, (616, 132), (594, 146), (604, 184)], 0.9)]
    tails = [smooth_closed([(c[0] + 4, c[1] + 6), (668, 230), (674, 262), (652, 246)], 0.7),
             smooth_closed([(c[0] - 2, c[1] + 6), (636, 236), (622, 262), (630, 222)], 0.7)]
    folds = [path("M650 170Q670 160 684 164", fill="none", stroke="#86a6d2", stroke_width=5, stroke_linecap="round"),
             path("M630 170Q614 158 604 164", fill="none", stroke="#86a6d2", stroke_width=5, stroke_linecap="round")]
    out = shaded(cv, tails + loops, RIBBON, BLUE_LINE, folds, 4.5)
    out += outlined([star_d(c, 17, 5, 0)], GOLD, GOLD_LINE, 3)
    return out


def head(cv: Canvas, pose: Pose) -> str:
    f = pose.face
    parts = [face_base(cv, f), eyes(cv, f), mouth(cv, f),
             hair_front(cv), brows(f), bow(cv)]
    if f.tear:
        parts.append(tear())
    if f.sweat:
        parts.append(sweat())
    return group(parts, transform=rotate(pose.tilt, NECK_PIVOT)) if pose.tilt else "".join(parts)


# ----------------------------------------------------------------------------------------------
# Arms and hands

@dataclass
class Arm:
    elbow: Point
    wrist: Point
    hand: str                 # relaxed, open, fist, hold, fold (both hands drawn together), none
    angle: float | None = None  # hand direction in degrees (0: fingers down); None follows the forearm
    behind: bool = False      # drawn before the body (hidden parts)


def mirror(p: Point) -> Point:
    return (2 * CX - p[0], p[1])


ARMS_LEFT: dict[str, Arm] = {
    "side": Arm((372, 668), (382, 812), "relaxed", 8),
    "fold": Arm((376, 664), (472, 724), "fold"),
    "behind_back": Arm((364, 652), (424, 750), "none", behind=True),
    "wave": Arm((300, 612), (262, 438), "open", 165),
    "cheer": Arm((318, 388), (296, 262), "fist", 180),
    "hands_up": Arm((340, 650), (322, 512), "open", 172),
    "hold_front": Arm((370, 664), (456, 624), "hold", -70),
    "hold_elbow": Arm((386, 666), (586, 680), "relaxed", -80),
    "tablet": Arm((378, 664), (450, 656), "hold", -40),
    "cheek": Arm((352, 640), (402, 444), "open", 196),
}


def arm_preset(side: int, name: str) -> Arm:
    if side < 0:
        return ARMS_LEFT[name]
    right = {
        "chin": Arm((650, 660), (544, 474), "fist", 190),
        "fist_chest": Arm((660, 664), (600, 588), "fist", 200),
    }
    if name in right:
        return right[name]
    a = ARMS_LEFT[name]
    angle = None if a.angle is None else -a.angle
    return Arm(mirror(a.elbow), mirror(a.wrist), a.hand, angle, a.behind)


def sleeve(cv: Canvas, shoulder: Point, arm: Arm) -> str:
    upper = capsule(shoulder, 34, arm.elbow, 29)
    fore = capsule(arm.elbow, 29, arm.wrist, 31)
    dx, dy = arm.wrist[0] - arm.elbow[0], arm.wrist[1] - arm.elbow[1]
    length = math.hypot(dx, dy)
    ux, uy = dx / length, dy / length
    cuff_a = (arm.wrist[0] - ux * 26, arm.wrist[1] - uy * 26)
    cuff = capsule(cuff_a, 26, arm.wrist, 25)
    # Shading on the side away from the light (light comes from the upper left).
    nx, ny = -uy, ux
    if nx + ny * 0.3 < 0:
        nx, ny = -nx, -ny
    sh = [path(f"M{pt(add(shoulder, (nx * 18, ny * 18)))}L{pt(add(arm.elbow, (nx * 16, ny * 16)))}"
               f"L{pt(add(arm.wrist, (nx * 14, ny * 14)))}", fill="none", stroke=COAT_SHADE, stroke_width=22,
               stroke_linecap="round", stroke_linejoin="round")]
    out = shaded(cv, [upper, fore], COAT, COAT_LINE, sh)
    out += outlined([cuff], CAPE, BLUE_LINE, 4)
    out += path(f"M{pt(add(arm.wrist, (nx * 24, ny * 24)))}L{pt(add(arm.wrist, (-nx * 24, -ny * 24)))}",
                stroke=NAVY, stroke_width=6, stroke_linecap="round")
    return out


def hand_shapes(kind: str) -> tuple[list[str], list[str]]:
    """Hand pieces in local coordinates (wrist at 0 0, fingers towards +y, thumb on +x)."""
    if kind == "open":
        palm = smooth_closed([(-20, 2), (20, 2), (24, 24), (20, 44), (-20, 44), (-23, 22)], 0.8)
        fingers = [capsule((x, 38), 7.2, (x * 1.35, 74 - abs(x) * 0.7), 6.2) for x in (-15, -5, 5, 15)]
        thumb = capsule((16, 22), 8, (36, 44), 6.5)
        lines = [path("M-10 40L-11 56M0 40L0 60M10 40L11 56", fill="none", stroke=SKIN_SHADE, stroke_width=3)]
        return [palm, thumb] + fingers, lines
    if kind == "fist":
        fist = smooth_closed([(-25, 0), (25, 0), (31, 24), (27, 48), (0, 57), (-27, 48), (-31, 24)], 0.85)
        thumb = capsule((23, 14), 9.5, (2, 34), 8.5)
        lines = [path("M-18 44Q-13 53 -6 50M-5 48Q1 56 8 50M9 46Q15 53 21 45", fill="none",
                      stroke=SKIN_LINE, stroke_width=3, stroke_linecap="round", opacity=0.7)]
        return [fist, thumb], lines
    if kind == "hold":
        fist = smooth_closed([(-22, 0), (22, 0), (26, 20), (20, 40), (-20, 40), (-26, 20)], 0.8)
        thumb = capsule((18, 10), 9, (2, 22), 7.5)
        lines = [path("M-14 25L-14 38M-3 27L-3 40M8 27L8 39", fill="none", stroke=SKIN_SHADE, stroke_width=3.5)]
        return [fist, thumb], lines
    if kind == "relaxed":
        palm = smooth_closed([(-19, 0), (19, 0), (22, 26), (16, 52), (2, 62), (-12, 58), (-20, 34)], 0.8)
        thumb = capsule((15, 12), 8.5, (22, 38), 7)
        lines = [path("M-6 38Q-4 50 -6 58M5 38Q7 50 5 58", fill="none", stroke=SKIN_SHADE, stroke_width=3)]
        return [palm, thumb], lines
    raise ValueError(kind)


def hand(cv: Canvas, wrist: Point, kind: str, angle: float, flip: bool) -> str:
    ds, details = hand_shapes(kind)
    sx = -1 if flip else 1
    t = f"translate({pt(wrist)}) rotate({n(angle)}) scale({sx} 1)"
    inner = outlined(ds, SKIN, SKIN_LINE, 4) + "".join(details)
    return group(inner, transform=t)


def folded_hands(cv: Canvas) -> str:
    """Both hands resting one over the other in front of the belt."""
    under = smooth_closed([(560, 706), (586, 724), (572, 752), (528, 768), (500, 760), (498, 740), (530, 718)], 0.8)
    over = smooth_closed([(458, 702), (498, 712), (538, 730), (552, 750), (536, 766), (494, 764), (462, 750),
                          (446, 724)], 0.8)
    out = outlined([under], SKIN, SKIN_LINE, 4)
    out += path("M548 736Q560 748 556 758", fill="none", stroke=SKIN_SHADE, stroke_width=3)
    out += outlined([over], SKIN, SKIN_LINE, 4)
    out += path("M506 736Q528 744 538 758M500 746Q518 754 524 764", fill="none", stroke=SKIN_SHADE,
                stroke_width=3.5, stroke_linecap="round")
    return out


def arm(cv: Canvas, side: int, name: str) -> tuple[str, str]:
    """The sleeve and the hand of one arm; the hand is returned apart so props can sit between."""
    shoulder = SHOULDER_L if side < 0 else SHOULDER_R
    a = arm_preset(side, name)
    s = sleeve(cv, shoulder, a)
    if a.hand in ("fold", "none"):
        return s, ""
    if a.angle is None:
        ang = math.degrees(math.atan2(a.wrist[1] - a.elbow[1], a.wrist[0] - a.elbow[0])) - 90
    else:
        ang = a.angle
    # The thumb points to the body's centre when the palm faces the viewer.
    flip = side > 0
    if a.hand in ("open",) and abs(ang) > 90:
        flip = not flip
    return s, hand(cv, a.wrist, a.hand, ang, flip)


# ----------------------------------------------------------------------------------------------
# Props

def prop_cup(cv: Canvas) -> tuple[str, str]:
    """A tea cup held in both hands, with steam; returns (behind hands, over hands)."""
    body = "M470 570H554L548 630Q546 650 512 650Q478 650 476 630Z"
    rim = "M466 566H558Q560 576 554 578H470Q464 576 466 566Z"
    handle = "M552 584Q580 584 578 604Q576 624 548 624"
    out = path(handle, fill="none", stroke=COAT_LINE, stroke_width=16) + path(handle, fill="none", stroke=PAPER, stroke_width=8)
    out += shaded(cv, [body], PAPER, COAT_LINE, [path("M470 600H554", stroke=RIBBON, stroke_width=10),
                                                 path("M530 575Q540 620 524 648", stroke=LINE, stroke_width=12, fill="none")])
    out += outlined([rim], "#c98f58", COAT_LINE, 4)
    steam = ""
    for x, off in ((492, 0), (530, 14)):
        d = f"M{x} {544 - off}Q{x - 14} {520 - off} {x} {496 - off}Q{x + 14} {472 - off} {x} {450 - off}"
        steam += path(d, fill="none", stroke="#ffffff", stroke_width=14, stroke_linecap="round", opacity=0.9)
        steam += path(d, fill="none", stroke="#b9c9df", stroke_width=6, stroke_linecap="round")
    return "", out + steam


def prop_clock(cv: Canvas) -> tuple[str, str]:
    c = (512.0, 586.0)
    bells = [circle_d((470, 532), 20), circle_d((554, 532), 20)]
    out = outlined(bells, GOLD, GOLD_LINE, 4)
    out += path("M470 532L486 548M554 532L538 548", stroke=GOLD_LINE, stroke_width=6)
    legs_ = path("M478 630L466 650M546 630L558 650", stroke=NAVY_DEEP, stroke_width=9, stroke_linecap="round")
    out += legs_
    out += shaded(cv, [circle_d((c[0], c[1]), 52)], "#e2574c", "#7c2a24",
                  [path("M470 560Q490 540 520 540", fill="none", stroke="#f59a90", stroke_width=8, stroke_linecap="round")])
    out += circle(c[0], c[1], 40, fill=PAPER, stroke="#7c2a24", stroke_width=3)
    for i in range(12):
        a = math.radians(i * 30)
        r1 = 34 if i % 3 else 30
        out += path(f"M{pt((c[0] + r1 * math.sin(a), c[1] - r1 * math.cos(a)))}L"
                    f"{pt((c[0] + 37 * math.sin(a), c[1] - 37 * math.cos(a)))}", stroke=INK, stroke_width=3)
    out += path(f"M{pt(c)}L512 558M{pt(c)}L532 596", stroke=INK, stroke_width=5, stroke_linecap="round")
    out += circle(c[0], c[1], 4, fill="#e2574c")
    # Ringing marks.
    for s in (-1, 1):
        for k, r in enumerate((78, 98)):
            a0, a1 = math.radians(-60), math.radians(-20)
            p0 = (c[0] + s * r * math.cos(a0), c[1] + r * math.sin(a0))
            p1 = (c[0] + s * r * math.cos(a1), c[1] + r * math.sin(a1))
            out += path(f"M{pt(p0)}A{r} {r} 0 0 {1 if s > 0 else 0} {pt(p1)}", fill="none", stroke="#e2574c",
                        stroke_width=8 - 2 * k, stroke_linecap="round")
    return out, ""


def prop_tablet(cv: Canvas) -> tuple[str, str]:
    """A small tablet held at chest height, its back to the viewer, with a stylus."""
    d = "M438 574L590 556Q602 555 604 567L612 666Q612 678 601 680L454 698Q442 699 440 687L426 588Q425 576 438 574Z"
    back = [path("M446 590L596 572", stroke="#ffffff", stroke_width=6, opacity=0.7),
            path(star_d((520, 628), 20, 5), fill=RIBBON, opacity=0.9),
            path("M430 660L442 690L604 672L610 640Z", fill="#c3d3ea")]
    return shaded(cv, [d], RIBBON_SOFT, BLUE_LINE, back), ""


def prop_wave_marks(cv: Canvas) -> tuple[str, str]:
    """Two short arcs on either side of the waving hand."""
    c = (252.0, 392.0)
    out = ""
    for s in (-1, 1):
        for r, w in ((66, 8), (88, 6)):
            a0, a1 = math.radians(-150 if s < 0 else -30), math.radians(-120 if s < 0 else -60)
            p0 = (c[0] + r * math.cos(a0), c[1] + r * math.sin(a0))
            p1 = (c[0] + r * math.cos(a1), c[1] + r * math.sin(a1))
            sweep = 1
            out += path(f"M{pt(p0)}A{r} {r} 0 0 {sweep} {pt(p1)}", fill="none", stroke=RIBBON,
                        stroke_width=w, stroke_linecap="round")
    return out, ""


PROPS = {"cup": prop_cup, "clock": prop_clock, "tablet": prop_tablet, "wave_marks": prop_wave_marks}


# ----------------------------------------------------------------------------------------------
# The whole figure

def figure(cv: Canvas, pose: Pose) -> str:
    back_tilt = pose.tilt * 0.8
    hb = hair_back(cv)
    layers = [group(hb, transform=rotate(back_tilt, NECK_PIVOT)) if back_tilt else hb]
    sleeve_l, hand_l = arm(cv, -1, pose.arm_left)
    sleeve_r, hand_r = arm(cv, 1, pose.arm_right)
    behind = [arm_preset(-1, pose.arm_left).behind, arm_preset(1, pose.arm_right).behind]
    layers += [sl for sl, b in zip((sleeve_l, sleeve_r), behind) if b]
    layers += [legs(cv), skirt(cv), coat(cv), neck(cv), cape(cv), collar(cv), brooch(cv)]
    layers.append(head(cv, pose))
    layers += [sl for sl, b in zip((sleeve_l, sleeve_r), behind) if not b]
    if pose.arm_left == "fold" and pose.arm_right == "fold":
        layers.append(folded_hands(cv))
    over = []
    for name in pose.props:
        under_hands, over_hands = PROPS[name](cv)
        layers.append(under_hands)
        over.append(over_hands)
    layers += [hand_l, hand_r] + over
    return "".join(layers)
