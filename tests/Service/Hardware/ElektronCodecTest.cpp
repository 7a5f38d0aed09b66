/*
 * Builds binary pattern and settings payloads by hand and checks what the codec makes of them: the
 * decoded steps, lengths, mutes, notes and channels, or the exact error text. Most tests start
 * from blankPayload, poke single bytes or records at fixed offsets and decode once, so an expected
 * value can be traced back to the byte that produced it. The refusal tests hand in a pre-marked
 * output and check that a failed call leaves it as it was. The settings tests also cover the one
 * write, which replaces a single channel byte in place.
 */
#include "Service/Hardware/ElektronCodec.h"
#include "Service/Hardware/DecodedPattern.h"

#include <gtest/gtest.h>

namespace
{
    namespace hw = Service::Hardware;
    using Bytes = std::vector<std::uint8_t>;

    // Writes the lowest byte last and works backwards: 0x0381 with width 2 puts 0x81 at at + 1,
    // then 0x03 at at. Bits above the width are dropped. There is no bounds check, so at + width
    // must lie within the vector.
    void putBigEndian (Bytes& bytes, size_t at, std::uint32_t value, int width)
    {
        for (int i = width - 1; i >= 0; --i, value >>= 8)
            bytes[at + (size_t) i] = (std::uint8_t) (value & 0xFF);
    }

    /** A zeroed payload of the size, its version word set and its lock area (when it has one)
        filled with 0xFF, as a device leaves an unused one. */
    Bytes blankPayload (const hw::DeviceProfile& layout, size_t size, std::uint32_t version)
    {
        // The version word takes the first four bytes, so size must be at least 4. The loop below
        // also stops at size, which lets callers ask for payloads that end before or inside the
        // lock area.
        Bytes bytes (size, 0);
        putBigEndian (bytes, 0, version, 4);

        for (auto at = layout.lockAreaBegin; at < layout.lockAreaEnd && at < size; ++at)
            bytes[at] = 0xFF;

        return bytes;
    }

    // Copies the record over existing bytes and never grows the vector, so the caller must leave
    // room for all of it.
    void putRecord (Bytes& bytes, size_t at, std::initializer_list<std::uint8_t> record)
    {
        for (auto b : record)
            bytes[at++] = b;
    }

    /** Marks an out record so that a failure can be seen to leave it alone. */
    hw::DecodedPattern markedPattern()
    {
        hw::DecodedPattern p;
        p.version = 77;
        p.length = 5;
        p.tracks.resize (1);
        p.tracks[0].index = 9;
        return p;
    }

    // The values mirror markedPattern and must change together with it. The size check is an
    // ASSERT because the line after it indexes the first track.
    void expectMarked (const hw::DecodedPattern& p)
    {
        EXPECT_EQ (p.version, 77u);
        EXPECT_EQ (p.length, 5u);
        ASSERT_EQ (p.tracks.size(), 1u);
        EXPECT_EQ (p.tracks[0].index, 9);
    }

    // Only for decodes that must fail: a successful one would overwrite the marks and trip
    // expectMarked. An empty payload is passed as a null pointer with size 0, so that case covers
    // both at once.
    std::string decodeError (const hw::DeviceProfile& profile, const Bytes& payload)
    {
        auto out = markedPattern();
        const auto result = hw::decodeElektronPattern (profile, payload.empty() ? nullptr : payload.data(), payload.size(), out);
        expectMarked (out);
        return result.getErrorMessage().toStdString();
    }

    std::vector<const hw::DeviceProfile*> elektronProfiles()
    {
        return { &hw::digitaktIIProfile(), &hw::digitoneIIProfile(), &hw::syntaktProfile(),
                 &hw::analogFourProfile(), &hw::analogRytmProfile() };
    }
}

