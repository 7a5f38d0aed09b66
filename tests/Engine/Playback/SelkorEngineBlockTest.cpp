/*
 * Runs the engine block by block against a faked host and checks what comes out: step counters,
 * MIDI events, held-note tables, queued variants, locks and allocations. A test sets the fake play
 * head, puts input into a MIDI buffer, runs a block and reads the output from that same buffer.
 * Internal state is set or read through SelkorEngineTestAccess, and set-ups that write straight
 * into a sequencer call buildSnapshot afterwards. One fixture stands for a plugin in a host, one
 * for a standalone instance with its own or a MIDI clock, and one runs two instances in lockstep.
 */
#include "Clap/ClapEventTranslator.h"
#include "Support/SelkorEngineTestAccess.h"
#include "SelkorEngine.h"
#include "Sequencer/StepClock.h"
#include "Support/AllocationCounter.h"
#include "Support/BusyRhythmState.h"
#include "Support/RhythmStateBlock.h"
#include "Support/ClapTestHost.h"
#include "Support/EngineFixture.h"
#include "Support/FakePlayHead.h"
#include "Support/LogCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MutexLockCounter.h"
#include "Support/NotePairingCheck.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace
{
    // Works at 48 kHz in 512-sample blocks with a 16-step melodic pattern. At the default 120 bpm
    // a quarter note is 24000 samples and a sixteenth 6000, the numbers many expectations below
    // rest on.
    class SelkorEngineBlock : public selkor::test::EngineFixture
    {
    protected:
        SelkorEngineBlock()
        {
            prepare (48000.0, 512);
            processor->setPlayHead (&playHead);
            engine.melodicSequencer.patternStepCount.store (16);
            // The step count went straight into the sequencer, so a snapshot is built after it.
            // With false a test can run its next block on the new settings; the lock test below
            // passes true to leave a snapshot waiting.
            engine.buildSnapshot (false);
        }

        // playHead belongs to this class and is destroyed before the base fixture, which holds the
        // processor. Without the reset the processor would be left with a pointer to a dead play
        // head.
        ~SelkorEngineBlock() override { processor->setPlayHead (nullptr); }

        void prepare (double sampleRate, int blockSize)
        {
            // JUCE's getSampleRate and getBlockSize answer from this call. The engine's
            // prepareToPlay is called directly, without the host step that would have made it
            // first.
            processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
            engine.prepareToPlay (sampleRate, blockSize);
        }

        // Position is in quarter notes. It stays where it is put until the next call, so a test
        // that runs several blocks has to move the host on itself. The two setters follow play so
        // that they have the last word.
        void hostAt (double quarters, bool playing = true, double bpm = 120.0, int numerator = 4, int denominator = 4)
        {
            playHead.play (bpm, numerator, denominator);
            playHead.info.setIsPlaying (playing);
            playHead.info.setPpqPosition (quarters);
        }

        // midi is input and output at once: what a test added before the call is consumed, and
        // what the engine wrote is found there afterwards. The audio buffer is new and silent for
        // each call.
        void runBlock (int numSamples = 512)
        {
            juce::AudioBuffer<float> audio (2, juce::jmax (0, numSamples));
            audio.clear();
            engine.processBlock (audio, midi);
        }

        // Draining empties the queues, so a call whose result is ignored serves to discard events
        // from earlier on.
        std::vector<KeyEvent> keyEvents()
        {
            std::vector<KeyEvent> events;
            engine.keyDisplayQueues.drain ([&events] (const KeyEvent& event) { events.push_back (event); });
            return events;
        }

        selkor::test::FakePlayHead playHead;
        juce::MidiBuffer midi;
    };

    /** Outside values from a host; the sanitizer build runs these as well. */
    class SelkorEngineBlockRobustness : public SelkorEngineBlock {};
}

//==============================================================================
TEST_F (SelkorEngineBlock, AHostStartingAtZeroPutsStepZeroOfPassZeroAtTheBlocksStart)
{
    hostAt (0.0);
    runBlock();

    EXPECT_EQ (engine.stepInPattern().load(), 0);
    EXPECT_EQ (engine.currentPass().load(), 0);
    EXPECT_EQ (engine.melodicSequencer.anchorTime, 0);
    EXPECT_EQ (engine.melodicSequencer.samplesPerStep, 6000);
    EXPECT_EQ (engine.samplePosition(), 512);
}

TEST_F (SelkorEngineBlock, AHostStartingMidPatternOnABoundaryAlsoStartsAtStepZero)
{
    hostAt (6.0);
    runBlock();

    // Position 6.0 is 24 sixteenths, which counted from zero would be step 8. Starting exactly on
    // a boundary begins the pattern at step 0 instead, while the pass still comes from the
    // position: 24 / 16 gives 1.
    EXPECT_EQ (engine.stepInPattern().load(), 0);
    EXPECT_EQ (engine.currentPass().load(), 1);
}

TEST_F (SelkorEngineBlock, BetweenStepsTheFirstBoundaryCarriesTheStepInProgress)
{
    // 6.1 quarters are 24.4 sixteenths. The next boundary lies at 6.25, so 0.15 * 24000 = 3600
    // samples into the block, which therefore has to be longer than 512. It carries the step in
    // progress, 24 % 16 = 8, and not the ninth.
    hostAt (6.1);
    runBlock (4096);

    EXPECT_EQ (engine.stepInPattern().load(), 8);
    EXPECT_EQ (engine.melodicSequencer.anchorTime, 3600);
}

TEST_F (SelkorEngineBlock, TheMasterClockCountsOnFromBlockToBlock)
{
    hostAt (0.0);

    // 6000-sample steps over 512-sample blocks: boundaries at 0, 6000, 12000.
    for (int block = 0; block < 24; ++block)
    {
        runBlock();
        // Moves the host on by exactly one block for the next round. The last of the 24 blocks
        // covers samples 11776 to 12287 and so holds the boundary at 12000, step 2 counted from 0.
        playHead.info.setPpqPosition ((block + 1) * 512 / 24000.0);
    }

    EXPECT_EQ (engine.totalSteps().load(), 2);
    EXPECT_EQ (engine.melodicSequencer.anchorTime, 12000);
    EXPECT_EQ (engine.rhythmGlobalStep().load(), 2);
}

