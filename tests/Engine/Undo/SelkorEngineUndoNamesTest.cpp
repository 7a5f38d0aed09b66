/*
 * Pins down how the undo manager names, seals and groups transactions. A name is text joined by
 * "|": action id, start time, label and context, and after sealing also the number of actions and
 * the units used. beginAction seals the open transaction, raises editRevision and opens the next
 * one, whereas beginCoalescedAction may go on with the open one. Inside a grouped edit or a knob
 * gesture neither opens anything. Where names are compared as a whole, the test sets the clock, so
 * the times in them are exact.
 */
#include "SelkorEngine.h"
#include "Support/SizedUndoAction.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <stdexcept>

using selkor::test::makeProcessor;
using selkor::test::SizedUndoAction;
using GestureUndoManager = SelkorEngine::GestureUndoManager;

namespace
{
    // The character that separates a label from its argument inside a name. The one below it must
    // be stripped when it occurs within an argument.
    const juce::String us = juce::String::charToString (0x1f);
    const juce::String rs = juce::String::charToString (0x1e);

    /** A manager on a clock the test moves, with the engine's limits and a fixed context. */
    struct ClockedManager
    {
        ClockedManager()
        {
            // Up to 400000 units, with at least 200 transactions kept, is far more than these
            // tests use, so no transaction is dropped.
            undo.setMaxNumberOfStoredUnits (400000, 200);
            // The callback holds the address of this object, so a ClockedManager must stay where
            // it was built.
            undo.epochClock = [this] { return nowMs; };
            undo.contextProvider = [] { return juce::String ("A01"); };
        }

        void edit (int units = 10) { undo.perform (new SizedUndoAction (units)); }

        // Counts by undoing everything, which moves the whole history to the redo side. Call it
        // last in a test.
        int countTransactions()
        {
            int count = 0;

            while (undo.canUndo())
            {
                undo.undo();
                ++count;
            }

            return count;
        }

        std::int64_t nowMs = 1000;
        GestureUndoManager undo;
    };
}

TEST (SelkorEngineUndoNames, NamesAreCleanedButTheActionIdIsNot)
{
    ClockedManager m;

    EXPECT_EQ (m.undo.makeTransactionName ("rhythm-mutate", "a|b"), "rhythm-mutate|1000|ab|A01");
    // A "|" in the action id is kept and shifts the fields that follow: this name has five fields
    // instead of four. Action ids must therefore not contain it.
    EXPECT_EQ (m.undo.makeTransactionName ("odd|Id", "x"), "odd|Id|1000|x|A01");

    m.undo.contextProvider = [] { return juce::String ("B|03"); };
    // An empty label keeps its place between two separators, so the context stays the fourth
    // field.
    EXPECT_EQ (m.undo.makeTransactionName ("a", ""), "a|1000||B03");

    m.undo.contextProvider = nullptr;
    EXPECT_EQ (m.undo.makeTransactionName ("a", "l"), "a|1000|l|");

    // Arguments are joined before they reach a name, so their separators are already gone.
    EXPECT_EQ (m.undo.makeTransactionName ("a", joinTransactionLabel ("L", { "x" + rs + "y" })), "a|1000|L" + us + "xy|");
}

TEST (SelkorEngineUndoNames, TheContextIsTheCurrentVariant)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    auto& undo = engine.undoManager;
    // Without this node there is no current variant, and the context must be empty.
    engine.parameters.state.removeChild (engine.parameters.state.getChildWithName ("variants"), nullptr);

    undo.beginAction ("rhythm-mutate", "L1");
    // JUCE creates the transaction only when an action is performed, so the new name cannot be
    // read before this.
    undo.perform (new SizedUndoAction (10));
    EXPECT_EQ (parseTransactionName (undo.getCurrentTransactionName()).context, "");

    juce::ValueTree variants ("variants");
    // Set after the engine was built, so the context has to be looked up when an action begins.
    variants.setProperty ("current", "B03", nullptr);
    engine.parameters.state.appendChild (variants, nullptr);

    undo.beginAction ("rhythm-mutate", "L2");
    undo.perform (new SizedUndoAction (10));
    EXPECT_EQ (parseTransactionName (undo.getCurrentTransactionName()).context, "B03");
}

