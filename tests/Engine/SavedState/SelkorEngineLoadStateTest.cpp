/*
 * Drives a plug-in engine through host restores, preset loads, pastes and snapshot adoptions, and
 * checks the live state tree, the undo history and the notes played afterwards. One family of
 * tests fills an incoming tree, hands it to a load route and compares engine.parameters.state with
 * what it was. The other plays blocks under a fake play head and compares each note-on with a
 * computed list, so the sample at which a new state takes over is part of the check. The live tree
 * is a shared handle, so a state to compare against later has to be copied or written out as text
 * before the load.
 */
#include "Engine/Core/EngineUtilities.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Engine/Snapshots/ScopedSnapshotPin.h"
#include "SelkorEngine.h"
#include "Service/Presets/PatternSlotSync.h"
#include "Service/Patterns/RhythmPattern.h"
#include "Support/EngineFixture.h"
#include "Support/FakePlayHead.h"
#include "Support/LogCapture.h"
#include "Support/RhythmStateBlock.h"
#include "Support/TestProcessors.h"
#include "Support/TypedTreeText.h"
#include "Engine/Undo/TransactionName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <vector>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    struct LoadStateFixture : testing::Test
    {
        /** A state as a host would hand it over, without side trees unless added. */
        juce::ValueTree incoming { selkor::stateType };

        void loadFromHost()
        {
            // No preset name is passed. A host load like this leaves nothing to undo and starts
            // the timer that clears the history later, as
            // AHostRestoreIsNotUndoableAndClearsTheHistoryLater checks.
            engine.loadState (incoming, "host", "setStateInformation", false, true, true, {}, false, true);
        }

        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        // Bound from processor, which must stay declared above it: members are initialised in the
        // order of their declaration.
        SelkorEngine& engine = processor->getEngine();
    };

    // Gives an invalid tree when no child has the id. Otherwise the result shares the node, so
    // setting a property on it writes into the given state.
    juce::ValueTree parameterNodeOf (const juce::ValueTree& state, const char* id)
    {
        return state.getChildWithProperty (ids::id, id);
    }
}

TEST_F (LoadStateFixture, ANewerSchemaIsReportedOnceAndStillLoaded)
{
    incoming.setProperty (ids::schemaVersion, 20, nullptr);
    incoming.setProperty (ids::presetName, "from a newer build", nullptr);
    // Takes away whatever toasts are already waiting, so that the single one counted below comes
    // from this load.
    engine.takeToasts();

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

// The boundary case: 19 is the build's own number, and only a number above it counts as newer.
TEST_F (LoadStateFixture, TheCurrentSchemaLoadsWithoutAReport)
{
    incoming.setProperty (ids::schemaVersion, 19, nullptr);
    engine.takeToasts();

    const ScopedLogCapture log;
    loadFromHost();

    EXPECT_TRUE (engine.takeToasts().empty());
    // contains on the list of lines matches a whole line, so the lines are joined first to find
    // the beginning of a report anywhere.
    EXPECT_FALSE (log.getLines().joinIntoString ("\n").contains ("load: schema"));
}

// The rigs child does not stay in the live tree; the engine holds it apart and appendRigsXml
// writes it out again.
TEST_F (LoadStateFixture, SideTreesMoveIntoTheEngineAndMissingOnesAreDropped)
{
    juce::XmlElement before ("probe");
    incoming.appendChild (juce::ValueTree (ids::rigs).setProperty ("rig", "desk", nullptr), nullptr);
    loadFromHost();

    EXPECT_FALSE (engine.parameters.state.getChildWithName (ids::rigs).isValid());
    juce::XmlElement first ("probe");
    engine.appendRigsXml (first);
    ASSERT_NE (first.getChildByName ("rigs"), nullptr);
    EXPECT_EQ (first.getChildByName ("rigs")->getStringAttribute ("rig"), "desk");

    // A state without rigs has to empty what the first load stored, or the "desk" rig would be
    // written out with a state that never held it.
    incoming = juce::ValueTree (selkor::stateType);
    loadFromHost();
    juce::XmlElement second ("probe");
    engine.appendRigsXml (second);
    EXPECT_EQ (second.getNumChildElements(), 0);
}

TEST_F (LoadStateFixture, OlderValuesAreCarriedIntoTheirCurrentForm)
{
    struct Case { const char* name; juce::var noteVelocity; juce::var syncType; int chordVelocity; int expectedSync; };

    // Neither case holds a chord velocity. A melodic velocity of 64 is carried over to it, and
    // without one it reads 80. A sync type of 3 becomes 1, while 2 stays 2.
    for (const auto& c : { Case { "melodic velocity carried over", 64, 3, 64, 1 },
                           Case { "no melodic velocity", juce::var(), 2, 80, 2 } })
    {
        SCOPED_TRACE (c.name);
        // Starts from an empty state each time, so the first case's NOTE:VELOCITY node cannot
        // reach the second, which has to lack one.
        incoming = juce::ValueTree (selkor::stateType);
        incoming.setProperty (ids::syncType, c.syncType, nullptr);

        if (! c.noteVelocity.isVoid())
            incoming.appendChild (juce::ValueTree (ids::PARAM).setProperty (ids::id, "NOTE:VELOCITY", nullptr)
                                                               .setProperty (ids::value, c.noteVelocity, nullptr), nullptr);

        loadFromHost();

        const auto live = engine.parameters.state;
        EXPECT_EQ ((int) parameterNodeOf (live, "CHORD:VELOCITY")[ids::value], c.chordVelocity);
        EXPECT_EQ ((int) live[ids::syncType], c.expectedSync);
    }
}

// The incoming rhythm nodes hold a step count and no children, 8 in the tree and 4 in the variant.
// Loading has to complete both, each with its own step count.
TEST_F (LoadStateFixture, RhythmPartsOfTheTreeAndItsVariantsAreBroughtToShape)
{
    incoming.appendChild (juce::ValueTree (ids::rhythm).setProperty ("steps", 8, nullptr), nullptr);
    juce::ValueTree variant ("variant:A02");
    variant.appendChild (juce::ValueTree (ids::rhythm).setProperty ("steps", 4, nullptr), nullptr);
    incoming.getOrCreateChildWithName (ids::variants, nullptr).appendChild (variant, nullptr);

    loadFromHost();

    const auto live = engine.parameters.state;
    EXPECT_TRUE (rhythmPatternHasShape (live.getChildWithName (ids::rhythm), 21, 8));
    EXPECT_TRUE (rhythmPatternHasShape (live.getChildWithName (ids::variants).getChildWithName ("variant:A02")
                                            .getChildWithName (ids::rhythm), 21, 4));
}

TEST_F (LoadStateFixture, VirginGoesOnlyForPresets)
{
    struct Case { const char* source; bool keepsVirgin; };

    // The two loads differ in the source string alone, so that string decides whether the property
    // survives.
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
        // The first case leaves the timer running, so without this stop the "Named" case would
        // find it running whatever its own load did.
        SelkorEngineTestAccess::messageThread (engine).delayedClearUndoHistory.stopTimer();
        // Loads a copy, so that both rounds start from the same incoming state.
        engine.loadState (incoming.createCopy(), "preset", "test", false, false, true, c.presetName, false, true);

        EXPECT_EQ (engine.delayedClearUndoHistory().isTimerRunning(), c.clears);
    }
}