TEST_F (SelkorEngineBlock, AHostLoopOfTwoStepsPlaysItsFirstStepAgainAtEveryLoopStart)
{
    // A loop of two steps comes back to the step just behind the last one played, which a
    // step moved across a block edge would also be; after the jump it plays again.
    for (const bool chord : { false, true })
    {
        SCOPED_TRACE (chord ? "chord" : "melodic");
        engine.chordSequencer.stepCount.store (8);
        engine.buildSnapshot (false);
        auto& audioThread = SelkorEngineTestAccess::audioThread (engine);
        const auto guard = [&] { return chord ? audioThread.lastChordStepScheduled : audioThread.lastMelodicStepScheduled; };

        // A stopped block comes first, so the chord round also starts from a stop and not from the
        // tail of the melodic run.
        hostAt (0.0, false);
        runBlock (500);
        hostAt (0.0);
        runBlock (500);
        const auto& part = chord ? (const Sequencer&) engine.chordSequencer : (const Sequencer&) engine.melodicSequencer;
        const auto stepLength = part.samplesPerStep;
        ASSERT_GT (stepLength, 0);
        // A 6000-sample step is twelve blocks of 500 but no whole number of 512-sample blocks. A
        // wrap inside a block could not be told to the engine, since the play head gives one
        // position per block.
        ASSERT_EQ (stepLength % 500, 0) << "the loop wraps on a block edge";

        // Three times round a loop of two of the part's steps, in 500-sample blocks.
        std::vector<std::int64_t> played { guard() };

        // The block at 0 has already run, so this begins at 500. Six step lengths are three rounds
        // of two steps, and the modulo brings the position back to 0 at each wrap: with
        // 6000-sample steps, 12000 % 12000 = 0.
        for (std::int64_t start = 500; start < 6 * stepLength; start += 500)
        {
            hostAt ((double) (start % (2 * stepLength)) / 24000.0);
            runBlock (500);

            if (guard() != played.back())
                played.push_back (guard());
        }

        EXPECT_EQ (played, (std::vector<std::int64_t> { 0, 1, 0, 1, 0, 1 }));
    }
}

TEST_F (SelkorEngineBlock, AStoppedHostRunsTheStopHandlerAndSchedulesNothing)
{
    // Set by hand so that the handler has a running engine to stop. The sample position still
    // grows by 512 below, as it counts blocks and not the transport.
    SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (true);
    hostAt (3.0, false);
    runBlock();

    EXPECT_FALSE (engine.enginePlaying().load());
    EXPECT_EQ (engine.stepInPattern().load(), -1);
    EXPECT_EQ (engine.samplePosition(), 512);
}

TEST_F (SelkorEngineBlock, AHostTempoOrMetreForTheStateIsLeftForTheTick)
{
    hostAt (1.0, true, 97.0, 6, 8);
    runBlock();

    EXPECT_EQ (engine.pendingTempo().load(), 97.0);
    EXPECT_EQ (engine.pendingNumerator().load(), 6);
    EXPECT_EQ (engine.pendingDenominator().load(), 8);
}

TEST_F (SelkorEngineBlock, OffTheMessageThreadTheStopPassAutomationAndClockPathsTakeNoLock)
{
    // Each path asks whether it runs on the message thread and, off it, only raises a flag for
    // the tick; the answer must come without a lock. A stopped host runs the stop handler in
    // every block; a waiting snapshot makes a pass change.
    hostAt (3.0, false);
    engine.buildSnapshot (true);
    const auto parameterId = engine.declarations().front().id;

    // One way into the engine and the flag it must leave behind. The flag is a reference into the
    // engine, which outlives the list because the fixture owns it.
    struct Case
    {
        const char* path;
        std::function<void()> run;
        std::atomic<bool>& flagForTheTick;
    };

    const std::vector<Case> cases {
        { "a stopped block", [this] { runBlock(); }, SelkorEngineTestAccess::crossThread (engine).passDisplayRequested },
        { "a pass change", [this] { engine.applyPendingNow(); }, SelkorEngineTestAccess::crossThread (engine).passDisplayRequested },
        { "a host automation event", [&] { engine.parameterChanged (parameterId, 0.25f); },
          SelkorEngineTestAccess::crossThread (engine).anyParameterChanged },
        { "a clock start and stop", [this]
          {
              engine.handleMidiInput (SelkorEngine::MidiInputSource::clock, juce::MidiMessage::midiStart());
              engine.handleMidiInput (SelkorEngine::MidiInputSource::clock, juce::MidiMessage::midiStop());
          }, SelkorEngineTestAccess::crossThread (engine).releaseAllRequested },
    };

    for (const auto& c : cases)
    {
        // Cleared for each case because the first two share a flag, and an earlier raise would
        // hide a missing one. The count starts at -1 so that a run which stored no result cannot
        // pass as zero locks.
        c.flagForTheTick.store (false);
        int locks = -1;

        // A thread started here cannot be the message thread. The counter surrounds the call
        // alone, and the join below makes the plain locks variable readable afterwards.
        std::thread audioOrMidiThread ([&]
        {
            const selkor::test::CountedMutexLocks counted;
            c.run();
            locks = counted.count();
        });

        audioOrMidiThread.join();
        EXPECT_EQ (locks, 0) << c.path;
        EXPECT_TRUE (c.flagForTheTick.load()) << c.path << " was taken for the message thread";
    }
}

//==============================================================================
TEST_F (SelkorEngineBlock, ANoteOffOutsideTheMaskStillReleasesAHeldNote)
{
    // The mask is also put in place by hand, so the block finds no change of mask and the release
    // of note 60 has to come from the note-off itself. Channel 1 is bit 0 and lies outside 0x2.
    bind (engine.cachedValues().notesInputChannel, 2);
    SelkorEngineTestAccess::midiInputState (engine).heldInputNotes[0][60].store (100);
    SelkorEngineTestAccess::audioThread (engine).inputChannelMask = 0x2;

    midi.addEvent (juce::MidiMessage::noteOff (1, 60), 5);
    midi.addEvent (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 90), 6);
    hostAt (0.0, false);
    runBlock();

    EXPECT_EQ (engine.heldInputNotes()[0][60].load(), -1);
    EXPECT_EQ (engine.heldInputNotes()[0][61].load(), -1);
    // The note-on for 61 is refused and counted, while the note-off for 60 gets through. Filtering
    // note-offs as well would leave a key stuck if its channel left the mask while it was down.
    EXPECT_EQ (engine.droppedNoteOns().load(), 1);
    EXPECT_TRUE (midi.isEmpty()) << "input never passes through";
}

