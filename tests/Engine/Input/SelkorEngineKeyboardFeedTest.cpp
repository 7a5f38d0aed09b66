/*
 * Tests the path by which notes reach the state of the displayed keyboard. Posts go into one of
 * two queues, 0 for playback and 1 for input, and drainKeyboardQueues merges them into one display
 * state and a colour per key. An immediate post on the message thread drains the queues itself and
 * then shows at once. The tests check the order in which events apply, the recovery from a full
 * queue, the channel and colour a note is shown with, and that posting neither locks nor
 * allocates.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Engine/Core/Labels.h"
#include "Support/AllocationCounter.h"
#include "Support/MutexLockCounter.h"
#include "Support/TestProcessors.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using selkor::test::makeProcessor;
using From = SelkorEngine::VisualKeyFrom;

namespace
{
    constexpr int stepHue = 100;
    constexpr int voiceHue = 250;

    /** A rhythm source id: the voice + 1 in bits 24-31, the step + 1 in bits 16-23. */
    std::int64_t rhythmSourceId (int voice, int step)
    {
        // Voice 2 and step 5 give 0x03060000. Adding one keeps 0 free for a note without a source,
        // whose colour is 0.
        return ((std::int64_t) (voice + 1) << 24) | ((std::int64_t) (step + 1) << 16);
    }

    class SelkorEngineKeyboardFeed : public ::testing::Test
    {
    protected:
        std::unique_ptr<SelkorProcessor> processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
        SelkorEngine& engine = processor->getEngine();
        juce::MidiKeyboardState& display = engine.sentKeys().state;

        /** Voice 2 with eight steps; step 5 has a hue of its own. */
        void addRhythmVoice()
        {
            namespace ids = selkor::ids;
            auto state = engine.parameters.state;
            state.removeChild (state.getChildWithName (ids::rhythm), nullptr);

            juce::ValueTree pattern (ids::pattern);

            for (int i = 0; i < 8; ++i)
                pattern.appendChild (i == 5 ? juce::ValueTree (ids::step, { { ids::hue, stepHue } })
                                            : juce::ValueTree (ids::step), nullptr);

            // The voice is the only child but carries index 2, so it has to be found by that
            // property and not by its place.
            juce::ValueTree voice (ids::voice, { { ids::index, 2 }, { ids::hue, voiceHue } });
            voice.appendChild (pattern, nullptr);
            juce::ValueTree rhythm (ids::rhythm, { { ids::steps, 8 } });
            rhythm.appendChild (voice, nullptr);
            state.appendChild (rhythm, nullptr);
        }

        int queued() const { return engine.keyDisplayQueues.getNumReady (0) + engine.keyDisplayQueues.getNumReady (1); }
    };
}

TEST_F (SelkorEngineKeyboardFeed, OnlyNoteOnsAndNoteOffsArePosted)
{
    for (const auto& message : { juce::MidiMessage::controllerEvent (1, 7, 100), juce::MidiMessage::allNotesOff (1),
                                 juce::MidiMessage::allSoundOff (3), juce::MidiMessage::pitchWheel (1, 100) })
    {
        engine.feedKeyboardNote (1, 0, message, From::playback, 0);
        engine.feedKeyboardNote (1, 0, message, From::input, 0);
    }

    EXPECT_EQ (queued(), 0);

    engine.feedKeyboardNote (1, 0, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), From::input, 0);
    EXPECT_EQ (engine.keyDisplayQueues.getNumReady (1), 1);
}