TEST_F (LoadStateFixture, AnUndoableLoadIsOneStepBack)
{
    // With the global settings on, a preset would keep the live name.
    engine.settings.getUserSettings()->setValue ("settings/global/settings", false);
    engine.parameters.state.setProperty (ids::presetName, "before", nullptr);
    incoming.setProperty (ids::presetName, "after", nullptr);

    engine.loadState (incoming, "preset", "test", false, false, false, "Named", false, true);
    EXPECT_EQ (engine.parameters.state[ids::presetName].toString(), "after");

    engine.undoManager.undo();
    EXPECT_EQ (engine.parameters.state[ids::presetName].toString(), "before");
    // The user setting is outside the state tree. Undo does not bring it back, so the test
    // switches it on again itself.
    engine.settings.getUserSettings()->setValue ("settings/global/settings", true);
}

TEST_F (LoadStateFixture, KeptLiveVariantsSurviveTheLoad)
{
    engine.parameters.state.getOrCreateChildWithName (ids::variants, nullptr).setProperty (ids::current, "D04", nullptr);
    incoming.getOrCreateChildWithName (ids::variants, nullptr).setProperty (ids::current, "A07", nullptr);

    // The true after the action name asks the load to keep the live variants; with false there,
    // the incoming ones would be taken.
    engine.loadState (incoming, "paste", "test", true, false, false, {}, false, false);

    EXPECT_EQ (engine.parameters.state.getChildWithName (ids::variants)[ids::current].toString(), "D04");
    // Slots count from zero, 16 to a letter: D gives 3 x 16 and 04 gives 3, so D04 is 51. Had the
    // incoming A07 won, the index would be 6.
    EXPECT_EQ (engine.variants.currentIndex.load(), 3 * 16 + 3);
}

