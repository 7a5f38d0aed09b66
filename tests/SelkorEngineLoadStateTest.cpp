/*
 * Loads state trees into a real engine and checks what arrives in its live state. Each test builds
 * an incoming tree, passes it to loadState with a source name and a set of switches, and reads the
 * parameters, toasts, log, undo history or side trees afterwards. Together they cover newer
 * schemas, values in an older form, rhythm parts that need shaping, and what a load keeps or drops
 * depending on its source.
 */
#include "SelkorEngine.h"
#include "Service/RhythmPattern.h"
#include "Support/LogCapture.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    struct LoadStateFixture : testing::Test
    {
        /** A state as a host would hand it over, without side trees unless added. */
        juce::ValueTree incoming { selkor::stateType };

        // The switches are those of a load from a host, kept in one place so the tests that use
        // them differ only in the incoming tree.
        void loadFromHost()
        {
            engine.loadState (incoming, "host", "setStateInformation", false, true, true, {}, false, true);
        }

        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        // Members are initialised in the order they are declared, so the processor must stay above
        // the reference taken from it.
        SelkorEngine& engine = processor->getEngine();
    };

    juce::ValueTree parameterNodeOf (const juce::ValueTree& state, const char* id)
    {
        return state.getChildWithProperty (ids::id, id);
    }
}

TEST_F (LoadStateFixture, ANewerSchemaIsReportedOnceAndStillLoaded)
{
    incoming.setProperty (ids::schemaVersion, 20, nullptr);
    incoming.setProperty (ids::presetName, "from a newer build", nullptr);
    // Toasts already waiting are taken and thrown away, so the count below belongs to this load.
    engine.takeToasts();

    // The capture has to exist before the load, or the line about the schema would be missed.
    const ScopedLogCapture log;
    loadFromHost();

    EXPECT_TRUE (log.getLines().contains ("load: schema 20 is newer than this build's 19"));
    const auto toasts = engine.takeToasts();
    ASSERT_EQ (toasts.size(), 1u);
    EXPECT_EQ (toasts[0].kind, 2);
    EXPECT_EQ (toasts[0].title, "Saved by a newer Selkor");
    EXPECT_EQ (toasts[0].message, "Settings this version does not know are dropped, and saving here writes the file without them.");
    EXPECT_EQ (engine.parameters.state[ids::presetName].toString(), "from a newer build");
}

TEST_F (LoadStateFixture, TheCurrentSchemaLoadsWithoutAReport)
{
    // 19 is the schema this build writes, so it is the highest number that passes without a
    // report.
    incoming.setProperty (ids::schemaVersion, 19, nullptr);
    engine.takeToasts();

    const ScopedLogCapture log;
    loadFromHost();

    EXPECT_TRUE (engine.takeToasts().empty());
    EXPECT_FALSE (log.getLines().joinIntoString ("\n").contains ("load: schema"));
}

TEST_F (LoadStateFixture, SideTreesMoveIntoTheEngineAndMissingOnesAreDropped)
{
    juce::XmlElement before ("probe");
    incoming.appendChild (juce::ValueTree (ids::rigs).setProperty ("rig", "desk", nullptr), nullptr);
    loadFromHost();

    EXPECT_FALSE (engine.parameters.state.getChildWithName (ids::rigs).isValid());
    juce::XmlElement first ("probe");
    // The rigs have left the live state, so they are read back through the XML that the engine
    // writes from its own copy.
    engine.appendRigsXml (first);
    ASSERT_NE (first.getChildByName ("rigs"), nullptr);
    EXPECT_EQ (first.getChildByName ("rigs")->getStringAttribute ("rig"), "desk");

    // A tree without rigs must clear the copy from the first load; otherwise the old rigs would be
    // written out with the new state.
    incoming = juce::ValueTree (selkor::stateType);
    loadFromHost();
    juce::XmlElement second ("probe");
    engine.appendRigsXml (second);
    EXPECT_EQ (second.getNumChildElements(), 0);
}

TEST_F (LoadStateFixture, OlderValuesAreCarriedIntoTheirCurrentForm)
{
    struct Case { const char* name; juce::var noteVelocity; juce::var syncType; int chordVelocity; int expectedSync; };

    // Sync type 3 becomes 1 while 2 stays 2. The chord velocity takes the melodic 64 when the
    // incoming tree has one and is 80 otherwise.
    for (const auto& c : { Case { "melodic velocity carried over", 64, 3, 64, 1 },
                           Case { "no melodic velocity", juce::var(), 2, 80, 2 } })
    {
        SCOPED_TRACE (c.name);
        incoming = juce::ValueTree (selkor::stateType);
        incoming.setProperty (ids::syncType, c.syncType, nullptr);

        // A void value means that the incoming tree carries no melodic velocity at all, which is
        // not the same as carrying a zero.
        if (! c.noteVelocity.isVoid())
            incoming.appendChild (juce::ValueTree (ids::PARAM).setProperty (ids::id, "NOTE:VELOCITY", nullptr)
                                                               .setProperty (ids::value, c.noteVelocity, nullptr), nullptr);

        loadFromHost();

        const auto live = engine.parameters.state;
        EXPECT_EQ ((int) parameterNodeOf (live, "CHORD:VELOCITY")[ids::value], c.chordVelocity);
        EXPECT_EQ ((int) live[ids::syncType], c.expectedSync);
    }
}

