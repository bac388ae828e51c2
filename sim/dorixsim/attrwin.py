# SPDX-License-Identifier: MIT
"""The attribute window (/dev/fb/2) as the display code leaves it: 640 x 480 blending levels of
4 bits, two pixels a byte, rows `line_length` bytes apart, of which 480 rows are mapped. Each
display-layer switch writes one of the patterns below over the whole mapped part."""

from .sandbox import ATTR_FILL

ROWS = 480
OPAQUE = 0x77               # two opaque pixels: the interface over the video
CORNER_ROWS = range(380, 460)
CORNER_BYTES = slice(245, 310)  # pixels 490 to 619 of a row

KINDS = ("fill", "osd", "video", "corner")


def mapped_size(line_length):
    return int(line_length) * ROWS


def pattern(kind, line_length, fill=ATTR_FILL):
    """The mapped window as a whole: "fill" (untouched since the sandbox made it), "osd" (the
    interface over everything), "video" (the video over everything) or "corner" (the video with
    the interface's opaque corner)."""
    line_length = int(line_length)
    size = mapped_size(line_length)
    if kind == "fill":
        return bytes([fill]) * size
    if kind == "osd":
        return bytes([OPAQUE]) * size
    if kind == "video":
        return bytes(size)
    if kind != "corner":
        raise ValueError("no attribute window pattern %r" % (kind,))
    window = bytearray(size)
    width = CORNER_BYTES.stop - CORNER_BYTES.start
    for row in CORNER_ROWS:
        start = row * line_length + CORNER_BYTES.start
        window[start:start + width] = bytes([OPAQUE]) * width
    return bytes(window)


def state(data, line_length, fill=ATTR_FILL):
    """Which pattern the mapped part of `data` (the window file) shows, or "mixed" (a read that
    met a pattern being written, or anything else)."""
    mapped = data[:mapped_size(line_length)]
    for kind in KINDS:
        if mapped == pattern(kind, line_length, fill):
            return kind
    return "mixed"
