#!/usr/bin/env python3
"""Reference values of the deviation lanes' percent tables and of the entropy lane's draw,
computed independently of the C++ code.

The percent table is drawn from juce::Random as JUCE 7 defines it: the 64-bit seed is used as
given; each nextInt() steps seed = (seed * 0x5DEECE66D + 11) mod 2^48 (the product of the first
step taken modulo 2^64 first) and returns the 32 bits seed >> 16; nextInt (n) is
(nextInt() as unsigned 32-bit * n) >> 32, nextInt (Range (1, 101)) is 1 + nextInt (100), and
nextDouble() is nextInt() as unsigned 32-bit over 2^32; nextFloat() is that unsigned value
rounded to a float over 2^32, and nextInt64() joins two draws, the first in the high half.

The entropy draw: k = (index - value * 1640531535 + 1584761134) mod 2^32,
z = k * 0x9E3779B97F4A7C15 mod 2^64, SplitMix64's finaliser on z, and the top 53 bits.

Output lines: "table seed i value" for the first 20 entries of each seed's table, and
"entropy index value numerator" where the draw is numerator / 2^53.
Run:  python3 juce_random_reference.py > reference.txt
"""

import struct

MASK32 = (1 << 32) - 1
MASK48 = (1 << 48) - 1
MASK64 = (1 << 64) - 1


class JuceRandom:
    def __init__(self, seed):
        self.seed = seed & MASK64

    def next_int(self):
        self.seed = ((self.seed * 0x5DEECE66D) + 11) & MASK48
        return (self.seed >> 16) & MASK32

    def next_int_below(self, n):
        return (self.next_int() * n) >> 32

    def next_double(self):
        # The unsigned 32 bits over 2^32, exactly as juce::Random::nextDouble divides them.
        return self.next_int() / 4294967296.0

    def next_float(self):
        # The unsigned 32 bits rounded to single precision, over 2^32 in single precision; a
        # result that rounds to 1 becomes the float below it, as juce::Random::nextFloat does.
        value = struct.unpack("<f", struct.pack("<f", float(self.next_int())))[0] / 4294967296.0

        if value == 1.0:
            value = 1.0 - 2.0 ** -23

        return value

    def next_int64(self):
        # Two draws, the first in the high 32 bits, read as a signed 64-bit integer.
        value = (self.next_int() << 32) | self.next_int()
        return value - (1 << 64) if value >= (1 << 63) else value


def mix(z):
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
    return z ^ (z >> 31)


def entropy_numerator(index, value):
    k = (index - value * 1640531535 + 1584761134) & MASK32
    return mix((k * 0x9E3779B97F4A7C15) & MASK64) >> 11


SEEDS = [7, 0, -1, 1073741823, 0x7FFFFFFFFFFFFFFF, -0x123456789ABCDEF]
ENTROPY_CASES = [(0, 1), (0, 100), (5, 37), (2047, 50), (1000, 1), (64, 99)]

if __name__ == "__main__":
    for seed in SEEDS:
        random = JuceRandom(seed)
        for i in range(20):
            print("table", seed, i, 1 + random.next_int_below(100))

    for index, value in ENTROPY_CASES:
        print("entropy", index, value, entropy_numerator(index, value))
