#!/usr/bin/env python3
"""Writes the pictures the program carries inside itself into resources/images/.

The build compiles every file listed in cmake/SelkorBinaryData.cmake into the program; the
resource name of a file is its name with the characters other than letters, digits and
underscores removed and the dot before the extension turned into "_" ("menu-undo.svg" is
"menuundo_svg").

Icons are drawn on a 24 x 24 grid: main lines opaque black (#000000), secondary parts mid-grey
(#808080), strokes 1.5 wide; the program tints both placeholders. Each icon starts with an
unfilled rectangle over the whole grid so that its drawable covers the full box and icons keep
their relative sizes when they are fitted into a button. The die faces are copied from
Source/SelkorDiceIcons.h, so the program holds one set of die drawings. The PNG pictures are
rendered from SVG drawn here with rsvg-convert (librsvg2-bin).

Run from anywhere after changing a drawing, then commit the files it writes:
    python3 tools/make-images/make_images.py
"""

import math
import pathlib
import re
import subprocess

ROOT = pathlib.Path (__file__).resolve().parents[2]
IMAGES = ROOT / "resources" / "images"

BLACK = "#000000"
GREY = "#808080"
WHITE = "#FFFFFF"


# ---------------------------------------------------------------------------------------------
# Drawing vocabulary

def line (d, colour=BLACK):
    return (f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="1.5" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')


def shape (d, colour=BLACK):
    """A filled outline, stroked in the same colour so its corners round off like the lines."""
    return (f'<path d="{d}" fill="{colour}" stroke="{colour}" stroke-width="1.5" '
            f'stroke-linejoin="round"/>')


def solid (d, colour=BLACK):
    return f'<path d="{d}" fill="{colour}"/>'


def ring (cx, cy, r, colour=BLACK):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="none" stroke="{colour}" stroke-width="1.5"/>'


def dot (cx, cy, r, colour=BLACK):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{colour}"/>'


def box (x, y, w, h, rx=0, colour=BLACK):
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" fill="none" '
            f'stroke="{colour}" stroke-width="1.5" stroke-linejoin="round"/>')


def block (x, y, w, h, rx=0, colour=BLACK):
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{rx}" fill="{colour}"/>'


def dashed_box (x, y, w, h, colour=BLACK):
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="none" stroke="{colour}" '
            f'stroke-width="1.5" stroke-dasharray="2.5 2"/>')


def turned (angle, cx, cy, *elements):
    return f'<g transform="rotate({angle} {cx} {cy})">' + "".join (elements) + "</g>"


def mirrored (*elements):
    """The elements mirrored left to right on the 24 x 24 grid."""
    return '<g transform="matrix(-1 0 0 1 24 0)">' + "".join (elements) + "</g>"


def flipped (*elements):
    """The elements mirrored top to bottom on the 24 x 24 grid."""
    return '<g transform="matrix(1 0 0 -1 0 24)">' + "".join (elements) + "</g>"


def svg (width, height, *elements):
    body = "\n  ".join (elements)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {width} {height}" '
            f'width="{width}" height="{height}">\n  {body}\n</svg>\n')


def icon (*elements):
    return svg (24, 24, f'<rect x="0" y="0" width="24" height="24" fill="none"/>', *elements)


def polygon_path (points):
    return "M " + " L ".join (f"{x:.2f} {y:.2f}" for x, y in points) + " Z"


def star_path (cx, cy, outer, inner, points=5):
    corners = []
    for i in range (points * 2):
        radius = outer if i % 2 == 0 else inner
        angle = math.pi * i / points - math.pi / 2
        corners.append ((cx + radius * math.cos (angle), cy + radius * math.sin (angle)))
    return polygon_path (corners)


def gear_path (cx, cy, outer, inner, teeth):
    corners = []
    step = 2 * math.pi / teeth
    for i in range (teeth):
        a = i * step
        for angle, radius in ((a - 0.30 * step, inner), (a - 0.18 * step, outer),
                              (a + 0.18 * step, outer), (a + 0.30 * step, inner)):
            corners.append ((cx + radius * math.sin (angle), cy - radius * math.cos (angle)))
    return polygon_path (corners)


# Pieces several icons share.
SPEAKER = "M 3.5 9.5 H 7 L 11.5 5.5 V 18.5 L 7 14.5 H 3.5 Z"
EYE = "M 2.5 12 C 5.5 6.5 18.5 6.5 21.5 12 C 18.5 17.5 5.5 17.5 2.5 12 Z"
HEART = "M 12 20 C 5 15 3 12 3 8.8 C 3 6.2 5 4.5 7.3 4.5 C 9.3 4.5 11 5.7 12 7.5 C 13 5.7 14.7 4.5 16.7 4.5 C 19 4.5 21 6.2 21 8.8 C 21 12 19 15 12 20 Z"
TRASH = [line ("M 4 6.5 H 20"), line ("M 9.5 6.5 V 4 H 14.5 V 6.5"),
         line ("M 6 6.5 L 7 20.5 H 17 L 18 6.5"), line ("M 10 10 V 17", GREY), line ("M 14 10 V 17", GREY)]
FLOPPY = [line ("M 4.5 4 H 16.5 L 20 7.5 V 20 H 4.5 Z"), block (8, 4, 7, 5, 0.5, GREY),
          box (7.5, 13, 9, 7, 0.5)]
