/*
 * Builds small sets of track steps, writes them into zero-filled or prepared pattern dumps and
 * checks the resulting bytes at offsets taken from the device layouts. Steps reach a set by hand
 * through `gated`, from rendered rhythm voices or from a melodic line's MIDI events, and `written`
 * then turns the set into bytes. Writing may change both the dump and the set, so tests that
 * compare runs build a fresh set for each. One test decodes a written dump again, and the engine
 * fixture at the end runs the whole export, including the refusals that must leave the dump as it
 * was.
 */
#include "Engine/Playback/MelodicLineRender.h"
#include "Service/Hardware/ElektronCodec.h"
#include "Service/Hardware/ElektronTrackWriter.h"
#include "Support/ClipRenderFixture.h"

#include <gtest/gtest.h>

namespace
{
    namespace hw = Service::Hardware;
    using Bytes = std::vector<std::uint8_t>;
    using Condition = Utility::Trig::TrigCondition;

    /** A zero-filled dump of the layout with its version word at the head. */
    Bytes zeroDump (const hw::DeviceProfile& layout)
    {
        Bytes bytes ((size_t) layout.patternSize, 0);
        const auto version = (std::uint32_t) layout.patternVersion;

        // Most significant byte first: i = 0 takes bits 24 to 31 and i = 3 the lowest eight, the
        // same order `bigEndian` reads back.
        for (int i = 0; i < 4; ++i)
            bytes[(size_t) i] = (std::uint8_t) (version >> (24 - 8 * i));

        return bytes;
    }

    // Reads `width` bytes as one number with the first byte highest, so the bytes 0x03 0x81 give 3
    // * 256 + 129 = 897. Four bytes fill the result; with a larger width the first ones would be
    // shifted out.
    std::uint32_t bigEndian (const Bytes& bytes, std::uint64_t at, int width)
    {
        std::uint32_t value = 0;

        for (int i = 0; i < width; ++i)
            value = (value << 8) | bytes[(size_t) at + (size_t) i];

        return value;
    }

    // The offset of a track's block from the head of the dump. The track is widened before the
    // multiplication, so the product is computed in 64 bits.
    std::uint64_t trackStart (const hw::DeviceProfile& layout, int track)
    {
        return layout.firstTrackOffset + (std::uint64_t) track * layout.trackStride;
    }

    /** Gates on the steps, each with a note from 60 up, velocity 100 and a one-step length. */
    hw::ElektronTrack& gated (hw::ElektronTrackSet& set, const hw::DeviceProfile& layout, int track,
                              std::initializer_list<int> steps)
    {
        // The reference points into the set itself, so a test can go on changing the track after
        // this returns. `trackFor` is dereferenced unchecked: the track has to exist in the
        // layout.
        auto& t = *set.trackFor (layout, track);
        auto note = 60;

        for (auto s : steps)
        {
            t.gates[(size_t) s] = true;
            // Notes count up in the order the steps are listed, not in step order: { 2, 0 } puts
            // 60 on step 2 and 61 on step 0.
            t.notes[(size_t) s] = note++;
            t.velocities[(size_t) s] = 100;
            t.lengths[(size_t) s] = 24.0;
        }

        return t;
    }

    // Takes the dump by value and returns the written copy, so the caller's bytes stay as a
    // reference. The set is passed by reference because the writer may clear gates in it when it
    // rolls probabilities. An empty dump stands for a zero-filled one.
    Bytes written (const hw::DeviceProfile& layout, hw::ElektronTrackSet& set, int steps, Bytes dump = {},
                   juce::StringArray* warnings = nullptr, std::uint32_t seed = 7)
    {
        if (dump.empty())
            dump = zeroDump (layout);

        hw::writeElektronTrackBytes (dump, layout, set, steps, 0, seed, warnings);
        return dump;
    }

