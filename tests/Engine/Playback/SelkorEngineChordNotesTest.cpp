/*
 * Checks how a chord note starts, from the sequencer or from live input, and how far swing and
 * micro timing move a melodic step. In the first half a context points the static start functions
 * at the test's own table and buffer, while the held flags, counters and key display queues belong
 * to the engine, so a test looks in both places. In the second half step values go into the tree,
 * and the renderer's offset is compared with worked numbers and with the scheduler's, with and
 * without a pinned snapshot.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/AllocationCounter.h"
#include "Support/EngineStateFixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace ids = selkor::ids;

namespace
{
    /** A note event as written into a buffer or shown on the keyboards. */
    struct Note
    {
        bool on;
        int channel, note, velocity, sample;

        bool operator== (const Note& other) const
        {
            return on == other.on && channel == other.channel && note == other.note && velocity == other.velocity
                && sample == other.sample;
        }
    };

    void PrintTo (const Note& n, std::ostream* out)
    {
        *out << (n.on ? "on " : "off ") << n.channel << "/" << n.note << " v" << n.velocity << " @" << n.sample;
    }

    using Notes = std::vector<Note>;

    Notes written (const juce::MidiBuffer& midi)
    {
        Notes notes;

        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();
            notes.push_back ({ m.isNoteOn(), m.getChannel(), m.getNoteNumber(), m.getVelocity(), metadata.samplePosition });
        }

        return notes;
    }

    /** The keyboards' events, with the sample left at 0, and their sources. */
    Notes shown (KeyDisplayQueues& queues, std::vector<int>* sources = nullptr)
    {
        Notes notes;
        // Draining takes the events out, so a later call reports just what came in since. The
        // loops over several cases rely on this.
        queues.drain ([&] (const KeyEvent& e)
        {
            const auto m = juce::MidiMessage (e.status, e.data1, e.data2);
            notes.push_back ({ m.isNoteOn(), m.getChannel(), m.getNoteNumber(), m.getVelocity(), 0 });

            if (sources != nullptr)
                sources->push_back (e.source);
        });
        return notes;
    }

    class SelkorEngineChordNotes : public selkor::test::EngineStateFixture
    {
    protected:
        /** A chord note on channel 3 (row 2) shown on port channel 5, at sample 100 until 900:
            skip, position, table, row, engine, buffer channel, route, main buffer, port channel,
            velocity, end. */
        SelkorEngine::ChordNoteContext chordContext()
        {
            return { false, 100, &table, 2, &engine, 3, nullptr, &midi, 5, 100, 900 };
        }

        /** The same note from the live input: skip, table, row, engine, buffer channel, route,
            main buffer, velocity, end, source channel. */
        SelkorEngine::InputChordNoteContext inputContext()
        {
            return { false, &table, 2, &engine, 3, nullptr, &midi, 70, 400, 9 };
        }

        // Flag and count move together, as a started note leaves them. A second call for the same
        // note would raise the count while still just one flag is set.
        void hold (int row, int note)
        {
            SelkorEngineTestAccess::audioThread (engine).chordNotesHeld[(size_t) row][(size_t) note] = 1;
            ++SelkorEngineTestAccess::audioThread (engine).chordNotesHeldCount;
        }

        // The 300 and 90 occur in none of the expected entries, so an entry that a start failed to
        // overwrite is noticed.
        void sound (int row, int note, bool sent)
        {
            table[(size_t) row][(size_t) note].beginNote (0, 300, 90, 3, row + 1, sent);
        }

        void expectEntry (const Service::NoteState& entry, int onset, int due, int velocity, int channel, bool sent)
        {
            EXPECT_EQ (entry.onsetOffset, onset);
            EXPECT_EQ (entry.dueOffset, due);
            EXPECT_EQ (entry.velocity, velocity);
            EXPECT_EQ (entry.source, 3);
            EXPECT_EQ (entry.retriggerOffset, -1);
            EXPECT_EQ (entry.channel, channel);
            EXPECT_EQ (entry.sentToBuffer, sent ? 1 : 0);
        }

        // The contexts carry pointers to these two, so a context must not outlive the fixture.
        Service::NoteStateTable table;
        juce::MidiBuffer midi;
    };
}

