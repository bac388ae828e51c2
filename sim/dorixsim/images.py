# SPDX-License-Identifier: MIT
"""Pictures and sounds of the sandbox: a PNG writer, renderings of the device's framebuffers,
a minimal RFB (VNC) client for screenshots, and the generated sample media of the demo pages.
Python standard library only."""

import math
import socket
import struct
import zlib

SCREEN_W, SCREEN_H = 640, 480

# Attribute-window levels: 0 shows only video, 7 only the OSD, 1 to 6 blend the two.
# Values 8 to 15 are never written by the display code; 0xE is the sandbox's fill.
ATTR_PALETTE = {
    0: (20, 40, 170),     # video
    1: (110, 40, 170),
    2: (170, 40, 150),
    3: (200, 40, 60),
    4: (230, 120, 30),
    5: (235, 200, 40),    # the blend level of the overlay pattern
    6: (70, 180, 70),
    7: (235, 235, 235),   # OSD
}
ATTR_OTHER = (60, 60, 60)


def png_bytes(width, height, rgb_rows):
    """rgb_rows: a sequence of `height` byte strings of 3 * `width` bytes each."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    raw = b"".join(b"\x00" + bytes(row) for row in rgb_rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6))
            + chunk(b"IEND", b""))


def write_png(path, width, height, rgb_rows):
    with open(path, "wb") as f:
        f.write(png_bytes(width, height, rgb_rows))


def read_png_size(data):
    """(width, height) of a PNG image."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG image")
    return struct.unpack(">II", data[16:24])


def attr_levels(data, line_length, width=SCREEN_W, height=SCREEN_H):
    """The 4-bit levels of the attribute window as rows of pixel values; byte column c holds
    pixel 2c in its high nibble and pixel 2c + 1 in its low nibble."""
    rows = []
    nbytes = width // 2
    for y in range(height):
        line = data[y * line_length:y * line_length + nbytes]
        line = line + b"\xee" * (nbytes - len(line))
        row = []
        for byte in line:
            row.append(byte >> 4)
            row.append(byte & 0x0F)
        rows.append(row)
    return rows


def render_attr(data, line_length, path, width=SCREEN_W, height=SCREEN_H):
    """Writes the attribute window as a PNG, one colour per blending level."""
    lut = {v: bytes(ATTR_PALETTE.get(v, ATTR_OTHER)) for v in range(16)}
    rows = [b"".join(lut[v] for v in row) for row in attr_levels(data, line_length, width,
                                                                   height)]
    write_png(path, width, height, rows)


def xrgb_rows(data, width, height, stride=None):
    """RGB rows from 32-bit little-endian XRGB pixels (bytes B, G, R, X)."""
    stride = stride or width * 4
    rows = []
    for y in range(height):
        line = data[y * stride:y * stride + width * 4]
        line = line + b"\x00" * (width * 4 - len(line))
        row = bytearray(width * 3)
        row[0::3] = line[2::4]
        row[1::3] = line[1::4]
        row[2::3] = line[0::4]
        rows.append(bytes(row))
    return rows


def render_xrgb(data, width, height, path):
    write_png(path, width, height, xrgb_rows(data, width, height))


def rgb565_rows(data, width, height):
    """RGB rows from 16-bit little-endian RGB565 pixels, each channel widened by repeating its
    top bits (so that full scale stays full scale)."""
    rows = []
    for y in range(height):
        line = data[y * width * 2:(y + 1) * width * 2]
        line = line + b"\x00" * (width * 2 - len(line))
        row = bytearray(width * 3)
        for x in range(width):
            v = line[2 * x] | line[2 * x + 1] << 8
            r, g, b = v >> 11, (v >> 5) & 0x3F, v & 0x1F
            row[3 * x] = r << 3 | r >> 2
            row[3 * x + 1] = g << 2 | g >> 4
            row[3 * x + 2] = b << 3 | b >> 2
        rows.append(bytes(row))
    return rows


def render_rgb565(data, width, height, path):
    write_png(path, width, height, rgb565_rows(data, width, height))


def _recv_exact(sock, n):
    buf = bytearray()
    while len(buf) < n:
        chunk = sock.recv(n - len(buf))
        if not chunk:
            raise ConnectionError("VNC server closed the connection")
        buf += chunk
    return bytes(buf)


