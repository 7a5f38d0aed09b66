/*
 * Exercises the transport: tempo and time signature with their undo steps, start and stop, the
 * reset of the playback markers, and the chord of held input notes shared between threads. play()
 * and stop() only leave a request; with sync type 0 takeMidiTransportRequest carries it out at the
 * next block, and with type 1 it goes to the host transport. The fixture replaces the undo
 * manager's clock and can scramble the markers, so a later check proves that a call really reset
 * them. Two cases run a second thread against the engine.
 */
#include "Support/EngineFixture.h"
#include "Support/SelkorEngineTestAccess.h"

#include <thread>

using namespace selkor::test;

namespace
{
    struct SelkorEngineTransport : EngineFixture
    {
        SelkorEngineTransport()
        {
            // Drops steps left from the setup, so undoLabels lists only what a test does. The
            // injected clock returns nowMs, which lets a test decide how far apart two edits are.
            engine.undoManager.clearUndoHistory();
            engine.undoManager.epochClock = [this] { return nowMs; };
        }

        juce::StringArray undoLabels() const
        {
            juce::StringArray labels;

            for (const auto& name : engine.undoManager.getUndoDescriptions())
                labels.add (parseTransactionName (name).label);

            return labels;
        }

        /** The time signature as the state, the transport and the user settings hold it. */
        juce::String signatureEverywhere()
        {
            const auto& root = engine.parameters.state;
            const auto transport = engine.hostTransport.timeSignature();
            // The settings file can be absent; the dash then makes the comparison fail instead of
            // reading through a null pointer.
            auto* file = engine.settings.getUserSettings();

            return root[selkor::ids::timeSigNumerator].toString() + "/" + root[selkor::ids::timeSigDenominator].toString()
                 + " " + juce::String (transport.numerator) + "/" + juce::String (transport.denominator)
                 + " " + (file != nullptr ? file->getValue ("settings/timeSig/numerator") + "/"
                                             + file->getValue ("settings/timeSig/denominator")
                                          : juce::String ("-"));
        }

        /** Every playback marker away from its stopped value. */
        void scrambleMarkers()
        {
            SelkorEngineTestAccess::clockMarkers (engine).stepInPattern = 5;
            SelkorEngineTestAccess::clockMarkers (engine).totalSteps = 40;
            SelkorEngineTestAccess::clockMarkers (engine).currentPass = 2;
            SelkorEngineTestAccess::clockMarkers (engine).passMarker = 7;
            SelkorEngineTestAccess::crossThread (engine).stepsViewDirty = false;
            SelkorEngineTestAccess::clockMarkers (engine).rhythmClockActive = SelkorEngineTestAccess::clockMarkers (engine).chordClockActive = true;
            SelkorEngineTestAccess::clockMarkers (engine).rhythmGlobalStep = SelkorEngineTestAccess::clockMarkers (engine).chordGlobalStep = 33;
            SelkorEngineTestAccess::audioThread (engine).lastMelodicStepScheduled = SelkorEngineTestAccess::audioThread (engine).lastChordStepScheduled = 12;
            SelkorEngineTestAccess::audioThread (engine).lastRhythmStepScheduled.fill (9);
            SelkorEngineTestAccess::audioThread (engine).stepGuards.fill ({ true, 4 });
            SelkorEngineTestAccess::audioThread (engine).chordStepFlags.fill (true);
            SelkorEngineTestAccess::crossThread (engine).chordInputHeld = SelkorEngineTestAccess::crossThread (engine).chordInputChanged = true;
            SelkorEngineTestAccess::crossThread (engine).chordInputLevel = 3;

            // The casts give the braced list one element type, which the loop needs to deduce it.
            for (Sequencer* s : { (Sequencer*) &engine.melodicSequencer, (Sequencer*) &engine.rhythmSequencer,
                                  (Sequencer*) &engine.chordSequencer })
            {
                s->currentStep = 3;
                s->anchorTime = 1000;
                s->loopCount = 2;
            }
        }

