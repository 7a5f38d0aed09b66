/*
 * Builds the pattern messages for the OXI ONE mk2. An encoder picks an octave reference from the
 * first 16 steps, writes all 128 step records relative to it, then appends the shared settings
 * blocks. The framing step pads the body, adds the CRC, packs the result into 7-bit bytes and
 * wraps it in a SysEx header and end byte. The layout is positional, so adding or removing a
 * single byte shifts everything after it. That order of framing matters too: the CRC covers the
 * padded, unpacked body.
 */
#include "Service/Hardware/OxiCodec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace Service::Hardware
{
    namespace
    {
        constexpr int oxiCodecSteps = 128;
        constexpr int oxiCodecReferenceSteps = 16;
        constexpr int oxiCodecPolyVoices = 7;

        /** Appends body values, each as its low 8 bits. */
        struct OxiBodyWriter
        {
            // A reference, so the vector must outlive the writer.
            std::vector<std::uint8_t>& bytes;

            // Negative values wrap to their two's complement byte: an octave offset of -12 is
            // written as 0xF4.
            void put (int value) { bytes.push_back ((std::uint8_t) (value & 0xFF)); }

            void put (std::initializer_list<int> values)
            {
                for (const auto v : values)
                    put (v);
            }

            void repeat (int count, int value)
            {
                for (int i = 0; i < count; ++i)
                    put (value);
            }

            /** Eight of each value in turn: one per track of the device. */
            void eightOfEach (std::initializer_list<int> values)
            {
                for (const auto v : values)
                    repeat (8, v);
            }
        };

        /** The octave reference: the lowest note of the first steps rounded to whole octaves,
            else the pattern's base note, else 0. */
        struct OxiLowestNote
        {
            int lowest = 0;
            bool found = false;

            void add (int note) noexcept
            {
                if (note >= 0 && (! found || note < lowest))
                {
                    lowest = note;
                    found = true;
                }
            }

            int reference (int baseNote, bool hasBaseNote) const noexcept
            {
                // Rounds to the nearest octave, not down: 41 gives 36, while 42 (3.5 octaves)
                // gives 48. The reference can therefore lie above the lowest note, which then gets
                // a negative octave offset. The fallback base note is returned without rounding.
                if (found)
                    return (int) std::lround (lowest / 12.0) * 12;

                return hasBaseNote ? baseNote : 0;
            }
        };

        // Writes 68 bytes that do not depend on the pattern, the same for mono and poly.
        void oxiBlockA (OxiBodyWriter& out)
        {
            out.put ({ 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x0B });

            for (const auto v : { 0x7F, 0x00, 0xFF, 0x64, 0x00, 0xFF, 0x64, 0x00, 0x00 })
                out.repeat (4, v);

            out.repeat (20, 0x00);
            out.repeat (4, 0x00);
        }

        // Writes 574 bytes, of which only the step count, in two groups of eight, and the
        // reference come from the pattern. Neither is clamped here; the writer keeps their low 8
        // bits.
        void oxiBlockB (OxiBodyWriter& out, int stepCount, int reference)
        {
            out.put (0x01);
            out.eightOfEach ({ 0x00, 0x05, stepCount, 0x00 });
            out.put ({ reference, 0x00, 0x01, 0x00, 0x00 });
            out.eightOfEach ({ 0x00, 0xFF, 0xFF, 0xFF, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00 });

            for (int i = 0; i < 2; ++i)
                out.put ({ 0x0C, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00 });

            out.put ({ 0x00, 0x00 });

            for (int i = 0; i < 2; ++i)
                out.put ({ 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00 });

            out.put (0x00);
            out.eightOfEach ({ 0x05, 0x00, stepCount, 0x01, 0x0F });

            for (int i = 0; i < 16; ++i)
                out.put ({ 0x00, 0x00, 0x00, 0x00, 0xFF, 0x64, 0x00, 0xFF, 0x64, 0x00, 0xFF, 0x64, 0x00, 0xFF, 0x64, 0x00, 0xFF, 0x00 });

            out.put (0x00);
            out.eightOfEach ({ 0x00, 0x46, 0x05, 0x00, 0x32, 0x0A, 0x19 });
        }

        std::vector<std::uint8_t> oxiFrame (std::vector<std::uint8_t> body, std::uint8_t p1, std::uint8_t p2)
        {
            // Padding has to come before the CRC, which ignores an incomplete last word. The
            // 2182-byte mono body gains two zeros, while the 7864-byte poly body is already whole.
            while (body.size() % 4 != 0)
                body.push_back (0);

            const auto crc = crc32Words (body.data(), body.size());

            // The CRC goes in low byte first and before packing, since its bytes can have the top
            // bit set.
            for (int i = 0; i < 4; ++i)
                body.push_back ((std::uint8_t) (crc >> (8 * i)));

            const auto packed = packOxi (body);
            // p1 and p2 go into the header as they are, neither packed nor covered by the CRC.
            // Data bytes inside a SysEx message must stay below 0x80, so the caller has to pass
            // values in that range.
            std::vector<std::uint8_t> message { 0xF0, 0x00, 0x21, 0x5B, 0x01, 0x01, 0x05, 0x0C, p1, p2 };
            message.reserve (message.size() + packed.size() + 1);
            message.insert (message.end(), packed.begin(), packed.end());
            message.push_back (0xF7);
            return message;
        }
    }

    std::vector<std::uint8_t> encodeOxiMonoBody (const OxiMonoPattern& pattern)
    {
        std::vector<std::uint8_t> bytes;
        bytes.reserve (2182);
        OxiBodyWriter out { bytes };

        OxiLowestNote lowest;

        for (size_t s = 0; s < std::min<size_t> (pattern.steps.size(), oxiCodecReferenceSteps); ++s)
            if (pattern.steps[s].set)
                lowest.add (pattern.steps[s].note);

        const auto reference = lowest.reference (pattern.baseNote, pattern.hasBaseNote);
        out.put ({ 0x00, 0x09, 0xCC, 0x0E });

        // Always writes 128 records whatever the pattern's length: missing steps get the rest
        // record below, and steps past 128 are left out.
        for (int s = 0; s < oxiCodecSteps; ++s)
        {
            const auto* step = s < (int) pattern.steps.size() ? &pattern.steps[(size_t) s] : nullptr;

            if (step == nullptr || ! step->set || step->note < 0)
            {
                out.put ({ 0xFF, 0x4B, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00 });
                continue;
            }

            // The note is split into a pitch class and an octave offset in semitones. Note 42
            // against reference 48 gives 6 and (3 - 4) * 12 = -12, and 48 + 6 - 12 is 42 again.
            out.put ({ step->note % 12, step->velocity, (step->note / 12 - reference / 12) * 12, step->length, 0, 0, 0, 0,
                       step->condition, std::clamp (step->ratchet, 1, 15), 0, 0 });
        }

        oxiBlockA (out);
        oxiBlockB (out, pattern.stepCount, reference);
        return bytes;
    }

    std::vector<std::uint8_t> encodeOxiPolyBody (const OxiPolyPattern& pattern)
    {
        std::vector<std::uint8_t> bytes;
        bytes.reserve (7864);
        OxiBodyWriter out { bytes };

        OxiLowestNote lowest;

        for (size_t s = 0; s < std::min<size_t> (pattern.steps.size(), oxiCodecReferenceSteps); ++s)
            if (pattern.steps[s].has_value())
                for (const auto& note : *pattern.steps[s])
                    lowest.add (note.note);

        const auto reference = lowest.reference (pattern.baseNote, pattern.hasBaseNote);
        out.put ({ 0x01, 0x0B, 0xB8, 0x1E, 0x07 });

        for (int s = 0; s < oxiCodecSteps; ++s)
        {
            std::array<const PolyNote*, oxiCodecPolyVoices> slots {};

            if (s < (int) pattern.steps.size() && pattern.steps[(size_t) s].has_value())
            {
                const auto& notes = *pattern.steps[(size_t) s];

                // A note keeps its own index as its slot, so a negative one leaves a gap and the
                // later notes do not move up. Notes past the seventh are dropped.
                for (size_t v = 0; v < slots.size() && v < notes.size(); ++v)
                    if (notes[v].note >= 0)
                        slots[v] = &notes[v];
            }

            // Each property is written for all seven slots before the next property starts, so one
            // step takes 7 * 7 + 6 = 55 bytes.
            for (const auto* n : slots)
                out.put (n != nullptr ? n->note % 12 : 0xFF);

            for (const auto* n : slots)
                out.put (n != nullptr ? n->velocity : 0x4B);

            // The offset counts whole octaves here, where the mono body counts semitones: one
            // octave below the reference is -1, not -12.
            for (const auto* n : slots)
                out.put (n != nullptr ? n->note / 12 - reference / 12 : 0x00);

            for (const auto* n : slots)
                out.put (n != nullptr ? n->length : 0x32);

            out.repeat (oxiCodecPolyVoices, 0x01);

            for (const auto* n : slots)
                out.put (n != nullptr ? n->condition : 0x00);

            out.repeat (oxiCodecPolyVoices, 0x00);
            out.repeat (6, 0x00);
        }

        oxiBlockA (out);
        out.put ({ 0x00, 0x00, 0x05, 0x10, 0x10, 0x00, 0x00, 0x00, 0x32 });

        for (int i = 0; i < 12; ++i)
            out.put ({ 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05 });

        oxiBlockB (out, pattern.stepCount, reference);
        return bytes;
    }

    std::vector<std::uint8_t> buildOxiMonoMessage (const OxiMonoPattern& pattern, std::uint8_t p1, std::uint8_t p2)
    {
        return oxiFrame (encodeOxiMonoBody (pattern), p1, p2);
    }

    std::vector<std::uint8_t> buildOxiPolyMessage (const OxiPolyPattern& pattern, std::uint8_t p1, std::uint8_t p2)
    {
        return oxiFrame (encodeOxiPolyBody (pattern), p1, p2);
    }

    std::vector<std::uint8_t> packOxi (const std::vector<std::uint8_t>& bytes)
    {
        std::vector<std::uint8_t> packed;
        packed.reserve (bytes.size() + bytes.size() / 7 + 1);

        for (size_t start = 0; start < bytes.size(); start += 7)
        {
            const auto end = std::min (bytes.size(), start + 7);
            std::uint8_t header = 0;

            // The bytes 80 01 FF give the header 05 (bits 0 and 2), followed by 00 01 7F. A last
            // group of fewer than seven bytes still gets its own header.
            for (size_t i = start; i < end; ++i)
                header = (std::uint8_t) (header | (((bytes[i] >> 7) & 1u) << (i - start)));

            packed.push_back (header);

            for (size_t i = start; i < end; ++i)
                packed.push_back ((std::uint8_t) (bytes[i] & 0x7F));
        }

        return packed;
    }

    std::uint32_t crc32Words (const std::uint8_t* bytes, std::size_t size) noexcept
    {
        if (bytes == nullptr || size < 4)
            return 0;

        std::uint32_t crc = 0xFFFFFFFFu;

        for (std::size_t at = 0; at + 4 <= size; at += 4)
        {
            // A whole word is folded in at once with its fourth byte on top, and then 32 bits are
            // shifted out from the top. Feeding the same bytes one by one in order would give a
            // different CRC.
            crc ^= (std::uint32_t) bytes[at] | ((std::uint32_t) bytes[at + 1] << 8) | ((std::uint32_t) bytes[at + 2] << 16)
                   | ((std::uint32_t) bytes[at + 3] << 24);

            for (int bit = 0; bit < 32; ++bit)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }

        return crc;
    }
}
