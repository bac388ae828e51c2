#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Checks that a change left the pages looking the same: the screenshots of two runs of
bench/device_budget.py --screenshot-dir have byte-identical pixels. (That the interface's font
configuration resolves as the system's is a test: deploy/tests/test_fonts.py.)

    /usr/bin/python3 bench/same_screens.py BEFORE_DIR AFTER_DIR [--ignore X,Y,W,H ...]

The demo's header shows the time of day (hh:mm), which no two runs need agree on: its box at
the header's right end is left out of the comparison unless --ignore names other boxes (or
"none"). Exits 1 on any difference, naming the first differing pixel."""

import argparse
import os
import struct
import sys
import zlib

# The demo header's clock: right-aligned 20 px text 14 px from the edge, in a 48 px bar.
CLOCK_BOX = (560, 0, 80, 48)


def png_rows(path):
    """(width, height, rows of RGB bytes) of a PNG as bench/device_budget.py writes them
    (8-bit RGB, no filtering)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, idat, size = 8, b"", None
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            size = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    if size is None or size[2:] != (8, 2):
        raise ValueError("%s: not an 8-bit RGB PNG" % path)
    width, height = size[:2]
    raw = zlib.decompress(idat)
    stride = 3 * width + 1
    rows = [raw[y * stride:(y + 1) * stride] for y in range(height)]
    if any(len(r) != stride or r[0] != 0 for r in rows):
        raise ValueError("%s: filtered or short rows" % path)
    return width, height, [r[1:] for r in rows]


def first_difference(before, after, boxes):
    """(x, y) of the first pixel that differs outside the boxes, or None."""
    wa, ha, ra = png_rows(before)
    wb, hb, rb = png_rows(after)
    if (wa, ha) != (wb, hb):
        return "size %dx%d against %dx%d" % (wa, ha, wb, hb)
    for y in range(ha):
        if ra[y] == rb[y]:
            continue
        for x in range(wa):
            if ra[y][3 * x:3 * x + 3] != rb[y][3 * x:3 * x + 3] and not any(
                    bx <= x < bx + bw and by <= y < by + bh for bx, by, bw, bh in boxes):
                return "pixel (%d, %d)" % (x, y)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--ignore", action="append", default=None,
                        help="X,Y,W,H of a box left out (repeatable; \"none\": compare all)")
    args = parser.parse_args()
    boxes = [CLOCK_BOX]
    if args.ignore:
        boxes = [tuple(int(v) for v in b.split(",")) for b in args.ignore if b != "none"]

    faults = []
    names = sorted(n for n in os.listdir(args.before) if n.endswith(".png"))
    if not names:
        faults.append("no screenshots in %s" % args.before)
    for name in names:
        other = os.path.join(args.after, name)
        if not os.path.exists(other):
            faults.append("%s: missing in %s" % (name, args.after))
        else:
            where = first_difference(os.path.join(args.before, name), other, boxes)
            if where:
                faults.append("%s: differs at %s" % (name, where))
    for fault in faults:
        print(fault)
    print("%d screenshot(s): %s" % (len(names), "different" if faults else "identical"))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
