/*
 * Checks how an engine turns incoming MIDI into tempo, transport state, macro values and lane
 * settings. A message enters on the input side, which either sets shared flags itself or posts a
 * command; a snapshot tick then runs the posted commands, and the next block takes a start or stop
 * of the clock. The fixture plays these roles by hand, so a test decides when each hand-over
 * happens and can look at the state in between. Two tests run the input side on a thread of its
 * own against the message thread.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/ChordPattern.h"
#include "Support/EngineStateFixture.h"
#include "Support/LogCapture.h"
#include "Utility/ThreadRandom.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <set>
#include <thread>

namespace
{
    namespace ids = selkor::ids;
    using Source = SelkorEngine::MidiInputSource;

    /** A bound instance whose tick runs only when the test says, with an injected clock. */
    class SelkorEngineMidiInput : public selkor::test::EngineStateFixture
    {
    protected:
        SelkorEngineMidiInput()
        {
            bindWithoutTimer();
            // The lambda reads nowMs at each call, so a change of that field is at once the
            // engine's new time.
            SelkorEngineTestAccess::configuration (engine).highResolutionClock = [this] { return nowMs; };
        }

        // Moving a macro saves it to the shared settings, which the next instance in this process
        // would load: leave none behind.
        ~SelkorEngineMidiInput() override
        {
            // The engine goes first: its clock reads nowMs of this object, and an instance still
            // alive could write the file again after the removal.
            processor.reset();
            selkor::test::SharedSettingsFile::remove();
        }

        // Macros are numbered from 1 here, as in the node names, while the engine's own calls
        // count from 0: aim (1, ...) sets what triggerMacroTarget (0) fires. The null undo manager
        // keeps the change out of the undo history.
        void aim (int macroNumber, const juce::String& target)
        {
            engine.parameterNode ("MACRO:" + juce::String (macroNumber)).setProperty (ids::target, target, nullptr);
        }

        /** One controller move on a control input, then the tick that runs what it posted. */
        void move (int channel, int controller, int value)
        {
            // The channel picks the macro strip, so channel 3 moves macro 3. Without the tick the
            // command would stay in the queue and the macro would keep its old value.
            engine.handleMidiInput (Source::control1, juce::MidiMessage::controllerEvent (channel, controller, value));
            engine.onSnapshotTick();
        }

        void clock (const juce::MidiMessage& message) { engine.handleMidiInput (Source::clock, message); }

        /** What the next block does first with a start or stop from the clock input. */
        void nextBlockTakesTheTransport() { engine.takeMidiTransportRequest(); }

        // Time moves before each tick is sent, so the first one lies a full interval after the
        // last tick of an earlier call, and consecutive calls join without a gap.
        void ticksEvery (double intervalMs, int count)
        {
            for (int i = 0; i < count; ++i)
            {
                nowMs += intervalMs;
                clock (juce::MidiMessage::midiClock());
            }
        }

        float macroValue (int macroNumber) { return engine.cachedValues().macros[(size_t) macroNumber - 1].value.get(); }
        int laneSetting (int lane, int setting) { return engine.getLaneSettings (lane)->values[(size_t) setting].get(); }

        // Takes the commands out without running them and returns how many there were. A call
        // therefore also clears the queue: the moves it counted no longer reach a macro.
        int pendingCommands()
        {
            return SelkorEngineTestAccess::crossThread (engine).commandQueue.drain ([] (const EngineCommand&) {});
        }

        /** Whether every note was asked to end: on the message thread, where these run, the
            release happens at once and cuts the demo sound; elsewhere the next block does it. */
        bool releaseWasAsked()
        {
            // Both flags are read and cleared on every call. If requested were tested first, the
            // || would skip the second exchange and leave a stale flag for the next check.
            const auto requested = SelkorEngineTestAccess::crossThread (engine).releaseAllRequested.exchange (false);
            return SelkorEngineTestAccess::crossThread (engine).notesCut.exchange (false) || requested;
        }

        double nowMs = 1000.0;
    };

    // A MIDI clock sends 24 ticks to a quarter note, which lasts 500 ms at 120 BPM: 500 / 24 =
    // 1000 / 48, about 20.83 ms.
    constexpr double tickAt120Ms = 1000.0 / 48.0;
}