TEST_F (SelkorEngineBlock, ARepeatedNoteOnFirstReleasesTheHeldNote)
{
    // Channel 3 is the chord part's, which the default mask leaves out.
    midi.addEvent (juce::MidiMessage::noteOn (4, 50, (juce::uint8) 90), 0);
    midi.addEvent (juce::MidiMessage::noteOn (4, 50, (juce::uint8) 70), 10);
    hostAt (0.0, false);
    // Discards earlier display events, so the three counted below come from this block.
    keyEvents();
    runBlock();

    const auto events = keyEvents();
    ASSERT_EQ (events.size(), 3u);
    // 0x93 is a note-on on channel 4, whose zero-based index 3 is also the row in heldInputNotes.
    // The off sits between the two ons, so a display sees the key go up before it goes down again
    // with velocity 70.
    EXPECT_EQ (events[0].status, 0x93);
    EXPECT_EQ (events[1].status & 0xf0, 0x80);
    EXPECT_EQ (events[2].data2, 70);
    EXPECT_EQ (engine.heldInputNotes()[3][50].load(), 70);
    EXPECT_EQ (engine.acceptedNoteOns().load(), 2);
}

TEST_F (SelkorEngineBlock, DroppingAChannelFromTheMaskReleasesItsHeldNotes)
{
    // Row 4 is channel 5. The old mask holds all sixteen channels and the setting narrows it to
    // bit 0, so the block sees bit 4 go and releases the note though no note-off arrives.
    SelkorEngineTestAccess::midiInputState (engine).heldInputNotes[4][70].store (90);
    SelkorEngineTestAccess::audioThread (engine).inputChannelMask = 0xFFFF;
    bind (engine.cachedValues().notesInputChannel, 1);
    hostAt (0.0, false);
    runBlock();

    EXPECT_EQ (engine.heldInputNotes()[4][70].load(), -1);
    EXPECT_EQ (engine.inputChannelMask(), 1u);
}

TEST_F (SelkorEngineBlock, NotesStayPairedWhileEveryParameterMovesAndTheTickPublishesBetweenBlocks)
{
    // Every key of the busy rhythm sounds on every step. Before each block every parameter takes a
    // random value, in a shuffled order; after it the tick publishes what changed (snapshots, the
    // rhythm's tables, tempo and metre), as the message thread does between a host's blocks. Then
    // the transport stops for three seconds.
    const auto state = selkor::test::stateBlockOf (selkor::test::busyRhythmStateTree());
    processor->setStateInformation (state.getData(), (int) state.getSize());
    engine.onSnapshotTick();

    for (auto seed : { 1u })
    {
        SCOPED_TRACE (seed);
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        // A copy of the list, so the shuffle changes the order of the moves and leaves the
        // processor's own list alone.
        auto parameters = processor->getParameters();
        selkor::test::NotePairingCheck check;
        // 250 blocks are 128000 samples, about 2.7 seconds of playing. The other 282 are 144384
        // samples, just over three seconds of standing still, in which notes left sounding can
        // still be ended.
        constexpr int playedBlocks = 250, stoppedBlocks = 282;
        std::int64_t start = 0;

        for (int block = 0; block < playedBlocks + stoppedBlocks; ++block, start += 512)
        {
            const auto playing = block < playedBlocks;

            if (playing)
            {
                std::shuffle (parameters.begin(), parameters.end(), random);

                for (auto* parameter : parameters)
                    parameter->setValueNotifyingHost (unit (random));
            }

            hostAt ((double) start / 24000.0, playing);
            midi.clear();
            runBlock();
            // Checked before the tick, so the pairing is judged on what the block itself wrote.
            check.block (start, midi);

            engine.onSnapshotTick();
            // The tick and the parameter changes may have posted messages; they are worked off
            // here so that the next block starts from a settled state.
            selkor::test::runMessageLoopUntilIdle();
        }

        check.stopped (start);
        EXPECT_TRUE (check.passed()) << check.report();
        // A run without a single note would pass the pairing check trivially.
        EXPECT_GT (check.noteOns, 0) << "the rhythm played";
    }
}

TEST_F (SelkorEngineBlock, AParameterAHostMovesInAnOfflineRenderIsHeardFromTheBlockItArrivesIn)
{
    // An offline render on the message thread that never turns the message loop (no tick, no
    // framework timer between blocks). The hi-hat plays the odd sixteenths of 6000 samples; the
    // host moves "RHYTHM:SPEED" to 1/32 (5 / 6: the sixth of seven choices) before the block at
    // sample 51200, and the notes from that block on differ from a render in which nothing
    // moved, while the notes before it stay the same.
    constexpr int renderBlockSize = 512, changeBlock = 100, numBlocks = 150;
    constexpr std::int64_t changeSample = (std::int64_t) changeBlock * renderBlockSize;

    const auto render = [] (bool moved)
    {
        // Each render has a rig of its own, so both start from the same state and the parameter
        // move is the one difference between them.
        selkor::test::EngineRig rig;
        selkor::test::FakePlayHead head;
        head.play (120.0);

        const auto state = selkor::test::stateBlockOf (selkor::test::offbeatHatStateTree());
        rig.processor->setStateInformation (state.getData(), (int) state.getSize());
        rig.processor->setNonRealtime (true);
        rig.processor->setRateAndBufferSizeDetails (48000.0, renderBlockSize);
        rig.processor->setPlayHead (&head);
        rig.engine.prepareToPlay (48000.0, renderBlockSize);

        // A host loads the project, then starts the render a moment later.
        rig.engine.onSnapshotTick();

        // No channels but 512 samples: only the notes are of interest, and the buffer still gives
        // the block its length.
        juce::AudioBuffer<float> audio (0, renderBlockSize);
        juce::MidiBuffer midi;
        std::vector<std::int64_t> noteOns;

        for (int block = 0; block < numBlocks; ++block)
        {
            // Neither a tick nor the message loop runs between this call and processBlock, so the
            // block itself has to pick the change up.
            if (moved && block == changeBlock)
                rig.engine.parameters.getParameter ("RHYTHM:SPEED")->setValueNotifyingHost (5.0f / 6.0f);

            const auto start = (std::int64_t) block * renderBlockSize;
            head.info.setPpqPosition ((double) start / 24000.0);
            midi.clear();
            rig.engine.processBlock (audio, midi);

            for (const auto metadata : midi)
                if (metadata.getMessage().isNoteOn())
                    noteOns.push_back (start + metadata.samplePosition);
        }

        // The play head was declared after the rig and is destroyed before it, so the processor
        // has to let go of it here.
        rig.processor->setPlayHead (nullptr);
        return noteOns;
    };

    const auto unchanged = render (false);
    // Guards the comparisons below: two renders without notes would have equal lists before the
    // change and prove nothing.
    ASSERT_NE (std::find (unchanged.begin(), unchanged.end(), 6000), unchanged.end()) << "the hi-hat plays";

    // Takes the list by value because it erases from it. A note exactly on the change sample
    // counts as after it.
    const auto before = [changeSample] (std::vector<std::int64_t> noteOns)
    {
        noteOns.erase (std::remove_if (noteOns.begin(), noteOns.end(), [changeSample] (auto sample) { return sample >= changeSample; }),
                       noteOns.end());
        return noteOns;
    };

    // Within two steps of the change, where 1/32 plays a step every 3000 samples.
    const auto soonAfter = [changeSample] (const std::vector<std::int64_t>& noteOns)
    {
        // Covers 51200 up to, but not including, 63200. The unmoved render has its odd sixteenth
        // at 54000 there, so a change that went unheard would leave the two windows equal.
        std::vector<std::int64_t> window;

        for (auto sample : noteOns)
            if (sample >= changeSample && sample < changeSample + 12000)
                window.push_back (sample);

        return window;
    };

    const auto moved = render (true);
    EXPECT_EQ (before (moved), before (unchanged));
    EXPECT_NE (soonAfter (moved), soonAfter (unchanged));
}

