#!/usr/bin/env python3
"""Reference values of the grammars' keyed draw, computed independently of the C++ code.

SplitMix64 from its published constants: the golden-ratio increment 0x9E3779B97F4A7C15 and
the finaliser (x ^= x >> 30; x *= 0xBF58476D1CE4E5B9; x ^= x >> 27; x *= 0x94D049BB133111EB;
x ^= x >> 31), everything modulo 2^64. The keys a + 1, b + 7 and c + 13 are 32-bit signed
sums, widened with their sign before they are multiplied by the increment.

Each output line is "seed a b c numerator": the draw is numerator / 2^53.
Run:  python3 splitmix_reference.py > table.txt

The chord progression generator's draw is a different, single-round form: the step and a
salt add as unsigned 32-bit numbers, x = seed + (step + salt mod 2^32) * increment, then one
finaliser. Its lines are "seed salt step numerator", salt in hex.
Run:  python3 splitmix_reference.py chord > chord_draw_table.txt

The chord random value mixes the keys a + 1 and b + 7 as the keyed draw does, then adds the
constant 0x8D12E6B76C84D11 (fifteen hex digits, as it is) and mixes once more. Its lines are
"seed a b numerator".
Run:  python3 splitmix_reference.py random > chord_random_table.txt

A lane name's seed lowers the name, then for each of its UTF-8 bytes xors the byte in and
replaces the value by the SplitMix64 output function (add the increment, then the finaliser),
starting from the increment itself; 0 and all ones become 1. Its lines are "name seed", the
seed as a signed 64-bit number.
Run:  python3 splitmix_reference.py names > lane_name_seeds.txt
"""

import sys

MASK64 = (1 << 64) - 1
GAMMA = 0x9E3779B97F4A7C15


def mix(x):
    x ^= x >> 30
    x = (x * 0xBF58476D1CE4E5B9) & MASK64
    x ^= x >> 27
    x = (x * 0x94D049BB133111EB) & MASK64
    x ^= x >> 31
    return x


def int32_sum(key, offset):
    total = (key + offset) & 0xFFFFFFFF
    return total - (1 << 32) if total >= (1 << 31) else total


def numerator(seed, a, b, c):
    x = mix((seed + int32_sum(a, 1) * GAMMA) & MASK64)
    x = mix((x + int32_sum(b, 7) * GAMMA) & MASK64)
    x = mix((x + int32_sum(c, 13) * GAMMA) & MASK64)
    return x >> 11


def chord_random_numerator(seed, a, b):
    x = mix((seed + int32_sum(a, 1) * GAMMA) & MASK64)
    x = mix((x + int32_sum(b, 7) * GAMMA) & MASK64)
    x = mix((x + 0x8D12E6B76C84D11) & MASK64)
    return x >> 11


def chord_numerator(seed, salt, step):
    key = (step + salt) & 0xFFFFFFFF
    return mix((seed + key * GAMMA) & MASK64) >> 11


CHORD_CASES = [
    (1, 0x4E67C6A8, 1),                  # hold
    (1, 0x9CCF8D4F, 5),                  # next role
    (987654321, 0xEB3753F6, 127),        # next degree
    (0, 0x399F1A9D, 0),                  # substitution gate, seed 0
    ((1 << 64) - 1, 0x49ACDD23, 64),     # open third, the largest seed
    (42, 0xFFFFFFFF, 1),                 # step + salt wraps to 0: the seed alone is mixed
    (42, 0x8806E144, -1),                # a negative step adds as its unsigned pattern
]

RANDOM_CASES = [
    (0, 0, 0),
    (1, 0, 0),
    (1, 1, 0),
    (1, 0, 1),
    (12345, -1, -7),               # both key steps add nothing
    (42, 2147483647, 0),           # a + 1 wraps to -2^31
    (42, 0, 2147483647),           # b + 7 wraps
    (42, -2147483648, -2147483648),
    ((1 << 64) - 1, 0, 0),         # the largest seed
    (987654321, 16, 3),
    (0x0123456789ABCDEF, 127, 64),
]

def name_seed(name):
    seed = GAMMA

    for byte in name.lower().encode("utf-8"):
        seed = mix((seed ^ byte) + GAMMA & MASK64)

    if seed in (0, MASK64):
        seed = 1

    return seed - (1 << 64) if seed >= (1 << 63) else seed


NAME_CASES = [
    "automat1",
    "automat32",
    "octave",
]

CASES = [
    (0, 0, 0, 0),
    (1, 0, 0, 0),
    (1, 1, 0, 0),
    (1, 0, 1, 0),
    (1, 0, 0, 1),
    (12345, -1, 0, 0),             # a + 1 is 0: the first step mixes the seed alone
    (12345, -1, -7, -13),          # every key step adds nothing
    (42, 2147483647, 0, 0),        # a + 1 wraps to -2^31
    (42, 0, 2147483647, 0),        # b + 7 wraps
    (42, 0, 0, 2147483647),        # c + 13 wraps
    (42, -2147483648, -2147483648, -2147483648),
    ((1 << 64) - 1, 0, 0, 0),      # the largest seed
    ((1 << 64) - 1, 2147483647, 2147483647, 2147483647),
    (987654321, 3000, 2, 0),
    (987654321, 4000, 0, 0),
    (987654321, 4500, 17, 1003),
    (0x0123456789ABCDEF, 4601, 3, 0),
    (0xFEDCBA9876543210, 3300, 0, 0),
]

if __name__ == "__main__":
    if sys.argv[1:] == ["chord"]:
        assert chord_numerator(42, 0xFFFFFFFF, 1) == mix(42) >> 11

        for seed, salt, step in CHORD_CASES:
            print(seed, f"{salt:08X}", step, chord_numerator(seed, salt, step))

        sys.exit(0)

    if sys.argv[1:] == ["names"]:
        for name in NAME_CASES:
            print(name, name_seed(name))

        sys.exit(0)

    if sys.argv[1:] == ["random"]:
        assert chord_random_numerator(12345, -1, -7) == mix((mix(mix(12345)) + 0x8D12E6B76C84D11) & MASK64) >> 11

        for seed, a, b in RANDOM_CASES:
            print(seed, a, b, chord_random_numerator(seed, a, b))

        sys.exit(0)

    # The first step of a = -1 is mix(seed) itself.
    assert numerator(12345, -1, -7, -13) == mix(mix(mix(12345))) >> 11

    for seed, a, b, c in CASES:
        print(seed, a, b, c, numerator(seed, a, b, c))
