/*
 * Exercises the undoable actions that go with engine commands: callback actions, and the marks
 * placed before and after a replacement of the whole tree. The opening mark refreshes the engine
 * on undo and the closing mark on redo, so either direction refreshes once, after the tree is
 * complete. The later tests call that refresh directly and check what it forgets, restarts and
 * fills in.
 */
#include "Support/EngineFixture.h"

using namespace selkor::test;

namespace
{
    struct SelkorEngineActions : EngineFixture
    {
        // Empties the history after the engine is built, so that units and undo steps are those of
        // the test.
        SelkorEngineActions() { engine.undoManager.clearUndoHistory(); }

        int unitsStored() const { return engine.undoManager.getNumberOfUnitsTakenUpByStoredCommands(); }

        /** A preset-like replacement: every child of a fresh "patch" node swapped for a new one. */
        void replacePatch (const char* newName, bool closingMark)
        {
            auto& undo = engine.undoManager;
            // Opens one transaction for the marks and the child edits, so a single undo or redo
            // covers them together.
            undo.beginAction ("preset-load", newName);
            // Must come before the tree edits: undo runs a transaction backwards and so reaches
            // this mark last, when the old children are back.
            engine.addWholeTreeMark (false);

            auto patch = engine.parameters.state.getOrCreateChildWithName ("patch", &undo);
            patch.removeAllChildren (&undo);
            patch.appendChild (juce::ValueTree (newName), &undo);

            // Added last so that redo, which runs forwards, meets it after the new child is in
            // place.
            if (closingMark)
                engine.addWholeTreeMark (true);
        }

        juce::String patchContent() const
        {
            return engine.parameters.state.getChildWithName ("patch").getChild (0).getType().toString();
        }
    };
}

TEST_F (SelkorEngineActions, TheActionsTakeTheirUnits)
{
    engine.undoManager.beginAction ("test-units", {});
    const auto before = unitsStored();

    // Empty callbacks are accepted, and the action still succeeds and takes its 16 units.
    EXPECT_TRUE (engine.performCallbackAction ({}, {}));
    EXPECT_EQ (unitsStored() - before, 16);

    EXPECT_TRUE (engine.addWholeTreeMark (false));
    EXPECT_TRUE (engine.addWholeTreeMark (true));
    EXPECT_EQ (unitsStored() - before, 16 + 8 + 8);
}

TEST_F (SelkorEngineActions, CallbackActionsRunTheirCallbacksOnPerformUndoAndRedo)
{
    int value = 0;
    engine.undoManager.beginAction ("test-callback", {});
    engine.performCallbackAction ([&value] { value = 7; }, [&value] { value = 3; });
    EXPECT_EQ (value, 7);

    engine.undoManager.undo();
    EXPECT_EQ (value, 3);

    engine.undoManager.redo();
    EXPECT_EQ (value, 7);
}

TEST_F (SelkorEngineActions, AWholeTreeChangeRefreshesOnceOnTheFinishedTree)
{
    // Two replacements are needed, so that undoing the second one leads back to a patch whose
    // content can be checked.
    replacePatch ("old", true);
    replacePatch ("new", true);
    const auto refreshes = engine.wholeTreeRefreshCount();
    EXPECT_EQ (refreshes, 0) << "the command refreshes itself the first time";

    engine.undoManager.undo();
    EXPECT_EQ (patchContent(), "old");
    EXPECT_EQ (engine.wholeTreeRefreshCount(), 1);

    engine.undoManager.redo();
    EXPECT_EQ (patchContent(), "new");
    EXPECT_EQ (engine.wholeTreeRefreshCount(), 2);
}

TEST_F (SelkorEngineActions, AnOpeningMarkAloneRefreshesOnUndoOnly)
{
    replacePatch ("old", false);
    replacePatch ("new", false);

    engine.undoManager.undo();
    EXPECT_EQ (engine.wholeTreeRefreshCount(), 1);

    // Redo meets the lone opening mark first, before the new child is back, so it does not refresh
    // there and the count stays at 1.
    engine.undoManager.redo();
    EXPECT_EQ (engine.wholeTreeRefreshCount(), 1);
    EXPECT_EQ (patchContent(), "new");
}

TEST_F (SelkorEngineActions, TheRefreshForgetsRequestsOfTheReplacedTree)
{
    engine.variants.futureIndex = 5;
    engine.variants.pendingIndex.store (5);
    // The lookup puts a node in the cache, which the assertion confirms; otherwise the final
    // emptiness check would prove nothing.
    engine.parameterNode ("SPEED");
    ASSERT_FALSE (engine.parameterNodes().empty());

    engine.refreshAfterWholeTreeChange();

    EXPECT_EQ (engine.variants.futureIndex.load(), Service::VariantManager::none);
    EXPECT_EQ (engine.variants.pendingIndex.load(), Service::VariantManager::none);
    EXPECT_TRUE (engine.parameterNodes().empty());
}

TEST_F (SelkorEngineActions, TheRefreshRestartsARunningClockThroughTheNextBlock)
{
    using Request = MasterClock::MidiClockInput::TransportRequest;
    struct Case { const char* what; bool playing; Request pending, expected; };

    // Only a playing engine without a request gets startRequest. A stopRequest that is already
    // pending must survive, or the refresh would override the stop.
    for (const auto& c : { Case { "stopped: no markers to reset", false, Request::noRequest, Request::noRequest },
                           Case { "playing: the next block restarts the clock where it stands", true, Request::noRequest, Request::startRequest },
                           Case { "a stop asked for stays", true, Request::stopRequest, Request::stopRequest } })
    {
        SCOPED_TRACE (c.what);
        SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (c.playing);
        engine.midiClock.transportRequest.store (c.pending);

        engine.refreshAfterWholeTreeChange();

        EXPECT_EQ (engine.midiClock.transportRequest.load(), c.expected);
    }

    SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (false);
    engine.midiClock.transportRequest.store (Request::noRequest);
}

TEST_F (SelkorEngineActions, TheRefreshCompletesTheRoutingOfTheRestoredTree)
{
    // A restored tree may lack the device channels and seeds that the channel mask and the
    // channel spread read.
    auto state = engine.parameters.state;
    // The null undo manager makes the gap without recording an undo step.
    state.removeProperty (selkor::ids::channelA, nullptr);
    state.removeProperty (selkor::ids::seedA, nullptr);

    engine.refreshAfterWholeTreeChange();

    EXPECT_TRUE (state.hasProperty (selkor::ids::channelA));
    // A missing property reads as 0, so a value above 0 shows that a usable seed was written.
    EXPECT_GT ((int) state[selkor::ids::seedA], 0);
}
