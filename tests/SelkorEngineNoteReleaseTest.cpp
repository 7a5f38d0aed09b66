/*
 * Puts notes straight into the engine's note table and checks how they end, both as MIDI in a
 * block's buffer and as changes in the table. sound() fills an entry, a block or release call acts
 * on it, and written() turns the buffer into records to compare. Offsets are samples from the
 * start of the coming block, and a note that outlasts a block has the block's length taken off.
 */
#include "SelkorEngine.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <vector>

using selkor::test::makeProcessor;

namespace
{
    // One message as plain numbers. isNoteOn() is false for velocity 0, so a note-on with velocity
    // 0 would count here as a note-off.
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

    // Empties the queues while counting, so a second call sees only what was added since the
    // first.
    int drainedCount (KeyDisplayQueues& queues)
    {
        int count = 0;
        queues.drain ([&count] (const KeyEvent&) { ++count; });
        return count;
    }

    class SelkorEngineNoteRelease : public ::testing::Test
    {
    protected:
        // Channels count from 1 here but from 0 in the table: channel 16 is row 15.
        Service::NoteState& entry (int channel, int note) { return engine.blockNoteStates[(size_t) channel - 1][(size_t) note]; }

        // A retrigger of -1 means none is waiting. With sent false the note has an entry but no
        // note-on in the output, so its end must not write a note-off.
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

        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();
        juce::MidiBuffer midi;
    };
}

TEST_F (SelkorEngineNoteRelease, ANoteDueAtTheBlockLengthEndsAtSampleZeroOfTheNextBlock)
{
    // In a block of 64 samples 63 is the last one, while 64 is sample 0 of the next block: 64 - 64
    // = 0.
    sound (1, 60, 64);
    sound (2, 61, 63);

    engine.processScheduledNoteStates (midi, 64);
    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 2, 61, 0, 63 } }));
    EXPECT_EQ (entry (1, 60).dueOffset, 0);
    EXPECT_TRUE (entry (2, 61).isFree() == false && ! entry (2, 61).isSounding());

    midi.clear();
    engine.processScheduledNoteStates (midi, 64);
    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 1, 60, 0, 0 } }));
    EXPECT_FALSE (entry (1, 60).isSounding());
}

TEST_F (SelkorEngineNoteRelease, RetriggersLandAroundTheirOffsetInsideTheBlock)
{
    struct Case { int retrigger, expectedOff, expectedOn; };

    // The note-off goes one sample before the offset and the note-on one after: 10 gives 9 and 11.
    // Both are kept inside the block, so 0 gives 0 and 1, and 63 gives 62 and 63.
    for (auto c : { Case { 0, 0, 1 }, Case { 63, 62, 63 }, Case { 10, 9, 11 } })
    {
        midi.clear();
        sound (3, 40, 1000, c.retrigger);
        engine.processScheduledNoteStates (midi, 64);

        EXPECT_EQ (written (midi), (std::vector<Written> { { false, 3, 40, 0, c.expectedOff },
                                                          { true, 3, 40, 100, c.expectedOn } }))
            << "retrigger at " << c.retrigger;
        EXPECT_EQ (entry (3, 40).retriggerOffset, -1);
        EXPECT_EQ (entry (3, 40).dueOffset, 1000 - 64);
    }
}

TEST_F (SelkorEngineNoteRelease, ARetriggerNotBeforeTheNoteOffIsIgnoredAndALaterOneCountsDown)
{
    // This note ends at the very sample of its retrigger, so only the note-off remains. The next
    // one lies beyond the block and both its offsets drop by 64.
    sound (4, 50, 20, 20);
    sound (4, 51, 500, 300);
    engine.processScheduledNoteStates (midi, 64);

    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 4, 50, 0, 20 } }));
    EXPECT_EQ (entry (4, 51).retriggerOffset, 236);
    EXPECT_EQ (entry (4, 51).dueOffset, 436);
}

TEST_F (SelkorEngineNoteRelease, AnEntryOutsideTheBufferWritesNothingButIsStillShown)
{
    sound (5, 70, 3, 1, false);
    // Throws away earlier display events, so the count below is that of this block alone.
    drainedCount (engine.keyDisplayQueues);

    engine.processScheduledNoteStates (midi, 64);

    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (drainedCount (engine.keyDisplayQueues), 1);
    EXPECT_FALSE (entry (5, 70).isSounding());
}

TEST_F (SelkorEngineNoteRelease, AnEndingChordNoteDropsItsHeldFlag)
{
    sound (6, 48, 5, -1, true, 3);
    engine.chordNotesHeld[5][48] = 1;
    engine.chordNotesHeldCount = 1;

    engine.processScheduledNoteStates (midi, 64);

    EXPECT_EQ (engine.chordNotesHeld[5][48], 0);
    EXPECT_EQ (engine.chordNotesHeldCount, 0);
}

TEST_F (SelkorEngineNoteRelease, ReleasingInABlockWritesNoteOffsAtSampleZeroForSentNotes)
{
    sound (1, 60, 5000);
    sound (2, 62, 10, -1, false);
    sound (3, 64, 9000);

    // A threshold of -1 ends the notes however late they are due. The unsent one ends without a
    // message.
    engine.releaseAllDueMidiNotesNow_ (-1, SelkorEngine::VisualKeyFrom::playback, &midi);

    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 1, 60, 0, 0 }, { false, 3, 64, 0, 0 } }));
    EXPECT_FALSE (entry (1, 60).isSounding());
    EXPECT_FALSE (entry (2, 62).isSounding());
    EXPECT_TRUE (engine.notesCut.load());
}

TEST_F (SelkorEngineNoteRelease, AThresholdKeepsNotesDueLater)
{
    sound (1, 60, 100);
    sound (1, 61, 101);

    // The threshold is inclusive: 100 ends, 101 plays on. Since a note was kept, notesCut stays
    // false.
    engine.releaseAllDueMidiNotesNow_ (100, SelkorEngine::VisualKeyFrom::playback, &midi);

    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 1, 60, 0, 0 } }));
    EXPECT_TRUE (entry (1, 61).isSounding());
    EXPECT_FALSE (engine.notesCut.load());
}

TEST_F (SelkorEngineNoteRelease, ReleasingOnTheMessageThreadLeavesSentNotesForTheNextBlock)
{
    sound (7, 30, 5000, 100);
    sound (7, 31, 5000, -1, false);

    // There is no buffer to write to, so the sent note is made due at 0 and loses its retrigger,
    // while the unsent one can end at once.
    engine.releaseAllNotesSoon (-1);

    EXPECT_EQ (entry (7, 30).dueOffset, 0);
    EXPECT_EQ (entry (7, 30).retriggerOffset, -1);
    EXPECT_FALSE (entry (7, 31).isSounding());

    engine.processScheduledNoteStates (midi, 64);
    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 7, 30, 0, 0 } }));
}

TEST_F (SelkorEngineNoteRelease, TheBypassedBlockEndsEverySendingNoteAndTakesAWaitingRequest)
{
    sound (1, 60, 5000);
    // The last channel and note of the table, already due when the bypassed block starts.
    sound (16, 127, 0);
    sound (2, 10, 50, -1, false);
    engine.releaseAllRequested.store (true);
    juce::AudioBuffer<float> audio (2, 64);

    engine.processBlockBypassed (audio, midi);

    EXPECT_EQ (written (midi), (std::vector<Written> { { false, 1, 60, 0, 0 }, { false, 16, 127, 0, 0 } }));
    EXPECT_FALSE (engine.releaseAllRequested.load());
    EXPECT_FALSE (entry (2, 10).isSounding());
}
