"""Outline geometry shared by the artwork font sources.

Coordinates are design pixels: one unit is 1/16 em, so a glyph drawn at a height of 16 pixels has
one design pixel per screen pixel, and at 32 or 64 pixels every whole or half design coordinate
still lands on a pixel edge. y grows upwards. The font builder scales by PX into font units
(1024 per em).

A contour is a list of points (x, y, on_curve); an off-curve point is a quadratic control point,
and two off-curve points in a row have an implied on-curve point midway, as in TrueType. A shape
is a list of contours. Every helper returns clockwise contours (TrueType's "filled" direction);
hole() turns one round to cut it out of what encloses it. Shapes may overlap: the fonts are
filled by the nonzero rule, so overlapping clockwise contours simply merge.
"""

import math

PX = 64        # font units per design pixel
EM_PX = 16     # design pixels per em
UPM = PX * EM_PX


def signed_area(contour):
    """Twice the signed area of the control polygon; negative for a clockwise contour."""
    a = 0.0
    n = len(contour)
    for i in range(n):
        x0, y0, _ = contour[i]
        x1, y1, _ = contour[(i + 1) % n]
        a += x0 * y1 - x1 * y0
    return a


def clockwise(contour):
    return contour if signed_area(contour) <= 0 else list(reversed(contour))


def hole(contour):
    """The contour turned counter-clockwise, so it cuts out of the shape around it."""
    return contour if signed_area(contour) > 0 else list(reversed(contour))


def polygon(*points):
    return [clockwise([(float(x), float(y), True) for x, y in points])]


def rect(x0, y0, x1, y1):
    return polygon((x0, y0), (x0, y1), (x1, y1), (x1, y0))


def circle_contour(cx, cy, r):
    # Eight quadratic arcs of 45 degrees: on-curve points on the circle, control points at
    # r / cos(22.5 deg) halfway between them. The error is under 0.03 % of r.
    c = r / math.cos(math.pi / 8)
    pts = []
    for k in range(8):
        a = k * math.pi / 4
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a), True))
        b = a + math.pi / 8
        pts.append((cx + c * math.cos(b), cy + c * math.sin(b), False))
    return clockwise(pts)


def circle(cx, cy, r):
    return [circle_contour(cx, cy, r)]


def ring(cx, cy, r_out, r_in):
    return [circle_contour(cx, cy, r_out), hole(circle_contour(cx, cy, r_in))]


def rounded_rect(x0, y0, x1, y1, r, corners="tl tr br bl"):
    """A rectangle whose listed corners (tl, tr, br, bl) are quarter circles of radius r."""
    r = min(r, (x1 - x0) / 2, (y1 - y0) / 2)
    want = corners.split()
    pts = []

    def corner(name, cx, cy, px, py, qx, qy):
        # (px, py) and (qx, qy) are where the arc meets the two edges; (cx, cy) is the corner.
        if name in want and r > 0:
            pts.extend([(px, py, True), (cx, cy, False), (qx, qy, True)])
        else:
            pts.append((cx, cy, True))

    corner("bl", x0, y0, x0 + r, y0, x0, y0 + r)
    corner("tl", x0, y1, x0, y1 - r, x0 + r, y1)
    corner("tr", x1, y1, x1 - r, y1, x1, y1 - r)
    corner("br", x1, y0, x1, y0 + r, x1 - r, y0)
    # A quarter circle from one control point is a little flat (it bulges 0.4 % of r less than a
    # true arc), invisible at icon sizes.
    return [clockwise(pts)]


def stroke(points, width):
    """An open polyline drawn with a pen of the given width: mitred joins, square-cut ends."""
    h = width / 2.0
    n = len(points)
    normals = []
    for i in range(n - 1):
        (x0, y0), (x1, y1) = points[i], points[i + 1]
        d = math.hypot(x1 - x0, y1 - y0)
        normals.append((-(y1 - y0) / d, (x1 - x0) / d))

    def offset(i, side):
        x, y = points[i]
        if i == 0:
            nx, ny = normals[0]
            return (x + side * h * nx, y + side * h * ny)
        if i == n - 1:
            nx, ny = normals[-1]
            return (x + side * h * nx, y + side * h * ny)
        (ax, ay), (bx, by) = normals[i - 1], normals[i]
        mx, my = ax + bx, ay + by
        m = math.hypot(mx, my)
        mx, my = mx / m, my / m
        k = h / (mx * bx + my * by)      # miter length: half width / cos(half the turn)
        return (x + side * k * mx, y + side * k * my)

    left = [offset(i, 1) for i in range(n)]
    right = [offset(i, -1) for i in reversed(range(n))]
    return polygon(*(left + right))


def transform(shape, fn):
    """Every point mapped through fn(x, y) -> (x, y); orientation restored afterwards (a mirror
    turns contours round), holes kept as holes."""
    out = []
    for c in shape:
        was_hole = signed_area(c) > 0
        m = [(*fn(x, y), on) for x, y, on in c]
        out.append(hole(m) if was_hole else clockwise(m))
    return out


def translate(shape, dx, dy):
    return transform(shape, lambda x, y: (x + dx, y + dy))


def rotate(shape, degrees, cx=0.0, cy=0.0):
    a = math.radians(degrees)
    ca, sa = math.cos(a), math.sin(a)
    return transform(shape, lambda x, y: (cx + (x - cx) * ca - (y - cy) * sa,
                                          cy + (x - cx) * sa + (y - cy) * ca))


def mirror_x(shape, cx=0.0):
    return transform(shape, lambda x, y: (2 * cx - x, y))


def mirror_y(shape, cy=0.0):
    return transform(shape, lambda x, y: (x, 2 * cy - y))


def scale(shape, f, cx=0.0, cy=0.0):
    return transform(shape, lambda x, y: (cx + (x - cx) * f, cy + (y - cy) * f))


def flip_down(*points):
    """Points written with y growing downwards (as one reads a pixel grid) turned to y up."""
    return [(x, -y) for x, y in points]


def union(*shapes):
    out = []
    for s in shapes:
        out.extend(s)
    return out


def bounds(shape):
    xs = [x for c in shape for x, _, _ in c]
    ys = [y for c in shape for _, y, _ in c]
    return min(xs), min(ys), max(xs), max(ys)


class Glyph:
    """One glyph of a font source: its name, the code points mapped to it, its shape and its
    advance width (design pixels)."""

    def __init__(self, name, codes, shape, advance):
        self.name = name
        self.codes = list(codes)
        self.shape = shape
        self.advance = advance