    // A copy of the Syntakt layout cut to 16 steps per track, so that a request for more steps has
    // to be clamped.
    hw::DeviceProfile sixteenStepLayout()
    {
        auto layout = hw::syntaktProfile();
        layout.stepsPerTrack = 16;
        return layout;
    }

    // A copy of the Syntakt layout with another trig encoding: the tests use 0 for 16-bit trig
    // words and 1 for 32-bit ones.
    hw::DeviceProfile wordLayout (int encoding)
    {
        auto layout = hw::syntaktProfile();
        layout.trigEncoding = encoding;
        return layout;
    }

    // A 16-step voice as the renderer would hand it over, with gates on the given steps. Its note
    // follows from its number, 36 + 3 = 39 for voice 3, which lets a test tell from a note which
    // voice supplied a step.
    hw::RenderedVoice voice (int number, std::initializer_list<int> steps, bool deviceMuted)
    {
        hw::RenderedVoice v;
        v.voice = number;
        v.note = 36 + number;
        v.deviceMuted = deviceMuted;
        v.gates.assign (16, false);
        v.notes.assign (16, v.note);
        v.velocities.assign (16, 90);
        v.lengths.assign (16, 12.0);
        v.ratchets.assign (16, false);
        v.conditions.assign (16, {});

        for (auto s : steps)
            v.gates[(size_t) s] = true;

        return v;
    }

    // Adds a note at tick positions. An `off` that is not later than `on` leaves out the note-off,
    // which makes a note without an end. The pairs are not matched here, so `updateMatchedPairs`
    // has to run once the last note is in.
    void addNote (RenderedMelodicLine& line, int channel, int note, double on, double off)
    {
        line.events.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100).withTimeStamp (on));

        if (off > on)
            line.events.addEvent (juce::MidiMessage::noteOff (channel, note).withTimeStamp (off));
    }
}

TEST (ElektronTrackWriter, StepsAreClampedToTheLayoutAndTheRestGetsTheEmptyForm)
{
    struct Case { const char* name; hw::DeviceProfile layout; int steps, written; };

    // A request is held between one step and what the layout offers: 64 becomes 16 and 0 becomes
    // 1. The zero-filled dump has its length mode byte at 0, so each track receives the length,
    // not just the one with a trig.
    for (const auto& c : { Case { "64 on 16", sixteenStepLayout(), 64, 16 }, Case { "0", hw::syntaktProfile(), 0, 1 } })
    {
        SCOPED_TRACE (c.name);
        hw::ElektronTrackSet set;
        gated (set, c.layout, 2, { 0 });
        const auto dump = written (c.layout, set, c.steps);

        for (int t = 0; t < c.layout.trackCount; ++t)
            EXPECT_EQ (dump[(size_t) (trackStart (c.layout, t) + c.layout.trackLengthOffset)], c.written) << t;

        EXPECT_EQ (dump[(size_t) c.layout.patternLengthOffset], c.written);
    }

    // Past the steps written: all ones for trig words, zero for packed fields.
    struct Form { const char* name; hw::DeviceProfile layout; int width; std::uint32_t beyond; };

    for (const auto& f : { Form { "16-bit", wordLayout (0), 2, 0xffffu }, Form { "32-bit", wordLayout (1), 4, 0xffffffffu } })
    {
        SCOPED_TRACE (f.name);
        hw::ElektronTrackSet set;
        gated (set, f.layout, 0, { 0 });
        const auto dump = written (f.layout, set, 16);
        const auto start = trackStart (f.layout, 0);

        // Step 0 has the trig, steps 1 and 15 are off but inside the length, and steps 16 and 31
        // lie beyond it. Checking both ends of each range catches a boundary that is wrong by one
        // step.
        EXPECT_EQ (bigEndian (dump, start, f.width), 897u);
        EXPECT_EQ (bigEndian (dump, start + (std::uint64_t) f.width, f.width), 16u);
        EXPECT_EQ (bigEndian (dump, start + 15u * (std::uint64_t) f.width, f.width), 16u);
        EXPECT_EQ (bigEndian (dump, start + 16u * (std::uint64_t) f.width, f.width), f.beyond);
        EXPECT_EQ (bigEndian (dump, start + 31u * (std::uint64_t) f.width, f.width), f.beyond);
    }

    const auto& rytm = hw::analogRytmProfile();
    auto full = zeroDump (rytm);
    // 64 fields of 14 bits are 896 bits, or 112 bytes. Filling them with ones first shows that the
    // writer really stores the zeros expected below and does not just leave them standing.
    std::fill (full.begin() + 4, full.begin() + 4 + 112, 0xFF);   // the packed trig fields of track 0
    hw::ElektronTrackSet set;
    gated (set, rytm, 0, { 0 });
    const auto dump = written (rytm, set, 16, full);
    // 14-bit fields: 897 (on), 512 (odd off), then 0 (even off) ... and 0 past step 16.
    EXPECT_EQ (bigEndian (dump, 4, 4), (897u << 18) | (512u << 4));
    // Sixteen fields of 14 bits take 224 bits, or 28 bytes, so the field after the last written
    // step begins exactly on this byte.
    EXPECT_EQ (bigEndian (dump, 4 + 28, 4), 0u) << "steps 16 and 17";
    EXPECT_EQ (dump[4 + 111], 0);
}