TEST (SelkorEngineUndoNames, SealingWithoutActionsChangesNothing)
{
    ClockedManager m;

    m.undo.sealCurrentTransaction();
    EXPECT_FALSE (m.undo.canUndo());

    m.undo.beginAction ("melodic-style", "techno");
    m.edit();
    m.undo.sealCurrentTransaction();
    const auto sealed = m.undo.getCurrentTransactionName();
    // Sealing adds "|1|10": one action that took 10 units.
    EXPECT_EQ (sealed, "melodic-style|1000|techno|A01|1|10");

    // Right after a new transaction began, the framework would address the pending one.
    m.undo.beginNewTransaction ("pending");
    m.nowMs = 5000;
    m.undo.sealCurrentTransaction();
    EXPECT_EQ (m.undo.getCurrentTransactionName(), sealed);

    // Only this edit makes the pending transaction the current one. Its plain name shows that the
    // call to seal did not touch it.
    m.edit();
    EXPECT_EQ (m.undo.getCurrentTransactionName(), "pending");
}

TEST (SelkorEngineUndoNames, UnnamedTransactionsAreSealedAsGlobalEdits)
{
    struct Case { const char* oldName; };

    // Neither name contains an action id. Sealing then uses "global-edit", keeps the old name as
    // the label and takes the time of sealing, 2500, because no start time is known. The sizes 7
    // and 5 give "|2|12".
    for (const auto& c : { Case { "" }, Case { "Move note" } })
    {
        SCOPED_TRACE (c.oldName);
        ClockedManager m;

        m.undo.beginNewTransaction (c.oldName);
        m.edit (7);
        m.edit (5);
        m.nowMs = 2500;
        m.undo.sealCurrentTransaction();

        EXPECT_EQ (m.undo.getCurrentTransactionName(), "global-edit|2500|" + juce::String (c.oldName) + "|A01|2|12");
    }
}

TEST (SelkorEngineUndoNames, SealingStampsOnceAndUnitsNeverGoNegative)
{
    {
        ClockedManager m;
        m.undo.beginAction ("chord-roll", "");
        m.edit (10);
        m.undo.sealCurrentTransaction();
        m.edit (30);   // a straggler joins the sealed transaction
        // The transaction is already sealed, so its ending stays "|1|10" and does not become
        // "|2|40".
        m.undo.sealCurrentTransaction();
        EXPECT_EQ (m.undo.getCurrentTransactionName(), "chord-roll|1000||A01|1|10");
    }
    {
        // A small history: the framework drops the first transaction while the second grows,
        // so its total falls below what it was when the second began.
        GestureUndoManager undo;
        // Room for 100 units with at least one transaction kept: 90 + 50 is 140, so the first
        // transaction is dropped and 50 remain.
        undo.setMaxNumberOfStoredUnits (100, 1);
        undo.beginAction ("first", "");
        undo.perform (new SizedUndoAction (90));
        undo.beginAction ("second", "");
        EXPECT_EQ (undo.unitsAtTransactionStart, 90);
        undo.perform (new SizedUndoAction (50));
        ASSERT_EQ (undo.getNumberOfUnitsTakenUpByStoredCommands(), 50);

        undo.sealCurrentTransaction();
        const auto parsed = parseTransactionName (undo.getCurrentTransactionName());
        EXPECT_EQ (parsed.actionId, "second");
        EXPECT_EQ (parsed.actionCount, 1);
        // The difference would be 50 - 90 = -40, which is limited to 0.
        EXPECT_EQ (parsed.unitsUsed, 0);
    }
}

TEST (SelkorEngineUndoNames, BeginningAnActionSealsTheOpenOneAndCountsTheRevision)
{
    ClockedManager m;

    m.undo.beginAction ("rhythm-mutate", "L1");
    EXPECT_EQ (m.undo.editRevision.load(), 1);
    EXPECT_EQ (m.undo.lastActionId, "rhythm-mutate");
    m.edit (10);
    m.edit (20);

    m.nowMs = 2000;
    m.undo.beginAction ("chord-roll", "");
    EXPECT_EQ (m.undo.editRevision.load(), 2);
    EXPECT_EQ (m.undo.lastActionId, "chord-roll");
    // The stored total of 10 + 20 is the base from which the units of the new transaction are
    // measured.
    EXPECT_EQ (m.undo.unitsAtTransactionStart, 30);
    m.edit (4);

    EXPECT_EQ (m.undo.getCurrentTransactionName(), "chord-roll|2000||A01");
    // Makes the first transaction current again, which shows that the second beginAction sealed
    // it. It keeps its start time 1000, although the clock stood at 2000 by then.
    m.undo.undo();
    EXPECT_EQ (m.undo.getCurrentTransactionName(), "rhythm-mutate|1000|L1|A01|2|30");

    // A begun action that never performs anything still counts as begun.
    m.undo.beginAction ("view-zoom", "");
    EXPECT_EQ (m.undo.editRevision.load(), 3);
    EXPECT_EQ (m.undo.lastActionId, "view-zoom");
}

