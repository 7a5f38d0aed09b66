#!/usr/bin/env python3
"""Reference values of the trig conditions' step hash, computed independently of the C++ code.

SplitMix64's output function from its published constants: z = x + 0x9E3779B97F4A7C15, then
z ^= z >> 30; z *= 0xBF58476D1CE4E5B9; z ^= z >> 27; z *= 0x94D049BB133111EB; z ^= z >> 31,
everything modulo 2^64. The step hash takes the seed as an unsigned 32-bit value and the two
counters plus one, each wrapped to 32 bits, and hashes
(((seed << 24) ^ (a + 1)) << 8) ^ (b + 1) in 64 bits.

Each output line is "seed a b hash", the inputs as unsigned 32-bit numbers, the hash in decimal.
Run:  python3 step_hash_reference.py > step_hash.txt

The pass picker's choice of one of n takes the step hash of a seed (a), a bar (b) and a step
(c), all three as signed 32-bit numbers, modulo n; 0 for n of 1 or less. Its lines are
"a b c n pick".
Run:  python3 step_hash_reference.py pick > hash_pick.txt
"""

import sys

MASK32 = (1 << 32) - 1
MASK64 = (1 << 64) - 1


def splitmix64(x):
    z = (x + 0x9E3779B97F4A7C15) & MASK64
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
    return z ^ (z >> 31)


def step_hash(seed, a, b):
    key = ((((seed & MASK32) << 24) ^ ((a + 1) & MASK32)) << 8) ^ ((b + 1) & MASK32)
    return splitmix64(key & MASK64)


CASES = [
    (0, 0, 0),
    (0, 0, 1),
    (1, 0, 0),
    (1, 1, 1),
    (12345, 0, 1),
    (12345, 64, 1),
    (12345, 65, 1),             # conditionKey (1, 1): step 1 of lane 1
    (7, 2048 << 6, 1),          # a pass of 128 steps, 16 passes in
    (0xFFFFFFFF, 0, 0),         # the largest seed: every bit moves past bit 32
    (0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF),   # a + 1 and b + 1 wrap to 0
    (0x80000000, 0x7FFFFFFF, 0),
    (42, 0xFFFFFFFE, 5),
    (42, 5, 0xFFFFFFFE),
    (3, 100, 0),                # channel distribution: counter 100, step 0
    (3, 101, 0),
    (987654321, 4000, 16),
    (987654321, 4001, 16),
    (0xDEADBEEF, 0xCAFEBABE, 0x12345678),
    (2024, 0x3FFFFFF, 1),
    (1, 0x80000000, 0x80000000),
]

PICK_CASES = [
    (0, 0, 0, 2),
    (1, 2, 3, 4),
    (12345, 0, 15, 16),
    (-1, -1, -1, 7),            # b + 1 and c + 1 wrap to 0; a is all ones in 32 bits
    (2147483647, 2147483647, 0, 3),
    (987654321, 4, 127, 100),
    (42, 7, 5, 1000003),
]


def hash_pick(a, b, c, n):
    return 0 if n <= 1 else step_hash(a & MASK32, b, c) % n


if __name__ == "__main__":
    assert splitmix64(0) == 0xE220A8397B1DCDAF

    if sys.argv[1:] == ["pick"]:
        for a, b, c, n in PICK_CASES:
            print(a, b, c, n, hash_pick(a, b, c, n))

        sys.exit(0)

    for seed, a, b in CASES:
        print(seed, a, b, step_hash(seed, a, b))