TEST (ElektronTrackWriter, OddStepsUseTheirOwnWordsOnlyWhereTheLayoutHasThem)
{
    struct Case { const char* name; hw::DeviceProfile layout; std::uint32_t oddOn, oddOff; };

    // Trig words are two bytes here, so offsets 2, 4 and 6 are steps 1, 2 and 3: an odd step with
    // a trig, an even one without and an odd one without. Syntakt's odd trig word is the 897 of
    // its even steps, while Analog Four has a separate pair.
    for (const auto& c : { Case { "Syntakt", hw::syntaktProfile(), 897, 16 }, Case { "Analog Four", hw::analogFourProfile(), 2497, 2048 } })
    {
        SCOPED_TRACE (c.name);
        hw::ElektronTrackSet set;
        gated (set, c.layout, 1, { 0, 1 });
        const auto dump = written (c.layout, set, 8);
        const auto start = trackStart (c.layout, 1);
        EXPECT_EQ (bigEndian (dump, start + 2, 2), c.oddOn);
        EXPECT_EQ (bigEndian (dump, start + 6, 2), c.oddOff);
        EXPECT_EQ (bigEndian (dump, start + 4, 2), (std::uint32_t) c.layout.trigOffWord);
    }
}

TEST (ElektronTrackWriter, TheFirstVoiceOnATrackWinsItsStepsAndDecidesItsMute)
{
    const auto& layout = hw::digitoneIIProfile();
    hw::ElektronTrackSet set;
    // Voices 3 and 5 share track 1 and both want step 2. Track 16 is one past the last index of
    // this device, so voice 7 must not create a track.
    const hw::TrackMap map { { "rhythm:3", 1 }, { "rhythm:5", 1 }, { "rhythm:6", 0 }, { "rhythm:7", 16 } };
    auto second = voice (5, { 2, 4 }, false);
    // Sets voice 5's note on the contested step apart from voice 3's 39, so the check below can
    // tell which of them was kept.
    second.notes[2] = 50;
    hw::gatherElektronVoiceSteps (set, layout, { voice (3, { 0, 2 }, true), second, voice (6, { 1 }, false),
                                                 voice (7, { 1 }, true) },
                                  16, map);

    ASSERT_EQ (set.tracks.size(), 2u) << "track 16 is beyond the device";
    const auto& track = set.tracks.at (1);
    EXPECT_TRUE (track.gates[0] && track.gates[2] && track.gates[4]);
    EXPECT_EQ (track.notes[2], 39) << "voice 3's note";
    // The roll key is the number of the voice that supplied the step, so steps on one track can
    // carry different keys.
    EXPECT_EQ (track.rollKeys[2], 3);
    EXPECT_EQ (track.rollKeys[4], 5);

    auto dump = zeroDump (layout);
    dump[88804] = 0x00;
    dump[88805] = 0x01;   // track 0 muted on the device, track 1 not
    dump = written (layout, set, 16, dump);
    // The mute word holds one bit per track, lowest bit first. Track 0's bit is cleared because
    // voice 6 is not muted, and track 1's is set because voice 3 came first and is muted, although
    // voice 5 on the same track is not. That turns 0x0001 into 0x0002.
    EXPECT_EQ (bigEndian (dump, 88804, 2), 0x0002u) << "voice 3 is silent on track 1; voice 6 plays on track 0";
}

