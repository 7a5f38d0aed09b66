#!/usr/bin/env python3
"""Writes small trained model files in the chord and melodic model format, and the table of
juce::Random draws that the sampling tests expect, into the folder given.

The format ("QCLM"; every integer little-endian):
  0  4 bytes   magic "QCLM"
  4  uint16    version, 1
  6  uint16    context length, 18
  8  uint32    N, index entries
  12 uint32    S, start contexts
  16 uint32    B, base offset of the successor lists
  20           S start contexts of 18 bytes
  20 + 18 S    N index entries: an 18-byte context, then a uint32 offset from B; ascending by bytes
  B + offset   a successor list: a count byte, then count pairs of a byte and a float32 weight

model_bytes() writes any model, false counts and offsets included; train() builds the index of a
text read round and round. Other data work imports both.

Run:  python3 write_trained_models.py OUTPUT_FOLDER
"""

import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "Fixtures", "LaneDeviation"))
from juce_random_reference import JuceRandom  # noqa: E402

CONTEXT = 18


def model_bytes(starts, entries, magic=b"QCLM", version=1, context_length=CONTEXT, index_count=None,
                start_count=None, base=None, offset_shift=0):
    """starts: 18-byte contexts; entries: {context: [(byte, weight), ...]}. The keyword arguments
    replace what the header or the index would say, for files that lie about themselves."""
    contexts = sorted(entries)
    lists = bytearray()
    offsets = []

    for context in contexts:
        offsets.append(len(lists) + offset_shift)
        successors = entries[context]
        lists += struct.pack("<B", len(successors))

        for character, weight in successors:
            lists += struct.pack("<Bf", character, weight)

    tables_end = 20 + CONTEXT * len(starts) + (CONTEXT + 4) * len(contexts)
    header = struct.pack("<4sHHIII", magic, version, context_length,
                         len(contexts) if index_count is None else index_count,
                         len(starts) if start_count is None else start_count,
                         tables_end if base is None else base)
    body = b"".join(starts) + b"".join(c + struct.pack("<I", o & 0xFFFFFFFF) for c, o in zip(contexts, offsets))
    return header + body + bytes(lists)


def train(text, start_count=8):
    """The successor counts of every 18-byte window of the text read round and round, and the
    first start_count windows that end with a line feed (so sampling begins on a new line)."""
    data = text.encode("latin-1")
    doubled = data + data[:CONTEXT + 1]
    counts = {}
    starts = []

    for i in range(len(data)):
        context = doubled[i:i + CONTEXT]
        following = doubled[i + CONTEXT]
        counts.setdefault(context, {}).setdefault(following, 0)
        counts[context][following] += 1

        if context[-1:] == b"\n" and len(starts) < start_count and context not in starts:
            starts.append(context)

    entries = {c: [(b, float(n)) for b, n in sorted(f.items())] for c, f in counts.items()}
    return starts, entries


def melodic_text(seed, lines):
    rng = random.Random(seed)
    out = []

    for _ in range(lines):
        note = rng.randrange(36, 61)
        out.append("%s!%d$%d#%d\n" % (chr(46 + note), rng.randrange(2), rng.randrange(2), int(rng.random() < 0.8)))

    return "".join(out)


def chord_text(seed, lines):
    rng = random.Random(seed)
    shapes = [[4, 7], [3, 7], [4, 7, 10], [3, 7, 10], [5, 7], [2, 7]]
    out = []

    for _ in range(lines):
        if rng.random() < 0.1:
            out.append("Ra;!0$0#1\n")
            continue

        root = chr(46 + rng.randrange(40, 59))
        letters = "".join(chr(96 + i) for i in rng.choice(shapes))
        out.append("%s%s;!%d$%d#1\n" % (root, letters, rng.randrange(2), rng.randrange(2)))

    return "".join(out)


# Three note lines sampled round and round from the first: note 60 accented and sounding, note -1
# (a character below ".") sliding and muted, note 36 sounding. Every 18-byte window of the cycle
# has one successor, and the one start context ends its last line.
MELODIC_CYCLE = "j!1$0#1\n-!0$1#0\nR!0$0#1\n"


def context_of(text):
    data = text.encode("latin-1")
    assert len(data) == CONTEXT
    return data