        // The pass marker is a parameter because starting and stopping leave -1 while
        // prepareToPlay leaves -99. Without scrambleMarkers before the call under test, markers
        // that were stopped already would pass.
        void expectStoppedMarkers (int expectedPassMarker)
        {
            EXPECT_EQ (engine.stepInPattern().load(), -1);
            EXPECT_EQ (engine.totalSteps().load(), -1);
            EXPECT_EQ (engine.currentPass().load(), -1);
            EXPECT_EQ (engine.passMarker().load(), expectedPassMarker);
            EXPECT_TRUE (engine.stepsViewDirty().load());
            EXPECT_FALSE (engine.rhythmClockActive() || engine.chordClockActive());
            EXPECT_EQ (engine.rhythmGlobalStep().load(), -1);
            EXPECT_EQ (engine.chordGlobalStep().load(), -1);
            // The melodic and chord parts mark nothing scheduled with the lowest 64-bit value, the
            // rhythm voices with -1.
            EXPECT_EQ (engine.lastMelodicStepScheduled(), std::numeric_limits<std::int64_t>::min());
            EXPECT_EQ (engine.lastChordStepScheduled(), std::numeric_limits<std::int64_t>::min());

            for (auto step : engine.lastRhythmStepScheduled())
                EXPECT_EQ (step, -1);

            for (auto flag : engine.chordStepFlags())
                EXPECT_FALSE (flag);

            for (Sequencer* s : { (Sequencer*) &engine.melodicSequencer, (Sequencer*) &engine.rhythmSequencer,
                                  (Sequencer*) &engine.chordSequencer })
            {
                EXPECT_EQ (s->currentStep, -1);
                EXPECT_EQ (s->anchorTime, -1);
            }
        }

        std::int64_t nowMs = 1'000'000;
    };
}

TEST_F (SelkorEngineTransport, FastTempoChangesMakeOneStepLabelledWithTheLast)
{
    // The changes lie 150 ms apart on the injected clock and merge into one step. Its label
    // follows the last tempo, but undo returns to 110, the value before the first change.
    for (auto [at, bpm] : { std::pair { 0, 118.0 }, std::pair { 150, 119.25 }, std::pair { 300, 120.5 } })
    {
        nowMs = 1'000'000 + at;
        engine.setTempo (bpm);
    }

    EXPECT_EQ (undoLabels(), juce::StringArray ("120.5"));
    EXPECT_DOUBLE_EQ (engine.getBpm(), 120.5);
    EXPECT_DOUBLE_EQ (engine.hostTransport.getPendingTempo(), 120.5);

    engine.undo();
    EXPECT_DOUBLE_EQ (engine.getBpm(), 110.0);
}

TEST_F (SelkorEngineTransport, AHostTempoWaitsForTheTickWhileASnapshotIsPinned)
{
    engine.buildSnapshot (false);
    engine.pinSnapshot();
    ASSERT_NE (engine.pinnedSnapshot(), nullptr);

    engine.setHostTempo (131.0);
    engine.unpinSnapshot();

    // The tempo set under the pin is only parked: releasing the pin does not apply it, and getBpm
    // stays at 110.
    EXPECT_DOUBLE_EQ (engine.pendingTempo().load(), 131.0);
    EXPECT_DOUBLE_EQ (engine.getBpm(), 110.0);

    // With no pin held the tempo goes at once into the state and on to the host transport.
    engine.setHostTempo (97.0);
    EXPECT_DOUBLE_EQ (engine.getBpm(), 97.0);
    EXPECT_DOUBLE_EQ ((double) engine.parameters.state[selkor::ids::bpm], 97.0);
    EXPECT_DOUBLE_EQ (engine.hostTransport.getPendingTempo(), 97.0);
    EXPECT_FALSE (engine.undoManager.canUndo()) << "a host tempo is no undo step";
}

