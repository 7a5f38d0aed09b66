/*
 * Covers what the engine records when its state changes. noteStateChanged raises the edit counters
 * on whichever thread calls it; on the message thread it also updates the change journal and, for
 * user gestures, the generation ledger. The journal describes a change by source and
 * "node.property", while the ledger ties a gesture to its transaction and gives it a kind. The
 * tests fill in the changed node, property and source before the call, because noteStateChanged
 * reads them from the engine, and they move time by hand.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/MessageLoop.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    struct SelkorEngineChanges : ::testing::Test
    {
        std::unique_ptr<SelkorProcessor> processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        // Refers into the processor above, which must stay declared first because members are
        // initialised in order.
        SelkorEngine& engine = processor->getEngine();
        std::int64_t now = 1'700'000'000'000;

        SelkorEngineChanges()
        {
            // Lets the calls posted during construction finish before the test takes over the
            // clock.
            selkor::test::runMessageLoopUntilIdle();
            // The clock reads the member at each call, so changing "now" moves the engine's time
            // without waiting.
            engine.undoManager.epochClock = [this] { return now; };
        }

        /** One user edit in a transaction of its own, as a command makes it. */
        void userEdit (const char* actionId, const char* source = "", const char* nodeType = "step",
                       const char* property = "key")
        {
            // Opens a new transaction and raises editRevision, except while a gesture is open. No
            // tree write follows: the fields that noteStateChanged reads are set directly. The
            // source is cleared at the end so that it does not carry over to the next edit.
            engine.undoManager.beginAction (actionId, {});
            engine.changeSource() = source;
            SelkorEngineTestAccess::messageThread (engine).changedNodeType = nodeType;
            SelkorEngineTestAccess::messageThread (engine).changedProperty = property;
            engine.noteStateChanged (true);
            engine.changeSource() = "";
        }

        // Gives null while the ledger is empty, so callers assert before they use it. The pointer
        // leads into the ledger's own entries; ask again after an edit instead of keeping it.
        const GenerationLedger::Entry* newestGesture() const
        {
            const auto& entries = engine.generationLedger.getEntries();
            return entries.empty() ? nullptr : &entries.back();
        }
    };
}

TEST_F (SelkorEngineChanges, EditsOfOnePropertyShareAJournalEntry)
{
    SelkorEngineTestAccess::messageThread (engine).changedNodeType = "step";
    SelkorEngineTestAccess::messageThread (engine).changedProperty = "velocity";
    engine.noteStateChanged (true);
    // An edit of the same property 250 ms later joins the existing entry.
    now += 250;
    engine.noteStateChanged (true);

    const auto& entries = engine.changeJournal.getEntries();
    ASSERT_FALSE (entries.empty());
    const auto& newest = entries.back();
    // An empty change source is journalled as "ui".
    EXPECT_EQ (newest.source, "ui");
    EXPECT_EQ (newest.detail, "step.velocity");
    // The shared entry carries the count and time of the latest edit, not of the first.
    EXPECT_EQ (newest.editCount, engine.editCount().load());
    EXPECT_EQ (newest.timeMs, now);
    EXPECT_EQ (engine.lastChangeTime().load(), now);
    // Had the second edit made an entry of its own, the one before the newest would be
    // "step.velocity" as well.
    EXPECT_TRUE (entries.size() < 2 || entries[entries.size() - 2].detail != "step.velocity");
}

TEST_F (SelkorEngineChanges, TheJournalKeepsTheNewest64Sources)
{
    std::vector<std::string> sources;

    // One more than the journal holds. The sources differ because repeated edits of one kind would
    // share an entry and never reach the limit.
    for (int i = 0; i < 65; ++i)
        sources.push_back ("source" + std::to_string (i));

    for (const auto& source : sources)
    {
        engine.changeSource() = source.c_str();
        engine.noteStateChanged (false);
    }

    engine.changeSource() = "";
    const auto& entries = engine.changeJournal.getEntries();
    ASSERT_EQ (entries.size(), 64u);
    // Of source0 to source64 the oldest is dropped, which leaves source1 in front.
    EXPECT_EQ (entries.front().source, "source1");
    EXPECT_EQ (entries.back().source, "source64");
}

