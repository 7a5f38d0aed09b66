/*
 * Checks how the engine undoes and redoes steps in its state tree. Steps are written to one
 * property of a scratch child through the engine's undo manager and moved over with undo, redo,
 * undoSteps and redoSteps. The outcome is read from the property, from the transaction names and
 * from the change reason a listener sees during the move. The last test covers history records,
 * which sit beside the undo steps and are not steps themselves.
 */
#include "Support/EngineFixture.h"
#include "Support/MessageLoop.h"

using namespace selkor::test;

namespace
{
    const juce::Identifier scratchType ("scratch"), amount ("amount");

    /** Notes the change reason and source in force at every property change of the state. */
    struct ReasonRecorder final : juce::ValueTree::Listener
    {
        // Listens for its own lifetime only; the engine is held by reference and must outlive it.
        explicit ReasonRecorder (SelkorEngine& e) : engine (e) { engine.parameters.state.addListener (this); }
        ~ReasonRecorder() override { engine.parameters.state.removeListener (this); }

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
        {
            // Read inside the callback, because the reason is empty again once the move returns.
            seen.add (engine.changeSource() + "/" + engine.changeDetail());
        }

        SelkorEngine& engine;
        juce::StringArray seen;
    };

    struct SelkorEngineUndo : EngineFixture
    {
        SelkorEngineUndo()
        {
            // Made without undo, so that undoing a test's steps cannot take the node itself away.
            node = engine.parameters.state.getOrCreateChildWithName (scratchType, nullptr);
            engine.undoManager.clearUndoHistory();
        }

        /** One named step per id, each setting amount to its position (1, 2, ...). */
        void makeSteps (std::initializer_list<const char*> actionIds)
        {
            for (auto* id : actionIds)
            {
                engine.undoManager.beginAction (id, {});
                // A missing amount reads as 0, so the first step writes 1 and undoing it removes
                // the property again.
                node.setProperty (amount, (int) node[amount] + 1, &engine.undoManager);
            }
        }

        int amountNow() const { return (int) node[amount]; }

        juce::ValueTree node;
    };
}

TEST_F (SelkorEngineUndo, UndoSealsAKnobDragAndRevertsItAsOneStep)
{
    node.setProperty (amount, 1, nullptr);

    // A drag's host writes arrive without a command: one unnamed transaction of several writes.
    engine.undoManager.beginNewTransaction();

    for (int value : { 3, 4, 5 })
        node.setProperty (amount, value, &engine.undoManager);

    engine.undo();

    EXPECT_EQ (amountNow(), 1);
    EXPECT_FALSE (engine.undoManager.canUndo());

    // The undone step now lies on the redo side, so its sealed name is read from there.
    const auto sealed = parseTransactionName (engine.undoManager.getRedoDescription());
    EXPECT_EQ (sealed.actionId, "global-edit");
    EXPECT_EQ (sealed.actionCount, 1) << "the framework folds repeated writes of one property";
}

TEST_F (SelkorEngineUndo, StepJumpsRevertUpToCountAndNameTheirTarget)
{
    struct Case { int count; int amountAfter; const char* source; };

    // Undoing 3 of 5 steps takes back a5, a4 and a3, which leaves 2 and names a3 as the target. A
    // count of 9 stops at the oldest step, yet the reason still quotes the 9 that was asked for.
    for (auto c : { Case { 3, 2, "3 steps to a3" }, Case { 5, 0, "5 steps to a1" }, Case { 9, 0, "9 steps to a1" } })
    {
        SCOPED_TRACE (c.count);
        engine.undoManager.clearUndoHistory();
        // The previous case leaves its own amount behind; removing it makes the steps count from 1
        // again.
        node.removeProperty (amount, nullptr);
        makeSteps ({ "a1", "a2", "a3", "a4", "a5" });

        // Created after the steps, so that the first entry belongs to the move and not to the
        // setup.
        ReasonRecorder recorder (engine);
        engine.undoSteps (c.count);

        EXPECT_EQ ((int) node.getProperty (amount, 0), c.amountAfter);
        ASSERT_FALSE (recorder.seen.isEmpty());
        EXPECT_EQ (recorder.seen[0], juce::String ("undo/") + c.source);
        EXPECT_TRUE (engine.changeSource().isEmpty()) << "the scope ends with the move";
    }
}