TEST (ElektronTrackWriter, ALineSpreadOverChannelsFillsItsTrackAndTheNext)
{
    const auto& layout = hw::syntaktProfile();
    RenderedMelodicLine line;
    // The render starts one step into the pattern, which shifts the condition lookup but not the
    // step a note lands on.
    line.stepOffset = 1;
    addNote (line, 3, 60, 0, 12);
    addNote (line, 4, 61, 24, 48);
    addNote (line, 5, 62, 48, 0);      // no note-off
    addNote (line, 4, 70, 30, 40);     // step 1 already set on the track
    addNote (line, 1, 63, 72, 80);     // a channel below the base wraps to the last offset
    // Links each note-on to its note-off. The gathered lengths depend on this, so it has to follow
    // the last `addNote`.
    line.events.updateMatchedPairs();
    line.lineB.assign (4, false);

    const Condition conditions[2] = { { 100, 0, 1, 1, false }, { 50, 7, 1, 1, false } };
    hw::ElektronTrackSet set;
    // The line starts on track 4, spans two tracks and counts channels from 3. Channel 3 therefore
    // goes to track 4 and channel 4 to track 5, and channels outside that range, 5 and 1 here,
    // also land on track 5. A step is 24 ticks, so the note at tick 72 belongs to step 3.
    hw::gatherElektronMelodicNotes (set, layout, line, 16, { 4, 2, 3 }, {}, conditions, 2);

    ASSERT_EQ (set.tracks.size(), 2u);
    const auto& first = set.tracks.at (4);
    const auto& next = set.tracks.at (5);
    EXPECT_TRUE (first.gates[0]);
    // The note at tick 30 falls into step 1 as well, but on channel 4, where 61 already holds that
    // step. It neither replaces 61 nor moves over to this track.
    EXPECT_FALSE (first.gates[1]);
    EXPECT_DOUBLE_EQ (first.lengths[0], 12.0);
    // Render step 0 plus the offset 1, wrapped over two conditions, picks index 1, whose condition
    // number is 7.
    EXPECT_EQ (first.conditions[0].cnd, 7) << "pattern step 1 of the render's offset";
    EXPECT_TRUE (next.gates[1] && next.gates[2] && next.gates[3]);
    EXPECT_EQ (next.notes[1], 61);
    // The melodic line's roll key is 32, above the rhythm voice numbers used in these tests, so
    // its rolls do not share a key with them.
    EXPECT_EQ (next.rollKeys[1], 32);
    // A length of 0 records that the note has no end; the writer turns it into length byte 255
    // below.
    EXPECT_DOUBLE_EQ (next.lengths[2], 0.0);

    // The zero velocity and whatever the writer changes stay in this copy.
    auto copy = set;
    copy.tracks.at (5).velocities[1] = 0;
    const auto dump = written (layout, copy, 16);
    const auto start = trackStart (layout, 5);
    EXPECT_EQ (dump[(size_t) (start + layout.lengthArrayOffset + 2)], 255) << "no note-off";
    EXPECT_EQ (dump[(size_t) (start + layout.lengthArrayOffset + 1)], 14) << "one step";
    EXPECT_EQ (dump[(size_t) (start + layout.velocityArrayOffset + 1)], 255) << "velocity 0";
    EXPECT_EQ (dump[(size_t) (start + layout.noteArrayOffset + 1)], 61);
    EXPECT_EQ (dump[(size_t) (start + layout.noteArrayOffset + 0)], 255) << "a step without a trig";
}

