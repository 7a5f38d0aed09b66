#!/usr/bin/env python3
"""An independent reading of the state upgrade to layout 19, over xml.etree.

Each fixture holds a tree <before> and the tree the program's upgrade gives <after>. This script
upgrades <before> itself and demands the same tree: the same element types in the same order and
the same attributes. A lane step that the lane normalisation appends takes its value from the
lane seed's table, which only the program draws: here such a step must hold a value 1 to 100.

Usage: state_upgrade_cross_check.py FIXTURE_FOLDER
"""

import math
import re
import sys
import xml.parsers.expat
import xml.etree.ElementTree as ET
from pathlib import Path

LAYOUT = 19
MAX_LANE = 2048
APPENDED = "\0appended"   # value marker of a step appended by the lane normalisation


def parse(text):
    """Element names such as "deviation:mute" are plain names here, not namespaces."""
    builder = ET.TreeBuilder()
    parser = xml.parsers.expat.ParserCreate()
    parser.StartElementHandler = builder.start
    parser.EndElementHandler = builder.end
    parser.Parse(text, True)
    return builder.close()


def integer(text, default=0):
    """The program's integer reading of a stored text: leading digits, else 0."""
    if text is None:
        return default
    match = re.match(r"\s*([+-]?\d+)", text)
    return int(match.group(1)) if match else 0


def find_param(tree, pid):
    return next((c for c in tree if c.tag == "PARAM" and c.get("id") == pid), None)


def make_param(pid, value):
    return ET.Element("PARAM", {"id": pid, "value": str(value)})


def child(node, tag):
    if node is None:
        return None
    return next((c for c in node if c.tag == tag), None)


def rename(node, old, new):
    if node is None or old not in node.attrib:
        return
    if new not in node.attrib:
        node.set(new, node.get(old))
    del node.attrib[old]


def step_count(node):
    return 0 if node is None else sum(1 for c in node if c.tag == "step")


def melodic_steps(tree):
    pattern = child(child(tree, "melodic"), "pattern")
    if pattern is None:
        pattern = child(tree, "pattern")
    return step_count(pattern)


def rhythm_steps(rhythm):
    steps = integer(rhythm.get("steps")) if rhythm is not None else 0
    return min(steps, 128) if steps > 0 else 0


def slot_of_letter(text):
    text = text.strip().upper()
    return "ABCDEFGHIJKL".find(text) if len(text) == 1 and text.isalpha() else -1