TEST_F (SelkorEngineKeyboardFeed, AnOverflowedQueueMakesTheNextDrainRebuildFromTheHeldNotes)
{
    const auto noteOn = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90);

    // These fill the playback queue exactly; the note-off after them is the one event that finds
    // no room.
    for (int i = 0; i < KeyDisplayQueues::eventsPerQueue; ++i)
        engine.postKeyBySide (noteOn, 0, From::playback);

    EXPECT_FALSE (engine.keyDisplayQueues.hasOverflowed (0));
    engine.postKeyBySide (juce::MidiMessage::noteOff (1, 60), 0, From::playback);
    EXPECT_TRUE (engine.keyDisplayQueues.hasOverflowed (0));

    // A stray colour and a key held by the live input: the rebuild must clear the first and show
    // the second.
    engine.sentKeys().keyColours[40] = 0xFF123456u;
    SelkorEngineTestAccess::midiInputState (engine).heldInputNotes[2][64].store (1);

    engine.drainKeyboardQueues();

    // The lost note-off no longer leaves key 60 down; what the live input holds shows on channel 16.
    EXPECT_FALSE (display.isNoteOnForChannels (0xFFFF, 60));
    EXPECT_TRUE (display.isNoteOn (16, 64));
    EXPECT_EQ (engine.sentKeys().keyColours[40], 0u);
    EXPECT_FALSE (engine.keyDisplayQueues.hasOverflowed (0));
    EXPECT_EQ (queued(), 0);

    // Without an overflow a drain only applies what came.
    engine.postKeyBySide (noteOn, 0, From::playback);
    engine.drainKeyboardQueues();
    EXPECT_TRUE (display.isNoteOn (1, 60));
    EXPECT_TRUE (display.isNoteOn (16, 64));

    SelkorEngineTestAccess::midiInputState (engine).heldInputNotes[2][64].store (-1);
}

TEST_F (SelkorEngineKeyboardFeed, EventsOfBothQueuesApplyInTheOrderTheyWerePosted)
{
    // The second start is one below the largest signed 32-bit number, so the posts that follow
    // carry the sequence across that limit.
    for (const auto first : { 5, 2147483646 })
    {
        SCOPED_TRACE (first);
        display.reset();
        engine.keyDisplayQueues.setNextSequence (first);

        // A1, B1, A2 on one key: only the order A1, B1, A2 leaves it down.
        engine.postKeyBySide (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0, From::playback);
        engine.postKeyBySide (juce::MidiMessage::noteOff (1, 60), 0, From::input);
        engine.postKeyBySide (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0, From::playback);

        // The playback queue holds both note-ons. Emptying it before the input queue would apply
        // the note-off last and leave the key up.
        engine.drainKeyboardQueues();
        EXPECT_TRUE (display.isNoteOn (1, 60));

        // And B1, A1, B2 leaves it up.
        engine.postKeyBySide (juce::MidiMessage::noteOff (1, 60), 0, From::input);
        engine.postKeyBySide (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0, From::playback);
        engine.postKeyBySide (juce::MidiMessage::noteOff (1, 60), 0, From::input);

        // Here the input queue holds both note-offs, and emptying it first would leave the key
        // down, so together the two halves catch either fixed order of the queues.
        engine.drainKeyboardQueues();
        EXPECT_FALSE (display.isNoteOn (1, 60));
    }
}

TEST_F (SelkorEngineKeyboardFeed, ARhythmHitLightsItsKeyTwoOctavesDownInItsStepOrVoiceColour)
{
    addRhythmVoice();

    struct Case { int voice, step, note, key; std::uint32_t colour; };

    // 24 is taken from the note: 36 lights key 12 and 50 key 26, while 10 would fall below zero
    // and stops at key 0. Step 4 has no hue and takes the voice's; voice 21 is not in the state,
    // so its key gets no colour.
    for (const auto c : { Case { 2, 5, 36, 12, selkor::hueColour ((float) stepHue).getARGB() },
                          Case { 2, 4, 50, 26, selkor::hueColour ((float) voiceHue).getARGB() },
                          Case { 21, 5, 40, 16, 0u },
                          Case { 2, 5, 10, 0, selkor::hueColour ((float) stepHue).getARGB() } })
    {
        SCOPED_TRACE (c.note);
        const auto id = rhythmSourceId (c.voice, c.step);

        engine.postRhythmKey (juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100), From::playback, id);
        engine.drainKeyboardQueues();

        EXPECT_TRUE (display.isNoteOn (13, c.key));
        EXPECT_EQ (engine.sentKeys().keyColours[(size_t) c.key], c.colour);

        // The release carries no source id; it must find the key from the note alone and clear its
        // colour.
        engine.postRhythmKey (juce::MidiMessage::noteOff (1, c.note), From::playback, 0);
        engine.drainKeyboardQueues();

        EXPECT_FALSE (display.isNoteOn (13, c.key));
        EXPECT_EQ (engine.sentKeys().keyColours[(size_t) c.key], 0u);
    }

    EXPECT_EQ (engine.keyboardSourceColour (0), 0u);
}