//==============================================================================
namespace
{
    /** A plug-in engine whose tick runs only when the test calls it, playing at 120 bpm and 48 kHz
        (6000 samples a rhythm step, 96000 a 16-step pass) in 2048-sample blocks; the restore
        sample 147456 = 72 x 2048 falls 0.576 into step 24, inside the second pass. */
    struct LoadedStatePlayback : selkor::test::EngineFixture
    {
        LoadedStatePlayback()
        {
            processor->setRateAndBufferSizeDetails (48000.0, blockSize);
            engine.prepareToPlay (48000.0, blockSize);
            processor->setPlayHead (&playHead);
            playHead.play (120.0);

            // The snapshot of the state the engine starts with, as its first tick builds it.
            engine.onSnapshotTick();
        }

        // playHead belongs to this class and is destroyed before the inherited processor, so the
        // processor has to let go of its pointer first.
        ~LoadedStatePlayback() override { processor->setPlayHead (nullptr); }

        using NoteOn = std::pair<std::int64_t, int>;   // sample, note

        // Goes through the byte block a host would hand over, not through loadState as
        // loadFromHost does. A failed ASSERT returns from this helper only, and the calling test
        // runs on.
        void restore (const juce::ValueTree& tree)
        {
            const auto block = selkor::test::stateBlockOf (tree);
            ASSERT_TRUE (engine.setStateInformation (block.getData(), (int) block.getSize()));
        }

        /** The note-ons of the blocks from the last one played on while they begin before sample
            to, the host moving on with them; played is then the end of the last block. */
        std::vector<NoteOn> playUntil (std::int64_t to)
        {
            std::vector<NoteOn> ons;

            // Only whole blocks are played, so played can end beyond to: playUntil (96000) stops
            // after 47 blocks, at 96256. That is why the tests expect notes up to played and not
            // up to the sample they asked for.
            for (; played < to; played += blockSize)
            {
                // At 120 bpm a quarter note lasts half a second, 24000 samples, so sample 147456
                // is quarter note 6.144.
                playHead.info.setPpqPosition ((double) played / 24000.0);
                playHead.info.setTimeInSamples (played);
                // No audio channels are needed, as only the MIDI output is read.
                juce::AudioBuffer<float> audio (0, blockSize);
                juce::MidiBuffer midi;
                engine.processBlock (audio, midi);

                // Event positions count from the start of the block, so played is added to place
                // them on the transport.
                for (const auto metadata : midi)
                    if (const auto message = metadata.getMessage(); message.isNoteOn())
                        ons.emplace_back (played + metadata.samplePosition, message.getNoteNumber());
            }

            return ons;
        }

        struct Voice { int note; std::vector<int> steps; };

        /** The note-ons a 16-step pattern of these voices gives from sample from up to sample to:
            step s of the transport sounds at s x 6000 when s mod 16 is one of a voice's steps. */
        static std::vector<NoteOn> expectedOns (const std::vector<Voice>& voices, std::int64_t from, std::int64_t to)
        {
            std::vector<NoteOn> ons;

            // Rounds up to the first step that begins at or after from: 147456 gives step 25 at
            // 150000, leaving out step 24, which began at 144000. Notes of one step come in the
            // order of the voices, and the lists are compared in order, so voices must be listed
            // as the engine plays them.
            for (auto step = (from + 5999) / 6000; step * 6000 < to; ++step)
                for (const auto& voice : voices)
                    if (std::find (voice.steps.begin(), voice.steps.end(), (int) (step % 16)) != voice.steps.end())
                        ons.emplace_back (step * 6000, voice.note);

            return ons;
        }

        // The two sets differ in note 42 alone, which sounds on even steps here and on odd ones in
        // oddHats. Any step therefore tells which state is playing. They have to match the trees
        // that rhythmStateTree and offbeatHatStateTree build.
        static std::vector<Voice> evenHats() { return { { 36, { 0, 4, 8, 12 } }, { 38, { 4, 12 } }, { 42, { 0, 2, 4, 6, 8, 10, 12, 14 } } }; }
        static std::vector<Voice> oddHats()  { return { { 36, { 0, 4, 8, 12 } }, { 38, { 4, 12 } }, { 42, { 1, 3, 5, 7, 9, 11, 13, 15 } } }; }

        static constexpr int blockSize = 2048;
        static constexpr std::int64_t restoreSample = 147456;
        // Two and three passes of 96000 samples. Neither is a multiple of 2048, so each pass ends
        // inside a block: 192000 lies in the block from 190464 to 192512.
        static constexpr std::int64_t secondPassEnd = 192000;
        static constexpr std::int64_t thirdPassEnd = 288000;
        selkor::test::FakePlayHead playHead;
        // Carried over from one playUntil call to the next, so a restore between two calls falls
        // between two blocks and the transport does not jump.
        std::int64_t played = 0;
    };
}

TEST_F (LoadedStatePlayback, ARestoredStatePlaysFromTheNextBlockWithoutATick)
{
    restore (selkor::test::rhythmStateTree());

    // Nothing is left waiting: the restored state's snapshot is in use already and need not wait
    // for a pass boundary or a tick.
    EXPECT_EQ (engine.pendingSnapshot().load(), nullptr);
    const auto ons = playUntil (96000);
    EXPECT_EQ (ons, expectedOns (evenHats(), 0, played));
}

