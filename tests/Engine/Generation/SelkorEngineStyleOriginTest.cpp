/*
 * Checks the engine's record of where the styles behind each part came from: entries keyed by
 * sequencer and style id, holding provenance read from the style library. The simpler tests set
 * style properties on the state root, call the recording directly and read the entries back. The
 * burst, teardown and threading tests use the delayed path, where a property change posts a call
 * that records on a later turn of the message loop. A current style and the latest writer are
 * separate properties, and either can give a style its entry.
 */
#include "SelkorEngine.h"
#include "Service/Styles/StyleLoader.h"
#include "Support/EngineStateFixture.h"
#include "Support/MessageLoop.h"
#include "Support/StyleTree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ids = selkor::ids;
using selkor::test::runMessageLoopUntil;
using selkor::test::runMessageLoopUntilIdle;
using selkor::test::pauseBetweenHostCalls;

namespace
{
    /** The origin a test style is written with, as JSON. */
    constexpr const char* factoryOrigin = R"({"kind": "factory", "by": "Selkor"})";

    /** An engine whose library holds six plain rhythm styles "s1" to "s6" ("Style 1" ...), made
        by the factory, and "shouting" and "odd", whose provenance kinds are " AI " and "robot".
        The library has no schema, so every document loads as written. The state starts
        without a style-origin record and with an empty undo history. */
    class SelkorEngineStyleOrigin : public selkor::test::EngineStateFixture
    {
    protected:
        // The order counts: files first, then a loader that reads them, and last the removal of
        // whatever setup may have recorded. The removal bypasses the undo manager and the history
        // is cleared after it, so each test starts from nothing.
        SelkorEngineStyleOrigin()
        {
            tree.factory.getChildFile ("chord").createDirectory();

            for (int n = 1; n <= 6; ++n)
                writeRhythmStyle ("s" + juce::String (n), "Style " + juce::String (n), factoryOrigin);

            writeRhythmStyle ("shouting", "Shouting",
                              R"({"kind": " AI ", "by": "Model", "agent": "a model", "brief": "loud",
                                  "basis": ["training", "style", "style"], "sources": "s1", "sourcesVerified": true})");
            writeRhythmStyle ("odd", "Odd", R"({"kind": "robot", "by": "Someone"})");

            engine.styleLoader = std::make_unique<Service::StyleLoader> (tree.factory, tree.user);
            engine.styleLoader->loadStyleLibrary();

            root.removeChild (root.getChildWithName (ids::styleOrigin), nullptr);
            engine.undoManager.clearUndoHistory();
        }

        // The JSON is joined without escaping, so id and name must hold no quotes or backslashes,
        // and originJson must be a complete JSON value. A file written after setup reaches the
        // engine only once loadStyleLibrary runs again.
        void writeRhythmStyle (const juce::String& id, const juce::String& name, const char* originJson) const
        {
            tree.write ("factory/rhythm/" + id + ".style.json",
                        R"({"spec": "selkor-style/1", "id": ")" + id + R"(", "name": ")" + name
                        + R"(", "entry": {"rhythm": "p"}, "rules": {"p": {"kind": "pipeline", "stages": []}},)"
                        + R"( "meta": {"origin": )" + juce::String (originJson) + "}}");
        }

        /** Picks a rhythm style and, when wrote, lets it have written the part; then records. */
        void useRhythmStyle (const juce::String& id, bool wrote)
        {
            root.setProperty (ids::rhythmStyleId, id, nullptr);

            // Without wrote, the property keeps the writer of an earlier call: after s5 wrote and
            // s6 is merely picked, the state names s6 as current and s5 as the latest writer.
            if (wrote)
                root.setProperty (ids::rhythmWrittenByStyle, id, nullptr);

            engine.recordStyleOrigins (nullptr);
        }

        juce::StringArray entryIds (const juce::String& sequencer) const
        {
            juce::StringArray result;

            for (const auto& child : root.getChildWithName (ids::styleOrigin))
                if (child[ids::sequencer].toString() == sequencer)
                    result.add (child[ids::id].toString());

            return result;
        }

        // The returned tree shares its node with the live state, so a later recording shows
        // through it, and a test that compares before with after must take a copy. A missing entry
        // comes back as an invalid tree whose properties read as void.
        juce::ValueTree entry (const juce::String& sequencer, const juce::String& id) const
        {
            for (const auto& child : root.getChildWithName (ids::styleOrigin))
                if (child[ids::sequencer].toString() == sequencer && child[ids::id].toString() == id)
                    return child;

            return {};
        }

        // A value tree keeps its properties in the order they were first set, so comparing the
        // joined names catches a surplus, a missing and a reordered property alike.
        static juce::StringArray propertyNames (const juce::ValueTree& node)
        {
            juce::StringArray names;

            for (int i = 0; i < node.getNumProperties(); ++i)
                names.add (node.getPropertyName (i).toString());

            return names;
        }

        selkor::test::StyleTree tree;
    };
}

