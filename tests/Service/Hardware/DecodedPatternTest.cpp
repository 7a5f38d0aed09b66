#include "Service/Hardware/DecodedPattern.h"

#include <gtest/gtest.h>

namespace
{
    namespace hw = Service::Hardware;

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

    for (auto c : { Case { 0, 55 }, Case { 13, 96 }, Case { 14, 100 }, Case { 15, 104 }, Case { 30, 200 },
                    Case { 78, 1600 }, Case { 126, 12800 }, Case { 127, 13367 }, Case { 128, 0 },
                    Case { 0xffffffffu, 0 } })
    {
        SCOPED_TRACE (c.code);
        EXPECT_EQ (hw::lengthPercentFromCode (c.code), c.percent);
    }
}

TEST (DecodedPattern, StepRecordsCarryNotesVelocitiesLengthsAndAccentsOfOnStepsOnly)
{
    hw::DecodedTrack track;
    track.steps = { onStep (60, 200, 14, 8), hw::DecodedStep {}, onStep (-1, -1, 0xffffffffu, 8), onStep (64, 90, 30, 0) };
    track.steps[1].note = 70;   // an off step keeps nothing

    struct Case { bool accents; int count; std::vector<bool> accented; };

    for (const auto& c : { Case { true, 128, { true, false, true, false } }, Case { false, 128, { false, false, false, false } },
                           Case { true, 2, { true, false } } })
    {
        SCOPED_TRACE (c.count);
        const auto records = hw::trackToStepRecords (track, c.count, c.accents);
        ASSERT_EQ (records.size(), c.accented.size());

        for (size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ (records[i].accent, c.accented[i]) << i;
    }

    const auto records = hw::trackToStepRecords (track, 128, true);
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

    for (auto c : { Case { 40, 16, 128, 16 }, Case { 5, 16, 128, 5 }, Case { 0, 16, 128, 16 }, Case { -3, 16, 8, 8 },
                    Case { 130, 130, 128, 128 }, Case { 0, 0, 128, 1 } })
    {
        SCOPED_TRACE (juce::String (c.length) + " of " + juce::String (c.held));
        hw::DecodedTrack track;
        track.length = c.length;
        track.steps.resize ((size_t) c.held, onStep (60, 100, 14));
        EXPECT_EQ (track.playableSteps (c.limit), c.counted);
        EXPECT_EQ ((int) hw::trackToStepRecords (track, c.limit, false).size(), c.held == 0 ? 0 : c.counted);
    }
}

TEST (DecodedPattern, ExtraChordTonesCountOnCountedOnStepsOnly)
{
    hw::DecodedTrack track;
    track.length = 3;
    track.steps = { onStep (60, 100, 14), hw::DecodedStep {}, onStep (62, 100, 14), onStep (64, 100, 14) };
    track.steps[0].chordTones = { 64, 67 };
    track.steps[1].chordTones = { 65 };   // off
    track.steps[3].chordTones = { 67 };   // beyond the track's length

    EXPECT_EQ (hw::countExtraChordTones (track, 128), 2);
    EXPECT_EQ (hw::countExtraChordTones (track, 0), 0);
}

TEST (DecodedPattern, TracksWithoutANameAreCalledByTheirNumber)
{
    hw::DeviceProfile profile;
    profile.trackNames = { "BD", "", "SD" };

    struct Case { int track; const char* label; };

    for (auto c : { Case { 0, "BD" }, Case { 1, "T2" }, Case { 2, "SD" }, Case { 3, "T4" }, Case { -1, "T0" } })
    {
        SCOPED_TRACE (c.track);
        EXPECT_EQ (hw::deviceTrackLabel (profile, c.track), c.label);
    }
}

TEST (DecodedPattern, AccentsAndMutesFollowTheDeviceKind)
{
    struct Case { int transport, trigEncoding; std::uint64_t muteMask; bool accents, mutes; };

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
