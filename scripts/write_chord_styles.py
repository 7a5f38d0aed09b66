#!/usr/bin/env python3
"""Writes the twelve factory chord styles into resources/styles/chord/.

The style library keeps a built-in row of chord generator settings for each of the twelve
trained chord genres, and a factory chord style must convert back into exactly that row (the
library compares them without tolerance). So the numbers are written in forms that convert
exactly:
  - the knobs as integers 0..100 (the library divides by 100);
  - the substitution weights as whole percents summing to 1 (the shares are percent ratios);
  - bias maps as [base, base + span] rounded to 3 decimals, so that the library's rounding of
    map[1] - map[0] to thousandths gives the span back.
Everything else is rounded to thousandths by the library, which the table's values already are.

The table below is the same data as the built-in rows in Source/Service/ChordGenreTable.cpp.
Run from anywhere:  python3 scripts/write_chord_styles.py
"""

import json
import pathlib

GENRES = ["Psy", "Psybient", "Pop", "Classical", "House", "Trance",
          "Ambient", "Jazz", "Lofi", "Funk", "Folk", "Cinematic"]

DESCRIPTIONS = {
    "Psy": "Driving psytrance harmony: Phrygian minor, sparse triads, suspended colour and few changes.",
    "Psybient": "Slow, open Dorian pads with sevenths and ninths, gentle suspensions and smooth voice leading.",
    "Pop": "Major-key pop progressions with clear cadences and frequent borrowed chords.",
    "Classical": "Harmonic-minor functional harmony: strong cadences and secondary dominants.",
    "House": "Dorian house chords: seventh-rich stabs that change slowly and voice smoothly.",
    "Trance": "Natural-minor trance chords: plain triads, long holds and smooth movement.",
    "Ambient": "Lydian washes: rich, open voicings that barely move.",
    "Jazz": "Major-key jazz harmony: extended chords, ii-V motion and tritone substitutes.",
    "Lofi": "Dorian lo-fi chords: sevenths and ninths with lazy, smooth changes.",
    "Funk": "Mixolydian funk vamps: dominant colour, thin voicings and few changes.",
    "Folk": "Major-key folk harmony: plain triads on the primary degrees.",
    "Cinematic": "Natural-minor film harmony: wide, smooth voicings with borrowed and secondary chords.",
}

INTERVALS = ["unison", "minorSecond", "majorSecond", "minorThird", "majorThird", "fourth",
             "tritone", "fifth", "minorSixth", "majorSixth", "minorSeventh", "majorSeventh"]

KNOBS = ["richness", "sparseness", "suspension", "flow", "smoothness", "surprise", "natural"]

DENSITY = ["addSeventh", "addNinth", "addUpper", "suspend",
           "dropFifth", "thinTop", "openThird", "dropThird"]

# The knob that each density option's bias maps onto its weight.
DENSITY_KNOB = {"addSeventh": "richness", "addNinth": "richness", "addUpper": "richness",
                "suspend": "suspension", "dropFifth": "sparseness", "thinTop": "sparseness",
                "openThird": "sparseness", "dropThird": "sparseness"}