TEST_F (SelkorEngineTransport, TheTimeSignatureIsOneUndoStepAcrossStateTransportAndSettings)
{
    const auto revision = engine.undoManager.editRevision.load();

    // 4/4 is already in force and a zero in either place is no signature, so none of the three may
    // open a transaction or move the edit revision.
    for (auto [n, d] : { std::pair { 4, 4 }, std::pair { 0, 4 }, std::pair { 3, 0 } })
        engine.setStandaloneTimeSignature (n, d);

    EXPECT_EQ (engine.undoManager.editRevision.load(), revision) << "nothing opened";
    EXPECT_FALSE (engine.undoManager.canUndo());

    engine.setStandaloneTimeSignature (7, 8);
    EXPECT_EQ (undoLabels(), juce::StringArray ("7/8"));
    EXPECT_EQ (signatureEverywhere(), "7/8 7/8 7/8");
    EXPECT_EQ (engine.internalTransport.timeSigNumerator, 7);

    // One undo has to take back all three copies together; a copy left at 7/8 would show in the
    // string.
    engine.undo();
    EXPECT_EQ (signatureEverywhere(), "4/4 4/4 4/4");

    engine.redo();
    EXPECT_EQ (signatureEverywhere(), "7/8 7/8 7/8");
}

TEST_F (SelkorEngineTransport, PlayAndStopFollowTheSyncType)
{
    bind (engine.cachedValues().syncType, 0);
    engine.play();
    EXPECT_TRUE (engine.internalTransport.runRequested.load());
    EXPECT_TRUE (engine.internalTransport.rewindRequested.load());
    EXPECT_FALSE (engine.enginePlaying().load()) << "only the next block starts the clocks";
    engine.takeMidiTransportRequest();
    EXPECT_TRUE (engine.enginePlaying().load());
    EXPECT_TRUE (engine.transportStarted().load());

    engine.stop();
    EXPECT_FALSE (engine.internalTransport.runRequested.load());
    EXPECT_TRUE (engine.internalTransport.rewindRequested.load()) << "stop leaves the rewind request";
    engine.takeMidiTransportRequest();
    EXPECT_FALSE (engine.enginePlaying().load());

    // With type 1 the host transport receives the request. The take calls consume it, so each is
    // read right after the call that made it.
    bind (engine.cachedValues().syncType, 1);
    engine.play();
    EXPECT_TRUE (engine.hostTransport.takeStartRequest());
    engine.stop();
    EXPECT_TRUE (engine.hostTransport.takeStopRequest());

    bind (engine.cachedValues().syncType, 2);
    // Lowered by hand, because an earlier start or stop may have left it raised and the last check
    // would blame type 2.
    engine.internalTransport.rewindRequested = false;
    engine.play();
    engine.stop();
    EXPECT_FALSE (engine.hostTransport.takeStartRequest() || engine.hostTransport.takeStopRequest()
                  || engine.internalTransport.rewindRequested.load());
}

TEST_F (SelkorEngineTransport, ToggleActsOnlyInTheStandaloneOnItsOwnOrASharedClock)
{
    bind (engine.cachedValues().syncType, 0);
    engine.togglePlay();
    EXPECT_FALSE (engine.internalTransport.runRequested.load()) << "a plug-in follows its host";

    auto standalone = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto& own = standalone->getEngine();
    SelkorEngineTestAccess::messageThread (own).snapshotTimer.stopTimer();

    // Type 2 has to come first: the toggle under type 0 raises runRequested, and after that a
    // false could no longer be expected.
    bind (own.cachedValues().syncType, 2);
    own.togglePlay();
    EXPECT_FALSE (own.internalTransport.runRequested.load() || own.hostTransport.takeStartRequest());

    bind (own.cachedValues().syncType, 0);
    own.togglePlay();
    EXPECT_TRUE (own.internalTransport.runRequested.load());

    bind (own.cachedValues().syncType, 1);
    own.togglePlay();
    EXPECT_TRUE (own.hostTransport.takeStartRequest());
}