TEST_F (SelkorEngineBlock, AProgramChangeQueuesOnlyAnotherVariantWithContent)
{
    struct Case { int current, size, expectedQueued; };
    constexpr int none = Service::VariantManager::none;

    // In turn: slot 5 is already current, slot 5 is empty, and slot 5 has content while another is
    // current. The program number is the slot index as it stands, with no shift by one.
    for (auto c : { Case { 5, 3, none }, Case { 0, 0, none }, Case { 0, 3, 5 } })
    {
        engine.variants.currentIndex = (std::int8_t) c.current;
        engine.variants.slotSizes[5] = c.size;
        // Reset in each round, or an index queued by one case could be read as the answer of the
        // next.
        engine.variants.futureIndex = none;
        engine.variants.lastRequestedIndex = none;

        midi.addEvent (juce::MidiMessage::programChange (1, 5), 0);
        hostAt (0.0, false);
        runBlock();

        EXPECT_EQ (engine.variants.futureIndex.load(), c.expectedQueued) << "current " << c.current << ", size " << c.size;
        EXPECT_EQ (engine.variants.lastRequestedIndex.load(), c.expectedQueued);
    }
}

TEST_F (SelkorEngineBlock, TheLowestHeldLowNoteQueuesAVariantOfTheCurrentBank)
{
    struct Case { int current, expectedQueued; };

    // Note 3 is the lowest held although it is on another channel than note 7. The bank of variant
    // 20 starts at 16, which gives 16 + 3 = 19; with -1 as current the count starts at 0 and gives
    // 3.
    for (auto c : { Case { 20, 19 }, Case { -1, 3 } })
    {
        engine.variants.currentIndex = (std::int8_t) c.current;
        // Gives the slots content, so a candidate is not passed over for being empty.
        for (auto& size : engine.variants.slotSizes)
            size.store (1);
        engine.variants.futureIndex = Service::VariantManager::none;
        SelkorEngineTestAccess::midiInputState (engine).heldInputNotes[0][7].store (100);
        SelkorEngineTestAccess::midiInputState (engine).heldInputNotes[9][3].store (100);

        hostAt (0.0, false);
        runBlock();

        EXPECT_EQ (engine.variants.futureIndex.load(), c.expectedQueued) << "current " << c.current;
    }
}

namespace
{
    /** A standalone instance at 48 kHz whose sync type the test sets. */
    struct SelkorEngineBlockStandalone : testing::Test
    {
        SelkorEngineBlockStandalone()
        {
            // Left running, the timer could bring a tick, and with it newly published settings, at
            // a moment the test did not choose.
            SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
            processor->setRateAndBufferSizeDetails (48000.0, 480);
            engine.prepareToPlay (48000.0, 480);
            // A scratch tree stands behind the setting. A CachedValue listens to its tree, so
            // setSyncType takes effect at once. In the tests below 0 runs the own clock and 2
            // follows the MIDI clock.
            syncTypeNode.setProperty (selkor::ids::value, 0, nullptr);
            SelkorEngineTestAccess::crossThread (engine).cachedValues.syncType.referTo (syncTypeNode, selkor::ids::value, nullptr);
        }

        void setSyncType (int type) { syncTypeNode.setProperty (selkor::ids::value, type, nullptr); }

        // Has to stay ahead of engine, a reference into it: members are initialised in the order
        // they are declared.
        std::unique_ptr<SelkorProcessor> processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
        SelkorEngine& engine = processor->getEngine();
        juce::ValueTree syncTypeNode { "scratch" };
        juce::AudioBuffer<float> audio { 2, 480 };
        juce::MidiBuffer midi;
    };
}

TEST_F (SelkorEngineBlockStandalone, AnUnknownSyncTypeSchedulesNothingAndLeavesTheMidi)
{
    setSyncType (3);
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);

    engine.processBlock (audio, midi);
    // The event is still there and the position still 0, so the block neither touched the buffer
    // nor counted its 480 samples.
    EXPECT_EQ (midi.getNumEvents(), 1);
    EXPECT_EQ (engine.samplePosition(), 0);

    // A bond follower sends through the Lead: the same block drops and counts the event.
    SelkorEngineTestAccess::bondState (engine).followsBond.store (true);
    engine.processBlock (audio, midi);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (engine.suppressedEvents().load(), 1);
}

