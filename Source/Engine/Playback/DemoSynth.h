#pragma once

#include "Sequencer/Sequencer.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

/** The built-in sound that lets a pattern be heard without any instrument: 16 melodic voices
    (one per MIDI channel, each with a fixed sound), a drum machine with one slot per rhythm
    voice, an 8-voice chord pad, two tempo-synced delays, two reverbs, ducking by the kick, a
    soft clipper and three level meters.

    The step schedulers queue the block's notes and drum hits into its event list while the
    block is scheduled; rendering plays them and empties the list at the end of the block. The
    engine owns one. prepare runs on the message thread before processing; rendering and the
    pushes on the audio thread; requestReset from any thread. */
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
        std::int32_t kind = 0;             // non-drum: 0 melodic note, 1 chord start, 2 chord continue, 3 chord end
        std::int32_t line = 0;             // melodic device 0 (A) or 1 (B); else 0
        std::int32_t slot = 0;             // melodic: channel index 0..15; drum: voice slot 0..20; else 0
        std::int32_t note = 0;             // MIDI note; the drum kind for a drum hit
        std::int32_t velocity = 0;
        std::uint8_t flagA = 0;            // melodic only: accented
        std::uint8_t flagB = 0;            // melodic only: slides into the voice's next note
        std::uint8_t reserved2[2] {};
        std::int32_t length = 0;           // samples (melodic notes, chord starts and continues); else 0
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

    static constexpr int numMelodicVoices = 16;
    static constexpr int numDrumSlots = Sequencer::numRhythmVoices;   // one drum sound per rhythm voice
    static constexpr int numPadVoices = 8;
    static constexpr int numMeters = 3;
    static constexpr int chunkSize = 4096;          // the reverbs run over at most this many samples at once
    static constexpr int silentDrumKind = 15;

    /** Two-pole filter in transposed direct form II (the drums' noise colouring). */
    struct Biquad
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;

        /** Constant 0 dB peak band-pass; the frequency is kept within 20 .. 0.45 x the rate. */
        void setBandPass (double frequency, double q, double sampleRate) noexcept;
        void setHighPass (double frequency, double q, double sampleRate) noexcept;
        float process (float x) noexcept;

        /** The frequency a design asked for is built at. */
        static double designFrequency (double frequency, double sampleRate) noexcept;
    };

    /** One tempo-synced stereo delay whose two lines feed each other. */
    struct DelayLine
    {
        float wet = 0.0f;
        float feedback = 0.0f;
        float cutoffHz = 3000.0f;
        bool pingPong = true;              // the input enters line A, else line B
        std::vector<float> lineA, lineB;
        std::int32_t length = 0;
        std::int32_t writePosition = 0;
        double currentDelay = 0.0, targetDelay = 0.0;
        double smoothing = 0.0;
        float lowPassFactor = 0.0f;
        float lowA = 0.0f, lowB = 0.0f;
        std::int32_t silentCount = 0;

        /** Message thread: sizes the lines (allocates), then resets. */
        void prepare (double sampleRate, double longestSeconds);
        void reset() noexcept;
        void process (float x, float& outLeft, float& outRight) noexcept;
        bool isAsleep() const noexcept { return silentCount > length; }
    };

    /** The drum machine: one slot per rhythm voice, all drawing from one noise state. */
    struct DrumVoices
    {
        struct Slot
        {
            std::int32_t kind = 0;
            bool active = false;
            float gain = 0.0f;
            std::int32_t elapsedSamples = 0;
            double phase = 0.0, secondPhase = 0.0;     // radians
            double startFrequency = 0.0, endFrequency = 0.0, pitchFactor = 0.0, frequency = 0.0;
            float toneAmplitude = 0.0f, toneFactor = 0.0f;
            float noiseAmplitude = 0.0f, noiseFactor = 0.0f;
            Biquad filter;
        };

        double sampleRate = 48000.0;
        std::array<Slot, numDrumSlots> slots {};
        std::uint32_t noiseState = 0x9E3779B9u;

        void prepare (double newSampleRate) noexcept;
        /** A slot outside 0..20 is ignored; kind 15 (or any outside 0..14) leaves the slot silent. */
        void trigger (int slot, int kind, int velocity) noexcept;
        void allOff() noexcept;
        bool isSilent() const noexcept;
        float renderSample() noexcept;
    };

    /** One monophonic melodic voice: saw or pulse through a resonant ladder low-pass. */
    struct DemoSynthVoice
    {
        double sampleRate = 48000.0;
        double phase = 0.0;
        double frequency = 110.0;
        double glideFrom = 110.0, glideTo = 110.0;
        std::int32_t glideSamplesLeft = 0;
        std::int32_t glideSamples = 1;
        bool gate = false;
        std::int32_t gateSamplesLeft = 0;
        float level = 0.0f, peak = 0.0f, sustain = 0.0f;
        std::int32_t attackSamplesLeft = 0;
        float attackStep = 0.0f;
        float decayCoefficient = 0.0f;
        float releaseCoefficient = 0.0f;
        bool squareMode = false;
        float cutoffBase = 300.0f;
        float envelopeAmount = 0.6f;
        double decaySeconds = 0.18;
        float cutoff = 300.0f, cutoffTarget = 300.0f;
        float cutoffDecayCoefficient = 0.0f;
        std::int32_t cutoffHoldSamples = 0;
        std::array<double, 4> filterState {};

        void startNote (int note, int velocity, bool accent, bool glide, int lengthSamples) noexcept;
        float nextSample() noexcept;
        bool isSounding() const noexcept { return gate || level >= 1.0e-5f; }
    };

    /** The polyphonic chord pad: four detuned oscillators per voice, oldest voice stolen. */
    struct DemoPad
    {
        struct PadVoice
        {
            std::int32_t note = -1;
            bool gate = false;
            std::int32_t lengthLeft = 0;
            float level = 0.0f;
            std::int32_t stage = 0;        // 0 free, 1 attack, 2 decay, 3 sustain, 4 release, 5 kill
            float velocityGain = 0.0f;
            std::array<double, 4> phases {}, increments {};
            std::array<float, 4> filterStates {};   // left stage 1 and 2, right stage 1 and 2
            std::int32_t age = 0;
        };

        double sampleRate = 48000.0;
        float attackIncrement = 0.0f, decayCoefficient = 0.0f, releaseCoefficient = 0.0f, killCoefficient = 0.0f;
        double lfoPhase = 0.0, lfoIncrement = 0.0;
        std::int32_t controlCounter = 0;
        std::uint32_t randomSeed = 0x2545F491u;
        std::array<float, numPadVoices> filterCoefficients {};
        std::int32_t ageCounter = 0;
        std::array<PadVoice, numPadVoices> voices {};

        void prepare (double newSampleRate) noexcept;
        void startNote (int note, int velocity, int lengthSamples) noexcept;
        void continueNote (int note, int velocity, int lengthSamples) noexcept;
        void endNote (int note) noexcept;
        void killAll() noexcept;
        bool isSilent() const noexcept;
        void nextSample (float& left, float& right) noexcept;
    };

    DemoSynth() = default;

    /** Message thread, before processing (allocates): the synth renders nothing until it has
        been prepared. A rate not above 0 runs at 48000 Hz. */
    void prepare (double sampleRate);

    /** Any thread: silences voices, delays, drums, pad and reverbs at the next render. Only
        sets one atomic flag. */
    void requestReset() noexcept { resetRequested.store (true); }

    /** Audio thread, once per block after scheduling: adds the block's sound to the two
        channels (the same buffer may be passed twice for a mono output) and empties the event
        list, so nothing queued is played twice. Never allocates. */
    void renderBlock (float* left, float* right, int numSamples, double tempoBpm) noexcept;

    /** Audio thread: the list the step schedulers push into while a block is scheduled. */
    EventList& eventQueue() noexcept { return events; }

    /** What is queued for the next render; any reader on the audio thread, or one that knows
        no block runs. */
    const EventList& queuedEvents() const noexcept { return events; }

    /** Queues a melodic note on device 0 or 1 (anything else is ignored); the channel 1..16
        becomes the voice slot 0..15. Nothing when the list is full. */
    static void pushMelodicNote (EventList& list, int line, int channel, int offset, int note, int velocity,
                                 bool flagA, bool flagB, int length) noexcept;

    /** Queues a drum hit for voice slot 0..20 (any other slot is ignored) with a drum kind of
        drumKindForVoiceName. Nothing when the list is full. */
    static void pushDrumHit (EventList& list, int slot, int kind, int offset, int velocity) noexcept;

    /** Queue a chord note's start, continue (extends a held note, else starts it) and end.
        Nothing when the list is full. */
    static void pushChordStart (EventList& list, int offset, int note, int velocity, int length) noexcept;
    static void pushChordContinue (EventList& list, int offset, int note, int velocity, int length) noexcept;
    static void pushChordEnd (EventList& list, int offset, int note) noexcept;

    /** The level meters: 0 melodic voices, 1 drums, 2 chords; any other index reads 0. */
    float getMeter (int index) const noexcept;

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }

    const DemoSynthVoice& getVoice (int index) const noexcept { return voices[(size_t) juce::jlimit (0, numMelodicVoices - 1, index)]; }
    float getVoiceGainLeft (int index) const noexcept { return voiceGainLeft[(size_t) juce::jlimit (0, numMelodicVoices - 1, index)]; }
    float getVoiceGainRight (int index) const noexcept { return voiceGainRight[(size_t) juce::jlimit (0, numMelodicVoices - 1, index)]; }
    const DelayLine& getDelay (int index) const noexcept { return echoes[(size_t) juce::jlimit (0, 1, index)]; }
    const DrumVoices& getDrums() const noexcept { return drums; }
    const DemoPad& getPad() const noexcept { return pad; }

    /** The 32-bit xorshift (13 left, 17 right, 5 left) advanced once; a value in [-1, 1). */
    static float nextNoiseSample (std::uint32_t& state) noexcept;
    /** Per-sample factor of an exponential decay with this time constant. */
    static float decayCoefficient (double seconds, double sampleRate) noexcept;
    /** A dotted eighth note at the tempo, clamped to 20..400 bpm (120 when not above 0). */
    static double dottedEighthSeconds (double bpm) noexcept;
    /** Linear up to 0.5, then bends towards 0.75 and never exceeds it in size. */
    static float softClip (float x) noexcept;