TEST (ElektronCodec, DigitoneIIDumpDecodesTrigWordsLengthsAndMutes)
{
    const auto& profile = hw::digitoneIIProfile();
    auto payload = blankPayload (profile, 89088, 3);
    // Track blocks follow the 4-byte version word and are 1187 bytes apart, so track 3 starts at
    // 3565.
    const size_t track0 = 4, track3 = 4 + 3 * 1187;

    // Three words for steps 0 to 2: 0x0381 has its lowest bit set and reads as on, 0x0380 has it
    // clear and reads as off. 0xFFFF reads as off although its lowest bit is set, yet the raw word
    // is still kept in flags.
    putBigEndian (payload, track0 + 0, 0x0381, 2);
    putBigEndian (payload, track0 + 2, 0x0380, 2);
    putBigEndian (payload, track0 + 4, 0xFFFF, 2);
    // Trig words are two bytes each, so the last of the 128 steps sits 254 bytes into the track.
    putBigEndian (payload, track3 + 2 * 127, 0x0009, 2);
    payload[track3 + 1165] = 48;
    // The mask has one bit per track with track 0 lowest: 0x8008 is bit 3 plus bit 15.
    putBigEndian (payload, 88804, 0x8008, 2);    // tracks 3 and 15 muted
    payload[88809] = 64;
    payload[88813] = 1;

    hw::DecodedPattern pattern;
    const auto result = hw::decodeElektronPattern (profile, payload.data(), payload.size(), pattern);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    EXPECT_EQ (pattern.version, 3u);
    EXPECT_EQ (pattern.length, 64u);
    EXPECT_TRUE (pattern.perTrackLength);
    ASSERT_EQ (pattern.tracks.size(), 16u);

    for (size_t t = 0; t < 16; ++t)
    {
        SCOPED_TRACE (t);
        EXPECT_EQ (pattern.tracks[t].index, (int) t);
        EXPECT_EQ (pattern.tracks[t].steps.size(), 128u);
        EXPECT_EQ (pattern.tracks[t].muted, t == 3 || t == 15);
    }

    const auto& steps = pattern.tracks[0].steps;
    EXPECT_TRUE (steps[0].on);
    EXPECT_EQ (steps[0].flags, 0x0381u);
    EXPECT_FALSE (steps[1].on);
    EXPECT_EQ (steps[1].flags, 0x0380u);
    EXPECT_FALSE (steps[2].on);
    EXPECT_EQ (steps[2].flags, 65535u);
    // The blank lock area supplies no note, velocity or length, so a step that is on still carries
    // the "none" values: -1, -1 and 0xffffffff.
    EXPECT_EQ (steps[0].note, -1);
    EXPECT_EQ (steps[0].velocity, -1);
    EXPECT_EQ (steps[0].lengthCode, 0xffffffffu);

    EXPECT_TRUE (pattern.tracks[3].steps[127].on);
    EXPECT_EQ (pattern.tracks[3].steps[127].flags, 9u);
    EXPECT_EQ (pattern.tracks[3].length, 48);
    // Track 0's own length byte was left zero and comes out as 0; it is not replaced by the
    // pattern length of 64.
    EXPECT_EQ (pattern.tracks[0].length, 0);
}

// Each case has one leading fault, and the full message shows which check answered. The device
// comes before the payload: the OXI case passes no data at all and is still refused for its
// device, not for being too small.
TEST (ElektronCodec, VersionSizeAndDeviceAreCheckedFirst)
{
    const auto& digitone = hw::digitoneIIProfile();
    const auto& analogFour = hw::analogFourProfile();

    struct Case { const hw::DeviceProfile* profile; Bytes payload; std::string error; };

    // Version 0x80000001 must print as 2147483649, so it has to stay unsigned. The two Analog Four
    // cases swap the sizes of versions 8 and 9, which shows that the expected size is picked by
    // the version and that a size valid for another version is not enough.
    for (const auto& c : { Case { &digitone, blankPayload (digitone, 89088, 4),
                                  "Elektron Digitone II pattern version 4 is not supported - the firmware may have changed the format" },
                           Case { &digitone, blankPayload (digitone, 89088, 0x80000001u),
                                  "Elektron Digitone II pattern version 2147483649 is not supported - the firmware may have changed the format" },
                           Case { &analogFour, blankPayload (analogFour, 12974, 8),
                                  "Unexpected pattern size 12974 B (expected 12938 B for version 8)" },
                           Case { &analogFour, blankPayload (analogFour, 12938, 9),
                                  "Unexpected pattern size 12938 B (expected 12974 B for version 9)" },
                           Case { &hw::td3Profile(), blankPayload (digitone, 89088, 3),
                                  "Behringer TD-3 is not an Elektron dump/decode device" },
                           Case { &hw::oxiOneMk2Profile(), {}, "OXI ONE mk2 is not an Elektron dump/decode device" },
                           Case { &hw::selkorFreezeProfile(), { 0, 0, 0, 0 },
                                  "Selkor (freeze melodic) is not an Elektron dump/decode device" },
                           Case { &digitone, { 0, 0, 3 }, "Pattern payload too small to read a version" },
                           Case { &digitone, {}, "Pattern payload too small to read a version" } })
    {
        SCOPED_TRACE (c.error);
        EXPECT_EQ (decodeError (*c.profile, c.payload), c.error);
    }
}

