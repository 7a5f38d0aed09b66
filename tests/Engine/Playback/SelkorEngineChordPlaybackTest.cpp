/*
 * Plays chord steps and live chord input through an engine and checks the notes written, the
 * entries left sounding and the chord scale in row 37. The fixture pins one snapshot and writes
 * steps straight into it, while length and velocity are set in the tree and take effect without a
 * new build. Calling play clears the buffer but keeps the engine's entries, held flags and current
 * chord, so consecutive calls act as successive steps, and the loops over note cases reset that
 * state first. Keys held or published from outside come in through playChordInput instead.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/AllocationCounter.h"
#include "Support/EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ids = selkor::ids;

namespace
{
    constexpr int samplesPerStep = 6000;   // 48 kHz, 120 bpm, sixteenths
    constexpr int chordChannel = 3;        // the chord part's rig channel in a new instance

    struct NoteEvent
    {
        bool on;
        int note, sample;

        bool operator== (const NoteEvent& other) const { return on == other.on && note == other.note && sample == other.sample; }
    };

    void PrintTo (const NoteEvent& e, std::ostream* out) { *out << (e.on ? "on " : "off ") << e.note << " @" << e.sample; }

    std::vector<NoteEvent> eventsOf (const juce::MidiBuffer& midi)
    {
        std::vector<NoteEvent> events;

        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();

            if (m.isNoteOnOrOff())
                events.push_back ({ m.isNoteOn(), m.getNoteNumber(), metadata.samplePosition });
        }

        return events;
    }

    // The offsets count from the root, which is not listed: { 4, 7 } on 60 sounds 60, 64 and 67.
    ChordShape shapeOf (std::initializer_list<int> offsets)
    {
        std::vector<int> values (offsets);
        return ChordShape::fromIntervals (values.data(), (int) values.size());
    }

    const auto majorTriad = [] { return shapeOf ({ 4, 7 }); };
    const auto minorTriad = [] { return shapeOf ({ 3, 7 }); };

    class SelkorEngineChordPlayback : public selkor::test::EngineFixture
    {
    protected:
        SelkorEngineChordPlayback()
        {
            processor->setRateAndBufferSizeDetails (48000.0, 512);
            engine.prepareToPlay (48000.0, 512);
            setParameter ("CHORD:LENGTH", 50.0f);
            setParameter ("CHORD:VELOCITY", 100.0f);
            engine.buildSnapshot (false);
            engine.pinSnapshot();
            // These lines overwrite the pinned copy, so they have to follow the pin. The step
            // count starts at 0 because setStep raises it to the highest step set, and that number
            // is the length of the loop.
            snapshot().chord.stepCount = 0;
            snapshot().chord.channel = chordChannel;
            snapshot().global.baseAccent = 100;
            snapshot().melodic.noteTranspose = 36;
        }

        ~SelkorEngineChordPlayback() override { engine.unpinSnapshot(); }

        // The engine hands the pinned snapshot out as const; the cast lets a test change it in
        // place. It needs a pinned snapshot, which the fixture holds from constructor to
        // destructor.
        EngineSnapshot& snapshot() { return *const_cast<EngineSnapshot*> (engine.pinnedSnapshot()); }

        void setParameter (const char* id, float value)
        {
            // Goes to the live tree, not to the pinned snapshot. Tests change length and velocity
            // after the pin and expect the next chord to follow.
            engine.parameterNode (id).setProperty (ids::value, value, nullptr);
        }

        /** Step i: root key in octave 3 (C = 60), starting a block unless continues. */
        EngineSnapshot::ChordStep& setStep (int i, int key, ChordShape shape, bool continues = false)
        {
            auto& step = snapshot().chord.steps[(size_t) i];
            // Cleared first, so that mute, slide, accent or coupling from an earlier case does not
            // linger. The caller sets what it needs through the returned reference.
            step = {};
            step.key = key;
            step.octave = 3;
            step.hold = continues ? 1 : 0;
            step.shape = shape;
            snapshot().chord.stepCount = std::max (snapshot().chord.stepCount, i + 1);
            return step;
        }

        /** Forgets every sounding and held chord note and sets "CHORD:LENGTH". */
        void startAfresh (float length)
        {
            SelkorEngineTestAccess::audioThread (engine).blockNoteStates = {};
            SelkorEngineTestAccess::audioThread (engine).chordNotesHeld = {};
            SelkorEngineTestAccess::audioThread (engine).chordPlay = {};
            setParameter ("CHORD:LENGTH", length);
        }

        void play (std::int64_t step, int offset = 0)
        {
            // Afterwards the buffer holds the latest call's events alone; a chord from an earlier
            // step can be seen just by its entries.
            midi.clear();
            engine.processChordStep (step, midi, offset, samplesPerStep, false, 0);
        }

        const Service::NoteState& entry (int note) const
        {
            // Uses the constant, not the snapshot's channel, so the row stays valid in a test that
            // sets that channel to 0.
            return engine.blockNoteStates()[(size_t) chordChannel - 1][(size_t) note];
        }

        std::vector<int> soundingNotes() const
        {
            std::vector<int> notes;

            for (int note = 0; note < 128; ++note)
                if (entry (note).isSounding())
                    notes.push_back (note);

            return notes;
        }

        selkor::ScaleRow row37() const { return engine.scaleRowAt (37); }

        juce::MidiBuffer midi;
    };
}