TEST_F (SelkorEngineChanges, OffTheMessageThreadOnlyCountersMove)
{
    const auto edits = engine.editCount().load();
    const auto contentEdits = engine.contentEditCount().load();
    const auto journalled = engine.changeJournal.getEntries().size();
    // Cleared first, so that a true value afterwards can only come from a later request.
    SelkorEngineTestAccess::crossThread (engine).snapshotRebuildRequested.store (false);

    std::thread worker ([this] { engine.noteStateChanged (true); });
    worker.join();

    EXPECT_EQ (engine.editCount().load(), edits + 1);
    EXPECT_EQ (engine.contentEditCount().load(), contentEdits + 1);
    EXPECT_TRUE (engine.snapshotRebuildRequested().load());
    // The journal is left to the message thread, so the worker's edit adds no entry.
    EXPECT_EQ (engine.changeJournal.getEntries().size(), journalled);
}

TEST_F (SelkorEngineChanges, APresetChangeIsJournaledWithoutALedgerEntry)
{
    const auto gestures = engine.generationLedger.getEntries().size();
    {
        // Holds for this block only; the setter puts the old value back before the "host" edit.
        // That second edit therefore stays out of the ledger because of its source and not because
        // of this flag.
        const juce::ScopedValueSetter<bool> applying (SelkorEngineTestAccess::messageThread (engine).applying, true);
        userEdit ("preset-load", "preset");
    }
    userEdit ("host-change", "host");

    EXPECT_EQ (engine.generationLedger.getEntries().size(), gestures);
    EXPECT_EQ (engine.changeJournal.getEntries().back().source, "host");
    EXPECT_EQ (engine.changeJournal.getEntries()[engine.changeJournal.getEntries().size() - 2].source, "preset");
}

TEST_F (SelkorEngineChanges, TheSourceOrActionIdGivesTheGestureKind)
{
    struct Case { const char* actionId; const char* source; int kind; };

    // The source decides where it says enough: "melodic-step-key" with "undo" is an undo. With an
    // empty source the action id is used, so "paste-pattern" is a paste, and an id that points to
    // no special kind counts as hand.
    for (auto c : { Case { "melodic-step-key", "undo", LedgerKind::undo }, Case { "melodic-step-key", "redo", LedgerKind::redo },
                    Case { "rhythm-edit", "paste", LedgerKind::paste }, Case { "paste-pattern", "", LedgerKind::paste },
                    Case { "chord-edit", "mcp", LedgerKind::model }, Case { "import-midi", "", LedgerKind::import },
                    Case { "melodic-step-key", "", LedgerKind::hand } })
    {
        SCOPED_TRACE (juce::String (c.actionId) + " / " + c.source);
        userEdit (c.actionId, c.source);
        ASSERT_NE (newestGesture(), nullptr);
        EXPECT_EQ (newestGesture()->kind, c.kind);
        // userEdit has just raised the revision through beginAction, and the ledger stores that
        // number to link the gesture to its transaction.
        EXPECT_EQ (newestGesture()->transaction, (std::uint64_t) engine.undoManager.editRevision.load());
        // The ledger's detail is the action id, unlike the journal's, which is "node.property".
        EXPECT_EQ (newestGesture()->detail, c.actionId);
    }
}

