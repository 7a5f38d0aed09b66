#!/usr/bin/env python3
"""Reads every trained model file in a folder with struct alone and checks what the program's
readers rely on, independently of them.

Character models ("QCLM", the chord and melodic models; every integer little-endian):
  0  4 bytes   magic "QCLM"
  4  uint16    version, 1
  6  uint16    context length, 18
  8  uint32    N, index entries
  12 uint32    S, start contexts
  16 uint32    B, base of the successor lists, = 20 + 18 S + 22 N
  20           S start contexts of 18 bytes, each ending with a line feed and found in the index
  20 + 18 S    N entries: an 18-byte context, then a uint32 offset from B; strictly ascending
  B + offset   a list: a count byte (1..64), then count pairs of a byte and a float32 weight > 0;
               the lists together fill the file up to its end

Rhythm models ("QRIP", version 2):
  magic, uint16 version, uint8 S styles, uint8 C columns, the names (a length byte, UTF-8),
  then S x C tables: uint32 N, then N x (uint8 key length, key, uint8 M >= 1, M x (uint8 symbol,
  float32 weight > 0)); keys strictly ascending, symbols "0" "1" "2" "5", the file ends with the
  last table.

Run:  python3 check_model_files.py MODELS_FOLDER
"""

import os
import struct
import sys

CONTEXT = 18
MAX_BYTES = 256 * 1024
CHORD_GENRES = ["Psy", "Psybient", "Pop", "Classical", "House", "Trance", "Ambient", "Jazz", "Lofi", "Funk",
                "Folk", "Cinematic"]
MELODIC_LETTERS = "ABCDEFGIJLMPRSTWKXYZ"
RHYTHM_SETS = "ABCDX"
RHYTHM_COLUMNS = ["BD", "SD", "CH", "OH", "CP", "RS", "LT", "MT", "HT", "CY", "CB", "CL", "MA", "LC", "MC", "HC",
                  "EK", "AC"]


class Fault(Exception):
    pass


def need(condition, text):
    if not condition:
        raise Fault(text)


def check_character_model(data):
    need(len(data) >= 20, "shorter than the header")
    magic, version, context, count, starts, base = struct.unpack_from("<4sHHIII", data, 0)
    need(magic == b"QCLM", "magic %r" % magic)
    need(version == 1, "version %d" % version)
    need(context == CONTEXT, "context length %d" % context)
    need(count > 0 and starts > 0, "%d index entries, %d start contexts" % (count, starts))
    need(base == 20 + CONTEXT * starts + (CONTEXT + 4) * count, "base %d does not follow the index" % base)
    need(base <= len(data), "the index runs past the end")

    index_start = 20 + CONTEXT * starts
    contexts = []
    offsets = []

    for i in range(count):
        position = index_start + i * (CONTEXT + 4)
        contexts.append(bytes(data[position:position + CONTEXT]))
        offsets.append(struct.unpack_from("<I", data, position + CONTEXT)[0])

    need(all(a < b for a, b in zip(contexts, contexts[1:])), "the index is not strictly ascending")
    known = set(contexts)

    for i in range(starts):
        start = bytes(data[20 + i * CONTEXT:20 + (i + 1) * CONTEXT])
        need(start.endswith(b"\n"), "start context %d does not end a line" % i)
        need(start in known, "start context %d is not in the index" % i)

    end = base

    for i, offset in enumerate(offsets):
        position = base + offset
        need(position < len(data), "list %d starts past the end" % i)
        successors = data[position]
        need(1 <= successors <= 64, "list %d holds %d successors" % (i, successors))
        need(position + 1 + 5 * successors <= len(data), "list %d runs past the end" % i)

        for k in range(successors):
            character, weight = struct.unpack_from("<Bf", data, position + 1 + 5 * k)
            need(character != 0, "list %d names byte 0" % i)
            need(weight > 0.0, "list %d weighs %r" % (i, weight))

        end = max(end, position + 1 + 5 * successors)

    need(end == len(data), "%d bytes after the last list" % (len(data) - end))
    return count


def read_name(data, position):
    need(position < len(data), "a name runs past the end")
    length = data[position]
    need(position + 1 + length <= len(data), "a name runs past the end")
    return data[position + 1:position + 1 + length].decode("utf-8"), position + 1 + length


def check_rhythm_model(data, letter):
    need(len(data) >= 8 and data[:4] == b"QRIP", "magic")
    version, style_count, column_count = struct.unpack_from("<HBB", data, 4)
    need(version == 2, "version %d" % version)
    position = 8
    styles = []
    columns = []

    for _ in range(style_count):
        name, position = read_name(data, position)
        styles.append(name)

    for _ in range(column_count):
        name, position = read_name(data, position)
        columns.append(name)

    need("all" in styles, "no pooled style \"all\"")
    need(len(set(styles)) == len(styles), "a style is named twice")
    need(columns == RHYTHM_COLUMNS, "columns %r" % columns)

    for table in range(style_count * column_count):
        need(position + 4 <= len(data), "table %d runs past the end" % table)
        entries = struct.unpack_from("<I", data, position)[0]
        position += 4
        need(entries > 0, "table %d is empty" % table)
        keys = []

        for _ in range(entries):
            need(position < len(data), "table %d runs past the end" % table)
            length = data[position]
            key = bytes(data[position + 1:position + 1 + length])
            position += 1 + length
            need(position < len(data), "table %d runs past the end" % table)
            outcomes = data[position]
            position += 1
            need(outcomes >= 1, "table %d key %r has no outcome" % (table, key))
            need(position + 5 * outcomes <= len(data), "table %d runs past the end" % table)
            symbols = []

            for k in range(outcomes):
                symbol, weight = struct.unpack_from("<Bf", data, position + 5 * k)
                need(chr(symbol) in "0125", "table %d key %r: symbol %d" % (table, key, symbol))
                need(weight > 0.0, "table %d key %r: weight %r" % (table, key, weight))
                symbols.append(symbol)

            need(symbols == sorted(set(symbols)), "table %d key %r: symbols not ascending" % (table, key))
            position += 5 * outcomes
            keys.append(key)

        need(b"" in keys, "table %d has no empty key" % table)
        need(all(a < b for a, b in zip(keys, keys[1:])), "table %d: keys not strictly ascending" % table)

    need(position == len(data), "%d bytes after the last table" % (len(data) - position))
    return styles


def main(folder):
    names = ["Chord-%s.bin" % g for g in CHORD_GENRES] + ["%s.bin" % l for l in MELODIC_LETTERS]
    rhythm = ["Rhythm-%s.bin" % s for s in RHYTHM_SETS]
    faults = []

    for name in names + rhythm:
        path = os.path.join(folder, name)

        try:
            need(os.path.isfile(path), "missing")

            with open(path, "rb") as source:
                data = source.read()

            need(len(data) <= MAX_BYTES, "%d bytes, above %d" % (len(data), MAX_BYTES))

            if name in rhythm:
                styles = check_rhythm_model(data, name)
                print("%s: %d bytes, styles %s" % (name, len(data), " ".join(styles)))
            else:
                contexts = check_character_model(data)
                print("%s: %d bytes, %d contexts" % (name, len(data), contexts))
        except Fault as fault:
            faults.append("%s: %s" % (name, fault))
        except (struct.error, UnicodeDecodeError) as error:
            faults.append("%s: %s" % (name, error))

    for fault in faults:
        print("FAULT " + fault)

    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: check_model_files.py MODELS_FOLDER")

    sys.exit(main(sys.argv[1]))
