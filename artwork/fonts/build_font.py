"""Builds one artwork font from its outline source into a TrueType file.

    python3 build_font.py MODULE OUTPUT

MODULE is a source beside this script (glyph_font, cursor_font) that defines FAMILY, VERSION,
ASCENT and DESCENT (design pixels above and below the baseline) and GLYPHS, a list of Glyph
records. The file is byte-for-byte the same on every run: the head table's dates are fixed.
"""

import importlib
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import outlines  # noqa: E402
from outlines import PX, UPM  # noqa: E402

# 2024-01-01 in seconds since 1904-01-01, the epoch of the head table's dates.
FIXED_DATE = 3786825600


def draw(shape, pen):
    for contour in shape:
        pts = [(round(x * PX), round(y * PX), on) for x, y, on in contour]
        # Start on an on-curve point, so every off-curve run ends at a real point.
        start = next(i for i, p in enumerate(pts) if p[2])
        pts = pts[start:] + pts[:start]
        pen.moveTo(pts[0][:2])
        pending = []
        for x, y, on in pts[1:]:
            if on:
                if pending:
                    pen.qCurveTo(*pending, (x, y))
                    pending = []
                else:
                    pen.lineTo((x, y))
            else:
                pending.append((x, y))
        if pending:
            pen.qCurveTo(*pending, pts[0][:2])
        pen.closePath()


def build(module_name, output):
    src = importlib.import_module(module_name)
    order = [".notdef", "space"] + [g.name for g in src.GLYPHS]
    if len(set(order)) != len(order):
        raise SystemExit(f"{module_name}: duplicate glyph names")

    cmap = {0x20: "space"}
    glyphs, metrics = {}, {}

    # .notdef: an empty box, so a code the font lacks is visible as such.
    notdef = outlines.union(outlines.rect(2, 0, 14, 12), [outlines.hole(outlines.rect(3, 1, 13, 11)[0])])
    shapes = [(".notdef", notdef, 16), ("space", [], 8)]
    for g in src.GLYPHS:
        for code in g.codes:
            if code in cmap:
                raise SystemExit(f"{module_name}: U+{code:04X} mapped twice")
            cmap[code] = g.name
        shapes.append((g.name, g.shape, g.advance))

    y_min, y_max = -src.DESCENT * PX, src.ASCENT * PX
    for name, shape, advance in shapes:
        pen = TTGlyphPen(None)
        draw(shape, pen)
        glyph = pen.glyph()
        glyphs[name] = glyph
        xs = [x for x, _ in glyph.coordinates] if shape else [0]
        ys = [y for _, y in glyph.coordinates] if shape else [0]
        y_min, y_max = min(y_min, min(ys)), max(y_max, max(ys))
        metrics[name] = (round(advance * PX), min(xs))

    fb = FontBuilder(UPM, isTTF=True)
    fb.updateHead(created=FIXED_DATE, modified=FIXED_DATE)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    ascent, descent = src.ASCENT * PX, src.DESCENT * PX
    fb.setupHorizontalHeader(ascent=ascent, descent=-descent, lineGap=0)
    fb.setupNameTable({
        "familyName": src.FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": f"Ormwell:{src.FAMILY}:{src.VERSION}",
        "fullName": src.FAMILY,
        "psName": src.FAMILY,
        "version": f"Version {src.VERSION}",
        "copyright": "Ormwell artwork",
    })
    # The Windows clipping box must hold every glyph, cursors reach far outside the line box.
    fb.setupOS2(sTypoAscender=ascent, sTypoDescender=-descent, sTypoLineGap=0,
                usWinAscent=max(ascent, y_max), usWinDescent=max(descent, -y_min),
                achVendID="ORMW", fsType=0, usWeightClass=400)
    fb.setupPost(isFixedPitch=0)
    fb.font["head"].fontRevision = float(src.VERSION)
    fb.save(output)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    build(sys.argv[1], sys.argv[2])
