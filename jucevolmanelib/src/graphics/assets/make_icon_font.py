#!/usr/bin/env python3
"""Builds the icon font "Volmane.ttf" from the SVG sources of its glyphs.

Each source is one file named after the code point it fills, "<hex code point>-<name>.svg"
(E905-close.svg for U+E905), drawn in a 1000 x 1000 view box with the y axis pointing down.
Every <path> of the file is part of the glyph; a contour inside an odd number of other contours
is a hole. The glyphs are one em wide and sit on the em box: the top of the view box is the
ascender (800), the bottom the descender (-200).

    make_icon_font.py OUTPUT.ttf ICON_FOLDER
"""
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.recordingPen import RecordingPen
from fontTools.pens.reverseContourPen import ReverseContourPen
from fontTools.pens.transformPen import TransformPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.svgLib.path import parse_path

UNITS_PER_EM = 1000
ASCENT = 800
DESCENT = -200
FAMILY = "Volmane"
STYLE = "Regular"
VERSION = "Version 1.000"
SOURCE_NAME = re.compile(r"^([0-9A-Fa-f]{4,6})-[a-z0-9-]+\.svg$")


def read_path_data(svg_file):
    tree = ElementTree.parse(svg_file)
    root = tree.getroot()
    view_box = [float(v) for v in root.get("viewBox", "0 0 1000 1000").split()]
    if view_box != [0.0, 0.0, 1000.0, 1000.0]:
        raise SystemExit(f"{svg_file}: the view box must be 0 0 1000 1000")
    paths = [element.get("d") for element in root.iter() if element.tag.endswith("path")]
    if not paths or any(not d for d in paths):
        raise SystemExit(f"{svg_file}: no path data")
    return " ".join(paths)


def split_contours(recording):
    """The recorded drawing as a list of contours, each a list of (operator, points)."""
    contours, current = [], []
    for operator, points in recording.value:
        current.append((operator, points))
        if operator in ("closePath", "endPath"):
            contours.append(current)
            current = []
    if current:
        current.append(("closePath", ()))
        contours.append(current)
    return contours


def polygon_of(contour):
    """On-curve and control points in order: close enough to the outline for the simple shapes
    of the icons to tell direction and nesting."""
    return [point for _, points in contour for point in points]


def signed_area(polygon):
    area = 0.0
    for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]):
        area += x0 * y1 - x1 * y0
    return area / 2.0


def inside(point, polygon):
    x, y = point
    result = False
    for (x0, y0), (x1, y1) in zip(polygon, polygon[1:] + polygon[:1]):
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            result = not result
    return result


def replay(contour, pen):
    for operator, points in contour:
        getattr(pen, operator)(*points)


def draw_glyph(path_data):
    recording = RecordingPen()
    # Flip the y axis and put the view box's top on the ascender.
    parse_path(path_data, TransformPen(recording, (1, 0, 0, -1, 0, ASCENT)))
    contours = split_contours(recording)
    polygons = [polygon_of(c) for c in contours]
    glyph_pen = TTGlyphPen(None)
    quadratic = Cu2QuPen(glyph_pen, max_err=1.0, reverse_direction=False)
    for index, contour in enumerate(contours):
        depth = sum(1 for other, polygon in enumerate(polygons)
                    if other != index and inside(polygons[index][0], polygon))
        # TrueType fills clockwise outlines (negative area with y up); holes run the other way.
        clockwise = signed_area(polygons[index]) < 0
        wanted_clockwise = depth % 2 == 0
        replay(contour, quadratic if clockwise == wanted_clockwise else ReverseContourPen(quadratic))
    return glyph_pen.glyph()


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    output, folder = sys.argv[1], sys.argv[2]
    sources = {}
    for name in sorted(os.listdir(folder)):
        match = SOURCE_NAME.match(name)
        if not match:
            if name.endswith(".svg"):
                raise SystemExit(f"{name}: name it <hex code point>-<name>.svg")
            continue
        code_point = int(match.group(1), 16)
        if code_point in sources:
            raise SystemExit(f"{name}: U+{code_point:04X} has two sources")
        sources[code_point] = os.path.join(folder, name)

    glyph_order = [".notdef", "space"]
    glyphs = {".notdef": TTGlyphPen(None).glyph(), "space": TTGlyphPen(None).glyph()}
    cmap = {0x20: "space"}
    for code_point, path in sorted(sources.items()):
        glyph_name = f"uni{code_point:04X}"
        glyph_order.append(glyph_name)
        glyphs[glyph_name] = draw_glyph(read_path_data(path))
        cmap[code_point] = glyph_name

    builder = FontBuilder(UNITS_PER_EM, isTTF=True)
    builder.setupGlyphOrder(glyph_order)
    builder.setupCharacterMap(cmap)
    builder.setupGlyf(glyphs)
    metrics = {}
    glyf = builder.font["glyf"]
    for name in glyph_order:
        glyph = glyf[name]
        width = UNITS_PER_EM if name != "space" else UNITS_PER_EM // 3
        metrics[name] = (width, getattr(glyph, "xMin", 0))
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ASCENT, descent=DESCENT)
    builder.setupNameTable({
        "familyName": FAMILY,
        "styleName": STYLE,
        "uniqueFontIdentifier": f"{FAMILY}-{STYLE};{VERSION}",
        "fullName": f"{FAMILY} {STYLE}",
        "psName": f"{FAMILY}-{STYLE}",
        "version": VERSION,
    })
    builder.setupOS2(sTypoAscender=ASCENT, sTypoDescender=DESCENT, sTypoLineGap=0,
                     usWinAscent=ASCENT, usWinDescent=-DESCENT,
                     achVendID="VLMN", fsType=0)
    builder.setupPost()
    builder.setupHead(unitsPerEm=UNITS_PER_EM, fontRevision=1.0, created=0, modified=0)
    builder.save(output)


if __name__ == "__main__":
    main()