def slot_name(slot):
    return "ABCDEFGH"[slot // 16] + "%02d" % (slot % 16 + 1)


def voice_step(voice, n):
    pattern = child(voice, "pattern")
    steps = [c for c in pattern if c.tag == "step"] if pattern is not None else []
    return steps[n] if n < len(steps) else None


def find_voice(rhythm, index):
    return next((c for c in rhythm if c.get("index") is not None and integer(c.get("index")) == index), None)


# The layout steps ---------------------------------------------------------------------------

def step1(tree):
    tree.attrib.pop("channelA", None)
    tree.attrib.pop("channelB", None)


def convert_rhythm(node):
    tag = {"rhythmPattern": "rhythm", "rhythmVoice": "voice", "sstep": "step"}.get(node.tag, node.tag)
    attrib = dict(node.attrib)
    if node.tag == "rhythmDev":
        tag = "deviation:" + attrib.pop("kind", "")
    converted = ET.Element(tag, attrib)
    converted.extend(convert_rhythm(c) for c in node)
    return converted


def step2(tree):
    old = child(tree, "rhythmPattern")
    if old is not None:
        index = list(tree).index(old)
        tree.remove(old)
        tree.insert(index, convert_rhythm(old))


def trig(voice, n):
    step = voice_step(voice, n) if voice is not None else None
    return step is not None and integer(step.get("trig")) != 0


def step3(tree):
    rhythm = child(tree, "rhythm")
    if rhythm is None or rhythm_steps(rhythm) <= 0 or find_voice(rhythm, 16) is None:
        return
    accent_voice = find_voice(rhythm, 16)
    for i in range(rhythm_steps(rhythm)):
        if not trig(accent_voice, i):
            continue
        for v in range(21):
            voice = find_voice(rhythm, v)
            if trig(voice, i):
                voice_step(voice, i).set("accent", "1")
        voice_step(accent_voice, i).set("trig", "0")


def step4(tree):
    param = find_param(tree, "DEVIATION:STEPS")
    if param is not None and integer(param.get("value")) > 0:
        return
    m = melodic_steps(tree)
    if m > 0:
        if param is None:
            param = make_param("DEVIATION:STEPS", m)
            tree.append(param)
        param.set("value", str(m))


def step5(tree):
    for n in range(1, 33):
        lane = child(tree, "automation:automat%d" % n)
        if lane is None:
            continue
        host = integer(lane.attrib.pop("host", None))
        kind = integer(lane.get("type"))
        lane.set("sequencer", str(127 if kind == 0 and not lane.get("name") else (host + 15 if host > 0 else 0)))


def step6(tree):
    rhythm = child(tree, "rhythm")
    if rhythm is None or "deviationSteps" in rhythm.attrib:
        return
    param = find_param(tree, "DEVIATION:STEPS")
    a = integer(param.get("value")) if param is not None else 0
    if a <= 0:
        a = melodic_steps(tree)
    if a <= 0:
        a = 16
    rhythm.set("deviationSteps", str(min(a, 128)))


def step7(tree):
    if child(tree, "melodic") is not None:
        return
    collected = [c for c in tree if c.tag in ("pattern", "antiPattern") or c.tag.startswith("deviation:")]
    speed = find_param(tree, "SPEED")
    if collected:
        index = list(tree).index(collected[0])
        melodic = ET.Element("melodic")
        for c in collected:
            tree.remove(c)
            melodic.append(c)
        tree.insert(index, melodic)
        if speed is not None:
            melodic.set("speed", speed.get("value"))
    rhythm = child(tree, "rhythm")
    if rhythm is None:
        return
    if speed is not None and "speed" not in rhythm.attrib:
        rhythm.set("speed", speed.get("value"))
    rename(rhythm, "midichan", "rhythmChannel")
    for voice in rhythm:
        if voice.tag == "voice":
            for old, new in (("inst", "instrument"), ("genseed", "genSeed"), ("vlo", "velLow"),
                             ("vhi", "velHigh"), ("vsteps", "voiceSteps"), ("vchan", "voiceChannel")):
                rename(voice, old, new)


def step8(tree):
    if child(tree, "automations") is not None:
        return
    melodic = child(tree, "melodic")
    collected = []
    for n in range(1, 33):
        for parent, tag in ((tree, "automation:automat%d" % n), (melodic, "deviation:automat%d" % n)):
            found = child(parent, tag)
            if found is not None:
                collected.append((parent, found))
    if not collected:
        return
    position = next((i for i, c in enumerate(tree) if c.tag.startswith("automation:automat")), len(tree))
    automations = ET.Element("automations")
    for parent, found in collected:
        parent.remove(found)
        automations.append(found)
    tree.insert(position, automations)


def step9(tree):
    if len(tree) == 0:
        return
    rhythm = child(tree, "rhythm")
    speed_param = find_param(tree, "SPEED")
    if rhythm is not None and "speed" in rhythm.attrib:
        speed = rhythm.get("speed")
    elif speed_param is not None:
        speed = speed_param.get("value")
    else:
        speed = "4"
    if find_param(tree, "RHYTHM:SPEED") is None:
        tree.append(make_param("RHYTHM:SPEED", speed))
    swing_param = find_param(tree, "SWING")
    swing = swing_param.get("value") if swing_param is not None else "50"
    if find_param(tree, "RHYTHM:SWING") is None:
        tree.append(make_param("RHYTHM:SWING", swing))


def step10(tree):
    variants = child(tree, "variants")
    if variants is None:
        return
    for i, old in enumerate(list(variants)):
        label = old.tag[len("variant:"):] if old.tag.startswith("variant:") else ""
        if len(label) == 1 and slot_of_letter(label) >= 0:
            relabelled = ET.Element("variant:" + slot_name(slot_of_letter(label)), dict(old.attrib))
            relabelled.extend(list(old))
            variants.remove(old)
            variants.insert(i, relabelled)
    for key in ("current", "future"):
        text = variants.get(key)
        if text is not None and len(text) == 1 and slot_of_letter(text) >= 0:
            variants.set(key, slot_name(slot_of_letter(text)))
    variant = find_param(tree, "VARIANT")
    if variant is None:
        return
    g = integer(variant.get("value"))
    g = g if 0 <= g <= 11 else 0
    for pid, value in (("PATTERN", g % 16), ("BANK", g // 16)):
        if find_param(tree, pid) is None:
            tree.insert(list(tree).index(variant) + 1, make_param(pid, value))


def step11(tree):
    pattern, variant = find_param(tree, "PATTERN"), find_param(tree, "VARIANT")
    slot = None
    if pattern is not None:
        bank_param = find_param(tree, "BANK")
        b = integer(bank_param.get("value")) if bank_param is not None else 0
        p = integer(pattern.get("value"))
        if 0 <= b <= 7 and 0 <= p <= 15 and b * 16 + p < 128:
            slot = b * 16 + p
    elif variant is not None:
        slot = integer(variant.get("value"))
        slot = slot if 0 <= slot <= 11 else 0
    if slot is not None:
        if pattern is None:
            pattern = make_param("PATTERN", slot)
            tree.append(pattern)
        pattern.set("value", str(slot))
    for pid in ("BANK", "VARIANT"):
        found = find_param(tree, pid)
        if found is not None:
            tree.remove(found)


def step12(tree):
    smoothness = find_param(tree, "CHORD:GEN:SMOOTHNESS")
    if smoothness is not None and find_param(tree, "CHORD:LENGTH") is None:
        tree.append(make_param("CHORD:LENGTH", smoothness.get("value", "50")))
    key = find_param(tree, "CHORD:GEN:KEY")
    if key is not None:
        if find_param(tree, "CHORD:KEY") is not None:
            tree.remove(key)
        else:
            key.set("id", "CHORD:KEY")
    pattern = child(child(tree, "chord"), "pattern")
    if find_param(tree, "CHORD:SCALE") is None and pattern is not None and "genScale" in pattern.attrib:
        g = integer(pattern.get("genScale"))
        if 0 <= g <= 37:
            tree.append(make_param("CHORD:SCALE", g))


def step13(tree):
    automations = child(tree, "automations")
    lanes = [c for c in automations if c.tag.startswith("automation:")] if automations is not None else []
    for lane in lanes:
        if not 16 <= integer(lane.get("sequencer"), 127) <= 47:
            continue
        key = lane.tag.split(":", 1)[1].lower()
        pattern = child(child(tree, "melodic"), "pattern")
        anti = child(child(tree, "melodic"), "antiPattern")
        if pattern is None:
            continue
        for i in range(min(128, len(pattern))):
            value = integer(pattern[i].get(key))
            if value != 0:
                while len(lane) <= i:
                    lane.append(ET.Element("step"))
                lane[i].set("gate", str(value))
            pattern[i].attrib.pop(key, None)
            if anti is not None and i < len(anti):
                anti[i].attrib.pop(key, None)


def step14(tree):
    if "showEditor" in tree.attrib and "showAspects" in tree.attrib \
            and integer(tree.get("showEditor")) != 0 and integer(tree.get("showAspects")) == 1:
        tree.set("showAspects", "2")


STEPS = [step1, step2, step3, step4, step5, step6, step7, step8, step9, step10, step11, step12, step13, step14]
FIRST_STEP = [1, 2, 2, 2, 3, 4, 5, 6, 7, 7, 8, 9, 10, 10, 10, 11, 12, 13, 14]


def upgrade_layout(tree, version):
    first = 1 if version <= 0 else (FIRST_STEP[version] if version < LAYOUT else 15)
    for step in STEPS[first - 1:]:
        step(tree)


# Lane lengths -------------------------------------------------------------------------------

NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")


def iterations_of_text(text):
    text = text.strip()
    if not NUMBER.fullmatch(text):
        return 4
    number = float(text)
    if not math.isfinite(number):
        return 4
    rounded = math.floor(number + 0.5)
    return int(rounded) if 1 <= rounded <= 16 else 4


def resize(lane, count):
    count = max(0, min(MAX_LANE, count))
    steps = [c for c in lane if c.tag == "step"]
    for extra in steps[count:][::-1]:
        lane.remove(extra)
    for _ in range(len(steps), count):
        lane.append(ET.Element("step", {"value": APPENDED}))


def lane_steps(tree, lane, fallback):
    sequencer = integer(lane.get("sequencer"), 127) if lane is not None else 127
    if 16 <= sequencer <= 31:
        rhythm = child(tree, "rhythm")
        d = rhythm_steps(rhythm)
        if d <= 0:
            return fallback
        voice = next((c for i, c in enumerate(rhythm) if c.tag == "voice"
                      and integer(c.get("index"), i) == sequencer - 16), None)
        vs = integer(voice.get("voiceSteps")) if voice is not None else 0
        return vs if 0 < vs < d else d
    if 32 <= sequencer <= 47:
        n = step_count(child(child(tree, "chord"), "pattern"))
        return n if n > 0 else fallback
    return fallback


def normalise(tree):
    for tag in ("rhythmAnti", "rhythmAntiPattern"):
        while child(tree, tag) is not None:
            tree.remove(child(tree, tag))
    iterations = {}
    for c in tree:
        if c.tag == "PARAM" and ":ITERATIONS" in c.get("id", ""):
            iterations[c.get("id").split(":", 1)[0].lower()] = iterations_of_text(c.get("value", ""))
    m = melodic_steps(tree)
    melodic = child(tree, "melodic")
    melodic = tree if melodic is None else melodic
    if m > 0:
        for lane in melodic:
            if lane.tag.startswith("deviation:"):
                resize(lane, m * iterations.get(lane.tag.split(":", 1)[1].lower(), 1))
    automations = child(tree, "automations")
    for lane in (automations if automations is not None else []):
        if lane.tag.startswith("deviation:"):
            name = lane.tag.split(":", 1)[1].lower()
            b = lane_steps(tree, child(automations, "automation:" + name), m)
            if b > 0:
                resize(lane, b * iterations.get(name, 1))
    rhythm = child(tree, "rhythm")
    a = rhythm_steps(rhythm)
    if a > 0:
        for voice in rhythm:
            if voice.tag == "voice":
                for lane in voice:
                    if lane.tag.startswith("deviation:"):
                        resize(lane, a * integer(lane.get("iterations"), 1))


def upgrade(tree):
    variants = child(tree, "variants")
    members = (lambda: list(variants) if variants is not None else [])
    version = integer(tree.get("schemaVersion"))
    if version < LAYOUT:
        upgrade_layout(tree, version)
        for variant in members():
            upgrade_layout(variant, version)
        tree.set("schemaVersion", str(LAYOUT))
    normalise(tree)
    for variant in members():
        normalise(variant)
    rename(tree, "showSidebar", "showGutter")
    for voice in tree.iter("voice"):
        if voice.get("instrument") == "LG":
            voice.set("instrument", "EK")


# Comparison ---------------------------------------------------------------------------------

def differences(mine, theirs, path):
    where = path + "/" + mine.tag
    if mine.tag != theirs.tag:
        return ["%s: element %s, the program has %s" % (path, mine.tag, theirs.tag)]
    found = []
    expected = dict(mine.attrib)
    if expected.get("value") == APPENDED:
        value = integer(theirs.get("value"), -1)
        if not 1 <= value <= 100 or set(theirs.attrib) != {"value"}:
            found.append("%s: an appended step holds %s" % (where, theirs.attrib))
    elif expected != theirs.attrib:
        found.append("%s: attributes %s, the program has %s" % (where, expected, theirs.attrib))
    if len(mine) != len(theirs):
        found.append("%s: %d children, the program has %d" % (where, len(mine), len(theirs)))
    for a, b in zip(mine, theirs):
        found.extend(differences(a, b, where))
    return found


def main(folder):
    files = sorted(Path(folder).glob("v*.xml"))
    failures = []
    for path in files:
        case = parse(path.read_text(encoding="utf-8"))
        before, after = child(case, "before"), child(case, "after")
        if before is None or after is None or len(before) != 1 or len(after) != 1:
            failures.append("%s: needs one tree in <before> and one in <after>" % path.name)
            continue
        tree = before[0]
        upgrade(tree)
        failures.extend("%s: %s" % (path.name, d) for d in differences(tree, after[0], ""))
    for line in failures:
        print(line)
    print("%d fixtures, %d differences" % (len(files), len(failures)))
    return 1 if failures or not files else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
