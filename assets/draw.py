#!/usr/bin/env python3
"""Draws the program's pictures: the upload marker of a photo tile (gfx/upload.png, 24 x 24) and
the program's icon (korvanest.png, 64 x 64), both ARGB with alpha. The PNGs are kept in the tree;
run this only to change them:  python3 assets/draw.py
Shapes are tested at 4 x 4 points per pixel, which gives the edges their soft alpha."""

import math
import os
import struct
import zlib

SAMPLES = 4


def png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples, 8 bits each, not premultiplied."""
    raw = b"".join(b"\0" + b"".join(struct.pack("BBBB", *p) for p in row) for row in pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(chunk(b"IEND", b""))


def render(width, height, layers):
    """layers: (inside(x, y) -> bool, colour(x, y) -> (r, g, b, a)) painted in order, each
    blended over the ones below it with its coverage of the pixel."""
    rows = []
    for py in range(height):
        row = []
        for px in range(width):
            r = g = b = a = 0.0  # premultiplied
            for inside, colour in layers:
                hits = 0
                cr = cg = cb = ca = 0.0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        x = px + (sx + 0.5) / SAMPLES
                        y = py + (sy + 0.5) / SAMPLES
                        if inside(x, y):
                            hits += 1
                            lr, lg, lb, la = colour(x, y)
                            cr += lr * la
                            cg += lg * la
                            cb += lb * la
                            ca += la
                if not hits:
                    continue
                n = SAMPLES * SAMPLES
                cr, cg, cb, ca = cr / n, cg / n, cb / n, ca / n
                r = cr + r * (1 - ca)
                g = cg + g * (1 - ca)
                b = cb + b * (1 - ca)
                a = ca + a * (1 - ca)
            if a > 0:
                row.append((round(r / a * 255), round(g / a * 255), round(b / a * 255),
                            round(a * 255)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def circle(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def rounded_rect(left, top, right, bottom, radius):
    def inside(x, y):
        if x < left or x > right or y < top or y > bottom:
            return False
        dx = max(left + radius - x, 0, x - (right - radius))
        dy = max(top + radius - y, 0, y - (bottom - radius))
        return dx * dx + dy * dy <= radius * radius
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        j = len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                hit = not hit
            j = i
        return hit
    return inside


def arrow(cx, top, bottom, head_width, head_height, shaft_width):
    """An arrow pointing up: a triangle head on a shaft."""
    return polygon([
        (cx, top), (cx + head_width / 2, top + head_height), (cx + shaft_width / 2, top + head_height),
        (cx + shaft_width / 2, bottom), (cx - shaft_width / 2, bottom),
        (cx - shaft_width / 2, top + head_height), (cx - head_width / 2, top + head_height),
    ])


def vertical(top_colour, bottom_colour, top, bottom):
    def colour(x, y):
        t = min(max((y - top) / (bottom - top), 0.0), 1.0)
        return tuple(top_colour[i] + (bottom_colour[i] - top_colour[i]) * t for i in range(3)) + (
            top_colour[3] + (bottom_colour[3] - top_colour[3]) * t,)
    return colour


def flat(r, g, b, a=1.0):
    return lambda x, y: (r, g, b, a)


def badge(cx, cy, radius):
    """The upload badge: a green disc with a white up arrow, a darker rim and a soft shadow."""
    return [
        (circle(cx + radius * 0.08, cy + radius * 0.12, radius * 1.02), flat(0, 0, 0, 0.30)),
        (circle(cx, cy, radius), flat(0.08, 0.36, 0.14)),
        (circle(cx, cy, radius * 0.86),
         vertical((0.42, 0.82, 0.38, 1.0), (0.13, 0.55, 0.20, 1.0), cy - radius, cy + radius)),
        (arrow(cx, cy - radius * 0.62, cy + radius * 0.56, radius * 1.10, radius * 0.62,
               radius * 0.40), flat(1, 1, 1)),
    ]


def upload_marker():
    return render(24, 24, badge(11.6, 11.4, 10.8))


def icon():
    frame = rounded_rect(4, 10, 56, 54, 5)
    picture = rounded_rect(8, 14, 52, 50, 2)
    hills = polygon([(8, 50), (8, 40), (19, 29), (28, 38), (36, 31), (52, 45), (52, 50)])
    layers = [
        (rounded_rect(6, 12, 58, 57, 5), flat(0, 0, 0, 0.28)),  # shadow
        (frame, vertical((0.98, 0.98, 0.96, 1.0), (0.84, 0.84, 0.82, 1.0), 10, 54)),
        (picture, vertical((0.36, 0.62, 0.92, 1.0), (0.74, 0.88, 0.98, 1.0), 14, 50)),
        (circle(41, 22, 4.2), flat(1.0, 0.86, 0.30)),  # sun
        (lambda x, y: picture(x, y) and hills(x, y),
         vertical((0.30, 0.62, 0.26, 1.0), (0.14, 0.40, 0.16, 1.0), 29, 50)),
    ]
    layers += badge(48.5, 46.5, 13.5)
    return render(64, 64, layers)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    os.makedirs(os.path.join(here, "gfx"), exist_ok=True)
    png(os.path.join(here, "gfx", "upload.png"), 24, 24, upload_marker())
    png(os.path.join(here, "korvanest.png"), 64, 64, icon())


if __name__ == "__main__":
    main()