TEST (ElektronCodec, HostilePayloadsOfEverySizeAreRefusedWithoutReadingPastThem)
{
    for (const auto* profile : elektronProfiles())
    {
        // The main layout is tested along with each variant. The loop takes variants by reference
        // because their addresses are stored; a copy would be gone by the time the list is used.
        std::vector<const hw::DeviceProfile*> layouts { profile };

        for (const auto& variant : profile->variants)
            layouts.push_back (&variant);

        for (const auto* layout : layouts)
        {
            const auto size = (size_t) layout->patternSize;
            const auto version = (std::uint32_t) layout->patternVersion;

            // 4 bytes hold just the version word and 5 add one byte to it. The others are half the
            // size, one byte either side of it, and well beyond it.
            for (size_t wrong : { (size_t) 4, (size_t) 5, size / 2, size - 1, size + 1, size + 4096 })
            {
                SCOPED_TRACE (profile->name + " v" + juce::String (version) + " size " + juce::String ((int) wrong));
                const auto payload = blankPayload (*layout, wrong, version);     // exactly its own size
                // Decoding goes through the main profile, not the variant, so the version word
                // alone has to lead to the right layout and its expected size.
                EXPECT_EQ (decodeError (*profile, payload),
                           "Unexpected pattern size " + std::to_string (wrong) + " B (expected "
                               + std::to_string (size) + " B for version " + std::to_string (version) + ")");
            }

            // Any content at the right size decodes; track and step bytes beyond the device are passed over.
            juce::Random random (version * 131u + (juce::uint32) size);
            // The generator is seeded from version and size, so a failing run repeats with the
            // same bytes.
            Bytes noise (size);

            for (auto& b : noise)
                b = (std::uint8_t) random.nextInt (256);

            // Written after the noise, since a random version word would be refused before any
            // content was read.
            putBigEndian (noise, 0, version, 4);
            hw::DecodedPattern out;
            const auto result = hw::decodeElektronPattern (*profile, noise.data(), noise.size(), out);
            SCOPED_TRACE (profile->name);
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
            // ASSERT inside the loop ends the whole test at the first layout that fails, so later
            // layouts are then not reported. Counts are compared with the layout of this version,
            // not with the main profile.
            ASSERT_EQ ((int) out.tracks.size(), layout->trackCount);

            for (const auto& track : out.tracks)
                EXPECT_EQ ((int) track.steps.size(), layout->stepsPerTrack);
        }
    }
}

// Version 8 has its own size and its own offsets for the trailing fields, so reading it with the
// version 9 layout would miss the values set here.
TEST (ElektronCodec, AnalogFourOlderVersionUsesItsOwnLayout)
{
    const auto& profile = hw::analogFourProfile();
    auto payload = blankPayload (profile, 12938, 8);
    payload[12923] = 32;        // the older layout's pattern length
    payload[12928] = 1;         // and its per-track-length byte
    // Notes follow the 64 two-byte trig words: 4 + 128 + 2 is the note of step 2. The trig word of
    // the same step is at 4 + 2 * 2 = 8.
    payload[4 + 128 + 2] = 0x3C;
    putBigEndian (payload, 4 + 2 * 2, 0x0001, 2);

    hw::DecodedPattern pattern;
    ASSERT_TRUE (hw::decodeElektronPattern (profile, payload.data(), payload.size(), pattern).wasOk());
    EXPECT_EQ (pattern.version, 8u);
    EXPECT_EQ (pattern.length, 32u);
    EXPECT_TRUE (pattern.perTrackLength);
    ASSERT_EQ (pattern.tracks.size(), 6u);
    EXPECT_EQ (pattern.tracks[0].steps.size(), 64u);
    EXPECT_TRUE (pattern.tracks[0].steps[2].on);
    EXPECT_EQ (pattern.tracks[0].steps[2].note, 0x3C);
    EXPECT_FALSE (pattern.tracks[0].muted);
}