//==============================================================================
TEST_F (SelkorEngineMidiInput, ClockTicksMeasureTheTempoOverAQuarterNote)
{
    clock (juce::MidiMessage::midiStart());
    EXPECT_TRUE (releaseWasAsked());
    EXPECT_FALSE (engine.enginePlaying().load()) << "the step clocks are the audio thread's: the next block starts them";
    nextBlockTakesTheTransport();
    EXPECT_TRUE (engine.enginePlaying().load());
    // -1 means that no tick has come since the start; the first one makes it 0.
    EXPECT_EQ (engine.midiClock.tickCount, -1);

    const auto tempoBefore = engine.midiClock.tempoBpm.load();
    ticksEvery (tickAt120Ms, 24);   // the first tick starts the measurement, 23 more pass
    EXPECT_EQ (engine.midiClock.tickCount, 23);
    EXPECT_DOUBLE_EQ (engine.midiClock.tempoBpm, tempoBefore);

    // The 25th tick closes 24 intervals, 24 * 20.83 = 500 ms, and 60000 / 500 gives 120 BPM.
    ticksEvery (tickAt120Ms, 1);
    EXPECT_NEAR (engine.midiClock.tempoBpm, 120.0, 1.0e-9);

    // Five times the interval is a new tempo, not jitter: the interval is replaced.
    const auto slowTick = 5.0 * engine.midiClock.tickIntervalMs.load();
    ticksEvery (slowTick, 1);
    EXPECT_DOUBLE_EQ (engine.midiClock.tickIntervalMs, slowTick);

    // A tick inside the window is smoothed.
    ticksEvery (slowTick * 2.0, 1);
    // Twice the current interval still counts as jitter. The new tick weighs 15 %, so the interval
    // becomes 0.85 + 0.15 * 2 = 1.15 times slowTick instead of doubling.
    EXPECT_DOUBLE_EQ (engine.midiClock.tickIntervalMs, 0.85 * slowTick + 0.15 * slowTick * 2.0);
}

TEST_F (SelkorEngineMidiInput, StopReleasesNotesWhenNotPlayingAndStopsTheTransportWhenPlaying)
{
    clock (juce::MidiMessage::midiStop());
    // The check also clears the flags, so this release can't be mistaken for one asked for by the
    // continue below.
    EXPECT_TRUE (releaseWasAsked());
    EXPECT_FALSE (engine.midiClock.running);

    clock (juce::MidiMessage::midiContinue());
    // Unlike a start, a continue sets the playing flag at once, with no block in between.
    EXPECT_TRUE (engine.enginePlaying().load());
    EXPECT_TRUE (engine.midiClock.running);
    EXPECT_FALSE (engine.releaseAllRequested().load());

    clock (juce::MidiMessage::midiStop());
    // The flag stays set until a block takes the request. Stopping a playing transport leaves the
    // release flag down, where the idle stop above did ask for a release.
    EXPECT_TRUE (engine.enginePlaying().load());
    nextBlockTakesTheTransport();
    EXPECT_FALSE (engine.enginePlaying().load());
    EXPECT_FALSE (engine.releaseAllRequested().load());

    // A stop before the block that would have started leaves the transport stopped.
    clock (juce::MidiMessage::midiStart());
    clock (juce::MidiMessage::midiStop());
    nextBlockTakesTheTransport();
    EXPECT_FALSE (engine.enginePlaying().load());
    EXPECT_FALSE (engine.midiClock.running);
}

TEST_F (SelkorEngineMidiInput, SyncTypeOneIgnoresTheClockInput)
{
    root.setProperty (ids::syncType, 1, nullptr);
    // No tick runs in this test, so the snapshot that carries the new sync type is built by hand
    // before the first message.
    engine.buildSnapshot (false);

    clock (juce::MidiMessage::midiStart());
    ticksEvery (tickAt120Ms, 3);

    EXPECT_FALSE (engine.enginePlaying().load());
    EXPECT_FALSE (engine.midiClock.running);
    EXPECT_EQ (engine.midiClock.tickCount, -1);
}

