"""Minimal PNG reader and writer (8-bit, non-interlaced), standard library only.

rsvg-convert writes every raster of the kit; this module reads those files back for the checks and
re-encodes the few that need another colour type (the RGB app icon, the grey masks, the raw icon).
"""

from __future__ import annotations

import struct
import zlib
from dataclasses import dataclass
from itertools import accumulate
from operator import add

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}  # colour type -> samples per pixel
_MASK = (255).__and__


@dataclass
class Image:
    width: int
    height: int
    color_type: int
    bit_depth: int
    interlace: int
    pixels: bytes  # unfiltered rows, top row first, no filter bytes

    @property
    def channels(self) -> int:
        return CHANNELS[self.color_type]

    @property
    def stride(self) -> int:
        return self.width * self.channels

    def row(self, y: int) -> bytes:
        return self.pixels[y * self.stride:(y + 1) * self.stride]


class PngError(ValueError):
    pass


def read_chunks(data: bytes):
    if not data.startswith(SIGNATURE):
        raise PngError("not a PNG file")
    pos = len(SIGNATURE)
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if len(body) != length:
            raise PngError("truncated chunk")
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise PngError(f"bad CRC in {kind!r}")
        yield kind.decode("latin-1"), body
        pos += 12 + length
        if kind == b"IEND":
            return
    raise PngError("no IEND chunk")


def read_header(path: str) -> Image:
    """Header only (pixels empty): enough for size and colour checks."""
    with open(path, "rb") as f:
        head = f.read(33)
    if not head.startswith(SIGNATURE) or head[12:16] != b"IHDR":
        raise PngError(f"{path}: not a PNG file")
    w, h, depth, ctype, _comp, _filt, inter = struct.unpack(">IIBBBBB", head[16:29])
    return Image(w, h, ctype, depth, inter, b"")


def _unfilter_row(kind: int, row: bytes, prev: bytes, bpp: int) -> bytes:
    if kind == 0:
        return row
    if kind == 2:  # Up
        return bytes(map(_MASK, map(add, row, prev)))
    if kind == 1:  # Sub: a running sum per sample lane
        out = bytearray(len(row))
        for lane in range(bpp):
            out[lane::bpp] = bytes(map(_MASK, accumulate(row[lane::bpp])))
        return bytes(out)
    out = bytearray(row)
    n = len(row)
    if kind == 3:  # Average
        for i in range(n):
            left = out[i - bpp] if i >= bpp else 0
            out[i] = (out[i] + ((left + prev[i]) >> 1)) & 255
        return bytes(out)
    if kind == 4:  # Paeth
        for i in range(n):
            if i >= bpp:
                a = out[i - bpp]
                c = prev[i - bpp]
            else:
                a = c = 0
            b = prev[i]
            p = a + b - c
            pa = abs(p - a)
            pb = abs(p - b)
            pc = abs(p - c)
            if pa <= pb and pa <= pc:
                pred = a
            elif pb <= pc:
                pred = b
            else:
                pred = c
            out[i] = (out[i] + pred) & 255
        return bytes(out)
    raise PngError(f"unknown filter type {kind}")


def read_png(path: str) -> Image:
    with open(path, "rb") as f:
        data = f.read()
    header = None
    idat = []
    for kind, body in read_chunks(data):
        if kind == "IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == "IDAT":
            idat.append(body)
    if header is None:
        raise PngError(f"{path}: no IHDR")
    w, h, depth, ctype, _comp, _filt, inter = header
    if depth != 8 or ctype not in CHANNELS or inter != 0:
        raise PngError(f"{path}: only 8-bit non-interlaced grey/RGB(A) is supported")
    bpp = CHANNELS[ctype]
    stride = w * bpp
    raw = zlib.decompress(b"".join(idat))
    if len(raw) != h * (stride + 1):
        raise PngError(f"{path}: image data has the wrong length")
    zero = bytes(stride)
    prev = zero
    rows = []
    for y in range(h):
        start = y * (stride + 1)
        kind = raw[start]
        line = raw[start + 1:start + 1 + stride]
        # Fully transparent rows are common in the kit; skip the work when nothing can change.
        if kind != 0 and prev is zero and not any(line):
            cur = zero
        else:
            cur = _unfilter_row(kind, line, prev, bpp)
        rows.append(cur)
        prev = cur
    return Image(w, h, ctype, depth, inter, b"".join(rows))


def _chunk(kind: bytes, body: bytes) -> bytes:
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def encode_png(width: int, height: int, color_type: int, pixels: bytes) -> bytes:
    bpp = CHANNELS[color_type]
    stride = width * bpp
    if len(pixels) != stride * height:
        raise PngError("pixel data does not match the size")
    out = bytearray()
    prev = bytes(stride)
    for y in range(height):
        cur = pixels[y * stride:(y + 1) * stride]
        # Filter "Up" suits flat art: long runs of equal rows turn into zeros.
        out.append(2)
        out += bytes(map(_MASK, map(int.__sub__, cur, prev)))
        prev = cur
    ihdr = struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0)
    return SIGNATURE + _chunk(b"IHDR", ihdr) + _chunk(b"IDAT", zlib.compress(bytes(out), 9)) + _chunk(b"IEND", b"")


def write_png(path: str, width: int, height: int, color_type: int, pixels: bytes) -> None:
    with open(path, "wb") as f:
        f.write(encode_png(width, height, color_type, pixels))
