"""Small helpers for writing SVG by hand: numbers, paths, limbs."""

from __future__ import annotations

import math

Point = tuple[float, float]


def n(v: float) -> str:
    """A coordinate with at most two decimals and no trailing zeros."""
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def pt(p: Point) -> str:
    return f"{n(p[0])} {n(p[1])}"


def attrs(**kw: object) -> str:
    out = []
    for key, value in kw.items():
        if value is None:
            continue
        name = key.rstrip("_").replace("_", "-")
        if isinstance(value, float):
            value = n(value)
        out.append(f'{name}="{value}"')
    return " ".join(out)


def path(d: str, **kw: object) -> str:
    return f'<path d="{d}" {attrs(**kw)}/>'


def ellipse(cx: float, cy: float, rx: float, ry: float, **kw: object) -> str:
    return f'<ellipse cx="{n(cx)}" cy="{n(cy)}" rx="{n(rx)}" ry="{n(ry)}" {attrs(**kw)}/>'


def circle(cx: float, cy: float, r: float, **kw: object) -> str:
    return f'<circle cx="{n(cx)}" cy="{n(cy)}" r="{n(r)}" {attrs(**kw)}/>'


def group(body: str | list[str], **kw: object) -> str:
    if isinstance(body, list):
        body = "".join(body)
    a = attrs(**kw)
    return f"<g {a}>{body}</g>" if a else f"<g>{body}</g>"


def rotate(angle: float, c: Point) -> str:
    return f"rotate({n(angle)} {pt(c)})"


def add(a: Point, b: Point) -> Point:
    return (a[0] + b[0], a[1] + b[1])


def polar(c: Point, r: float, angle: float) -> Point:
    return (c[0] + r * math.cos(angle), c[1] + r * math.sin(angle))


def capsule(a: Point, ra: float, b: Point, rb: float) -> str:
    """Outline of the convex hull of two circles (a tapered limb segment), as path data."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    d = math.hypot(dx, dy)
    if d <= abs(ra - rb) + 1e-6:
        big, r = (a, ra) if ra >= rb else (b, rb)
        return circle_d(big, r)
    theta = math.atan2(dy, dx)
    phi = math.acos((ra - rb) / d)
    a1, a2 = polar(a, ra, theta + phi), polar(a, ra, theta - phi)
    b1, b2 = polar(b, rb, theta + phi), polar(b, rb, theta - phi)
    # Around b the hull takes the short way through the far side, around a the long way.
    return (f"M{pt(a1)}L{pt(b1)}A{n(rb)} {n(rb)} 0 0 0 {pt(b2)}"
            f"L{pt(a2)}A{n(ra)} {n(ra)} 0 1 0 {pt(a1)}Z")


def circle_d(c: Point, r: float) -> str:
    x, y = c
    return f"M{n(x - r)} {n(y)}a{n(r)} {n(r)} 0 1 0 {n(2 * r)} 0a{n(r)} {n(r)} 0 1 0 {n(-2 * r)} 0Z"


def smooth_closed(points: list[Point], tension: float = 1.0) -> str:
    """A closed Catmull-Rom curve through the points, as cubic Bezier path data."""
    k = len(points)
    d = [f"M{pt(points[0])}"]
    for i in range(k):
        p0, p1, p2, p3 = points[i - 1], points[i], points[(i + 1) % k], points[(i + 2) % k]
        c1 = (p1[0] + (p2[0] - p0[0]) * tension / 6, p1[1] + (p2[1] - p0[1]) * tension / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) * tension / 6, p2[1] - (p3[1] - p1[1]) * tension / 6)
        d.append(f"C{pt(c1)} {pt(c2)} {pt(p2)}")
    return "".join(d) + "Z"


def smooth_open(points: list[Point], tension: float = 1.0) -> str:
    """An open Catmull-Rom curve through the points (ends duplicated)."""
    pts = [points[0]] + points + [points[-1]]
    d = [f"M{pt(points[0])}"]
    for i in range(1, len(pts) - 2):
        p0, p1, p2, p3 = pts[i - 1], pts[i], pts[i + 1], pts[i + 2]
        c1 = (p1[0] + (p2[0] - p0[0]) * tension / 6, p1[1] + (p2[1] - p0[1]) * tension / 6)
        c2 = (p2[0] - (p3[0] - p1[0]) * tension / 6, p2[1] - (p3[1] - p1[1]) * tension / 6)
        d.append(f"C{pt(c1)} {pt(c2)} {pt(p2)}")
    return "".join(d)


def document(width: int, height: int, defs: str, body: str, background: str | None = None) -> str:
    bg = f'<rect width="{width}" height="{height}" fill="{background}"/>' if background else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n<defs>{defs}</defs>\n{bg}{body}\n</svg>\n')