TEST_F (LoadedStatePlayback, ARestoreWhilePlayingIsHeardAtTheStepTheClockIsOnAndReplacesAWaitingSnapshot)
{
    restore (selkor::test::rhythmStateTree());
    // 147456 is a block boundary, so played equals restoreSample here and the list can end exactly
    // there. Step 24, at 144000, has already sounded with the first state.
    ASSERT_EQ (playUntil (restoreSample), expectedOns (evenHats(), 0, restoreSample));

    // A pattern switch queued for the next pass left its snapshot waiting.
    engine.buildSnapshot (true);
    // Shows that a snapshot really waits, since otherwise the later check that none is left would
    // prove nothing.
    ASSERT_TRUE (engine.hasPendingSnapshot());

    restore (selkor::test::offbeatHatStateTree());

    // Step 24 began before the restore; step 25, at 150000, is the first the restored state plays,
    // and the pass boundary at 192000 does not bring the replaced state back.
    EXPECT_FALSE (engine.hasPendingSnapshot());
    const auto ons = playUntil (thirdPassEnd);
    EXPECT_EQ (ons, expectedOns (oddHats(), restoreSample, played));
}

TEST_F (LoadedStatePlayback, AnAdoptedBondSnapshotIsHeardFromTheNextBlockWithoutATick)
{
    restore (selkor::test::rhythmStateTree());
    ASSERT_EQ (playUntil (restoreSample), expectedOns (evenHats(), 0, restoreSample));
    engine.buildSnapshot (true);
    ASSERT_TRUE (engine.hasPendingSnapshot());

    // The timeline is that of the restore test above, but the state arrives as a tree through
    // brainHost. It has to displace the waiting snapshot in the same way and be heard from step 25
    // on.
    ASSERT_TRUE (SelkorEngineTestAccess::bondState (engine).brainHost.adoptSnapshot (selkor::test::offbeatHatStateTree()));

    EXPECT_FALSE (engine.hasPendingSnapshot());
    const auto ons = playUntil (thirdPassEnd);
    EXPECT_EQ (ons, expectedOns (oddHats(), restoreSample, played));
}

TEST_F (LoadedStatePlayback, AnEditWhilePlayingWaitsForTheNextPass)
{
    restore (selkor::test::rhythmStateTree());
    ASSERT_EQ (playUntil (restoreSample), expectedOns (evenHats(), 0, restoreSample));

    engine.buildSnapshot (true);

    // An edit, not a load: the tick adds it to the snapshot that waits for the next pass.
    auto rhythm = engine.parameters.state.getChildWithName (ids::rhythm);
    // Voice 2 is the third one, note 42, which is the voice missing from withoutHats below.
    setVoiceMuted (rhythm, 2, true, &engine.undoManager);
    engine.onSnapshotTick();
    EXPECT_TRUE (engine.hasPendingSnapshot());

    // The block that holds the pass boundary at 192000 takes the waiting snapshot before it
    // schedules its steps, so step 32 already plays without the hi-hat.
    const auto withoutHats = std::vector<Voice> { { 36, { 0, 4, 8, 12 } }, { 38, { 4, 12 } } };
    auto expected = expectedOns (evenHats(), restoreSample, secondPassEnd);
    const auto ons = playUntil (secondPassEnd);
    // The last block ends at 192512, after 94 blocks, so it also holds step 32, 1536 samples in.
    const auto boundaryBlockEnd = played;

    // Adds what that block plays from the boundary on: step 32 is position 0 of the pass, where
    // note 36 sounds and the muted 42 would have.
    for (const auto& on : expectedOns (withoutHats, secondPassEnd, boundaryBlockEnd))
        expected.push_back (on);

    EXPECT_EQ (ons, expected);
    const auto nextPass = playUntil (thirdPassEnd);
    EXPECT_EQ (nextPass, expectedOns (withoutHats, boundaryBlockEnd, played));
}

namespace
{
    using LoadedStateConcurrency = LoadedStatePlayback;
}