// Trig fields are packed without padding here, so most steps start in the middle of a byte: 64
// steps of 14 bits fill 112 bytes. Notes, velocities and length codes follow as byte arrays of 64,
// at 112, 176 and 240 within the track.
TEST (ElektronCodec, AnalogRytmReadsFourteenBitFieldsAndMaskedNotes)
{
    const auto& profile = hw::analogRytmProfile();
    auto payload = blankPayload (profile, 13101, 5);
    const size_t track0 = 4, track1 = 4 + 641;

    // Step 0 = 0x0009 (on, accent), step 1 = 0x2002 (off), most significant bit first:
    // 00000000 001001|10 00000000 0010|0000.
    putRecord (payload, track0, { 0x00, 0x26, 0x00, 0x20 });
    // Step 63 of track 1 fills the last 14 bits of the 112-byte field: 0x3FFF is on.
    putRecord (payload, track1 + 110, { 0x3F, 0xFF });

    // Notes drop their top bit, so 0xBC reads as 0x3C, which is 60. 0x7F means no note, and 0xFF
    // becomes the same once masked. Step 4 holds 0x00, which is a real note 0 and not an absent
    // one.
    putRecord (payload, track0 + 112, { 0xFF, 0x7F, 0x3C, 0xBC, 0x00 });
    // Velocity is not masked: only 0xFF means none, and 0x80 comes through as 128. Length codes
    // follow the same rule, with 0xFF giving 0xffffffff.
    putRecord (payload, track0 + 176, { 0xFF, 0x7F, 100, 0x80 });
    putRecord (payload, track0 + 240, { 0xFF, 14, 0, 127 });
    // 0x0100 has a zero low byte, so a reader of that byte alone would report 0 and not 256.
    putBigEndian (payload, 13089, 0x0100, 2);     // pattern length in 16 bits

    hw::DecodedPattern pattern;
    ASSERT_TRUE (hw::decodeElektronPattern (profile, payload.data(), payload.size(), pattern).wasOk());
    ASSERT_EQ (pattern.tracks.size(), 13u);
    EXPECT_EQ (pattern.length, 256u);

    const auto& steps = pattern.tracks[0].steps;
    EXPECT_TRUE (steps[0].on);
    EXPECT_EQ (steps[0].flags, 0x0009u);
    EXPECT_FALSE (steps[1].on);
    EXPECT_EQ (steps[1].flags, 0x2002u);
    EXPECT_EQ (steps[2].flags, 0u);
    EXPECT_TRUE (pattern.tracks[1].steps[63].on);
    EXPECT_EQ (pattern.tracks[1].steps[63].flags, 0x3FFFu);
    // Step 63 starts at bit 882, two bits into byte 110. Those two bits are the end of step 62, so
    // a wrong shift would leave a value there.
    EXPECT_EQ (pattern.tracks[1].steps[62].flags, 0u);

    struct Case { size_t step; int note, velocity; std::uint32_t code; };

    // Each row is one step read across the three arrays, with -1 or 0xffffffff where the array
    // held "none". Step 4 was never written for velocity and length, so it shows the zero fill.
    for (auto c : { Case { 0, -1, -1, 0xffffffffu }, Case { 1, -1, 127, 14 }, Case { 2, 60, 100, 0 },
                    Case { 3, 60, 128, 127 }, Case { 4, 0, 0, 0 } })
    {
        SCOPED_TRACE (c.step);
        EXPECT_EQ (steps[c.step].note, c.note);
        EXPECT_EQ (steps[c.step].velocity, c.velocity);
        EXPECT_EQ (steps[c.step].lengthCode, c.code);
    }
}