//==============================================================================
TEST_F (SelkorEngineMidiInput, ControllerPairsMoveTheMacroAsOneFourteenBitValue)
{
    aim (3, "OCTAVE:THRESHOLD");

    struct Step { int controller, value; float expected; };

    // Controller 1 carries the upper seven bits and 33 the lower seven, and the macro gets (upper
    // * 128 + lower - 8191) / 8191.5. The steps must stay in order, because each reuses the other
    // half as an earlier step left it: 64 gives 8192, then 33 = 10 makes it 8202, or 11 / 8191.5 =
    // 0.0013. Setting 33 back to 0 is what lets the fourth step reach the lowest value, -0.99994.
    for (auto step : { Step { 1, 64, (64 * 128 - 8191) / 8191.5f },
                       Step { 33, 10, (64 * 128 + 10 - 8191) / 8191.5f },
                       Step { 33, 0, (64 * 128 - 8191) / 8191.5f },
                       Step { 1, 0, -8191 / 8191.5f },
                       Step { 1, 127, (127 * 128 - 8191) / 8191.5f },
                       Step { 33, 127, 8192 / 8191.5f } })
    {
        SCOPED_TRACE (juce::String (step.controller) + " = " + juce::String (step.value));
        move (3, step.controller, step.value);
        EXPECT_FLOAT_EQ (macroValue (3), step.expected);
    }

    // 16383 - 8191 = 8192 is more than the divisor, so the top of the range lies just above 1 and
    // isn't clamped.
    EXPECT_NEAR (macroValue (3), 1.00006f, 1.0e-5f);
}

TEST_F (SelkorEngineMidiInput, BipolarValuesRoundHalvesToEvenWithinAHundred)
{
    // 63 is the centre. The steps around it are uneven, -3 below and 2 above, yet both ends land
    // on a full 100.
    for (auto [value, expected] : { std::pair { 0, -100 }, { 62, -3 }, { 63, 0 }, { 64, 2 }, { 127, 100 } })
        EXPECT_EQ (SelkorEngine::bipolarControllerValue (value), expected) << value;
}

TEST_F (SelkorEngineMidiInput, LaneControllersSetTheTargetLaneAndTheShiftsSwapTheirRoles)
{
    // Positions in the lane's values array, as laneSetting reads them; the order has to match the
    // engine's.
    enum { iterations = 0, repeats, impact, threshold, pulses, rotation };
    aim (2, "OCTAVE:THRESHOLD");

    struct Case { int controller, value, setting, expected; };

    // The rows build on each other and can't be reordered. Unshifted, controllers 2 and 3 store
    // the value plus one (3 gives 4), 4 and 7 store it as it is, and 6 and 8 use a bipolar scale,
    // where 0 gives -100 and 127 gives 100. A shift sent with 64 holds for the rows after it, and
    // its own row expects the number an earlier row left: pulses 40, repeats 6. The last row aims
    // at iterations, since 3 now acts as 2, but 16 is refused and the 4 of the first row remains.
    for (auto c : { Case { 2, 3, iterations, 4 },
                     Case { 3, 5, repeats, 6 },
                     Case { 4, 9, impact, 9 },
                     Case { 6, 0, threshold, -100 },
                     Case { 7, 40, pulses, 40 },
                     Case { 8, 127, rotation, 100 },
                     Case { 9, 64, pulses, 40 },        // the shift itself changes nothing
                     Case { 8, 20, pulses, 20 },        // shifted: 8 acts as 7
                     Case { 7, 70, rotation, 11 },      // and 7 as 8
                     Case { 10, 64, repeats, 6 },
                     Case { 2, 4, repeats, 5 },         // shifted: 2 acts as 3
                     Case { 3, 16, iterations, 4 } })   // above 15: ignored
    {
        SCOPED_TRACE (juce::String (c.controller) + " = " + juce::String (c.value));
        move (2, c.controller, c.value);
        EXPECT_EQ (laneSetting (octaveLane, c.setting), c.expected);
    }
}

TEST_F (SelkorEngineMidiInput, MessagesOutsideTheRangesRepeatsAndStripsWithoutTargetDoNothing)
{
    // Channels run from 1 to 16, controllers and values from 0 to 127; each call breaks one of
    // these limits. The -1 still in the table, whose rows are channel - 1, shows that the refused
    // 128 wasn't stored either.
    engine.handleControlChange (17, 1, 5);
    engine.handleControlChange (3, 1, 128);
    engine.handleControlChange (3, 128, 5);
    EXPECT_EQ (pendingCommands(), 0);
    EXPECT_EQ (engine.remoteControllerValues()[2][1], -1);

    engine.handleControlChange (3, 1, 5);
    // Equals the value already stored for this controller, so it posts nothing.
    engine.handleControlChange (3, 1, 5);
    EXPECT_EQ (pendingCommands(), 1);

    aim (4, {});
    // Read after aim, so only what the moves do counts. An empty target names no lane, which
    // leaves the lane controllers nothing to edit.
    const auto revision = engine.undoManager.editRevision.load();

    for (auto controller : { 2, 3, 4, 6, 7, 8, 9, 10 })
        move (4, controller, 9);

    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);
}