TEST_F (LoadedStateConcurrency, EveryPinTakenAfterARestoreReturnsReadsTheRestoredState)
{
    // Each round restores a state whose first voice has a note of its own, while a reader thread
    // keeps pinning as a block does. The rounds hand over in turn (the next restore starts once
    // the reader has checked the last), so the test is bounded by rounds, never by time.
    constexpr int rounds = 12;
    // The rounds start at -1, meaning none yet, so the reader does not judge the state the engine
    // began with.
    std::atomic<int> restoredRound { -1 }, checkedRound { -1 }, wrongNotes { 0 }, changedWhilePinned { 0 };
    std::atomic<bool> finished { false };

    std::thread reader ([&]
    {
        while (! finished.load())
        {
            // Read before the pin is taken. A published round means its restore has returned, so a
            // pin taken afterwards must show that state. Read after the pin, a new round could be
            // paired with an older snapshot.
            const auto round = restoredRound.load();
            const ScopedSnapshotPin pin (engine);
            const auto* snapshot = pin.snapshot();

            if (snapshot == nullptr)
                continue;

            const auto note = snapshot->rhythm.voices[0].note;
            // Lets the restoring thread run while the pin is held, so that a write into the held
            // buffer could show up in the second read.
            std::this_thread::yield();

            // A build never writes into a buffer that a reader holds.
            if (snapshot->rhythm.voices[0].note != note)
                changedWhilePinned.fetch_add (1);

            // Judges each round once. The writer does not start another restore until this round
            // is checked, so the note has one correct value: 43 for round 3.
            if (round >= 0 && checkedRound.load() < round)
            {
                if (note != 40 + round)
                    wrongNotes.fetch_add (1);

                // Stored after the comparison, because this is what lets the next restore begin.
                checkedRound.store (round);
            }
        }
    });

    for (int round = 0; round < rounds; ++round)
    {
        auto tree = selkor::test::rhythmStateTree();
        auto rhythm = tree.getChildWithName (ids::rhythm);
        // The rounds use notes 40 to 51, each a different one, so a snapshot left over from an
        // earlier round cannot pass for the current one.
        setVoiceNote (rhythm, 0, 40 + round, nullptr);
        restore (tree);
        restoredRound.store (round);

        while (checkedRound.load() < round)
            std::this_thread::yield();
    }

    // The reader loops until it sees this flag, so it must be set before join or the join would
    // never return. The counters are read once the reader has ended.
    finished.store (true);
    reader.join();

    EXPECT_EQ (wrongNotes.load(), 0);
    EXPECT_EQ (changedWhilePinned.load(), 0);
}

//==============================================================================
namespace
{
    struct StateMerge : LoadStateFixture
    {
        // Runs after a failed assertion too, so a test that turns the global settings off does not
        // leave them so. The engine belongs to the base class and still exists at this point.
        ~StateMerge() override { setGlobalSettings (true); }

        void setGlobalSettings (bool on)
        {
            if (auto* file = engine.settings.getUserSettings())
                file->setValue ("settings/global/settings", on);
        }

        void loadPreset (const juce::ValueTree& tree, const juce::String& name = "Groove")
        {
            // Loads a copy, so the test's own tree stays as it was. The name given by default
            // makes this an undoable step, unlike a host load.
            engine.loadState (tree.createCopy(), "preset", "Groove.slk", false, false, true, name, false, true);
        }

        void pasteKeepingVariants (const juce::ValueTree& tree)
        {
            // Calls applyStateTree directly. Its one true argument asks for the live variants to
            // be kept.
            engine.applyStateTree (tree, true, false, false, "clipboard", false, false);
        }

        // A handle and not a copy: setting a property on the result changes the engine's state. It
        // is fetched anew on each call, so it follows engine.parameters.state.
        juce::ValueTree live() const { return engine.parameters.state; }
    };
}

TEST_F (StateMerge, RootPropertiesFollowTheirClassTheGlobalSettingAndTheKeepViewFlag)
{
    struct Case { const char* name; bool host; bool global; const char* property; juce::var live, incoming, expected; };
    // A void value stands for no property at all: as incoming it is not written, and as expected
    // it asks for the property to be gone.
    const juce::var absent;

    // The global setting holds back presets and not hosts: with it on, a preset leaves presetName
    // at "live" while a host restore takes "project". View properties are kept against a preset
    // either way, but a host restore overwrites showMacros if it carries one. The ports and the
    // tempo stay live even then.
    for (const auto& c : { Case { "global keeps content", false, true, "presetName", "live", "incoming", "live" },
                           Case { "global keeps a view property", false, true, "showMacros", 1, 0, 1 },
                           Case { "without global the preset's content wins", false, false, "presetName", "live", "incoming", "incoming" },
                           Case { "without global an absence removes", false, false, "presetName", "live", absent, absent },
                           Case { "without global a view property stays", false, false, "showMacros", 1, 0, 1 },
                           Case { "without global a device property stays", false, false, "midiInput", "live port", "other", "live port" },
                           Case { "without global the trig seed stays", false, false, "trigSeed", 11, 22, 11 },
                           Case { "a host restore takes a view property it has", true, true, "showMacros", 1, 0, 0 },
                           Case { "a host restore keeps a view property it lacks", true, true, "showMacros", 1, absent, 1 },
                           Case { "a host restore keeps the MIDI ports", true, true, "midiOutput", "live port", "other", "live port" },
                           Case { "a host restore keeps the tempo", true, true, "bpm", 133, 90, 133 },
                           Case { "a host restore takes content", true, true, "presetName", "live", "project", "project" } })
    {
        SCOPED_TRACE (c.name);
        setGlobalSettings (c.global);
        const juce::Identifier property (c.property);
        live().setProperty (property, c.live, nullptr);
        incoming = juce::ValueTree (selkor::stateType);

        if (! c.incoming.isVoid())
            incoming.setProperty (property, c.incoming, nullptr);

        if (c.host)
            loadFromHost();
        else
            loadPreset (incoming);

        // A missing property reads as an empty text, so its presence is checked apart from its
        // value.
        EXPECT_EQ (live().hasProperty (property), ! c.expected.isVoid());

        if (! c.expected.isVoid())
            EXPECT_EQ (live()[property].toString(), c.expected.toString());
    }
}

