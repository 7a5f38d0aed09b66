/*
 * Tests how held MIDI keys become parameter changes, recorded steps, scale rows and the input
 * chord. Tests write the table of held notes directly and call processInputKeys in place of an
 * audio block; it publishes the chord at once, while changes to parameters and steps go as
 * commands into a queue. A test then either drains the queue to inspect the commands or runs the
 * message thread's tick to let them act; a drained command can no longer act. The concurrency
 * tests at the end add further threads and check that a chord read meanwhile is not a mixture.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace ids = selkor::ids;

namespace
{
    using Kind = EngineCommand::Kind;

    class SelkorEngineInputKeys : public selkor::test::EngineFixture
    {
    protected:
        SelkorEngineInputKeys()
        {
            engine.melodicSequencer.patternStepCount.store (16);
            setParameter ("NOTE:TRANSPOSE", 36.0f);
            setParameter ("NOTE:ROOTKEY", 11.0f);
            setParameter ("SCALE:MODE", 0.0f);
        }

        /** Through the parameter itself, as the keys set it: the state node follows later. */
        void setParameter (const char* id, float value)
        {
            auto* p = engine.parameters.getParameter (id);
            ASSERT_NE (p, nullptr) << id;
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        float parameter (const char* id) { return engine.parameters.getRawParameterValue (id)->load(); }

        void setRoot (const char* property, int value) { engine.parameters.state.setProperty (property, value, nullptr); }

        // Changes only the listed notes on the first channel and leaves the others as they were,
        // so calls add up: keys ({ 36 }) and then keys ({ 40 }) hold both. A stored -1 means the
        // key is up.
        void keys (std::initializer_list<int> down, bool pressed = true)
        {
            for (const auto note : down)
                SelkorEngineTestAccess::midiInputState (engine).heldInputNotes[0][(size_t) note].store (pressed ? 100 : -1);
        }

        void releaseAll()
        {
            for (auto& channel : SelkorEngineTestAccess::midiInputState (engine).heldInputNotes)
                for (auto& note : channel)
                    note.store (-1);
        }

        // Empties the queue without running anything. Tests also call it just to throw away
        // earlier commands, so that what they count next comes from the blocks they are checking.
        std::vector<EngineCommand> takeCommands()
        {
            std::vector<EngineCommand> taken;
            SelkorEngineTestAccess::crossThread (engine).commandQueue.drain ([&] (const EngineCommand& command) { taken.push_back (command); });
            return taken;
        }

        /** The message thread's tick, which runs the commands the keys posted. */
        void runCommands() { engine.onSnapshotTick(); }

        std::vector<int> inputChord() const
        {
            const auto chord = engine.readHeldInput();
            return { chord.notes.begin(), chord.notes.begin() + chord.count };
        }
    };

    /** Real blocks on the test thread, which stands for the audio thread. */
    class SelkorEngineInputKeysConcurrency : public SelkorEngineInputKeys
    {
    protected:
        SelkorEngineInputKeysConcurrency()
        {
            processor->setRateAndBufferSizeDetails (48000.0, 512);
            engine.prepareToPlay (48000.0, 512);
        }

        void runBlock (juce::MidiBuffer& midi)
        {
            juce::AudioBuffer<float> audio (2, 512);
            audio.clear();
            engine.processBlock (audio, midi);
        }
    };
}

//==============================================================================
TEST_F (SelkorEngineInputKeys, TheLowestKeyTransposesUnlessTheKeysMakeAChord)
{
    setRoot ("inputMode", 1);

    keys ({ 36 });
    engine.processInputKeys();
    EXPECT_FLOAT_EQ (parameter ("NOTE:TRANSPOSE"), 36.0f) << "the block only asks; the message thread sets it";
    runCommands();
    EXPECT_FLOAT_EQ (parameter ("NOTE:TRANSPOSE"), 48.0f);

    setParameter ("NOTE:TRANSPOSE", 36.0f);
    // Key 36 is still down, so this makes two held notes, a chord, and the lowest key no longer
    // transposes.
    keys ({ 40 });
    engine.processInputKeys();
    runCommands();
    EXPECT_EQ (inputChord(), (std::vector<int> { 36, 40 }));
    EXPECT_FLOAT_EQ (parameter ("NOTE:TRANSPOSE"), 36.0f);
}