// Records are six bytes: track, step, note, velocity, length code and a sixth byte that is 0 in
// the real records. Several records may name the same step; the first note becomes the step's note
// and later different ones become chord tones.
TEST (ElektronCodec, DigitoneIILockRecordsAddNotesAndChordTones)
{
    const auto& profile = hw::digitoneIIProfile();
    auto payload = blankPayload (profile, 89088, 3);
    size_t at = 18996;

    // For track 2, step 5: 64 becomes the note with velocity 90 and length 30. Each 60 is then
    // added as a chord tone, so a repeated tone is kept twice. The later 64 equals the note and
    // adds nothing, and the velocities and lengths of the later records do not replace the first
    // ones.
    for (auto record : { std::initializer_list<std::uint8_t> { 16, 5, 50, 80, 20, 0 },    // no track 16
                         { 2, 5, 64, 90, 30, 0 },
                         { 2, 5, 60, 20, 40, 0 },
                         { 2, 5, 60, 0xFF, 0xFF, 0 },
                         { 2, 5, 64, 1, 1, 0 },
                         { 2, 128, 70, 1, 1, 0 },                                           // no step 128
                         { 2, 6, 0xFF, 0xFF, 0xFF, 0 },
                         { 15, 127, 61, 0xFF, 12, 0 },
                         { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },                            // the end
                         { 3, 0, 40, 90, 30, 0 } })
    {
        putRecord (payload, at, record);
        at += 6;
    }

    hw::DecodedPattern pattern;
    ASSERT_TRUE (hw::decodeElektronPattern (profile, payload.data(), payload.size(), pattern).wasOk());

    const auto& step = pattern.tracks[2].steps[5];
    EXPECT_EQ (step.note, 64);
    EXPECT_EQ (step.chordTones, (std::vector<std::int32_t> { 60, 60 }));
    EXPECT_EQ (step.velocity, 90);
    EXPECT_EQ (step.lengthCode, 30u);
    EXPECT_EQ (pattern.tracks[2].steps[6].note, -1);
    // Track 15 and step 127 are the highest valid indexes. The fields stand alone: 0xFF leaves
    // velocity at -1 while note and length are taken.
    EXPECT_EQ (pattern.tracks[15].steps[127].note, 61);
    EXPECT_EQ (pattern.tracks[15].steps[127].velocity, -1);
    EXPECT_EQ (pattern.tracks[15].steps[127].lengthCode, 12u);
    // The record for track 3 lies behind the all-0xFF record and must not be reached. The next
    // check covers track 0, which no record names.
    EXPECT_EQ (pattern.tracks[3].steps[0].note, -1);
    EXPECT_EQ (pattern.tracks[0].steps[5].note, -1);
}

// A record here is 24 bytes, four groups of six, with a note in the third byte of each group.
// Track, step, velocity and length come from the first group, and the leading bytes of the other
// groups do not count as a track or an end mark.
TEST (ElektronCodec, DigitaktIILockRecordsCarryFourNotes)
{
    const auto& profile = hw::digitaktIIProfile();
    auto payload = blankPayload (profile, 89088, 4);
    putRecord (payload, 18948, { 1, 3, 48, 100, 20, 0,   0xFF, 0xFF, 52, 0xFF, 0xFF, 0,
                                 0xFF, 0xFF, 55, 0xFF, 0xFF, 0,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF });
    // A second record for the same step adds only 57: both 48s equal the step's note, and 0xFF is
    // no note. The tones therefore read 52, 55, 57 in record order, with velocity 100 and length
    // 20 still from the first record.
    putRecord (payload, 18948 + 24, { 1, 3, 48, 1, 1, 0,   0, 0, 57, 0, 0, 0,
                                      0, 0, 48, 0, 0, 0,   0, 0, 0xFF, 0, 0, 0 });

    hw::DecodedPattern pattern;
    ASSERT_TRUE (hw::decodeElektronPattern (profile, payload.data(), payload.size(), pattern).wasOk());

    const auto& step = pattern.tracks[1].steps[3];
    EXPECT_EQ (step.note, 48);
    EXPECT_EQ (step.chordTones, (std::vector<std::int32_t> { 52, 55, 57 }));
    EXPECT_EQ (step.velocity, 100);
    EXPECT_EQ (step.lengthCode, 20u);
    EXPECT_FALSE (pattern.perTrackLength);
}