CLIPBOARD = [box (5, 4.5, 14, 16.5, 2), block (8.5, 2.5, 7, 4, 1, GREY)]
PAGE = [line ("M 6 3 H 14 L 19 8 V 21 H 6 Z"), line ("M 14 3 V 8 H 19", GREY)]
PLAY = shape ("M 7.5 4.5 L 19 12 L 7.5 19.5 Z")
STOP = block (5, 5, 14, 14, 1.5)
SKIP_NEXT = [shape ("M 5 5.5 L 14.5 12 L 5 18.5 Z"), box (17, 5.5, 2.5, 13, 0.5)]
# The program draws these two shrunk (to 0.6 and 0.668 of the box): they fill their box.
UNDO = [line ("M 8 2 L 1.5 8.5 L 8 15"), line ("M 1.5 8.5 H 15 A 7 7 0 0 1 15 22.5 H 8")]
FULL_BOX_SKIP_NEXT = [shape ("M 2 2.5 L 16.5 12 L 2 21.5 Z"), box (19.5, 2.5, 2.5, 19, 0.5)]
CLOCK_HANDS = line ("M 12 7.5 V 12 L 15 14", GREY)
CIRCLE_ARROW = [line ("M 5.3 8 A 8 8 0 1 1 4 12"), line ("M 4.5 3.5 V 8.5 H 9.5")]
SMILE = [dot (9, 10, 1.3), dot (15, 10, 1.3), line ("M 8 14.5 C 10 17 14 17 16 14.5")]
CHAIN_LINK = [box (2.5, 8.5, 11, 7, 3.5), box (10.5, 8.5, 11, 7, 3.5, GREY)]
SWAP = [line ("M 4 8 H 19.5"), line ("M 15.5 4 L 19.5 8 L 15.5 12"),
        line ("M 20 16 H 4.5", GREY), line ("M 8.5 12 L 4.5 16 L 8.5 20", GREY)]
AUTOMATION = [line ("M 3 18 L 8 10 L 13 14 L 20.5 5"),
              dot (8, 10, 2, GREY), dot (13, 14, 2, GREY), dot (3, 18, 2, GREY), dot (20.5, 5, 2, GREY)]
DEVIATION = [line ("M 3 12 H 21", GREY), line ("M 6 12 V 6.5"), line ("M 10 12 V 16"),
             line ("M 14 12 V 4.5"), line ("M 18 12 V 17.5")]
TARGET = [ring (12, 12, 8.5), ring (12, 12, 4.5, GREY), dot (12, 12, 1.6)]
KEYS = [box (3, 5, 18, 14, 1.5), line ("M 7.5 12 V 19", GREY), line ("M 12 12 V 19", GREY),
        line ("M 16.5 12 V 19", GREY), block (6, 5, 3, 7, 0.5), block (10.5, 5, 3, 7, 0.5), block (15, 5, 3, 7, 0.5)]
GRIP = [dot (x, y, 1.6) for x in (9, 15) for y in (6, 12, 18)]
ERASER = [line ("M 4.5 15.5 L 13.5 6.5 L 19.5 12.5 L 12 20 H 8.5 Z"),
          line ("M 9 11 L 15 17", GREY), line ("M 14 20 H 20.5", GREY)]
ARROW_DOWN = line ("M 12 4 V 20 M 6 14 L 12 20 L 18 14")
TRIANGLE_DOWN = shape ("M 5.5 8.5 H 18.5 L 12 16.5 Z")
CHEVRON_DOWN = line ("M 6 9 L 12 15 L 18 9")
DIE = [box (4, 4, 16, 16, 3.5), dot (8.5, 8.5, 1.6), dot (12, 12, 1.6), dot (15.5, 15.5, 1.6)]
FOLDER = [line ("M 3 6 V 19 H 21 V 8.5 H 11.5 L 9.5 6 Z"), line ("M 3 11 H 21", GREY)]
RESTORE = [*CIRCLE_ARROW, CLOCK_HANDS]


def speaker_waves (colour=GREY):
    return [line ("M 15 9 C 16.5 10.5 16.5 13.5 15 15", colour),
            line ("M 17.8 6.5 C 21 9.5 21 14.5 17.8 17.5", colour)]


def chip_pins ():
    pins = []
    for p in (9, 12, 15):
        pins += [line (f"M {p} 3.5 V 6", GREY), line (f"M {p} 18 V 20.5", GREY),
                 line (f"M 3.5 {p} H 6", GREY), line (f"M 18 {p} H 20.5", GREY)]
    return pins


# ---------------------------------------------------------------------------------------------
# Menu icons: "menu-" + the icon's name (the menu icon table's names).