// The buffer gets channel 3, while the keyboards and the entry get port channel 5. Table and held
// flags are read at [2][60] because row 2 is the zero-based row of channel 3.
TEST_F (SelkorEngineChordNotes, ANoteIsWrittenShownCountedHeldAndEntered)
{
    SelkorEngine::startChordNote (60, chordContext());

    EXPECT_EQ (written (midi), (Notes { { true, 3, 60, 100, 100 } }));
    std::vector<int> sources;
    EXPECT_EQ (shown (engine.keyDisplayQueues, &sources), (Notes { { true, 5, 60, 100, 0 } }));
    EXPECT_EQ (sources, std::vector<int> { 3 });
    expectEntry (table[2][60], 100, 900, 100, 5, true);
    EXPECT_EQ (engine.chordNotesHeld()[2][60], 1);
    EXPECT_EQ (engine.chordNotesHeldCount(), 1);
    EXPECT_EQ (engine.chordNoteOnCount().load(), 1);
}

TEST_F (SelkorEngineChordNotes, ANoteSoundingOrHeldEndsJustBeforeItStartsAgain)
{
    struct Case { const char* name; bool sounding, held, sent; int position; Notes expected; };

    // A restart at 100 writes the off at 99; at 0 there is no earlier sample, so the off stays at
    // 0, ahead of the on. A sounding entry or a held flag alone is enough to cause the off, but it
    // reaches the buffer just when sentToBuffer says the earlier note did. The keyboards get it
    // regardless.
    for (const auto& c : { Case { "sounding", true, true, true, 100, { { false, 3, 60, 0, 99 }, { true, 3, 60, 100, 100 } } },
                           Case { "at 0", true, true, true, 0, { { false, 3, 60, 0, 0 }, { true, 3, 60, 100, 0 } } },
                           Case { "held only", false, true, true, 100, { { false, 3, 60, 0, 99 }, { true, 3, 60, 100, 100 } } },
                           Case { "sounding, not held", true, false, true, 100, { { false, 3, 60, 0, 99 }, { true, 3, 60, 100, 100 } } },
                           Case { "never written", true, true, false, 100, { { true, 3, 60, 100, 100 } } } })
    {
        SCOPED_TRACE (c.name);
        table = {};
        midi.clear();
        SelkorEngineTestAccess::audioThread (engine).chordNotesHeld = {};
        SelkorEngineTestAccess::audioThread (engine).chordNotesHeldCount = 0;
        hold (2, 64);   // another held note, so the count shows it is kept too

        if (c.sounding)
            sound (2, 60, c.sent);
        else
            table[2][60].sentToBuffer = c.sent ? 1 : 0;   // as its last note left it

        if (c.held)
            hold (2, 60);

        auto context = chordContext();
        context.position = c.position;
        SelkorEngine::startChordNote (60, context);

        EXPECT_EQ (written (midi), c.expected);
        EXPECT_EQ (shown (engine.keyDisplayQueues), (Notes { { false, 5, 60, 0, 0 }, { true, 5, 60, 100, 0 } }));
        expectEntry (table[2][60], c.position, 900, 100, 5, true);
        EXPECT_EQ (engine.chordNotesHeld()[2][60], 1);
        // Notes 64 and 60 make 2. Where 60 was held before, the restart leaves the count as it
        // was; where it was not, the start adds it.
        EXPECT_EQ (engine.chordNotesHeldCount(), 2);
    }
}