def vnc_grab(sock):
    """Takes one full frame from an RFB 3.3/3.8 server without authentication over a
    connected socket; returns (width, height, XRGB bytes)."""
    version = _recv_exact(sock, 12)
    if not version.startswith(b"RFB "):
        raise ConnectionError("not an RFB server")
    minor = int(version[8:11])
    if minor >= 7:
        sock.sendall(b"RFB 003.008\n")
        count = _recv_exact(sock, 1)[0]
        if count == 0:
            raise ConnectionError("VNC server refused the connection")
        types = _recv_exact(sock, count)
        if 1 not in types:
            raise ConnectionError("VNC server wants authentication")
        sock.sendall(b"\x01")
        if struct.unpack(">I", _recv_exact(sock, 4))[0] != 0:
            raise ConnectionError("VNC security handshake failed")
    else:
        sock.sendall(b"RFB 003.003\n")
        if struct.unpack(">I", _recv_exact(sock, 4))[0] != 1:
            raise ConnectionError("VNC server wants authentication")
    sock.sendall(b"\x01")  # shared
    width, height = struct.unpack(">HH", _recv_exact(sock, 4))
    _recv_exact(sock, 16)
    name_len = struct.unpack(">I", _recv_exact(sock, 4))[0]
    _recv_exact(sock, name_len)
    # 32 bits per pixel, depth 24, little-endian, true colour, XRGB.
    pixel_format = struct.pack(">BBBBHHHBBB3x", 32, 24, 0, 1, 255, 255, 255, 16, 8, 0)
    sock.sendall(b"\x00\x00\x00\x00" + pixel_format)
    sock.sendall(struct.pack(">BxHi", 2, 1, 0))  # raw encoding only
    sock.sendall(struct.pack(">BBHHHH", 3, 0, 0, 0, width, height))
    frame = bytearray(width * height * 4)
    covered = 0
    while covered < width * height:
        kind = _recv_exact(sock, 1)[0]
        if kind == 0:
            _recv_exact(sock, 1)
            nrects = struct.unpack(">H", _recv_exact(sock, 2))[0]
            for _ in range(nrects):
                x, y, w, h, enc = struct.unpack(">HHHHi", _recv_exact(sock, 12))
                if enc != 0:
                    raise ConnectionError("unexpected VNC encoding %d" % enc)
                data = _recv_exact(sock, w * h * 4)
                for row in range(h):
                    start = ((y + row) * width + x) * 4
                    frame[start:start + w * 4] = data[row * w * 4:(row + 1) * w * 4]
                covered += w * h
        elif kind == 1:
            _recv_exact(sock, 3)
            ncolours = struct.unpack(">H", _recv_exact(sock, 2))[0]
            _recv_exact(sock, ncolours * 6)
        elif kind == 2:
            pass
        elif kind == 3:
            _recv_exact(sock, 3)
            _recv_exact(sock, struct.unpack(">I", _recv_exact(sock, 4))[0])
        else:
            raise ConnectionError("unexpected VNC message %d" % kind)
    return width, height, bytes(frame)


def vnc_screenshot(unix_path, png_path, timeout=10):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
        sock.settimeout(timeout)
        sock.connect(unix_path)
        width, height, frame = vnc_grab(sock)
    render_xrgb(frame, width, height, png_path)


def click_wav(rate=8000, ms=40, freq=1800.0):
    """A short decaying tone as a PCM WAV file: mono, 16-bit, `rate` Hz."""
    n = rate * ms // 1000
    samples = b"".join(
        struct.pack("<h", int(12000 * math.exp(-i / (n / 5)) * math.sin(2 * math.pi * freq * i
                                                                        / rate)))
        for i in range(n))
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt
            + b"data" + struct.pack("<I", len(samples)) + samples)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def slide_png(index, width=320, height=240):
    """A small generated picture: a gradient with a band of stripes, different per index."""
    hues = [(40, 90, 200), (200, 80, 40), (40, 160, 90), (170, 60, 170), (200, 170, 40)]
    base = hues[index % len(hues)]
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            k = 0.5 + 0.5 * x / width
            stripe = ((x + y + index * 17) // 24) % 2 and height // 3 < y < 2 * height // 3
            c = [int(v * k) for v in base]
            if stripe:
                c = [min(255, v + 60) for v in c]
            row += bytes(c)
        rows.append(bytes(row))
    return png_bytes(width, height, rows)


def read_png(data):
    """(width, height, rows of RGB bytes) of a PNG written by png_bytes (8-bit RGB, filter 0
    on every row)."""
    width, height = read_png_size(data)
    pos, idat = 8, b""
    while pos < len(data):
        length = struct.unpack(">I", data[pos:pos + 4])[0]
        kind = data[pos + 4:pos + 8]
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + width * 3
    rows = []
    for y in range(height):
        line = raw[y * stride:(y + 1) * stride]
        if line[0] != 0:
            raise ValueError("only unfiltered rows are read")
        rows.append(line[1:])
    return width, height, rows


def pixel(rows, x, y):
    return tuple(rows[y][3 * x:3 * x + 3])
