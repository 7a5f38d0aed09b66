/*
 * Checks the common form a decoded hardware pattern takes before its steps become voice records.
 * Tracks are built by hand or from note events, and voiceStepsFromTrack turns each counted step
 * into a record with note, velocity, length and accent. On the way a length travels as a
 * logarithmic code, with 0xffffffff for none, and becomes a percentage of one step in the record.
 * How many steps count depends on the track's own length, the steps it holds and the caller's
 * limit together.
 */
#include "Service/Hardware/DecodedPattern.h"
#include "Service/Hardware/Td3NoteList.h"

#include <climits>

#include <gtest/gtest.h>

namespace
{
    namespace hw = Service::Hardware;

    // The value 8 in flags marks an accent; the default of 0 gives a plain step.
    hw::DecodedStep onStep (int note, int velocity, std::uint32_t code, std::uint32_t flags = 0)
    {
        hw::DecodedStep step;
        step.on = true;
        step.note = note;
        step.velocity = velocity;
        step.lengthCode = code;
        step.flags = flags;
        return step;
    }
}

TEST (DecodedPattern, LengthCodesDoubleEverySixteenCodes)
{
    struct Case { std::uint32_t code; int percent; };

    // The percentage is 100 * 2^((code - 14) / 16), rounded: code 14 is one step, code 30 two
    // steps, and code 0 gives 54.5, so 55. Codes above 127 mean no length and give 0.
    for (auto c : { Case { 0, 55 }, Case { 13, 96 }, Case { 14, 100 }, Case { 15, 104 }, Case { 30, 200 },
                    Case { 78, 1600 }, Case { 126, 12800 }, Case { 127, 13367 }, Case { 128, 0 },
                    Case { 0xffffffffu, 0 } })
    {
        SCOPED_TRACE (c.code);
        EXPECT_EQ (hw::lengthPercentFromCode (c.code), c.percent);
    }
}

TEST (DecodedPattern, StepCountsBecomeLengthCodesAndComeBack)
{
    struct Case { int steps, code, percent; };

    // The code is 14 + 16 * log2 (steps), rounded, so only powers of two come back exactly: 3
    // steps give 39.4, hence code 39 and 295 %. Long counts stop at 127, and a count of one or
    // less has no code, which is -1.
    for (auto c : { Case { 2, 30, 200 }, Case { 3, 39, 295 }, Case { 4, 46, 400 }, Case { 5, 51, 497 },
                    Case { 6, 55, 591 }, Case { 7, 59, 703 }, Case { 8, 62, 800 }, Case { 16, 78, 1600 },
                    Case { 128, 126, 12800 }, Case { 1000, 127, 13367 }, Case { INT_MAX, 127, 13367 },
                    Case { 1, -1, 0 }, Case { 0, -1, 0 }, Case { -7, -1, 0 }, Case { INT_MIN, -1, 0 } })
    {
        SCOPED_TRACE (c.steps);
        EXPECT_EQ (hw::lengthCodeFromSteps (c.steps), c.code);
        // The cast turns -1 into 0xffffffff, which lies above 127 and so reads as no length.
        EXPECT_EQ (hw::lengthPercentFromCode ((std::uint32_t) c.code), c.percent);
    }
}