// The first six bytes stay 0xFF and a valid record follows straight after. The walk must end at
// the empty one and not skip over it, so no step may gain a note or velocity.
TEST (ElektronCodec, AnEmptyFirstLockRecordEndsTheWalk)
{
    const auto& profile = hw::digitoneIIProfile();
    auto payload = blankPayload (profile, 89088, 3);
    putRecord (payload, 18996 + 6, { 0, 0, 60, 100, 14, 0 });

    hw::DecodedPattern pattern;
    ASSERT_TRUE (hw::decodeElektronPattern (profile, payload.data(), payload.size(), pattern).wasOk());

    for (const auto& track : pattern.tracks)
        for (const auto& step : track.steps)
            ASSERT_TRUE (step.note == -1 && step.chordTones.empty() && step.velocity == -1);
}

TEST (ElektronCodec, TheLockWalkStopsAtTheAreaEnd)
{
    // A layout whose lock area holds one and a half records: only the whole one is read.
    auto layout = hw::digitoneIIProfile();
    // The nine bytes 100 to 108 hold record 100 to 105 whole and only track, step and note of the
    // one at 106. Its note 62 is inside the area, yet the record must be left out because it does
    // not fit as a whole. The layout is a copy, so the shared profile is not changed.
    layout.lockAreaBegin = 100;
    layout.lockAreaEnd = 109;
    auto payload = blankPayload (layout, 89088, 3);
    putRecord (payload, 100, { 1, 1, 61, 0xFF, 0xFF, 0,   1, 2, 62, 0, 0, 0 });

    hw::DecodedPattern pattern;
    ASSERT_TRUE (hw::decodeElektronPattern (layout, payload.data(), payload.size(), pattern).wasOk());
    EXPECT_EQ (pattern.tracks[1].steps[1].note, 61);
    EXPECT_EQ (pattern.tracks[1].steps[2].note, -1);
}

// Channel bytes count from 0 and decoded channels from 1, so byte 15 becomes 16 and an untouched
// zero byte becomes 1. 0xFF turns into 0 or -1 depending on which channel it belongs to;
// ChannelBytesDecode pins that choice on its own.
TEST (ElektronCodec, SettingsChannelsAreDecoded)
{
    const auto& profile = hw::digitaktIIProfile();
    Bytes payload (16896, 0);
    putBigEndian (payload, 0, 1, 4);
    payload[27] = 0xFF;
    payload[28] = 0xFF;
    payload[29] = 0x20;
    payload[30] = 15;
    payload[44] = 0xFF;
    payload[45] = 0xFF;
    payload[46] = 0x20;

    hw::DeviceSettings settings;
    ASSERT_TRUE (hw::decodeDeviceSettings (profile, payload.data(), payload.size(), settings).wasOk());
    EXPECT_TRUE (settings.valid);
    EXPECT_EQ (settings.version, 1u);
    EXPECT_EQ (settings.autoChannel, 0);
    ASSERT_EQ (settings.trackChannels.size(), 16u);
    // The track bytes start at 28, so these four read 0xFF, 0x20, 15 and an untouched 0.
    EXPECT_EQ (settings.trackChannels[0], 0);
    EXPECT_EQ (settings.trackChannels[1], 0);
    EXPECT_EQ (settings.trackChannels[2], 16);
    EXPECT_EQ (settings.trackChannels[3], 1);
    EXPECT_EQ (settings.extraChannels, (std::array<std::int32_t, 4> { 0, -1, 0, 0 }));

    // The Analog Four has no first extra channel: it keeps its default.
    const auto& analogFour = hw::analogFourProfile();
    Bytes four (2277, 0);
    putBigEndian (four, 0, 11, 4);
    four[11] = 9;
    four[18] = 3;
    four[19] = 0xFF;
    four[20] = 0xFF;
    // The same settings object is decoded into again, so the result must replace the 16 track
    // channels with 6 and the earlier -1 in the second extra slot with 4.
    ASSERT_TRUE (hw::decodeDeviceSettings (analogFour, four.data(), four.size(), settings).wasOk());
    EXPECT_EQ (settings.autoChannel, 10);
    EXPECT_EQ (settings.trackChannels.size(), 6u);
    EXPECT_EQ (settings.extraChannels, (std::array<std::int32_t, 4> { 0, 4, -1, 0 }));
}

