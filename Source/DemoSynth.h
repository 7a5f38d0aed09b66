#pragma once

#include "Sequencer/Sequencer.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

/** The built-in sound that lets a pattern be heard without any instrument.

    The step schedulers queue the block's notes and drum hits into its event list while the
    block is scheduled; rendering takes them and empties the list at the end of the block. For
    now it makes no sound: rendering leaves the buffer as it is. The engine owns one; the audio
    side queues, prepares and renders it, other threads only raise resetRequested. */
class DemoSynth
{
public:
    /** One queued event, a fixed 36-byte record whose fields and reserved bytes keep their
        places, so a list can be copied and compared as plain bytes. */
    struct Event
    {
        std::int32_t offset = 0;           // sample offset within the block, 0 or more
        std::uint8_t drum = 0;             // 1: a drum hit
        std::uint8_t reserved1[3] {};
        std::int32_t kind = 0;             // non-drum: 0 melodic note, 1 chord start, 2 chord tie, 3 chord stop
        std::int32_t line = 0;             // melodic line 0 (A) or 1 (B); else 0
        std::int32_t slot = 0;             // melodic: channel index 0..15; drum: voice slot 0..20; else 0
        std::int32_t note = 0;             // MIDI note; the drum kind for a drum hit
        std::int32_t velocity = 0;
        std::uint8_t flagA = 0;            // melodic only: handed to the voice with the note
        std::uint8_t flagB = 0;            // melodic only: kept by the voice
        std::uint8_t reserved2[2] {};
        std::int32_t length = 0;           // samples (melodic notes, chord starts and ties); else 0
    };

    static constexpr int maxEvents = 128;

    /** The events of one block, in the order they were queued. */
    struct EventList
    {
        std::array<Event, maxEvents> events {};
        std::int32_t count = 0;

        bool isFull() const noexcept { return count >= maxEvents; }
        void clear() noexcept { count = 0; }
    };

    static constexpr int numDrumSlots = Sequencer::numRhythmVoices;   // one drum sound per rhythm voice

    DemoSynth() = default;

    /** Audio side, before playback: the synth renders nothing until it has been prepared. */
    void prepare (double sampleRate) noexcept;

    /** Audio thread, once per block after scheduling: adds the block's sound to the two
        channels and empties the event list, so nothing queued is played twice. A raised
        resetRequested first drops what is queued. */
    void renderBlock (float* left, float* right, int numSamples, double tempoBpm) noexcept;

    /** Audio thread: the list the step schedulers push into while a block is scheduled. */
    EventList& eventQueue() noexcept { return queue; }

    /** What is queued for the next render; any reader on the audio thread, or one that knows
        no block runs. */
    const EventList& queuedEvents() const noexcept { return queue; }

    /** Queues a melodic note on line 0 or 1 (anything else is ignored); the channel 1..16
        becomes the voice slot 0..15. Nothing when the list is full. */
    static void pushMelodicNote (EventList& list, int line, int channel, int offset, int note, int velocity,
                                 bool flagA, bool flagB, int length) noexcept;

    /** Queues a drum hit for voice slot 0..20 (any other slot is ignored) with a drum kind of
        demoDrumKindForInstrument. Nothing when the list is full. */
    static void pushDrumHit (EventList& list, int slot, int kind, int offset, int velocity) noexcept;

    /** Queue a chord note's start, tie (extends a sounding note, else starts it) and stop.
        Nothing when the list is full. */
    static void pushChordNote (EventList& list, int offset, int note, int velocity, int length) noexcept;
    static void pushChordTie (EventList& list, int offset, int note, int velocity, int length) noexcept;
    static void pushChordNoteOff (EventList& list, int offset, int note) noexcept;

    /** Raised by any thread to silence every voice at the next block. */
    std::atomic<bool> resetRequested { false };

    bool isPrepared() const noexcept { return prepared; }

private:
    EventList queue;
    bool prepared = false;
    double sampleRate = 48000.0;
};

static_assert (sizeof (DemoSynth::Event) == 36, "an event is a fixed 36-byte record");
static_assert (offsetof (DemoSynth::Event, length) == 32, "the reserved bytes keep every field in its place");
static_assert (std::is_trivially_copyable_v<DemoSynth::Event>, "events are copied as plain bytes");

/** The demo drum sound for a rhythm voice: its instrument name matched whole and without regard
    to case ("BD" 0, "SD" 1, ... "CY" 14); an empty or unknown name goes by the note instead:
    a kick below 40, a conga below 60, a closed hat above. Any thread. */
int demoDrumKindForInstrument (const juce::String& instrument, int note);