TEST_F (SelkorEngineMidiInput, TheSustainPedalAndTheRemoteSwitchAreTakenOnTheInputThread)
{
    // No tick runs here: the pedal flag changes within the call itself, on at 100 and off at 10.
    engine.handleControlChange (1, 64, 100);
    EXPECT_TRUE (engine.sustainHeld().load());
    engine.handleControlChange (1, 64, 10);
    EXPECT_FALSE (engine.sustainHeld().load());

    engine.handleControlChange (5, 11, 64);
    EXPECT_TRUE (engine.remoteSwitch().load());
    // None of the three calls above left a command, so these flags don't wait for the message
    // thread.
    EXPECT_EQ (pendingCommands(), 0);
}

namespace
{
    // Adds nothing to the fixture; the separate suite name lets a test filter pick these tests.
    struct SelkorEngineMidiInputRobustness : SelkorEngineMidiInput {};
}

TEST_F (SelkorEngineMidiInputRobustness, ADevicesDataBytesOf0x80OrAboveChangeNothing)
{
    // 42 is none of the values sent below, nor what is left of them with the top bit masked off
    // (5, 127, 0, 64), so a stored byte of either kind would show.
    for (auto& row : SelkorEngineTestAccess::midiInputState (engine).remoteControllerValues)
        for (auto& value : row)
            value.store (42);

    const auto before = engine.remoteControllerValues();

    // A knob beyond 127, the sustain pedal, a macro pair and the remote switch with values beyond 127.
    for (auto status : { 0xb0, 0xbf })
    {
        // Status 0xb0 and 0xbf are controller messages on channels 1 and 16, the two ends of the
        // table. In the first and last pair the byte above 127 is the controller number, which
        // serves as an index.
        for (auto bytes : { std::array<int, 2> { 0x81, 5 }, { 64, 0xff }, { 1, 0x80 }, { 11, 0xc0 }, { 0xfb, 0 } })
        {
            SCOPED_TRACE (juce::String::toHexString (status) + " " + juce::String::toHexString (bytes[0]) + " "
                          + juce::String::toHexString (bytes[1]));
            // The raw constructor keeps the bytes as given, while controllerEvent would mask them
            // to seven bits and hide the case.
            engine.handleMidiInput (Source::control1, juce::MidiMessage (status, bytes[0], bytes[1]));
            EXPECT_EQ (pendingCommands(), 0);
        }
    }

    EXPECT_EQ (engine.remoteControllerValues(), before);
    EXPECT_FALSE (engine.sustainHeld().load());
    EXPECT_FALSE (engine.remoteSwitch().load());
}

TEST_F (SelkorEngineMidiInput, ATransactionOpensAtTheFirstMoveOfAnotherStripOnly)
{
    aim (3, "OCTAVE:THRESHOLD");
    aim (5, "KEY:THRESHOLD");
    const auto revision = engine.undoManager.editRevision.load();

    for (int value = 10; value < 15; ++value)
        move (3, 1, value);

    // Five moves of one strip raise the revision only once, so they form a single transaction.
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision + 1);

    move (5, 1, 10);
    move (5, 33, 10);
    // The lower half of the pair belongs to the transaction macro 5 has just opened: of its two
    // moves only the first raises the revision.
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision + 2);
    EXPECT_EQ (engine.undoManager.lastActionId, "melodic-generate-lane");
    // Counted from 0, so macro 5 is 4.
    EXPECT_EQ (engine.lastControlSurfaceMacro().load(), 4);
}

