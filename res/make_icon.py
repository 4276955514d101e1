#!/usr/bin/env python3
"""Draws the program icon: a folder holding a sheet with an arrow across it, for "names
in this folder get changed". The shapes are laid out on a 32x32 grid; a PNG of any
size scales them and is drawn 8x larger and averaged down, which smooths their edges.
Standard library only.

    make_icon.py [OUT.png [SIZE]]   one PNG, 32x32 by default (res/veldrix.png)
    make_icon.py --svg OUT.svg      the same shapes as a scalable picture
    make_icon.py --theme FOLDER     the PNG sizes and the SVG res/icons/ holds
"""
import struct
import sys
import zlib

GRID, SCALE = 32, 8
# The sizes menus, panels and launchers ask the icon theme for.
THEME_SIZES = (16, 22, 24, 48, 64, 128, 256)
OUTLINE, BODY, TAB = (150, 95, 10), (245, 190, 60), (230, 165, 40)
SHEET, BLUE = (255, 255, 255), (30, 90, 200)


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
    if inside_round_rect(x, y, 2, 5, 14, 11, 1.5):  # the folder's tab
        return TAB if inside_round_rect(x, y, 3, 6, 13, 11, 1) else OUTLINE
    if inside_round_rect(x, y, 1, 8, 31, 29, 2):  # the folder's body
        if inside_round_rect(x, y, 2, 9, 30, 28, 1.5):
            if inside_arrow(x, y):
                return BLUE
            if inside_round_rect(x, y, 6, 12, 27, 25, 1):
                return SHEET
            return BODY
        return OUTLINE
    return None


def render(size):
    rows = []
    unit = GRID / size  # grid units per pixel
    for py in range(size):
        row = bytearray([0])  # no filter
        for px in range(size):
            r = g = b = a = 0
            for sy in range(SCALE):
                for sx in range(SCALE):
                    c = colour_at((px + (sx + 0.5) / SCALE) * unit, (py + (sy + 0.5) / SCALE) * unit)
                    if c:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            n = SCALE * SCALE
            if a:
                row += bytes([r // a, g // a, b // a, 255 * a // n])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(raw, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg():
    """The shapes of colour_at, painted in reverse order of precedence."""
    def fill(colour):
        return "rgb({},{},{})".format(*colour)

    def rect(left, top, right, bottom, radius, colour):
        return (f'  <rect x="{left}" y="{top}" width="{right - left}" height="{bottom - top}" '
                f'rx="{radius}" fill="{fill(colour)}"/>\n')
    head = 24.0 - 17.0
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{GRID}" height="{GRID}" '
            f'viewBox="0 0 {GRID} {GRID}">\n'
            + rect(1, 8, 31, 29, 2, OUTLINE) + rect(2, 9, 30, 28, 1.5, BODY)
            + rect(6, 12, 27, 25, 1, SHEET)
            + f'  <path d="M9 17H17.5V20H9Z M17 {18.5 - head * 0.75}L24 18.5L17 {18.5 + head * 0.75}Z" '
              f'fill="{fill(BLUE)}"/>\n'
            + rect(2, 5, 14, 11, 1.5, OUTLINE) + rect(3, 6, 13, 11, 1, TAB)
            + '</svg>\n')


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    args = sys.argv[1:]
    if args[:1] == ["--svg"]:
        write(args[1], svg().encode())
    elif args[:1] == ["--theme"]:
        for size in THEME_SIZES:
            write(f"{args[1]}/veldrix-{size}.png", png(render(size), size))
        write(f"{args[1]}/veldrix.svg", svg().encode())
    else:
        size = int(args[1]) if len(args) > 1 else GRID
        write(args[0] if args else "veldrix.png", png(render(size), size))