TEST_F (StateMerge, ANamedLoadIsOneStepBetweenWholeTreeMarks)
{
    live().setProperty (ids::presetName, "before", nullptr);
    setGlobalSettings (false);
    incoming.setProperty (ids::presetName, "after", nullptr);
    // Closes whatever the setup may have left open, so that the undo below takes back the load and
    // nothing before it.
    engine.undoManager.beginNewTransaction();

    loadPreset (incoming, "Groove");

    // The label is the preset name handed to the load, not the "Groove.slk" that loadPreset passes
    // beside it.
    const auto step = parseTransactionName (engine.undoManager.getCurrentTransactionName());
    EXPECT_EQ (step.actionId, "preset-load");
    EXPECT_EQ (step.label, "Groove");
    EXPECT_FALSE (engine.delayedClearUndoHistory().isTimerRunning()) << "an undoable load keeps the history";

    // Undo and redo must each raise this count by exactly one, however many properties the step
    // changes.
    const auto refreshes = engine.wholeTreeRefreshCount();
    engine.undoManager.undo();
    EXPECT_EQ (live()[ids::presetName].toString(), "before");
    EXPECT_EQ (engine.wholeTreeRefreshCount(), refreshes + 1);

    engine.undoManager.redo();
    EXPECT_EQ (live()[ids::presetName].toString(), "after");
    EXPECT_EQ (engine.wholeTreeRefreshCount(), refreshes + 2);
}

TEST_F (StateMerge, ANamedLoadLeavesTheRootAsWritingThePresetOverItWouldAndIsUndoneWhole)
{
    // Content properties, which the preset's own replace without the global settings.
    const auto& first = ids::stemScope;
    const auto& second = ids::aiNotes;
    const auto& third = ids::aiOrigins;
    const auto& onlyLive = ids::chordSection;
    setGlobalSettings (false);
    live().setProperty (first, 1, nullptr);
    live().setProperty (second, "two", nullptr);
    live().setProperty (onlyLive, true, nullptr);
    live().removeProperty (ids::virgin, nullptr);   // a preset load takes it away for good
    // Written as second, third, first, unlike the live order of first, second. The place checks
    // below can thus tell whether the live order or the preset's won.
    incoming.setProperty (second, "zwei", nullptr);
    incoming.setProperty (third, 3, nullptr);
    // The text "1" reads the same as the live integer 1, so the live value is expected to stay and
    // keep its integer kind.
    incoming.setProperty (first, "1", nullptr);
    engine.undoManager.clearUndoHistory();
    // Taken as text, because a handle to the live tree would change along with it. The text also
    // tells an integer from a string that reads alike.
    const auto before = typedTreeText (live());

    loadPreset (incoming);

    const auto placeOf = [this] (const juce::Identifier& name)
    {
        for (int i = 0; i < live().getNumProperties(); ++i)
            if (live().getPropertyName (i) == name)
                return i;

        return -1;
    };

    // placeOf gives -1 for a missing name, which would count as standing before second, so the
    // presence of first is checked separately.
    EXPECT_GE (placeOf (first), 0);
    EXPECT_LT (placeOf (first), placeOf (second)) << "the names the live state held keep its order";
    EXPECT_LT (placeOf (second), placeOf (third)) << "the names only the preset holds come after";
    EXPECT_TRUE (live()[first].isInt()) << "a value that reads equal keeps the live kind";
    EXPECT_EQ (live()[second].toString(), "zwei");
    EXPECT_FALSE (live().hasProperty (onlyLive));
    const auto loaded = typedTreeText (live());

    engine.undo();
    EXPECT_TRUE (typedTreeText (live()) == before) << "undo brings back the state before, with its kinds";

    engine.redo();
    EXPECT_TRUE (typedTreeText (live()) == loaded);

}