// Bytes 0 to 15 give channels 1 to 16 whatever the flag is. The flag matters only for 0xFF, which
// is -1 with it and 0 without. Other bytes, such as 16 or 0xFE, give 0.
TEST (ElektronCodec, ChannelBytesDecode)
{
    struct Case { std::uint8_t byte; bool flag; int channel; };

    for (auto c : { Case { 0xFF, true, -1 }, Case { 0xFF, false, 0 }, Case { 0, false, 1 }, Case { 15, true, 16 },
                    Case { 16, true, 0 }, Case { 0x20, false, 0 }, Case { 0x7F, true, 0 }, Case { 0xFE, true, 0 } })
    {
        SCOPED_TRACE ((int) c.byte);
        EXPECT_EQ (hw::decodeChannelByte (c.byte, c.flag), c.channel);
    }
}

TEST (ElektronCodec, OneTrackChannelIsRewritten)
{
    const auto& profile = hw::digitaktIIProfile();
    // The non-zero fill makes a stray write visible, because the whole payload is compared
    // afterwards. The version word must be set over it or the call would be refused.
    Bytes payload (16896, 0x55);
    putBigEndian (payload, 0, 1, 4);
    auto expected = payload;
    // Track 0 is byte 28, and channel 10 is stored as 9. Track 15 is byte 43 and takes 15 for
    // channel 16; expected carries on from the first write, so that one must survive the second.
    expected[28] = 9;

    ASSERT_TRUE (hw::setTrackChannel (profile, payload.data(), payload.size(), 0, 10).wasOk());
    EXPECT_EQ (payload, expected);

    expected[43] = 15;
    ASSERT_TRUE (hw::setTrackChannel (profile, payload.data(), payload.size(), 15, 16).wasOk());
    EXPECT_EQ (payload, expected);
}

TEST (ElektronCodec, FailingSettingsCallsNameTheProblemAndChangeNothing)
{
    const auto& digitakt = hw::digitaktIIProfile();
    Bytes good (16896, 0x55);
    putBigEndian (good, 0, 1, 4);
    auto wrongVersion = good;
    putBigEndian (wrongVersion, 0, 2, 4);

    // A layout whose channel block runs past the payload.
    auto stretched = digitakt;
    // Sixteen track bytes from 16890 would run to 16905, past the last index 16895. The decoder,
    // which takes no track, must refuse this layout too.
    stretched.channelBlockOffset = 16890;

    struct Case { const hw::DeviceProfile* profile; Bytes payload; int track, channel; std::string error; };

    // Tracks are passed from 0 but named from 1 in the message, so 16 reads as "track 17" and -1
    // as "track 0". The short payloads hold no valid version either, so their size message shows
    // that size is checked before version.
    for (const auto& c : {
             Case { &digitakt, good, 16, 1, "Elektron Digitakt II: track 17 is outside the device's channel block" },
             Case { &digitakt, good, -1, 1, "Elektron Digitakt II: track 0 is outside the device's channel block" },
             Case { &digitakt, good, 0, 17, "Channel 17 is outside 1..16" },
             Case { &digitakt, good, 0, 0, "Channel 0 is outside 1..16" },
             Case { &digitakt, Bytes (100, 0),  0, 1,
                    "Elektron Digitakt II: settings payload is 100 bytes, expected 16896 - firmware may have changed the format" },
             Case { &digitakt, Bytes (3, 0),  0, 1,
                    "Elektron Digitakt II: settings payload is 3 bytes, expected 16896 - firmware may have changed the format" },
             Case { &digitakt, {}, 0, 1, "Elektron Digitakt II: no settings payload" },
             Case { &digitakt, wrongVersion, 0, 1,
                    "Elektron Digitakt II: settings version 2 not supported (expected 1) - firmware may have changed the format" },
             Case { &hw::td3Profile(), good, 0, 1, "Behringer TD-3: channel-config read is not supported on this device" },
             Case { &hw::oxiOneMk2Profile(), good, 0, 1, "OXI ONE mk2: channel-config read is not supported on this device" },
             Case { &stretched, good, 8, 1, "Elektron Digitakt II: settings profile offsets exceed the payload size" } })
    {
        SCOPED_TRACE (c.error);
        auto payload = c.payload;       // exactly its own size
        auto* data = payload.empty() ? nullptr : payload.data();

        EXPECT_EQ (hw::setTrackChannel (*c.profile, data, payload.size(), c.track, c.channel).getErrorMessage().toStdString(), c.error);
        EXPECT_EQ (payload, c.payload);

        // The decoder shares every check but the track and channel ones.
        if (c.error.find ("track ") == std::string::npos && c.error.find ("Channel ") == std::string::npos)
        {
            hw::DeviceSettings settings;
            settings.autoChannel = 42;
            const auto decoded = hw::decodeDeviceSettings (*c.profile, data, payload.size(), settings);
            EXPECT_EQ (decoded.getErrorMessage().toStdString(), c.error);
            EXPECT_EQ (settings.autoChannel, 42);
            EXPECT_FALSE (settings.valid);
        }
    }
}

