/*
 * Pins the bytes of the mono and poly pattern messages, from the body layout up to the finished
 * SysEx frame. An encoded body is padded to whole 32-bit words, followed by its CRC, packed into
 * 7-bit bytes and framed by 0xF0 and 0xF7. The tests go the other way: they cut the frame off,
 * unpack the payload and compare it with the body encoder's output. Unpacking and CRC have their
 * own implementations here, so an error in the codec cannot cancel itself out.
 */
#include "Service/Hardware/OxiCodec.h"

#include <gtest/gtest.h>

namespace
{
    namespace hw = Service::Hardware;
    using Bytes = std::vector<std::uint8_t>;

    // Byte offset of a step in the mono body: 4 header bytes, then 12 per step, so step 127 starts
    // at 1528.
    constexpr size_t monoStep (int s) { return 4 + 12 * (size_t) s; }
    // A poly step takes 55 bytes: six arrays of seven slots, 42 bytes, and 13 more that stay zero.
    constexpr size_t polyStep (int s) { return 5 + 55 * (size_t) s; }
    // Position of the octave reference, the note that the stored octaves are counted from. It lies
    // behind all 128 step slots, however few steps the pattern has.
    constexpr size_t monoReference = 4 + 128 * 12 + 68 + 33;
    constexpr size_t polyReference = 5 + 128 * 55 + 68 + 177 + 33;

    Bytes slice (const Bytes& bytes, size_t at, size_t count)
    {
        return { bytes.begin() + (std::ptrdiff_t) at, bytes.begin() + (std::ptrdiff_t) (at + count) };
    }

    /** The inverse of the packing, written from its description. */
    Bytes unpack (const Bytes& packed)
    {
        Bytes bytes;

        for (size_t at = 0; at < packed.size(); at += 8)
        {
            const auto header = packed[at];

            // Bit i - 1 of the header is the top bit of byte i. The second bound lets the last
            // group be shorter than seven bytes.
            for (size_t i = 1; i < 8 && at + i < packed.size(); ++i)
                bytes.push_back ((std::uint8_t) (packed[at + i] | (((header >> (i - 1)) & 1u) << 7)));
        }

        return bytes;
    }

    /** CRC-32/MPEG-2 byte by byte, most significant bit first. */
    std::uint32_t referenceCrc (const Bytes& bytes)
    {
        // Starts from all ones and returns the register without a final inversion; both belong to
        // this CRC variant and change the result.
        std::uint32_t crc = 0xFFFFFFFFu;

        for (auto b : bytes)
        {
            crc ^= (std::uint32_t) b << 24;

            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }

        return crc;
    }

    // Twenty steps leave room for indices above 15, which the octave reference has to ignore.
    hw::OxiMonoPattern mono (std::initializer_list<std::pair<int, int>> notes)
    {
        hw::OxiMonoPattern pattern;
        pattern.steps.resize (20);

        for (auto [step, note] : notes)
        {
            auto& s = pattern.steps[(size_t) step];
            // By position: note, velocity, length, ratchet, condition, set.
            s = { note, 100, 50, 1, 0, true };
        }

        return pattern;
    }
}

TEST (OxiCodec, AnEmptyMonoPatternIsAFramedPackedBodyWithItsCrc)
{
    hw::OxiMonoPattern pattern;
    pattern.steps.clear();
    pattern.baseNote = 36;
    pattern.hasBaseNote = true;

    const auto message = hw::buildOxiMonoMessage (pattern, 0, 0);
    ASSERT_EQ (message.size(), 2512u);
    EXPECT_EQ (slice (message, 0, 10), (Bytes { 0xF0, 0x00, 0x21, 0x5B, 0x01, 0x01, 0x05, 0x0C, 0x00, 0x00 }));
    EXPECT_EQ (message.back(), 0xF7);

    // Between the frame bytes a SysEx message may hold only 7-bit data; a byte of 0x80 or more
    // would be taken as a status byte.
    for (size_t i = 1; i + 1 < message.size(); ++i)
        ASSERT_LT (message[i], 0x80) << i;

    // Ten header bytes and the closing 0xF7 leave 2501. The 2188 payload bytes form 313 groups,
    // the last one short, and 2188 + 313 = 2501.
    const auto unpacked = unpack (slice (message, 10, 2501));
    ASSERT_EQ (unpacked.size(), 2188u);
    auto body = hw::encodeOxiMonoBody (pattern);
    ASSERT_EQ (body.size(), 2182u);
    EXPECT_EQ (slice (unpacked, 0, 2182), body);
    EXPECT_EQ (slice (unpacked, 2182, 2), (Bytes { 0, 0 }));
    // The CRC also covers the padding: 2182 is not a multiple of 4, so two zeros bring it to 2184
    // before the sum is taken. The CRC then follows with its lowest byte first.
    body.push_back (0);
    body.push_back (0);
    const auto crc = hw::crc32Words (body.data(), body.size());
    EXPECT_EQ (slice (unpacked, 2184, 4), (Bytes { (std::uint8_t) crc, (std::uint8_t) (crc >> 8), (std::uint8_t) (crc >> 16),
                                                    (std::uint8_t) (crc >> 24) }));

    EXPECT_EQ (slice (body, 0, 4), (Bytes { 0x00, 0x09, 0xCC, 0x0E }));
    // The pattern has no steps at all, yet the last of the 128 slots is filled with the bytes of
    // an empty step.
    EXPECT_EQ (slice (body, monoStep (127), 12), (Bytes { 0xFF, 0x4B, 0x00, 0x32, 0, 0, 0, 0, 0, 0x01, 0, 0 }));
    EXPECT_EQ (body[monoReference], 36) << "no notes: the base note";
    EXPECT_EQ (body[monoReference - 9], 16) << "the step count";
}

