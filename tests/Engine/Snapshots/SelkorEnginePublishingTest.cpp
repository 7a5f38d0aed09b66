/*
 * Runs the engine's publishing path from the state tree to the live sequencer records and on to
 * the snapshot. Tests edit the tree or the records, call a publish or update function, and then
 * read the atomics; those that look at the snapshot call buildSnapshot first, since publishing
 * only requests a rebuild. The same fixture also covers the scale lookup, output routes, the
 * used-channel mask, the rhythm step cache and the test of whether a publish is still current.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Engine/Snapshots/ScopedSnapshotPin.h"
#include "Service/Chords/ChordProgressionGenerator.h"
#include "Service/Patterns/ChordPattern.h"
#include "Service/Patterns/DeviationLanes.h"
#include "Support/EngineFixture.h"
#include "Support/LaneResizeCases.h"
#include "Support/MessageLoop.h"
#include "Support/TypedTreeText.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
    namespace ids = selkor::ids;

    struct Publishing : selkor::test::EngineFixture
    {
        /** A "rhythm" node of the given length with one voice of its own steps and a trigger lane
            of one step; the voice's first step sounds. */
        juce::ValueTree addRhythm (int steps, int voiceSteps, int voiceIndex = 0)
        {
            juce::ValueTree rhythm (ids::rhythm);

            // A length of 0 leaves the property out altogether, which gives a pattern without a
            // length of its own.
            if (steps > 0)
                rhythm.setProperty (ids::steps, steps, nullptr);

            juce::ValueTree voice (ids::voice);
            voice.setProperty (ids::index, voiceIndex, nullptr);
            voice.setProperty (ids::voiceSteps, voiceSteps, nullptr);

            juce::ValueTree pattern (ids::pattern);

            // At least one step is made even then, because the first step is marked as sounding
            // right after the loop.
            for (int i = 0; i < std::max (steps, 1); ++i)
                pattern.appendChild (juce::ValueTree (ids::step), nullptr);

            pattern.getChild (0).setProperty (ids::trig, true, nullptr);
            voice.appendChild (pattern, nullptr);

            juce::ValueTree lane ("deviation:trigger");
            lane.appendChild (juce::ValueTree (ids::step, { { ids::value, 55 } }), nullptr);
            voice.appendChild (lane, nullptr);

            rhythm.appendChild (voice, nullptr);
            // The node joins the state only when it is complete, so listeners see one finished
            // addition. The returned handle refers to that same node, and later edits through it
            // reach the engine's state.
            engine.parameters.state.appendChild (rhythm, nullptr);
            return rhythm;
        }
    };

    // A fake output: only its address is compared, it is never used.
    juce::MidiOutput* fakeOutput (int& storage) { return reinterpret_cast<juce::MidiOutput*> (&storage); }
}

TEST_F (Publishing, RhythmVoicesTakeTheirStepsAndAVoiceLengthWithinThePattern)
{
    addRhythm (16, 24);
    // With -1 the length comes from the node itself. The voice asks for 24 steps but is held to
    // the pattern's 16, and step 20, beyond the pattern, gets the default probability of 100.
    engine.publishRhythmPattern (-1);

    const auto& voice = engine.rhythmSequencer.voices[0];
    EXPECT_EQ (engine.getRhythmPatternLength(), 16);
    EXPECT_EQ (voice.voiceSteps.load(), 16);
    EXPECT_EQ (voice.steps[0][RhythmVoiceRecord::trig].load(), 1);
    EXPECT_EQ (voice.steps[1][RhythmVoiceRecord::trig].load(), 0);
    EXPECT_EQ (voice.steps[20][RhythmVoiceRecord::probability].load(), 100);
    EXPECT_EQ (voice.lanes[0].steps[0].get().get(), 55);
    EXPECT_TRUE (engine.snapshotRebuildRequested().load());

    // The live records are already up to date here; the snapshot takes them over only with this
    // call.
    engine.buildSnapshot (false);
    EXPECT_EQ (engine.currentSnapshot().load()->rhythm.voices[0].voiceSteps, 16);
    EXPECT_EQ (engine.currentSnapshot().load()->rhythm.voices[0].steps[0].trig, 1);
    EXPECT_EQ (engine.currentSnapshot().load()->rhythm.patternLength, 16);
}

