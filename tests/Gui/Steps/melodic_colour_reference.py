#!/usr/bin/env python3
"""Reference values for the note grid's colours, printed as C++ table rows.

The cell colour's HSV formula and the contrast ring's bisection, written from their definitions
with Python's own sRGB (D65) to CIE L*a*b* conversion, so the C++ tests compare against an
independent computation."""
import colorsys
import math


def hsv(h, s, v):
    out = []
    for n in (5, 3, 1):
        k = (n + 6 * h) % 6
        part = max(0.0, min(k, 4 - k, 1))
        out.append(min(255, max(0, math.floor((v - v * s * part) * 255 + 0.5))))
    return tuple(out)


def cell(device_b, octave, velocity, accent, silent):
    base = (0x14, 0x14, 0xFF) if device_b else (0xFF, 0, 0)
    h, s, v = colorsys.rgb_to_hsv(*(c / 255 for c in base))
    lo, hi = (0.78, 1.0) if device_b else (0.72, 1.0)
    v *= lo + 0.25 * octave * (hi - lo)
    if silent:
        return hsv(h, 0, 0.18 * v)
    w = 0.3 + (1 if accent else velocity / 100) * 0.7
    return hsv(h, w * s, v)


def lab(rgb):
    def lin(c):
        c /= 255
        return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (lin(c) for c in rgb)
    x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047
    y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b
    z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883

    def f(t):
        return t ** (1 / 3) if t > 216 / 24389 else (24389 / 27 * t + 16) / 116
    fx, fy, fz = f(x), f(y), f(z)
    return 116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)


def mix(rgb, d):
    return tuple(int(math.floor(255 + (c - 255) * d + 0.5)) for c in rgb)


def ring_amount(rgb):
    base = lab(rgb)

    def passes(d):
        m = lab(mix(rgb, d))
        return math.dist(base, m) >= 45 and m[0] >= 70

    def too_light(d):
        return lab(mix(rgb, d))[0] - base[0] > 28

    d = 0.5
    if d > 0.15 and not passes(d):
        lo, hi = 0.15, d
        for _ in range(12):
            mid = (lo + hi) / 2
            if passes(mid):
                lo = mid
            else:
                hi = mid
        d = lo
    if too_light(d):
        lo, hi = d, 1.0
        for _ in range(14):
            mid = (lo + hi) / 2
            if too_light(mid):
                lo = mid
            else:
                hi = mid
        d = hi
    return d


if __name__ == "__main__":
    for case in [(False, 0, 100, False, False), (True, 0, 100, False, False), (True, 1, 50, False, False),
                 (False, 2, 30, True, False), (False, -1, 0, False, True), (True, 3, 80, False, True)]:
        print("{ %s, %d, %d, %s, %s, 0x%02x%02x%02x }," % (*(str(v).lower() for v in case[:1]), case[1], case[2],
                                                          str(case[3]).lower(), str(case[4]).lower(), *cell(*case)))
    for rgb in [(184, 0, 0), (255, 255, 255), (20, 20, 255), (0, 0, 0), (128, 128, 128), (255, 200, 0), (40, 200, 90)]:
        d = ring_amount(rgb)
        m = mix(rgb, d)
        print("{ 0x%02x%02x%02x, %.6f, %.4f, %.4f }," % (*rgb, d, math.dist(lab(rgb), lab(m)), lab(m)[0]))