def sampling_models():
    """Hand-made models whose text is known in advance."""
    c0 = context_of("x" * CONTEXT)
    after_a = c0[1:] + b"a"
    models = {}

    # One context with the successors ("a", 3) and ("b", 1).
    models["choice.bin"] = model_bytes([c0], {c0: [(ord("a"), 3.0), (ord("b"), 1.0)]})
    # A single successor, then the same choice.
    models["single-then-choice.bin"] = model_bytes([c0], {c0: [(ord("a"), 1.0)],
                                                         after_a: [(ord("a"), 3.0), (ord("b"), 1.0)]})
    # "a", then a context the index lacks: every round after the first restarts.
    models["restarts.bin"] = model_bytes([c0], {c0: [(ord("a"), 1.0)]})
    # "a", then an empty list; a second start context whose own list is empty.
    dead = context_of("y" * CONTEXT)
    models["empty-list.bin"] = model_bytes([c0, dead], {c0: [(ord("a"), 1.0)], after_a: [], dead: []})
    # "a", then byte 0 ends the text.
    models["zero-byte.bin"] = model_bytes([c0], {c0: [(ord("a"), 1.0)], after_a: [(0, 1.0)]})
    # Contexts that differ only in their last byte, 1, 127 and 200: 200 sorts last.
    stem = b"a" * (CONTEXT - 1)
    models["unsigned-order.bin"] = model_bytes([stem + bytes([200])], {stem + bytes([1]): [(ord("c"), 1.0)],
                                                                     stem + bytes([127]): [(ord("c"), 1.0)],
                                                                     stem + bytes([200]): [(ord("b"), 1.0)]})
    return models


def refused_models(starts, entries):
    """A good melodic model and copies of it that lie in one way each."""
    good = model_bytes(starts, entries)
    size = len(good)
    return {
        "melodic.bin": good,
        "bad-magic.bin": model_bytes(starts, entries, magic=b"QCLN"),
        "version-2.bin": model_bytes(starts, entries, version=2),
        "context-17.bin": model_bytes(starts, entries, context_length=17),
        "nineteen-bytes.bin": good[:19],
        "index-past-end.bin": model_bytes(starts, entries, index_count=len(entries) + 1 + size // 22),
        "starts-past-end.bin": model_bytes(starts, entries, start_count=len(starts) + 1 + size // 18),
        "base-past-end.bin": model_bytes(starts, entries, base=size + 1),
        "offset-past-end.bin": model_bytes(starts, entries, offset_shift=size),
    }


def expected_letter(draw, temperature):
    """The choice between ("a", 3) and ("b", 1) that a draw makes at a temperature."""
    weights = [3.0 ** (1.0 / temperature), 1.0 ** (1.0 / temperature)]
    r = draw * sum(weights)

    for letter, weight in zip("ab", weights):
        r -= weight

        if r <= 0.0:
            return letter

    return "b"


def draw_rows():
    """Seeds whose second draw (the first picks the start context) falls clear of both
    boundaries, in each of the three bands they make, with the third draw on the other side
    of 0.75 for some; one row a seed: seed, second draw, third draw, letters at 1 and 5."""
    boundary5 = 3.0 ** 0.2 / (3.0 ** 0.2 + 1.0)
    bands = [(0.0, boundary5), (boundary5, 0.75), (0.75, 1.0)]
    wanted = {(band, flips): 2 for band in range(3) for flips in (False, True)}
    rows = []

    for seed in range(1, 100000):
        rng = JuceRandom(seed)
        rng.next_int()
        second, third = rng.next_double(), rng.next_double()
        band = next(i for i, (low, high) in enumerate(bands) if low <= second < high)
        low, high = bands[band]

        if min(second - low, high - second) < 1.0e-3 or abs(third - 0.75) < 1.0e-3:
            continue

        key = (band, (second < 0.75) != (third < 0.75))

        if wanted.get(key, 0) > 0:
            wanted[key] -= 1
            rows.append("%d %.17g %.17g %s %s" % (seed, second, third, expected_letter(second, 1.0),
                                                  expected_letter(second, 5.0)))

        if not any(wanted.values()):
            break

    return rows


def main(folder):
    os.makedirs(folder, exist_ok=True)
    melodic_starts, melodic_entries = train(melodic_text(7, 80))
    chord_starts, chord_entries = train(chord_text(11, 80))
    files = dict(sampling_models())
    files.update(refused_models(melodic_starts, melodic_entries))
    files["chord.bin"] = model_bytes(chord_starts, chord_entries)
    files["melodic-cycle.bin"] = model_bytes(*train(MELODIC_CYCLE, start_count=1))

    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)

    with open(os.path.join(folder, "draws.txt"), "w") as out:
        out.write("\n".join(draw_rows()) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: write_trained_models.py OUTPUT_FOLDER")

    main(sys.argv[1])