TEST_F (Publishing, EachVoiceGetsItsDemoDrumSoundFromItsInstrumentOrElseItsNote)
{
    // Voice 0 has an instrument and gets kind 14 from it. Voice 1 has only note 50, which leads to
    // kind 8.
    auto rhythm = addRhythm (16, 0, 0);
    rhythm.getChild (0).setProperty (ids::instrument, "cy", nullptr);
    juce::ValueTree second (ids::voice, { { ids::index, 1 }, { ids::note, 50 } });
    rhythm.appendChild (second, nullptr);

    engine.publishRhythmPattern (-1);
    engine.buildSnapshot (false);

    struct Case { int voice, kind; };

    for (auto c : { Case { 0, 14 }, Case { 1, 8 } })
    {
        EXPECT_EQ (engine.rhythmSequencer.voices[(size_t) c.voice].drumKind.load(), c.kind) << "voice " << c.voice;
        EXPECT_EQ (engine.currentSnapshot().load()->rhythm.voices[(size_t) c.voice].drumKind, c.kind) << "voice " << c.voice;
    }

    // Block processing reads the pinned snapshot before the live record.
    engine.rhythmSequencer.voices[0].drumKind.store (2);
    {
        // The snapshot was built while the kind was 14, so the pinned read ignores the live 2. The
        // pin ends with this block, and the same call then returns the live value.
        const ScopedSnapshotPin pin (engine);
        EXPECT_EQ (engine.rhythmVoiceValues (0).drumKind, 14);
    }
    EXPECT_EQ (engine.rhythmVoiceValues (0).drumKind, 2);
}

TEST_F (Publishing, APatternWithoutLengthKeepsOneStepPerIteration)
{
    // Without melodic steps either, the lane has no length to follow.
    engine.parameters.state.removeChild (engine.parameters.state.getChildWithName (selkor::ids::melodic), nullptr);
    engine.connectValues();
    auto rhythm = addRhythm (0, 0);
    bind (engine.rhythmSequencer.voices[0].lanes[0].settings[0], 3);   // ITERATIONS

    // A missing length counts as one step for the lane, so three iterations give 3 x 1 = 3 entries
    // and the lane grows from one to three. The stored length stays 0, and only the getter raises
    // it to 1.
    engine.publishRhythmPattern (0);

    const auto lane = rhythm.getChild (0).getChildWithName ("deviation:trigger");
    EXPECT_EQ (lane.getNumChildren(), 3);
    EXPECT_EQ (engine.rhythmSequencer.patternLength.load(), 0);
    EXPECT_EQ (engine.getRhythmPatternLength(), 1) << "never below 1";
}

TEST_F (Publishing, AMissingRhythmNodePublishesTheDefaults)
{
    // These values differ from the defaults, so the checks below prove that publishing overwrites
    // old records even without a node to read.
    engine.rhythmSequencer.voices[4].settings[RhythmVoiceRecord::note].store (36);
    engine.rhythmSequencer.voices[4].steps[3][RhythmVoiceRecord::trig].store (1);
    engine.rhythmSequencer.patternLength.store (12);

    engine.publishRhythmPattern (-1);

    const auto& voice = engine.rhythmSequencer.voices[4];
    EXPECT_EQ (engine.rhythmSequencer.patternLength.load(), 0);
    EXPECT_EQ (engine.getRhythmPatternLength(), 1) << "never below 1";
    EXPECT_EQ (engine.rhythmSequencer.rhythmChannel.load(), 16);
    EXPECT_EQ (voice.settings[RhythmVoiceRecord::note].load(), -1);
    EXPECT_EQ (voice.settings[RhythmVoiceRecord::velocityLow].load(), 80);
    EXPECT_EQ (voice.settings[RhythmVoiceRecord::velocityHigh].load(), 110);
    EXPECT_EQ (voice.steps[3][RhythmVoiceRecord::trig].load(), 0);
    EXPECT_EQ (voice.steps[3][RhythmVoiceRecord::stepNote].load(), -1);
}