TEST_F (SelkorEngineInputKeys, TheLowestKeyBelowTwentyFourSetsTheRootKey)
{
    // Key 20 asks for root key 3; a later test has key 19 ask for 4, so the value rises as the key
    // falls.
    keys ({ 20 });
    engine.processInputKeys();
    runCommands();
    EXPECT_FLOAT_EQ (parameter ("NOTE:ROOTKEY"), 3.0f);
}

TEST_F (SelkorEngineInputKeys, ThePedalLatchesKeysPlayedOneAfterAnother)
{
    SelkorEngineTestAccess::midiInputState (engine).sustainHeld.store (true);

    // Each key is released before the next one is pressed, and each gets a block of its own, so
    // only the pedal can gather the three into one chord.
    for (const auto note : { 60, 64, 67 })
    {
        releaseAll();
        keys ({ note });
        engine.processInputKeys();
    }

    // The last key goes up under the pedal and the pedal follows in the next block; the chord must
    // outlast both.
    releaseAll();
    engine.processInputKeys();
    SelkorEngineTestAccess::midiInputState (engine).sustainHeld.store (false);
    engine.processInputKeys();

    EXPECT_EQ (inputChord(), (std::vector<int> { 60, 64, 67 }));
    EXPECT_TRUE (engine.readHeldInput().latched);

    SelkorEngineTestAccess::midiInputState (engine).sustainHeld.store (true);
    engine.processInputKeys();
    EXPECT_TRUE (inputChord().empty());
    EXPECT_FALSE (engine.readHeldInput().latched);
}

TEST_F (SelkorEngineInputKeys, TheResetRequestEmptiesALatchedChord)
{
    const std::int32_t chord[] { 60, 64 };
    engine.publishHeldInput (chord, 2, true);
    engine.requestInputChordReset();
    engine.processInputKeys();
    EXPECT_TRUE (inputChord().empty());
}

TEST_F (SelkorEngineInputKeys, RecordingStartsAtStepZeroAndWrapsBackward)
{
    struct Case { int mode, position, expected; };
    // Mode 2 steps forward and mode 3 backward through 16 steps: from 15 forward comes 0, from 0
    // backward comes 15. The position -1 lies before the start, and both modes go from it to 0.
    const Case cases[] = { { 3, 0, 15 }, { 3, -1, 0 }, { 2, -1, 0 }, { 2, 15, 0 }, { 2, 4, 5 }, { 3, 4, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.mode << " from " << c.position);
        setRoot ("inputMode", c.mode);
        SelkorEngineTestAccess::midiInputState (engine).inputKeys.recordPosition.store (c.position);
        // No block runs between the release and the next press, so the engine would take 62 for a
        // key still held from the case before; clearing the remembered lowest key makes it a new
        // one.
        SelkorEngineTestAccess::midiInputState (engine).inputKeys.previousLowest = -1;
        takeCommands();

        releaseAll();
        keys ({ 62 });
        engine.processInputKeys();

        EXPECT_EQ (engine.recordPosition(), c.expected);
        const auto posted = takeCommands();
        ASSERT_EQ (posted.size(), 1u);
        EXPECT_EQ (posted[0].kind, Kind::stepWrite);
        EXPECT_EQ (posted[0].a, c.expected);
        EXPECT_EQ (posted[0].b, 2);
        EXPECT_EQ (posted[0].c, 3);

        // The same key held on records nothing more.
        engine.processInputKeys();
        EXPECT_TRUE (takeCommands().empty());
    }
}

