/*
 * Checks how a chord fingerprint is reduced to a one-line summary and to an array of dimension
 * values, and how those dimensions are named. flatFingerprint supplies fingerprints whose steps
 * are all alike, so that an average equals the value put in and the rounding can be followed by
 * hand. The dimension test fills the fields itself, with different values per step.
 */
#include "Service/Fingerprint/ChordFingerprintDimensions.h"

#include <gtest/gtest.h>

namespace
{
    using Service::ChordFingerprint;

    /** steps records, each with the brightness and onset rate given, and roots in use. */
    ChordFingerprint flatFingerprint (int steps, float brightness, float onsetRate, int roots, const char* name = "")
    {
        // With roots at 0 the loop over the shares does not run, so nothing is divided by zero.
        // roots must not exceed the size of rootShare.
        ChordFingerprint f;
        f.name = name;
        f.steps = steps;
        f.seeds = 32;
        f.perStep.resize ((size_t) steps);

        for (auto& step : f.perStep)
        {
            step.brightness = brightness;
            step.onsetRate = onsetRate;
        }

        for (int p = 0; p < roots; ++p)
            f.rootShare[(size_t) p] = 1.0f / (float) roots;

        return f;
    }
}

// Brightness is shown in tenths, with its sign turned into "bright" or "dark"; the vamp share is 1
// minus the onset rate. 0.25 gives 2.5 and prints 2, 0.75 gives 7.5 and prints 8; onset rates
// 0.875 and 0.375 give 12.5% and 62.5% and print 12 and 62. An empty name becomes "chord style",
// and one root takes the singular.
TEST (ChordFingerprintDimensions, SummariesRoundHalvesToEven)
{
    struct Case { float brightness, onsetRate; int roots; const char* name; const char* summary; };

    for (auto c : { Case { 0.34f, 0.38f, 7, "Jazz", "Jazz - 7 roots, 16 steps, 32 seeds; bright 3/10, vamp 62%" },
                    Case { -0.25f, 1.0f, 1, "Lofi", "Lofi - 1 root, 16 steps, 32 seeds; dark 2/10, vamp 0%" },
                    Case { 0.25f, 0.875f, 2, "", "chord style - 2 roots, 16 steps, 32 seeds; bright 2/10, vamp 12%" },
                    Case { 0.75f, 0.375f, 3, "Pop", "Pop - 3 roots, 16 steps, 32 seeds; bright 8/10, vamp 62%" },
                    Case { 0.0f, 0.5f, 0, "Folk", "Folk - 0 roots, 16 steps, 32 seeds; bright 0/10, vamp 50%" } })
    {
        SCOPED_TRACE (c.summary);
        EXPECT_EQ (Service::chordFingerprintSummary (flatFingerprint (16, c.brightness, c.onsetRate, c.roots, c.name)), c.summary);
    }

    // The fingerprint is otherwise complete, which shows that an error replaces the whole summary
    // instead of being added to it.
    auto failed = flatFingerprint (16, 0.5f, 0.5f, 2, "Jazz");
    failed.error = "stopped";
    EXPECT_EQ (Service::chordFingerprintSummary (failed), "stopped");
}

TEST (ChordFingerprintDimensions, EachDimensionReadsItsFields)
{
    ChordFingerprint f;
    f.perStep.resize (4);

    // Register heights 10, 22, 16, 13: spread 12 of 24. Travel 14 over 4 steps: 3.5 of 7.
    const float heights[] { 10.0f, 22.0f, 16.0f, 13.0f };
    const float travel[] { 0.0f, 7.0f, 7.0f, 0.0f };

    // The brightness of -3 lies outside the range on purpose; it has to come out as -1. The onset
    // rate is not set here, and the vamp value is expected at 1.
    for (size_t s = 0; s < 4; ++s)
    {
        f.perStep[s].registerHeight = heights[s];
        f.perStep[s].travel = travel[s];
        f.perStep[s].substitutionRate = s == 0 ? 1.0f : 0.0f;
        f.perStep[s].extension = 2.0f;
        f.perStep[s].brightness = -3.0f;
    }

    // Three shares lie above 0.02, and the root spread is 3 / 8 = 0.375. The share of exactly 0.02
    // tests that the limit itself is excluded.
    f.rootShare = { 0.5f, 0.02f, 0.03f, 0.45f };
    f.rootMoves[0][6] = 0.5f;   // a tritone: 6 steps of fifths
    // Has the same weight as the tritone, so counting it would pull the cadence reach below the
    // 1.0 expected further down.
    f.rootMoves[3][3] = 0.5f;   // a repeated root is no move

    const auto dims = Service::chordFingerprintDimensions (f);
    // The first index stands for no dimension and stays 0 even though the other fields are filled.
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionNone], 0.0f);
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionBrightness], -1.0f);
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionVamp], 1.0f);
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionSubstitution], 0.75f);
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionExtension], 1.0f);
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionVoiceTravel], 0.5f);
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionRootSpread], 0.375f);     // 0.02 is not above 0.02
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionRegisterSpread], 0.5f);
    EXPECT_FLOAT_EQ (dims[Service::chordDimensionCadenceReach], 1.0f);

    // No steps: all zero; an even register: no spread.
    EXPECT_EQ (Service::chordFingerprintDimensions (ChordFingerprint {}), (std::array<float, Service::chordDimensionCount> {}));
    EXPECT_FLOAT_EQ (Service::chordFingerprintDimensions (flatFingerprint (4, 0.0f, 0.0f, 1))[Service::chordDimensionRegisterSpread], 0.0f);
}

// Valid indices run from 0 to 8. The first one past the end and a negative one both give "?", so a
// caller may pass an index without checking it first.
TEST (ChordFingerprintDimensions, NamesByIndex)
{
    struct Case { int index; const char* name; };

    for (auto c : { Case { 0, "none" }, Case { 1, "brightness" }, Case { 5, "voice travel" }, Case { 8, "cadence reach" },
                    Case { 9, "?" }, Case { -1, "?" } })
        EXPECT_EQ (Service::chordFingerprintDimensionName (c.index), c.name) << c.index;
}