TEST (OxiCodec, MonoStepsStoreTheirPitchOctaveAndClampedRatchet)
{
    auto pattern = mono ({ { 0, 61 }, { 1, 50 }, { 2, -1 }, { 3, 55 }, { 4, 60 } });
    pattern.steps[3].ratchet = 0;
    pattern.steps[4].ratchet = 40;
    pattern.steps[4].condition = -50;
    const auto body = hw::encodeOxiMonoBody (pattern);

    // The lowest note is 50, which gives 48; the -1 on step 2 must not count. Note 61 is then 13
    // above the reference and is stored as pitch 1 and octave 12.
    EXPECT_EQ (body[monoReference], 48);
    EXPECT_EQ (slice (body, monoStep (0), 12), (Bytes { 1, 100, 12, 50, 0, 0, 0, 0, 0, 1, 0, 0 }));
    EXPECT_EQ (slice (body, monoStep (2), 12), (Bytes { 0xFF, 0x4B, 0x00, 0x32, 0, 0, 0, 0, 0, 0x01, 0, 0 }))
        << "a set step without a note";
    EXPECT_EQ (body[monoStep (3) + 9], 1);
    EXPECT_EQ (body[monoStep (4) + 9], 15);
    EXPECT_EQ (body[monoStep (4) + 8], 0xCE) << "a negative condition in two's complement";
}

TEST (OxiCodec, TheOctaveReferenceComesFromTheFirstSixteenSteps)
{
    struct Case { int lowest; int reference; };

    // The reference is the multiple of 12 nearest to the lowest note, with a tie going up: 66
    // gives 72, 65 gives 60. For 127 it is 132, which read as a signed byte is -124.
    for (auto c : { Case { 66, 72 }, Case { 65, 60 }, Case { 0, 0 }, Case { 127, 132 - 256 } })
    {
        SCOPED_TRACE (c.lowest);
        // The higher note comes first, so taking the first note instead of the lowest would fail:
        // for 65, the 66 on step 3 would give 72. Note 2 on step 16 would pull the reference to 0.
        auto pattern = mono ({ { 3, c.lowest + 1 }, { 9, c.lowest }, { 16, 2 } });
        EXPECT_EQ ((int) (std::int8_t) hw::encodeOxiMonoBody (pattern)[monoReference], c.reference)
            << "step 16 is not looked at";

        hw::OxiPolyPattern poly;
        poly.steps.resize (17);
        poly.steps[9] = std::vector<hw::PolyNote> { { -1, 1, 1, 0 }, { c.lowest, 1, 1, 0 } };
        poly.steps[16] = std::vector<hw::PolyNote> { { 2, 1, 1, 0 } };
        EXPECT_EQ ((int) (std::int8_t) hw::encodeOxiPolyBody (poly)[polyReference], c.reference);
    }
}