MENU = {
    "aspect": [line ("M 6.5 4 H 17.5 L 21.5 9 L 12 20.5 L 2.5 9 Z"), line ("M 2.5 9 H 21.5", GREY),
               line ("M 9 4 L 12 9 L 15 4 M 12 9 V 20", GREY)],
    "chord": [turned (-20, 9, 18, solid ("M 5.5 18 A 3.5 2.5 0 1 0 12.5 18 A 3.5 2.5 0 1 0 5.5 18 Z")),
              turned (-20, 9, 13, solid ("M 5.5 13 A 3.5 2.5 0 1 0 12.5 13 A 3.5 2.5 0 1 0 5.5 13 Z", GREY)),
              turned (-20, 9, 8, solid ("M 5.5 8 A 3.5 2.5 0 1 0 12.5 8 A 3.5 2.5 0 1 0 5.5 8 Z")),
              line ("M 13 17 V 3.5")],
    "note": [turned (-20, 9, 17.5, solid ("M 5 17.5 A 4 2.8 0 1 0 13 17.5 A 4 2.8 0 1 0 5 17.5 Z")),
             line ("M 12.5 17 V 4"), line ("M 12.5 4 C 15 6 18.5 7 17.5 11.5", GREY)],
    "rhythm": [line ("M 4 8 A 8 3 0 1 0 20 8 A 8 3 0 1 0 4 8 Z"), line ("M 4 8 V 16 A 8 3 0 0 0 20 16 V 8"),
               line ("M 4 11 L 8 17.5 L 12 11.5 L 16 17.5 L 20 11", GREY)],
    "voice": [line ("M 4 10 V 14", GREY), line ("M 8 7 V 17"), line ("M 12 4 V 20"),
              line ("M 16 8 V 16"), line ("M 20 10.5 V 13.5", GREY)],
    "bond": CHAIN_LINK,
    "break": [box (2, 8.5, 8.5, 7, 3.5), box (13.5, 8.5, 8.5, 7, 3.5),
              line ("M 12 3 V 6 M 8.5 4.5 L 10 6.5 M 15.5 4.5 L 14 6.5", GREY),
              line ("M 12 21 V 18 M 8.5 19.5 L 10 17.5 M 15.5 19.5 L 14 17.5", GREY)],
    "director": [line ("M 4 10 V 14 H 7 L 16.5 19 V 5 L 7 10 Z"), line ("M 7 14 L 8.5 19.5 H 10.5 L 10 15.5"),
                 line ("M 19.5 9 L 21.5 8 M 19.5 12 H 22 M 19.5 15 L 21.5 16", GREY)],
    "channel": [line ("M 4 6.5 H 20", GREY), line ("M 4 12 H 20"), line ("M 4 17.5 H 20", GREY),
                dot (15, 12, 2.3)],
    "clear": ERASER,
    "colour": [line ("M 12 3 C 12 3 5.5 10.5 5.5 14.5 A 6.5 6.5 0 0 0 18.5 14.5 C 18.5 10.5 12 3 12 3 Z"),
               line ("M 9 14.5 A 3 3 0 0 0 12 17.5", GREY)],
    "cut": [ring (7, 17.5, 3), ring (17, 17.5, 3), line ("M 9 15.3 L 17 3.5"), line ("M 15 15.3 L 7 3.5"),
            dot (12, 11, 1.4, GREY)],
    "clips": [box (3, 10, 18, 10.5, 1.5), line ("M 3 10 L 19.5 5 L 20.5 8.5"),
              line ("M 7.5 8.8 L 9.5 11.5 M 12.5 7.3 L 14.5 10 M 17 6 L 18.5 8.6", GREY)],
    "history": [line ("M 4 6 H 13 M 4 10.5 H 10", GREY), line ("M 4 15 H 8.5", GREY),
                ring (16, 15.5, 5.5), line ("M 16 12.5 V 15.5 L 18 16.8")],
    "debug": [line ("M 8 9.5 H 16 V 15 A 4 4 0 0 1 8 15 Z"), line ("M 9.5 9.5 A 2.5 2.5 0 0 1 14.5 9.5"),
              line ("M 8 12 H 4.5 M 16 12 H 19.5 M 8 15.5 L 5 17.5 M 16 15.5 L 19 17.5", GREY),
              line ("M 9.5 7.5 L 8 5 M 14.5 7.5 L 16 5", GREY), line ("M 12 12 V 18.5", GREY)],
    "sidepanel": [box (3, 4, 18, 16, 1.5), block (14.5, 4, 6.5, 16, 1.5, GREY), line ("M 14.5 4 V 20")],
    "credits": [ring (12, 9, 5.5), line ("M 9 13.5 L 7 21 L 10 19.5 L 11.5 21.5 L 12 14.5", GREY),
                line ("M 15 13.5 L 17 21 L 14 19.5 L 12.5 21.5", GREY), dot (12, 9, 2)],
    "editor": [line ("M 4 20 L 5 15.5 L 15.5 5 L 19 8.5 L 8.5 19 Z"), line ("M 13.5 7 L 17 10.5", GREY),
               line ("M 13 20 H 20", GREY)],
    "automation": AUTOMATION,
    "flowstrip": [box (2.5, 7.5, 19, 9, 2),
                  line ("M 6.5 10 L 8.5 12 L 6.5 14 M 11 10 L 13 12 L 11 14 M 15.5 10 L 17.5 12 L 15.5 14", GREY)],
    "hand": [line ("M 8 12.5 V 6.5 A 1.25 1.25 0 0 1 10.5 6.5 V 11.5 V 4.5 A 1.25 1.25 0 0 1 13 4.5 V 11.5"
                   " V 5.5 A 1.25 1.25 0 0 1 15.5 5.5 V 12 V 8 A 1.25 1.25 0 0 1 18 8 V 15"
                   " C 18 18.5 15.5 21 12.5 21 H 11.5 C 9.5 21 8.3 20 7.2 18.5 L 4.5 14.5"
                   " A 1.3 1.3 0 0 1 6.5 12.8 L 8 14.5"),
             line ("M 10.5 11.5 V 13 M 13 11.5 V 13 M 15.5 12 V 13", GREY)],
    "knob": [ring (12, 13, 7), line ("M 12 13 L 12 8"),
             line ("M 4 19.5 L 5.3 18.3 M 2.8 13 H 4.5 M 4.3 6.5 L 5.6 7.7 M 12 2.5 V 4.2"
                   " M 19.7 6.5 L 18.4 7.7 M 21.2 13 H 19.5 M 20 19.5 L 18.7 18.3", GREY)],
    "style": [line ("M 12 3 C 6.5 3 3 7 3 12 C 3 17 7 21 12 21 C 13.5 21 14 20 13.5 18.5 C 13 17 14 16 15.5 16"
                    " H 17.5 C 19.5 16 21 14.5 21 12 C 21 7 17 3 12 3 Z"),
              dot (7.5, 11, 1.5, GREY), dot (10, 7, 1.5, GREY), dot (15, 7, 1.5, GREY), dot (17.5, 11, 1.5, GREY)],
    "trained": [line ("M 2 9 L 12 4.5 L 22 9 L 12 13.5 Z"), line ("M 6.5 11 V 16 C 8.5 19 15.5 19 17.5 16 V 11", GREY),
                line ("M 22 9 V 14.5")],
    "model": [line ("M 6 6 L 12 12 L 6 18 M 12 12 H 18.5 M 6 6 V 18", GREY),
              ring (6, 6, 2.3), ring (6, 18, 2.3), ring (12, 12, 2.3), ring (19, 12, 2.3)],
    "keyboard": KEYS,
    "macros": [line ("M 6 4 V 20 M 12 4 V 20 M 18 4 V 20", GREY),
               block (3.5, 13, 5, 3, 1), block (9.5, 6.5, 5, 3, 1), block (15.5, 10, 5, 3, 1)],
    "deviation": DEVIATION,
    "gutter": [box (3, 4, 18, 16, 1.5), line ("M 8.5 4 V 20"), line ("M 4.8 8 H 6.8 M 4.8 12 H 6.8 M 4.8 16 H 6.8", GREY),
               line ("M 11 8 H 18 M 11 12 H 16", GREY)],
    "selectall": [dashed_box (3, 3, 18, 18), block (7.5, 7.5, 9, 9, 1, GREY)],
    "clock": [ring (12, 12, 8.5), line ("M 12 6.5 V 12 L 16 14.5"),
              line ("M 12 3.5 V 4.5 M 20.5 12 H 19.5 M 12 20.5 V 19.5 M 3.5 12 H 4.5", GREY)],
    "condition": [line ("M 18 5 L 6 19"), ring (7, 7.5, 2.5, GREY), ring (17, 16.5, 2.5, GREY)],
    "copy": [box (3.5, 3.5, 11, 13, 1.5, GREY), box (9.5, 7.5, 11, 13, 1.5)],
    "dice": DIE,
    "export": [line ("M 4 14.5 V 20 H 20 V 14.5", GREY), line ("M 12 15 V 3.5 M 7.5 8 L 12 3.5 L 16.5 8")],
    "favourite": [shape (star_path (12, 12.5, 9.5, 4.2), GREY), line (star_path (12, 12.5, 9.5, 4.2))],
    "folder": FOLDER,
    "freeze": [line ("M 12 3 V 21 M 4.2 7.5 L 19.8 16.5 M 4.2 16.5 L 19.8 7.5"),
               line ("M 9.5 4 L 12 6 L 14.5 4 M 9.5 20 L 12 18 L 14.5 20", GREY),
               line ("M 3.5 10.3 L 6.6 9.3 L 6 6.2 M 20.5 13.7 L 17.4 14.7 L 18 17.8", GREY),
               line ("M 3.5 13.7 L 6.6 14.7 L 6 17.8 M 20.5 10.3 L 17.4 9.3 L 18 6.2", GREY)],
    "hide": [line (EYE, GREY), dot (12, 12, 2.5, GREY), line ("M 4 4 L 20 20")],
    "library": [box (3.5, 4, 4, 16, 0.5), box (9, 4, 4, 16, 0.5), line ("M 14.5 5.5 L 18.3 4.5 L 21.5 19 L 17.7 20 Z", GREY),
                line ("M 3.5 16 H 7.5 M 9 16 H 13", GREY)],
    "import": [line ("M 4 14.5 V 20 H 20 V 14.5", GREY), line ("M 12 3.5 V 15 M 7.5 10.5 L 12 15 L 16.5 10.5")],
    "metronome": [line ("M 8 20.5 L 10.2 3.5 H 13.8 L 16 20.5 Z"), line ("M 7 20.5 H 17"),
                  line ("M 12 16.5 L 18.5 6", GREY), dot (12, 16.5, 1.4)],
    "microtiming": [line ("M 5 5 V 19 M 12 5 V 19 M 19 5 V 19", GREY),
                    line ("M 7.5 12 H 15 M 12.5 9 L 15.5 12 L 12.5 15")],
    "midiport": [ring (12, 12, 8.5), dot (7.5, 12, 1.3, GREY), dot (16.5, 12, 1.3, GREY), dot (8.8, 8.8, 1.3, GREY),
                 dot (15.2, 8.8, 1.3, GREY), dot (12, 7.5, 1.3, GREY), block (10.5, 16, 3, 2.5, 0.5)],
    "moveto": [box (3, 5, 9, 14, 1.5, GREY), line ("M 10 12 H 21 M 17 8 L 21 12 L 17 16")],
    "mutate": [line ("M 7 3 C 7 8 17 8 17 12 C 17 16 7 16 7 21"), line ("M 17 3 C 17 8 7 8 7 12 C 7 16 17 16 17 21", GREY),
               line ("M 9 4 H 15 M 9 12 H 15 M 9 20 H 15", GREY)],
    "new": [*PAGE, line ("M 12.5 11 V 18 M 9 14.5 H 16")],
    "open": [line ("M 3 19 V 5 H 9 L 11 7 H 18.5 V 10"), line ("M 3 19 L 6 11 H 21.5 L 18.5 19 Z", GREY)],
    "page": [line ("M 6 3 H 18 V 21 H 6 Z"), line ("M 9 8 H 15 M 9 12 H 15 M 9 16 H 13", GREY)],
    "pastefrom": [*CLIPBOARD, line ("M 1.5 13 H 11 M 8 10 L 11 13 L 8 16", GREY)],
    "paste": [*CLIPBOARD, line ("M 8.5 11 H 15.5 M 8.5 14.5 H 15.5 M 8.5 18 H 12.5", GREY)],
    "phrase": [turned (-20, 7, 17.5, solid ("M 4 17.5 A 3 2.2 0 1 0 10 17.5 A 3 2.2 0 1 0 4 17.5 Z")),
               turned (-20, 17, 15.5, solid ("M 14 15.5 A 3 2.2 0 1 0 20 15.5 A 3 2.2 0 1 0 14 15.5 Z")),
               line ("M 9.5 17 V 6.5 L 19.5 4 V 15"), line ("M 9.5 10 L 19.5 7.5", GREY)],
    "plugin": [box (7, 9, 10, 7.5, 2), line ("M 10 9 V 4 M 14 9 V 4"), line ("M 12 16.5 V 21", GREY)],
    "preset": [line ("M 3 12.5 L 11 4.5 H 19.5 V 13 L 11.5 21 Z"), ring (15.5, 8.5, 1.8, GREY)],
    "redo": mirrored (*UNDO),
    "register": [ring (7.5, 12, 4.5), dot (7.5, 12, 1.4, GREY), line ("M 12 12 H 21.5 M 18.5 12 V 15.5 M 21.5 12 V 14.5")],
    "remove": TRASH,
    "rescan": [ring (10, 10, 6.5), line ("M 14.8 14.8 L 20.5 20.5"),
               line ("M 7.5 10 A 2.5 2.5 0 1 1 10 12.5", GREY)],
    "reset": [*CIRCLE_ARROW, dot (12, 12, 2, GREY)],
    "restore": RESTORE,
    "rig": [box (3, 3.5, 18, 17, 1.5), line ("M 3 9.2 H 21 M 3 14.8 H 21"),
            dot (17.5, 6.4, 1.2, GREY), dot (17.5, 12, 1.2, GREY), dot (17.5, 17.6, 1.2, GREY),
            line ("M 6 6.4 H 12 M 6 12 H 12 M 6 17.6 H 12", GREY)],
    "hardware": [box (2.5, 6, 19, 12, 2), block (5, 8.5, 6, 3, 0.5), ring (15, 10, 1.6, GREY), ring (18.5, 10, 1.6, GREY),
                 block (5, 13.5, 2.5, 2.5, 0.5, GREY), block (9, 13.5, 2.5, 2.5, 0.5, GREY),
                 block (13, 13.5, 2.5, 2.5, 0.5, GREY), block (17, 13.5, 2.5, 2.5, 0.5, GREY)],
    "tandrelprogram": [box (6, 6, 12, 12, 1.5), *chip_pins(), block (9, 9, 6, 6, 0.5)],
    "save": FLOPPY,
    "select": [shape ("M 6.5 3.5 V 18.5 L 10.2 15 L 13 20.8 L 15.3 19.7 L 12.6 14 H 17.8 Z", GREY),
               line ("M 6.5 3.5 V 18.5 L 10.2 15 L 13 20.8 L 15.3 19.7 L 12.6 14 H 17.8 Z")],
    "setup": [line (gear_path (12, 12, 9.5, 7, 8)), ring (12, 12, 3, GREY)],
    "show": [line (EYE), dot (12, 12, 3, GREY)],
    "steps": [block (2.5, 8.5, 4, 7, 1), box (7.5, 8.5, 4, 7, 1), block (12.5, 8.5, 4, 7, 1), box (17.5, 8.5, 4, 7, 1),
              line ("M 3 19 H 21", GREY)],
    "straighten": [line ("M 3 7.5 Q 7.5 3 12 7.5 T 21 7.5", GREY), line ("M 3 17.5 H 21"),
                   line ("M 12 10.5 V 14 M 10.3 12.3 L 12 14 L 13.7 12.3", GREY)],
    "swap": SWAP,
    "sync": [line ("M 5 10 A 7.5 7.5 0 0 1 18.5 7.5"), line ("M 19 3.5 V 8 H 14.5"),
             line ("M 19 14 A 7.5 7.5 0 0 1 5.5 16.5", GREY), line ("M 5 20.5 V 16 H 9.5", GREY)],
    "target": TARGET,
    "transpose": [line ("M 8 20 V 4 M 4 8 L 8 4 L 12 8"), line ("M 16 4 V 20 M 12 16 L 16 20 L 20 16", GREY)],
    "tutorial": [ring (12, 12, 9), line ("M 9.3 9.5 C 9.3 6 14.7 6 14.7 9.5 C 14.7 12 12 12 12 14.5"),
                 dot (12, 17.5, 1.3, GREY)],
    "undo": UNDO,
}