TEST_F (SelkorEngineTransport, StartStopAndPreparationLeaveEveryMarkerStopped)
{
    scrambleMarkers();
    // Raised before both calls, since a start clears it and a stop must leave it.
    SelkorEngineTestAccess::midiInputState (engine).remoteSwitch = true;
    engine.preparePlay();
    expectStoppedMarkers (-1);
    EXPECT_TRUE (engine.enginePlaying().load());
    EXPECT_TRUE (engine.chordInputHeld().load()) << "a start keeps the held chord";
    EXPECT_FALSE (engine.remoteSwitch().load());

    for (const auto& guard : engine.stepGuards())
        EXPECT_TRUE (! guard.fired && guard.step == -1);

    // The start has left the markers stopped, so they are scrambled again; otherwise the stop
    // would pass without doing anything.
    scrambleMarkers();
    SelkorEngineTestAccess::midiInputState (engine).remoteSwitch = true;
    // Set to false so the check below shows that the stop does not raise it.
    SelkorEngineTestAccess::crossThread (engine).transportStarted = false;
    engine.prepareStop();
    expectStoppedMarkers (-1);
    EXPECT_FALSE (engine.enginePlaying().load());
    EXPECT_FALSE (engine.chordInputHeld() || engine.chordInputChanged());
    EXPECT_EQ (engine.chordInputLevel().load(), 0);
    EXPECT_TRUE (engine.remoteSwitch().load()) << "a stop leaves the control surface switch";
    EXPECT_FALSE (engine.transportStarted().load());
    EXPECT_TRUE (engine.transportRefreshRequested().load());

    // Every stopped block of a plug-in repeats it.
    engine.prepareStop();
    expectStoppedMarkers (-1);

    scrambleMarkers();
    engine.prepareToPlay (48000.0, 512);
    expectStoppedMarkers (-99);
    EXPECT_DOUBLE_EQ (engine.internalTransport.sampleRate, 48000.0);
    EXPECT_DOUBLE_EQ (engine.internalTransport.secondsPerSample, 1.0 / 48000.0);
}

TEST_F (SelkorEngineTransport, HeldInputPublishesOnlyChangesAndReportsTheLatch)
{
    const std::int32_t chord[] = { 60, 64, 67 };

    EXPECT_TRUE (engine.publishHeldInput (chord, 3, true));
    const auto sequence = engine.heldInput().sequence.load();
    // The result is true again although nothing is written: it reports the latch and not whether
    // the chord changed.
    EXPECT_TRUE (engine.publishHeldInput (chord, 3, true));
    EXPECT_EQ (engine.heldInput().sequence.load(), sequence) << "the same chord is not written again";

    const auto read = engine.readHeldInput();
    EXPECT_EQ (read.count, 3);
    EXPECT_EQ (read.notes[2], 67);
    EXPECT_TRUE (read.latched);

    EXPECT_FALSE (engine.publishHeldInput (chord, 0, true)) << "nothing held latches nothing";
    EXPECT_FALSE (engine.publishHeldInput (chord, 2, false));
    EXPECT_EQ (engine.readHeldInput().count, 2);

    // A writer that never finishes leaves the counter odd: readers give up with an empty chord.
    SelkorEngineTestAccess::midiInputState (engine).heldInput.sequence.fetch_add (1);
    const auto stuck = engine.readHeldInput();
    EXPECT_EQ (stuck.count, 0);
    EXPECT_FALSE (stuck.latched);
}

TEST_F (SelkorEngineTransport, HeldInputCountsAreClamped)
{
    const std::int32_t notes[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    engine.publishHeldInput (notes, 10, false);
    EXPECT_EQ (engine.readHeldInput().count, 8);

    // This count bypasses publishHeldInput, so the reader must apply the limit of eight itself.
    SelkorEngineTestAccess::midiInputState (engine).heldInput.count = 99;   // whatever a racing writer left
    EXPECT_EQ (engine.readHeldInput().count, 8);
}

TEST (SelkorEngineTransportConcurrency, AReaderNeverSeesAMixtureOfTwoChords)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    auto& engine = processor->getEngine();
    SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();

    // The chords differ at every position, so one note from the wrong chord is enough to be
    // counted.
    const std::int32_t first[] = { 60, 64, 67, 71 };
    const std::int32_t second[] = { 61, 65, 68, 72 };
    engine.publishHeldInput (first, 4, false);

    std::atomic<bool> done { false };
    std::thread writer ([&]
    {
        // Even rounds write the second chord because the first is already published. Alternating
        // matters: an unchanged chord is not written again and would give the reader nothing to
        // collide with.
        for (int i = 0; ! done.load(); ++i)
            engine.publishHeldInput (i % 2 == 0 ? second : first, 4, false);
    });

    int mixtures = 0, empties = 0;

    for (int i = 0; i < 1'000'000; ++i)
    {
        const auto read = engine.readHeldInput();

        // The reader may give up while a write is under way and return an empty chord. That is
        // allowed, but the last check wants at least one real read.
        if (read.count == 0)
        {
            ++empties;
            continue;
        }

        // The first note decides which chord the rest must match: 60, 65, 68, 72 would count as
        // three mixtures.
        const auto* expected = read.notes[0] == first[0] ? first : second;

        for (int n = 0; n < 4; ++n)
            mixtures += read.notes[(size_t) n] != expected[n] ? 1 : 0;
    }

    // Must come before join, as the writer loops until it sees the flag.
    done = true;
    writer.join();

    EXPECT_EQ (mixtures, 0);
    EXPECT_LT (empties, 1'000'000);
}