TEST_F (SelkorEngineKeyboardFeed, TheKindPicksTheChannelTheKeyboardShows)
{
    auto root = engine.parameters.state;
    root.setProperty (selkor::ids::channelA, 3, nullptr);
    root.setProperty (selkor::ids::channelB, 7, nullptr);

    struct Case { int kind, argument, channel; };

    // Kind 0 compares the argument with channelA and channelB: 3 shows on channel 1, 7 on 2, and 1
    // and 16, which match neither, on 16. Kind 1 takes it as a side, 0 or 1, with 16 for the other
    // values. Kind 3 shows on 14 for both arguments tried.
    for (const auto c : { Case { 0, 3, 1 }, Case { 0, 7, 2 }, Case { 0, 1, 16 }, Case { 0, 16, 16 },
                          Case { 1, 0, 1 }, Case { 1, 1, 2 }, Case { 1, 2, 16 }, Case { 1, -1, 16 },
                          Case { 3, 0, 14 }, Case { 3, 5, 14 } })
    {
        SCOPED_TRACE (testing::Message() << c.kind << " " << c.argument);
        display.reset();

        engine.feedKeyboardNote (c.kind, c.argument, juce::MidiMessage::noteOn (9, 70, (juce::uint8) 64), From::immediate, 0);

        EXPECT_TRUE (display.isNoteOn (c.channel, 70));
        // The mask has a bit for each of the sixteen channels with the expected one cleared, so
        // the key must be down there and nowhere else; the message's own channel 9 plays no part.
        EXPECT_FALSE (display.isNoteOnForChannels (0xFFFF & ~(1 << (c.channel - 1)), 70));
    }

    // A channel of 0 matches no argument.
    root.setProperty (selkor::ids::channelA, 0, nullptr);
    display.reset();
    engine.postKeyByChannel (juce::MidiMessage::noteOn (9, 71, (juce::uint8) 64), 0, From::immediate);
    EXPECT_TRUE (display.isNoteOn (16, 71));
}

TEST_F (SelkorEngineKeyboardFeed, AnImmediatePostOnTheMessageThreadDrainsBothQueuesFirst)
{
    engine.postKeyBySide (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0, From::playback);
    engine.postKeyBySide (juce::MidiMessage::noteOn (2, 62, (juce::uint8) 90), 1, From::input);

    // Applied ahead of the queue, this note-off would be undone by the note-on still waiting
    // there, and the key would stay down.
    engine.postKeyBySide (juce::MidiMessage::noteOff (1, 60), 0, From::immediate);

    EXPECT_EQ (queued(), 0);
    EXPECT_FALSE (display.isNoteOn (1, 60));
    EXPECT_TRUE (display.isNoteOn (2, 62));

    // Off the message thread it is queued like any other thread's post.
    std::thread other ([this] { engine.postKeyBySide (juce::MidiMessage::noteOff (2, 62), 1, From::immediate); });
    other.join();

    // The note-off waits in queue 1, so key 62 stays down until the next drain.
    EXPECT_EQ (engine.keyDisplayQueues.getNumReady (1), 1);
    EXPECT_TRUE (display.isNoteOn (2, 62));
}

TEST_F (SelkorEngineKeyboardFeed, PostingTakesNoLockAndAllocatesNothing)
{
    const auto noteOn = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90);
    const auto id = rhythmSourceId (2, 5);

    selkor::test::CountedAllocations allocations (selkor::test::CountedAllocations::Threads::thisOne);
    selkor::test::CountedMutexLocks locks;

    // Ten posts more than a queue holds, so the refused ones are counted too.
    for (int i = 0; i < KeyDisplayQueues::eventsPerQueue + 10; ++i)
    {
        engine.postRhythmKey (noteOn, From::playback, id);
        engine.postKeyBySide (noteOn, 1, From::input);
    }

    EXPECT_EQ (allocations.count(), 0);
    EXPECT_EQ (locks.count(), 0);
    EXPECT_TRUE (engine.keyDisplayQueues.hasOverflowed (0));
    EXPECT_TRUE (engine.keyDisplayQueues.hasOverflowed (1));
}