TEST_F (Publishing, ChordLanesAreCreatedAndGrownToIterationsTimesSteps)
{
    auto state = engine.parameters.state;
    auto pattern = getOrCreateChordPattern (state, nullptr);
    growChordSteps (pattern, 8, nullptr);
    // The two intervals become a shape of two offsets, of which the second is 7.
    pattern.getChild (2).setProperty (ids::intervals, "4,7", nullptr);
    pattern.getChild (2).setProperty ("dev:add7", 1, nullptr);
    // 300 iterations over 8 steps would be 2400 entries, yet the lane ends at 128. The "bright"
    // lane keeps its 4 iterations and gets 4 x 8 = 32.
    bind (engine.chordSequencer.lanes[1].settings[0], 300);   // ITERATIONS of "add7"

    engine.chordPatternChanged();

    EXPECT_EQ (engine.chordSequencer.stepCount.load(), 8);
    EXPECT_EQ (getChordDeviationLane (state, "add7").getNumChildren(), 128);
    EXPECT_EQ (getChordDeviationLane (state, "bright").getNumChildren(), 32);   // the declared 4 iterations
    EXPECT_TRUE (engine.panelsRefreshPending().load());

    engine.buildSnapshot (false);
    const auto& chord = engine.currentSnapshot().load()->chord;
    EXPECT_EQ (chord.stepCount, 8);
    EXPECT_EQ (chord.steps[2].shape.count, 2);
    EXPECT_EQ (chord.steps[2].shape.offsets[1], 7);
    // "add7" is lane 1 and step 2 uses it, so bit 1 is set, which gives 2.
    EXPECT_EQ (chord.usedDeviationMask, 2u);
}

TEST_F (Publishing, TheCurrentScaleComesFromTheGeneratedScaleOrTheMode)
{
    struct Case { int genScale, mode, rootKey, index, rootOut; };

    // A generated scale of 40 or -1 is passed over and the mode decides, where a mode of 50 ends
    // at row 37. Root keys are clamped and not wrapped: 14 becomes 11, where wrapping would give
    // 2, and -3 becomes 0.
    for (auto c : { Case { 40, 3, 14, 3, 11 }, Case { 5, 3, 2, 5, 2 }, Case { -1, 50, -3, 37, 0 } })
    {
        SCOPED_TRACE (c.genScale);
        bind (engine.chordSequencer.genScale, c.genScale);
        bind (engine.melodicSequencer.scaleMode, c.mode);
        bind (engine.chordSequencer.rootKey, c.rootKey);

        // Both start at -1, a value no case expects, so an output that is never written fails the
        // checks.
        int root = -1, index = -1;
        const auto notes = engine.getCurrentScale (root, index);
        EXPECT_EQ (index, c.index);
        EXPECT_EQ (root, c.rootOut);
        EXPECT_EQ (notes.count, selkor::makeScaleNotes (selkor::scaleSnapTable[(size_t) c.index]).count);
    }
}