//==============================================================================
TEST_F (SelkorEngineBlock, AReleaseRequestWritesNoteOffsForEverySentNote)
{
    // A note as if struck earlier: row 9 is channel 10, column 36 the note. Its end is due at
    // 20000, far outside a 512-sample block, so a note-off at offset 0 has to come from the
    // release request. sentToBuffer marks it as already sent, and so in need of an off.
    auto& entry = SelkorEngineTestAccess::audioThread (engine).blockNoteStates[9][36];
    entry.dueOffset = 20000;
    entry.onsetOffset = 0;
    entry.velocity = 100;
    entry.source = 2;
    entry.sentToBuffer = 1;
    SelkorEngineTestAccess::crossThread (engine).releaseAllRequested.store (true);

    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 100);
    hostAt (0.0, false);
    runBlock();

    // The input key itself plays through on the chord channel while the transport stands.
    ASSERT_EQ (midi.getNumEvents(), 2);
    const auto metadata = *midi.begin();
    EXPECT_TRUE (metadata.getMessage().isNoteOff());
    EXPECT_EQ (metadata.getMessage().getChannel(), 10);
    EXPECT_EQ (metadata.samplePosition, 0);

    const auto playedThrough = (*std::next (midi.begin())).getMessage();
    EXPECT_TRUE (playedThrough.isNoteOn());
    EXPECT_EQ (playedThrough.getNoteNumber(), 60);
    EXPECT_FALSE (engine.notesCut().load()) << "the cut was raised and the same block handed it to the demo synthesizer";
    EXPECT_FALSE (engine.releaseAllRequested().load());
}

TEST_F (SelkorEngineBlockRobustness, OutsideTransportValuesNeitherCrashNorSchedule)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    // The melodic line of empty steps would sound at the default tempo that 0 and NaN read as.
    engine.parameters.getParameter ("MELODIC:MUTE")->setValueNotifyingHost (1.0f);

    // At 1e-6 bpm a sixteenth lasts 48000 * 60 / 1e-6 / 4 = 7.2e11 samples, more than 32 bits
    // hold; at 1e9 it is 0.00072 of a sample. A metre of 0/0 and a block without samples go along
    // with each tempo.
    for (auto bpm : { 0.0, nan, 1e-6, 1e9 })
    {
        hostAt (0.5, true, bpm, 0, 0);
        runBlock();
        runBlock (0);
        EXPECT_TRUE (midi.isEmpty()) << bpm;
    }

    // A sample rate of 0 gives a step no length in samples, so nothing may be scheduled even
    // though the transport runs.
    prepare (0.0, 512);
    processor->setRateAndBufferSizeDetails (0.0, 512);
    hostAt (0.5);
    runBlock();
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (SelkorEngineBlockRobustness, OutsidePositionsAndBarStartsAreHeldBeforeTheClockCountsWithThem)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto infinity = std::numeric_limits<double>::infinity();
    constexpr auto limit = StepClock::maximumPositionQuarters;

    struct Case { double value, held; };

    // Finite values are held at the limit with their sign kept, while NaN and the infinities
    // become 0. 4.6e307 is itself finite, but four sixteenths to the quarter would make it
    // 1.84e308, past the largest double of about 1.798e308.
    for (auto c : { Case { -1e300, -limit }, Case { -1e18, -limit }, Case { 4.6e307, limit }, Case { 1e308, limit },
                    Case { nan, 0.0 }, Case { infinity, 0.0 }, Case { -infinity, 0.0 } })
    {
        SCOPED_TRACE (c.value);

        hostAt (c.value);
        // The case's value goes first into the position and then into the bar start, with an
        // ordinary value in the other, so a failure points to one of them. Without this line the
        // bar start of the case before could still be in place.
        playHead.info.setPpqPositionOfLastBarStart (0.0);
        runBlock();
        EXPECT_EQ (engine.hostTransport.ppqPosition(), c.held);
        EXPECT_TRUE (juce::isPositiveAndBelow (engine.stepInPattern().load(), 16));
        EXPECT_GE (engine.currentPass().load(), 0);

        hostAt (0.5);
        playHead.info.setPpqPositionOfLastBarStart (c.value);
        runBlock();
        EXPECT_EQ (engine.hostTransport.ppqPositionOfLastBarStart(), c.held);
        // Even with the bar start held far away from position 0.5, the beat has to stay within a
        // 4/4 bar in either direction.
        EXPECT_LE (std::abs (engine.hostTransport.beatInBar()), 4);
    }
}

TEST_F (SelkorEngineBlockRobustness, MidiDataBytesOf0x80OrAboveLeaveEveryTableAsItWas)
{
    using Bytes = std::array<juce::uint8, 3>;
    std::vector<Bytes> hostile;

    // Note on, note off and controller on channels 1 and 16, the bad byte first or second; with
    // a value byte of 0x80 or above the sustain pedal (64) must not move either.
    for (auto status : { 0x90, 0x9f, 0x80, 0x8f, 0xb0, 0xbf })
    {
        for (auto bad : { 0x80, 0xc3, 0xff })
        {
            // Six status bytes, three bad values and two places for them give 36 messages. In the
            // second form the number is 64, which for the controller statuses is the sustain pedal
            // with a bad value.
            hostile.push_back ({ (juce::uint8) status, (juce::uint8) bad, 64 });
            hostile.push_back ({ (juce::uint8) status, 64, (juce::uint8) bad });
        }
    }

    // No message here carries 42, so a stray write to the table shows in the comparison at the
    // end.
    for (auto& row : SelkorEngineTestAccess::midiInputState (engine).remoteControllerValues)
        for (auto& value : row)
            value.store (42);

    const auto controllersBefore = engine.remoteControllerValues();
    hostAt (0.0, false);
    keyEvents();

    for (const auto& bytes : hostile)
    {
        SCOPED_TRACE (juce::String::toHexString (bytes.data(), 3));

        // The CLAP layer refuses them ...
        midi.clear();
        const auto event = selkor::test::makeMidiEvent (0, bytes[0], bytes[1], bytes[2]);
        // The call answers true although nothing is appended, so the refusal shows in the empty
        // buffer and not in the return value.
        EXPECT_TRUE (selkor::clap::ClapEventTranslator::appendToMidiBuffer (event.header, 512, midi, 4096));
        EXPECT_TRUE (midi.isEmpty());

        // ... and the block ignores them when a host's buffer carries them all the same.
        midi.addEvent (bytes.data(), 3, 0);
        runBlock();
    }

    for (const auto& channel : engine.heldInputNotes())
        for (const auto& note : channel)
            ASSERT_EQ (note.load(), -1);

    EXPECT_EQ (engine.remoteControllerValues(), controllersBefore);

    for (const auto& values : engine.inputChannelValues())
        for (const auto& value : values)
            ASSERT_EQ (value.load(), -1);

    EXPECT_FALSE (engine.sustainHeld().load());
    EXPECT_EQ (engine.acceptedNoteOns().load(), 0);
    EXPECT_TRUE (keyEvents().empty());
}

