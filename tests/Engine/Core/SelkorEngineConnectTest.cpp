/*
 * Checks how connectValues() binds an engine's cached values and melodic sequencer to the state
 * tree and the user settings. The cases edit the state directly, without the undo manager, and
 * read the outcome from cachedValues(), the sequencer's fields or the undo manager. Settings that
 * a new instance must see are written before makeProcessor(); later changes go through the
 * engine's own user settings and show at the next binding. During a variant swap the window's
 * binding waits for the message loop, which those cases run by hand.
 */
#include "SelkorEngine.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/MessageLoop.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using selkor::test::makeProcessor;
using selkor::test::SharedSettingsFile;

namespace ids = selkor::ids;

namespace
{
    /** Every case starts and ends without a settings file. */
    class SelkorEngineConnect : public ::testing::Test
    {
    protected:
        void SetUp() override { SharedSettingsFile::remove(); }
        void TearDown() override { SharedSettingsFile::remove(); }
    };

    // The key of each step is its index, so a case can tell which steps were kept. The tree is
    // passed by value, but a ValueTree is a handle to a shared node, so the steps land in the
    // caller's tree.
    void appendSteps (juce::ValueTree side, int count)
    {
        for (int i = 0; i < count; ++i)
            side.appendChild (juce::ValueTree (ids::step, { { ids::key, i } }), nullptr);
    }
}

TEST_F (SelkorEngineConnect, MelodicSidesAreCutTo128StepsOutsideTheUndoHistory)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    auto root = engine.parameters.state;
    root.removeChild (root.getChildWithName (ids::melodic), nullptr);   // the new instance's 16 steps
    // 130 is two over the limit of 128, so the steps with keys 128 and 129 must go. The other
    // side's 5 steps lie below the limit and must stay as they are.
    appendSteps (getOrCreateMelodicPattern (root, false, nullptr), 130);
    appendSteps (getOrCreateMelodicPattern (root, true, nullptr), 5);
    // Emptied here so that anything found in the history below can only come from connectValues().
    engine.undoManager.clearUndoHistory();

    engine.connectValues();

    EXPECT_EQ (getMelodicPattern (root).getNumChildren(), 128);
    // Key 127 at index 127 shows that the cut took the end of the side, not its beginning.
    EXPECT_EQ ((int) getMelodicPattern (root).getChild (127)[ids::key], 127);
    EXPECT_EQ (engine.melodicSequencer.patternStepCount.load(), 128);
    EXPECT_EQ (engine.melodicSequencer.antiStepCount.load(), 5);
    EXPECT_FALSE (engine.undoManager.canUndo());
    EXPECT_EQ (engine.undoManager.getNumActionsInCurrentTransaction(), 0);
}

// A stored sync type of 1 becomes 0 under the standalone wrapper and stays 1 under VST3, both in
// the tree and in the cached value.
TEST_F (SelkorEngineConnect, OnlyTheStandaloneProgramClearsTheSyncType)
{
    struct Case { juce::AudioProcessor::WrapperType wrapper; int expected; };

    for (const auto& c : { Case { juce::AudioProcessor::wrapperType_Standalone, 0 },
                           Case { juce::AudioProcessor::wrapperType_VST3, 1 } })
    {
        SCOPED_TRACE (c.expected);
        auto processor = makeProcessor (c.wrapper);
        auto& engine = processor->getEngine();
        auto root = engine.parameters.state;
        root.setProperty (ids::syncType, 1, nullptr);
        engine.undoManager.clearUndoHistory();

        engine.connectValues();

        EXPECT_EQ ((int) root[ids::syncType], c.expected);
        EXPECT_EQ (engine.cachedValues().syncType.get().get(), c.expected);
        EXPECT_FALSE (engine.undoManager.canUndo());
    }
}

TEST_F (SelkorEngineConnect, WithoutASettingsFileTheWindowOpensAt1140By520)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    const auto& values = processor->getEngine().cachedValues();

    EXPECT_EQ (values.windowWidth.get().get(), 1140);
    EXPECT_EQ (values.windowHeight.get().get(), 520);
    EXPECT_EQ (values.showEditor.get().get(), 0);
    EXPECT_EQ (values.showMacros.get().get(), 1);
}