TEST (DecodedPattern, StepRecordsCarryNotesVelocitiesLengthsAndAccentsOfOnStepsOnly)
{
    hw::DecodedTrack track;
    // The third step is on but has no note, velocity or length of its own. It shows what unset
    // values become in a record: the note stays -1, velocity and length turn into 0.
    track.steps = { onStep (60, 200, 14, 8), hw::DecodedStep {}, onStep (-1, -1, 0xffffffffu, 8), onStep (64, 90, 30, 0) };
    track.steps[1].note = 70;   // an off step keeps nothing

    struct Case { bool accents; int count; std::vector<bool> accented; };

    // An accent needs both the flag on the step and the caller's accents argument. The last case
    // shows the limit cutting four steps down to two.
    for (const auto& c : { Case { true, 128, { true, false, true, false } }, Case { false, 128, { false, false, false, false } },
                           Case { true, 2, { true, false } } })
    {
        SCOPED_TRACE (c.count);
        const auto records = hw::voiceStepsFromTrack (track, c.count, c.accents);
        // Asserted, because the loop below indexes accented by the number of records.
        ASSERT_EQ (records.size(), c.accented.size());

        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ (records[i].accent, c.accented[i]) << i;
    }

    const auto records = hw::voiceStepsFromTrack (track, 128, true);
    EXPECT_TRUE (records[0].active);
    EXPECT_EQ (records[0].velocity, 127);
    EXPECT_EQ (records[0].length, 100);
    EXPECT_FALSE (records[1].active);
    EXPECT_EQ (records[1].note, -1);
    EXPECT_EQ (records[2].note, -1);
    EXPECT_EQ (records[2].velocity, 0);
    EXPECT_EQ (records[2].length, 0);
    EXPECT_EQ (records[3].length, 200);
}

TEST (DecodedPattern, TheTracksOwnLengthDecidesHowManyStepsCount)
{
    struct Case { int length, held, limit, counted; };

    // A length above zero is taken as it is; otherwise the number of held steps stands in for it.
    // The result is then capped by the held steps and by the limit: 40 with 16 held gives 16, and
    // -3 with a limit of 8 gives 8.
    for (auto c : { Case { 40, 16, 128, 16 }, Case { 5, 16, 128, 5 }, Case { 0, 16, 128, 16 }, Case { -3, 16, 8, 8 },
                    Case { 130, 130, 128, 128 }, Case { 0, 0, 128, 1 } })
    {
        SCOPED_TRACE (juce::String (c.length) + " of " + juce::String (c.held));
        hw::DecodedTrack track;
        track.length = c.length;
        track.steps.resize ((size_t) c.held, onStep (60, 100, 14));
        EXPECT_EQ (track.playableSteps (c.limit), c.counted);
        // A track without steps still answers one playable step, yet there is no step to turn into
        // a record, so the list is empty.
        EXPECT_EQ ((int) hw::voiceStepsFromTrack (track, c.limit, false).size(), c.held == 0 ? 0 : c.counted);
    }
}

TEST (DecodedPattern, ChordTonesAndActiveStepsCountOnCountedOnStepsOnly)
{
    hw::DecodedTrack track;
    track.length = 3;
    track.steps = { onStep (60, 100, 14), hw::DecodedStep {}, onStep (62, 100, 14), onStep (64, 100, 14) };
    track.steps[0].chordTones = { 64, 67 };
    track.steps[1].chordTones = { 65 };   // off
    track.steps[3].chordTones = { 67 };   // beyond the track's length

    EXPECT_EQ (track.countChordTones (128), 2);
    EXPECT_EQ (track.countChordTones (0), 0);

    struct Case { int limit, active; };

    // Limit 2 covers steps 0 and 1, of which only the first is on. Limits of zero or less count
    // nothing.
    for (auto c : { Case { 128, 2 }, Case { 2, 1 }, Case { 1, 1 }, Case { 0, 0 }, Case { -4, 0 } })
        EXPECT_EQ (track.countActiveSteps (c.limit), c.active) << c.limit;

    EXPECT_EQ (hw::DecodedTrack {}.countActiveSteps (128), 0);
    EXPECT_EQ (hw::DecodedTrack {}.countChordTones (128), 0);
}

TEST (DecodedPattern, TracksWithoutANameAreCalledByTheirNumber)
{
    hw::DeviceProfile profile;
    profile.trackNames = { "BD", "", "SD" };

    struct Case { int track; const char* label; };

    // The fallback is "T" plus the index plus one, used for an empty name as well as for an index
    // outside the list; -1 is not refused and gives T0.
    for (auto c : { Case { 0, "BD" }, Case { 1, "T2" }, Case { 2, "SD" }, Case { 3, "T4" }, Case { -1, "T0" } })
    {
        SCOPED_TRACE (c.track);
        EXPECT_EQ (hw::deviceTrackName (profile, c.track), c.label);
    }
}