TEST_F (SelkorEngineChordNotes, TheBondMaskDecidesWhatReachesTheBufferButTheNoteIsShownAndEnteredAnyway)
{
    struct Case { int channel; bool sent; };

    // Chord channels are the mask's lowest 16 bits; bit 2 is channel 3.
    SelkorEngineTestAccess::bondState (engine).bondEmit.store (SelkorEngine::allBondParts & ~(std::uint64_t { 1 } << 2));

    for (auto c : { Case { 3, false }, Case { 4, true } })
    {
        SCOPED_TRACE (c.channel);
        midi.clear();
        auto context = chordContext();
        // Row follows channel, so the cases use separate entries: channel 3 has row 2 and the
        // cleared bit 2, channel 4 has row 3 and bit 3, which is still set.
        context.bufferChannel = c.channel;
        context.row = c.channel - 1;
        SelkorEngine::startChordNote (62, context);

        EXPECT_EQ (written (midi).size(), c.sent ? 1u : 0u);
        EXPECT_EQ (shown (engine.keyDisplayQueues), (Notes { { true, 5, 62, 100, 0 } }));
        // An unsent note gets a full entry too, but with sentToBuffer 0, so a later restart knows
        // there is no note-on in the buffer to end.
        expectEntry (table[(size_t) c.channel - 1][62], 100, 900, 100, 5, c.sent);
    }

    SelkorEngineTestAccess::bondState (engine).bondEmit.store (SelkorEngine::allBondParts);
}

TEST_F (SelkorEngineChordNotes, TheRouteBufferTakesTheNotesWhenGiven)
{
    juce::MidiBuffer route;
    sound (2, 60, true);
    auto context = chordContext();
    context.routeBuffer = &route;
    SelkorEngine::startChordNote (60, context);

    EXPECT_TRUE (midi.isEmpty());
    // The off for the earlier note goes to the route buffer along with the new on, although the
    // context still points to the main buffer.
    EXPECT_EQ (written (route), (Notes { { false, 3, 60, 0, 99 }, { true, 3, 60, 100, 100 } }));
}

TEST_F (SelkorEngineChordNotes, TheInputChordWritesAtZeroAndShowsAndCountsNothing)
{
    sound (2, 60, true);
    hold (2, 60);
    SelkorEngine::startInputChordNote (60, inputContext());

    // This context has no position, so off and on share sample 0. MidiBuffer keeps events of one
    // sample in the order they were added; the off has to be added first, or it would end the new
    // note.
    EXPECT_EQ (written (midi), (Notes { { false, 3, 60, 0, 0 }, { true, 3, 60, 70, 0 } }));
    EXPECT_EQ (engine.keyDisplayQueues.getNumReady (0) + engine.keyDisplayQueues.getNumReady (1), 0);
    EXPECT_EQ (engine.chordNoteOnCount().load(), 0);
    expectEntry (table[2][60], 0, 400, 70, 9, true);
    EXPECT_EQ (engine.chordNotesHeldCount(), 1);

    juce::MidiBuffer route;
    auto context = inputContext();
    context.routeBuffer = &route;
    SelkorEngine::startInputChordNote (61, context);
    EXPECT_EQ (written (route), (Notes { { true, 3, 61, 70, 0 } }));
    EXPECT_EQ (engine.chordNotesHeldCount(), 2);
}

TEST_F (SelkorEngineChordNotes, SkippedNotesAndNotesOutsideTheRangeOrTableDoNothing)
{
    struct Case { const char* name; int note, row; bool skip; };

    // The valid ranges are rows 0 to 15 and notes 0 to 127, and the cases lie one step outside
    // either end. A value let through would index outside the table.
    for (auto c : { Case { "skip", 60, 2, true }, Case { "note -1", -1, 2, false }, Case { "note 128", 128, 2, false },
                    Case { "row 16", 60, 16, false }, Case { "row -1", 60, -1, false } })
    {
        SCOPED_TRACE (c.name);
        auto context = chordContext();
        context.skip = c.skip;
        context.row = c.row;
        SelkorEngine::startChordNote (c.note, context);

        auto input = inputContext();
        input.skip = c.skip;
        input.row = c.row;
        SelkorEngine::startInputChordNote (c.note, input);
    }

    // With no route given either, the note has nowhere to be written, and then it must not be
    // shown, counted, held or entered.
    auto noBuffer = chordContext();
    noBuffer.mainBuffer = nullptr;
    SelkorEngine::startChordNote (60, noBuffer);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (engine.keyDisplayQueues.getNumReady (0), 0);
    EXPECT_EQ (engine.chordNoteOnCount().load(), 0);
    EXPECT_EQ (engine.chordNotesHeldCount(), 0);
    EXPECT_TRUE (table[2][60].isFree());
}