TEST_F (Publishing, TheCurrentScaleOfRowThirtySevenIsTheLearnedScaleEvenWhileAChordHoldsTheRow)
{
    bind (engine.chordSequencer.genScale, 37);

    // The learned scale keeps C and E; a chord block then takes the row with a scale of one pitch class.
    selkor::ScaleRow learned {};
    // The row maps each pitch class to the note it snaps to. Entries 0 and 1 go to 0 and the rest
    // to 4, which leaves two distinct notes and hence a count of 2.
    learned.fill (4);
    learned[0] = learned[1] = 0;
    // Posting only queues the edit; the scale is in use after applyPendingScaleEdit.
    engine.postScaleEdit (learned, false);
    engine.applyPendingScaleEdit();

    int root = -1, index = -1;
    ASSERT_EQ (engine.getCurrentScale (root, index).count, 2);
    EXPECT_EQ (index, 37);

    engine.saveLearnedScale();
    // A row of zeros snaps everything to one pitch class, so a lookup that read the chord's row
    // would return a count of 1 instead of 2.
    SelkorEngineTestAccess::crossThread (engine).chordScale.row.store (SelkorEngine::packScaleRow ({}));
    EXPECT_EQ (engine.getCurrentScale (root, index).count, 2);
}

TEST_F (Publishing, RemovingAnOutputClearsEveryPlaceThatHoldsIt)
{
    // The two integers serve only to provide two different addresses.
    int removedStorage = 0, keptStorage = 0;
    auto* removed = fakeOutput (removedStorage);
    auto* kept = fakeOutput (keptStorage);

    engine.chordSequencer.route.device.store (removed);
    SelkorEngineTestAccess::crossThread (engine).cachedValues.routeA.device.store (removed);
    engine.rhythmSequencer.voices[7].route.device.store (removed);
    engine.rhythmSequencer.voices[8].route.device.store (kept);
    SelkorEngineTestAccess::crossThread (engine).deviceSlots[15].store (removed);
    // The flag is lowered first, so finding it raised at the end can only come from the removal.
    SelkorEngineTestAccess::crossThread (engine).outputsChanged.store (false);

    engine.onOutputRemoved (removed);

    EXPECT_EQ (engine.chordSequencer.route.device.load(), nullptr);
    EXPECT_EQ (engine.cachedValues().routeA.device.load(), nullptr);
    EXPECT_EQ (engine.rhythmSequencer.voices[7].route.device.load(), nullptr);
    EXPECT_EQ (engine.deviceSlots()[15].load(), nullptr);
    EXPECT_EQ (engine.rhythmSequencer.voices[8].route.device.load(), kept);
    EXPECT_TRUE (engine.outputsChanged().load());
}

TEST_F (Publishing, SyncingRoutesResetsThemAndEmptiesTheDeviceSlots)
{
    int storage = 0;
    // The channel is set after the node has joined the state, and the sync below has to pick it up
    // from there.
    addRhythm (16, 0, 3).getChild (0).setProperty (ids::voiceChannel, 9, nullptr);
    engine.rhythmSequencer.voices[3].route.device.store (fakeOutput (storage));
    // A narrowed mask and a used device slot are put in place so that the reset to 0xFFFF, null
    // and a count of 0 becomes visible.
    engine.rhythmSequencer.voices[3].route.channelMask.store (0x0F);
    SelkorEngineTestAccess::crossThread (engine).deviceSlots[2].store (fakeOutput (storage));
    SelkorEngineTestAccess::crossThread (engine).deviceSlotCount.store (3);

    engine.syncRhythmVoices();

    const auto& route = engine.rhythmSequencer.voices[3].route;
    EXPECT_EQ (route.device.load(), nullptr);
    EXPECT_EQ (route.channel.load(), 9);
    EXPECT_EQ (route.channelMask.load(), 0xFFFF);
    EXPECT_EQ (route.deviceToResolve.load(), 1);
    EXPECT_EQ (engine.chordSequencer.route.channel.load(), 3);
    EXPECT_EQ (engine.deviceSlots()[2].load(), nullptr);
    EXPECT_EQ (engine.deviceSlotCount().load(), 0);
}

