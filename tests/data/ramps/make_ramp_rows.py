#!/usr/bin/env python3
"""Independent reference for the golden colour ramp rows.

Computes one 256-texel ramp row (four IEEE 754 half floats per texel, red,
green, blue, alpha, little-endian) for the gradients below in the OKLCH and
HSL interpolation modes, in double precision straight from the published
OKLab matrices and the textbook HSL formulas, and writes them as
oklch_row.bin and hsl_row.bin (2048 bytes each) beside this script.

The gradients are defined by plain (x, value) stops of the red, green and
blue graphs; the blend factor graph is a straight two-node line and the heat
response a single constant node, so their values at x are linear too.

Run: python3 make_ramp_rows.py   (no third-party modules needed)
"""
import math
import os
import struct

# (x, value) nodes of each graph. Keep in step with the C++ test fixture.
OKLCH = {
    "red": [(0.0, 1.0), (0.5, 0.2), (1.0, 0.0)],
    "green": [(0.0, 0.0), (0.3, 0.8), (1.0, 0.5)],
    "blue": [(0.0, 0.2), (1.0, 1.0)],
    "blend": [(0.0, 1.0), (1.0, 0.5)],
    "heat": [(0.0, 1.25)],
}
HSL = {
    "red": [(0.0, 1.0), (1.0, 1.0)],
    "green": [(0.0, 0.0), (0.6, 0.1), (1.0, 0.4)],
    "blue": [(0.0, 0.3), (1.0, 0.0)],
    "blend": [(0.0, 0.25), (1.0, 1.0)],
    "heat": [(0.0, 0.8)],
}


def linear(nodes, x):
    """Straight-line value between the nodes around x; the last value past the end."""
    if len(nodes) == 1:
        return nodes[0][1]
    for i in range(1, len(nodes)):
        if nodes[i][0] > x:
            (x0, v0), (x1, v1) = nodes[i - 1], nodes[i]
            return v0 + (x - x0) / (x1 - x0) * (v1 - v0)
    return nodes[-1][1]


def srgb_decode(v):
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def srgb_encode(c):
    return 12.92 * c if c <= 0.0031308 else 1.055 * c ** (1.0 / 2.4) - 0.055


def to_oklab(r, g, b):
    r, g, b = srgb_decode(r), srgb_decode(g), srgb_decode(b)
    l = 0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b
    m = 0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b
    s = 0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b
    l, m, s = (math.copysign(abs(v) ** (1.0 / 3.0), v) for v in (l, m, s))
    return (0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s)


def from_oklab(L, a, b):
    l = (L + 0.3963377774 * a + 0.2158037573 * b) ** 3
    m = (L - 0.1055613458 * a - 0.0638541728 * b) ** 3
    s = (L - 0.0894841775 * a - 1.2914855480 * b) ** 3
    rgb = (4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s,
           -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s,
           -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)
    return tuple(min(1.0, max(0.0, srgb_encode(max(0.0, c)))) for c in rgb)


def to_hsl(r, g, b):
    mx, mn = max(r, g, b), min(r, g, b)
    d = mx - mn
    light = (mx + mn) / 2
    if d < 0.00001:
        return (0.0, 0.0, light)
    sat = d / (1 - abs(2 * light - 1))
    if mx == r:
        h = math.fmod((g - b) / d, 6.0)
        if h < 0:
            h += 6.0
    elif mx == g:
        h = (b - r) / d + 2
    else:
        h = (r - g) / d + 4
    return (h / 6.0, sat, light)


def from_hsl(h, s, l):
    if s < 0.00001:
        return (l, l, l)
    c = s * (1 - abs(2 * l - 1))
    hp = h * 6
    xp = c * (1 - abs(math.fmod(hp, 2.0) - 1))
    sector = min(5, int(math.floor(hp)))
    rgb = [(c, xp, 0), (xp, c, 0), (0, c, xp), (0, xp, c), (xp, 0, c), (c, 0, xp)][sector]
    m = l - c / 2
    return tuple(min(1.0, max(0.0, v + m)) for v in rgb)


def row(graphs, mode):
    stops = []
    for name in ("red", "green", "blue"):
        for x, _ in graphs[name]:
            if all(abs(x - s) >= 0.0001 for s in stops):
                stops.append(x)
    stops.sort()
    convert = to_oklab if mode == "oklch" else to_hsl
    colours = [convert(*(linear(graphs[c], x) for c in ("red", "green", "blue"))) for x in stops]
    out = bytearray()
    for i in range(255):
        x = i / 256
        alpha = linear(graphs["blend"], x)
        lo, hi = 0, len(stops) - 1
        for k, s in enumerate(stops):
            if s <= x:
                lo = k
        for k, s in enumerate(stops):
            if s >= x:
                hi = k
                break
        if lo == hi or abs(stops[hi] - stops[lo]) < 0.0001:
            c = colours[lo]
        else:
            f = (x - stops[lo]) / (stops[hi] - stops[lo])
            a, b = colours[lo], colours[hi]
            if mode == "oklch":
                c = tuple(a[j] + (b[j] - a[j]) * f for j in range(3))
            else:
                dh = b[0] - a[0]
                if dh > 0.5:
                    dh -= 1
                elif dh < -0.5:
                    dh += 1
                h = a[0] + dh * f
                h -= math.floor(h)
                c = (h, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f)
        rgb = from_oklab(*c) if mode == "oklch" else from_hsl(*c)
        heat = linear(graphs["heat"], x)
        out += struct.pack("<4e", rgb[0] * heat, rgb[1] * heat, rgb[2] * heat, alpha)
    heat = graphs["heat"][-1][1]
    out += struct.pack("<4e", graphs["red"][-1][1] * heat, graphs["green"][-1][1] * heat,
                       graphs["blue"][-1][1] * heat, graphs["blend"][-1][1])
    assert len(out) == 2048
    return bytes(out)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, graphs, mode in (("oklch_row.bin", OKLCH, "oklch"), ("hsl_row.bin", HSL, "hsl")):
        with open(os.path.join(here, name), "wb") as f:
            f.write(row(graphs, mode))
