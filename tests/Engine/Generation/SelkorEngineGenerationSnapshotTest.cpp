/*
 * Checks that takeGenerationSnapshot turns parameters and the state tree into plain values:
 * rounded knobs, chord key and scale, harmony per step and rhythm voices. The tests write to the
 * raw parameter values or the tree nodes, take a snapshot and compare its fields. Two of them take
 * a second snapshot after removing content, to pin down what an empty pattern or a missing node
 * gives. The last test follows the same data into the inputs of the rhythm and melodic grammars.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Generation/GenerationSnapshot.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Patterns/RhythmVoice.h"
#include "Support/EngineStateFixture.h"

#include <gtest/gtest.h>

namespace
{
    class SelkorEngineGenerationSnapshot : public selkor::test::EngineStateFixture
    {
    protected:
        /** Stores a value in the parameter as the host would leave it, steps and all. */
        void setRawParameter (const char* parameterId, float value)
        {
            // Storing into the atomic skips the parameter's range snapping, so 62.5 arrives as it
            // is. A failed assertion here returns from this helper alone, and the test body
            // carries on.
            auto* raw = engine.parameters.getRawParameterValue (parameterId);
            ASSERT_NE (raw, nullptr) << parameterId;
            raw->store (value);
        }

        GenerationSnapshot take()
        {
            GenerationSnapshot snapshot;
            engine.takeGenerationSnapshot (snapshot);
            return snapshot;
        }
    };
}

TEST_F (SelkorEngineGenerationSnapshot, KnobsAreRoundedHalvesToEven)
{
    // 62.5 goes to 62 and 63.5 to 64. Rounding halves up would give 63 for the first, and cutting
    // off the fraction would give 63 for the second, so the pair rules out both.
    setRawParameter ("RHYTHM:GEN:DENSITY", 62.5f);
    setRawParameter ("RHYTHM:GEN:FILL", 63.5f);
    setRawParameter ("MELODIC:GEN:GLIDE", 12.5f);

    const auto snapshot = take();

    EXPECT_EQ (snapshot.rhythmKnobs.size(), 8u);
    EXPECT_EQ (snapshot.melodicKnobs.size(), 8u);
    EXPECT_EQ (snapshot.rhythmKnobs.at ("density"), 62);
    EXPECT_EQ (snapshot.rhythmKnobs.at ("fill"), 64);
    EXPECT_EQ (snapshot.melodicKnobs.at ("glide"), 12);
}

TEST_F (SelkorEngineGenerationSnapshot, ChordKeyAndScaleRoundHalvesToEven)
{
    struct Case { float scale; int expectedScale; float key; int expectedKey; };

    // Scale 0 and scale 37 both become -1, while 1 and 36 pass unchanged, which marks out the
    // accepted range. Key 2.5 goes to 2 and 3.5 to 4.
    for (const auto& c : { Case { 0.0f, -1, 0.0f, 0 }, Case { 12.5f, 12, 2.5f, 2 }, Case { 36.0f, 36, 11.0f, 11 },
                           Case { 37.0f, -1, 3.5f, 4 }, Case { 1.0f, 1, 11.0f, 11 } })
    {
        SCOPED_TRACE (c.scale);
        setRawParameter ("CHORD:SCALE", c.scale);
        setRawParameter ("CHORD:KEY", c.key);

        const auto snapshot = take();

        EXPECT_EQ (snapshot.chordScale, c.expectedScale);
        EXPECT_EQ (snapshot.chordKey, c.expectedKey);
    }
}

TEST_F (SelkorEngineGenerationSnapshot, AHeldChordGivesEveryHarmonyStepItsRootAndShape)
{
    auto pattern = getOrCreateChordPattern (root, nullptr);
    pattern.removeAllChildren (nullptr);
    const int intervals[] { 3, 7, 10 };
    ChordStep chord;
    chord.key = 2;
    chord.intervals = ChordShape::fromIntervals (intervals, 3);

    // The four steps carry the same chord, so the 128 harmony entries must show root 2 and
    // intervals 3, 7, 10 however the short pattern is spread over them.
    for (int i = 0; i < 4; ++i)
    {
        juce::ValueTree step (selkor::ids::step);
        writeChordStep (step, chord, i == 0, nullptr);
        pattern.appendChild (step, nullptr);
    }

    const auto snapshot = take();

    EXPECT_TRUE (snapshot.harmony.hasChords);

    for (size_t i = 0; i < 128; ++i)
    {
        EXPECT_EQ (snapshot.harmony.chordRoot[i], 2) << "step " << i;
        EXPECT_EQ (snapshot.harmony.chordTones[i], chord.intervals) << "step " << i;
    }

    pattern.removeAllChildren (nullptr);
    const auto empty = take();

    EXPECT_FALSE (empty.harmony.hasChords);
    // Without chords the root falls back to the snapshot's own key root, so the check holds
    // whatever key is set.
    EXPECT_EQ (empty.harmony.chordRoot[7], empty.harmony.keyRoot);
    EXPECT_EQ (empty.harmony.chordTones[7].count, 0);
}

