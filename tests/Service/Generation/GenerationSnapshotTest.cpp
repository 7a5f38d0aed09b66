#include "Service/Generation/GenerationSnapshot.h"

#include <gtest/gtest.h>

namespace
{
    GenerationSnapshot::Voice snapshotVoice (const char* instrument, std::vector<bool> trigs, std::vector<int> velocities,
                                             bool hidden = false)
    {
        GenerationSnapshot::Voice voice;
        voice.hidden = hidden;
        voice.instrument = instrument;
        voice.ownSteps = (int) trigs.size();
        voice.trigs = std::move (trigs);
        voice.velocities = std::move (velocities);
        return voice;
    }

    /** A 16-step snapshot whose voices are the given ones. */
    GenerationSnapshot snapshotWithVoices (std::vector<GenerationSnapshot::Voice> voices)
    {
        GenerationSnapshot snapshot;
        snapshot.rhythmSteps = 16;
        snapshot.voices = std::move (voices);
        return snapshot;
    }

    struct MelodicInputs
    {
        Service::MelodicGrammar::Params params;
        Service::MelodicGrammar::Harmony harmony;
        Service::MelodicGrammar::Drums drums;
    };

    MelodicInputs buildMelodic (const GenerationSnapshot& snapshot, const juce::var& style, int steps = 16)
    {
        MelodicInputs inputs;
        buildMelodicGrammarInputs (nullptr, snapshot, style, "x", steps, 9, inputs.params, inputs.harmony, inputs.drums);
        return inputs;
    }

    const juce::var kickStyle = juce::JSON::parse (R"({"roles": {
        "kick": {"instrument": ["XX", "BD"]},
        "bass": {"sequencer": "melodic", "instrument": ["BD"]},
        "odd": {"sequencer": 3, "instrument": ["BD"]},
        "none": {"instrument": "BD"}}})");
}

TEST (GenerationSnapshot, StepCountsAreHeldTo1To128)
{
    struct Case { int steps; int expected; };

    for (const auto& c : { Case { 0, 1 }, Case { -5, 1 }, Case { 500, 128 }, Case { 48, 48 } })
    {
        SCOPED_TRACE (c.steps);
        GenerationSnapshot snapshot;
        snapshot.rhythmSection = "verse";
        snapshot.rhythmFillCondition = 1;
        snapshot.rhythmKnobs = { { "density", 62 } };
        Service::RhythmGrammar::Params rhythm;
        rhythm.flavour = "stale";

        buildRhythmGrammarParams (rhythm, nullptr, snapshot, "x", c.steps, 77);

        EXPECT_EQ (rhythm.steps, c.expected);
        EXPECT_EQ (rhythm.seed, 77u);
        EXPECT_EQ (rhythm.section, "verse");
        EXPECT_TRUE (rhythm.fillCondition);
        EXPECT_EQ (rhythm.macros, snapshot.rhythmKnobs);
        EXPECT_TRUE (rhythm.flavour.isEmpty());

        EXPECT_EQ (buildMelodic (snapshot, {}, c.steps).params.steps, c.expected);
    }
}

TEST (GenerationSnapshot, AMissingKnobParameterLeavesItsKnobOut)
{
    const auto knobs = readGenerationKnobs (false, [] (const juce::String& id) -> std::optional<float>
    {
        if (id == "RHYTHM:GEN:FILL")
            return std::nullopt;

        return id == "RHYTHM:GEN:DENSITY" ? 62.5f : id == "RHYTHM:GEN:SURFACE" ? 140.0f : 63.5f;
    });

    EXPECT_EQ (knobs.count ("fill"), 0u);
    EXPECT_EQ (knobs.size(), 7u);
    EXPECT_EQ (knobs.at ("density"), 62);
    EXPECT_EQ (knobs.at ("syncopation"), 64);
    EXPECT_EQ (knobs.at ("surface"), 100);

    const auto melodic = readGenerationKnobs (true, [] (const juce::String& id) -> std::optional<float>
    {
        return id.startsWith ("MELODIC:GEN:") ? std::optional<float> (1.0f) : std::nullopt;
    });

    EXPECT_EQ (melodic.size(), 8u);
    EXPECT_EQ (melodic.count ("glide"), 1u);
}

TEST (GenerationSnapshot, AHiddenVoiceAddsNoWeightAndPlaysNoRole)
{
    std::vector<bool> everyStep (16, true);
    std::vector<bool> firstStep (16, false);
    firstStep[0] = true;

    const auto snapshot = snapshotWithVoices ({ snapshotVoice ("BD", everyStep, std::vector<int> (16, 127), true),
                                                snapshotVoice ("BD", firstStep, std::vector<int> (16, 127)) });
    const auto inputs = buildMelodic (snapshot, kickStyle);

    ASSERT_TRUE (inputs.drums.present);
    ASSERT_EQ (inputs.drums.density.size(), 16u);
    EXPECT_DOUBLE_EQ (inputs.drums.density[0], 1.0);

    for (size_t k = 1; k < 16; ++k)
        EXPECT_EQ (inputs.drums.density[k], 0.0) << "step " << k;

    // Only rhythm roles (an absent or non-text sequencer) with an instrument array are read.
    ASSERT_EQ (inputs.drums.roleHits.size(), 2u);
    EXPECT_EQ (inputs.drums.roleHits.at ("kick"), firstStep);
    EXPECT_EQ (inputs.drums.roleHits.at ("odd"), firstStep);
}

TEST (GenerationSnapshot, AShortVoiceRepeatsItsOwnLoop)
{
    const auto snapshot = snapshotWithVoices ({ snapshotVoice ("BD", { true, false, true }, { 127, -1, -1 }) });
    const auto inputs = buildMelodic (snapshot, kickStyle);

    const auto& hits = inputs.drums.roleHits.at ("kick");
    ASSERT_EQ (hits.size(), 16u);

    for (size_t k = 0; k < 16; ++k)
    {
        EXPECT_EQ (hits[k], k % 3 != 1) << "step " << k;

        // Step 2 has no velocity of its own: it weighs as the softest hit.
        const auto weight = k % 3 == 0 ? 1.0 : k % 3 == 2 ? 1.0 / 127.0 : 0.0;
        EXPECT_DOUBLE_EQ (inputs.drums.density[k], weight) << "step " << k;
    }
}

TEST (GenerationSnapshot, NoVoicesLeaveTheDrumsAbsent)
{
    GenerationSnapshot snapshot;
    snapshot.harmony.keyRoot = 5;
    snapshot.melodicSection = "chorus";
    snapshot.melodicKnobs = { { "glide", 3 } };
    const auto style = juce::JSON::parse (R"({"entry": {"lead": "x"}})");

    const auto inputs = buildMelodic (snapshot, style);

    EXPECT_FALSE (inputs.drums.present);
    EXPECT_TRUE (inputs.drums.density.empty());
    EXPECT_EQ (inputs.harmony.keyRoot, 5);
    EXPECT_EQ (inputs.params.section, "chorus");
    EXPECT_EQ (inputs.params.macros, snapshot.melodicKnobs);
    EXPECT_EQ (inputs.params.seed, 9u);
    EXPECT_EQ (inputs.params.role, Service::MelodicGrammar::primaryRole (style));
}
