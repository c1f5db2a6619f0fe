"""OWCursors: the kit's mouse cursors, one glyph per letter code.

How the kit turns a glyph into a cursor: it measures the glyph's inked box relative to the text
rectangle it lays the glyph out in, shifts the picture so that the ink starts at the bitmap's
top-left corner, draws the glyph once emboldened in black (the outline) and once as designed in
white, and puts the hot spot where the text rectangle's top-left corner landed (one pixel lower).

Hot spot convention: every glyph is drawn around its hot spot, which is the glyph's origin on the
line's top edge, font point (0, ASCENT). Ink may lie on every side of it: to the left of the
origin (negative left side bearing) and above the ascender, as a cross or a size arrow needs.
Below, each shape is written with the hot spot at (0, 0) and y up, so the arrow's body lies at
negative y; cursor() moves it onto (0, ASCENT). The hot spot always lies on ink.

Size: at the 16-pixel height the kit draws with for a 32-pixel cursor, one design unit is one
pixel; nothing is wider or taller than 22, so outline and shadow still fit 32 x 32. The white
shapes meet the black outline the builder adds: parts that must read as separate (fingers, a
badge beside the arrow) are kept 0.6 to 1.5 pixels apart, and the outline fills that gap black.
"""

import math

from outlines import (Glyph, bounds, circle, flip_down, hole, mirror_y, polygon, rect, ring, rotate,
                      rounded_rect, stroke, translate, union)

FAMILY = "OWCursors"
VERSION = "1.000"
ASCENT = 13
DESCENT = 3

# ---- parts ---------------------------------------------------------------------------------------

# The pointer: tip at the hot spot, a straight left edge, a 45-degree right edge and a tail.
# Written with y down, as one reads a cursor's pixel grid.
arrow = polygon(*flip_down((0, 0), (0, 16), (4, 12.3), (6.6, 18), (8.8, 17.1), (6.3, 11.5), (11.3, 11.5)))


def badge(shape):
    """A small sign put at the arrow's lower right, clear of its tail."""
    return union(arrow, shape)


# Arrow tips are cut flat, 2 x TIP design pixels wide: an outline emboldened around a needle-sharp
# point grows a long spike, which a narrow flat avoids without changing the look.
TIP = 0.35


def double_arrow(length=10.5, head=4.5, half_head=4.5, half_shaft=1.0):
    """A vertical arrow with a head at each end, centred on the hot spot."""
    L, h, w, s, t = length, head, half_head, half_shaft, TIP
    return polygon((-t, L), (t, L), (w, L - h), (s, L - h), (s, h - L), (w, h - L), (t, -L), (-t, -L),
                   (-w, h - L), (-s, h - L), (-s, L - h), (-w, L - h))


def four_way(length=10, head=4.0, half_head=3.25, half_shaft=1.0):
    """Four arrows from the hot spot, one per direction: the move cursor."""
    L, h, w, s, t = length, head, half_head, half_shaft, TIP
    # The top arm, clockwise from the inner corner on its left; the other arms are it turned
    # clockwise by one, two and three right angles, which continues the same walk round.
    arm = [(-s, s), (-s, L - h), (-w, L - h), (-t, L), (t, L), (w, L - h), (s, L - h)]
    pts = []
    for k in range(4):
        a = -k * math.pi / 2
        ca, sa = math.cos(a), math.sin(a)
        pts += [(x * ca - y * sa, x * sa + y * ca) for x, y in arm]
    return polygon(*pts)


def no_sign(cx, cy, r_out, r_in, bar):
    """A ring crossed by a bar from upper left to lower right."""
    slash = rotate(rect(cx - r_in - 0.5, cy - bar / 2, cx + r_in + 0.5, cy + bar / 2), -45, cx, cy)
    return union(ring(cx, cy, r_out, r_in), slash)


def finger(x0, x1, top, bottom):
    return rounded_rect(x0, bottom, x1, top, (x1 - x0) / 2, "tl tr")


