/*
 * Checks that generating a rhythm from a trained model fills the pattern, stamps it with style,
 * engine, temperature, source and time, and keeps all of it in one undoable step. The fixture
 * points the models folder at a temporary one and pins the generator's clock, both through
 * overrides that live outside the engine and that its destructor takes back. Two tests install a
 * model first; the last one generates without a model and expects no more than the seeded kit.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/RhythmStep.h"
#include "Service/Models/TrainedModelFiles.h"
#include "Service/Models/TrainedRhythmGeneration.h"
#include "Support/RhythmModelFixtures.h"
#include "Support/RhythmVoiceFixture.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;

    struct SelkorEngineTrainedRhythm : selkor::test::RhythmVoiceFixture
    {
        SelkorEngineTrainedRhythm()
        {
            selkor::setModelsFolderOverride (models.folder.getFullPathName());
            selkor::setTrainedRhythmClockOverride (selkor::test::RhythmModelFixtures::clockSeed);
        }

        ~SelkorEngineTrainedRhythm() override
        {
            // The overrides outlive the fixture, so without this a later test in the same process
            // would look for models in a folder that is gone.
            selkor::setModelsFolderOverride ({});
            selkor::setTrainedRhythmClockOverride (std::nullopt);
        }

        // An ASSERT in a helper returns only from the helper: a failed copy marks the test as
        // failed, but the test body still runs on.
        void installModel()
        {
            const auto& fixtures = selkor::test::RhythmModelFixtures::get();
            ASSERT_TRUE (fixtures.written) << fixtures.writerOutput;
            ASSERT_TRUE (fixtures.file ("full-with-all.bin").copyFileTo (selkor::rhythmModelFile ("X")));
        }

        selkor::test::TemporaryFolder models { "selkor-engine-rhythm-models" };
    };
}

TEST_F (SelkorEngineTrainedRhythm, AGenerateStampsThePartAsOneNamedStep)
{
    installModel();
    engine.setRhythmStyleSetting ("techno");
    makeRhythm (16);
    auto state = engine.parameters.state;
    const auto engineBefore = state[ids::rhythmWrittenByEngine];

    engine.generateRhythmTrained (state, 16, 1.5f, {});

    const auto rhythm = engine.rhythmTree();
    EXPECT_EQ (state[ids::rhythmWrittenByStyle].toString(), "techno");
    EXPECT_EQ (state[ids::rhythmWrittenByEngine].toString(), "trained");
    EXPECT_EQ (rhythm[ids::training].toString(), "techno");
    EXPECT_EQ (rhythm[ids::temperature].toString(), "1.50");
    EXPECT_EQ (rhythm[ids::source].toString(), "local");

    const auto generated = rhythm[ids::generated].toString();
    EXPECT_TRUE (generated.containsChar ('T') && generated.containsChar ('-') && generated.containsChar (':')) << generated;
    // fromISO8601 gives time zero for text it cannot parse, so a value above 0 shows that the
    // stamp is real ISO 8601.
    EXPECT_GT (juce::Time::fromISO8601 (generated).toMilliseconds(), 0);

    // "techno" writes kind 1 on BD; "AC" accents every other step.
    EXPECT_EQ (getStepHitKind (rhythm, 0, 0), 2);
    EXPECT_EQ (getStepHitKind (rhythm, 0, 1), 1);

    const auto step = openTransaction();
    EXPECT_EQ (step.actionId, "rhythm-generate-trained");
    EXPECT_EQ (step.label, "techno");

    // One undo has to take back both the steps and the stamp on the state, which shows that they
    // share a transaction.
    engine.undoManager.undo();
    EXPECT_EQ (getStepHitKind (engine.rhythmTree(), 0, 0), 0);
    EXPECT_EQ (state[ids::rhythmWrittenByEngine], engineBefore);
}

TEST_F (SelkorEngineTrainedRhythm, AGivenStyleNameIsUsedAndStoredAsItIs)
{
    installModel();
    makeRhythm (16);
    auto state = engine.parameters.state;

    engine.generateRhythmTrained (state, 16, 1.0f, "nosuch");

    // The model falls back to "all", but the part records the name it was asked for.
    EXPECT_EQ (state[ids::rhythmWrittenByStyle].toString(), "nosuch");
    EXPECT_EQ (engine.rhythmTree()[ids::temperature].toString(), "1.00");
    // Step 1 tells the styles apart: "techno" left kind 1 here in the test above, the fallback
    // gives 2.
    EXPECT_EQ (getStepHitKind (engine.rhythmTree(), 0, 1), 2);
}

TEST_F (SelkorEngineTrainedRhythm, AMissingModelLeavesOnlyTheKitSeedingInTheOpenStep)
{
    // The state has no rhythm node yet, so generating has to seed one, and its 21 voices come from
    // the kit named here.
    settingsFile->setValue ("rhythm/map", "TR-808");
    auto state = engine.parameters.state;
    ASSERT_FALSE (state.getChildWithName (ids::rhythm).isValid());
    const auto engineBefore = state[ids::rhythmWrittenByEngine];

    engine.generateRhythmTrained (state, 16, 1.0f, "all");

    const auto rhythm = state.getChildWithName (ids::rhythm);
    ASSERT_TRUE (rhythm.isValid());
    EXPECT_EQ (countVoices (rhythm), 21);
    EXPECT_FALSE (rhythm.hasProperty (ids::training));
    EXPECT_EQ (state[ids::rhythmWrittenByEngine], engineBefore);
    EXPECT_EQ (openTransaction().actionId, "rhythm-generate-trained");

    // The created node is part of the step.
    engine.undoManager.undo();
    EXPECT_FALSE (state.getChildWithName (ids::rhythm).isValid());
}