TEST_F (SelkorEngineInputKeys, UpperKeysActOnceWhileHeld)
{
    // The number of an expected command is compared with value for a temperature and with a for
    // the other kinds.
    struct Press { std::vector<int> down; std::vector<std::pair<Kind, float>> posted; };
    // Each row is one block and the rows build on each other. 95 pressed while 84 is held posts
    // nothing, and the same key acts after the empty row has released both. Key 112 posts two
    // commands, in this order.
    const std::vector<Press> presses = {
        { { 84 }, { { Kind::temperature, 1.0f } } },
        { { 84 }, {} },
        { { 84, 95 }, {} },
        { {}, {} },
        { { 95 }, { { Kind::temperature, 5.0f } } },
        { {}, {} },
        { { 112 }, { { Kind::laneGenerate, 16.0f }, { Kind::automationLaneGenerate, 0.0f } } },
        { { 112 }, {} },
        { { 5 }, {} },
    };

    takeCommands();

    for (size_t i = 0; i < presses.size(); ++i)
    {
        SCOPED_TRACE (i);
        releaseAll();

        for (const auto note : presses[i].down)
            keys ({ note });

        engine.processInputKeys();
        const auto posted = takeCommands();
        ASSERT_EQ (posted.size(), presses[i].posted.size());

        for (size_t k = 0; k < posted.size(); ++k)
        {
            EXPECT_EQ (posted[k].kind, presses[i].posted[k].first);

            if (posted[k].kind == Kind::temperature)
                EXPECT_FLOAT_EQ (posted[k].value, presses[i].posted[k].second);
            else
                EXPECT_EQ (posted[k].a, (int) presses[i].posted[k].second);
        }
    }
}

TEST_F (SelkorEngineInputKeys, HeldKeysTeachTheUserScale)
{
    engine.parameterNode ("SCALE:MODE").setProperty (ids::value, 37.0f, nullptr);
    keys ({ 60, 64, 67 });
    engine.processInputKeys();
    engine.applyPendingScaleEdit();

    // The held keys are degrees 0, 4 and 7 of the octave, and each degree of the row takes the
    // nearest of them. Degree 2 lies midway between 0 and 4 and goes up to 4; 10 and 11 go down to
    // 7, since the row does not wrap round to the next octave's 0.
    EXPECT_EQ (engine.scaleRowAt (37), (selkor::ScaleRow { 0, 0, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7 }));
}

TEST_F (SelkorEngineInputKeys, TheGateFollowsTheOutputMode)
{
    setRoot ("outputMode", 1);
    engine.processInputKeys();
    EXPECT_FALSE (engine.melodicGateOpen());

    keys ({ 60 });
    EXPECT_FALSE (engine.processInputKeys());
    EXPECT_TRUE (engine.melodicGateOpen());

    releaseAll();
    keys ({ 5 });   // below the lowest key that counts
    // The call returns true in the block that shuts the open gate; the block that opened it
    // returned false.
    EXPECT_TRUE (engine.processInputKeys());
    EXPECT_FALSE (engine.melodicGateOpen());
}

TEST_F (SelkorEngineInputKeys, StartingOrStoppingSendsTheRecorderBackBeforeStepZero)
{
    EXPECT_EQ (engine.recordPosition(), -99);
    engine.preparePlay();
    // From -1, recording in either direction begins at step 0, as the cases above show.
    EXPECT_EQ (engine.recordPosition(), -1);
}

TEST_F (SelkorEngineInputKeys, KeysHeldThroughManyBlocksAskOnceAndLeaveRoomForTheSurface)
{
    // A message thread that stalls while keys are held: far more blocks than the queue has room.
    constexpr int blocks = 1000;
    // An ask at every block would overflow the queue, so the test can tell one ask from many.
    static_assert (blocks > EngineCommandQueue::capacity);

    struct Case { const char* what; int inputMode; float scaleMode; bool sustain; std::vector<int> down; Kind asked; };
    const Case cases[] = {
        { "a key below 24 sets the root key", 0, 0.0f, false, { 20 }, Kind::keyParameter },
        { "the lowest key transposes in input mode 1", 1, 0.0f, false, { 36 }, Kind::keyParameter },
        { "keys teach the user scale with the pedal down", 0, 37.0f, true, { 60, 64, 67 }, Kind::userScaleMap },
        { "the pedal alone resets a learned user scale", 0, 0.0f, true, {}, Kind::userScaleReset },
    };

    auto& input = SelkorEngineTestAccess::midiInputState (engine);
    auto surfaceValue = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setRoot ("inputMode", c.inputMode);
        engine.parameterNode ("SCALE:MODE").setProperty (ids::value, c.scaleMode, nullptr);
        // This reversed row differs from the one that keys 60, 64 and 67 teach, and gives the
        // pedal's reset a learned scale to undo.
        engine.writeUserScale ({ 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0 });
        ASSERT_EQ ((int) engine.melodicSequencer.userScale[0].get(), 11);
        releaseAll();
        input.sustainHeld.store (false);
        // One block with keys and pedal up lets the engine see the release, so that the case asks
        // afresh; whatever this block posts is thrown away.
        engine.processInputKeys();
        takeCommands();

        for (const auto note : c.down)
            keys ({ note });

        input.sustainHeld.store (c.sustain);

        for (int block = 0; block < blocks; ++block)
            engine.processInputKeys();

        const auto dropped = engine.commandQueue().getDroppedCount();
        engine.handleControlChange (3, 1, ++surfaceValue);   // a new value each time: a resent one does nothing
        EXPECT_EQ (engine.commandQueue().getDroppedCount(), dropped) << "the surface's move found room";

        const auto posted = takeCommands();
        ASSERT_EQ (posted.size(), 2u);
        EXPECT_EQ (posted[0].kind, c.asked);
        EXPECT_EQ (posted[1].kind, Kind::controlSurface);
    }
}

