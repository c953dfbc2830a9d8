#!/usr/bin/env python3
"""Packs frames into an image-strip file (".qstr").

    pack_qstr.py OUTPUT.qstr FRAME1.png FRAME2.png ...

The frames are complete PNG files of one size, stored in the given order (frame N of the
sequence is the N-th file). The file: "QSTR", a 32-bit word the readers ignore (1), the
count, the frame width and height, one absolute offset per image, then the images; every
integer is unsigned 32-bit little-endian.
"""
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    if len(data) < 24 or data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        raise SystemExit(f"{name}: not a PNG file")
    return struct.unpack(">II", data[16:24])


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    output, frame_files = sys.argv[1], sys.argv[2:]
    frames = []
    for name in frame_files:
        with open(name, "rb") as f:
            frames.append(f.read())
    sizes = {png_size(data, name) for data, name in zip(frames, frame_files)}
    if len(sizes) != 1:
        raise SystemExit(f"frames of different sizes: {sorted(sizes)}")
    width, height = sizes.pop()
    header = struct.pack("<4sIIII", b"QSTR", 1, len(frames), width, height)
    offset = len(header) + 4 * len(frames)
    offsets = []
    for data in frames:
        offsets.append(offset)
        offset += len(data)
    if offset > 0xFFFFFFFF:
        raise SystemExit("the strip would exceed 4 GiB")
    with open(output, "wb") as f:
        f.write(header)
        f.write(struct.pack(f"<{len(frames)}I", *offsets))
        for data in frames:
            f.write(data)


if __name__ == "__main__":
    main()