TEST_F (SelkorEngineChordNotes, StartingNotesAllocatesNothing)
{
    // Reserved up front, so growth of the buffer is not counted. Five events per note go in, 40 in
    // total: the first start writes an on, the second start and the live one an off and an on
    // each.
    midi.ensureSize (4096);
    int allocations = 0;

    {
        selkor::test::CountedAllocations counter (selkor::test::CountedAllocations::Threads::thisOne);

        for (int note = 60; note < 68; ++note)
        {
            SelkorEngine::startChordNote (note, chordContext());
            SelkorEngine::startChordNote (note, chordContext());
            SelkorEngine::startInputChordNote (note, inputContext());
        }

        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0);
    // 8 notes times 2 sequenced starts; the live starts are not counted.
    EXPECT_EQ (engine.chordNoteOnCount().load(), 16);
}

//==============================================================================
namespace
{
    /** Four melodic steps on both sides; swing 60 % (0.2 of a step) on every odd step. */
    class SelkorEngineMelodicStepStart : public selkor::test::EngineStateFixture
    {
    protected:
        // A swing value of 60 gives (60 - 50) / 50 = 0.2 of a step, and the 75 used further down
        // gives 0.5.
        SelkorEngineMelodicStepStart()
        {
            appendMelodicSteps (4, false);
            appendMelodicSteps (4, true);
            bindWithoutTimer();
            engine.parameterNode ("SWING").setProperty (ids::value, 60.0f, nullptr);
            engine.parameterNode ("SWING:GRID").setProperty (ids::value, 1, nullptr);
        }

        // Micro counts in 384ths of a step: 96 is a quarter step, and the values from -192 to 191
        // used here stay within half a step either way.
        void setMicro (int step, int micro, bool anti)
        {
            getOrCreateMelodicPattern (root, anti, nullptr).getChild (step).setProperty (ids::micro, micro, nullptr);
        }

        // A 1 in this property makes the pattern lane fire at the step, which then takes its micro
        // from the anti-pattern.
        void fireThePatternLaneAt (int step)
        {
            getMelodicPattern (root).getChild (step).setProperty ("pattern", 1, nullptr);
            engine.connectValues();
        }

        SelkorEngine::OfflineMelodicRender render { root, 0, 4 };
    };

    /** Outside values; the sanitizer build runs these as well. */
    class SelkorEngineMelodicStepStartRobustness : public SelkorEngineMelodicStepStart {};
}

TEST_F (SelkorEngineMelodicStepStart, TheSwingFollowsTheLiveAmountAndGrid)
{
    // Grid 1 delays odd steps, counted from the loop start, by 0.2. Grid 0 works on pairs of
    // steps: step 1 stays in place and step 2 moves twice as far, by 0.4.
    EXPECT_NEAR (engine.offlineMelodicSwing (1, 0), 0.2, 1e-6);
    EXPECT_EQ (engine.offlineMelodicSwing (2, 0), 0.0);
    EXPECT_NEAR (engine.offlineMelodicSwing (2, 1), 0.2, 1e-6);   // counted from the loop start

    engine.parameterNode ("SWING:GRID").setProperty (ids::value, 0, nullptr);
    EXPECT_EQ (engine.offlineMelodicSwing (1, 0), 0.0);
    EXPECT_NEAR (engine.offlineMelodicSwing (2, 0), 0.4, 1e-6);
}