TEST (ElektronTrackWriter, AProbabilityBesideAConditionIsRolledTheSameWayEveryTime)
{
    const auto& layout = hw::syntaktProfile();
    // Returns a new set on each call. Writing clears the gates of dropped trigs, so a set used
    // twice would enter the second run already thinned out.
    const auto build = [&layout]
    {
        hw::ElektronTrackSet set;
        auto& track = *set.trackFor (layout, 0);

        for (int s = 0; s < 64; ++s)
        {
            track.gates[(size_t) s] = true;
            track.notes[(size_t) s] = 60;
            track.conditions[(size_t) s] = { 50, 1, 1, 1, false };   // FILL at 50 %
            track.rollKeys[(size_t) s] = 7;
        }

        return set;
    };

    juce::StringArray warnings;
    auto first = build();
    // Both runs get the same seed, and the roll depends on that seed, the step and the roll key,
    // so the two dumps must match byte for byte.
    const auto dumpA = written (layout, first, 64, {}, &warnings, 1234);
    auto again = build();
    const auto dumpB = written (layout, again, 64, {}, nullptr, 1234);
    EXPECT_EQ (dumpA, dumpB);
    EXPECT_EQ (warnings, juce::StringArray ("Some steps had both a probability and a condition; on this device's single "
                                            "slot the probability was pre-rolled (a few trigs dropped)."));

    auto kept = 0;

    for (int s = 0; s < 64; ++s)
    {
        // Repeats the writer's roll with the same seed, step and key. A kept trig has its
        // probability used up and stores the condition alone, code 22 for FILL; a dropped one
        // loses its gate and stores 255.
        const auto keeps = Utility::Trig::passesChance (1234, Utility::Trig::conditionKey ((std::uint32_t) s, 7), 50);
        kept += keeps ? 1 : 0;
        EXPECT_EQ (first.tracks.at (0).gates[(size_t) s], keeps) << s;
        EXPECT_EQ (dumpA[(size_t) (4 + layout.conditionArrayOffsets[0] + (std::uint64_t) s)], keeps ? 22 : 255) << s;
    }

    // Guards the comparison above against a roll that keeps or drops everything, which would agree
    // without showing that chance was applied.
    EXPECT_GT (kept, 0);
    EXPECT_LT (kept, 64);
}