TEST_F (SelkorEngineConnect, ViewSwitchesAbsentFromTheStateFollowTheUserSettingsAtEveryBinding)
{
    // Written before the processor exists, because the expectations that follow hold without a
    // further call of connectValues().
    SharedSettingsFile::write ({ { "show/macros", false }, { "show/editor", true }, { "show/debug", true },
                                 { "window/width", 900 }, { "rig/active", "Studio" } });
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    const auto& values = engine.cachedValues();

    EXPECT_EQ (values.showMacros.get().get(), 0);
    EXPECT_EQ (values.showEditor.get().get(), 1);
    EXPECT_EQ (values.showPrivate.get().get(), 1);
    // The file above has no gutter key, so this 1 is the value used without a setting.
    EXPECT_EQ (values.showGutter.get().get(), 1);
    EXPECT_EQ (values.windowWidth.get().get(), 900);
    EXPECT_EQ (values.currentRig.get(), "Studio");

    // Another instance changes the settings; the next binding reads them again.
    engine.settings.getUserSettings()->setValue ("show/editor", false);
    engine.connectValues();
    EXPECT_EQ (values.showEditor.get().get(), 0);

    // A value the state stores wins over the setting.
    engine.parameters.state.setProperty (ids::showMacros, 1, nullptr);
    // No connectValues() is needed in between: the existing binding follows the property.
    EXPECT_EQ (values.showMacros.get().get(), 1);
}

TEST_F (SelkorEngineConnect, DuringAVariantSwapTheWindowIsBoundOnTheNextTurnOfTheMessageLoop)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    // Stored after construction, so the width stays bound to 1140 until the window is bound again.
    engine.settings.getUserSettings()->setValue ("window/width", 800);

    engine.variantSwapInProgress() = true;
    engine.connectValues();
    // Cleared before the loop runs: the flag's value during connectValues() is what postpones the
    // window's binding.
    engine.variantSwapInProgress() = false;

    EXPECT_EQ (engine.cachedValues().windowWidth.get().get(), 1140);
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (engine.cachedValues().windowWidth.get().get(), 800);
}

TEST_F (SelkorEngineConnect, APostedWindowBindingIsSkippedOnceTheEngineIsGone)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    engine.variantSwapInProgress() = true;
    engine.connectValues();

    // The engine reference must not be used from here on. The message posted by connectValues() is
    // still waiting and has to find out for itself that its engine is gone.
    processor.reset();
    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
}

TEST_F (SelkorEngineConnect, RoutingAndMacroRecordsFollowTheirNodes)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    auto root = engine.parameters.state;

    root.setProperty (ids::channelA, 7, nullptr);
    // Node names count from 1 and the arrays from 0: "MACRO:2" is macros[1], and "userScaleKey3"
    // is userScale[2]. The neighbours checked below, macros[2] and userScale[3], must keep their
    // defaults of -1 and 3.
    engine.parameterNode ("MACRO:2").setProperty (ids::min, -0.25f, nullptr);
    engine.parameterNode ("SCALE:MODE").setProperty ("userScaleKey3", 5, nullptr);
    engine.connectValues();

    EXPECT_EQ (engine.cachedValues().channelA.get().get(), 7);
    EXPECT_FLOAT_EQ (engine.cachedValues().macros[1].minimum.get().get(), -0.25f);
    EXPECT_FLOAT_EQ (engine.cachedValues().macros[2].minimum.get().get(), -1.0f);
    EXPECT_EQ (engine.cachedValues().macros[1].target.get(), "MUTE:THRESHOLD");
    EXPECT_EQ (engine.melodicSequencer.userScale[2].get().get(), 5);
    EXPECT_EQ (engine.melodicSequencer.userScale[3].get().get(), 3);

    // A hidden melodic deviation lane is published to the melodic sequencer.
    getOrCreateMelodicDeviationLane (root, "octave", nullptr).setProperty (ids::hidden, true, nullptr);
    engine.connectValues();
    EXPECT_EQ (engine.melodicSequencer.laneHidden[octaveLane].load(), 1);
    // A lane nobody hid stays at 0, so the flag belongs to one lane and not to the whole side.
    EXPECT_EQ (engine.melodicSequencer.laneHidden[keyLane].load(), 0);
}