TEST_F (Publishing, TheRhythmStepCacheFollowsPublicationsNotLoneWritesToTheTables)
{
    auto rhythm = addRhythm (16, 0);
    engine.publishRhythmPattern (-1);

    // This is a reference to the engine's own cache, so the later checks see each rebuild without
    // fetching it again.
    const auto& cache = engine.rhythmStepCache();
    EXPECT_FALSE (engine.rhythmStepCacheDirty().load()) << "the publication rebuilt the cache";
    EXPECT_TRUE (cache.rowSet (0, RhythmStepCache::trigger, 0));
    EXPECT_EQ (cache.stepCount (0), 16);

    // Only a publication marks the cache stale, so a table written behind its back is not read.
    engine.rhythmSequencer.voices[0].steps[3][RhythmVoiceRecord::trig].store (1);
    // The dirty flag is still down, so this call leaves the cache as it was, despite the new value
    // in the table.
    engine.rebuildRhythmStepCache();
    EXPECT_FALSE (cache.rowSet (0, RhythmStepCache::trigger, 3));

    // The path is voice, pattern, step 3. This time the change is in the state, and the
    // publication carries it into both the table and the cache.
    rhythm.getChild (0).getChild (0).getChild (3).setProperty (selkor::ids::trig, true, nullptr);
    engine.publishRhythmPattern (-1);
    EXPECT_TRUE (cache.rowSet (0, RhythmStepCache::trigger, 3));

    engine.buildSnapshot (false);
    EXPECT_TRUE (engine.currentSnapshot().load()->rhythm.stepCache.rowSet (0, RhythmStepCache::trigger, 3));
}

TEST_F (Publishing, AVoiceFlagSetInTheStateReachesTheNextSnapshotsCache)
{
    for (auto property : { selkor::ids::muted, selkor::ids::hidden, selkor::ids::deviceOwned })
    {
        SCOPED_TRACE (property.toString());
        auto rhythm = addRhythm (16, 0);
        engine.publishRhythmPattern (-1);
        engine.buildSnapshot (false);
        // The voice must be playable first, or the check after the flag is set would prove
        // nothing. From the second round on, it also shows that publishing a fresh voice clears
        // the flag left by the round before.
        ASSERT_TRUE (engine.currentSnapshot().load()->rhythm.stepCache.isPlayable (0));

        // The state listener copies the flag at once, without a publication.
        rhythm.getChild (0).setProperty (property, true, nullptr);
        engine.buildSnapshot (false);
        EXPECT_FALSE (engine.currentSnapshot().load()->rhythm.stepCache.isPlayable (0));

        // Without the removal the next round would add a second rhythm node behind the flagged
        // one.
        engine.parameters.state.removeChild (rhythm, nullptr);
    }
}

//==============================================================================
TEST_F (Publishing, TheChannelMaskHoldsOnlyPartsThatSoundWhileTheListsHoldEveryChannel)
{
    using R = RhythmVoiceRecord;
    auto& rhythm = engine.rhythmSequencer;
    rhythm.patternLength.store (4);
    rhythm.rhythmChannel.store (10);

    // Voice 0 fires on channel 3; voice 1 is muted on 4; voice 2 never fires on 5.
    for (auto [voice, channel] : { std::pair<int, int> { 0, 3 }, { 1, 4 }, { 2, 5 } })
        rhythm.voices[(size_t) voice].settings[R::channel].store (channel);

    rhythm.voices[0].steps[1][R::trig].store (1);
    rhythm.voices[1].steps[1][R::trig].store (1);
    rhythm.voices[1].settings[R::muted].store (1);

    // Three channels from 15 run past 16 and wrap around, giving 15, 16 and 1. Channel B is 0 and
    // adds nothing to the list.
    bind (engine.cachedValues().channelA, 15);
    bind (engine.cachedValues().distributeA, 2);   // a cycle of three channels
    bind (engine.cachedValues().channelB, 0);
    SelkorEngineTestAccess::crossThread (engine).cachedValues.routeA.channel.store (15);
    engine.chordSequencer.stepCount.store (0);

    // Bit n - 1 stands for channel n: the shared rhythm channel 10 is bit 9 and voice 0 on channel
    // 3 is bit 2. The muted voice on 4 and the voice without hits on 5 are missing from the mask
    // but stay in the list of channels.
    engine.updateUsedChannelMask (7);
    EXPECT_EQ (engine.usedChannelMask().load(), (std::uint16_t) ((1u << 9) | (1u << 2))) << "no chord steps, no chord bit";
    EXPECT_EQ (engine.getChannelsInUse (2), juce::Array<int> ({ 3, 4, 5, 10 }));
    EXPECT_EQ (engine.getChannelsInUse (1), juce::Array<int> ({ 1, 15, 16 }));
    EXPECT_TRUE (engine.voiceHasPlayedHits (0));
    EXPECT_FALSE (engine.voiceHasPlayedHits (2));

    juce::Array<int> none;
    EXPECT_EQ (engine.getChannelsInUse (3), none);
}