TEST (DecodedPattern, TrackNamesComeFromTheRealProfiles)
{
    EXPECT_EQ (hw::deviceTrackName (hw::analogRytmProfile(), 0), "BD");
    EXPECT_EQ (hw::deviceTrackName (hw::analogRytmProfile(), 12), "FX");
    // Thirteen tracks have names, so index 13 is the first to fall back to its number. The two
    // profiles checked next name no tracks at all.
    EXPECT_EQ (hw::deviceTrackName (hw::analogRytmProfile(), 13), "T14");
    EXPECT_EQ (hw::deviceTrackName (hw::digitaktIIProfile(), 2), "T3");
    EXPECT_EQ (hw::deviceTrackName (hw::td3Profile(), 0), "T1");
}

namespace
{
    /** A 16-step TD-3 pattern with one note per entry of (first step, MIDI note, steps), every
        other step resting. */
    Service::Td3::Pattern td3Playing (std::initializer_list<std::array<int, 3>> notes, int stepCount = 16)
    {
        Service::Td3::Pattern pattern;
        pattern.stepCount = stepCount;

        for (auto& step : pattern.steps)
            step.rest = true;

        // Pitches are packed by note, not by step: the third entry's pitch goes to steps[2] even
        // if that note starts on step 14. Entries must therefore come in playing order and stay
        // inside the steps array.
        size_t slot = 0;

        for (auto [first, note, length] : notes)
        {
            // The stored pitch lies 12 below the MIDI note, so 36 is written as 24.
            pattern.steps[slot++].pitch = note - 12;

            for (int k = first; k < first + length; ++k)
            {
                pattern.steps[(size_t) k].rest = false;
                // The flag is true on the step that starts a note and false on the steps that
                // prolong it.
                pattern.steps[(size_t) k].tie = k == first;
            }
        }

        return pattern;
    }
}

TEST (DecodedPattern, ATd3PatternBecomesOneTrackOfSixteenSteps)
{
    auto td3 = td3Playing ({ { 0, 36, 1 }, { 4, 48, 3 }, { 14, 40, 2 } });
    // Accent and slide are indexed by note as the pitches are, so steps[2] speaks of the note that
    // starts on step 14.
    td3.steps[1].accent = true;     // the second note
    td3.steps[2].slide = true;      // the third note

    const auto decoded = hw::decodedPatternFromTd3 (td3);
    EXPECT_EQ (decoded.version, 0u);
    EXPECT_EQ (decoded.length, 0u);
    EXPECT_FALSE (decoded.perTrackLength);
    ASSERT_EQ (decoded.tracks.size(), 1u);

    const auto& track = decoded.tracks[0];
    EXPECT_EQ (track.index, 0);
    EXPECT_EQ (track.length, 16);
    EXPECT_FALSE (track.muted);
    ASSERT_EQ (track.steps.size(), 16u);

    struct Expected { int step; int note; std::uint32_t code; std::uint32_t flags; };

    // Three steps give code 39 and two give 30, while a single step carries no code. The accent
    // arrives as flag 8; the slide leaves flags at 0 and is kept in a field of its own.
    for (auto e : { Expected { 0, 36, 0xffffffffu, 0 }, Expected { 4, 48, 39, 8 }, Expected { 14, 40, 30, 0 } })
    {
        SCOPED_TRACE (e.step);
        const auto& step = track.steps[(size_t) e.step];
        EXPECT_TRUE (step.on);
        EXPECT_EQ (step.note, e.note);
        EXPECT_EQ (step.lengthCode, e.code);
        EXPECT_EQ (step.flags, e.flags);
        EXPECT_EQ (step.velocity, -1);
    }

    EXPECT_EQ (track.countActiveSteps (128), 3);
    EXPECT_TRUE (track.steps[15].slide);             // the last step the sliding note covers
    EXPECT_FALSE (track.steps[14].slide);

    // A one-step note has no length of its own.
    const auto voice = hw::voiceStepsFromTrack (track, 128, hw::takesAccents (hw::td3Profile()));
    ASSERT_EQ (voice.size(), 16u);
    EXPECT_EQ (voice[0].length, 0);
    EXPECT_EQ (voice[4].length, 295);
    EXPECT_TRUE (voice[4].accent);
    EXPECT_FALSE (voice[1].active);
}