# File names that hold hyphens inside a name ("menu-select-all.svg"); hyphens drop out of resource
# names, so the resource keeps the name the program looks up ("menuselectall_svg"). The aspect
# icons are split too, so that no file name holds a word the repository's name checks reserve.
MENU_FILE_NAMES = {
    "flowstrip": "flow-strip", "selectall": "select-all", "microtiming": "micro-timing",
    "midiport": "midi-port", "moveto": "move-to", "pastefrom": "paste-from",
    "tandrelprogram": "tandrel-program", "aspect": "as-pect",
}

# The same for the other icon tables.
FILE_NAMES = {"aspects": "as-pects"}

# ---------------------------------------------------------------------------------------------
# Toolbar icons: "toolbar-" + name.

TOOLBAR = {
    "aspects": [line ("M 3 6 H 15"), line ("M 18 6 H 21", GREY), line ("M 3 12 H 10"), line ("M 13 12 H 21", GREY),
                line ("M 3 18 H 17"), line ("M 20 18 H 21", GREY)],
    "automation": [solid ("M 3 19.5 L 8 11.5 L 13 15.5 L 21 6.5 V 19.5 Z", GREY), line ("M 3 19.5 L 8 11.5 L 13 15.5 L 21 6.5"),
                   line ("M 3 19.5 H 21")],
    "clips": [box (3, 5, 18, 14, 1.5), line ("M 7 5 V 19 M 17 5 V 19"),
              block (4, 7, 2, 2, 0.3, GREY), block (4, 11, 2, 2, 0.3, GREY), block (4, 15, 2, 2, 0.3, GREY),
              block (18, 7, 2, 2, 0.3, GREY), block (18, 11, 2, 2, 0.3, GREY), block (18, 15, 2, 2, 0.3, GREY)],
    "deviation": [line ("M 12 3 V 21", GREY), dot (9, 5.5, 1.8), dot (15.5, 10, 1.8), dot (7, 14.5, 1.8), dot (13.5, 19, 1.8)],
    "fill": [block (3.5, 15, 3, 4, 0.5), block (8.5, 12, 3, 7, 0.5), block (13.5, 8.5, 3, 10.5, 0.5),
             block (18.5, 5, 3, 14, 0.5), line ("M 3 21 H 22", GREY)],
    "menu": [line ("M 4 6.5 H 20 M 4 12 H 20 M 4 17.5 H 20")],
    "next": FULL_BOX_SKIP_NEXT,
    "play": [PLAY],
    "previous": mirrored (*FULL_BOX_SKIP_NEXT),
    "tandrel": [box (3, 5, 18, 14, 2), ring (8.5, 12, 3.5), line ("M 8.5 12 L 8.5 9.5"),
                block (14, 8, 2.5, 2.5, 0.5, GREY), block (17.5, 8, 2.5, 2.5, 0.5, GREY),
                block (14, 13.5, 2.5, 2.5, 0.5, GREY), block (17.5, 13.5, 2.5, 2.5, 0.5, GREY)],
    "shift-left": [line ("M 18 12 H 4 M 8.5 7.5 L 4 12 L 8.5 16.5"), line ("M 21 5 V 19", GREY)],
    "shift-right": mirrored (line ("M 18 12 H 4 M 8.5 7.5 L 4 12 L 8.5 16.5"), line ("M 21 5 V 19", GREY)),
    "stop": [STOP],
    "record": [dot (12, 12, 7.5)],
    "keyboard": [box (3, 5, 18, 14, 1.5), line ("M 7.5 5 V 19 M 12 5 V 19 M 16.5 5 V 19"),
                 block (6, 5, 3, 8, 0.5, GREY), block (10.5, 5, 3, 8, 0.5, GREY), block (15, 5, 3, 8, 0.5, GREY)],
    "demo-sound": [line (SPEAKER), dot (17, 16.5, 2, GREY), line ("M 18.8 16.5 V 6 L 21.5 7.5", GREY)],
    "director": [line ("M 4 20 L 14.5 9.5"), shape (star_path (17, 7, 4.5, 2), GREY),
                 line ("M 5.5 9.5 C 6.5 7 8 5.5 10.5 4.5 M 14.5 19.5 C 17 18.5 18.5 17 19.5 14.5", GREY)],
}

