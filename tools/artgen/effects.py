"""The four effect symbols, drawn on a 1024 x 1024 canvas to stay legible at 64 px.

Each symbol has a thick white halo under a dark outline, so it reads over any desktop colour.
"""

from __future__ import annotations

from svg import circle, path, pt
from tovu import GOLD, GOLD_LIGHT, GOLD_LINE, NAVY, NAVY_DEEP, Canvas, star_d

HALO = "#ffffff"


def halo(d: str, width: float) -> str:
    return path(d, fill=HALO, stroke=HALO, stroke_width=width, stroke_linejoin="round")


def heart(cv: Canvas) -> str:
    d = ("M512 880C440 820 150 640 150 400C150 250 260 150 380 150C440 150 490 180 512 230"
         "C534 180 584 150 644 150C764 150 874 250 874 400C874 640 584 820 512 880Z")
    fill = cv.linear([(0, "#ff9aac", 1), (0.6, "#ef6b86", 1), (1, "#d94a6a", 1)])
    shine = path("M300 260Q240 300 240 400", fill="none", stroke="#ffffff", stroke_width=44,
                 stroke_linecap="round", opacity=0.8)
    dot = circle(330, 240, 22, fill="#ffffff", opacity=0.85)
    return (halo(d, 110) + path(d, fill=fill, stroke="#8e2741", stroke_width=34, stroke_linejoin="round")
            + shine + dot)


def z_glyph(x: float, y: float, size: float) -> str:
    """A bold Z as a filled outline (no font needed); (x, y) is the top-left corner."""
    s = size / 100
    pts = [(0, 0), (100, 0), (100, 18), (34, 82), (100, 82), (100, 100), (0, 100), (0, 82), (66, 18), (0, 18)]
    return "M" + "L".join(pt((x + px * s, y + py * s)) for px, py in pts) + "Z"


def zzz(cv: Canvas) -> str:
    glyphs = [z_glyph(130, 560, 330), z_glyph(500, 330, 240), z_glyph(760, 150, 160)]
    out = "".join(halo(g, 96) for g in glyphs)
    fill = cv.linear([(0, "#6f8fc0", 1), (1, NAVY, 1)])
    for g in glyphs:
        out += path(g, fill=fill, stroke=NAVY_DEEP, stroke_width=26, stroke_linejoin="round")
    return out


def sparkle(cv: Canvas) -> str:
    big = star_d((470, 540), 390, 70)
    small = star_d((810, 210), 150, 28)
    tiny = star_d((840, 800), 90, 18)
    fill = cv.linear([(0, "#ffe9a8", 1), (0.5, GOLD, 1), (1, "#d8972a", 1)])
    out = halo(big, 90) + halo(small, 80) + halo(tiny, 70)
    for d in (big, small, tiny):
        out += path(d, fill=fill, stroke=GOLD_LINE, stroke_width=26, stroke_linejoin="round")
    out += circle(470, 540, 60, fill=GOLD_LIGHT, opacity=0.9)
    return out


def alert(cv: Canvas) -> str:
    fill = cv.linear([(0, "#ff8a6a", 1), (1, "#e0473c", 1)])
    body = circle(512, 512, 392, fill=fill, stroke="#7d2019", stroke_width=34)
    bar = "M452 230Q452 200 482 200H542Q572 200 572 230L552 610Q550 640 520 640H504Q474 640 472 610Z"
    dot = circle(512, 760, 68, fill="#ffffff")
    shine = path("M290 330Q330 240 420 200", fill="none", stroke="#ffffff", stroke_width=40,
                 stroke_linecap="round", opacity=0.55)
    return (circle(512, 512, 448, fill=HALO) + body + shine
            + path(bar, fill="#ffffff") + dot)


EFFECTS = {"heart": heart, "zzz": zzz, "sparkle": sparkle, "alert": alert}


def effect(cv: Canvas, name: str) -> str:
    return EFFECTS[name](cv)

