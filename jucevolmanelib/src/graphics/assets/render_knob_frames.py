#!/usr/bin/env python3
"""Renders the frames of a rotary knob: a disc with a pointer that turns from -135 degrees
(frame 1) to +135 degrees (the last frame), as RGBA PNG files named <prefix><N>.png.

    render_knob_frames.py OUTPUT_PREFIX FRAME_COUNT SIZE

Pure Python (zlib for the PNG stream), 4 x 4 supersampling for smooth edges; the same
arguments always give the same bytes.
"""
import math
import struct
import sys
import zlib

BODY = (0x2E, 0x30, 0x33)
RIM = (0x87, 0x85, 0x84)
POINTER = (0xFF, 0x99, 0x00)
SUPERSAMPLING = 4


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def sample(x, y, size, angle):
    """Colour and coverage (0 or 1) of one sub-pixel sample."""
    c = size / 2.0
    dx, dy = x - c, y - c
    r = math.hypot(dx, dy)
    radius = size * 0.45
    if r > radius:
        return None
    # The pointer: a bar from the centre towards the angle (0 = up, clockwise).
    ux, uy = math.sin(angle), -math.cos(angle)
    along = dx * ux + dy * uy
    across = abs(dx * uy - dy * ux)
    if 0.2 * radius < along < 0.92 * radius and across < size * 0.045:
        return POINTER
    if r > radius * 0.88:
        return RIM
    return BODY


def render(size, angle):
    rows = []
    n = SUPERSAMPLING
    for py in range(size):
        row = []
        for px in range(size):
            total = [0, 0, 0]
            covered = 0
            for sy in range(n):
                for sx in range(n):
                    colour = sample(px + (sx + 0.5) / n, py + (sy + 0.5) / n, size, angle)
                    if colour is not None:
                        covered += 1
                        for i in range(3):
                            total[i] += colour[i]
            if covered:
                row += [round(t / covered) for t in total] + [round(255 * covered / (n * n))]
            else:
                row += [0, 0, 0, 0]
        rows.append(row)
    return rows


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    prefix, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    if count < 1 or size < 4:
        raise SystemExit("need at least one frame of at least 4 pixels")
    for frame in range(count):
        fraction = frame / (count - 1) if count > 1 else 0.5
        angle = math.radians(-135 + 270 * fraction)
        write_png(f"{prefix}{frame + 1}.png", size, size, render(size, angle))


if __name__ == "__main__":
    main()