TEST_F (StateMerge, AParameterANamedLoadLacksOrHoldsOutOfRangeTakesItsDefaultAndUndoGivesTheLiveValueBack)
{
    auto* parameter = engine.parameters.getParameter ("NOTE:VELOCITY");
    ASSERT_NE (parameter, nullptr);
    // Read before the loop, while the node still holds the value the engine started with; inside
    // the loop it holds liveValue.
    const auto defaultValue = (float) parameterNodeOf (live(), "NOTE:VELOCITY")[ids::value];
    // Must differ from the default, or falling back to it could not be told from keeping the live
    // value: a default of 40 gives 50.
    const auto liveValue = defaultValue == 40.0f ? 50.0f : 40.0f;

    for (const auto stored : { juce::var(), juce::var (1000) })
    {
        SCOPED_TRACE (stored.isVoid() ? "lacking" : "out of range");
        parameterNodeOf (live(), "NOTE:VELOCITY").setProperty (ids::value, liveValue, nullptr);
        // Setting the node has to reach the parameter's own value as well, as the later checks
        // look at both.
        ASSERT_EQ (engine.parameters.getRawParameterValue ("NOTE:VELOCITY")->load(), liveValue);
        engine.undoManager.clearUndoHistory();

        // Copied from the live state, so the velocity node is the one thing this test makes
        // different, by taking it out or storing 1000 in it.
        auto preset = live().createCopy();
        auto node = parameterNodeOf (preset, "NOTE:VELOCITY");

        if (stored.isVoid())
            preset.removeChild (node, nullptr);
        else
            node.setProperty (ids::value, stored, nullptr);

        loadPreset (preset);

        EXPECT_EQ ((float) parameterNodeOf (live(), "NOTE:VELOCITY")[ids::value], defaultValue);
        EXPECT_EQ (engine.parameters.getRawParameterValue ("NOTE:VELOCITY")->load(), defaultValue)
            << "the parameter follows the loaded state";

        engine.undo();
        EXPECT_EQ ((float) parameterNodeOf (live(), "NOTE:VELOCITY")[ids::value], liveValue);
        EXPECT_EQ (engine.parameters.getRawParameterValue ("NOTE:VELOCITY")->load(), liveValue);
    }
}

TEST_F (StateMerge, AHostRestoreIsNotUndoableAndClearsTheHistoryLater)
{
    // History and timer are both reset first, so that what is found after the load is its own
    // doing.
    engine.undoManager.clearUndoHistory();
    SelkorEngineTestAccess::messageThread (engine).delayedClearUndoHistory.stopTimer();
    incoming.setProperty (ids::presetName, "restored", nullptr);

    loadFromHost();

    EXPECT_FALSE (engine.undoManager.canUndo());
    EXPECT_TRUE (engine.delayedClearUndoHistory().isTimerRunning());

    // Driven directly, as the 100 ms timer would.
    engine.undoManager.beginAction ("test-edit", {});
    live().setProperty (ids::presetName, "edited", &engine.undoManager);
    ASSERT_TRUE (engine.undoManager.canUndo());
    // The clear empties the whole history, including an edit made after the restore, and the timer
    // stops itself, so it fires once per load.
    SelkorEngineTestAccess::messageThread (engine).delayedClearUndoHistory.timerCallback();
    EXPECT_FALSE (engine.undoManager.canUndo());
    EXPECT_FALSE (engine.delayedClearUndoHistory().isTimerRunning());
}

TEST_F (StateMerge, TheInstanceLocalChildSurvivesEveryLoadPasteAndAdoption)
{
    struct Case { const char* name; std::function<void (StateMerge&, const juce::ValueTree&)> load; };

    // The cases cover both values of the flag that keeps the variants, and adoption besides, since
    // each of these routes merges a tree into the live one.
    for (const auto& c : { Case { "a named preset", [] (StateMerge& f, const juce::ValueTree& t) { f.loadPreset (t); } },
                           Case { "a paste keeping the variants", [] (StateMerge& f, const juce::ValueTree& t) { f.pasteKeepingVariants (t); } },
                           Case { "a load without undo", [] (StateMerge& f, const juce::ValueTree& t) { f.engine.applyStateTree (t, false, false, false, {}, false, true); } },
                           Case { "an adopted snapshot", [] (StateMerge& f, const juce::ValueTree& t) { EXPECT_TRUE (f.engine.adoptBrainSnapshot (t)); } } })
    {
        SCOPED_TRACE (c.name);
        auto local = engine.getUnifiedLocalTree (true);
        local.setProperty ("mine", "live", nullptr);
        // local is a handle to the live child and would show any change made to it, so the
        // comparison needs a copy.
        const auto before = local.createCopy();

        incoming = juce::ValueTree (selkor::stateType);
        // The incoming state has a child of the same type with another value, so a merge that
        // matched children by type would turn "live" into "incoming".
        incoming.getOrCreateChildWithName (SelkorEngine::unifiedLocalId(), nullptr).setProperty ("mine", "incoming", nullptr);
        c.load (*this, incoming);

        EXPECT_TRUE (engine.getUnifiedLocalTree (false).isEquivalentTo (before));
    }
}

