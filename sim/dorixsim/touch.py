# SPDX-License-Identifier: MIT
"""The serial touch controller of the sandbox: touchkit packets, the calibration file and the
way back from a screen point to the raw point that the calibration sends there.

The controller reports 11-bit raw coordinates (0..2047 on both axes) in 5-byte packets:
    [0x80 | touched, x >> 7 & 0x0f, x & 0x7f, y >> 7 & 0x0f, y & 0x7f]
The calibration file holds `a0 a1 a2 a3 a4 a5 a6 [xres yres [rot]]`; a raw point (x, y) is shown
at ((a2 + a0*x + a1*y) / a6, (a5 + a3*x + a4*y) / a6), divided as C divides integers."""

RAW_MAX = 2047
TS_CONF = "/etc/ts.conf"
POINTERCAL = "/etc/pointercal"
DEVICE = "/dev/ttyS1"

DEFAULT_TS_CONF = "module_raw touchkit\nmodule linear\n"

# Debian's own /etc/ts.conf: meant for an evdev device, not for a serial line.
DEBIAN_TS_CONF = ("module_raw input\nmodule pthres pmin=1\nmodule dejitter delta=100\n"
                  "module linear\n")


def packet(x, y, touched):
    x, y = int(x), int(y)
    if not (0 <= x <= RAW_MAX and 0 <= y <= RAW_MAX):
        raise ValueError("raw point (%d, %d) is outside 0..%d" % (x, y, RAW_MAX))
    return bytes([0x80 | (1 if touched else 0), (x >> 7) & 0x0F, x & 0x7F,
                  (y >> 7) & 0x0F, y & 0x7F])


def pointercal_for(width, height):
    """A calibration that spreads the whole raw range over a screen of width x height."""
    return "%d 0 0 0 %d 0 65536 %d %d 0\n" % (width * 32, height * 32, width, height)


def _cdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


class Calibration:
    """A parsed calibration file; `None` coefficients stand for an uncalibrated line (the
    product then reports raw points)."""

    def __init__(self, coefficients=None):
        self.a = list(coefficients) if coefficients else None

    @classmethod
    def parse(cls, text):
        """The calibration in `text`, or an uncalibrated one when `text` is None or malformed
        (the product does not use a malformed file either)."""
        if text is None:
            return cls()
        if isinstance(text, bytes):
            text = text.decode("latin-1")
        try:
            numbers = [int(w) for w in text.split()]
        except ValueError:
            return cls()
        if len(numbers) < 7 or numbers[6] == 0:
            return cls()
        return cls(numbers[:7])

    def to_screen(self, x, y):
        if self.a is None:
            return x, y
        a = self.a
        return (_cdiv(a[2] + a[0] * x + a[1] * y, a[6]), _cdiv(a[5] + a[3] * x + a[4] * y, a[6]))

    def to_raw(self, sx, sy):
        """The raw point that this calibration shows at (sx, sy), or one a pixel off when no
        raw point lands there exactly (a calibration that spreads the raw range thinner than
        the pixels); ValueError when the point lies outside what the controller can reach."""
        if self.a is None:
            return int(sx), int(sy)
        a0, a1, a2, a3, a4, a5, a6 = self.a
        det = a0 * a4 - a1 * a3
        if det == 0:
            raise ValueError("the calibration maps the screen onto a line")
        # Aim at the middle of the target pixel; integer division then lands inside it.
        tx = (sx + 0.5) * a6 - a2
        ty = (sy + 0.5) * a6 - a5
        rx = (a4 * tx - a1 * ty) / det
        ry = (a0 * ty - a3 * tx) / det
        best = None
        for dx in range(-2, 3):
            for dy in range(-2, 3):
                x = min(max(int(round(rx)) + dx, 0), RAW_MAX)
                y = min(max(int(round(ry)) + dy, 0), RAW_MAX)
                px, py = self.to_screen(x, y)
                miss = abs(px - sx) + abs(py - sy)
                if best is None or miss < best[0]:
                    best = (miss, x, y)
        if best[0] > 1:
            raise ValueError("no raw point lands at (%s, %s) with this calibration" % (sx, sy))
        return best[1], best[2]


__all__ = ["packet", "pointercal_for", "Calibration", "DEFAULT_TS_CONF", "DEBIAN_TS_CONF",
           "RAW_MAX"]
