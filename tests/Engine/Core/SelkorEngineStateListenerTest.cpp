/*
 * Writes to an engine's state tree and checks what its listener does before the write returns:
 * edit counters, dirty marks on cached orders, values mirrored into the sequencers, refresh flags,
 * posted calls and host notifications. The tests share one fixture with a handle on the state
 * root. They lower a flag or note a counter, make one change, then read the atomics again, because
 * earlier writes in the same test have left their own traces. The sync test builds its own
 * processors, since the wrapper type is what varies there, and the last test makes its writes on a
 * second thread.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/EngineFixture.h"
#include "Support/HostNotifications.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    namespace ids = selkor::ids;

    using selkor::test::HostNotifications;

    class SelkorEngineStateListener : public selkor::test::EngineFixture
    {
    protected:
        // A ValueTree is a handle on a shared node, so writing through this copy writes the
        // engine's own state and reaches its listeners. The initialiser needs the base fixture's
        // engine, which is constructed first.
        juce::ValueTree root = engine.parameters.state;

        struct Report { std::int64_t changes, content; };

        // Returns differences rather than totals, as the counters keep running through a test.
        // With 12 and 7 before and 13 and 7 after, the report is { 1, 0 }: one change that was not
        // content. Effects that arrive after the change has returned are not included.
        Report reportsDuring (const std::function<void()>& change)
        {
            const auto changes = engine.editCount().load();
            const auto content = engine.contentEditCount().load();
            change();
            return { engine.editCount().load() - changes, engine.contentEditCount().load() - content };
        }

        // Has to run before each change under test: a mark left up by the previous case would pass
        // for one raised by the present case.
        void clearCacheMarks()
        {
            auto& shared = SelkorEngineTestAccess::crossThread (engine);

            for (auto* flag : { &shared.rhythmVoiceOrderDirty, &shared.melodicDeviationOrderDirty,
                                &shared.rhythmDeviationOrderDirty, &shared.chordDeviationOrderDirty })
                flag->store (false);
        }

        std::array<bool, 4> cacheMarks() const
        {
            // The order is voice, melodic, chord, rhythm deviation, and the expected arrays in the
            // test tables rely on it. The clearing loop above lists the flags in another order,
            // which does not matter there as all four get the same value.
            return { engine.rhythmVoiceOrderDirty().load(), engine.melodicDeviationOrderDirty().load(),
                     engine.chordDeviationOrderDirty().load(), engine.rhythmDeviationOrderDirty().load() };
        }

        // Appends a new node on every call, even for an index already present. The index is set
        // before the append, so the listener meets a voice that already has it, and the returned
        // handle writes to the node inside the tree.
        juce::ValueTree addVoice (int index)
        {
            auto rhythm = root.getOrCreateChildWithName (ids::rhythm, nullptr);
            juce::ValueTree voice (ids::voice, { { ids::index, index } });
            rhythm.appendChild (voice, nullptr);
            return voice;
        }
    };
}

TEST (SelkorEngineStateListenerSync, OnlyTheStandaloneSetsSyncTypeBack)
{
    struct Case { juce::AudioProcessor::WrapperType wrapper; int expected; };

    // The property is read straight after the write with no message loop in between, so the
    // standalone's reset from 1 to 0 must happen inside setProperty itself.
    for (auto c : { Case { juce::AudioProcessor::wrapperType_Standalone, 0 }, Case { juce::AudioProcessor::wrapperType_VST3, 1 } })
    {
        SCOPED_TRACE (c.wrapper);
        auto processor = selkor::test::makeProcessor (c.wrapper);
        auto root = processor->getEngine().parameters.state;
        root.setProperty (ids::syncType, 1, nullptr);
        EXPECT_EQ ((int) root[ids::syncType], c.expected);
    }
}

TEST_F (SelkorEngineStateListener, OrderMarksThreeCachesAndDevOrderOnlyTheRhythmDeviationOne)
{
    struct Case { juce::Identifier property; std::array<bool, 4> marks; };   // voice, melodic, chord, rhythm deviation

    const auto voice = addVoice (2);

    // The numbered names show that devOrder and devHidden also count with a suffix, while
    // "ordered" shows that merely starting with "order" is not enough to raise a mark.
    for (const auto& c : { Case { ids::order, { true, true, true, false } }, Case { ids::hidden, { true, true, true, false } },
                           Case { ids::devOrder, { false, false, false, true } }, Case { ids::devHidden, { false, false, false, true } },
                           Case { "devOrder2", { false, false, false, true } }, Case { "devHidden3", { false, false, false, true } },
                           Case { "ordered", { false, false, false, false } } })
    {
        SCOPED_TRACE (c.property.toString());
        clearCacheMarks();
        // The voice is const and setProperty is not, so a temporary handle on the same node does
        // the write. No property name occurs twice in the table; writing an equal value again
        // would notify nobody.
        juce::ValueTree (voice).setProperty (c.property, 5, nullptr);
        EXPECT_EQ (cacheMarks(), c.marks);
    }
}

TEST_F (SelkorEngineStateListener, ChildrenAddedOrRemovedAreContentExceptUnifiedLocal)
{
    struct Case { const char* type; std::int64_t content; std::array<bool, 4> marks; };

    for (const auto& c : { Case { "unifiedLocal", 0, { false, false, false, false } }, Case { "sheets", 1, { true, true, true, true } } })
    {
        SCOPED_TRACE (c.type);
        juce::ValueTree child (c.type);

        // Adds first and removes second, with the same node, so both directions are held to the
        // same expectations. Both count as one change; the content count and the marks tell the
        // two child types apart.
        for (auto remove : { false, true })
        {
            clearCacheMarks();
            const auto report = reportsDuring ([&]
            {
                if (remove)
                    root.removeChild (child, nullptr);
                else
                    root.appendChild (child, nullptr);
            });

            EXPECT_EQ (report.changes, 1);
            EXPECT_EQ (report.content, c.content);
            EXPECT_EQ (cacheMarks(), c.marks);
        }
    }
}

TEST_F (SelkorEngineStateListener, HiddenMirrorsOnlyRealVoicesAndMelodicLanes)
{
    auto& voices = engine.rhythmSequencer.voices;

    for (auto index : { 21, -1 })
    {
        SCOPED_TRACE (index);
        // Lowered before the voice is added, so the check covers the append as well as the write
        // of hidden.
        SelkorEngineTestAccess::crossThread (engine).stepsViewDirty.store (false);
        addVoice (index).setProperty (ids::hidden, 1, nullptr);
        EXPECT_FALSE (engine.stepsViewDirty().load());
    }

    // Looks at all voices, not just the edge ones, so that an index of 21 or -1 clamped or wrapped
    // onto some other voice would show.
    for (const auto& voice : voices)
        EXPECT_EQ (voice.settings[RhythmVoiceRecord::hidden].load(), 0);

    addVoice (4).setProperty (ids::hidden, 1, nullptr);
    EXPECT_EQ (voices[4].settings[RhythmVoiceRecord::hidden].load(), 1);
    // The exchange reads the flag and lowers it in one step, which gives the chord lane's check
    // below a clean start.
    EXPECT_TRUE (SelkorEngineTestAccess::crossThread (engine).stepsViewDirty.exchange (false));

    auto chord = root.getOrCreateChildWithName (ids::chord, nullptr);
    juce::ValueTree chordLane ("deviation:mute");
    chord.appendChild (chordLane, nullptr);
    chordLane.setProperty (ids::hidden, 1, nullptr);
    EXPECT_EQ (engine.melodicSequencer.laneHidden[0].load(), 0);
    EXPECT_FALSE (engine.stepsViewDirty().load());

    // The melodic node is looked up, not created: this relies on the state already having one,
    // since a missing node would give an invalid tree that takes no writes.
    auto melodicLane = root.getChildWithName (ids::melodic).getOrCreateChildWithName ("deviation:accent", nullptr);
    melodicLane.setProperty (ids::hidden, 1, nullptr);
    EXPECT_EQ (engine.melodicSequencer.laneHidden[2].load(), 1);

    auto muted = addVoice (6);
    muted.setProperty (ids::muted, 1, nullptr);
    muted.setProperty (ids::deviceOwned, 1, nullptr);
    EXPECT_EQ (voices[6].settings[RhythmVoiceRecord::muted].load(), 1);
    EXPECT_EQ (voices[6].deviceOwned.load(), 1);
}

TEST_F (SelkorEngineStateListener, RootPropertiesAreContentUnlessTheyAreLocal)
{
    HostNotifications host;
    processor->addListener (&host);

    struct Case { const char* property; bool onRoot; std::int64_t content; int hostNotifications; };

    for (const auto& c : { Case { "channelA", true, 0, 1 }, Case { "bpm", true, 0, 0 }, Case { "windowWidth", true, 0, 0 },
                           Case { "presetName", true, 1, 0 }, Case { "stemScope", true, 1, 0 }, Case { "showEditor", false, 1, 0 },
                           Case { "currentRhythmVoice", true, 0, 0 }, Case { "currentRhythmVoice", false, 1, 0 } })
    {
        SCOPED_TRACE (juce::String (c.property) + (c.onRoot ? " on the root" : " below it"));
        // The chord node is fetched or created here, outside the measured change, so its creation
        // does not add to the content count.
        auto node = c.onRoot ? root : root.getOrCreateChildWithName (ids::chord, nullptr);
        host.nonParameterChanges = 0;
        // Adding 7 to the present value, with 0 for a missing one, makes the write a real change;
        // a ValueTree stays silent when the value is equal.
        const auto report = reportsDuring ([&] { node.setProperty (c.property, (int) node.getProperty (c.property, 0) + 7, nullptr); });

        EXPECT_EQ (report.content, c.content);
        EXPECT_EQ (host.nonParameterChanges, c.hostNotifications);
    }

    // The processor keeps a plain pointer to its listener and outlives this local, so the listener
    // has to be taken off before the test ends.
    processor->removeListener (&host);
}

TEST_F (SelkorEngineStateListener, RefreshesAreCoalescedAndPanelsAreAskedToReread)
{
    // Binding the state counted the channels in use, which asked for a refresh of its own.
    selkor::test::runMessageLoopUntilIdle();
    ASSERT_FALSE (engine.routingRefreshArmed().load());

    // The first write arms the refresh (and may move the channel mask); the later ones join it.
    root.setProperty (ids::distributeA, 1, nullptr);
    EXPECT_TRUE (engine.routingRefreshArmed().load());
    // Leaves the first write's refresh call out of the base. If two calls are in flight here, the
    // base is 1, and the four later writes must keep the difference at 1.
    const auto posted = engine.postedCallsInFlight().load() - 1;

    for (int i = 1; i < 5; ++i)
        root.setProperty (ids::distributeA, i + 1, nullptr);

    EXPECT_TRUE (engine.routingRefreshArmed().load());
    EXPECT_EQ (engine.postedCallsInFlight().load() - posted, 1);

    // Two different properties share one style origin refresh, so the difference grows from 1 to 2
    // and not to 3.
    root.setProperty (ids::rhythmStyleId, "house", nullptr);
    root.setProperty (ids::chordFlavour, "dark", nullptr);
    EXPECT_TRUE (engine.styleOriginRefreshArmed().load());
    EXPECT_EQ (engine.postedCallsInFlight().load() - posted, 2);

    engine.panelsRefreshPending().store (false);
    root.setProperty (ids::currentRhythmVoice, 3, nullptr);
    EXPECT_TRUE (engine.panelsRefreshPending().load());
}

TEST_F (SelkorEngineStateListener, ASharedParameterStampsTheLocalEditAndIsNoContent)
{
    auto transpose = root.getChildWithProperty (ids::id, "NOTE:TRANSPOSE");
    ASSERT_TRUE (transpose.isValid());
    // Zero stands for no stamp here, so any time written by the edit below shows as greater.
    SelkorEngineTestAccess::crossThread (engine).lastSharedEditTime.store (0);
    const auto shared = engine.sharedChangeCount();

    const auto report = reportsDuring ([&] { transpose.setProperty (ids::value, 40, nullptr); });

    EXPECT_EQ (report.changes, 1);
    EXPECT_EQ (report.content, 0);
    EXPECT_GT (engine.lastSharedEditTime().load(), 0);
    EXPECT_EQ (engine.sharedChangeCount(), shared);

    // The counterpart: a root property that is content does raise the shared change count, by one,
    // and asks for a new snapshot.
    root.setProperty (ids::presetName, "Shared", nullptr);
    EXPECT_EQ (engine.sharedChangeCount(), shared + 1);
    EXPECT_TRUE (engine.snapshotRebuildRequested().load());
}

TEST_F (SelkorEngineStateListener, OffTheMessageThreadARoutingChangeGoesThroughTheCommandQueue)
{
    const auto posted = engine.postedCallsInFlight().load();
    auto voice = addVoice (5);

    std::thread writer ([&]
    {
        root.setProperty (ids::distributeB, 3, nullptr);
        voice.setProperty (ids::muted, 1, nullptr);
    });
    // The main thread leaves the tree alone until the join, as a ValueTree has no locking of its
    // own. No tick runs afterwards, so the muted value checked below was mirrored on the writing
    // thread, while the posted call count has not moved.
    writer.join();

    EXPECT_TRUE (engine.routingRefreshArmed().load());
    EXPECT_EQ (engine.postedCallsInFlight().load(), posted);
    EXPECT_EQ (engine.rhythmSequencer.voices[5].settings[RhythmVoiceRecord::muted].load(), 1);
}
