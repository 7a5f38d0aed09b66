/*
 * Checks that trial renders of a style leave the engine as it was, in its state, parameters and
 * undo history, that they pick up the live knob values, and that another thread gets the same
 * answer. The fixture loads three styles with their schema, and its helper makes one fixed engine
 * call in which just the sequencer, style and knob choice vary. Results come back as a var, which
 * carries an error text when no library is loaded.
 */
#include "SelkorEngine.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/EngineStateFixture.h"
#include "Support/StyleTree.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    /** An engine whose style library holds the shipped electro drums, acid bass and Pop chords. */
    class SelkorEngineStyleTrials : public selkor::test::EngineStateFixture
    {
    protected:
        SelkorEngineStyleTrials()
        {
            for (const auto* file : { "style.schema.json", "rhythm/electro.style.json", "melodic/acid-303.style.json",
                                      "chord/pop-chords.style.json" })
                tree.copyShipped (file);

            engine.styleLoader = std::make_unique<Service::StyleLoader> (tree.factory, tree.user);
            engine.styleLoader->loadStyleLibrary();
            engine.undoManager.clearUndoHistory();
        }

        // Asks for 12 renders, the count NothingIsWritten expects back.
        juce::var trials (const juce::String& sequencer, const juce::String& styleId, bool useStyleKnobs = false)
        {
            return engine.styleTrials (sequencer, 12, 16, 1000, styleId, true, {}, {}, useStyleKnobs, {});
        }

        std::vector<float> parameterValues() const
        {
            std::vector<float> values;

            for (auto* parameter : processor->getParameters())
                values.push_back (parameter->getValue());

            return values;
        }

        selkor::test::StyleTree tree;
    };
}

TEST_F (SelkorEngineStyleTrials, NothingIsWritten)
{
    const auto stateBefore = root.toXmlString();
    const auto parametersBefore = parameterValues();

    for (const auto& [sequencer, styleId] : { std::pair { "rhythm", "electro" }, std::pair { "melodic", "acid-303" },
                                              std::pair { "chord", "pop-chords" } })
    {
        SCOPED_TRACE (sequencer);
        const auto result = trials (sequencer, styleId, true);

        EXPECT_FALSE (result.hasProperty ("error")) << result["error"].toString();
        EXPECT_EQ ((int) result["failed"], 0);
        EXPECT_EQ (result["renders"].size(), 12);
    }

    EXPECT_EQ (root.toXmlString(), stateBefore);
    EXPECT_FALSE (engine.undoManager.canUndo());
    EXPECT_EQ (engine.undoManager.getNumActionsInCurrentTransaction(), 0);
    EXPECT_EQ (parameterValues(), parametersBefore);
}

TEST_F (SelkorEngineStyleTrials, TheLiveKnobsAreTheSnapshots)
{
    auto* density = engine.parameters.getRawParameterValue ("RHYTHM:GEN:DENSITY");
    ASSERT_NE (density, nullptr);
    // Sets the raw value and not the parameter object, so the run has to read its knobs from
    // there. The 62.5 reads back as 62 below, cut off and not rounded up.
    density->store (62.5f);

    const auto result = trials ("rhythm", "electro");

    EXPECT_EQ (result["knobSource"].toString(), "live");
    EXPECT_EQ ((int) result["knobs"]["density"], 62);
}

TEST_F (SelkorEngineStyleTrials, AWorkerGetsTheSameTrials)
{
    const auto here = juce::JSON::toString (trials ("rhythm", "electro"));
    juce::String there;

    // The main thread sits in join without running its message loop, so trials that needed that
    // loop would hang here. The join also makes the worker's string ready to read.
    std::thread worker ([&] { there = juce::JSON::toString (trials ("rhythm", "electro")); });
    worker.join();

    EXPECT_EQ (there, here);
}

TEST_F (SelkorEngineStyleTrials, WithoutALibraryTheRunSaysSo)
{
    engine.styleLoader.reset();

    EXPECT_EQ (trials ("rhythm", "electro")["error"].toString(), "no style library is loaded");
}