TEST_F (SelkorEngineTransport, AStartAndAStopBeforeTheNextBlockLeaveTheEngineStopped)
{
    bind (engine.cachedValues().syncType, 0);
    engine.play();
    engine.stop();
    engine.takeMidiTransportRequest();
    EXPECT_FALSE (engine.enginePlaying().load());

    // A request made while no block runs waits for the first one.
    engine.play();
    EXPECT_FALSE (engine.enginePlaying().load());
    engine.takeMidiTransportRequest();
    EXPECT_TRUE (engine.enginePlaying().load());
    engine.takeMidiTransportRequest();
    EXPECT_TRUE (engine.enginePlaying().load()) << "a request is carried out once";
}

TEST_F (SelkorEngineTransport, OnlyTheNextBlockResetsTheClocksAndTheRememberedPasses)
{
    bind (engine.cachedValues().syncType, 0);

    // The start comes first, so the stop in the second round meets a running engine.
    for (const auto start : { true, false })
    {
        SCOPED_TRACE (start);
        SelkorEngineTestAccess::clockMarkers (engine).stepInPattern.store (5);
        SelkorEngineTestAccess::crossThread (engine).voiceConditions[4].rememberedPass.store (3);

        if (start)
            engine.play();
        else
            engine.stop();

        // Still the old values: play and stop leave the clocks to the block, so the thread that
        // calls them does not write what the audio thread uses.
        EXPECT_EQ (engine.stepInPattern().load(), 5);
        EXPECT_EQ (engine.voiceConditions()[4].rememberedPass.load(), 3);

        engine.takeMidiTransportRequest();
        EXPECT_EQ (engine.stepInPattern().load(), -1);
        EXPECT_EQ (engine.voiceConditions()[4].rememberedPass.load(), start ? -1 : 3) << "a stop keeps the passes";
    }
}

TEST (SelkorEngineTransportConcurrency, StartAndStopFromTheMessageThreadReachTheAudioThreadAsOneRequest)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_Standalone);
    auto& engine = processor->getEngine();
    SelkorEngineTestAccess::messageThread (engine).snapshotTimer.stopTimer();
    // The engine is prepared directly, so the processor has to be told its rate and block size
    // here.
    processor->setRateAndBufferSizeDetails (48000.0, 64);
    engine.prepareToPlay (48000.0, 64);

    // Holds the sync type in a small tree of its own with the value 0, the internal clock. The
    // snapshot is built after the binding so that it carries the same value.
    juce::ValueTree node ("scratch");
    node.setProperty (selkor::ids::value, 0, nullptr);
    SelkorEngineTestAccess::crossThread (engine).cachedValues.syncType.referTo (node, selkor::ids::value, nullptr);
    engine.buildSnapshot (false);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;

        while (! done.load())
        {
            buffer.clear();
            midi.clear();
            engine.processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    // Starts on even and stops on odd rounds, so round 1999, the last, is a stop.
    for (int i = 0; i < 2000; ++i)
    {
        if (i % 2 == 0)
            engine.play();
        else
            engine.stop();
    }

    // The last request was a stop: the next block carries it out.
    const auto seen = blocks.load();

    // Two blocks, because one may be running when the counter is read and may have passed the
    // request already. If seen is 10, block 11 may be that one, but block 12 began after the stop.
    while (blocks.load() < seen + 2)
        std::this_thread::yield();

    done.store (true);
    audio.join();

    EXPECT_FALSE (engine.enginePlaying().load());
    EXPECT_EQ (engine.stepInPattern().load(), -1);
}