TEST_F (SelkorEngineUndo, RedoStepsMoveForwardUnderTheRedoReason)
{
    makeSteps ({ "b1", "b2", "b3" });
    engine.undoSteps (3);

    ReasonRecorder recorder (engine);
    engine.redoSteps (2);

    EXPECT_EQ (amountNow(), 2);
    ASSERT_FALSE (recorder.seen.isEmpty());
    EXPECT_EQ (recorder.seen[0], "redo/2 steps to b2");

    recorder.seen.clear();
    engine.redo();
    EXPECT_EQ (amountNow(), 3);
    // A single step is named by its bare id, without the "steps to" wording of a jump.
    EXPECT_EQ (recorder.seen[0], "redo/b3");

    recorder.seen.clear();
    engine.undo();
    EXPECT_EQ (recorder.seen[0], "undo/b3");
}

TEST_F (SelkorEngineUndo, CountsBelowOneChangeNothing)
{
    makeSteps ({ "c1", "c2" });
    // Leaves one step on each side, so that a stray move in either direction would change the
    // amount from 1.
    engine.undo();

    engine.undoSteps (0);
    engine.undoSteps (-2);
    engine.redoSteps (-1);
    engine.redoSteps (0);

    EXPECT_EQ (amountNow(), 1);
    EXPECT_TRUE (engine.undoManager.canRedo());
}

TEST_F (SelkorEngineUndo, RedoLeavesAnOpenEditOpen)
{
    makeSteps ({ "d1" });
    engine.undo();

    // An edit still being made (named, not yet sealed) must not be stamped by a redo.
    engine.undoManager.beginAction ("d2", {});
    node.setProperty (amount, 7, &engine.undoManager);
    engine.redo();

    EXPECT_FALSE (parseTransactionName (engine.undoManager.getUndoDescription()).isSealed());
}

TEST_F (SelkorEngineUndo, AnUndoRebindsAndArmsTheRoutingRefresh)
{
    makeSteps ({ "e1" });
    runMessageLoopUntilIdle();
    // Establishes that the flag is down after the setup, so the undo must be what raises it.
    ASSERT_FALSE (engine.routingRefreshArmed().load());

    engine.undo();
    // Checked before the message loop runs, since running it lowers the flag again.
    EXPECT_TRUE (engine.routingRefreshArmed().load());

    runMessageLoopUntilIdle();
    EXPECT_FALSE (engine.routingRefreshArmed().load());
}

TEST_F (SelkorEngineUndo, HistoryRecordsGoFirstAndKeepTheNewest64)
{
    engine.undoManager.epochClock = [] { return (std::int64_t) 1234; };
    juce::ChangeBroadcaster& broadcaster = engine.undoManager;
    struct Counter final : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
        int changes = 0;
    } counter;
    broadcaster.addChangeListener (&counter);

    // One record more than is kept: "export 1" drops out, 65 is in front and 2 is at the back.
    for (int i = 1; i <= 65; ++i)
        engine.addHistoryRecord ("export " + juce::String (i), { "line a", "line b" });

    // Change messages arrive through the message loop and may be merged, so the listener stays
    // until the loop is idle and at least one call is expected, not 65.
    runMessageLoopUntilIdle();
    broadcaster.removeChangeListener (&counter);

    const auto& records = engine.undoManager.historyRecords;
    ASSERT_EQ (records.size(), (size_t) 64);
    EXPECT_EQ (records.front().label, "export 65");
    EXPECT_EQ (records.back().label, "export 2");
    EXPECT_EQ (records.front().actionId, "record");
    EXPECT_TRUE (records.front().isEvent);
    EXPECT_EQ (records.front().labelArgs, juce::StringArray ("line a", "line b"));
    EXPECT_EQ (records.front().epochMs, 1234);
    EXPECT_EQ (records.front().actionCount, -1);
    EXPECT_GE (counter.changes, 1);
    EXPECT_FALSE (engine.undoManager.canUndo()) << "a record is no undo step";
}