TEST_F (SelkorEngineInputKeys, AHeldKeyAsksAgainAfterARefusedPostAReleaseOrAnotherKey)
{
    auto& queue = SelkorEngineTestAccess::crossThread (engine).commandQueue;

    // The root keys asked for since the last look.
    const auto asked = [this]
    {
        std::vector<float> roots;

        for (const auto& command : takeCommands())
            if (command.kind == Kind::keyParameter)
                roots.push_back (command.value);

        return roots;
    };

    using Roots = std::vector<float>;

    // A full queue refuses the first ask; the next block asks again.
    while (queue.push ({ Kind::lanesChanged }))
        ;

    keys ({ 20 });
    engine.processInputKeys();
    // This makes room. The refused ask is not among the commands taken, so the next block has to
    // post it.
    takeCommands();
    engine.processInputKeys();
    EXPECT_EQ (asked(), Roots { 3.0f });
    engine.processInputKeys();
    EXPECT_EQ (asked(), Roots {});

    // Released and pressed again, it asks again; so does another lowest key.
    releaseAll();
    engine.processInputKeys();
    keys ({ 20 });
    engine.processInputKeys();
    EXPECT_EQ (asked(), Roots { 3.0f });

    // 20 is still down; 19 becomes the lowest key without a release between them, and the second
    // block adds no further ask.
    keys ({ 19 });
    engine.processInputKeys();
    engine.processInputKeys();
    EXPECT_EQ (asked(), Roots { 4.0f });
}

//==============================================================================
TEST_F (SelkorEngineInputKeysConcurrency, AMidiThreadFeedingKeysNeverYieldsAMixedInputChord)
{
    std::atomic<bool> stop { false };
    std::atomic<int> mixed { 0 };

    std::thread midiThread ([&]
    {
        for (int i = 0; i < 4000; ++i)
        {
            // Rounds alternate between one chord on the first channel and another on the second,
            // changed note by note, so the table can be caught halfway.
            const auto first = i % 2 == 0;

            for (const auto note : { 60, 64, 67 })
                SelkorEngineTestAccess::midiInputState (engine).heldInputNotes[0][(size_t) note].store (first ? 100 : -1);

            for (const auto note : { 61, 65, 68 })
                SelkorEngineTestAccess::midiInputState (engine).heldInputNotes[1][(size_t) note].store (first ? -1 : 100);

            // Raised after the notes, so a look that the flag brings about finds this round's
            // changes in the table.
            SelkorEngineTestAccess::midiInputState (engine).inputKeys.requested.store (true);
        }

        stop.store (true);
    });

    std::thread reader ([&]
    {
        while (! stop.load())
        {
            const auto chord = engine.readHeldInput();

            // The record lists its notes in rising order without repeats. A look may fairly see
            // notes of both sets, so the check is for that order, which a record pieced together
            // from two chords could break.
            for (int i = 1; i < chord.count; ++i)
                if (chord.notes[(size_t) i] <= chord.notes[(size_t) i - 1])
                    mixed.fetch_add (1);

            // Melodic queries read the same tables meanwhile.
            engine.melodicNoteAt (3, true, false, true, true, false);
            engine.melodicStepChannel (2, 0, 5, 0, 0, 16, -1, 0, -1);
        }
    });

    // The audio thread: one look per block.
    while (! stop.load())
        engine.takeInputKeys();

    midiThread.join();
    reader.join();
    EXPECT_EQ (mixed.load(), 0);
}

