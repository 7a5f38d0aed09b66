/*
 * Shows how a transaction that no command named gets its name afterwards. A write to the state
 * tree posts an adoption to the message loop; when it runs, it names the open transaction after
 * the node and property that were touched. The tests therefore write, inspect the pending state,
 * run the loop until idle and then read the name. A transaction named by a command, or one that
 * received no action, keeps the name it had.
 */
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "Support/MessageLoop.h"

using namespace selkor::test;

namespace
{
    struct SelkorEngineAdoption : EngineFixture
    {
        SelkorEngineAdoption()
        {
            // Runs what construction posted before the history is cleared, so that no late call
            // adds to it or names a transaction during the test.
            runMessageLoopUntilIdle();
            engine.undoManager.clearUndoHistory();
        }

        juce::String openName() const { return engine.undoManager.getCurrentTransactionName(); }

        juce::ValueTree paramNode (const char* id) { return engine.parameterNode (id); }
    };

    juce::ValueTree makeParam (const char* id)
    {
        // A detached node that carries an id but no value, which is enough for
        // describeForeignWrite.
        return juce::ValueTree (selkor::ids::PARAM, { { selkor::ids::id, id } });
    }
}

TEST_F (SelkorEngineAdoption, ForeignWritesAreDescribedByTheirAreaAndWhatTheyTouched)
{
    struct Case { juce::ValueTree node; const char* property; const char* actionId; const char* label; };

    // For a PARAM node the start of the id picks the area: "CHORD:NOT-DECLARED" gives
    // "chord-change-param", while "NOCOLON" falls back to melodic. Other nodes go by their type,
    // and the label joins type and property, as in "rhythm.steps". With an empty property the
    // label is the type alone, as for "Lanes".
    for (const auto& c : { Case { makeParam ("CHORD:NOT-DECLARED"), "value", "chord-change-param", "CHORD:NOT-DECLARED" },
                           Case { makeParam ("MACRO"), "value", "macro-change-param", "MACRO" },
                           Case { makeParam ("AUTOMAT7:X"), "value", "automation-change-param", "AUTOMAT7:X" },
                           Case { makeParam ("MASTER:X"), "value", "master-change-param", "MASTER:X" },
                           Case { makeParam ("GENERATOR:X"), "value", "generator-change-param", "GENERATOR:X" },
                           Case { makeParam ("NOCOLON"), "value", "melodic-change-param", "NOCOLON" },
                           Case { makeParam ("NOTE:X"), "value", "melodic-change-param", "NOTE:X" },
                           Case { juce::ValueTree ("rhythm"), "steps", "rhythm-edit", "rhythm.steps" },
                           Case { juce::ValueTree ("chordPattern"), "key", "chord-edit", "chordPattern.key" },
                           Case { juce::ValueTree ("deviation:mute"), "value", "melodic-edit", "deviation:mute.value" },
                           Case { juce::ValueTree ("Lanes"), "", "melodic-edit", "Lanes" },
                           Case { juce::ValueTree ("variants"), "", "global-edit", "variants" } })
    {
        SCOPED_TRACE (c.actionId);
        const auto [actionId, label] = engine.describeForeignWrite (c.node, juce::Identifier (c.property));
        EXPECT_EQ (actionId, c.actionId);
        EXPECT_EQ (label, c.label);
    }

    // A declared parameter is labelled with its name and value text.
    const auto [actionId, label] = engine.describeForeignWrite (makeParam ("RHYTHM:SWING"), selkor::ids::value);
    EXPECT_EQ (actionId, "rhythm-change-param");
    // Only the start is compared, because the rest of the label is the parameter's current value
    // text.
    EXPECT_TRUE (label.startsWith ("Rhythm Swing ")) << label;
}

