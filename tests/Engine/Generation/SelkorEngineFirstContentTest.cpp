/*
 * Checks what greetWithContent writes into a state whose "virgin" property is 1, and that states
 * marked otherwise stay as they are. The fixture gives the engine the factory styles and marks the
 * state as new; the tests then call the greeting directly and read the outcome from the shared
 * state tree, the undo manager and the fresh-piece mark. An unchanged state is judged by comparing
 * the whole tree as XML. The launch test builds its own processor after setting the launch
 * options.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Standalone/LaunchOptions.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/EngineFixture.h"
#include "Support/MessageLoop.h"
#include "Support/StyleTree.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;

namespace
{
    /** A new plug-in instance whose style library is the shipped factory styles (a test binary
        has no resources folder of its own, so its engine would know no style at all). */
    class SelkorEngineFirstContent : public selkor::test::EngineFixture
    {
    protected:
        SelkorEngineFirstContent()
        {
            engine.styleLoader = std::make_unique<Service::StyleLoader> (
                juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles"), styles.user);
            engine.styleLoader->loadStyleLibrary();
            engine.connectValues();
            root.setProperty (ids::virgin, 1, nullptr);
        }

        float parameterValue (const char* parameterId) const
        {
            if (const auto node = root.getChildWithProperty (ids::id, parameterId); node.isValid())
                return (float) node[ids::value];

            return engine.parameters.getRawParameterValue (parameterId)->load();
        }

        juce::String stateXml() const { return root.toXmlString(); }

        selkor::test::StyleTree styles;
        // A ValueTree is a handle to shared data, so edits made through root reach the engine's
        // own state.
        juce::ValueTree root = engine.parameters.state;
    };
}

TEST_F (SelkorEngineFirstContent, AStateNotMarkedNewIsLeftAsItIs)
{
    // Covers a missing mark, 0 and 2. The void var stands for the missing one, so that pass
    // removes the property instead of storing a value.
    for (const auto& mark : { juce::var(), juce::var (0), juce::var (2) })
    {
        SCOPED_TRACE (mark.toString());

        if (mark.isVoid())
            root.removeProperty (ids::virgin, nullptr);
        else
            root.setProperty (ids::virgin, mark, nullptr);

        const auto before = stateXml();
        engine.greetWithContent();
        EXPECT_EQ (stateXml(), before);
        EXPECT_FALSE (engine.freshPieceMark().isSet);
    }
}

TEST_F (SelkorEngineFirstContent, ANewStateGetsPartsOfWhichOnlyTheMelodyPlays)
{
    // Puts one undoable edit in the history first, so that canUndo being false after the greeting
    // shows the history was cleared.
    engine.undoManager.beginNewTransaction ("rhythm-style");
    root.setProperty (ids::trigSeed, 5, &engine.undoManager);
    ASSERT_TRUE (engine.undoManager.canUndo());

    engine.greetWithContent();

    EXPECT_FALSE (root.hasProperty (ids::virgin));
    EXPECT_FALSE (engine.undoManager.canUndo()) << "the greeting is where the history begins";
    EXPECT_EQ (engine.quietDepth(), 0);

    for (const auto* id : { "RHYTHM:MUTE", "CHORD:MUTE", "SCALE:SOURCE" })
        EXPECT_EQ (parameterValue (id), 1.0f) << id;

    // Seeds must lie from 1 to 1073741823, one below 2 to the power of 30, so a seed left at zero
    // fails.
    for (const auto& seed : { ids::seedA, ids::seedB })
    {
        const auto value = (juce::int64) root[seed];
        EXPECT_GE (value, 1) << seed.toString();
        EXPECT_LT (value, juce::int64 (1) << 30) << seed.toString();
    }

    EXPECT_GT (getChordPattern (root).getNumChildren(), 0) << "chords were written";
    EXPECT_FALSE (root[ids::rhythmWrittenByStyle].toString().isEmpty()) << "the rhythm was written";

    const auto melody = getMelodicPattern (root);
    EXPECT_GT (melody.getNumChildren(), 0) << "the melody was written";
    EXPECT_EQ (melody[ids::source].toString(), "grammar");

    for (int number = 1; number <= 32; ++number)
        EXPECT_GT (getAutomationLane (root, "automat" + juce::String (number)).getNumChildren(), 0) << number;

    juce::StringArray sequencers;

    for (const auto& entry : root.getChildWithName (ids::styleOrigin))
        sequencers.addIfNotAlreadyThere (entry[ids::sequencer].toString());

    sequencers.sort (false);
    EXPECT_EQ (sequencers.joinIntoString (" "), "chord melodic rhythm");

    EXPECT_TRUE (engine.freshPieceMark().isSet);
    // The recorded fingerprint must match the finished content; a later write that the fingerprint
    // covers would make the two differ.
    EXPECT_EQ (engine.freshPieceMark().fingerprint, engine.contentFingerprint());

    // "virgin" went first, so a second call finds nothing to do.
    const auto after = stateXml();
    engine.greetWithContent();
    EXPECT_EQ (stateXml(), after);
}

TEST_F (SelkorEngineFirstContent, TheSavedStepCountSizesTheFirstParts)
{
    struct Case { int saved, expected; };

    // Zero and negative counts fall back to 16, 300 is cut to 128, and 24 is used as saved.
    for (const auto c : { Case { 0, 16 }, Case { -3, 16 }, Case { 300, 128 }, Case { 24, 24 } })
    {
        SCOPED_TRACE (c.saved);
        // The greeting removes the mark, so it is set again on each pass; without this the later
        // cases would find nothing to do.
        root.setProperty (ids::virgin, 1, nullptr);
        SelkorEngineTestAccess::configuration (engine).savedSteps = c.saved;
        engine.greetWithContent();

        EXPECT_EQ (getChordPattern (root).getNumChildren(), c.expected);
        EXPECT_EQ (engine.getPatternLength(), c.expected);
        EXPECT_EQ (getMelodicPattern (root).getNumChildren(), c.expected);
    }
}

TEST (SelkorEngineFirstContentLaunch, TheSwitchAgainstGreetingLeavesANewStateNew)
{
    setOptions (parseCommandLine ({ "--no-greet-with-content" }));
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto& engine = processor->getEngine();
    auto root = engine.parameters.state;
    root.setProperty (ids::virgin, 1, nullptr);
    const auto before = root.toXmlString();

    engine.greetWithContent();

    EXPECT_EQ (root.toXmlString(), before);
    EXPECT_FALSE (engine.freshPieceMark().isSet);

    // The processor goes before the options are put back to their defaults, so it lives its whole
    // life under the switch. The message loop then handles whatever the teardown left queued.
    processor.reset();
    setOptions (LaunchParse());
    selkor::test::runMessageLoopUntilIdle();
}