TEST_F (Publishing, OnlyAChangedChannelMaskAsksForARoutingRefresh)
{
    engine.rhythmSequencer.rhythmChannel.store (10);
    engine.chordSequencer.stepCount.store (2);
    // The first update sets the mask to compare with, and draining the message loop completes any
    // refresh it posted, so the count read next is a steady starting point.
    engine.updateUsedChannelMask (2);
    selkor::test::runMessageLoopUntilIdle();

    const auto posted = engine.postedCallsInFlight().load();
    engine.updateUsedChannelMask (2);
    EXPECT_EQ (engine.postedCallsInFlight().load(), posted);
    EXPECT_FALSE (engine.routingRefreshArmed().load());

    // The mask changes twice before the loop runs, yet only one call is posted. The mask itself
    // already holds the latest channel, 7, as bit 6.
    engine.updateUsedChannelMask (6);
    engine.updateUsedChannelMask (7);
    EXPECT_EQ (engine.postedCallsInFlight().load(), posted + 1) << "one refresh for changes before it runs";
    EXPECT_NE (engine.usedChannelMask().load() & (1u << 6), 0u);
    // The posted refresh gets to run while the engine still exists.
    selkor::test::runMessageLoopUntilIdle();
}

TEST_F (Publishing, MelodicRouteLookupsFallBackOnTheDefaultEntry)
{
    auto& routes = SelkorEngineTestAccess::crossThread (engine).melodicRoutes[1];
    auto* fake = reinterpret_cast<juce::MidiOutput*> (static_cast<std::uintptr_t> (0x1000));
    auto* fakeDefault = reinterpret_cast<juce::MidiOutput*> (static_cast<std::uintptr_t> (0x2000));
    routes.outputs[0].store (fakeDefault);
    routes.usesStepChannel[0].store (true);
    routes.outputs[3].store (fake);
    routes.usesStepChannel[3].store (false);

    struct Case { int channel; juce::MidiOutput* output; bool stepChannel; };

    // Channels 0 and 17 lie outside 1 to 16, and channel 4 is in range but has no output, so all
    // three use entry 0. The step-channel flag comes from the same entry as the output, which is
    // why channel 3 reports its own false.
    for (auto c : { Case { 0, fakeDefault, true }, Case { 17, fakeDefault, true }, Case { 3, fake, false },
                    Case { 4, fakeDefault, true } })
    {
        SCOPED_TRACE (c.channel);
        EXPECT_EQ (melodicRouteOutput (engine, 1, c.channel), c.output);
        EXPECT_EQ (melodicRouteUsesStepChannel (engine, 1, c.channel), c.stepChannel);
    }

    // Table 0 was not filled, so even its default entry is null; the lookup does not borrow from
    // table 1.
    EXPECT_EQ (melodicRouteOutput (engine, 0, 3), nullptr);
    // The made-up addresses leave the table before the test ends, because any call through them
    // would be invalid.
    routes.outputs[0].store (nullptr);
    routes.outputs[3].store (nullptr);
}