TEST (ElektronTrackWriter, LockRecordsOfOtherTracksStayAndAFullAreaTakesNoMore)
{
    struct Record { int track, step; };

    const auto& digitone = hw::digitoneIIProfile();
    auto dump = zeroDump (digitone);
    // 0xFF in the track byte marks a free record and ends the list, so an area without locks has
    // to be filled with it, not with zeros.
    std::fill (dump.begin() + (std::ptrdiff_t) digitone.lockAreaBegin, dump.begin() + (std::ptrdiff_t) digitone.lockAreaEnd, 0xFF);
    // Places a six-byte record at an index: track, step, note, velocity, length code and a closing
    // zero.
    const auto putOld = [&dump, &digitone] (int index, std::uint8_t track, std::uint8_t step)
    {
        const std::uint8_t record[] = { track, step, 50, 60, 70, 0 };
        std::copy (std::begin (record), std::end (record), dump.begin() + (std::ptrdiff_t) (digitone.lockAreaBegin + 6u * (unsigned) index));
    };

    putOld (0, 9, 3);       // an unmapped track: stays
    putOld (1, 1, 5);       // a written track: replaced
    putOld (2, 1, 200);     // beyond the steps a track holds: stays
    putOld (3, 20, 3);      // no such track: dropped

    hw::ElektronTrackSet set;
    gated (set, digitone, 1, { 2, 0 });
    dump = written (digitone, set, 16, dump);

    std::vector<std::vector<int>> records;

    // Walks record by record until the first free one. This finds them all because the kept
    // records are moved together and the new ones follow directly.
    for (auto at = digitone.lockAreaBegin; dump[(size_t) at] != 0xFF; at += 6)
        records.push_back ({ dump[(size_t) at], dump[(size_t) at + 1], dump[(size_t) at + 2], dump[(size_t) at + 3],
                             dump[(size_t) at + 4], dump[(size_t) at + 5] });

    // The track had its steps listed as 2, then 0, so step 0 carries note 61 and step 2 note 60.
    // The one-step length of 24 ticks appears as code 14.
    EXPECT_EQ (records, (std::vector<std::vector<int>> { { 9, 3, 50, 60, 70, 0 }, { 1, 200, 50, 60, 70, 0 },
                                                          { 1, 0, 61, 100, 14, 0 }, { 1, 2, 60, 100, 14, 0 } }))
        << "new records in ascending step order";

    // Room for two records: the third trig finds none, and nothing is written past the area.
    auto small = digitone;
    small.lockAreaEnd = small.lockAreaBegin + 12;
    auto tight = zeroDump (small);
    std::fill (tight.begin() + (std::ptrdiff_t) small.lockAreaBegin, tight.begin() + (std::ptrdiff_t) small.lockAreaEnd, 0xFF);
    hw::ElektronTrackSet three;
    gated (three, small, 0, { 0, 1, 2 });
    tight = written (small, three, 16, tight);
    // Byte 7 is the step byte of the second record, so the two that fit are steps 0 and 1 and the
    // trig on step 2 is left out.
    EXPECT_EQ (tight[(size_t) small.lockAreaBegin + 7], 1);
    EXPECT_EQ (tight[(size_t) small.lockAreaEnd], 0) << "the byte after the area is untouched";

    // Four-note records: the note in the first group only.
    const auto& digitakt = hw::digitaktIIProfile();
    hw::ElektronTrackSet one;
    gated (one, digitakt, 3, { 5 });
    auto area = zeroDump (digitakt);
    std::fill (area.begin() + (std::ptrdiff_t) digitakt.lockAreaBegin, area.begin() + (std::ptrdiff_t) digitakt.lockAreaEnd, 0xFF);
    area = written (digitakt, one, 16, area);
    const auto at = (size_t) digitakt.lockAreaBegin;
    // One trig takes four records of six bytes, 24 in all. Each repeats track, step, velocity and
    // length; the last three have 255 where the note would be.
    EXPECT_EQ (std::vector<int> (area.begin() + (std::ptrdiff_t) at, area.begin() + (std::ptrdiff_t) at + 24),
               (std::vector<int> { 3, 5, 60, 100, 14, 0, 3, 5, 255, 100, 14, 0, 3, 5, 255, 100, 14, 0, 3, 5, 255, 100, 14, 0 }));
    EXPECT_EQ (area[at + 24], 0xFF);
}

TEST (ElektronTrackWriter, PerTrackLengthsLeaveUntouchedTracksAlone)
{
    const auto& layout = hw::syntaktProfile();

    // With the mode byte at 1 each track has its own length, so track 2 becomes 16 while track 3
    // and the pattern length keep 64. With 0 the length is shared and all of them have to follow.
    for (const auto perTrack : { true, false })
    {
        SCOPED_TRACE (perTrack);
        auto dump = zeroDump (layout);
        dump[(size_t) layout.trackLengthModeOffset] = perTrack ? 1 : 0;

        for (int t = 0; t < layout.trackCount; ++t)
            dump[(size_t) (trackStart (layout, t) + layout.trackLengthOffset)] = 64;

        dump[(size_t) layout.patternLengthOffset] = 64;
        hw::ElektronTrackSet set;
        gated (set, layout, 2, { 0 });
        dump = written (layout, set, 16, dump);

        EXPECT_EQ (dump[(size_t) (trackStart (layout, 2) + layout.trackLengthOffset)], 16);
        EXPECT_EQ (dump[(size_t) (trackStart (layout, 3) + layout.trackLengthOffset)], perTrack ? 64 : 16);
        EXPECT_EQ (dump[(size_t) layout.patternLengthOffset], perTrack ? 64 : 16);
    }
}