TEST_F (SelkorEngineGenerationSnapshot, VoicesKeepTheirOwnLengthHitsAndVelocities)
{
    auto rhythm = engine.editableRhythmTree();
    // Voice 4 gets 3 steps of its own in a 16-step pattern, so its vectors have 3 entries. A
    // velocity of -1 means none was set, as on step 2, which has a hit but no velocity. Voice 5
    // keeps the full 16.
    setPatternStepCount (rhythm, 16, nullptr);
    ::setVoiceSteps (rhythm, 4, 3, nullptr);
    setVoiceHidden (rhythm, 6, true, nullptr);
    setStepTrig (rhythm, 4, 1, true, nullptr);
    setStepVelocity (rhythm, 4, 1, 90, nullptr);
    setStepTrig (rhythm, 4, 2, true, nullptr);

    const auto snapshot = take();

    ASSERT_EQ (snapshot.rhythmSteps, 16);
    ASSERT_EQ (snapshot.voices.size(), 21u);

    const auto& voice = snapshot.voices[4];
    EXPECT_EQ (voice.ownSteps, 3);
    EXPECT_EQ (voice.trigs, (std::vector<bool> { false, true, true }));
    EXPECT_EQ (voice.velocities, (std::vector<int> { -1, 90, -1 }));
    EXPECT_EQ (voice.instrument, getVoiceInstrument (rhythm, 4));
    EXPECT_TRUE (snapshot.voices[6].hidden);
    EXPECT_EQ (snapshot.voices[5].trigs.size(), 16u);

    root.removeChild (rhythm, nullptr);
    const auto without = take();

    EXPECT_EQ (without.rhythmSteps, 0);
    EXPECT_TRUE (without.voices.empty());
}

TEST_F (SelkorEngineGenerationSnapshot, TheGrammarInputsComeFromAFreshSnapshot)
{
    root.setProperty (selkor::ids::rhythmSection, "verse", nullptr);
    root.setProperty (selkor::ids::melodicSection, "chorus", nullptr);
    setRawParameter ("RHYTHM:GEN:DENSITY", 30.0f);
    setRawParameter ("MELODIC:GEN:GLIDE", 70.0f);
    auto rhythm = engine.editableRhythmTree();
    setStepTrig (rhythm, 0, 0, true, nullptr);

    Service::RhythmGrammar::Params rhythmParams;
    engine.rhythmGrammarParams (rhythmParams, "x", 500, 8);

    // 500 steps are cut to 128, and the 0 passed to the melodic side below is raised to 1, so
    // drums.density has a single entry. The hit on voice 0, step 0 makes that entry positive.
    EXPECT_EQ (rhythmParams.steps, 128);
    EXPECT_EQ (rhythmParams.seed, 8u);
    EXPECT_EQ (rhythmParams.section, "verse");
    EXPECT_EQ (rhythmParams.macros.at ("density"), 30);

    Service::MelodicGrammar::Params melodicParams;
    Service::MelodicGrammar::Harmony harmony;
    Service::MelodicGrammar::Drums drums;
    engine.melodicGrammarInputs ({}, "x", 0, 9, melodicParams, harmony, drums);

    EXPECT_EQ (melodicParams.steps, 1);
    EXPECT_EQ (melodicParams.section, "chorus");
    EXPECT_EQ (melodicParams.macros.at ("glide"), 70);
    EXPECT_TRUE (drums.present);
    ASSERT_EQ (drums.density.size(), 1u);
    EXPECT_GT (drums.density[0], 0.0);
}