//==============================================================================
TEST_F (SelkorEngineStyleOrigin, AStylePickedAndLeftBeforeItWroteLeavesNoEntry)
{
    useRhythmStyle ("s1", false);
    EXPECT_EQ (entryIds ("rhythm").joinIntoString (" "), "s1");

    useRhythmStyle ("s2", false);
    EXPECT_EQ (entryIds ("rhythm").joinIntoString (" "), "s2");

    const auto s2 = entry ("rhythm", "s2");
    EXPECT_EQ (propertyNames (s2).joinIntoString (" "), "sequencer id kind ai by line name");
    EXPECT_EQ (s2[ids::kind].toString(), "factory");
    EXPECT_EQ ((int) s2[ids::ai], 0);
    EXPECT_EQ (s2[ids::by].toString(), "Selkor");
    EXPECT_EQ (s2[ids::line].toString(), engine.styleLoader->provenanceText ("s2"));
    EXPECT_EQ (s2[ids::name].toString(), "Style 2");
    EXPECT_FALSE (s2.hasProperty (ids::wrote));
}

// With s5 current, the earlier writers s1 to s4 fill the four places, which makes five entries.
// Picking s6 turns s5 into an earlier writer as well, so the four latest are now s2 to s5 and s1,
// the oldest, drops out.
TEST_F (SelkorEngineStyleOrigin, ThePartKeepsItsFourLatestWritersBesideTheCurrentStyle)
{
    for (int n = 1; n <= 5; ++n)
        useRhythmStyle ("s" + juce::String (n), true);

    EXPECT_EQ (entryIds ("rhythm").joinIntoString (" "), "s1 s2 s3 s4 s5");

    useRhythmStyle ("s6", false);
    EXPECT_EQ (entryIds ("rhythm").joinIntoString (" "), "s2 s3 s4 s5 s6");

    for (const auto* id : { "s2", "s3", "s4", "s5" })
        EXPECT_EQ ((int) entry ("rhythm", id)[ids::wrote], 1) << id;

    EXPECT_FALSE (entry ("rhythm", "s6").hasProperty (ids::wrote)) << "the sixth has not written yet";
}

TEST_F (SelkorEngineStyleOrigin, TheProvenanceKindIsReadTrimmedAndLowerCased)
{
    struct Case { const char* id; const char* kind; int ai; const char* basis; const char* names; };

    // The basis text drops repeats and puts the source in brackets: training, style, style with
    // source s1 becomes "basis: training, style (s1)". The robot kind is recorded as empty text
    // and does not count as AI, yet its author is kept.
    for (const auto& c : { Case { "shouting", "ai", 1, "basis: training, style (s1)",
                                  "sequencer id kind ai by agent brief line basis basisChecked name" },
                           // An unknown kind has no credit line either.
                           Case { "odd", "", 0, "", "sequencer id kind ai by name" } })
    {
        SCOPED_TRACE (c.id);
        useRhythmStyle (c.id, false);
        const auto recorded = entry ("rhythm", c.id);

        EXPECT_EQ (propertyNames (recorded).joinIntoString (" "), c.names);
        EXPECT_EQ (recorded[ids::kind].toString(), c.kind);
        EXPECT_EQ ((int) recorded[ids::ai], c.ai);
        EXPECT_EQ (recorded[ids::basis].toString(), c.basis);
        EXPECT_EQ ((int) recorded.getProperty (ids::basisChecked, 0), juce::String (c.basis).isEmpty() ? 0 : 1);

        if (recorded.hasProperty (ids::agent))
            EXPECT_EQ (recorded[ids::agent].toString(), "a model");
    }
}