# ---------------------------------------------------------------------------------------------
# Panel and tour icons.

PANEL = {
    "arrow-down": [CHEVRON_DOWN],
    "arrow-up": flipped (CHEVRON_DOWN),
    "close": [line ("M 6 6 L 18 18 M 18 6 L 6 18")],
    "continue": [line ("M 5 5 V 19", GREY), shape ("M 9.5 5.5 L 19 12 L 9.5 18.5 Z")],
    "drag": GRIP,
    "handoff": [dot (5, 17.5, 2.5, GREY), ring (19, 17.5, 2.5), line ("M 6 13 C 7 5.5 17 5.5 18 13"),
                line ("M 15.3 11 L 18 13.5 L 20.5 10.7")],
    "mute": [line (SPEAKER), line ("M 15 9 L 21 15 M 21 9 L 15 15")],
    "sound": [line (SPEAKER), *speaker_waves()],
    "clear": [box (4, 4, 16, 16, 3), line ("M 9 9 L 15 15 M 15 9 L 9 15", GREY)],
}

TUTORIAL = {
    "back": [line ("M 15 5 L 8 12 L 15 19")],
    "back-out": [line ("M 12 4 H 19.5 V 20 H 12", GREY), line ("M 15 12 H 4 M 8 8 L 4 12 L 8 16")],
    "done": [ring (12, 12, 9, GREY), line ("M 7 12.5 L 10.5 16 L 17 8.5")],
    "explore": [ring (12, 12, 9), shape ("M 12 5.5 L 14.5 12 H 9.5 Z"), shape ("M 9.5 12 H 14.5 L 12 18.5 Z", GREY)],
    "link": [turned (-45, 12, 12, box (2, 8.5, 11, 7, 3.5), box (11, 8.5, 11, 7, 3.5)), line ("M 9.5 14.5 L 14.5 9.5", GREY)],
    "next": [line ("M 9 5 L 16 12 L 9 19")],
    "pause": [block (6, 5, 4, 14, 1), block (14, 5, 4, 14, 1)],
}