TEST_F (SelkorEngineBlockStandalone, TheOwnClockAndTheMidiClockPlaceTheTransport)
{
    juce::ValueTree tempoNode ("scratch");
    tempoNode.setProperty (selkor::ids::value, 120.0, nullptr);
    SelkorEngineTestAccess::crossThread (engine).cachedValues.bpm.referTo (tempoNode, selkor::ids::value, nullptr);

    // The own clock: 480 samples at 120 bpm are a fiftieth of a second, 0.02 quarter notes.
    engine.internalTransport.runRequested.store (true);
    engine.processBlock (audio, midi);
    engine.processBlock (audio, midi);
    EXPECT_NEAR (engine.hostTransport.ppqPosition(), 0.04, 1e-12);
    EXPECT_TRUE (engine.hostTransport.isPlaying());

    // The request is carried out by the next block, which then counts itself. The position read
    // after a block includes that block, so it is 0.02 here and not 0, just as two blocks gave
    // 0.04 above.
    engine.internalTransport.rewindRequested.store (true);
    engine.processBlock (audio, midi);
    EXPECT_NEAR (engine.hostTransport.ppqPosition(), 0.02, 1e-12);

    // MIDI clock: 48 ticks and half a tick interval since the last one.
    setSyncType (2);
    // A fixed time makes the place between ticks computable: (1010 - 1000) / 20 is half a tick
    // after tick 48, and at 24 ticks to the quarter 48.5 / 24 is about 2.02. Ticks of 20 ms make a
    // quarter of 480 ms, which agrees with the 125 bpm set below.
    SelkorEngineTestAccess::configuration (engine).highResolutionClock = [] { return 1010.0; };
    engine.midiClock.running = true;
    engine.midiClock.tickCount = 48;
    engine.midiClock.lastTickMs = 1000.0;
    engine.midiClock.tickIntervalMs = 20.0;
    engine.midiClock.tempoBpm = 125.0;
    engine.processBlock (audio, midi);

    EXPECT_NEAR (engine.hostTransport.ppqPosition(), 48.5 / 24.0, 1e-12);
    EXPECT_EQ (engine.hostTransport.bpm(), 125.0);
}

TEST_F (SelkorEngineBlockStandalone, AClockStartSilencesTheDemoSoundAndStillPlaysTheFirstStepsHit)
{
    // Voice 0 strikes on step 0; a demo note from an earlier block still sounds. The melodic
    // line is muted, so its own first step takes no demo voice.
    setSyncType (2);
    SelkorEngineTestAccess::configuration (engine).demoSound.store (true);
    engine.parameters.getParameter ("MELODIC:MUTE")->setValueNotifyingHost (1.0f);
    engine.melodicSequencer.patternStepCount.store (16);
    engine.rhythmSequencer.patternLength.store (16);
    engine.rhythmSequencer.rhythmChannel.store (10);
    engine.rhythmSequencer.voices[0].settings[RhythmVoiceRecord::note].store (36);
    engine.rhythmSequencer.voices[0].steps[0][RhythmVoiceRecord::trig].store (1);
    SelkorEngineTestAccess::crossThread (engine).rhythmStepCacheDirty.store (true);
    engine.buildSnapshot (false);

    DemoSynth::pushMelodicNote (engine.demoSynth.eventQueue(), 0, 1, 0, 48, 100, false, false, 48000);
    // The MIDI clock has not started, so this block sounds the queued demo note but no pattern
    // step, as the inactive drum slot confirms.
    engine.processBlock (audio, midi);
    ASSERT_TRUE (engine.demoSynth.getVoice (0).gate);
    ASSERT_FALSE (engine.demoSynth.getDrums().slots[0].active);

    // The clock input's thread only asks; the next block releases everything, then queues step 0.
    std::thread ([this] { engine.handleMidiInput (SelkorEngine::MidiInputSource::clock, juce::MidiMessage::midiStart()); }).join();
    audio.clear();
    midi.clear();
    // The order inside this block is what counts: if step 0 were queued before the release was
    // carried out, the cut would silence the new hit along with the old note.
    engine.processBlock (audio, midi);

    EXPECT_TRUE (engine.enginePlaying().load());
    EXPECT_FALSE (engine.demoSynth.getVoice (0).gate) << "the earlier note stopped";
    EXPECT_FALSE (engine.notesCut().load());

    const auto& hit = engine.demoSynth.getDrums().slots[0];
    ASSERT_TRUE (hit.active) << "the cut kept the hit queued after it";
    EXPECT_GT (engine.getDemoMeter (1), 0.0f);

    // Counting the hit's elapsed samples back from the block's end gives the place where it began;
    // 480 elapsed of 480 would mean offset 0. The buffer was cleared before the block, so sound
    // from there on was written by it.
    const auto offset = audio.getNumSamples() - hit.elapsedSamples;
    ASSERT_GE (offset, 0);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = offset; i < audio.getNumSamples(); ++i)
            ASSERT_NE (audio.getSample (channel, i), 0.0f) << channel << " @" << i;
}

namespace
{
    struct SelkorEngineMidiClockConcurrency : SelkorEngineBlockStandalone {};
}