private:
    void resetNow() noexcept;
    void applyEvent (const Event&) noexcept;
    bool isQuiet() const noexcept;
    void mixDemoOutput (float* left, float* right, bool mono, int start, int count) noexcept;
    void decayDemoMeters (const float* blockPeaks, int count) noexcept;

    std::array<DemoSynthVoice, numMelodicVoices> voices {};
    std::array<std::int32_t, numMelodicVoices> voiceEchoBus {};
    std::array<float, numMelodicVoices> voiceGainLeft {};
    std::array<float, numMelodicVoices> voiceGainRight {};
    std::array<DelayLine, 2> echoes {};
    DrumVoices drums;
    DemoPad pad;
    double sampleRate = 48000.0;
    std::array<bool, numMelodicVoices> slideNext {};
    EventList events;

public:
    /** Raised by any thread (through requestReset), exchanged back by the next render. */
    std::atomic<bool> resetRequested { false };

private:
    bool prepared = false;
    std::array<std::atomic<float>, numMeters> meters {};     // written by the audio thread, read for display
    juce::Reverb reverbVoices, reverbPad;
    std::vector<float> dryLeft, dryRight, voiceSendLeft, voiceSendRight, padSendLeft, padSendRight;
    std::int32_t maxBlock = 0;
    std::array<std::int32_t, 2> reverbTailSamples {};
    std::int32_t sendMuteSamples = 0;
    float kickPeak = 0.0f, duckEnvelope = 0.0f;
    float duckAttack = 0.0f, duckRelease = 0.0f;
};

static_assert (sizeof (DemoSynth::Event) == 36, "an event is a fixed 36-byte record");
static_assert (offsetof (DemoSynth::Event, length) == 32, "the reserved bytes keep every field in its place");
static_assert (std::is_trivially_copyable_v<DemoSynth::Event>, "events are copied as plain bytes");

/** The demo drum sound for a rhythm voice: its two-letter name matched whole and without regard
    to case ("BD" 0, "SD" 1, ... "CY" 14); an empty or unknown name goes by the note instead:
    a kick below 40, a conga below 60, a closed hat above. Any thread. */
int drumKindForVoiceName (const juce::String& name, int note);

/** Same as drumKindForVoiceName, under the name the publishing code calls. */
inline int demoDrumKindForInstrument (const juce::String& instrument, int note) { return drumKindForVoiceName (instrument, note); }