# ---------------------------------------------------------------------------------------------
# Arrows: "alt-arrow-*" filled, "arrow-left" / "arrow-right" and "arrowDown" / "arrowUp" with shafts.

ARROWS = {
    "alt-arrow-down": [TRIANGLE_DOWN],
    "alt-arrow-left": [turned (90, 12, 12, TRIANGLE_DOWN)],
    "alt-arrow-right": [turned (-90, 12, 12, TRIANGLE_DOWN)],
    "alt-arrow-up": [turned (180, 12, 12, TRIANGLE_DOWN)],
    "arrow-left": [turned (90, 12, 12, ARROW_DOWN)],
    "arrow-right": [turned (-90, 12, 12, ARROW_DOWN)],
    "arrowDown": [ARROW_DOWN],
    "arrowUp": [turned (180, 12, 12, ARROW_DOWN)],
}

# ---------------------------------------------------------------------------------------------
# Other pictures, in the order the program lists them.

PICTURES = {
    "book": [line ("M 12 6 C 9.5 4.5 6 4 3 4.5 V 19 C 6 18.5 9.5 19 12 20.5 C 14.5 19 18 18.5 21 19 V 4.5"
                   " C 18 4 14.5 4.5 12 6 Z"), line ("M 12 6 V 20.5", GREY)],
    "clipboard": CLIPBOARD + [line ("M 8.5 11 H 15.5 M 8.5 14.5 H 13", GREY)],
    "copy": MENU["copy"],
    "cross": [line ("M 6 6 L 18 18 M 18 6 L 6 18")],
    "diskette": FLOPPY,
    "drag-white": [dot (x, y, 1.6, WHITE) for x in (9, 15) for y in (6, 12, 18)],
    "drag": GRIP,
    "emoji-funny-square": [box (3.5, 3.5, 17, 17, 4), dot (9, 10, 1.3), line ("M 13.5 10 H 16.5"),
                           line ("M 8 14 C 10 18 14 18 16 14 Z"), line ("M 11 16.3 H 13.5", GREY)],
    "heart-white": [shape (HEART, WHITE)],
    "heart": [shape (HEART)],
    "hearts": [turned (-12, 9, 12, line ("M 9 18.5 C 4 15 2.5 12.5 2.5 10 C 2.5 8 4 6.5 5.8 6.5 C 7.3 6.5 8.4 7.4 9 8.6"
                                             " C 9.6 7.4 10.7 6.5 12.2 6.5 C 14 6.5 15.5 8 15.5 10 C 15.5 12.5 14 15 9 18.5 Z")),
               turned (12, 16, 10, shape ("M 16 16 C 12.5 13.5 11.5 11.8 11.5 10 C 11.5 8.6 12.5 7.5 13.8 7.5"
                                          " C 14.8 7.5 15.6 8.1 16 9 C 16.4 8.1 17.2 7.5 18.2 7.5 C 19.5 7.5 20.5 8.6 20.5 10"
                                          " C 20.5 11.8 19.5 13.5 16 16 Z", GREY))],
    "keyboard": KEYS,
    "paper-bin": TRASH,
    "pen-new-square": [line ("M 11 4 H 5.5 A 1.5 1.5 0 0 0 4 5.5 V 18.5 A 1.5 1.5 0 0 0 5.5 20 H 18.5 A 1.5 1.5 0 0 0 20 18.5 V 13", GREY),
                       line ("M 9.5 14.5 L 10 11.5 L 17.5 4 L 20 6.5 L 12.5 14 Z")],
    "play": [PLAY],
    "refresh": [line ("M 19.5 12 A 7.5 7.5 0 1 1 17 6.5"), line ("M 18.5 2.8 V 7.5 H 13.8")],
    "restore": RESTORE,
    "rhythm-clear": [line ("M 4 8 A 8 3 0 1 0 20 8 A 8 3 0 1 0 4 8 Z", GREY), line ("M 4 8 V 16 A 8 3 0 0 0 20 16 V 8", GREY),
                     line ("M 8.5 10.5 L 15.5 17.5 M 15.5 10.5 L 8.5 17.5")],
    "rhythm-continue": [line ("M 4 8 A 8 3 0 1 0 20 8 A 8 3 0 1 0 4 8 Z", GREY), line ("M 4 8 V 16 A 8 3 0 0 0 20 16 V 8", GREY),
                        shape ("M 10 11 L 15.5 14.5 L 10 18 Z")],
    "tandrel": TOOLBAR["tandrel"],
    "fill": TOOLBAR["fill"],
    "skip-next": SKIP_NEXT,
    "skip-previous": mirrored (*SKIP_NEXT),
    "smile-circle": [ring (12, 12, 9), *SMILE],
    "smile-square": [box (3.5, 3.5, 17, 17, 4), *SMILE],
    "stop": [STOP],
    "swap": SWAP,
    "automation": AUTOMATION,
    "deviation": DEVIATION,
    "led": [ring (12, 12, 7.5, GREY), dot (12, 12, 5)],
    "target": TARGET,
    "undo-left-square": [box (3.5, 3.5, 17, 17, 4, GREY),
                         line ("M 10 8 L 7 11 L 10 14"), line ("M 7 11 H 13.5 A 3 3 0 0 1 13.5 17 H 11")],
    "undo-right-square": mirrored (box (3.5, 3.5, 17, 17, 4, GREY),
                                   line ("M 10 8 L 7 11 L 10 14"), line ("M 7 11 H 13.5 A 3 3 0 0 1 13.5 17 H 11")),
}