//==============================================================================
TEST_F (SelkorEngineChordPlayback, ABlockLastsItsStepsTimesTheLengthFactor)
{
    for (int i = 0; i < 4; ++i)
        setStep (i, 0, majorTriad(), i > 0);

    play (0);
    EXPECT_EQ (eventsOf (midi), (std::vector<NoteEvent> { { true, 60, 0 }, { true, 64, 0 }, { true, 67, 0 } }));
    // At length 50 the block lasts three whole steps plus 0.95 of the last: 18000 + 5700 = 23700.
    EXPECT_EQ (entry (60).dueOffset, 23700);

    // The continuing steps change nothing.
    play (1, 10);
    EXPECT_TRUE (eventsOf (midi).empty());
    EXPECT_EQ (entry (60).dueOffset, 23700);

    // Step 4 is step 0 of the loop again, and with the first block forgotten it starts afresh. The
    // slide on the block's last step stretches that step to 1.002: 18000 + 6012 = 24012.
    SelkorEngineTestAccess::audioThread (engine).blockNoteStates = {};
    SelkorEngineTestAccess::audioThread (engine).chordNotesHeld = {};
    SelkorEngineTestAccess::audioThread (engine).chordPlay = {};
    snapshot().chord.steps[3].slide = 1;
    play (4);
    EXPECT_EQ (entry (64).dueOffset, 24012);
}

TEST_F (SelkorEngineChordPlayback, ARestEndsAChordAtItsOwnDueWhenThatComesFirstInTheSameBlock)
{
    // Both steps land in one block: the rest is played before the block's scheduled note-offs,
    // so the chord must not be carried on to the rest's start when its own length ran out first.
    struct Case { float length; int off; };

    for (auto c : { Case { 50.0f, 5700 },     // 0.95 x 6000, before the rest at 6000
                    Case { 100.0f, 6000 } })  // 1.002 x 6000 = 6012 reaches past the rest: ended there
    {
        SCOPED_TRACE (c.length);
        startAfresh (c.length);
        setStep (0, 0, majorTriad());
        setStep (1, 0, majorTriad()).mute = 1;

        play (0);
        // The offset puts the rest 6000 samples into the same buffer. The note-ons of step 0 have
        // been cleared by then, so the list holds just the offs, at the chord's own end or at the
        // rest, whichever is earlier.
        play (1, samplesPerStep);
        EXPECT_EQ (eventsOf (midi), (std::vector<NoteEvent> { { false, 60, c.off }, { false, 64, c.off }, { false, 67, c.off } }));
        EXPECT_TRUE (soundingNotes().empty());
    }
}