TEST (OxiCodec, PolyStepsHoldSevenSlotsInArraysOfSeven)
{
    hw::OxiPolyPattern pattern;
    pattern.steps.resize (3);
    // The note of -1 keeps its slot: 50 stays in slot 2 instead of moving up, and the 1s beside
    // the -1 are replaced by the empty slot's values.
    pattern.steps[0] = std::vector<hw::PolyNote> { { 61, 90, 40, 73 }, { -1, 1, 1, 1 }, { 50, 80, 30, 0 } };
    pattern.steps[1] = std::vector<hw::PolyNote> (9, hw::PolyNote { 60, 100, 50, 0 });
    pattern.stepCount = 3;

    const auto body = hw::encodeOxiPolyBody (pattern);
    ASSERT_EQ (body.size(), 7864u);
    EXPECT_EQ (slice (body, 0, 5), (Bytes { 0x01, 0x0B, 0xB8, 0x1E, 0x07 }));
    EXPECT_EQ (body[polyReference], 48);

    const auto s0 = polyStep (0);
    EXPECT_EQ (slice (body, s0, 7), (Bytes { 1, 0xFF, 2, 0xFF, 0xFF, 0xFF, 0xFF }));
    EXPECT_EQ (slice (body, s0 + 7, 7), (Bytes { 90, 0x4B, 80, 0x4B, 0x4B, 0x4B, 0x4B }));
    // Against the reference 48, note 61 is one octave up and note 50 none. The mono body would
    // store 12 here.
    EXPECT_EQ (slice (body, s0 + 14, 7), (Bytes { 1, 0, 0, 0, 0, 0, 0 })) << "octaves, not semitones";
    EXPECT_EQ (slice (body, s0 + 21, 7), (Bytes { 40, 0x32, 30, 0x32, 0x32, 0x32, 0x32 }));
    EXPECT_EQ (slice (body, s0 + 28, 7), Bytes (7, 0x01));
    EXPECT_EQ (slice (body, s0 + 35, 7), (Bytes { 73, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ (slice (body, s0 + 42, 13), Bytes (13, 0x00));
    EXPECT_EQ (slice (body, polyStep (1), 7), Bytes (7, 0)) << "the first seven of nine notes";
    EXPECT_EQ (slice (body, polyStep (2), 7), Bytes (7, 0xFF));

    const auto message = hw::buildOxiPolyMessage (pattern, 3, 4);
    EXPECT_EQ (message[8], 3);
    EXPECT_EQ (message[9], 4);
    const auto unpacked = unpack (slice (message, 10, message.size() - 11));
    ASSERT_EQ (unpacked.size(), 7868u) << "no padding: the body is whole words";
    EXPECT_EQ (slice (unpacked, 0, 7864), body);
}

TEST (OxiCodec, PackingPutsEachTopBitIntoTheGroupHeader)
{
    struct Case { Bytes in, out; };

    // In the second case bytes 2 and 7 have their top bit set, so the header is 0x02 + 0x40 =
    // 0x42. The eighth byte opens a new group with a header of its own.
    for (const auto& c : { Case { { 0x80, 1, 2, 3, 4, 5, 6 }, { 0x01, 0, 1, 2, 3, 4, 5, 6 } },
                           Case { { 1, 0xFF, 2, 3, 4, 5, 0x86, 0x81 }, { 0x42, 1, 0x7F, 2, 3, 4, 5, 6, 0x01, 0x01 } },
                           Case { {}, {} } })
    {
        EXPECT_EQ (hw::packOxi (c.in), c.out);
        EXPECT_EQ (unpack (hw::packOxi (c.in)), c.in);
    }
}

TEST (OxiCodec, TheCrcIsMpeg2OverByteSwappedWords)
{
    const Bytes digits { '1', '2', '3', '4', '5', '6', '7', '8', '9' };
    ASSERT_EQ (referenceCrc (digits), 0x0376E6E7u) << "the reference is CRC-32/MPEG-2";

    struct Case { Bytes in; };

    for (const auto& c : { Case { { 1, 2, 3, 4 } }, Case { { '1', '2', '3', '4', '5', '6', '7', '8' } },
                           Case { { 0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x11, 0x22, 0x33, 0x44 } } })
    {
        Bytes swapped;

        // Reverses each group of four, so 1 2 3 4 becomes 4 3 2 1. Bytes after the last whole word
        // are left out, as with 0x44 in the nine-byte case.
        for (size_t at = 0; at + 4 <= c.in.size(); at += 4)
            for (int i = 3; i >= 0; --i)
                swapped.push_back (c.in[at + (size_t) i]);

        EXPECT_EQ (hw::crc32Words (c.in.data(), c.in.size()), referenceCrc (swapped));
    }

    // Without one whole word the result is 0, not the all-ones start value.
    const Bytes three { 1, 2, 3 };
    EXPECT_EQ (hw::crc32Words (three.data(), three.size()), 0u);
    EXPECT_EQ (hw::crc32Words (nullptr, 0), 0u);
}
