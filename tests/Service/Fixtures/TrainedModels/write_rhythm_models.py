#!/usr/bin/env python3
"""Writes small trained rhythm model files, and the juce::Random draws that the rhythm model and
trained rhythm tests expect, into the folder given.

The format ("QRIP"; every integer little-endian):
  0  4 bytes   magic "QRIP"
  4  uint16    version, 1 to 3
  6  uint8     S, style names
  7  uint8     C, instrument columns
  8  uint8     version 3 only: K, the width of a key
     S names (a length byte and UTF-8 bytes); versions 2 and 3: C column names likewise
  versions 1 and 2: S x C tables one after the other, table s x C + c:
     uint32 N, then N x (uint8 key length, key, uint8 M, M x (uint8 symbol, float32 weight))
  version 3: S x C uint32 table offsets from the file start; at a table's offset uint32 N,
     then N x (K-byte key padded with zero bytes, uint32 blob offset), and the blobs
     (uint8 M, M outcomes) counted from offset + 4 + N x (K + 4)

rhythm_model_bytes() writes any of the three versions from one set of tables.

Run:  python3 write_rhythm_models.py OUTPUT_FOLDER [--with-benchmark-model]
"""

import os
import random
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "Fixtures", "LaneDeviation"))
from juce_random_reference import JuceRandom  # noqa: E402


def name_bytes(name):
    data = name.encode("utf-8")
    return struct.pack("<B", len(data)) + data


def outcome_bytes(outcomes):
    return struct.pack("<B", len(outcomes)) + b"".join(struct.pack("<Bf", ord(s), w) for s, w in outcomes)


def rhythm_model_bytes(version, styles, columns, tables, key_width=None):
    """tables: {(style index, column index): [(key, [(symbol, weight), ...]), ...]}, written in
    list order; a table that is not given is empty. Version 1 writes no column names."""
    column_count = len(columns)
    head = b"QRIP" + struct.pack("<HBB", version, len(styles), column_count)

    if version == 3:
        if key_width is None:
            key_width = max([1] + [len(k) for entries in tables.values() for k, _ in entries])

        head += struct.pack("<B", key_width)

    head += b"".join(name_bytes(s) for s in styles)

    if version >= 2:
        head += b"".join(name_bytes(c) for c in columns)

    order = [tables.get((s, c), []) for s in range(len(styles)) for c in range(column_count)]

    if version < 3:
        body = b""

        for entries in order:
            body += struct.pack("<I", len(entries))

            for key, outcomes in entries:
                data = key.encode("latin-1")
                body += struct.pack("<B", len(data)) + data + outcome_bytes(outcomes)

        return head + body

    blocks = []

    for entries in order:
        directory = struct.pack("<I", len(entries))
        blobs = b""

        for key, outcomes in entries:
            data = key.encode("latin-1")
            assert len(data) <= key_width
            directory += data + b"\0" * (key_width - len(data)) + struct.pack("<I", len(blobs))
            blobs += outcome_bytes(outcomes)

        blocks.append(directory + blobs)

    offsets = []
    position = len(head) + 4 * len(order)

    for block in blocks:
        offsets.append(position)
        position += len(block)

    return head + b"".join(struct.pack("<I", o) for o in offsets) + b"".join(blocks)


def history_keys(count):
    """The histories a sequence passes through before each of count symbols "1": "^", "^1", ...
    with "-" after every four symbols."""
    keys = []
    history = "^"

    while len(keys) < count:
        if len(history) % 5 == 0:
            history += "-"
            continue

        keys.append(history)
        history += "1"

    return keys


# The tables the three versions share: two styles, two columns, lookups that need back-off.
SHARED_STYLES = ["all", "rock"]
SHARED_COLUMNS = ["BD", "SD"]
SHARED_TABLES = {
    (0, 0): [("^", [("1", 3.0), ("0", 1.0)]), ("1", [("2", 1.0)]), ("", [("5", 0.5)])],
    (0, 1): [("010-0110-1", [("1", 2.0), ("2", 0.25)]), ("0", [("0", 1.0)])],
    (1, 0): [("^1", [("5", 1.0)])],
    (1, 1): [],
}

# The full run's model: style "techno" writes kind 1 and "all" kind 2 on "BD"; "SD" runs dry
# after ten steps; "CH" hits on every step; "AC" accents every other step.
FULL_COLUMNS = ["BD", "SD", "CH", "AC"]