TEST_F (Publishing, OneVoiceIsPublishedAloneWithEmptyStepsBeyondThePattern)
{
    auto rhythm = addRhythm (12, 0, 3);
    auto& voice = engine.rhythmSequencer.voices[3];
    auto& other = engine.rhythmSequencer.voices[5];

    // Leftovers of a longer pattern, and a neighbour that must not be touched.
    for (int step = 0; step < Sequencer::maxSteps; ++step)
        voice.storeStep (step, { 1, 1, 1, 50, 20, 7, 2, 3, 4, 1, 60, 99, 250, 0, 0, 0, 0 });

    // Voice 5 has no node in the tree, so this hit exists only in the record. It would be lost if
    // the publish below rewrote that voice too.
    other.steps[0][RhythmVoiceRecord::trig].store (1);
    rhythm.getChild (0).setProperty (ids::genSeed, 1234, nullptr);
    SelkorEngineTestAccess::crossThread (engine).rhythmStepCacheDirty.store (false);

    // Step 1 lies inside the pattern and has no trig in the tree, so its leftover 1 must become 0.
    // Unlike a whole publish, which rebuilds the step cache itself, this call leaves the cache
    // marked dirty.
    engine.publishRhythmVoiceSteps (rhythm, 3);

    EXPECT_EQ (voice.steps[0][RhythmVoiceRecord::trig].load(), 1);
    EXPECT_EQ (voice.steps[1][RhythmVoiceRecord::trig].load(), 0);
    EXPECT_EQ (voice.genSeed.load(), 1234);
    EXPECT_EQ (other.steps[0][RhythmVoiceRecord::trig].load(), 1);
    EXPECT_TRUE (engine.rhythmStepCacheDirty().load());

    // Empty steps are not plain zeros: probability is 100, both ratio parts are 1, and the note is
    // -1 because 0 is itself a valid MIDI note.
    for (int step = 12; step < Sequencer::maxSteps; ++step)
    {
        SCOPED_TRACE (step);
        const auto& cells = voice.steps[(size_t) step];
        EXPECT_EQ (cells[RhythmVoiceRecord::trig].load(), 0);
        EXPECT_EQ (cells[RhythmVoiceRecord::accent].load(), 0);
        EXPECT_EQ (cells[RhythmVoiceRecord::micro].load(), 0);
        EXPECT_EQ (cells[RhythmVoiceRecord::probability].load(), 100);
        EXPECT_EQ (cells[RhythmVoiceRecord::ratioA].load(), 1);
        EXPECT_EQ (cells[RhythmVoiceRecord::ratioB].load(), 1);
        EXPECT_EQ (cells[RhythmVoiceRecord::stepNote].load(), -1);
        EXPECT_EQ (cells[RhythmVoiceRecord::velocity].load(), 0);
        EXPECT_EQ (cells[RhythmVoiceRecord::length].load(), 0);
    }

    // Voices outside 0..20 are ignored.
    engine.publishRhythmVoiceSteps (rhythm, 21);
    engine.publishRhythmVoiceSteps (rhythm, -1);
}