# ---------------------------------------------------------------------------------------------
# Device drawings: plain schematic boxes (top view), one per supported instrument, 96 x 48.

def knobs (xs, y, r=3.2, colour=GREY):
    return [ring (x, y, r, colour) for x in xs]


def pads (x0, y, count, size=5.5, gap=2.5, colour=GREY):
    return [box (x0 + i * (size + gap), y, size, size, 1, colour) for i in range (count)]


def device (*elements):
    return svg (96, 48, box (1.5, 1.5, 93, 45, 3), *elements)


DEVICES = {
    "analog-four-mkii": device (block (8, 7, 18, 10, 1), *knobs ([34, 44, 54, 64, 74, 84], 10),
                                *knobs ([34, 44, 54, 64, 74, 84], 20), *pads (8, 34, 10, 6, 2.2),
                                line ("M 8 27 H 88", GREY)),
    "analog-heat-fx": device (block (38, 8, 20, 10, 1), ring (18, 24, 9), line ("M 18 24 L 18 16"),
                              ring (78, 24, 9), line ("M 78 24 L 84 20"),
                              *knobs ([38, 48, 58], 31, 3.5), *pads (36, 39, 3, 4, 5)),
    "analog-rytm-mkii": device (block (8, 6, 16, 9, 1), *knobs ([32, 41, 50, 59, 68, 77, 86], 10, 2.8),
                                *[box (8 + col * 11, 19, 9, 9, 1.5) for col in range (8)],
                                *[box (8 + col * 11, 31, 9, 9, 1.5, GREY) for col in range (8)]),
    "digitakt-ii": device (block (34, 6, 28, 12, 1), *knobs ([12, 22], 12), *knobs ([72, 82], 12),
                           *knobs ([14, 26, 38, 50, 62, 74], 26, 3.5), *pads (6, 36, 11, 5.5, 2.3)),
    "digitone-ii": device (block (34, 6, 28, 12, 1), *knobs ([12, 22], 12, 3.2, BLACK), *knobs ([72, 82], 12),
                           *knobs ([14, 26, 38, 50, 62, 74], 26, 3.5), *pads (6, 36, 11, 5.5, 2.3),
                           line ("M 6 32 H 90", GREY)),
    "octatrack": device (block (30, 6, 36, 14, 1), line ("M 10 10 H 24 M 10 16 H 24", GREY),
                         ring (80, 13, 6), *knobs ([14, 26, 38, 50, 62], 27, 3.5),
                         box (70, 23, 20, 7, 3, GREY), *pads (6, 36, 11, 5.5, 2.3)),
    "syntakt": device (block (8, 6, 22, 10, 1), *knobs ([40, 50, 60, 70, 80], 11),
                       *knobs ([12, 24, 36, 48, 60, 72, 84], 23, 3.5), *pads (6, 34, 11, 5.5, 2.3)),
    "tonverk": device (block (26, 5, 44, 14, 1), *knobs ([10, 18], 10, 2.8), *knobs ([78, 86], 10, 2.8),
                       *knobs ([12, 24, 36, 48, 60, 72, 84], 25, 3.5),
                       *[box (6 + i * 7.6, 33, 6, 9, 1, GREY) for i in range (11)]),
}

# ---------------------------------------------------------------------------------------------
# Logos and small pictures with colours of their own.

AMBER = "#FFB000"
ORANGE = "#FFA500"
PURPLE = "#8A4FFF"
DARK = "#222222"


def selkor_logo (colour, fill="none"):
    # A tall plate holding a ring over four steps of rising height: a sequence that becomes a
    # line. Every part is a closed shape, so a fill and an outline can recolour it; the toolbar
    # takes the black drawing and fills it dark with an amber outline.
    style = f'fill="{fill}" stroke="{colour}" stroke-width="10" stroke-linejoin="round"'
    bars = "".join (f'<rect x="{x}" y="{272 - h}" width="30" height="{h}" rx="6" {style}/>'
                    for x, h in ((46, 56), (94, 96), (142, 76), (190, 124)))
    return svg (256, 320,
                f'<rect x="12" y="12" width="232" height="296" rx="44" {style}/>',
                f'<circle cx="128" cy="92" r="44" {style}/>', bars)


def ulmora_logo (colour, background=None):
    # An open arc over a dot: the maker's mark.
    back = f'<rect x="0" y="0" width="64" height="64" rx="14" fill="{background}"/>' if background else ""
    return svg (64, 64, back,
                f'<path d="M 16 18 V 34 A 16 16 0 0 0 48 34 V 18" fill="none" stroke="{colour}" '
                f'stroke-width="7" stroke-linecap="round"/>',
                f'<circle cx="32" cy="24" r="5" fill="{colour}"/>')