// The second origin has no agent, brief or basis, so those properties must go and not linger
// beside the new kind. The wrote mark is not provenance and survives the exchange.
TEST_F (SelkorEngineStyleOrigin, ANewOriginReplacesTheOldProvenanceOfAnEntry)
{
    useRhythmStyle ("shouting", true);
    ASSERT_TRUE (entry ("rhythm", "shouting").hasProperty (ids::basis));

    writeRhythmStyle ("shouting", "Shouting", R"({"kind": "human", "by": "Ana"})");
    engine.styleLoader->loadStyleLibrary();
    engine.recordStyleOrigins (nullptr);

    const auto shouting = entry ("rhythm", "shouting");
    EXPECT_EQ (shouting[ids::kind].toString(), "human");
    EXPECT_EQ ((int) shouting[ids::ai], 0);
    EXPECT_EQ (propertyNames (shouting).joinIntoString (" "), "sequencer id kind ai by line name wrote");
}

TEST_F (SelkorEngineStyleOrigin, AStyleTheLibraryForgotKeepsItsEntryApartFromWrote)
{
    useRhythmStyle ("shouting", false);
    const auto before = entry ("rhythm", "shouting").createCopy();

    ASSERT_TRUE (tree.factory.getChildFile ("rhythm/shouting.style.json").deleteFile());
    engine.styleLoader->loadStyleLibrary();
    ASSERT_EQ (engine.styleLoader->resolve ("shouting").id, juce::String());

    engine.recordStyleOrigin ("rhythm", "shouting", true, nullptr);
    auto after = entry ("rhythm", "shouting").createCopy();
    EXPECT_EQ ((int) after[ids::wrote], 1);
    // With the new mark taken off the copy, the rest must equal the earlier entry: provenance is
    // kept, not blanked, when the library no longer holds the style.
    after.removeProperty (ids::wrote, nullptr);
    EXPECT_TRUE (after.isEquivalentTo (before)) << after.toXmlString();

    // An unknown style gets an entry only once it has written the part, and then no provenance.
    engine.recordStyleOrigin ("rhythm", "gone", false, nullptr);
    EXPECT_FALSE (entry ("rhythm", "gone").isValid());
    engine.recordStyleOrigin ("rhythm", "gone", true, nullptr);
    EXPECT_EQ (propertyNames (entry ("rhythm", "gone")).joinIntoString (" "), "sequencer id wrote");

    engine.recordStyleOrigin ({}, "s1", true, nullptr);
    engine.recordStyleOrigin ("rhythm", {}, true, nullptr);
    EXPECT_TRUE (entryIds ({}).isEmpty());
    EXPECT_EQ (root.getChildWithName (ids::styleOrigin).getNumChildren(), 2);
}

TEST_F (SelkorEngineStyleOrigin, EachSequencerIsRecordedUnderItsOwnName)
{
    // The file of s3 lies in the rhythm folder, yet its entry belongs under chord because the
    // chord property names it. The melodic part has a writer but no current style, and a writer
    // alone is enough for an entry.
    root.setProperty (ids::chordStyleId, "s3", nullptr);
    root.setProperty (ids::melodicWrittenByStyle, "s4", nullptr);
    engine.recordStyleOrigins (nullptr);

    EXPECT_EQ (entryIds ("chord").joinIntoString (" "), "s3");
    EXPECT_EQ (entryIds ("melodic").joinIntoString (" "), "s4") << "no melodic style is installed";
    EXPECT_EQ ((int) entry ("melodic", "s4")[ids::wrote], 1);
}