TEST (ElektronTrackWriter, OnTheAnalogRytmOneByteHoldsTheNoteAndTheNoneBit)
{
    const auto& layout = hw::analogRytmProfile();
    hw::ElektronTrackSet set;
    // Steps 0 and 1 get notes 60 and 61, and only step 1 is given a condition, so the two forms of
    // the note byte can be compared.
    auto& track = gated (set, layout, 0, { 0, 1 });
    track.conditions[1] = { 100, 7, 1, 1, false };   // 1ST: slot code 28 = 0b011100
    const auto dump = written (layout, set, 16);
    const auto at = [&layout] (int array, int step) { return (size_t) (4 + layout.conditionBitOffsets[(size_t) array] + (std::uint64_t) step); };

    EXPECT_EQ (dump[at (0, 0)], 0x80 | 60) << "no condition: the none-bit beside note 60";
    EXPECT_EQ (dump[at (0, 1)], 61) << "a condition clears the none-bit";
    EXPECT_EQ (dump[at (0, 2)], 0xFF) << "no trig: no note and no condition";
    // The six-bit code is split over the top bits of three arrays: 01 here, then 1, then 100 give
    // 011100, which is 28. The code for no condition, 63, has all bits set, so the last array
    // shows 111, or 0xE0.
    EXPECT_EQ (dump[at (1, 1)], 0x40);
    EXPECT_EQ (dump[at (2, 1)], 0x80);
    EXPECT_EQ (dump[at (3, 1)], 0x80);
    EXPECT_EQ (dump[at (3, 2)], 0xE0) << "code 63 for no condition";
}

TEST (ElektronTrackWriter, AWrittenDumpDecodesToWhatWasWritten)
{
    // Runs the same steps through devices that store trigs, notes and locks in different ways, so
    // a writer and decoder that disagree on one layout show up under its name.
    for (const auto* layout : { &hw::digitoneIIProfile(), &hw::digitaktIIProfile(), &hw::syntaktProfile(),
                                &hw::analogFourProfile(), &hw::analogRytmProfile() })
    {
        SCOPED_TRACE (layout->name);
        hw::ElektronTrackSet set;
        auto& track = gated (set, *layout, 2, { 0, 3, 5 });
        track.lengths[3] = 48.0;
        track.lengths[5] = 0.0;
        track.velocities[5] = 127;
        auto dump = zeroDump (*layout);
        std::fill (dump.begin() + (std::ptrdiff_t) layout->lockAreaBegin, dump.begin() + (std::ptrdiff_t) layout->lockAreaEnd, 0xFF);
        dump = written (*layout, set, 16, dump);

        hw::DecodedPattern decoded;
        const auto result = hw::decodeElektronPattern (*layout, dump.data(), dump.size(), decoded);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        ASSERT_GT (decoded.tracks.size(), 2u);
        const auto& steps = decoded.tracks[2].steps;

        struct Case { int step; bool on; int note, velocity; std::uint32_t code; };

        // Steps 0, 3 and 5 carry notes 60, 61 and 62. The lengths 24 and 48 ticks come back as
        // codes 14 and 30, and a length of 0 comes back as all ones. A step without a trig decodes
        // to -1 for note and velocity.
        for (auto c : { Case { 0, true, 60, 100, 14 }, Case { 3, true, 61, 100, 30 }, Case { 5, true, 62, 127, 0xffffffffu },
                        Case { 1, false, -1, -1, 0xffffffffu } })
        {
            SCOPED_TRACE (c.step);
            EXPECT_EQ (steps[(size_t) c.step].on, c.on);
            EXPECT_EQ (steps[(size_t) c.step].note, c.note);
            EXPECT_EQ (steps[(size_t) c.step].velocity, c.velocity);
            EXPECT_EQ (steps[(size_t) c.step].lengthCode, c.code);
        }

        EXPECT_EQ (decoded.tracks[2].length, 16);
    }
}

