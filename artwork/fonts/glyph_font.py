"""OWGlyphsEx: the kit's symbol glyphs (menu marks, the output-mode icons).

Every glyph sits in a 16 x 16 design-pixel cell (advance 16): the line box runs from 3 below the
baseline to 13 above it, and each icon is centred on (8, 5), the middle of that box, so that the
kit's "centre both ways" layout puts it in the middle of its rectangle. Icons stay inside x 2..14,
y -1..11. Strokes are at least 1.25 design pixels wide so that they survive the 9-pixel size the
menus draw small glyphs at; edges sit on whole or half pixels for a crisp picture at 16 and 32.

Codes: the menu's gutter glyphs are the letters "a" to "l" (their meaning below), "-" is a bar;
U+F064 and U+F4A8 are the spectrum and sonogram icons of the output-mode selector.
"""

import math

from outlines import Glyph, circle, polygon, rect, ring, rotate, stroke, union

FAMILY = "OWGlyphsEx"
VERSION = "1.000"
ASCENT = 13
DESCENT = 3

CX, CY = 8, 5   # centre of every icon

# ---- menu gutter and arrow glyphs ------------------------------------------------------------

# "a": the submenu arrow, a small solid triangle pointing right.
submenu_arrow = polygon((6, 1), (6, 9), (10.5, 5))

# "b": the check mark of a checked item; "c": the same mark in a light stroke, which the menu
# draws faintly on unchecked auto-check items.
check_path = [(4, 5.5), (6.75, 2.75), (12, 8)]
check = stroke(check_path, 2)
check_light = stroke(check_path, 1.25)

# "d": the grip of a draggable item, three short bars.
grip = union(rect(4, 1.5, 12, 2.75), rect(4, 4.375, 12, 5.625), rect(4, 7.25, 12, 8.5))

# "e": a bullet.
bullet = circle(CX, CY, 2.5)

# "f": plus; "g": a diagonal cross (the plus turned an eighth).
plus = union(rect(4, 4.25, 12, 5.75), rect(7.25, 1, 8.75, 9))
cross = rotate(plus, 45, CX, CY)

# "h": a triangle pointing down (drop-down marker).
drop_down = polygon((4, 7), (12, 7), (8, 3))

# "i": a five-pointed star.
def star(cx, cy, r_out, r_in, points=5):
    pts = []
    for k in range(2 * points):
        r = r_out if k % 2 == 0 else r_in
        a = math.pi / 2 + k * math.pi / points
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return polygon(*pts)


star5 = star(CX, CY + 0.3, 4.75, 1.9)

# "j": the ring of a radio item; "l": the dot drawn over it when the item is chosen.
radio_ring = ring(CX, CY, 4.5, 3.25)
radio_dot = circle(CX, CY, 2)

# "k": a solid diamond.
diamond = polygon((8, 9), (12, 5), (8, 1), (4, 5))

# "-": a bar.
bar = rect(4, 4.25, 12, 5.75)

# ---- output-mode icons -------------------------------------------------------------------------

# U+F064, spectrum: four columns rising from a common floor, each with its peak mark one pixel
# above it, like the analyser's own picture.
def spectrum_icon():
    floor = -1
    tops = [5.5, 8.5, 6, 3]
    shapes = []
    for i, top in enumerate(tops):
        x0 = 2 + i * 3.25
        shapes.append(rect(x0, floor, x0 + 2.25, top))
        shapes.append(rect(x0, top + 1, x0 + 2.25, top + 2.25))
    return union(*shapes)


# U+F4A8, sonogram: time runs to the right, frequency upwards; three harmonics of a rising tone
# fan out from the left, as a glide looks in the analyser's history picture. Each trace is the
# glide's curve (pitch rising faster towards the end) sampled at seven points.
def sonogram_icon():
    traces = []
    for k in (1, 2, 3):
        f0, f1 = 2.3 * k - 1.5, 3.7 * k - 1.5
        pts = [(2 + 2 * i, f0 + (f1 - f0) * (i / 6) ** 2) for i in range(7)]
        traces.append(stroke(pts, 1.5))
    return union(*traces)


GLYPHS = [
    Glyph("submenu_arrow", [ord("a")], submenu_arrow, 16),
    Glyph("check", [ord("b")], check, 16),
    Glyph("check_light", [ord("c")], check_light, 16),
    Glyph("grip", [ord("d")], grip, 16),
    Glyph("bullet", [ord("e")], bullet, 16),
    Glyph("plus", [ord("f")], plus, 16),
    Glyph("cross", [ord("g")], cross, 16),
    Glyph("drop_down", [ord("h")], drop_down, 16),
    Glyph("star", [ord("i")], star5, 16),
    Glyph("radio_ring", [ord("j")], radio_ring, 16),
    Glyph("diamond", [ord("k")], diamond, 16),
    Glyph("radio_dot", [ord("l")], radio_dot, 16),
    Glyph("bar", [ord("-")], bar, 16),
    Glyph("spectrum", [0xF064], spectrum_icon(), 16),
    Glyph("sonogram", [0xF4A8], sonogram_icon(), 16),
]
