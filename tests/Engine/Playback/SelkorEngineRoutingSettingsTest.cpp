/*
 * Checks how applyRoutingSettings brings the root properties of a state tree in line with the
 * engine's routing. The fixture makes a new VST3 processor for each test, gives the engine known
 * routing values where needed and builds a bare tree of the same type. A test then puts properties
 * on that tree, runs the call with its overwrite and force flags, and reads the same tree back,
 * since the call changes it in place. The last two cases cover ensureParameters on a copied state
 * and notifyPresetModified without an editor.
 */
#include "SelkorEngine.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using selkor::test::makeProcessor;
namespace ids = selkor::ids;

namespace
{
    class SelkorEngineRoutingSettings : public ::testing::Test
    {
    protected:
        // Must be declared before engine, which is a reference into this processor and is
        // initialised after it.
        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();

        // Has the type of the engine's state but no properties, so whatever a test reads from it
        // was put there by the test or by the call.
        juce::ValueTree freshRoot() const { return juce::ValueTree (engine.parameters.state.getType()); }

        /** The engine's own routing values, all different from their defaults. */
        void setEngineRouting (int virtualMidi)
        {
            auto root = engine.parameters.state;

            // Each A/B and input/output pair holds two different values, so a mix-up inside a pair
            // shows. The null undo manager keeps these writes out of the undo history.
            for (const auto& [id, value] : { std::pair (ids::channelInputNotes, 4), std::pair (ids::distributeA, 1),
                                             std::pair (ids::distributeB, 2), std::pair (ids::inputMode, 1),
                                             std::pair (ids::outputMode, 2), std::pair (ids::baseAccent, 90),
                                             std::pair (ids::channelA, 5), std::pair (ids::channelB, 6),
                                             std::pair (ids::virtualMidi, virtualMidi) })
                root.setProperty (id, value, nullptr);
        }
    };
}

TEST_F (SelkorEngineRoutingSettings, TheDefaultTrigSeedIsTheFixedConstantThroughSplitmix64)
{
    // python3: splitmix64 (0x5E1C0A75) % 1073741823 + 1
    EXPECT_EQ (SelkorEngine::defaultTrigSeed(), 533928211);
}

TEST_F (SelkorEngineRoutingSettings, WithoutOverwriteOnlyEmptyValuesAreFilledAndSeedsMadeValid)
{
    setEngineRouting (0);
    auto root = freshRoot();
    // Zero is no valid seed: seedA becomes 1, seedB 2 and trigSeed the fixed default.
    root.setProperty (ids::seedA, 0, nullptr);
    root.setProperty (ids::seedB, 0, nullptr);
    root.setProperty (ids::trigSeed, 0, nullptr);
    root.setProperty ("foo", "bar", nullptr);
    root.setProperty (ids::bpm, 120.0, nullptr);
    root.setProperty (ids::version, "2.0.0", nullptr);
    root.setProperty (ids::demoSound, 1, nullptr);
    root.setProperty (ids::inputMode, 3, nullptr);
    root.setProperty (ids::distributeB, "", nullptr);
    root.setProperty (ids::channelB, 9, nullptr);

    engine.applyRoutingSettings (root, false, true);

    EXPECT_EQ ((int) root[ids::seedA], 1);
    EXPECT_EQ ((int) root[ids::seedB], 2);
    EXPECT_EQ ((int) root[ids::trigSeed], SelkorEngine::defaultTrigSeed());
    EXPECT_FALSE (root.hasProperty ("foo"));
    EXPECT_EQ ((double) root[ids::bpm], 120.0);
    EXPECT_EQ (root[ids::version].toString(), "2.0.0");
    EXPECT_EQ ((int) root[ids::demoSound], 1);

    // outputMode is missing from the tree and stays missing although the engine holds 2; without
    // overwrite it is not filled like its neighbours.
    EXPECT_FALSE (root.hasProperty (ids::outputMode));
    EXPECT_EQ ((int) root[ids::inputMode], 3);
    EXPECT_EQ ((int) root[ids::channelInputNotes], 4);
    EXPECT_EQ ((int) root[ids::distributeA], 1);
    EXPECT_EQ ((int) root[ids::distributeB], 2);
    EXPECT_EQ ((int) root[ids::baseAccent], 90);
    EXPECT_EQ ((int) root[ids::virtualMidi], 0);   // forcing counts only with overwrite
    EXPECT_EQ ((int) root[ids::channelA], 5);
    EXPECT_EQ ((int) root[ids::channelB], 9);
}

