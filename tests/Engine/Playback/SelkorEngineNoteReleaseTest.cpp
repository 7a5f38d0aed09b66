/*
 * Checks how the engine's note-state table turns stored offsets into note-offs, second strikes and
 * display events. A test places entries in the table by hand or starts them through the engine,
 * then lets the block walk or a release call act on them and compares the MIDI buffer event by
 * event. Offsets count from the start of the current block, and the walk lowers what is left by
 * the block length, so the order of calls matters: clear the buffer, place entries, then process.
 * Later tests cover how a new onset replaces a sounding note and how a release request from
 * another thread waits for the next block.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using selkor::test::makeProcessor;

namespace
{
    struct Written
    {
        bool noteOn;
        int channel, note, velocity, sample;

        bool operator== (const Written& other) const
        {
            return noteOn == other.noteOn && channel == other.channel && note == other.note
                && velocity == other.velocity && sample == other.sample;
        }
    };

    // Whatever is not a note-on is listed as a note-off, so this suits buffers holding just notes.
    // The list follows the buffer: by sample, and at equal samples in the order the events were
    // added.
    std::vector<Written> written (const juce::MidiBuffer& midi)
    {
        std::vector<Written> events;

        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            events.push_back ({ message.isNoteOn(), message.getChannel(), message.getNoteNumber(),
                                message.getVelocity(), metadata.samplePosition });
        }

        return events;
    }

    // Draining empties the queues, so a first call whose result is ignored serves as a reset
    // before the events of interest.
    int drainedCount (KeyDisplayQueues& queues)
    {
        int count = 0;
        queues.drain ([&count] (const KeyEvent&) { ++count; });
        return count;
    }

    class SelkorEngineNoteRelease : public ::testing::Test
    {
    protected:
        // Takes a MIDI channel from 1, while the table's rows count from 0. It reaches the row
        // through the writable table, which marks the row for the next walk.
        Service::NoteState& entry (int channel, int note)
        {
            return SelkorEngineTestAccess::audioThread (engine).blockNoteStates[(size_t) channel - 1][(size_t) note];
        }

        // Fills an entry as if the note had started at sample 0, without writing a note-on. A
        // retrigger of -1 means no second strike; sent tells whether the note went into the MIDI
        // buffer and so needs a note-off there. The default source 2 is a rhythm voice.
        void sound (int channel, int note, int due, int retrigger = -1, bool sent = true, int source = 2)
        {
            auto& e = entry (channel, note);
            e.onsetOffset = 0;
            e.dueOffset = due;
            e.velocity = 100;
            e.source = source;
            e.retriggerOffset = retrigger;
            e.channel = channel;
            e.sentToBuffer = sent ? 1 : 0;
        }

        // Has to be declared before engine, whose initialiser calls into it.
        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();
        juce::MidiBuffer midi;
    };
}

TEST_F (SelkorEngineNoteRelease, TheWalkPassesByTheRowsItLeftSilentUntilAWriterReachesThemAgain)
{
    auto& table = SelkorEngineTestAccess::audioThread (engine).blockNoteStates;
    engine.processScheduledNoteStates (midi, 64);

    for (size_t row = 0; row < 16; ++row)
        EXPECT_FALSE (table.isMarked (row)) << "nothing sounds: every row is left idle";

    // Channels 3 and 5 are rows 2 and 4. In a block of 64 the note due at 30 ends, while the one
    // due at 100 is left with 36, so just row 2 stays marked.
    sound (3, 60, 100);
    sound (5, 10, 30);
    EXPECT_TRUE (table.isMarked (2));
    EXPECT_TRUE (table.isMarked (4));

    // Reading a row does not mark it.
    const auto& readOnly = engine.blockNoteStates();
    EXPECT_FALSE (readOnly[7][0].isSounding());
    EXPECT_FALSE (table.isMarked (7));

    engine.processScheduledNoteStates (midi, 64);
    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 5, 10, 0, 30 } }));
    EXPECT_TRUE (table.isMarked (2)) << "a note still sounds in the row";
    EXPECT_FALSE (table.isMarked (4));

    // A row written again is walked again: its note ends on time.
    midi.clear();
    sound (5, 11, 20);
    engine.processScheduledNoteStates (midi, 64);
    // The events come in time order, 20 before 36, although row 2 comes before row 4 in the table.
    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 5, 11, 0, 20 }, { false, 3, 60, 0, 36 } }));
    EXPECT_FALSE (table.isMarked (2));
    EXPECT_FALSE (table.isMarked (4));
}

TEST_F (SelkorEngineNoteRelease, ANoteDueAtTheBlockLengthEndsAtSampleZeroOfTheNextBlock)
{
    // A block of 64 covers samples 0 to 63. Due 63 still ends in it; due 64 is carried over as 0
    // and ends at the first sample of the next block.
    sound (1, 60, 64);
    sound (2, 61, 63);

    engine.processScheduledNoteStates (midi, 64);
    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 2, 61, 0, 63 } }));
    EXPECT_EQ (entry (1, 60).dueOffset, 0);
    // A note that has just ended is in a state of its own: it no longer sounds, yet its entry does
    // not count as free.
    EXPECT_TRUE (entry (2, 61).isFree() == false && ! entry (2, 61).isSounding());

    midi.clear();
    engine.processScheduledNoteStates (midi, 64);
    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 1, 60, 0, 0 } }));
    EXPECT_FALSE (entry (1, 60).isSounding());
}

TEST_F (SelkorEngineNoteRelease, RetriggersLandAroundTheirOffsetInsideTheBlock)
{
    struct Case { int retrigger, expectedOff, expectedOn; };

    // The note-off goes one sample before the offset and the note-on one after, both kept within 0
    // to 63: offset 10 gives 9 and 11, offset 0 gives 0 and 1, offset 63 gives 62 and 63.
    for (auto c : { Case { 0, 0, 1 }, Case { 63, 62, 63 }, Case { 10, 9, 11 } })
    {
        midi.clear();
        sound (3, 40, 1000, c.retrigger);
        engine.processScheduledNoteStates (midi, 64);

        EXPECT_EQ (written (midi), (std::vector<Written> { { false, 3, 40, 0, c.expectedOff },
                                                          { true, 3, 40, 100, c.expectedOn } }))
            << "retrigger at " << c.retrigger;
        // The second strike is used up, while the note's end goes on counting down.
        EXPECT_EQ (entry (3, 40).retriggerOffset, -1);
        EXPECT_EQ (entry (3, 40).dueOffset, 1000 - 64);
    }
}

TEST_F (SelkorEngineNoteRelease, ARetriggerNotBeforeTheNoteOffIsIgnoredAndALaterOneCountsDown)
{
    // A second strike at 20 coincides with the note's end at 20 and is dropped, leaving one
    // note-off. In the other entry both offsets lie beyond the block and drop by 64: 300 to 236
    // and 500 to 436.
    sound (4, 50, 20, 20);
    sound (4, 51, 500, 300);
    engine.processScheduledNoteStates (midi, 64);

    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 4, 50, 0, 20 } }));
    EXPECT_EQ (entry (4, 51).retriggerOffset, 236);
    EXPECT_EQ (entry (4, 51).dueOffset, 436);
}

TEST_F (SelkorEngineNoteRelease, AnEntryOutsideTheBufferWritesNothingButIsStillShown)
{
    // Both the second strike at 1 and the end at 3 fall in the block, yet one display event in all
    // is expected.
    sound (5, 70, 3, 1, false);
    drainedCount (engine.keyDisplayQueues);

    engine.processScheduledNoteStates (midi, 64);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (drainedCount (engine.keyDisplayQueues), 1);
    EXPECT_FALSE (entry (5, 70).isSounding());
}

TEST_F (SelkorEngineNoteRelease, AnEndingChordNoteDropsItsHeldFlag)
{
    sound (6, 48, 5, -1, true, 3);
    // sound fills just the note entry, so the chord part's flag and its count are set by hand. The
    // two have to stay in step: ending the note clears the flag and lowers the count.
    SelkorEngineTestAccess::audioThread (engine).chordNotesHeld[5][48] = 1;
    SelkorEngineTestAccess::audioThread (engine).chordNotesHeldCount = 1;

    engine.processScheduledNoteStates (midi, 64);

    EXPECT_EQ (engine.chordNotesHeld()[5][48], 0);
    EXPECT_EQ (engine.chordNotesHeldCount(), 0);
}

TEST_F (SelkorEngineNoteRelease, ReleasingInABlockWritesNoteOffsAtSampleZeroForSentNotes)
{
    sound (1, 60, 5000);
    sound (2, 62, 10, -1, false);
    sound (3, 64, 9000);

    // A threshold of -1 releases notes however far off their end is. The entry that was not sent
    // is cleared without a note-off, and notesCut is raised.
    engine.releaseAllDueMidiNotesNow_ (-1, SelkorEngine::VisualKeyFrom::playback, &midi);

    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 1, 60, 0, 0 }, { false, 3, 64, 0, 0 } }));
    EXPECT_FALSE (entry (1, 60).isSounding());
    EXPECT_FALSE (entry (2, 62).isSounding());
    EXPECT_TRUE (engine.notesCut().load());
}

TEST_F (SelkorEngineNoteRelease, AThresholdKeepsNotesDueLater)
{
    sound (1, 60, 100);
    sound (1, 61, 101);

    // The threshold includes its own value: due 100 is released and due 101 kept. Such a partial
    // release leaves notesCut down.
    engine.releaseAllDueMidiNotesNow_ (100, SelkorEngine::VisualKeyFrom::playback, &midi);

    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 1, 60, 0, 0 } }));
    EXPECT_TRUE (entry (1, 61).isSounding());
    EXPECT_FALSE (engine.notesCut().load());
}

TEST_F (SelkorEngineNoteRelease, ReleasingNowShowsEachNoteByItsSourceAndKeepsLaterOnes)
{
    sound (1, 60, 10, -1, false, 0);
    sound (2, 61, 4, -1, false, 1);
    sound (3, 62, 11, -1, false, 0);
    sound (4, 63, 0, -1, false, 2);
    sound (5, 64, 7, -1, false, 3);
    // Empties the queues, so the list below holds just what the release shows.
    drainedCount (engine.keyDisplayQueues);

    engine.releaseAllDueMidiNotesNow_ (10, SelkorEngine::VisualKeyFrom::playback, &midi);

    // Melodic notes show by their output side (kind 1), rhythm and chord notes as their part.
    std::vector<std::pair<int, int>> shown;
    engine.keyDisplayQueues.drain ([&shown] (const KeyEvent& event) { shown.emplace_back (event.source, event.value); });

    // In row order: devices A and B both have kind 1 and differ by value 0 or 1, the rhythm note
    // has kind 2 and the chord note kind 3. Channel 3's note is due at 11, past the threshold, and
    // is absent.
    EXPECT_EQ (shown, (std::vector<std::pair<int, int>> { { 1, 0 }, { 1, 1 }, { 2, 0 }, { 3, 0 } }));
    EXPECT_TRUE (entry (3, 62).isSounding());
    EXPECT_FALSE (entry (1, 60).isSounding());
    EXPECT_FALSE (engine.notesCut().load());

    engine.releaseAllDueMidiNotesNow_ (-1, SelkorEngine::VisualKeyFrom::playback, &midi);

    EXPECT_FALSE (entry (3, 62).isSounding());
    EXPECT_TRUE (engine.notesCut().load());
    EXPECT_EQ (drainedCount (engine.keyDisplayQueues), 1);
    EXPECT_TRUE (midi.isEmpty());
}

TEST_F (SelkorEngineNoteRelease, ReleasingOnTheMessageThreadLeavesSentNotesForTheNextBlock)
{
    sound (7, 30, 5000, 100);
    sound (7, 31, 5000, -1, false);

    // Here the table changes at once, but no MIDI buffer is at hand. The sent note gets due 0 and
    // loses its second strike, so the next walk writes its note-off at sample 0; the other note is
    // dropped straight away.
    engine.requestReleaseAllNotes (-1);

    EXPECT_EQ (entry (7, 30).dueOffset, 0);
    EXPECT_EQ (entry (7, 30).retriggerOffset, -1);
    EXPECT_FALSE (entry (7, 31).isSounding());

    engine.processScheduledNoteStates (midi, 64);
    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 7, 30, 0, 0 } }));
}

TEST_F (SelkorEngineNoteRelease, TheBypassedBlockEndsEverySendingNoteAndTakesAWaitingRequest)
{
    sound (1, 60, 5000);
    // The last row and last note of the table, already due at 0, get one note-off like the rest.
    sound (16, 127, 0);
    sound (2, 10, 50, -1, false);
    SelkorEngineTestAccess::crossThread (engine).releaseAllRequested.store (true);
    juce::AudioBuffer<float> audio (2, 64);

    engine.processBlockBypassed (audio, midi);

    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 1, 60, 0, 0 }, { false, 16, 127, 0, 0 } }));
    EXPECT_FALSE (engine.releaseAllRequested().load());
    EXPECT_FALSE (entry (2, 10).isSounding());
}

//==============================================================================
namespace
{
    // Describes a note to start, with position and due counted from the block's start. The
    // velocity of 90 differs from the 100 that sound uses, so a new strike can be told from a
    // second strike of the old note.
    SelkorEngine::NoteEntry noteEntry (int source, int channel, int note, int position, int due,
                                       SelkorEngine::NoteEntryKind kind = SelkorEngine::NoteEntryKind::step)
    {
        SelkorEngine::NoteEntry start;
        start.row = channel - 1;
        start.channel = channel;
        start.note = note;
        start.position = position;
        start.due = due;
        start.velocity = 90;
        start.source = source;
        start.sourceChannel = channel;
        start.shownChannel = channel;
        start.kind = kind;
        return start;
    }
}

TEST_F (SelkorEngineNoteRelease, ANewOnsetEndsTheSoundingNoteOneSampleBeforeItOrAtZero)
{
    struct Case { int source, onset, noteOffAt; };

    // The melodic devices (0, 1) and a rhythm voice (2) start their notes the same way.
    for (const auto c : { Case { 0, 10, 9 }, Case { 1, 1, 0 }, Case { 2, 0, 0 }, Case { 2, 10, 9 }, Case { 0, 63, 62 } })
    {
        SCOPED_TRACE (testing::Message() << "source " << c.source << ", onset " << c.onset);
        midi.clear();
        sound (4, 50, 5000);

        const auto strike = engine.startNoteEntry (SelkorEngineTestAccess::audioThread (engine).blockNoteStates, midi,
                                                   noteEntry (c.source, 4, 50, c.onset, c.onset + 300));

        EXPECT_EQ (strike, Service::KeyStrike::strike);
        EXPECT_EQ (written (midi), (std::vector<Written> { { false, 4, 50, 0, c.noteOffAt }, { true, 4, 50, 90, c.onset } }));
        EXPECT_EQ (entry (4, 50).onsetOffset, c.onset);
        EXPECT_EQ (entry (4, 50).dueOffset, c.onset + 300);
        EXPECT_EQ (entry (4, 50).source, c.source);
        EXPECT_EQ (entry (4, 50).sentToBuffer, 1);
    }
}

TEST_F (SelkorEngineNoteRelease, AFreeKeyGetsItsNoteOnAloneAndAMaskedOneOnlyItsEntry)
{
    auto start = noteEntry (2, 9, 36, 20, 500);
    engine.startNoteEntry (SelkorEngineTestAccess::audioThread (engine).blockNoteStates, midi, start);
    EXPECT_EQ (written (midi), (std::vector<Written> { { true, 9, 36, 90, 20 } }));

    midi.clear();
    start.note = 38;
    // Without send the key gets an entry and so a length, but no MIDI; sentToBuffer stays 0 so
    // that the walk later leaves out the note-off too.
    start.send = false;
    engine.startNoteEntry (SelkorEngineTestAccess::audioThread (engine).blockNoteStates, midi, start);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_TRUE (entry (9, 38).isSounding());
    EXPECT_EQ (entry (9, 38).sentToBuffer, 0);

    // Its walk still ends it, without a note-off.
    engine.processScheduledNoteStates (midi, 512);
    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 9, 36, 0, 500 } }));
}

TEST_F (SelkorEngineNoteRelease, TheAuditionEndsTheSoundingNoteAtZeroAndStartsAtOne)
{
    sound (3, 64, 5000);

    engine.startNoteEntry (SelkorEngineTestAccess::audioThread (engine).blockNoteStates, midi,
                           noteEntry (0, 3, 64, 0, 400, SelkorEngine::NoteEntryKind::audition));

    // A step at position 0 shares its sample with the note-off; an audition moves its onset to 1,
    // and the entry records the moved onset.
    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 3, 64, 0, 0 }, { true, 3, 64, 90, 1 } }));
    EXPECT_EQ (entry (3, 64).onsetOffset, 1);
}

TEST_F (SelkorEngineNoteRelease, TheChordVariantKeepsTheHeldFlagWithItsNote)
{
    const auto chord = SelkorEngine::NoteEntryKind::chord;
    engine.startNoteEntry (SelkorEngineTestAccess::audioThread (engine).blockNoteStates, midi, noteEntry (3, 6, 60, 5, 100, chord));

    EXPECT_EQ (engine.chordNotesHeld()[5][60], 1);
    EXPECT_EQ (engine.chordNotesHeldCount(), 1);

    // A rhythm strike of the key takes the note and its flag.
    engine.startNoteEntry (SelkorEngineTestAccess::audioThread (engine).blockNoteStates, midi, noteEntry (2, 6, 60, 20, 100));
    // The flag belongs to the chord's note and not to the key, so it must go when another part
    // takes the key, or the count would include a note the chord no longer holds.
    EXPECT_EQ (engine.chordNotesHeld()[5][60], 0);
    EXPECT_EQ (engine.chordNotesHeldCount(), 0);
    EXPECT_EQ (written (midi), (std::vector<Written> { { true, 6, 60, 90, 5 }, { false, 6, 60, 0, 19 }, { true, 6, 60, 90, 20 } }));
}

TEST_F (SelkorEngineNoteRelease, ANoteLeavingTheChordEndsAtTheOnsetWithoutItsSecondStrike)
{
    sound (2, 67, 5000, 3000, true, 3);

    // Leaving the second strike at 3000 in place would keep a strike scheduled after the note's
    // new end at 40.
    entry (2, 67).endAt (40);

    EXPECT_EQ (entry (2, 67).dueOffset, 40);
    EXPECT_EQ (entry (2, 67).retriggerOffset, -1);
    engine.processScheduledNoteStates (midi, 64);
    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 2, 67, 0, 40 } }));
}

TEST_F (SelkorEngineNoteRelease, ARequestFromAnotherThreadClearsTheTableBeforeTheBlockSchedules)
{
    engine.prepareToPlay (48000.0, 64);
    // Due far beyond the 64-sample block, so a note-off in it can come just from the request.
    sound (1, 60, 100000);

    std::thread other ([this] { engine.requestReleaseAllNotes (-1); });
    other.join();

    // Nothing changes until a block takes the request.
    EXPECT_TRUE (entry (1, 60).isSounding());

    juce::AudioBuffer<float> audio (2, 64);
    engine.processBlock (audio, midi);

    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 1, 60, 0, 0 } }));
    EXPECT_FALSE (entry (1, 60).isSounding());
    EXPECT_FALSE (engine.releaseAllRequested().load());

    // A scheduler striking the key in that block starts from a free entry: no second note-off.
    midi.clear();
    engine.startNoteEntry (SelkorEngineTestAccess::audioThread (engine).blockNoteStates, midi, noteEntry (2, 1, 60, 10, 200));
    EXPECT_EQ (written (midi), (std::vector<Written> { { true, 1, 60, 90, 10 } }));
}

TEST_F (SelkorEngineNoteRelease, EachStruckNoteRaisesItsPartsStartedCount)
{
    const auto counts = [this]
    {
        const auto& c = engine.sequencerNoteCount();
        return std::vector<int> { c[0].load(), c[1].load(), c[2].load() };
    };
    const auto before = counts();
    auto& table = SelkorEngineTestAccess::audioThread (engine).blockNoteStates;

    // Both melodic devices count as melodic; a rhythm voice as rhythm; the chord part as chord.
    engine.startNoteEntry (table, midi, noteEntry (0, 1, 60, 0, 100));
    engine.startNoteEntry (table, midi, noteEntry (1, 2, 62, 0, 100));
    engine.startNoteEntry (table, midi, noteEntry (2, 10, 36, 0, 100));
    engine.startNoteEntry (table, midi, noteEntry (3, 5, 48, 0, 100, SelkorEngine::NoteEntryKind::chord));
    EXPECT_EQ (counts(), (std::vector<int> { before[0] + 2, before[1] + 1, before[2] + 1 }));

    // A second onset of a key in the same block joins the first and starts nothing new; a note
    // outside the table starts nothing.
    engine.startNoteEntry (table, midi, noteEntry (2, 10, 36, 0, 100));
    // Channel 17 gives row 16, one past the table's 16 rows, so the call must be turned away
    // before it indexes the table.
    engine.startNoteEntry (table, midi, noteEntry (0, 17, 60, 0, 100));
    EXPECT_EQ (counts(), (std::vector<int> { before[0] + 2, before[1] + 1, before[2] + 1 }));
}