# One line per field: the field, then one value per genre in GENRES order.
TABLE = """
scale (index) | 9 (Phrygian) | 7 (Dorian) | 1 (Major) | 3 (Minor Harmonic) | 7 (Dorian) | 2 (Minor) | 11 (Lydian) | 1 (Major) | 7 (Dorian) | 14 (Mixolydian) | 1 (Major) | 2 (Minor)
richness | 0.15 | 0.7 | 0.25 | 0.25 | 0.55 | 0.1 | 0.75 | 0.85 | 0.7 | 0.55 | 0.05 | 0.4
sparseness | 0.35 | 0.2 | 0.1 | 0.05 | 0.15 | 0.2 | 0.1 | 0.1 | 0.2 | 0.25 | 0.1 | 0.15
suspension | 0.55 | 0.45 | 0.1 | 0.15 | 0.15 | 0.2 | 0.35 | 0.1 | 0.15 | 0.15 | 0.05 | 0.2
flow | 0.1 | 0.15 | 0.55 | 0.65 | 0.25 | 0.1 | 0.15 | 0.7 | 0.3 | 0.4 | 0.6 | 0.25
smoothness | 0.6 | 0.85 | 0.5 | 0.75 | 0.75 | 0.75 | 0.9 | 0.7 | 0.8 | 0.45 | 0.5 | 0.8
surprise | 0.05 | 0.15 | 0.3 | 0.35 | 0.1 | 0.05 | 0.1 | 0.45 | 0.2 | 0.2 | 0.05 | 0.3
natural | 0.7 | 0.8 | 0.6 | 0.7 | 0.65 | 0.75 | 0.8 | 0.4 | 0.6 | 0.55 | 0.9 | 0.7
roleWalk 0 to 0 | 0.35 | 0.4 | 0.15 | 0.1 | 0.2 | 0.15 | 0.4 | 0.15 | 0.25 | 0.3 | 0.1 | 0.2
roleWalk 0 to 1 | 0.5 | 0.4 | 0.45 | 0.55 | 0.5 | 0.5 | 0.35 | 0.6 | 0.45 | 0.5 | 0.45 | 0.5
roleWalk 0 to 2 | 0.15 | 0.2 | 0.4 | 0.35 | 0.3 | 0.35 | 0.25 | 0.25 | 0.3 | 0.2 | 0.45 | 0.3
roleWalk 1 to 0 | 0.8 | 0.55 | 0.45 | 0.2 | 0.7 | 0.4 | 0.5 | 0.15 | 0.35 | 0.7 | 0.4 | 0.45
roleWalk 1 to 1 | 0.1 | 0.2 | 0.1 | 0.1 | 0.1 | 0.05 | 0.2 | 0.1 | 0.1 | 0.1 | 0.05 | 0.1
roleWalk 1 to 2 | 0.1 | 0.25 | 0.45 | 0.7 | 0.2 | 0.55 | 0.3 | 0.75 | 0.55 | 0.2 | 0.55 | 0.45
roleWalk 2 to 0 | 0.8 | 0.6 | 0.6 | 0.85 | 0.7 | 0.55 | 0.5 | 0.7 | 0.75 | 0.8 | 0.85 | 0.7
roleWalk 2 to 1 | 0.15 | 0.3 | 0.3 | 0.05 | 0.2 | 0.4 | 0.3 | 0.2 | 0.15 | 0.1 | 0.1 | 0.25
roleWalk 2 to 2 | 0.05 | 0.1 | 0.1 | 0.1 | 0.1 | 0.05 | 0.2 | 0.1 | 0.1 | 0.1 | 0.05 | 0.05
substitution gate | 0.1 | 0.15 | 0.8 | 0.6 | 0.3 | 0.1 | 0.2 | 0.7 | 0.5 | 0.35 | 0.1 | 0.6
share ≤ secondaryDominant | 0 | 0 | 0.25 | 0.8 | 0.3 | 0 | 0.1 | 0.45 | 0.35 | 0.2 | 0.7 | 0.6
share ≤ tritoneSub | 0 | 0 | 0.25 | 0.8 | 0.5 | 0 | 0.1 | 0.85 | 0.6 | 0.4 | 0.7 | 0.6
share ≤ modalInterchange | 1 | 0.7 | 0.5 | 1 | 0.8 | 1 | 1 | 1 | 0.8 | 1 | 1 | 1
addSeventh base | -0.3 | 0.3 | -0.2 | -0.2 | 0.4 | -0.3 | 0.3 | 0.5 | 0.5 | 0.3 | -0.3 | -0.3
addSeventh span | 1.3 | 1.1 | 1.2 | 1.4 | 1.1 | 1.3 | 1.1 | 1 | 1 | 1.2 | 1.5 | 1.3
addNinth base | -0.5 | -0.2 | -0.1 | -0.8 | -0.2 | 0.1 | -0.2 | -0.4 | -0.2 | -0.3 | -0.8 | -0.1
addNinth span | 1.3 | 1.4 | 1 | 1.6 | 1.4 | 0.9 | 1.4 | 1.6 | 1.4 | 1.5 | 1.6 | 1.1
addUpper base | -1 | -0.7 | -1 | -1.2 | -0.9 | -1 | -0.6 | -1 | -0.8 | -0.5 | -1.2 | -1
addUpper span | 1.4 | 1.4 | 1.4 | 1.6 | 1.5 | 1.4 | 1.4 | 1.5 | 1.4 | 1 | 1.6 | 1.4
suspend base | 0.2 | 0.1 | 0 | 0.05 | 0 | 0.1 | 0.1 | 0 | 0 | 0 | 0 | 0.1
suspend span | 0.7 | 0.8 | 0.8 | 0.75 | 0.8 | 0.7 | 0.8 | 0.8 | 0.8 | 0.8 | 0.8 | 0.7
sus2Preference | 0.35 | 0.75 | 0.6 | 0.15 | 0.7 | 0.7 | 0.8 | 0.3 | 0.6 | 0.2 | 0.3 | 0.7
dropFifth base | 0 | 0.1 | 0 | 0 | 0.3 | 0 | 0.1 | 0.25 | 0.25 | 0.2 | 0 | 0
dropFifth span | 0.3 | 0.7 | 0.8 | 0.5 | 0.6 | 0.3 | 0.7 | 0.65 | 0.65 | 0.7 | 0.6 | 0.4
thinTop base | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0 | 0
thinTop span | 0.4 | 0.4 | 0.5 | 0.4 | 0.4 | 0.4 | 0.4 | 0.5 | 0.5 | 0.5 | 0.4 | 0.3
openThird base | 0 | 0.15 | 0 | 0.1 | 0 | 0 | 0.2 | 0 | 0.1 | 0 | 0.05 | 0.3
openThird span | 0.3 | 0.65 | 0.6 | 0.5 | 0.4 | 0.4 | 0.6 | 0.6 | 0.5 | 0.6 | 0.55 | 0.6
dropThird base | 0.3 | 0 | 0 | 0 | 0 | 0.1 | 0 | 0 | 0 | 0 | 0 | 0.1
dropThird span | 0.7 | 0.5 | 0 | 0 | 0 | 0.7 | 0 | 0 | 0 | 0 | 0 | 0.5
topTravel | 1 | 4 | 2.5 | 2 | 3 | 3.5 | 4 | 3 | 3 | 3 | 1.5 | 3.5
inversionPull | 6 | 1 | 3 | 2.5 | 2 | 1.5 | 1 | 2 | 1.5 | 2 | 6 | 2
octavePull | 12 | 6 | 8 | 8 | 10 | 8 | 6 | 8 | 8 | 10 | 8 | 6
naturalFloor | 0.5 | 0.9 | 0.6 | 0.7 | 0.7 | 0.8 | 0.9 | 0.7 | 0.8 | 0.7 | 0.4 | 0.85
degree weight unison | 4 | 3 | 3 | 3 | 3 | 3 | 2.5 | 2 | 3 | 3 | 3 | 3
degree weight minorSecond | 3 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1
degree weight majorSecond | 1 | 0.8 | 0.6 | 1 | 1.2 | 0 | 1.5 | 1.5 | 2 | 0.5 | 0.3 | 0.2
degree weight minorThird | 0.2 | 1.2 | 1 | 0 | 0.7 | 1.5 | 1 | 1 | 1.2 | 1 | 1 | 1.5
degree weight majorThird | 1 | 1 | 0.3 | 1 | 1 | 1 | 0.8 | 0.6 | 1 | 0.15 | 0.1 | 1
degree weight fourth | 0.7 | 2 | 3 | 3 | 3 | 1.2 | 1 | 1 | 2 | 3 | 3 | 2
degree weight tritone | 1 | 1 | 1 | 1 | 1 | 1 | 0.2 | 1 | 1 | 1 | 1 | 1
degree weight fifth | 0 | 0.5 | 3 | 3 | 1 | 0.3 | 1 | 2.5 | 1.5 | 1 | 3 | 0.8
degree weight minorSixth | 0.3 | 1 | 1 | 1 | 1 | 3 | 1 | 1 | 1 | 1 | 1 | 3
degree weight majorSixth | 1 | 0 | 2.5 | 1 | 0 | 1 | 1.2 | 1 | 0 | 0.5 | 0.5 | 1
degree weight minorSeventh | 1.5 | 1.5 | 1 | 1 | 1.5 | 3 | 1 | 1 | 1.5 | 2 | 1 | 1.5
degree weight majorSeventh | 1 | 1 | 0 | 1 | 1 | 1 | 0.3 | 0.25 | 1 | 1 | 0 | 1
"""