TEST_F (LoadStateFixture, RhythmPartsOfTheTreeAndItsVariantsAreBroughtToShape)
{
    // Only a step count is given, with no rows beneath it. The load has to build the rest, and the
    // variant keeps its own count of 4 beside the 8 of the main tree.
    incoming.appendChild (juce::ValueTree (ids::rhythm).setProperty ("steps", 8, nullptr), nullptr);
    juce::ValueTree variant ("variant:A02");
    variant.appendChild (juce::ValueTree (ids::rhythm).setProperty ("steps", 4, nullptr), nullptr);
    incoming.getOrCreateChildWithName (ids::variants, nullptr).appendChild (variant, nullptr);

    loadFromHost();

    // The live tree is fetched after the load, because the load may put another tree in its place.
    const auto live = engine.parameters.state;
    EXPECT_TRUE (rhythmPatternHasShape (live.getChildWithName (ids::rhythm), 21, 8));
    EXPECT_TRUE (rhythmPatternHasShape (live.getChildWithName (ids::variants).getChildWithName ("variant:A02")
                                            .getChildWithName (ids::rhythm), 21, 4));
}

TEST_F (LoadStateFixture, VirginGoesOnlyForPresets)
{
    struct Case { const char* source; bool keepsVirgin; };

    // Both cases load the same tree and differ only in the source name, so the name alone decides
    // whether the property stays.
    for (const auto c : { Case { "host", true }, Case { "preset", false } })
    {
        SCOPED_TRACE (c.source);
        incoming = juce::ValueTree (selkor::stateType);
        incoming.setProperty (ids::virgin, 1, nullptr);
        engine.loadState (incoming, c.source, "test", false, true, true, {}, false, true);

        EXPECT_EQ (engine.parameters.state.hasProperty (ids::virgin), c.keepsVirgin);
    }
}

TEST_F (LoadStateFixture, TheHistoryIsClearedLaterOnlyWithoutAPresetName)
{
    struct Case { const char* presetName; bool clears; };

    for (const auto c : { Case { "", true }, Case { "Named", false } })
    {
        SCOPED_TRACE (c.presetName);
        // The timer is stopped first, so a running timer afterwards was started by this load and
        // not by an earlier one.
        engine.delayedClearUndoHistory.stopTimer();
        // A copy is loaded, so the second case starts from the same untouched tree.
        engine.loadState (incoming.createCopy(), "preset", "test", false, false, true, c.presetName, false, true);

        EXPECT_EQ (engine.delayedClearUndoHistory.isTimerRunning(), c.clears);
    }
}

TEST_F (LoadStateFixture, AnUndoableLoadIsOneStepBack)
{
    // Written without an undo manager, so the single undo below can only take back the load.
    engine.parameters.state.setProperty (ids::presetName, "before", nullptr);
    incoming.setProperty (ids::presetName, "after", nullptr);

    engine.loadState (incoming, "preset", "test", false, false, false, "Named", true, true);
    EXPECT_EQ (engine.parameters.state[ids::presetName].toString(), "after");

    engine.undoManager.undo();
    EXPECT_EQ (engine.parameters.state[ids::presetName].toString(), "before");
}

TEST_F (LoadStateFixture, KeptLiveVariantsSurviveTheLoad)
{
    // The live and the incoming tree name different current variants, which shows whose node is
    // left after the load.
    engine.parameters.state.getOrCreateChildWithName (ids::variants, nullptr).setProperty (ids::current, "D04", nullptr);
    incoming.getOrCreateChildWithName (ids::variants, nullptr).setProperty (ids::current, "A07", nullptr);

    engine.loadState (incoming, "paste", "test", true, false, false, {}, false, false);

    EXPECT_EQ (engine.parameters.state.getChildWithName (ids::variants)[ids::current].toString(), "D04");
    // The index must follow the kept name: D is bank 3 and 04 is slot 3 within it, so 3 x 16 + 3 =
    // 51.
    EXPECT_EQ (engine.variants.currentIndex, 3 * 16 + 3);
}