TEST_F (SelkorEngineChordPlayback, SharedNotesRestrikeAtHalfLengthAndRingOnAboveThreeQuarters)
{
    struct Case { float length; std::vector<NoteEvent> second; };
    // Step 1 comes at sample 100, before the first chord runs out. At 50 the shared 60 and 67 end
    // at 99 and start again at 100; at 80 they ring on without an event. Either way 63 is struck,
    // and 64, which the new chord lacks, ends at 100 itself.
    const Case cases[] = {
        { 50.0f, { { false, 60, 99 }, { true, 60, 100 }, { true, 63, 100 }, { false, 67, 99 }, { true, 67, 100 }, { false, 64, 100 } } },
        { 80.0f, { { true, 63, 100 }, { false, 64, 100 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.length);
        startAfresh (c.length);
        setStep (0, 0, majorTriad());
        setStep (1, 0, minorTriad());

        play (0);
        play (1, 100);

        auto events = eventsOf (midi);
        auto expected = c.second;
        // Sorting by sample, note and then off before on fixes which events must appear, but not
        // the order in which notes of one sample are written.
        const auto order = [] (const NoteEvent& a, const NoteEvent& b)
        {
            return std::tie (a.sample, a.note, a.on) < std::tie (b.sample, b.note, b.on);
        };
        std::sort (events.begin(), events.end(), order);
        std::sort (expected.begin(), expected.end(), order);
        EXPECT_EQ (events, expected);
        EXPECT_EQ (soundingNotes(), (std::vector<int> { 60, 63, 67 }));
    }
}

TEST_F (SelkorEngineChordPlayback, ASingleStepPatternRestrikesEveryStep)
{
    setParameter ("CHORD:LENGTH", 100.0f);
    // A loop of one step makes steps 0, 1 and 2 the same step. Length 100 lies where the shared
    // notes of two different steps ring on, yet here three note-ons are expected each time.
    setStep (0, 0, majorTriad()).slide = 1;

    for (int step = 0; step < 3; ++step)
    {
        play (step, 200);
        const auto events = eventsOf (midi);
        const auto ons = std::count_if (events.begin(), events.end(), [] (const NoteEvent& e) { return e.on; });
        EXPECT_EQ (ons, 3) << step;
    }
}

TEST_F (SelkorEngineChordPlayback, DeviationLanesDropTheFifthAndAddTheSeventh)
{
    struct Case { int lane; ChordShape shape; std::vector<int> notes; };
    // Lane 2 takes out the fifth, 67. Lane 1 adds a seventh that depends on the triad: 70 on the
    // minor one, 71 on the major one.
    const Case cases[] = {
        { 2, majorTriad(), { 60, 64 } },
        { 1, minorTriad(), { 60, 63, 67, 70 } },
        { 1, majorTriad(), { 60, 64, 67, 71 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lane);
        SelkorEngineTestAccess::audioThread (engine).blockNoteStates = {};
        SelkorEngineTestAccess::audioThread (engine).chordNotesHeld = {};
        SelkorEngineTestAccess::audioThread (engine).chordPlay = {};
        snapshot().chord.lanes = {};
        auto& lane = snapshot().chord.lanes[(size_t) c.lane];
        lane.settings = { 4, 1, 15, 0, 0, 0, 0 };
        lane.values.fill (100);
        setStep (0, 0, c.shape).deviationFlags[(size_t) c.lane] = 1;

        play (0);
        EXPECT_EQ (soundingNotes(), c.notes);
    }
}

TEST_F (SelkorEngineChordPlayback, TheVelocityIsHeldBetweenOneAndOneHundredTwentySeven)
{
    struct Case { int base; float percent; bool accent; int expected; };
    // Base times percent, kept in range: 300 at 100 % is cut to 127, and 1 at 50 % must not fall
    // to 0, since MIDI reads a note-on of velocity 0 as a note-off. An accented step takes the
    // base in full, so 90 at 50 % stays 90.
    const Case cases[] = { { 100, 100.0f, false, 100 }, { 300, 100.0f, false, 127 }, { 1, 50.0f, false, 1 },
                           { 90, 50.0f, true, 90 }, { 100, 50.0f, false, 50 } };

    for (const auto& c : cases)
    {
        SelkorEngineTestAccess::audioThread (engine).blockNoteStates = {};
        SelkorEngineTestAccess::audioThread (engine).chordNotesHeld = {};
        SelkorEngineTestAccess::audioThread (engine).chordPlay = {};
        snapshot().global.baseAccent = c.base;
        setParameter ("CHORD:VELOCITY", c.percent);
        setStep (0, 0, majorTriad()).accent = c.accent ? 1 : 0;

        play (0);
        // Ends the test before the first event of an empty buffer is read. After the reset there
        // is no note to end, so that event is a note-on.
        ASSERT_FALSE (midi.isEmpty());
        EXPECT_EQ ((*midi.begin()).getMessage().getVelocity(), c.expected) << c.base << " " << c.percent;
    }
}

TEST_F (SelkorEngineChordPlayback, WithTheChordChannelOffNothingIsSentButTheScaleFollows)
{
    snapshot().chord.channel = 0;
    setStep (0, 0, majorTriad()).couple = 1;

    play (0);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (engine.chordNoteOnCount().load(), 0);
    EXPECT_TRUE (engine.chordScaleActive());
    // A tone goes to the nearest of 0, 4 and 7 within the octave: 2 lies midway and goes up to 4,
    // and 11 goes down to 7 rather than on to 12.
    EXPECT_EQ (row37(), (selkor::ScaleRow { 0, 0, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7 }));
}

//==============================================================================
TEST_F (SelkorEngineChordPlayback, StrictChordTonesWriteRowThirtySevenAndARestPutsTheLearnedScaleBack)
{
    const selkor::ScaleRow learned { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 };
    engine.postScaleEdit (learned, false);
    engine.applyPendingScaleEdit();

    setStep (0, 0, majorTriad()).couple = 1;
    setStep (1, 0, majorTriad()).mute = 1;

    play (0);
    const selkor::ScaleRow chord { 0, 0, 4, 4, 4, 4, 7, 7, 7, 7, 7, 7 };
    PitchMap map;
    std::copy (chord.begin(), chord.end(), map.begin());

    EXPECT_EQ (row37(), chord);
    EXPECT_TRUE (engine.chordScaleActive());
    EXPECT_EQ (engine.chordScaleHash(), couplingMapHash (map));
    // Generation still gets the learned scale while row 37 holds the chord's, so one must not be
    // read in place of the other.
    EXPECT_EQ (engine.scaleTableForGeneration()[37], learned);

    play (1);
    EXPECT_FALSE (engine.chordScaleActive());
    EXPECT_EQ (engine.chordScaleHash(), 0u);
    EXPECT_EQ (row37(), learned);
}

TEST_F (SelkorEngineChordPlayback, TheChordsOwnScaleKeepsItsTonesAndRowThirtySevenMeansTheLearnedScale)
{
    // Mode 6 on C major at "CHORD:KEY" C: what the chosen scale keeps stays, the rest snaps to C, E, G.
    const selkor::ScaleRow learned { 0, 0, 2, 2, 4, 5, 5, 7, 7, 9, 9, 11 };
    engine.postScaleEdit (learned, false);
    engine.applyPendingScaleEdit();
    setParameter ("CHORD:KEY", 0.0f);
    snapshot().melodic.scaleMode = 0;

    struct Case { float chordScale; selkor::ScaleRow row37; };
    // Scale 37 is the learned scale. Its tones 0, 2, 4, 5, 7, 9 and 11 map to themselves and stay;
    // of the others, 1 goes to 0, 3 to 4, and 6, 8 and 10 to 7.
    const Case cases[] {
        { 0.0f, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },    // chromatic: every tone kept
        { 37.0f, { 0, 0, 2, 4, 4, 5, 7, 7, 7, 9, 7, 11 } },    // the learned major scale
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.chordScale);
        setParameter ("CHORD:SCALE", c.chordScale);
        setStep (0, 0, majorTriad()).couple = 6;
        setStep (1, 0, majorTriad()).couple = 6;

        // Twice: the second block measures against the learned scale, not the chord scale in row 37.
        play (0);
        play (1);
        EXPECT_EQ (row37(), c.row37);
        EXPECT_TRUE (engine.chordScaleActive());
        EXPECT_EQ (engine.scaleTableForGeneration()[37], learned);
    }
}

TEST_F (SelkorEngineChordPlayback, FollowingTheRootShiftsByTheDistanceFromTheChordKey)
{
    setParameter ("CHORD:KEY", 0.0f);
    setStep (0, 9, minorTriad()).couple = 5;

    play (0);
    // Key 9 lies nine semitones above C or three below; the shift takes the shorter way, 9 - 12 =
    // -3. This coupling leaves the scale alone.
    EXPECT_EQ (engine.chordRootShift(), -3);
    EXPECT_FALSE (engine.chordScaleActive());
}

TEST_F (SelkorEngineChordPlayback, APostedScaleEditLandsWhereItsBitsSay)
{
    // The backup always holds the learned scale, so every edit reaches it; row 37 keeps the chord's
    // scale only against an edit of the backup.
    struct Case { bool taken, toBackup; bool inRow, inBackup; };
    const Case cases[] = { { false, false, true, true }, { true, false, true, true },
                           { true, true, false, true }, { false, true, true, true } };

    selkor::ScaleRow edit;
    edit.fill (3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "taken " << c.taken << " backup " << c.toBackup);
        const auto identity = SelkorEngine::packScaleRow (selkor::scaleSnapTable[37]);
        SelkorEngineTestAccess::crossThread (engine).chordScale.row.store (identity);
        SelkorEngineTestAccess::crossThread (engine).chordScale.backup.store (identity);
        SelkorEngineTestAccess::crossThread (engine).chordScale.backupTaken.store (c.taken);

        engine.postScaleEdit (edit, c.toBackup);
        engine.applyPendingScaleEdit();

        EXPECT_EQ (engine.chordScale().row.load() == SelkorEngine::packScaleRow (edit), c.inRow);
        EXPECT_EQ (engine.chordScale().backup.load() == SelkorEngine::packScaleRow (edit), c.inBackup);
    }

    // Nothing posted: nothing changes.
    SelkorEngineTestAccess::crossThread (engine).chordScale.row.store (7);
    engine.applyPendingScaleEdit();
    EXPECT_EQ (engine.chordScale().row.load(), 7u);
}

TEST_F (SelkorEngineChordPlayback, AHeldInputChordReplacesTheProgrammedOneButNotARest)
{
    setStep (0, 0, majorTriad());
    setStep (1, 0, majorTriad()).mute = 1;
    const std::int32_t held[] { 62, 65, 69 };
    engine.publishHeldInput (held, 3, false);

    play (0);
    EXPECT_EQ (soundingNotes(), (std::vector<int> { 62, 65, 69 }));

    // The keys are still published at this point, so a count of 0 shows that the rest wins over
    // them.
    play (1);
    EXPECT_EQ (engine.chordPlay().held.count, 0);
}

TEST_F (SelkorEngineChordPlayback, ReleasingTheInputChordReplaysTheStepAtTheBlockStartWithoutRestrike)
{
    for (int i = 0; i < 4; ++i)
        setStep (i, 0, majorTriad(), i > 0);

    auto& clock = engine.chordSequencer;
    // Sets the clock as if step 0 began with this block; the step to replay and what is left of
    // its length follow from it.
    clock.currentStep = 0;
    clock.loopSteps = 4;
    clock.samplesPerStep = samplesPerStep;
    clock.anchorTime = engine.samplePosition();

    const std::int32_t held[] { 60, 64, 69 };
    engine.publishHeldInput (held, 3, false);
    midi.clear();
    engine.playChordInput (midi, 512);
    EXPECT_EQ (soundingNotes(), (std::vector<int> { 60, 64, 69 }));

    engine.publishHeldInput (nullptr, 0, false);
    // The next block starts 1000 samples into the block of steps. At length 50 a new step would
    // restrike the shared 60 and 64, but this return to the programmed chord must not.
    SelkorEngineTestAccess::audioThread (engine).samplePosition += 1000;
    midi.clear();
    engine.playChordInput (midi, 512);

    // 60 and 64 ring on; 69 gives way to 67, all at sample 0, due 1000 samples short of 23700.
    EXPECT_EQ (eventsOf (midi), (std::vector<NoteEvent> { { true, 67, 0 }, { false, 69, 0 } }));
    EXPECT_EQ (soundingNotes(), (std::vector<int> { 60, 64, 67 }));
    EXPECT_EQ (entry (67).dueOffset, 22700);
}

TEST_F (SelkorEngineChordPlayback, KeysHeldWhileStoppedPlayThroughAndEndWhenReleased)
{
    for (const auto note : { 60, 64, 67 })
        SelkorEngineTestAccess::midiInputState (engine).heldInputNotes[0][(size_t) note].store (90);

    midi.clear();
    engine.playChordInput (midi, 512);

    std::vector<int> velocities;

    for (const auto metadata : midi)
        velocities.push_back (metadata.getMessage().getVelocity());

    EXPECT_EQ (eventsOf (midi), (std::vector<NoteEvent> { { true, 60, 0 }, { true, 64, 0 }, { true, 67, 0 } }));
    // The keys were stored with 90, but played-through notes take the chord part's own velocity,
    // 100 at 100 %.
    EXPECT_EQ (velocities, (std::vector<int> { 100, 100, 100 }));
    // The end is set past the block, at 1024 here and at 384 for the 128-sample block below, and
    // the next call renews it, so a held chord does not run out between blocks.
    EXPECT_EQ (entry (64).dueOffset, 512 + 512);

    // Held on into the next block.
    midi.clear();
    engine.playChordInput (midi, 128);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (entry (64).dueOffset, 128 + 256);

    for (const auto note : { 60, 64, 67 })
        SelkorEngineTestAccess::midiInputState (engine).heldInputNotes[0][(size_t) note].store (-1);

    engine.playChordInput (midi, 128);
    // Release pulls the end in from 384 to 0, so the notes do not sound on for the time set ahead.
    EXPECT_EQ (entry (60).dueOffset, 0);
    EXPECT_EQ (entry (67).dueOffset, 0);

    // "CHORD:CHANNEL" off: the chord output is off for played-through keys too.
    snapshot().chord.channel = 0;
    SelkorEngineTestAccess::midiInputState (engine).heldInputNotes[0][64].store (90);
    midi.clear();
    engine.playChordInput (midi, 128);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (entry (64).dueOffset, 0) << "the released key is not struck again";
}

TEST_F (SelkorEngineChordPlayback, AChordStepAllocatesNothing)
{
    for (int i = 0; i < 4; ++i)
        setStep (i, i, i % 2 == 0 ? majorTriad() : minorTriad()).couple = i % 3;

    play (0);
    // One step is played and space reserved before counting starts. The loop calls
    // processChordStep directly, so the buffer is not cleared and the events pile up in that
    // space.
    midi.ensureSize (4096);

    const selkor::test::CountedAllocations allocations (selkor::test::CountedAllocations::Threads::thisOne);

    for (int step = 1; step < 12; ++step)
        engine.processChordStep (step, midi, step * 10, samplesPerStep, false, 0);

    engine.playChordInput (midi, 512);
    EXPECT_EQ (allocations.count(), 0);
}
