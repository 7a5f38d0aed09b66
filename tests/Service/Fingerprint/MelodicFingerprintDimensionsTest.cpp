#include "Service/Fingerprint/MelodicFingerprintDimensions.h"

#include <gtest/gtest.h>

namespace
{
    using Service::MelodicFingerprint;
    using Event = Service::MelodicGrammar::NoteStep;

    Event onset (int pitch, bool tie = false)
    {
        Event e;
        e.on = true;
        e.pitch = pitch;
        e.tie = tie;
        return e;
    }

    /** A fingerprint of 16 steps over 34..53 whose reference line plays the pitches given
        (0: a rest), with one step whose onsets couple to the drums at the share given. */
    MelodicFingerprint fingerprint (std::initializer_list<int> pitches, float coupling, const char* name = "Dub Bass")
    {
        MelodicFingerprint f;
        f.name = name;
        f.id = "dub-bass";
        f.role = "bass";
        f.steps = 16;
        f.low = 34;
        f.high = 53;
        f.perStep.resize (16);
        f.perStep[0].attackRate = 1.0f;
        f.perStep[0].drumShare = coupling;

        for (auto p : pitches)
            f.referenceLine.push_back (p > 0 ? onset (p) : Event {});

        f.referenceLine.resize (16);
        return f;
    }
}

TEST (MelodicFingerprintDimensions, TheSummaryCountsOnsetsAndRoundsHalvesToEven)
{
    // Eleven onsets a minor third apart: motion 3/7 = 0.43.
    const auto dub = fingerprint ({ 40, 43, 40, 43, 40, 0, 43, 40, 43, 40, 43, 40 }, 0.72f);
    EXPECT_EQ (Service::melodicFingerprintSummary (dub),
               "Dub Bass - bass, 11 attacks over 16 steps, 19 semitones of register; motion 4/10, coupling 72%");

    struct Case { MelodicFingerprint f; const char* summary; };

    auto single = fingerprint ({ 40 }, 0.125f, "");
    single.role = "";
    auto tied = fingerprint ({ 40, 47 }, 0.625f, "Tied");
    tied.referenceLine[1].tie = true;                   // no onset, no motion
    auto moving = fingerprint ({ 40, 43, 48 }, 0.5f, "Steps");
    moving.role = "lead";                               // 4 semitones a move: 5.71 tenths of motion

    for (const auto& c : { Case { single, "dub-bass - bass, 1 attack over 16 steps, 19 semitones of register; motion 0/10, coupling 12%" },
                           Case { tied, "Tied - bass, 1 attack over 16 steps, 19 semitones of register; motion 0/10, coupling 62%" },
                           Case { moving, "Steps - lead, 3 attacks over 16 steps, 19 semitones of register; motion 6/10, coupling 50%" } })
        EXPECT_EQ (Service::melodicFingerprintSummary (c.f), c.summary);

    auto failed = dub;
    failed.error = "no bass role";
    EXPECT_EQ (Service::melodicFingerprintSummary (failed), "no bass role");
}

TEST (MelodicFingerprintDimensions, EachDimensionReadsItsFields)
{
    MelodicFingerprint f;
    f.steps = 8;
    f.low = 40;
    f.high = 58;                                        // 18 of 36
    f.perStep.resize (8);
    f.pitchGrid.assign (8 * 19, 0.0f);

    // Onsets at steps 0 (rate 1) and 2 (rate 1): one slides, one is off the beat, accents 1 and 0,
    // timing +4 and -2 ms.
    f.perStep[0] = { 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 100.0f, 4.0f };
    f.perStep[2] = { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 90.0f, -2.0f };

    // Grid: step 0 keeps two notes open, step 2 one; a cell of 0.03 does not count.
    f.pitchGrid[0 * 19 + 0] = 0.5f;
    f.pitchGrid[0 * 19 + 5] = 0.5f;
    f.pitchGrid[2 * 19 + 3] = 1.0f;
    f.pitchGrid[4 * 19 + 3] = 0.03f;

    // The reference line differs from its B phrase at 2 of 4 steps; tension 1 on its second onset.
    f.referenceLine = { onset (40), Event {}, onset (47), onset (47, true) };
    f.phraseB = { onset (40), onset (45), onset (48), onset (47, true) };
    f.tension = { 0.0f, 0.0f, 1.0f, 0.0f };

    const auto dims = Service::melodicFingerprintDimensions (f);
    EXPECT_FLOAT_EQ (dims[Service::melodicDimensionNone], 0.0f);
    EXPECT_FLOAT_EQ (dims[Service::melodicDimensionDensity], 0.5f);
    EXPECT_FLOAT_EQ (dims[Service::melodicDimensionMotion], 1.0f);      // 7 semitones
    EXPECT_FLOAT_EQ (dims[Service::melodicDimensionRange], 0.5f);
    EXPECT_FLOAT_EQ (dims[Service::melodicDimensionVariation], 1.0f);   // 2 x 2 / 4
    EXPECT_FLOAT_EQ (dims[Service::melodicDimensionTension], 0.5f);
    EXPECT_FLOAT_EQ (dims[Service::melodicDimensionGlide], 0.5f);
    EXPECT_FLOAT_EQ (dims[Service::melodicDimensionCoupling], 0.5f);
    EXPECT_FLOAT_EQ (dims[Service::melodicDimensionSyncopation], 0.5f);
    EXPECT_FLOAT_EQ (dims[Service::melodicDimensionIndecision], 0.125f); // mean 1.5 cells
    EXPECT_FLOAT_EQ (dims[Service::melodicDimensionAccentShape], (float) (0.5 / 0.35 > 1.0 ? 1.0 : 0.5 / 0.35));
    EXPECT_FLOAT_EQ (dims[Service::melodicDimensionFeel], (float) ((3.0 + 3.0) / 12.0));

    EXPECT_EQ (Service::melodicFingerprintDimensions (MelodicFingerprint {}),
               (std::array<float, Service::melodicDimensionCount> {}));
}

TEST (MelodicFingerprintDimensions, NamesByIndex)
{
    struct Case { int index; const char* name; };

    for (auto c : { Case { 0, "none" }, Case { 2, "motion" }, Case { 10, "accent shape" }, Case { 11, "feel" },
                    Case { 12, "?" }, Case { -1, "?" } })
        EXPECT_EQ (Service::melodicFingerprintDimensionName (c.index), c.name) << c.index;
}