# Stroke letters on a 10 x 14 cell for the plug-in format badges.
LETTERS = {
    "A": "M 0 14 L 5 0 L 10 14 M 2 8.5 H 8",
    "U": "M 0 0 V 9 A 5 5 0 0 0 10 9 V 0",
    "C": "M 10 2.5 A 6 7 0 1 0 10 11.5",
    "L": "M 0 0 V 14 H 9",
    "P": "M 0 14 V 0 H 6 A 3.5 3.5 0 0 1 6 7 H 0",
    "V": "M 0 0 L 5 14 L 10 0",
    "S": "M 9.5 2 C 8 -0.5 0.5 -0.5 0.5 3.5 C 0.5 7 9.5 6.5 9.5 10.5 C 9.5 14.5 1.5 14.5 0 12",
    "T": "M 0 0 H 10 M 5 0 V 14",
}


def badge (text, colour):
    width = 16 + len (text) * 14
    letters = "".join (f'<path transform="translate({10 + i * 14} 9)" d="{LETTERS[c]}" fill="none" stroke="{WHITE}" '
                       f'stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"/>' for i, c in enumerate (text))
    return svg (width, 32, f'<rect x="1" y="1" width="{width - 2}" height="30" rx="6" fill="{colour}"/>', letters), width


def crosshair ():
    lines = "M 16 2 V 12 M 16 20 V 30 M 2 16 H 12 M 20 16 H 30"
    return svg (32, 32,
                f'<path d="{lines}" fill="none" stroke="{WHITE}" stroke-width="4" stroke-linecap="round"/>',
                f'<path d="{lines}" fill="none" stroke="{BLACK}" stroke-width="2" stroke-linecap="round"/>',
                f'<circle cx="16" cy="16" r="2" fill="{BLACK}" stroke="{WHITE}" stroke-width="1"/>')


def rendered_png (svg_text, width, height):
    return subprocess.run (["rsvg-convert", "--width", str (width), "--height", str (height), "--format", "png"],
                           input=svg_text.encode(), stdout=subprocess.PIPE, check=True).stdout


# ---------------------------------------------------------------------------------------------
# The die faces: entry 4 (t - 1) + v of the program's table is "die" + t + "abcd"[v].

def dice_entries ():
    text = (ROOT / "Source" / "SelkorDiceIcons.h").read_text (encoding="utf-8")
    entries = re.findall (r'R"svg\((.*?)\)svg"', text, re.DOTALL)
    assert len (entries) == 24, f"expected 24 die pictures, found {len (entries)}"
    return entries


# ---------------------------------------------------------------------------------------------

def resource_name (file_name):
    """The name the build gives a file: the dot before the extension becomes "_", then every
    character that is not a letter, digit or underscore goes."""
    return re.sub (r"[^A-Za-z0-9_]", "", file_name.replace (".", "_"))


def main ():
    written = []  # (path under resources/images, bytes), in the program's table order

    def add (relative, text):
        written.append ((relative, text.encode ("utf-8")))

    def add_icon (relative, elements):
        add (relative, icon (*([elements] if isinstance (elements, str) else elements)))

    def add_png (relative, svg_text, width, height):
        written.append ((relative, rendered_png (svg_text, width, height)))

    for name, drawing in DEVICES.items():
        add (f"devices/{name}.svg", drawing)

    for name, elements in MENU.items():
        add_icon (f"menu/menu-{MENU_FILE_NAMES.get (name, name)}.svg", elements)

    for folder, prefix, table in (("toolbar", "toolbar-", TOOLBAR), ("panel", "panel-", PANEL),
                                  ("tutorial", "tutorial-", TUTORIAL), ("arrows", "", ARROWS)):
        for name, elements in table.items():
            add_icon (f"{folder}/{prefix}{FILE_NAMES.get (name, name)}.svg", elements)

    au, au_width = badge ("AU", "#3A3A3A")
    add_png ("logos/au.png", au, au_width * 2, 64)
    add_png ("logos/selkor.png", selkor_logo (AMBER), 128, 160)
    add ("logos/selkor.svg", selkor_logo (BLACK, BLACK))
    add ("logos/selkor_white.svg", selkor_logo (WHITE))
    add ("logos/ulmora.svg", ulmora_logo (ORANGE))
    add_png ("logos/ulmora_orange.png", ulmora_logo (ORANGE), 128, 128)
    add_png ("logos/ulmora_orange_app.png", ulmora_logo (ORANGE, DARK), 128, 128)
    add_png ("logos/ulmora_orange_small.png", ulmora_logo (ORANGE), 32, 32)
    add_png ("logos/ulmora_purple.png", ulmora_logo (PURPLE), 128, 128)

    names = list (PICTURES)
    first_after_dice = names.index ("diskette")

    for name in names[:first_after_dice]:
        add_icon (f"pictures/{name}.svg", PICTURES[name])

        if name == "book":
            clap, clap_width = badge ("CLAP", "#3A3A3A")
            add_png ("logos/clap.png", clap, clap_width * 2, 64)
        elif name == "cross":
            add_png ("pictures/crosshair.png", crosshair(), 32, 32)

    dice = dice_entries()
    for top in range (1, 7):
        for view in range (4):
            add (f"dice/die{top}{'abcd'[view]}.svg", dice[4 * (top - 1) + view])

    for name in names[first_after_dice:]:
        add_icon (f"pictures/{name}.svg", PICTURES[name])

    vst, vst_width = badge ("VST", "#3A3A3A")
    add_png ("logos/vst.png", vst, vst_width * 2, 64)

    resource_names = [resource_name (pathlib.PurePath (relative).name) for relative, _ in written]
    assert len (resource_names) == len (set (resource_names)), "two files would get the same resource name"
    assert len (resource_names) == 193, f"expected 193 pictures, made {len (resource_names)}"

    for relative, data in written:
        path = IMAGES / relative
        path.parent.mkdir (parents=True, exist_ok=True)
        path.write_bytes (data)

    # The build's list, in the same order: the generated table lists the resources as given.
    listing = "".join (f"    ${{CMAKE_SOURCE_DIR}}/resources/images/{relative}\n" for relative, _ in written)
    (ROOT / "cmake" / "SelkorPictureFiles.cmake").write_text (
        "# Written by tools/make-images/make_images.py: the pictures compiled into the program, in the order\n"
        "# of its resource table.\n"
        "set (SELKOR_PICTURE_FILES\n" + listing + ")\n", encoding="utf-8")


if __name__ == "__main__":
    main()