def read_table():
    fields = {}

    for line in TABLE.strip().splitlines():
        cells = [cell.strip() for cell in line.split("|")]
        assert len(cells) == 1 + len(GENRES), line
        fields[cells[0]] = cells[1:]

    return fields


def number(text):
    value = float(text)
    return int(value) if value == int(value) else value


def tidy(value):
    """Rounds to thousandths and writes whole numbers without a fraction."""
    value = round(value, 3)
    return int(value) if value == int(value) else value


def percent(fraction):
    return round(fraction * 100)


def genre_document(fields, g, genre):
    column = {name: values[g] for name, values in fields.items()}
    value = lambda name: number(column[name])
    scale_name = column["scale (index)"].split("(", 1)[1].rstrip(")")

    knobs = {knob: percent(value(knob)) for knob in KNOBS}
    role_walk = {str(j): [entry for k in range(3) for entry in (k, value(f"roleWalk {j} to {k}"))]
                 for j in range(3)}

    shares = [value("share ≤ secondaryDominant"), value("share ≤ tritoneSub"),
              value("share ≤ modalInterchange"), 1]
    percents = [percent(shares[0])] + [percent(shares[i]) - percent(shares[i - 1]) for i in range(1, 4)]
    assert sum(percents) == 100 and min(percents) >= 0, genre
    substitution = {name: {"w": tidy(p / 100)} for name, p in
                    zip(["secondaryDominant", "tritoneSub", "modalInterchange", "borrowParallel"], percents)}

    options, biases = {}, {"richness": [], "suspension": [], "sparseness": []}

    for option in DENSITY:
        base, span = value(f"{option} base"), value(f"{option} span")
        knob = DENSITY_KNOB[option]
        # The weight at the style's own knob setting; the bias sets it from the knob.
        options[option] = {"w": tidy(min(1, max(0, base + span * knobs[knob] / 100)))}

        if span != 0:
            biases[knob].append({"rule": "chord.density", "field": f"options.{option}.w",
                                 "mode": "set", "map": [tidy(base), tidy(base + span)]})
        else:
            assert base == 0 or option != "dropThird", genre

    options["suspend"]["value"] = {"sus2Preference": value("sus2Preference")}

    rules = {
        "chord.roleWalk": {"kind": "markov", "table": role_walk},
        "chord.substitution": {"kind": "choice", "p": value("substitution gate"), "options": substitution},
        "chord.density": {"kind": "choice", "mode": "independent", "options": options},
    }

    for knob, targets in biases.items():
        rules[f"bias.{knob}"] = {"kind": "bias", "macro": f"chord.{knob}", "targets": targets}

    rules["chord.voiceLeading"] = {"kind": "table", "values": {
        name: value(name) for name in ["topTravel", "inversionPull", "octavePull", "naturalFloor"]}}
    rules["chord.degreeWeights"] = {"kind": "table", "values": {
        name: value(f"degree weight {name}") for name in INTERVALS}}

    return {
        "spec": "selkor-style/1",
        "id": f"{genre.lower()}-chords",
        "name": genre,
        "entry": {},
        "meta": {
            "trained": {"chord": genre},
            "description": DESCRIPTIONS[genre],
            "origin": {"kind": "factory", "by": "Selkor"},
        },
        "macros": {"chord": dict(knobs, scale=scale_name)},
        "rules": rules,
    }


def to_json(value, indent=""):
    """Indented JSON with arrays of plain values kept on one line."""
    inner = indent + "  "

    if isinstance(value, dict):
        if not value:
            return "{}"
        items = [f"{inner}{json.dumps(key)}: {to_json(item, inner)}" for key, item in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + indent + "}"

    if isinstance(value, list) and any(isinstance(item, (dict, list)) for item in value):
        items = [inner + to_json(item, inner) for item in value]
        return "[\n" + ",\n".join(items) + "\n" + indent + "]"

    return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))


def main():
    fields = read_table()
    folder = pathlib.Path(__file__).resolve().parent.parent / "resources" / "styles" / "chord"
    folder.mkdir(parents=True, exist_ok=True)

    for g, genre in enumerate(GENRES):
        document = genre_document(fields, g, genre)
        path = folder / f"{document['id']}.style.json"
        path.write_text(to_json(document) + "\n", encoding="utf-8")
        print(path)


if __name__ == "__main__":
    main()