TEST_F (SelkorEngineMelodicStepStart, AStepAddsItsMicroOfThePatternOrOfTheAntiPatternWhereThePatternLaneFires)
{
    // Both patterns get a micro at both steps, so reading the wrong one shows: step 1 would come
    // out at 0.2 - 0.5 = -0.3 and step 2 at 48 / 384 = 0.125.
    setMicro (1, 96, false);
    setMicro (1, -192, true);
    setMicro (2, 48, false);
    setMicro (2, 192 - 1, true);
    fireThePatternLaneAt (2);
    ASSERT_TRUE (engine.patternLaneFires (2, 0, 4, -1, -1));
    ASSERT_FALSE (engine.patternLaneFires (1, 0, 4, -1, -1));

    struct Case { int step; double expected; };

    // Step 1: swing 0.2 + 96/384 of the pattern. Step 2: no swing, 191/384 of the anti-pattern.
    // Steps beyond the loop and before it read the same step of it.
    for (auto c : { Case { 1, 0.2 + 0.25 }, Case { 2, 191.0 / 384.0 }, Case { 5, 0.2 + 0.25 }, Case { 6, 191.0 / 384.0 },
                    Case { 0, 0.0 }, Case { -2, 191.0 / 384.0 }, Case { -7, 0.2 + 0.25 } })
    {
        SCOPED_TRACE (c.step);
        EXPECT_NEAR (engine.melodicStepStart (render, c.step), c.expected, 1e-6);
    }
}

TEST_F (SelkorEngineMelodicStepStart, TheSchedulersOffsetIsTheRenderersOffset)
{
    setMicro (1, 191, false);
    setMicro (2, -100, false);
    setMicro (2, 191, true);
    fireThePatternLaneAt (2);

    // The range runs past both ends of the loop, so the wrapping has to agree too: -5 reads step 3
    // and 8 reads step 0.
    for (int step = -5; step < 9; ++step)
    {
        SCOPED_TRACE (step);
        EXPECT_DOUBLE_EQ (engine.stepTimeOffset (step, 0, 4, -1, -1), engine.melodicStepStart (render, step));
    }

    // A fixed number as well, since two offsets wrong in the same way would still be equal.
    EXPECT_NEAR (engine.stepTimeOffset (1, 0, 4, -1, -1), 0.2 + 191.0 / 384.0, 1e-6);
}

TEST_F (SelkorEngineMelodicStepStart, APinnedSnapshotGivesTheOffsetOfTheValuesItWasBuiltFrom)
{
    setMicro (1, 191, false);
    setMicro (3, -192, false);
    setMicro (2, 191, true);
    fireThePatternLaneAt (2);
    engine.prepareToPlay (48000.0, 64);

    std::vector<double> live;

    // Read before the changes below; the pinned snapshot must go on giving these: 0, 0.2 + 191 /
    // 384, 191 / 384 and, for step 3, 0.2 - 192 / 384 = -0.3.
    for (int step = 0; step < 4; ++step)
        live.push_back (engine.melodicStepStart (render, step));

    engine.buildSnapshot (false);
    engine.pinSnapshot();
    ASSERT_NE (engine.pinnedSnapshot(), nullptr);

    // What the message thread changes now waits for the next snapshot.
    setMicro (1, -7, false);
    engine.parameterNode ("SWING").setProperty (ids::value, 75.0f, nullptr);

    for (int step = 0; step < 4; ++step)
        EXPECT_DOUBLE_EQ (engine.stepTimeOffset (step, 0, 4, -1, -1), live[(size_t) step]) << step;

    engine.unpinSnapshot();
    // With nothing pinned the offset comes from the current values, without a new build: swing 75
    // gives 0.5 and micro -7 takes off 7 / 384.
    EXPECT_NEAR (engine.stepTimeOffset (1, 0, 4, -1, -1), 0.5 - 7.0 / 384.0, 1e-6);
}

TEST_F (SelkorEngineMelodicStepStartRobustness, ALineWithoutLengthHasNoOffset)
{
    setMicro (1, 191, false);

    // Step 1 has both swing and micro, so a result of 0 comes from the length. Wrapping a step
    // into a loop of length 0 would take a remainder by zero, which C++ leaves undefined.
    for (auto length : { 0, -4 })
    {
        SCOPED_TRACE (length);
        EXPECT_EQ (engine.stepTimeOffset (1, 0, length, -1, -1), 0.0);
    }
}