//==============================================================================
TEST_F (SelkorEngineMidiInput, TargetsNameARhythmRowOrTheLaneOfAParameterPrefix)
{
    struct Case { const char* target; int lane; bool baseline; };

    // A rhythm target is coded as 0x10000 + row * 16 + column, with the row counted from 0: L3
    // with accent is 0x10000 + 2 * 16 + 1 = 65569. L21 is the last row. What follows accent is
    // ignored and its letter case doesn't matter, whereas the OCTAVE prefix must be in capitals
    // and followed by a colon.
    for (auto c : { Case { "RHYTHM:L3:accent", 0x10000 + 2 * 16 + 1, false },
                     Case { "RHYTHM:L3:ACCENT:THRESHOLD", 0x10000 + 2 * 16 + 1, false },
                     Case { "RHYTHM:L21:humanize", 0x10000 + 20 * 16 + 3, false },
                     Case { "RHYTHM:L22:accent", -1, false },
                     Case { "RHYTHM:L3:swing", -1, false },
                     Case { "OCTAVE:THRESHOLD", octaveLane, false },
                     Case { "AUTOMAT3:BASELINE", firstAutomationLane + 2, true },
                     Case { "octave:THRESHOLD", -1, false },
                     Case { "NOPE:X", -1, false },
                     Case { "OCTAVE", -1, false },
                     Case { "", -1, false } })
    {
        SCOPED_TRACE (c.target);
        aim (1, c.target);
        EXPECT_EQ (engine.macroTargetLane (0), c.lane);
        EXPECT_EQ (engine.isBaselineTarget (0), c.baseline);
    }
}

TEST_F (SelkorEngineMidiInput, TheChordGenerateTargetRollsWithAFreshSeedEveryTime)
{
    // Gives the roll a pattern of four steps; the ASSERT ends the test if they aren't there.
    engine.generateChords (engine.chordGenre(), 5, 4, 0, 0);
    ASSERT_EQ (engine.chordStepCount(), 4);

    // A seed of 0 or below would replay the stored one instead of rolling anew.
    aim (1, "chord:gen");
    // With a fixed seed the sixteen draws are the same in every run, so the check that all differ
    // can't fail by mere chance.
    selkor::seedThreadRandom (3);
    std::set<juce::int64> seeds;

    for (int i = 0; i < 16; ++i)
    {
        engine.triggerMacroTarget (0);
        const auto seed = (juce::int64) getChordPattern (root)[ids::genSeed];

        EXPECT_GE (seed, 1);
        // 1073741824 is 2^30, so a seed lies between 1 and 2^30 - 1.
        EXPECT_LT (seed, 1073741824);
        seeds.insert (seed);
    }

    // A set keeps one copy of equal seeds, so 16 entries mean that no draw was repeated.
    EXPECT_EQ (seeds.size(), 16u);
}

TEST_F (SelkorEngineMidiInput, TriggersRollChordLanesRefillAutomationLanesAndLeaveFixedBaselinesAlone)
{
    selkor::test::ScopedLogCapture log;
    aim (1, "chord:bright");
    engine.triggerMacroTarget (0);
    EXPECT_EQ (engine.undoManager.lastActionId, "chord-deviation-roll");
    const auto seed = (juce::int64) getChordDeviationLane (root, "bright")[ids::seed];
    EXPECT_GE (seed, 1) << "the roll drew the bright lane a seed";
    EXPECT_LT (seed, 1073741824);

    // Taken after the chord roll, so only the baseline trigger that follows could raise it.
    const auto revision = engine.undoManager.editRevision.load();
    aim (1, "OCTAVE:BASELINE");
    engine.triggerMacroTarget (0);
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);

    // The refill writes one value per melodic step, so these four steps give the four children
    // expected below.
    appendMelodicSteps (4);
    engine.connectValues();
    aim (1, "AUTOMAT3:BASELINE");
    engine.triggerMacroTarget (0);
    EXPECT_EQ (engine.undoManager.lastActionId, "automation-generate-midi");

    // This call makes the lane if there is none, so only the count and the filled values prove
    // that the trigger wrote it.
    const auto lane = getOrCreateAutomationLane (root, "automat3", nullptr);
    ASSERT_EQ (lane.getNumChildren(), 4);

    for (const auto& step : lane)
        EXPECT_TRUE (step[ids::value].toString().isNotEmpty());
}

TEST_F (SelkorEngineMidiInput, TheTriggerControllerReachesARhythmVoiceThroughTheQueue)
{
    selkor::test::ScopedLogCapture log;
    aim (6, "RHYTHM:L2:ratchet");
    move (6, 5, 100);   // posts the trigger; the trigger posts the roll
    // The tick inside move ran the trigger; without this second one the roll would still be
    // waiting in the queue.
    engine.onSnapshotTick();

    move (6, 7, 30);
    engine.onSnapshotTick();

    // The target's L2 counts from 1, the voice argument from 0.
    EXPECT_GE (engine.getRhythmDeviationSeed (1, "ratchet"), 1) << "the roll drew the lane a seed";
    EXPECT_EQ (engine.getRhythmDeviationParameter (1, "ratchet", "pulses"), 30);
}