TEST_F (StateMerge, ALoadWithoutKeepingTheVariantsDropsAQueuedSwitch)
{
    // Index 17 is slot B02, at 16 slots to a letter. The queued switch was meant for the variants
    // being replaced, so it must not be carried out on the new ones.
    engine.variants.futureIndex.store (17);
    engine.variants.switchNow.store (1);

    loadPreset (incoming);

    EXPECT_EQ (engine.variants.futureIndex.load(), Service::VariantManager::none);
    EXPECT_EQ (engine.variants.switchNow.load(), 0);
}

TEST_F (StateMerge, APasteKeepingTheVariantsLeavesThemAndThePatternAsTheyWere)
{
    auto variantsNode = live().getOrCreateChildWithName (ids::variants, nullptr);
    variantsNode.setProperty (ids::current, "D04", nullptr);
    variantsNode.getOrCreateChildWithName ("variant:D04", nullptr).appendChild (juce::ValueTree (ids::rhythm), nullptr);
    auto liveState = live();
    // The pattern parameter goes with the current slot: 51 is D04 and the incoming 6 is A07. A
    // paste that kept the variants but took the 6 would leave the two pointing at different slots.
    Service::setPatternParameterInTree (liveState, 51);
    const auto before = variantsNode.createCopy();

    incoming.getOrCreateChildWithName (ids::variants, nullptr).setProperty (ids::current, "A07", nullptr);
    Service::setPatternParameterInTree (incoming, 6);
    pasteKeepingVariants (incoming);

    EXPECT_TRUE (live().getChildWithName (ids::variants).isEquivalentTo (before));
    EXPECT_EQ (Service::patternParameterIndex (live()), 51);
}

//==============================================================================
namespace
{
    using SnapshotAdoption = StateMerge;
}

TEST_F (SnapshotAdoption, ATreeOfAnotherTypeIsRefusedAndChangesNothing)
{
    // A copy, since the check at the end would otherwise compare the live tree with itself.
    const auto before = live().createCopy();

    EXPECT_FALSE (engine.adoptBrainSnapshot (juce::ValueTree ("NotSelkor")));
    // An invalid tree has no type to match and is refused like a wrong one, with false as the
    // answer.
    EXPECT_FALSE (engine.adoptBrainSnapshot (juce::ValueTree()));

    EXPECT_TRUE (live().isEquivalentTo (before));
}

TEST_F (SnapshotAdoption, TheInstanceKeepsItsOwnParametersAndTakesTheSnapshotsSeed)
{
    auto snapshot = live().createCopy();
    // A preset load keeps the live trigSeed, as the table of root properties shows, but an adopted
    // snapshot brings its own: 5 gives way to 777.
    snapshot.setProperty (ids::trigSeed, 777, nullptr);
    // SWING stands for the parameters that are not the instance's own, so its 30 must come
    // through.
    snapshot.getChildWithProperty (ids::id, "SWING").setProperty (ids::value, 30.0f, nullptr);
    std::map<juce::String, float> liveValues;

    for (const auto& id : selkor::instanceOnlyParameterIds())
    {
        // A kept id this build declares no parameter for has no node the state could carry.
        auto* parameter = engine.parameters.getParameter (id);

        if (parameter == nullptr)
            continue;

        // The live value is set a quarter of the way through the parameter's range and the
        // snapshot's at three quarters, so a value taken from the wrong side is noticed whatever
        // the range.
        liveValues[id] = parameter->convertFrom0to1 (0.25f);
        live().getChildWithProperty (ids::id, id).setProperty (ids::value, liveValues[id], nullptr);
        snapshot.getChildWithProperty (ids::id, id).setProperty (ids::value, parameter->convertFrom0to1 (0.75f), nullptr);
    }

    live().setProperty (ids::trigSeed, 5, nullptr);

    EXPECT_TRUE (engine.adoptBrainSnapshot (snapshot));

    EXPECT_EQ ((int) live()[ids::trigSeed], 777);
    EXPECT_FLOAT_EQ ((float) live().getChildWithProperty (ids::id, "SWING")[ids::value], 30.0f);

    // Ids without a parameter are skipped above, so this makes sure the comparison below has
    // something to compare.
    EXPECT_GE (liveValues.size(), 2u) << "the melodic transpose and root key at least";

    for (const auto& [id, value] : liveValues)
        EXPECT_FLOAT_EQ ((float) live().getChildWithProperty (ids::id, id)[ids::value], value) << id;
}