def palm(x0, x1, top, bottom, r=3):
    return rounded_rect(x0, bottom, x1, top, r, "bl br")


def thumb(x0, y0, x1, y1, width):
    """A thumb from (x0, y0) inside the palm to a rounded tip at (x1, y1)."""
    return union(stroke([(x0, y0), (x1, y1)], width), circle(x1, y1, width / 2))


# ---- cursors ---------------------------------------------------------------------------------------

# "Z": the standard arrow.
c_arrow = arrow

# "u": the touch pointer: a dot in a ring, centred on the hot spot.
c_touch = union(circle(0, 0, 2), ring(0, 0, 5.5, 3.5))

# "A": cross hair.
c_cross = union(rect(-9, -1, 9, 1), rect(-1, -9, 1, 9))

# "H", "G", "O", "N": size north-south, west-east, north-west/south-east, north-east/south-west.
c_size_ns = double_arrow()
c_size_we = rotate(double_arrow(), 90)
c_size_nwse = rotate(double_arrow(length=10.5, half_head=4.25), 45)
c_size_nesw = rotate(double_arrow(length=10.5, half_head=4.25), -45)

# "M": move / size all.
c_size_all = four_way()

# "P": up arrow, hot spot at the tip.
c_up_arrow = polygon((-TIP, 0), (TIP, 0), (5.5, -6), (1.5, -6), (1.5, -17), (-1.5, -17), (-1.5, -6), (-5.5, -6))

# "J": split rows (a bar with arrows up and down); "I": split columns (the same turned).
def split():
    up = polygon((-TIP, 10), (TIP, 10), (4.5, 5.5), (1, 5.5), (1, 2), (-1, 2), (-1, 5.5), (-4.5, 5.5))
    return union(rect(-8, -1, 8, 1), up, mirror_y(up))


c_vsplit = split()
c_hsplit = rotate(split(), 90)

# "l": not allowed, a no sign centred on the hot spot.
c_no = no_sign(0, 0, 7.5, 5.25, 2.25)

# "q": no drop: the arrow with a small no sign.
c_no_drop = badge(no_sign(15, -17, 4.25, 2.75, 1.5))

# "n": drag: the arrow with a box.
c_drag = badge(union(rect(11, -20, 18, -14), [hole(rect(12.5, -18.5, 16.5, -15.5)[0])]))

# "s": drag several: the arrow with a box and, behind it, the corner of another.
c_multi_drag = badge(union(rect(11, -21, 17, -15), stroke([(13, -13.5), (19, -13.5), (19, -19.5)], 1.5)))

# "v": copy: the arrow with a plus.
c_copy = badge(union(rect(11, -18, 19, -16), rect(14, -21, 16, -13)))

# "R": help: the arrow with a question mark.
question = union(
    stroke(flip_down((11.5, 3.5), (12.6, 1.8), (14.5, 1.1), (16.4, 1.6), (17.6, 3.2), (17.3, 5.2),
                     (15.6, 6.6), (14.9, 7.8), (14.9, 9.6)), 2),
    rect(13.9, -13.6, 15.9, -11.4))
c_help = badge(question)

# "U": pointing hand, hot spot at the tip of the index finger.
c_hand = union(
    finger(-1.6, 1.6, 0, -11),
    finger(2.2, 5.2, -5.5, -11),
    finger(5.8, 8.8, -6.5, -11),
    finger(9.4, 12, -8, -11),
    palm(-1.6, 12, -10, -18),
    thumb(-0.5, -15, -4.5, -10.2, 3),
    rect(-0.5, -21.5, 11, -18.8),
)

# "C": open hand (grab), hot spot in the palm.
c_open_hand = union(
    finger(-5.5, -2.9, 4.5, -1),
    finger(-2.3, 0.3, 7, -1),
    finger(0.9, 3.5, 6.5, -1),
    finger(4.1, 6.7, 4, -1),
    palm(-5.5, 6.7, 0, -8),
    thumb(-4.5, -5, -8.5, -1, 2.8),
)