//==============================================================================
TEST_F (SelkorEngineMidiInput, ConcurrencyControlMovesOnTheInputThreadMeetTheTickThroughTheQueue)
{
    aim (3, "OCTAVE:THRESHOLD");
    std::atomic<bool> done { false };
    std::atomic<int> ticks { 0 };

    std::thread input ([&]
    {
        // Neighbouring values differ, also at the wrap from 127 to 0, so none is skipped as a
        // repeat.
        for (int i = 1; i <= 2000; ++i)
        {
            engine.handleMidiInput (Source::control1, juce::MidiMessage::controllerEvent (3, 1, i % 128));

            // Bursts smaller than the queue, each drained by two whole ticks, so none is dropped.
            if (i % 100 == 0)
                for (const auto seen = ticks.load(); ticks.load() < seen + 2;)
                    std::this_thread::yield();
        }

        // The loop ends on 2000 % 128 = 80, so 100 is a new value and gets posted.
        engine.handleMidiInput (Source::control1, juce::MidiMessage::controllerEvent (3, 1, 100));
        done = true;
    });

    while (! done)
    {
        engine.noteStateChanged (false);   // a snapshot rebuild in every tick, beside the pins
        engine.onSnapshotTick();
        // Counted once the tick has ended. The input thread waits for two: the first may have been
        // under way when the burst ended, the second began later and so drained the rest.
        ++ticks;
    }

    input.join();
    // The last move may have come after the loop's final drain; with the thread joined, this tick
    // is sure to run it.
    engine.onSnapshotTick();

    EXPECT_EQ (engine.commandQueue().getDroppedCount(), 0);
    // With the lower half at 0 this is 4609 / 8191.5, about 0.563.
    EXPECT_FLOAT_EQ (macroValue (3), (100 * 128 - 8191) / 8191.5f);
}

namespace
{
    struct SelkorEngineMidiInputConcurrency : SelkorEngineMidiInput {};
}

TEST_F (SelkorEngineMidiInputConcurrency, SeedingTheMacroPairsWhileTheSurfaceMovesLeavesOneOrTheOther)
{
    // What a seed writes for macro 1's pair 1/33 while nothing moves.
    engine.writeRemoteMacroPairs();
    const auto seededHigh = engine.remoteControllerValues()[0][1];
    const auto seededLow = engine.remoteControllerValues()[0][33];
    // -1 would mean that nothing has been stored, so these checks make sure the seed wrote both
    // halves.
    ASSERT_GE (seededHigh, 0);
    ASSERT_GE (seededLow, 0);
    std::atomic<bool> moving { true };

    std::thread surface ([&]
    {
        // Even counts move controller 1 and odd ones 33, with values below 64, which the range
        // checks after the join rely on.
        for (int i = 0; i < 20000; ++i)
            engine.handleControlChange (1, i % 2 == 0 ? 1 : 33, i % 64);

        moving.store (false);
    });

    // The message thread seeds (and drains what the moves post) until the surface stops.
    do
    {
        engine.writeRemoteMacroPairs();
        // Discarding the commands keeps the queue from filling up. It also leaves macro 1 where it
        // was, so each seed writes the pair read above.
        pendingCommands();
    }
    while (moving.load());

    surface.join();

    const auto high = engine.remoteControllerValues()[0][1];
    const auto low = engine.remoteControllerValues()[0][33];
    // Either the seed or the surface may have written last; any other number would belong to
    // neither.
    EXPECT_TRUE (high == seededHigh || (high >= 0 && high < 64)) << high;
    EXPECT_TRUE (low == seededLow || (low >= 0 && low < 64)) << low;

    // After a seed the surface's resend of the same value changes nothing; a new value moves.
    engine.writeRemoteMacroPairs();
    pendingCommands();
    engine.handleControlChange (1, 1, seededHigh);
    EXPECT_EQ (pendingCommands(), 0);
    // The modulo keeps the value in range: a seeded 127 is followed by 0, which still differs.
    engine.handleControlChange (1, 1, (seededHigh + 1) % 128);
    EXPECT_EQ (pendingCommands(), 1);
}
