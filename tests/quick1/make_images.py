#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the small images of the QtQuick 1 corpus and fixtures (run once; the files are kept
in the tree): solid PNGs, a bordered one for BorderImage and a two-frame GIF for
AnimatedImage."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "sim"))

from dorixsim.images import write_png  # noqa: E402


def png(path, w, h, rgb, border=None):
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            edge = border and (x < 4 or y < 4 or x >= w - 4 or y >= h - 4)
            row += bytes(border if edge else rgb)
        rows.append(bytes(row))
    write_png(os.path.join(HERE, path), w, h, rows)


def gif_frame(index):
    # LZW with minimum code size 2 (clear 4, end 5): a clear before each of the four pixels
    # keeps every code 3 bits wide.
    codes = [4, index, 4, index, 4, index, 4, index, 5]
    bits = nbits = 0
    out = bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += 3
        while nbits >= 8:
            out.append(bits & 0xff)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xff)
    return (b"\x21\xf9\x04\x00\x0a\x00\x00\x00" + b"\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00"
            + b"\x02" + bytes([len(out)]) + bytes(out) + b"\x00")


def main():
    images = "corpus/content/images/"
    png(images + "red.png", 48, 48, (220, 40, 40))
    png(images + "green.png", 48, 48, (40, 180, 60))
    png(images + "blue.png", 48, 48, (40, 80, 220))
    png(images + "button.png", 24, 24, (90, 90, 90), (200, 200, 200))
    png("corpus/content/quit.png", 40, 40, (180, 0, 0), (255, 255, 255))
    png("fixtures/relurl_root/content/quit.png", 40, 40, (200, 0, 0))
    png("fixtures/relurl_alias/pics/photo.png", 64, 32, (0, 120, 200))
    # Stand-ins for the pictures of Qt's dynamiclist example (its PNGs are not kept here).
    pics = "upstream/dynamiclist/content/pics/"
    png(pics + "arrow-up.png", 24, 16, (120, 200, 120))
    png(pics + "arrow-down.png", 24, 16, (200, 120, 120))
    png(pics + "plus-sign.png", 20, 20, (230, 230, 230), (40, 160, 40))
    png(pics + "minus-sign.png", 20, 20, (230, 230, 230), (160, 40, 40))
    png(pics + "list-delete.png", 20, 20, (200, 40, 40), (255, 255, 255))
    gif = (b"GIF89a\x02\x00\x02\x00\x80\x00\x00" + b"\xff\x80\x00" + b"\x00\x40\xff"
           + b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00" + gif_frame(0) + gif_frame(1)
           + b"\x3b")
    with open(os.path.join(HERE, images + "spark.gif"), "wb") as f:
        f.write(gif)


if __name__ == "__main__":
    main()