TEST_F (SelkorEngineAdoption, AHostMoveOutsideACommandIsNamedWithoutADiagnostic)
{
    ScopedLogCapture log;
    auto* parameter = engine.parameters.getParameter ("RHYTHM:SWING");
    ASSERT_NE (parameter, nullptr);
    const auto revision = engine.undoManager.editRevision.load();

    // The host moves the parameter; the parameter state then copies the value into the tree
    // through the undo manager (on its timer; here at once).
    engine.undoManager.beginNewTransaction();
    parameter->setValueNotifyingHost (0.8f);
    // The host's 0.8 is a normalised position; convertFrom0to1 turns it into the parameter's own
    // range before it goes into the tree.
    paramNode ("RHYTHM:SWING").setProperty (selkor::ids::value, parameter->convertFrom0to1 (0.8f), &engine.undoManager);
    // The write must have been recorded in the open transaction, or the adoption would find
    // nothing to name.
    ASSERT_EQ (engine.undoManager.getNumActionsInCurrentTransaction(), 1);

    // A second write of the same burst posts nothing more.
    paramNode ("RHYTHM:SWING:GRID").setProperty (selkor::ids::value, 2, &engine.undoManager);
    EXPECT_EQ (engine.postedCallsInFlight().load(), 1) << "one adoption for the burst";

    runMessageLoopUntilIdle();

    const auto name = parseTransactionName (openName());
    EXPECT_TRUE (openName().startsWith ("rhythm-change-param|"));
    // The label comes from the SWING write, although GRID was written after it in the same
    // transaction.
    EXPECT_EQ (name.label, "Rhythm Swing " + parameter->getCurrentValueAsText());
    // Adoption counts like the start of a command: the revision rises by one and lastActionId is
    // set.
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision + 1);
    EXPECT_EQ (engine.undoManager.lastActionId, "rhythm-change-param");
    EXPECT_FALSE (engine.historyAdoptionPending());
    // Parameter writes are adopted silently; the next test shows that a tree edit leaves a line in
    // the log.
    EXPECT_TRUE (log.getLines().isEmpty()) << log.getLines().joinIntoString ("\n");
}

TEST_F (SelkorEngineAdoption, AnAdoptedTreeEditIsReportedToItsWriter)
{
    ScopedLogCapture log;
    // Made without the undo manager, and the loop is run afterwards, so the child appended below
    // is the only edit left to adopt.
    auto variants = engine.parameters.state.getOrCreateChildWithName (selkor::ids::variants, nullptr);
    runMessageLoopUntilIdle();
    engine.undoManager.beginNewTransaction();
    variants.appendChild (juce::ValueTree ("variant:A01"), &engine.undoManager);

    runMessageLoopUntilIdle();

    EXPECT_TRUE (openName().startsWith ("global-edit|"));
    // Appending a child changes no property, so the text in brackets is the node type alone.
    EXPECT_TRUE (log.getLines().contains (
        "undo: adopted an unnamed transaction as 'global-edit' (variants) - begin one at the writer"))
        << log.getLines().joinIntoString ("\n");
}

TEST_F (SelkorEngineAdoption, NamedWritesUndoAndWritesWithoutUndoKeepTheirNames)
{
    auto swing = paramNode ("RHYTHM:SWING");

    // Inside a command's transaction.
    engine.undoManager.beginAction ("rhythm-swing", "0.7");
    swing.setProperty (selkor::ids::value, 0.7f, &engine.undoManager);
    runMessageLoopUntilIdle();
    EXPECT_TRUE (openName().startsWith ("rhythm-swing|"));

    // While undoing.
    engine.undo();
    EXPECT_FALSE (engine.historyAdoptionPending());
}

TEST_F (SelkorEngineAdoption, AWriteThatNeverReachedTheUndoManagerLeavesNothingToName)
{
    // A root property rather than a parameter: the parameter set copies its values back into the
    // tree on a timer of its own, which must not take part here.
    engine.undoManager.beginNewTransaction ("Plain");
    // The null undo manager keeps this write out of the "Plain" transaction. The engine still
    // notices it and posts an adoption, which then finds no action to name.
    engine.parameters.state.setProperty (selkor::ids::presetName, "Plain write", nullptr);
    EXPECT_TRUE (engine.historyAdoptionPending());
    const auto revision = engine.undoManager.editRevision.load();

    runMessageLoopUntilIdle();
    EXPECT_EQ (openName(), "Plain");
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);
    EXPECT_FALSE (engine.historyAdoptionPending());
}

// Builds its own processor instead of using the fixture, because it has to destroy the engine
// while a posted call is waiting.
TEST (SelkorEngineAdoptionTeardown, AnAdoptionPostedBeforeTheEngineGoesDoesNothing)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    runMessageLoopUntilIdle();

    engine.undoManager.beginNewTransaction();
    engine.parameters.state.setProperty ("scratch", 1, &engine.undoManager);
    ASSERT_TRUE (engine.historyAdoptionPending());

    // The adoption is still queued here. The loop run below delivers it after the engine is gone,
    // so it must end without touching the engine.
    processor.reset();
    EXPECT_TRUE (runMessageLoopUntilIdle());
}