TEST (ElektronCodec, LockRecordsAreComparedWithTheLowBytesOfTheLayoutCounts)
{
    // 384 steps a track: a record byte is compared with 384's low byte, 128.
    auto layout = hw::digitoneIIProfile();
    layout.stepsPerTrack = 384;
    auto payload = blankPayload (layout, 89088, 3);
    // Step 127 is below 128 and is taken. Step 200 is below the real 384 but not below 128, so its
    // record is passed over.
    putRecord (payload, 18996, { 4, 127, 61, 0xFF, 0xFF, 0,   4, 200, 62, 0xFF, 0xFF, 0 });

    hw::DecodedPattern pattern;
    ASSERT_TRUE (hw::decodeElektronPattern (layout, payload.data(), payload.size(), pattern).wasOk());
    ASSERT_EQ (pattern.tracks[4].steps.size(), 384u);
    EXPECT_EQ (pattern.tracks[4].steps[127].note, 61);
    EXPECT_EQ (pattern.tracks[4].steps[200].note, -1);
}

TEST (ElektronCodecRobustness, LockNotesAbove127AreNoNotes)
{
    // A lock byte of 0x80..0xFE is no MIDI note: the voice's note and its chord tones would
    // carry it on, raw, into the rhythm part.
    const auto& digitone = hw::digitoneIIProfile();
    auto payload = blankPayload (digitone, 89088, 3);
    size_t at = 18996;

    // For track 2, step 5, the bytes 0x80 and 0xbc must not claim the note, so the third record's
    // 60 does. 0xfe must not become a chord tone. Masking the top bit, as the Analog Rytm notes
    // do, would turn 0x80 into note 0.
    for (auto record : { std::initializer_list<std::uint8_t> { 2, 5, 0x80, 90, 30, 0 },
                         { 2, 5, 0xbc, 90, 30, 0 },
                         { 2, 5, 60, 90, 30, 0 },
                         { 2, 5, 0xfe, 90, 30, 0 },
                         { 4, 1, 0xc8, 90, 30, 0 } })
    {
        putRecord (payload, at, record);
        at += 6;
    }

    hw::DecodedPattern pattern;
    ASSERT_TRUE (hw::decodeElektronPattern (digitone, payload.data(), payload.size(), pattern).wasOk());
    EXPECT_EQ (pattern.tracks[2].steps[5].note, 60);
    EXPECT_TRUE (pattern.tracks[2].steps[5].chordTones.empty());
    EXPECT_EQ (pattern.tracks[4].steps[1].note, -1);

    const auto& digitakt = hw::digitaktIIProfile();
    auto fourNotes = blankPayload (digitakt, 89088, 4);
    // The first group's 0x99 is refused but its track and step still place the record, so 52 from
    // the second group moves up to be the step's note.
    putRecord (fourNotes, 18948, { 1, 3, 0x99, 100, 20, 0,   0xFF, 0xFF, 52, 0xFF, 0xFF, 0,
                                   0xFF, 0xFF, 0x80, 0xFF, 0xFF, 0,   0xFF, 0xFF, 0xfd, 0xFF, 0xFF, 0xFF });
    ASSERT_TRUE (hw::decodeElektronPattern (digitakt, fourNotes.data(), fourNotes.size(), pattern).wasOk());
    EXPECT_EQ (pattern.tracks[1].steps[3].note, 52);
    EXPECT_TRUE (pattern.tracks[1].steps[3].chordTones.empty());

    // What reaches a rhythm voice: every note 0..127, or none.
    for (auto track : pattern.tracks)
    {
        for (auto& step : track.steps)
            step.on = true;

        for (const auto& record : hw::voiceStepsFromTrack (track, 128, false))
            EXPECT_TRUE (record.note >= -1 && record.note <= 127) << record.note;
    }
}