TEST (DecodedPattern, Td3NotesAreHeldInsideTheTrack)
{
    using Service::Td3::Td3NoteEvent;

    // A three-step note on step 14 runs past the last step: its slide lands on step 15.
    const auto track = hw::decodedTrackFromTd3Notes ({ Td3NoteEvent { 14, 200, 3, true, true },
                                                       Td3NoteEvent { 2, -9, 1, false, true },
                                                       Td3NoteEvent { -1, 60, 1, false, false },
                                                       Td3NoteEvent { 16, 60, 1, false, false } }, 16);
    // Code 39 keeps the full three steps although only two fit. Just the slide is pulled back,
    // from 14 + 3 - 1 = 16 to 15. Notes 200 and -9 are held to 127 and 0, and the events starting
    // at -1 and 16 are dropped.
    ASSERT_EQ (track.steps.size(), 16u);
    EXPECT_EQ (track.steps[14].lengthCode, 39u);
    EXPECT_EQ (track.steps[14].note, 127);
    EXPECT_EQ (track.steps[14].flags, 8u);
    EXPECT_TRUE (track.steps[15].slide && ! track.steps[15].on);
    EXPECT_EQ (track.steps[2].note, 0);
    EXPECT_TRUE (track.steps[2].slide);             // a one-step note slides from its own step
    EXPECT_EQ (track.countActiveSteps (128), 2);

    // Track lengths are held to 1..16.
    EXPECT_EQ (hw::decodedTrackFromTd3Notes ({}, 40).length, 16);
    EXPECT_EQ (hw::decodedTrackFromTd3Notes ({}, -2).length, 1);
}

TEST (DecodedPattern, ATd3StepCountOfZeroKeepsOnlyTheFirstStep)
{
    // The note walk then covers all 16 steps, but the track is one step long.
    const auto decoded = hw::decodedPatternFromTd3 (td3Playing ({ { 0, 36, 2 }, { 4, 40, 1 } }, 0));
    // The second note starts on step 4, beyond the one-step track, and is dropped, while the first
    // keeps code 30 for its two steps. Sixteen steps stay in storage, but only one of them counts.
    const auto& track = decoded.tracks.at (0);
    EXPECT_EQ (track.length, 1);
    EXPECT_EQ (track.steps.size(), 16u);
    EXPECT_TRUE (track.steps[0].on);
    EXPECT_EQ (track.steps[0].lengthCode, 30u);
    EXPECT_FALSE (track.steps[4].on);
    EXPECT_EQ (track.countActiveSteps (128), 1);
    EXPECT_EQ (hw::voiceStepsFromTrack (track, 128, true).size(), 1u);
}

TEST (DecodedPattern, AccentsAndMutesFollowTheDeviceKind)
{
    struct Case { int transport, trigEncoding; std::uint64_t muteMask; bool accents, mutes; };

    // Accents are taken with transport 3, or with transport 0 when trigEncoding is 2; transport 1
    // with that same encoding refuses them. Mutes need a muteMaskOffset, where 0 means the device
    // has no mask.
    for (auto c : { Case { 3, 0, 0, true, false }, Case { 0, 2, 88804, true, true }, Case { 0, 0, 0, false, false },
                    Case { 1, 2, 0, false, false } })
    {
        SCOPED_TRACE (juce::String (c.transport) + "/" + juce::String (c.trigEncoding));
        hw::DeviceProfile profile;
        profile.transport = c.transport;
        profile.trigEncoding = c.trigEncoding;
        profile.muteMaskOffset = c.muteMask;
        EXPECT_EQ (hw::takesAccents (profile), c.accents);
        EXPECT_EQ (hw::importsTrackMutes (profile), c.mutes);
    }
}