# "D": closed hand (grabbing): the fingers folded to knuckles.
c_closed_hand = union(
    finger(-5.5, -2.9, 2.5, -1),
    finger(-2.3, 0.3, 3, -1),
    finger(0.9, 3.5, 3, -1),
    finger(4.1, 6.7, 2.5, -1),
    palm(-5.5, 6.7, 0, -8),
    thumb(-4.5, -5, -7, -2.5, 2.8),
)

# "E", "F": zoom in and out: a lens with a handle and a plus or minus, hot spot at its centre.
def lens(sign):
    handle = stroke([(4.6, -4.6), (9.8, -9.8)], 3)
    return union(ring(0, 0, 6.25, 4.5), handle, sign)


c_zoom_in = lens(union(rect(-2.75, -0.75, 2.75, 0.75), rect(-0.75, -2.75, 0.75, 2.75)))
c_zoom_out = lens(rect(-2.75, -0.75, 2.75, 0.75))

# "V": drag a value up or down; "W": left or right; "m": any way (pan).
def value_drag():
    up = polygon((-TIP, 9), (TIP, 9), (4.5, 4), (-4.5, 4))
    return union(up, mirror_y(up), circle(0, 0, 1.75))


c_value_v = value_drag()
c_value_h = rotate(value_drag(), 90)
c_pan = union(*[rotate(polygon((-TIP, 9), (TIP, 9), (3, 5), (-3, 5)), k * 90) for k in range(4)],
              circle(0, 0, 1.75))

# "Q": pencil, hot spot at the point; the pencil lies along the up-right diagonal.
c_pencil = rotate(union(polygon((0, 0), (4.5, 2), (4.5, -2)),
                        rect(5.3, -2, 14.5, 2),
                        rounded_rect(15.3, -2, 18, 2, 1, "tr br")), 45)

# "t": text I-beam, hot spot in the middle of the stem.
c_ibeam = union(rect(-0.9, -7.5, 0.9, 7.5), rect(-3.75, 7.5, 3.75, 9), rect(-3.75, -9, 3.75, -7.5))

# ---- the font --------------------------------------------------------------------------------------


def cursor(name, letter, shape):
    """A cursor glyph: shape moved from its hot spot at (0, 0) onto the origin at the ascender,
    with an advance that reaches past the ink on the right."""
    x_max = bounds(shape)[2]
    return Glyph(name, [ord(letter)], translate(shape, 0, ASCENT), max(1, math.ceil(x_max)))


GLYPHS = [
    cursor("arrow", "Z", c_arrow),
    cursor("touch", "u", c_touch),
    cursor("cross", "A", c_cross),
    cursor("size_ns", "H", c_size_ns),
    cursor("size_we", "G", c_size_we),
    cursor("size_nwse", "O", c_size_nwse),
    cursor("size_nesw", "N", c_size_nesw),
    cursor("size_all", "M", c_size_all),
    cursor("up_arrow", "P", c_up_arrow),
    cursor("vsplit", "J", c_vsplit),
    cursor("hsplit", "I", c_hsplit),
    cursor("no", "l", c_no),
    cursor("no_drop", "q", c_no_drop),
    cursor("drag", "n", c_drag),
    cursor("multi_drag", "s", c_multi_drag),
    cursor("copy", "v", c_copy),
    cursor("help", "R", c_help),
    cursor("hand", "U", c_hand),
    cursor("open_hand", "C", c_open_hand),
    cursor("closed_hand", "D", c_closed_hand),
    cursor("zoom_in", "E", c_zoom_in),
    cursor("zoom_out", "F", c_zoom_out),
    cursor("value_v", "V", c_value_v),
    cursor("value_h", "W", c_value_h),
    cursor("pan", "m", c_pan),
    cursor("pencil", "Q", c_pencil),
    cursor("ibeam", "t", c_ibeam),
]