TEST_F (SelkorEngineStyleOrigin, ABurstOfStyleChangesIsRecordedOnceWithoutAnUndoStep)
{
    runMessageLoopUntilIdle();
    const auto transactions = engine.undoManager.getUndoDescriptions().size();

    engine.undoManager.beginNewTransaction ("rhythm-style");
    root.setProperty (ids::rhythmStyleId, "s3", &engine.undoManager);
    EXPECT_TRUE (engine.styleOriginRefreshArmed().load());
    // Taken after the first change, so the pending recording is already counted and the three
    // changes that follow must not raise the number.
    const auto posted = engine.postedCallsInFlight().load();

    root.setProperty (ids::rhythmFlavour, "light", &engine.undoManager);
    root.setProperty (ids::rhythmWrittenByStyle, "s2", &engine.undoManager);
    root.setProperty (ids::chordFlavour, "dark", &engine.undoManager);
    EXPECT_EQ (engine.postedCallsInFlight().load(), posted) << "one pending call serves the burst";
    EXPECT_FALSE (root.getChildWithName (ids::styleOrigin).isValid()) << "recorded on a later turn";

    const auto actions = engine.undoManager.getNumActionsInCurrentTransaction();
    ASSERT_TRUE (runMessageLoopUntilIdle());

    EXPECT_FALSE (engine.styleOriginRefreshArmed().load());
    EXPECT_EQ (entryIds ("rhythm").joinIntoString (" "), "s3 s2");
    EXPECT_EQ (engine.undoManager.getNumActionsInCurrentTransaction(), actions);
    EXPECT_EQ (engine.undoManager.getUndoDescriptions().size(), transactions + 1);

    // Undoing the pick brings the recording round again, itself outside the history.
    engine.undoManager.beginNewTransaction();
    ASSERT_TRUE (engine.undoManager.undo());
    ASSERT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (engine.undoManager.getUndoDescriptions().size(), transactions);
    // An undo manager drops its redo steps when a new action is performed through it, so a redo
    // still on offer shows that the second recording stayed outside the history.
    EXPECT_TRUE (engine.undoManager.canRedo());
    EXPECT_FALSE (entryIds ("rhythm").contains ("s3")) << "s3 never wrote and is no longer current";
    EXPECT_TRUE (entryIds ("rhythm").contains (engine.currentRhythmStyleId()));
}

TEST (SelkorEngineStyleOriginPosted, ARecordingPostedJustBeforeTeardownDoesNothing)
{
    auto processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    runMessageLoopUntilIdle();

    engine.parameters.state.setProperty (ids::rhythmStyleId, "s1", nullptr);
    ASSERT_TRUE (engine.styleOriginRefreshArmed().load());

    processor.reset();
    // Gives a call still in the queue its chance to run after the engine is gone; it must then end
    // without touching the engine. The reference taken above is dangling from the reset on.
    EXPECT_TRUE (runMessageLoopUntilIdle());
}

namespace
{
    class SelkorEngineStyleOriginConcurrency : public SelkorEngineStyleOrigin {};
}

TEST_F (SelkorEngineStyleOriginConcurrency, AHostSavingOnAnotherThreadNeverMeetsTheRecordingMidWrite)
{
    // The recording runs on its own after a style change; a host may save at that moment from a
    // thread of its own, which copies the live state.
    // The host's saves wait for the message thread, which runs its loop between the rounds.
    std::atomic<bool> done { false }, hostFinished { false };
    std::atomic<int> emptySaves { 0 };

    std::thread host ([&]
    {
        while (! done.load())
        {
            juce::MemoryBlock saved;
            engine.getStateInformation (saved);
            emptySaves += saved.isEmpty() ? 1 : 0;
            pauseBetweenHostCalls();
        }

        hostFinished = true;
    });

    for (int round = 0; round < 60; ++round)
    {
        const auto id = "s" + juce::String (1 + round % 6);

        {
            // Whoever takes the same lock sees the pick and the writer change together, not one
            // without the other. The scope closes before the refresh and the message loop, so the
            // lock is not held while they run.
            const juce::ScopedLock pick (engine.parameterStateLock());
            root.setProperty (ids::rhythmStyleId, id, nullptr);
            root.setProperty (ids::rhythmWrittenByStyle, id, nullptr);
        }

        engine.refreshStyleOrigin();
        EXPECT_TRUE (runMessageLoopUntilIdle());
    }

    done = true;
    // This has to come before the join. A save in progress may be waiting for the message thread,
    // and a bare join would stop that thread's loop, leaving each waiting for the other.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return hostFinished.load(); }));
    host.join();

    EXPECT_EQ (emptySaves.load(), 0);
    // The last round, 59, picks s6. With s2 to s5 as the latest earlier writers that makes five,
    // and s1 has dropped out.
    EXPECT_EQ (entryIds ("rhythm").size(), 5) << "the current style and the four latest earlier writers";
}