TEST (ElektronTrackWriter, LengthBytesShareTheDeviceLengthCode)
{
    struct Case { double ticks; int byte; };

    // Zero and negative lengths give 255, the byte for a note without an end, while a huge length
    // stops at 127 and so cannot be mistaken for it. Lengths between two codes are mapped to one
    // of them: 13 ticks share code 0 with 12.
    for (auto c : { Case { 24.0, 14 }, Case { 12.0, 0 }, Case { 48.0, 30 }, Case { 0.0, 255 }, Case { -3.0, 255 },
                    Case { 1.0e9, 127 }, Case { 13.0, 0 }, Case { 18.0, 7 } })
    {
        SCOPED_TRACE (c.ticks);
        EXPECT_EQ (hw::elektronLengthByte (c.ticks), c.byte);
    }
}

namespace
{
    // Runs the complete export from a rendered clip. `write` publishes first so that the engine
    // sees the current pattern, and clears the error so that a message belongs to the latest call;
    // warnings add up over calls.
    struct ElektronTrackWriterEngine : selkor::test::ClipRenderFixture
    {
        bool write (Bytes& dump, const hw::DeviceProfile& layout, hw::TrackMap map)
        {
            publish();
            hw::PatternExporter::ExportOptions options;
            options.profile = &layout;
            options.steps = 16;
            options.trackMap = std::move (map);
            error = {};
            return hw::writeElektronPattern (dump, layout, options, engine, error, &warnings);
        }

        juce::String error;
        juce::StringArray warnings;
    };
}

TEST_F (ElektronTrackWriterEngine, TheDefaultMapWritesTheMelodicLineAndRefusalsChangeNothing)
{
    const auto& layout = hw::digitoneIIProfile();
    auto dump = zeroDump (layout);
    std::fill (dump.begin() + (std::ptrdiff_t) layout.lockAreaBegin, dump.begin() + (std::ptrdiff_t) layout.lockAreaEnd, 0xFF);
    ASSERT_TRUE (write (dump, layout, {})) << error;

    hw::DecodedPattern decoded;
    ASSERT_TRUE (hw::decodeElektronPattern (layout, dump.data(), dump.size(), decoded).wasOk());

    for (int s = 0; s < 16; ++s)
    {
        EXPECT_TRUE (decoded.tracks[0].steps[(size_t) s].on) << s;
        EXPECT_GE (decoded.tracks[0].steps[(size_t) s].note, 0) << s;
    }

    EXPECT_FALSE (decoded.tracks[1].steps[0].on) << "no Melodic B notes";

    const auto before = dump;
    // Track -1 takes the melodic line out of the export, which leaves nothing to write. The dump
    // is compared as a whole because a refusal must not leave a partial change behind.
    EXPECT_FALSE (write (dump, layout, { { "melodicA", -1 } }));
    EXPECT_EQ (error, "No tracks to write (no notes found in rendered pattern)");
    EXPECT_EQ (dump, before);

    // One byte short of the layout's size is enough for a refusal, and the shortened dump must
    // also come back unchanged.
    Bytes shorter (before.begin(), before.end() - 1);
    EXPECT_FALSE (write (shorter, layout, {}));
    EXPECT_EQ (error, "Unexpected pattern size 89087 B (expected 89088 B)");
    EXPECT_EQ (shorter, Bytes (before.begin(), before.end() - 1));
}