TEST_F (Publishing, AWholeRhythmPublishStaysCurrentOnlyUntilAnythingItReadsChanges)
{
    struct Case
    {
        const char* name;
        // The lambdas capture nothing, so they receive the fixture for access to the engine, and
        // the rhythm handle by reference.
        std::function<void (Publishing&, juce::ValueTree&)> between;
        bool current;
    };

    const std::vector<Case> cases {
        { "nothing", [] (Publishing&, juce::ValueTree&) {}, true },
        { "a rhythm step", [] (Publishing&, juce::ValueTree& rhythm)
          { rhythm.getChild (0).getChild (0).getChild (1).setProperty (ids::trig, true, nullptr); }, false },
        { "a lane value", [] (Publishing&, juce::ValueTree& rhythm)
          { rhythm.getChild (0).getChild (1).getChild (0).setProperty (ids::value, 56, nullptr); }, false },
        { "a parameter", [] (Publishing& self, juce::ValueTree&)
          { self.engine.parameters.state.getChildWithProperty (ids::id, "SWING").setProperty (ids::value, 0.375f, nullptr); }, false },
        { "the rhythm node replaced", [] (Publishing& self, juce::ValueTree& rhythm)
          {
              auto root = self.engine.parameters.state;
              root.removeChild (rhythm, nullptr);
              // The copy has equal content but is a different node, and that alone makes the
              // earlier publish outdated.
              root.appendChild (rhythm.createCopy(), nullptr);
          }, false },
        { "the melodic length", [] (Publishing& self, juce::ValueTree&)
          { self.engine.melodicSequencer.patternStepCount.store (self.engine.melodicSequencer.patternStepCount.load() + 1); }, false },
    };

    auto rhythm = addRhythm (16, 16);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a new publish that includes the change made by the case before, so
        // only its own change can make the result outdated.
        engine.publishRhythmPattern (-1);
        EXPECT_TRUE (engine.rhythmPublishIsCurrent());

        c.between (*this, rhythm);
        EXPECT_EQ (engine.rhythmPublishIsCurrent(), c.current);
        // After the replacement case the old handle points to a detached node, and edits through
        // it would no longer reach the state.
        rhythm = engine.parameters.state.getChildWithName (ids::rhythm);
    }

    // A publish of a given length, or one made while a snapshot is pinned, read something else.
    engine.publishRhythmPattern (8);
    EXPECT_FALSE (engine.rhythmPublishIsCurrent());

    // A snapshot has to be built before it can be pinned.
    engine.buildSnapshot (false);
    {
        const ScopedSnapshotPin pin (engine);
        engine.publishRhythmPattern (-1);
    }
    EXPECT_FALSE (engine.rhythmPublishIsCurrent());
}

TEST_F (Publishing, AVoiceLaneEndsAsAFullResizeLeavesItWithEachEntryOnItsStep)
{
    // Four steps of three iterations: the lane keeps twelve values.
    constexpr int wanted = 12;

    for (const auto& c : selkor::test::laneResizeCases (wanted))
    {
        SCOPED_TRACE (c.name);
        // Each case needs a lane of its own. In the first round there is no rhythm node yet, and
        // removing an invalid child does nothing.
        engine.parameters.state.removeChild (engine.parameters.state.getChildWithName (ids::rhythm), nullptr);
        auto lane = addRhythm (4, 0).getChild (0).getChildWithName ("deviation:trigger");
        bind (engine.rhythmSequencer.voices[0].lanes[0].settings[0], 3);   // ITERATIONS
        selkor::test::fillLaneForCase (lane, c);

        // The copy is taken before publishing, which resizes the lane in place. Resized by the
        // full function, it is the expected result for the lane in the state.
        auto resized = lane.createCopy();
        resizeDeviationSteps (resized, wanted, nullptr);

        engine.publishRhythmPattern (-1);

        EXPECT_EQ (selkor::test::typedTreeText (lane), selkor::test::typedTreeText (resized));

        auto& entries = engine.rhythmSequencer.voices[0].lanes[0].steps;
        size_t n = 0;

        for (const auto& child : lane)
        {
            // Only step children take up an entry, so n counts those alone and other children in
            // the lane do not shift the pairing.
            if (! child.hasType (ids::step))
                continue;

            // Comparing two trees tests whether they are the same node, so an entry bound to an
            // equal copy or to a neighbouring step with the same value fails here.
            EXPECT_EQ (entries[n].getValueTree(), child) << n;
            EXPECT_EQ (entries[n].get().get(), (int) child[ids::value]) << n;
            ++n;
        }

        // The loop checks only the steps it finds, so the total is needed to catch a lane that
        // came out too short.
        EXPECT_EQ (n, (size_t) wanted);
    }
}