TEST_F (SelkorEngineMidiClockConcurrency, StartsStopsAndTicksFromTheClockInputWhileBlocksRun)
{
    // The clock input's thread only hands over; the blocks own the step clocks.
    setSyncType (2);
    std::atomic<bool> done { false };

    std::thread clockInput ([this, &done]
    {
        // A round is a start, 12 ticks (half a quarter note) and a stop, so 2800 messages in all
        // arrive at arbitrary points of the running blocks.
        for (int round = 0; round < 200; ++round)
        {
            engine.handleMidiInput (SelkorEngine::MidiInputSource::clock, juce::MidiMessage::midiStart());

            for (int tick = 0; tick < 12; ++tick)
                engine.handleMidiInput (SelkorEngine::MidiInputSource::clock, juce::MidiMessage::midiClock());

            engine.handleMidiInput (SelkorEngine::MidiInputSource::clock, juce::MidiMessage::midiStop());
        }

        done.store (true);
    });

    while (! done.load())
    {
        midi.clear();
        engine.processBlock (audio, midi);
    }

    // The loop may see done before a block has taken the last stop. One more block after the join
    // picks it up; without it the checks below would depend on timing.
    clockInput.join();
    midi.clear();
    engine.processBlock (audio, midi);

    EXPECT_FALSE (engine.enginePlaying().load()) << "the last word from the clock input was a stop";
    EXPECT_FALSE (engine.midiClock.running.load());
    EXPECT_EQ (engine.midiClock.transportRequest.load(), SelkorEngine::MidiClockInput::noRequest);
}

//==============================================================================
namespace
{
    /** Two instances playing the same dense pattern in lockstep, 64-sample blocks at 48 kHz:
        every rhythm voice strikes on every step, with a ratchet and 7 notes stacked on its own
        (8 each), in 1/64 steps at 960 bpm: a step every 187 samples, its ratchet 23 samples
        later, each striking again the 168 notes still sounding. One hands its blocks to a host
        buffer reserved as JUCE's VST3 wrapper reserves it, the other to a roomy one. */
    class SelkorEngineBlockOutput : public testing::Test
    {
    protected:
        struct Instance
        {
            Instance()
            {
                SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
                processor->setRateAndBufferSizeDetails (48000.0, blockSize);
                engine.prepareToPlay (48000.0, blockSize);
                processor->setPlayHead (&playHead);
                playHead.play (960.0);
                speedNode.setProperty (selkor::ids::value, 6, nullptr);   // 1/64
                // The engine's setting and the rhythm sequencer's own refer to one node, so both
                // work with the same speed.
                SelkorEngineTestAccess::crossThread (engine).cachedValues.speed.referTo (speedNode, selkor::ids::value, nullptr);
                engine.rhythmSequencer.speed.referTo (speedNode, selkor::ids::value, nullptr);
                engine.melodicSequencer.patternStepCount.store (16);
                engine.rhythmSequencer.patternLength.store (16);

                using V = RhythmVoiceRecord;
                // The intervals are packed seven bits apiece, the first lowest: 2 and 4 alone give
                // 2 + 4 * 128 = 514. Seven of them need 49 bits, so the value is split over two
                // 32-bit step fields, and the fifth, at bits 28 to 34, lies across the split.
                const int intervals[] { 2, 4, 5, 7, 9, 11, 12 };
                std::uint64_t packed = 0;

                for (int i = 0; i < 7; ++i)
                    packed |= (std::uint64_t) intervals[i] << (7 * i);

                for (int v = 0; v < RhythmSequencer::numVoices; ++v)
                {
                    auto& voice = engine.rhythmSequencer.voices[(size_t) v];
                    // Channels repeat after 16 voices, but the notes keep them apart: voices 0 and
                    // 16 share channel 1 and start at 30 and 78, further apart than the largest
                    // interval of 12. No two voices therefore strike the same note of a channel.
                    voice.settings[V::note].store (30 + 3 * v);
                    voice.route.channel = 1 + v % 16;

                    for (auto& step : voice.steps)
                    {
                        step[V::trig].store (1);
                        step[V::ratchet].store (1);
                        step[V::length].store (150);
                        step[V::intervalsLow].store ((std::int32_t) (std::uint32_t) (packed & 0xffffffffu));
                        step[V::intervalsHigh].store ((std::int32_t) (std::uint32_t) (packed >> 32));
                    }
                }

                SelkorEngineTestAccess::crossThread (engine).rhythmStepCacheDirty.store (true);
                engine.buildSnapshot (false);
            }

            ~Instance() { processor->setPlayHead (nullptr); }

            void runBlock (int block, juce::MidiBuffer& host, bool playing = true)
            {
                playHead.info.setIsPlaying (playing);
                // At 960 bpm a quarter is 3000 samples, so block 23 begins at 1472 / 3000
                // quarters. Callers pass consecutive numbers; a gap would look like a jump of the
                // host.
                playHead.info.setPpqPosition (block * blockSize * 960.0 / (60.0 * 48000.0));
                host.clear();
                engine.processBlock (audio, host);
            }

            std::unique_ptr<SelkorProcessor> processor = selkor::test::makeProcessor (juce::AudioProcessor::wrapperType_VST3);
            SelkorEngine& engine = processor->getEngine();
            selkor::test::FakePlayHead playHead;
            juce::ValueTree speedNode { "scratch" };
            juce::AudioBuffer<float> audio { 2, blockSize };
        };

        SelkorEngineBlockOutput()
        {
            // JUCE rounds this up to 3080 bytes: room for 342 note events.
            vst3Buffer.ensureSize (2048);
            // A note event takes 9 bytes in a MidiBuffer, 4 for its time, 2 for its length and 3
            // of data, which is where 3080 / 9 = 342 comes from. This buffer has a mebibyte and
            // serves as the reference.
            roomyBuffer.ensureSize (1 << 20);
        }

        /** Runs block in both instances; whether the two buffers hold the same events, byte for byte. */
        bool runBothAndCompare (int block, bool playing = true)
        {
            small.runBlock (block, vst3Buffer, playing);
            roomy.runBlock (block, roomyBuffer, playing);
            // Sizes are compared first because std::equal is given no end for the second range and
            // would read past it if that one were shorter.
            return vst3Buffer.data.size() == roomyBuffer.data.size()
                && std::equal (vst3Buffer.data.begin(), vst3Buffer.data.end(), roomyBuffer.data.begin());
        }

        static constexpr int blockSize = 64;
        Instance small, roomy;
        juce::MidiBuffer vst3Buffer, roomyBuffer;
    };
}