TEST_F (SelkorEngineRoutingSettings, ValidSeedsStayAndNegativeOnesAreReplaced)
{
    auto root = freshRoot();
    root.setProperty (ids::seedA, 7, nullptr);
    root.setProperty (ids::seedB, -4, nullptr);
    root.setProperty (ids::trigSeed, 12345, nullptr);

    engine.applyRoutingSettings (root, false, false);

    EXPECT_EQ ((int) root[ids::seedA], 7);
    EXPECT_EQ ((int) root[ids::seedB], 2);
    EXPECT_EQ ((int) root[ids::trigSeed], 12345);
}

TEST_F (SelkorEngineRoutingSettings, WithOverwriteTheEngineValuesReplaceTheTreesAndVirtualMidiCanBeForced)
{
    setEngineRouting (0);

    for (const auto force : { true, false })
    {
        SCOPED_TRACE (force);
        auto root = freshRoot();

        // 11 matches none of the engine's values, so a property the call skips is caught. The
        // engine's virtualMidi is 0, so the 1 expected below can come only from the force flag.
        for (const auto& id : { ids::channelInputNotes, ids::distributeA, ids::distributeB, ids::inputMode,
                                ids::outputMode, ids::baseAccent, ids::virtualMidi })
            root.setProperty (id, 11, nullptr);

        engine.applyRoutingSettings (root, true, force);

        EXPECT_EQ ((int) root[ids::channelInputNotes], 4);
        EXPECT_EQ ((int) root[ids::distributeA], 1);
        EXPECT_EQ ((int) root[ids::distributeB], 2);
        EXPECT_EQ ((int) root[ids::inputMode], 1);
        EXPECT_EQ ((int) root[ids::outputMode], 2);
        EXPECT_EQ ((int) root[ids::baseAccent], 90);
        EXPECT_EQ ((int) root[ids::virtualMidi], force ? 1 : 0);
    }
}

TEST_F (SelkorEngineRoutingSettings, EveryUnknownRootPropertyGoesAndEveryKnownOneStays)
{
    auto root = freshRoot();

    for (const auto& name : engine.rootPropertyClasses().rootPropertyNames)
        root.setProperty (name, 3, nullptr);

    // Some of these lie close to known names and must still go, so the match has to be exact.
    for (const auto* unknown : { "foo", "Bpm", "versions", "demosound" })
        root.setProperty (unknown, 1, nullptr);

    root.setProperty (ids::version, "2.0.0", nullptr);
    root.setProperty (ids::demoSound, 0, nullptr);

    engine.applyRoutingSettings (root, false, false);

    // The two extra are version and demoSound, which survive without being in the list. A property
    // filled in from outside the list would also break this count.
    EXPECT_EQ (root.getNumProperties(), engine.rootPropertyClasses().rootPropertyNames.size() + 2);

    for (const auto& name : engine.rootPropertyClasses().rootPropertyNames)
        EXPECT_EQ ((int) root[juce::Identifier (name)], 3) << name;
}

TEST_F (SelkorEngineRoutingSettings, ASavedStateKeepsItsVersionAndDemoSoundThroughACompletion)
{
    // A copy, so the completion works on it and not on the engine's live state.
    auto root = engine.parameters.state.createCopy();
    root.setProperty (ids::version, "2.0.0", nullptr);
    root.setProperty (ids::demoSound, 1, nullptr);

    engine.ensureParameters (root, false, false, false, false);

    EXPECT_EQ (root[ids::version].toString(), "2.0.0");
    EXPECT_EQ ((int) root[ids::demoSound], 1);
}

TEST_F (SelkorEngineRoutingSettings, WithoutAnEditorThePresetModifiedNoticeChangesNothing)
{
    ASSERT_EQ (processor->getActiveEditor(), nullptr);
    // The text form covers the whole tree, so a change to any property or child shows up.
    const auto before = engine.parameters.state.toXmlString();

    engine.notifyPresetModified ("paste-voice");

    EXPECT_EQ (engine.parameters.state.toXmlString(), before);
    EXPECT_EQ (processor->getActiveEditor(), nullptr);
}