TEST (SelkorEngineUndoNames, FastRepeatsOfOneActionCoalesce)
{
    struct Case { const char* name; std::int64_t gapMs; bool actionBetween; int transactions; const char* label; };

    // The window is open below 400 ms: a gap of 399 joins and a gap of 400 starts anew. In the
    // last case 10 ms would be short enough, but the other action has closed the tempo
    // transaction, so there are three.
    const Case cases[] {
        { "399 ms apart", 399, false, 1, "121.0" },
        { "400 ms apart", 400, false, 2, "121.0" },
        { "an ordinary action between", 10, true, 3, "121.0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClockedManager m;

        m.undo.beginCoalescedAction ("tempo-set", "120.0");
        m.edit();

        if (c.actionBetween)
        {
            m.undo.beginAction ("chord-roll", "");
            m.edit();
        }

        m.nowMs += c.gapMs;
        m.undo.beginCoalescedAction ("tempo-set", "121.0");
        m.edit();

        const auto open = parseTransactionName (m.undo.getCurrentTransactionName());
        EXPECT_EQ (open.actionId, "tempo-set");
        EXPECT_EQ (open.label, c.label);
        EXPECT_FALSE (open.isSealed());
        // A joined transaction keeps the time of its first call, 1000, while taking the newest
        // label. A new one carries the time of the second call.
        EXPECT_EQ (open.epochMs, c.transactions == 1 ? 1000 : m.nowMs);
        EXPECT_EQ (m.countTransactions(), c.transactions);
    }
}

TEST (SelkorEngineUndoNames, TheCoalescingWindowRunsFromTheLatestCall)
{
    ClockedManager m;

    // The calls come at 1000, 1300, 1600, 1900 and 2200. The last is 1200 ms after the first, but
    // each gap is only 300 ms, so all five share one transaction.
    for (int i = 0; i < 5; ++i)
    {
        m.undo.beginCoalescedAction ("tempo-set", juce::String (120 + i) + ".0");
        m.edit();
        m.nowMs += 300;
    }

    EXPECT_EQ (m.undo.getCurrentTransactionName(), "tempo-set|1000|124.0|A01");
    EXPECT_EQ (m.undo.getNumActionsInCurrentTransaction(), 5);
    EXPECT_EQ (m.undo.editRevision.load(), 1);

    // Another action id begins anew; so does a call while the transaction holds nothing yet.
    m.undo.beginCoalescedAction ("macro-set", "1");
    EXPECT_EQ (m.undo.editRevision.load(), 2);
    m.undo.beginCoalescedAction ("macro-set", "2");
    EXPECT_EQ (m.undo.editRevision.load(), 3);
    m.edit();
    // The clock stands at 1000 + 5 x 300 = 2500 after the loop.
    EXPECT_EQ (m.undo.getCurrentTransactionName(), "macro-set|2500|2|A01");

    // A sealed transaction (an undo seals first) is never reopened.
    m.undo.sealCurrentTransaction();
    m.undo.beginCoalescedAction ("macro-set", "3");
    m.edit();
    EXPECT_EQ (m.undo.editRevision.load(), 4);
    // One for tempo-set and two for macro-set; the call with label "1" performed nothing and left
    // no transaction.
    EXPECT_EQ (m.countTransactions(), 3);
}

TEST (SelkorEngineUndoNames, InsideAGroupedEditNothingOpens)
{
    ClockedManager m;

    {
        // Opens the transaction and raises the depth for as long as the object lives. Calls that
        // would begin an action are ignored meanwhile, and their edits go into this transaction.
        GestureUndoManager::GroupedEdit group (m.undo, "import-midi", "song.mid");
        EXPECT_EQ (m.undo.gestureDepth, 1);
        EXPECT_EQ (m.undo.editRevision.load(), 1);
        m.edit();

        m.undo.beginAction ("rhythm-mutate", "L1");
        m.edit();
        m.undo.beginCoalescedAction ("tempo-set", "120.0");
        m.edit();
        m.nowMs += 100;
        m.undo.beginCoalescedAction ("tempo-set", "121.0");
        m.edit();

        {
            // A nested group only raises the depth; its own action id is dropped.
            GestureUndoManager::GroupedEdit inner (m.undo, "paste-pattern", "");
            EXPECT_EQ (m.undo.gestureDepth, 2);
            m.edit();
        }

        EXPECT_EQ (m.undo.gestureDepth, 1);
        EXPECT_EQ (m.undo.editRevision.load(), 1);
        EXPECT_EQ (m.undo.lastActionId, "import-midi");
    }

    EXPECT_EQ (m.undo.gestureDepth, 0);
    EXPECT_EQ (m.undo.getCurrentTransactionName(), "import-midi|1000|song.mid|A01");
    // One edit before the inner calls, one after beginAction, two after the coalesced calls and
    // one in the nested group.
    EXPECT_EQ (m.undo.getNumActionsInCurrentTransaction(), 5);
    EXPECT_EQ (m.countTransactions(), 1);
}

TEST (SelkorEngineUndoNames, AFailingGroupedEditLeavesTheDepthAsItWas)
{
    ClockedManager m;
    m.undo.gestureDepth = 0;

    try
    {
        GestureUndoManager::GroupedEdit group (m.undo, "import-midi", "");
        m.edit();
        // Unwinding destroys the group, and its destructor has to lower the depth even on this
        // path.
        throw std::runtime_error ("the file ended early");
    }
    catch (const std::runtime_error&)
    {
    }

    EXPECT_EQ (m.undo.gestureDepth, 0);

    // Leaving more often than entering never goes below 0.
    m.undo.leaveGesture();
    EXPECT_EQ (m.undo.gestureDepth, 0);

    // If the depth had stayed above 0, this call would be ignored and lastActionId would still be
    // "import-midi".
    m.undo.beginAction ("chord-roll", "");
    EXPECT_EQ (m.undo.lastActionId, "chord-roll");
}

TEST (SelkorEngineUndoNames, WithoutAnInjectedClockNamesCarryTheWallClock)
{
    GestureUndoManager undo;
    const auto before = juce::Time::currentTimeMillis();
    const auto stamp = parseTransactionName (undo.makeTransactionName ("a", "")).epochMs;
    // The stamp is taken between two readings of the wall clock, so it must lie within them.
    EXPECT_GE (stamp, before);
    EXPECT_LE (stamp, juce::Time::currentTimeMillis());
}

TEST (SelkorEngineUndoNames, InsideAKnobGestureNothingSealsOrOpens)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    auto& undo = engine.undoManager;
    auto* knob = engine.parameters.getParameter ("SWING");
    ASSERT_NE (knob, nullptr);

    undo.beginAction ("knob-edit", "Swing");
    // Performs an action so that the named transaction exists and its name can be read before the
    // gesture starts.
    undo.perform (new SizedUndoAction (1));
    const auto name = undo.getCurrentTransactionName();
    const auto revision = undo.editRevision.load();

    // The gesture blocks new transactions although gestureDepth stays 0, so the depth alone does
    // not tell whether an action may begin.
    knob->beginChangeGesture();
    EXPECT_EQ (undo.gestureDepth, 0) << "a knob gesture is no grouped edit";

    undo.beginAction ("rhythm-mutate", "L1");
    undo.beginCoalescedAction ("tempo-set", "120.0");

    EXPECT_EQ (undo.getCurrentTransactionName(), name) << "not sealed, nothing new opened";
    EXPECT_EQ (undo.editRevision.load(), revision);
    EXPECT_EQ (undo.lastActionId, "knob-edit");

    // Once the gesture has ended, beginAction opens transactions again.
    knob->endChangeGesture();
    undo.beginAction ("rhythm-mutate", "L1");
    EXPECT_EQ (undo.lastActionId, "rhythm-mutate");
}