TEST_F (SelkorEngineChanges, AParameterMoveCountsOnlyInsideAGesture)
{
    // A knob gesture's edits join the transaction that was open when it began.
    engine.undoManager.beginAction ("melodic-change-param", {});
    // Stands for a knob being held, which turns a PARAM change into a knob gesture.
    SelkorEngineTestAccess::messageThread (engine).knobGestureCount = 1;
    userEdit ("melodic-change-param", "", "PARAM", "value");
    ASSERT_NE (newestGesture(), nullptr);
    EXPECT_EQ (newestGesture()->kind, LedgerKind::knob);

    SelkorEngineTestAccess::messageThread (engine).knobGestureCount = 0;
    const auto gestures = engine.generationLedger.getEntries().size();
    // The same edit with no knob held adds nothing to the ledger.
    userEdit ("melodic-change-param", "", "PARAM", "value");
    EXPECT_EQ (engine.generationLedger.getEntries().size(), gestures);

    // The transaction a gesture edge noted still counts after the gesture ended.
    engine.undoManager.beginAction ("swing-param", {});
    // No knob is held now, but the noted revision equals the current one, and this match alone
    // makes the edit count as a knob gesture.
    SelkorEngineTestAccess::messageThread (engine).revisionAtLastGestureEdge = engine.undoManager.editRevision.load();
    SelkorEngineTestAccess::messageThread (engine).changedNodeType = "swing";
    engine.noteStateChanged (true);
    EXPECT_EQ (engine.generationLedger.getEntries().size(), gestures + 1);
    EXPECT_EQ (newestGesture()->kind, LedgerKind::knob);
}

TEST_F (SelkorEngineChanges, TheEngineMarkerRelabelsTheRollAsStyleOrTrained)
{
    for (auto [writer, kind] : { std::pair { "style", (int) LedgerKind::style }, { "trained", (int) LedgerKind::trained } })
    {
        SCOPED_TRACE (writer);
        engine.undoManager.beginAction ("melodic-dice", {});
        SelkorEngineTestAccess::messageThread (engine).changedNodeType = "step";
        SelkorEngineTestAccess::messageThread (engine).changedProperty = "key";
        engine.noteStateChanged (true);
        // At first the roll looks like an edit by hand; the marker below corrects the entry
        // afterwards.
        ASSERT_EQ (newestGesture()->kind, LedgerKind::hand);

        // Written without the undo manager, so the marker adds no undo step and the relabelling
        // applies to the transaction already open.
        engine.parameters.state.setProperty (selkor::ids::melodicWrittenByEngine, writer, nullptr);
        SelkorEngineTestAccess::messageThread (engine).changedNodeType = "Selkor";
        SelkorEngineTestAccess::messageThread (engine).changedProperty = "melodicWrittenByEngine";
        engine.noteStateChanged (true);
        EXPECT_EQ (newestGesture()->kind, kind);
        // "asked" keeps the kind from before the relabelling. The count of 0 below shows that the
        // entry was changed in place rather than joined by a second one.
        EXPECT_EQ (newestGesture()->asked, "hand");
        EXPECT_EQ (engine.generationLedger.countAt (LedgerKind::hand), 0);
    }
}

TEST_F (SelkorEngineChanges, TheLedgerTravelsWithTheSavedState)
{
    userEdit ("melodic-step-key");
    userEdit ("rhythm-edit", "paste");

    juce::MemoryBlock saved;
    engine.getStateInformation (saved);

    auto other = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    other->getEngine().setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (other->getEngine().generationLedger.summary(), engine.generationLedger.summary());
    // Exactly the two edits made above: loading the state adds no gesture of its own.
    EXPECT_EQ (other->getEngine().generationLedger.getEntries().size(), 2u);
}