def full_run_tables(bass_kind_by_style):
    tables = {}

    for style, kind in enumerate(bass_kind_by_style):
        tables[(style, 0)] = [("", [(kind, 1.0)])]
        tables[(style, 1)] = [(key, [("1", 1.0)]) for key in history_keys(10)]
        tables[(style, 2)] = [("", [("1", 1.0)])]
        tables[(style, 3)] = [("^", [("1", 1.0)]), ("1", [("0", 1.0)]), ("0", [("1", 1.0)]),
                              ("-", [("1", 1.0)])]

    return tables


# The single-voice model: "BD" always answers 5, "SD" always 3 (no hit kind), "CH" 2 first and
# then 1 (a fresh roll), "OH" always 1.
VOICE_COLUMNS = ["BD", "SD", "CH", "OH"]
VOICE_TABLES = {
    (0, 0): [("", [("5", 1.0)])],
    (0, 1): [("", [("3", 1.0)])],
    (0, 2): [("^", [("2", 1.0)]), ("", [("1", 1.0)])],
    (0, 3): [("", [("1", 1.0)])],
}

CLOCK_SEED = 1234567

# The benchmark's model: every default instrument and "AC", two styles, trained on random
# sequences with every history suffix up to twelve characters as a key.
BENCHMARK_COLUMNS = ["BD", "SD", "CH", "OH", "CP", "RS", "LT", "MT", "HT", "CY", "CB", "CL", "MA", "LC", "MC", "HC",
                     "EK", "AC"]


def benchmark_tables(seed=5, sequences=8, steps=128, longest=12):
    rng = random.Random(seed)
    tables = {}

    for style in range(2):
        for column in range(len(BENCHMARK_COLUMNS)):
            counts = {}

            for _ in range(sequences):
                history = "^"
                taken = 0

                while taken < steps:
                    if len(history) % 5 == 0:
                        history += "-"
                        continue

                    symbol = rng.choice("0000112")
                    for length in range(min(longest, len(history)) + 1):
                        key = history[len(history) - length:]
                        counts.setdefault(key, {}).setdefault(symbol, 0)
                        counts[key][symbol] += 1

                    history += symbol
                    taken += 1

            tables[(style, column)] = [(key, sorted((s, float(n)) for s, n in choices.items()))
                                       for key, choices in sorted(counts.items())]

    return tables


def draw_lines():
    lines = []

    # Seeds whose first nextDouble lies clear of 0.75 and 0.9, two in each band.
    bands = [(0.0, 0.75), (0.75, 0.9), (0.9, 1.0)]
    wanted = [2, 2, 2]

    for seed in range(1, 100000):
        draw = JuceRandom(seed).next_double()
        band = next(i for i, (low, high) in enumerate(bands) if low <= draw < high)

        if wanted[band] > 0 and min(draw - bands[band][0], bands[band][1] - draw) > 1.0e-3:
            wanted[band] -= 1
            lines.append("double %d %.17g" % (seed, draw))

        if not any(wanted):
            break

    clock = JuceRandom(CLOCK_SEED)
    seeds = [clock.next_int64() for _ in range(25)]
    lines += ["int64 %d %d %d" % (CLOCK_SEED, i, v) for i, v in enumerate(seeds)]

    attempt = JuceRandom(seeds[0])
    lines += ["float %d %d %.9g" % (seeds[0], i, attempt.next_float()) for i in range(16)]
    return lines


def main(folder, with_benchmark_model=False):
    os.makedirs(folder, exist_ok=True)
    files = {}

    if with_benchmark_model:
        files["benchmark.bin"] = rhythm_model_bytes(3, ["all", "techno"], BENCHMARK_COLUMNS, benchmark_tables())

    for version in (1, 2, 3):
        files["shared-v%d.bin" % version] = rhythm_model_bytes(version, SHARED_STYLES, SHARED_COLUMNS, SHARED_TABLES)

    files["full-with-all.bin"] = rhythm_model_bytes(2, ["techno", "all"], FULL_COLUMNS, full_run_tables(["1", "2"]))
    files["full-without-all.bin"] = rhythm_model_bytes(3, ["techno", "house"], FULL_COLUMNS,
                                                       full_run_tables(["1", "2"]), key_width=16)
    files["voice.bin"] = rhythm_model_bytes(2, ["all"], VOICE_COLUMNS, VOICE_TABLES)
    files["voice-v1.bin"] = rhythm_model_bytes(1, ["all"], ["", ""], {(0, 1): [("", [("2", 1.0)])]})

    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)

    with open(os.path.join(folder, "rhythm-draws.txt"), "w") as out:
        out.write("\n".join(draw_lines()) + "\n")


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "--with-benchmark-model"):
        sys.exit("usage: write_rhythm_models.py OUTPUT_FOLDER [--with-benchmark-model]")

    main(sys.argv[1], len(sys.argv) == 3)
