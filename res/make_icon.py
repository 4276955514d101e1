#!/usr/bin/env python3
"""Draws the 32x32 program icon (veldrix.png): a folder holding a sheet with an arrow
across it, for "names in this folder get changed". Standard library only; shapes are
drawn 8x larger and averaged down, which smooths their edges."""
import struct
import sys
import zlib

SIZE, SCALE = 32, 8
BIG = SIZE * SCALE


def inside_round_rect(x, y, left, top, right, bottom, radius):
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_arrow(x, y):
    # A right-pointing arrow: a shaft and a triangular head, in icon pixels.
    if 9.0 <= x < 17.5 and 17.0 <= y < 20.0:
        return True
    if 17.0 <= x < 24.0:
        half = (24.0 - x) * 0.75
        return abs(y - 18.5) <= half
    return False


def colour_at(x, y):
    """The colour of one point, in icon pixels; None where transparent."""
    outline, body, tab = (150, 95, 10), (245, 190, 60), (230, 165, 40)
    sheet, blue = (255, 255, 255), (30, 90, 200)
    if inside_round_rect(x, y, 2, 5, 14, 11, 1.5):  # the folder's tab
        return tab if inside_round_rect(x, y, 3, 6, 13, 11, 1) else outline
    if inside_round_rect(x, y, 1, 8, 31, 29, 2):  # the folder's body
        if inside_round_rect(x, y, 2, 9, 30, 28, 1.5):
            if inside_arrow(x, y):
                return blue
            if inside_round_rect(x, y, 6, 12, 27, 25, 1):
                return sheet
            return body
        return outline
    return None


def render():
    rows = []
    for py in range(SIZE):
        row = bytearray([0])  # no filter
        for px in range(SIZE):
            r = g = b = a = 0
            for sy in range(SCALE):
                for sx in range(SCALE):
                    c = colour_at(px + (sx + 0.5) / SCALE, py + (sy + 0.5) / SCALE)
                    if c:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            n = SCALE * SCALE
            if a:
                row += bytes([r // a, g // a, b // a, 255 * a // n])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else "veldrix.png"
    with open(out, "wb") as f:
        f.write(png(render()))
