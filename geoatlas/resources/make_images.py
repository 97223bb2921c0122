#!/usr/bin/env python3
"""Draws the atlas's button glyphs and cursors and writes them as PNG files beside this script.

ZOOMIN.png and POINTR.png: 40 x 20, two 20 x 20 glyphs side by side (normal, disabled); the
bottom-left pixel holds the see-through colour (olive). CURGEOZOOM.png and CURGEOHAND.png:
32 x 32 black and white cursors on fuchsia, which is see-through; hot spots (6, 6) and (0, 0).
Only the standard library is used. Run it again after changing a drawing and commit the PNGs.
"""
import math
import os
import struct
import zlib

OLIVE = (128, 128, 0)
FUCHSIA = (255, 0, 255)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
GRAY = (128, 128, 128)
SILVER = (192, 192, 192)
GLASS = (200, 230, 255)
HANDLE = (96, 48, 16)


def write_png(path, pixels):
    """Writes rows of (r, g, b) tuples as an 8-bit RGB PNG."""
    height, width = len(pixels), len(pixels[0])
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def canvas(w, h, bg):
    return [[bg] * w for _ in range(h)]


def from_art(art, palette, bg):
    """A picture from rows of characters; '.' is the background."""
    return [[palette.get(ch, bg) for ch in row] for row in art]


def blit(dst, src, ox, oy):
    for y, row in enumerate(src):
        for x, px in enumerate(row):
            dst[oy + y][ox + x] = px


def recolour(pic, mapping):
    return [[mapping.get(px, px) for px in row] for row in pic]


def magnifier(size, cx, cy, radius, handle_to, ring, glass, plus, handle, bg, halo=None):
    """A lens of the given radius at (cx, cy) with a plus sign and a handle to handle_to."""
    pic = canvas(size, size, bg)
    hx, hy = handle_to
    # Handle: pixels near the segment from the ring outwards.
    sx, sy = cx + radius * 0.7, cy + radius * 0.7
    for y in range(size):
        for x in range(size):
            vx, vy = hx - sx, hy - sy
            t = max(0.0, min(1.0, ((x - sx) * vx + (y - sy) * vy) / (vx * vx + vy * vy)))
            d = math.hypot(x - (sx + t * vx), y - (sy + t * vy))
            if d < 1.6:
                pic[y][x] = handle
            elif halo and d < 2.6 and pic[y][x] == bg:
                pic[y][x] = halo
    for y in range(size):
        for x in range(size):
            d = math.hypot(x - cx, y - cy)
            if d < radius - 1.0:
                pic[y][x] = glass
            elif d < radius + 0.5:
                pic[y][x] = ring
            elif halo and d < radius + 1.5 and pic[y][x] == bg:
                pic[y][x] = halo
    arm = int(radius) - 2
    for k in range(-arm, arm + 1):
        pic[cy][cx + k] = plus
        pic[cy + k][cx] = plus
    return pic


ARROW = [
    "....................",
    "....B...............",
    "....BB..............",
    "....BWB.............",
    "....BWWB............",
    "....BWWWB...........",
    "....BWWWWB..........",
    "....BWWWWWB.........",
    "....BWWWWWWB........",
    "....BWWWWWWWB.......",
    "....BWWWWWWWWB......",
    "....BWWWWWBBBBB.....",
    "....BWWBWWB.........",
    "....BWB.BWWB........",
    "....BB..BWWB........",
    "....B....BWWB.......",
    ".........BWWB.......",
    "..........BB........",
    "....................",
    "....................",
]

HAND = [
    ".BB.............",
    "BWWB............",
    "BWWB............",
    "BWWB............",
    "BWWBBB..........",
    "BWWBWWBBB.......",
    "BWWBWWBWWBBB....",
    "BWWBWWBWWBWWB...",
    "BWWBWWBWWBWWB...",
    "BWWBWWBWWBWWB...",
    "BWWWWWWWWWWWB...",
    "BWWWWWWWWWWWB...",
    "BWWWWWWWWWWWB...",
    ".BWWWWWWWWWWB...",
    ".BWWWWWWWWWB....",
    "..BWWWWWWWWB....",
    "..BWWWWWWWWB....",
    "..BBBBBBBBBB....",
]


def glyph_pair(normal):
    """Normal and disabled (greyed) glyph side by side on olive."""
    disabled = recolour(normal, {BLACK: GRAY, WHITE: SILVER, GLASS: SILVER, HANDLE: GRAY})
    pic = canvas(40, 20, OLIVE)
    blit(pic, normal, 0, 0)
    blit(pic, disabled, 20, 0)
    return pic


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pointer = from_art(ARROW, {"B": BLACK, "W": WHITE}, OLIVE)
    write_png(os.path.join(here, "POINTR.png"), glyph_pair(pointer))

    zoom = magnifier(20, 8, 8, 5.5, (17, 17), BLACK, GLASS, BLACK, HANDLE, OLIVE)
    write_png(os.path.join(here, "ZOOMIN.png"), glyph_pair(zoom))

    zoom_cursor = magnifier(32, 6, 6, 5.5, (19, 19), BLACK, WHITE, BLACK, BLACK, FUCHSIA, halo=WHITE)
    write_png(os.path.join(here, "CURGEOZOOM.png"), zoom_cursor)

    hand_cursor = canvas(32, 32, FUCHSIA)
    blit(hand_cursor, from_art(HAND, {"B": BLACK, "W": WHITE}, FUCHSIA), 0, 0)
    write_png(os.path.join(here, "CURGEOHAND.png"), hand_cursor)


if __name__ == "__main__":
    main()