TEST_F (SelkorEngineBlockOutput, DenseBlocksReachAHostBufferReservedLikeVst3sWholeInOrderGrowingItOnlyOnce)
{
    // The host's first block comes before it plays: the one growth of its buffer may come
    // there, and no later block, however full, grows it again.
    ASSERT_TRUE (runBothAndCompare (0, false));
    EXPECT_TRUE (vst3Buffer.isEmpty());

    int allocations = -1, differingBlocks = 0, mostEvents = 0;
    std::int64_t events = 0;

    {
        // The blocks run on this thread; a timer thread left by an earlier test in the same
        // process may still post messages meanwhile.
        selkor::test::CountedAllocations counter (selkor::test::CountedAllocations::Threads::thisOne);

        // Block 0 has run with the transport standing, so this goes on from 1. The 999 blocks are
        // 63936 samples, about 341 steps of 187.5 samples.
        for (int block = 1; block < 1000; ++block)
        {
            if (! runBothAndCompare (block))
                ++differingBlocks;

            const auto numEvents = vst3Buffer.getNumEvents();
            mostEvents = juce::jmax (mostEvents, numEvents);
            events += numEvents;
        }

        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (differingBlocks, 0) << "every event the block wrote reaches the host, in the same order";
    EXPECT_EQ (small.engine.blockOutput().droppedEvents(), 0);
    // Striking a sounding note again takes an off and an on, so a step writes 168 * 2 = 336 events
    // and its ratchet as many. Lying 23 samples apart, the two can fall into one 64-sample block,
    // which makes 672.
    EXPECT_GE (mostEvents, 4 * RhythmSequencer::numVoices * 8) << "a step and its ratchet, each striking 168 notes again";
    EXPECT_GT (mostEvents, 342) << "more than the host's buffer had room for";
    EXPECT_GT (events, 100 * mostEvents);
}

TEST_F (SelkorEngineBlockOutput, AHostsFirstBlockOnAFreshThreadAllocatesNothing)
{
    // These blocks warm the instance and the buffer up on this thread. An allocation in block 23
    // would then point to something tied to the new thread, such as storage set up on a thread's
    // first use.
    for (int block = 0; block < 23; ++block)
        small.runBlock (block, vst3Buffer);

    // A host may move its audio work to a new thread at any time; block 23 starts step 2.
    int allocations = -1, events = -1;

    std::thread audioThread ([&]
    {
        selkor::test::CountedAllocations counter (selkor::test::CountedAllocations::Threads::thisOne);
        small.runBlock (23, vst3Buffer);
        allocations = counter.count();
        events = vst3Buffer.getNumEvents();
    });

    audioThread.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_GT (events, 0) << "the block played the step starting in it";
    // A pin left behind by a thread that has ended would go on protecting its snapshot with nobody
    // to release it, so the pin and the reader slots have to be empty once the block is over.
    EXPECT_EQ (small.engine.pinnedSnapshot(), nullptr) << "the thread's pin went with its block";

    for (const auto& reader : small.engine.hazardReaders())
        EXPECT_EQ (reader.load(), nullptr);
}

TEST_F (SelkorEngineBlock, AStopInABlockFullOfControllersEndsEverySoundingNoteAndCountsOnlyTheOthersDropped)
{
    auto& output = SelkorEngineTestAccess::audioThread (engine).blockOutput;
    auto& table = SelkorEngineTestAccess::audioThread (engine).blockNoteStates;
    juce::MidiBuffer host;

    // 128 notes struck in one block, over eight channels, sounding on past it.
    for (int i = 0; i < 128; ++i)
    {
        // Gives notes 40 to 55 on each of channels 1 to 8, with the row one less than the channel.
        // A due time of 1 << 30 keeps them sounding, so their ends have to come from the stop.
        SelkorEngine::NoteEntry start;
        start.row = i / 16;
        start.channel = 1 + i / 16;
        start.note = 40 + i % 16;
        start.due = 1 << 30;
        engine.startNoteEntry (table, output.events(), start);
    }

    output.deliverTo (host);
    ASSERT_EQ (host.getNumEvents(), 128);

    // The next block's room fills with controllers; then the transport stops.
    host.clear();
    const auto droppedBefore = engine.blockOutput().droppedEvents();
    constexpr int beyondTheRoom = 50;

    // Fills the room to its last event and goes 50 beyond; those 50 are what the dropped count has
    // to show.
    for (int i = 0; i < SelkorEngine::maxBlockEvents + beyondTheRoom; ++i)
        engine.addBlockEvent (output.events(), juce::MidiMessage::controllerEvent (1 + i % 16, 7, i % 128), i % 512);

    // prepareStop is called directly, so the flag that a playing block would have left is set by
    // hand.
    SelkorEngineTestAccess::crossThread (engine).enginePlaying.store (true);
    engine.prepareStop();
    output.deliverTo (host);

    int noteOffs = 0;

    for (const auto metadata : host)
        noteOffs += metadata.getMessage().isNoteOff() ? 1 : 0;

    EXPECT_EQ (noteOffs, 128);
    EXPECT_EQ (engine.blockOutput().droppedEvents() - droppedBefore, beyondTheRoom);
    // The offs come on top of maxBlockEvents, so a stop has room for them that controllers cannot
    // use up. A note-off lost here would leave its note hanging at the receiver.
    EXPECT_EQ (host.getNumEvents(), SelkorEngine::maxBlockEvents + 128);
}

TEST_F (SelkorEngineBlock, EventsTheBlocksBufferHadNoRoomForAreDroppedAndReportedOnceByTheTick)
{
    auto& events = SelkorEngineTestAccess::audioThread (engine).blockOutput.events();

    for (int i = 0; i < SelkorEngine::maxBlockEvents + 2; ++i)
        engine.addBlockEvent (events, juce::MidiMessage::noteOff (1 + i % 16, i % 128, (juce::uint8) 0), i % 512);

    EXPECT_EQ (events.getNumEvents(), SelkorEngine::maxBlockEvents);
    EXPECT_EQ (engine.blockOutput().droppedEvents(), 2);

    selkor::test::ScopedLogCapture log;
    engine.onSnapshotTick();
    // The first tick reports the two drops; the second finds nothing new and has to stay silent,
    // which leaves one line in the log.
    engine.onSnapshotTick();

    int reports = 0;

    for (const auto& line : log.getLines())
    {
        if (line.contains ("dropped"))
        {
            ++reports;
            // The leading space keeps a count such as 12 from passing for 2.
            EXPECT_TRUE (line.contains (" 2 events")) << line;
        }
    }

    EXPECT_EQ (reports, 1);
}