TEST_F (SelkorEngineChanges, RecentChangesListTheNewestFirstWithinOneTo64)
{
    // Seventy edits exceed the 64 entries kept, and a different property each time stops them from
    // sharing one.
    for (int i = 0; i < 70; ++i)
    {
        now += 1000;
        // The pointer belongs to a temporary string that lives until the end of this statement, so
        // userEdit must not keep it.
        userEdit ("step-edit", "", "step", ("p" + juce::String (i)).toRawUTF8());
    }

    // The requested number is limited to 1 to 64, so 0 gives one change and 100 gives 64.
    const auto one = engine.recentChanges (0);
    ASSERT_TRUE (one.isArray());
    EXPECT_EQ (one.size(), 1);
    EXPECT_EQ (engine.recentChanges (100).size(), 64);

    const auto three = engine.recentChanges (3);
    ASSERT_EQ (three.size(), 3);
    // The journal holds the newest entry at its back, while the returned list holds it at index 0.
    const auto& newest = engine.changeJournal.getEntries().back();
    EXPECT_EQ ((juce::int64) three[0]["number"], newest.editCount);
    EXPECT_EQ (three[0]["origin"].toString(), newest.source);
    EXPECT_EQ (three[0]["detail"].toString(), "step.p69");
    EXPECT_EQ (three[1]["detail"].toString(), "step.p68");
    // The time is sent as ISO 8601 text and must come back exact to the millisecond.
    EXPECT_EQ (juce::Time::fromISO8601 (three[0]["at"].toString()).toMilliseconds(), newest.timeMs);
    EXPECT_GT ((juce::int64) three[0]["number"], (juce::int64) three[1]["number"]);
}

// A user edit marks the time of the user's last edit only while a line is device owned. The
// routing node is looked up once per change of the root's children, so each change of it below
// must be seen by the next edit.
TEST_F (SelkorEngineChanges, AnEditIsTimedOnlyWhileALineIsDeviceOwned)
{
    namespace ids = selkor::ids;
    auto root = engine.parameters.state;
    // A reference, so that each comparison below reads the engine's present value.
    const auto& lastEdit = SelkorEngineTestAccess::messageThread (engine).lastUserEditTime;

    // Builds a fresh detached node on each call, since a ValueTree can have only one parent.
    const auto routingOwning = [] (const char* line)
    {
        juce::ValueTree routing (ids::melodicRouting);
        routing.appendChild (juce::ValueTree (ids::device, { { ids::id, line }, { ids::deviceOwned, 1 } }), nullptr);
        return routing;
    };

    const auto replaceState = [this] (const std::function<void (juce::ValueTree&)>& change)
    {
        // The change is made on a copy, so the engine meets it only as a replacement of the whole
        // state and not as single child edits.
        auto tree = engine.parameters.state.createCopy();
        change (tree);
        engine.loadState (tree, "host", "", false, false, false, "", false, false);
    };

    struct Case
    {
        const char* name;
        std::function<void()> change;
        bool timed;
    };

    // The order matters, because each case starts from the tree the one before it left: the
    // removal needs the routing appended just before. Clearing line B's flag changes no child of
    // the root, so the flag itself has to be read anew even when the node was already looked up.
    const std::vector<Case> cases {
        { "no routing", [] {}, false },
        { "a routing owning line A appended", [&] { root.appendChild (routingOwning ("A"), nullptr); }, true },
        { "that routing removed", [&] { root.removeChild (root.getChildWithName (ids::melodicRouting), nullptr); }, false },
        { "a routing owning line B put first", [&] { root.addChild (routingOwning ("B"), 0, nullptr); }, true },
        { "line B's flag cleared", [&] { root.getChildWithName (ids::melodicRouting).getChild (0).setProperty (ids::deviceOwned, 0, nullptr); }, false },
        { "the state replaced by one owning line A",
          [&] { replaceState ([&] (juce::ValueTree& tree)
                              {
                                  // The old routing, whose flag was cleared, must go first:
                                  // getChildWithName returns the first match and would find it
                                  // before the appended one.
                                  tree.removeChild (tree.getChildWithName (ids::melodicRouting), nullptr);
                                  tree.appendChild (routingOwning ("A"), nullptr);
                              }); },
          true },
        { "the state replaced by one without routing",
          [&] { replaceState ([] (juce::ValueTree& tree) { tree.removeChild (tree.getChildWithName (ids::melodicRouting), nullptr); }); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.change();
        // A ValueTree is a handle to shared data. After a replacement the old handle could still
        // point to the former tree, and later cases would change that one.
        root = engine.parameters.state;
        // Moves past earlier stamps, so the last edit time can equal "now" only if the edit below
        // set it.
        now += 1000;
        userEdit ("step-key");
        EXPECT_EQ (lastEdit == now, c.timed);
    }
}