TEST_F (SelkorEngineInputKeysConcurrency, KeysOnTheControlInputNeverReachTheChordWhileBlocksSwapChords)
{
    using Chord = std::array<int, 3>;
    // The chords share no note, so a mixture of the two equals neither.
    constexpr Chord chordA { 60, 64, 67 }, chordB { 62, 65, 69 };
    // The minimums make sure both sides get work done while the other runs; the caps end the loops
    // even if the other thread falls behind.
    constexpr int minimumCalls = 2000, minimumBlocks = 200, callCap = 50000, blockCap = 20000;

    const auto sameAs = [] (const SelkorEngine::HeldInput& held, const Chord& chord)
    {
        return held.count == (int) chord.size() && std::equal (chord.begin(), chord.end(), held.notes.begin());
    };

    std::atomic<int> blocksRun { 0 };
    std::atomic<bool> midiDone { false };
    // Plain integers will do: only the MIDI thread touches them until it has been joined.
    int midiSawOther = 0, midiCalls = 0;

    // The control input's device thread: whole chords pressed and released key by key. Only
    // controllers act there; the keys the input chord follows come with the blocks.
    std::thread midiThread ([&]
    {
        while ((midiCalls < minimumCalls || blocksRun.load() < minimumBlocks) && midiCalls < callCap)
        {
            // Twelve calls make one round: 0 to 2 press the notes of chordB, 3 to 5 release them,
            // and 6 to 11 do the same with chordA.
            const auto& chord = (midiCalls / 6) % 2 == 0 ? chordB : chordA;
            const auto pressing = midiCalls % 6 < 3;
            const auto note = chord[(size_t) (midiCalls % 3)];
            engine.handleMidiInput (SelkorEngine::MidiInputSource::control1,
                                    pressing ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                             : juce::MidiMessage::noteOff (1, note, (juce::uint8) 0));
            ++midiCalls;

            // A torn read gives up as an empty record; anything else is one whole chord.
            const auto held = engine.readHeldInput();

            if (held.count != 0 && ! sameAs (held, chordA) && ! sameAs (held, chordB))
                ++midiSawOther;
        }

        midiDone.store (true);
    });

    // Each block releases one chord and presses the other, the release first.
    juce::MidiBuffer midi;
    int wrongChords = 0, firstWrongBlock = -1;

    for (int block = 0; block < blockCap && ! midiDone.load(); ++block)
    {
        const auto& on = block % 2 == 0 ? chordA : chordB;
        const auto& off = block % 2 == 0 ? chordB : chordA;
        midi.clear();

        for (const auto note : off)
            midi.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), 0);

        for (const auto note : on)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);

        runBlock (midi);
        blocksRun.fetch_add (1);

        // Blocks run on this thread, so no publication can overlap this read and it must show
        // exactly the chord just pressed.
        if (! sameAs (engine.readHeldInput(), on) && wrongChords++ == 0)
            firstWrongBlock = block;
    }

    midiThread.join();
    EXPECT_GE (midiCalls, minimumCalls);
    EXPECT_EQ (wrongChords, 0) << "first at block " << firstWrongBlock;
    EXPECT_EQ (midiSawOther, 0);

    // With no block between them, the control input's keys leave the chord as the last block left it.
    const auto before = engine.readHeldInput();

    std::thread ([this]
    {
        // None of these keys belongs to either chord, so one that got through would show.
        for (const auto note : { 48, 52, 55 })
            engine.handleMidiInput (SelkorEngine::MidiInputSource::control1, juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
    }).join();

    const auto after = engine.readHeldInput();
    EXPECT_EQ (std::vector<int> (after.notes.begin(), after.notes.begin() + after.count),
               std::vector<int> (before.notes.begin(), before.notes.begin() + before.count));
    EXPECT_TRUE (engine.inputKeys().requested.load()) << "the next block looks at the keys again";
}
