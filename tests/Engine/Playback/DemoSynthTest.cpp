/*
 * Checks a small synth from its event records up to its sound. The push functions append records
 * to a list, and renderBlock empties that list, fires the events at their sample offsets and puts
 * the sound into two buffers. The tests go from the records and the queue, through parts such as
 * noise, clipper and drum slots, to whole blocks. Voices, delays and meters carry their state from
 * block to block, so many tests render a few samples and compare that state before and after.
 * StereoBlock supplies the buffers, PreparedSynth a synth ready to render.
 */
#include "Engine/Playback/DemoSynth.h"
#include "Support/AllocationCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{
    using Event = DemoSynth::Event;
    using EventList = DemoSynth::EventList;

    /** An event from its fields in record order, reserved bytes 0. */
    Event event (int offset, int drum, int kind, int line, int slot, int note, int velocity, int flagA, int flagB,
                 int length)
    {
        // The record has gaps: drum is one byte at 4 while kind starts at 8, and flagB is at 29
        // while length starts at 32. No line below writes those gaps, so Event's own
        // initialisation has to leave them 0 for sameBytes to hold.
        Event e;
        e.offset = offset;
        e.drum = (std::uint8_t) drum;
        e.kind = kind;
        e.line = line;
        e.slot = slot;
        e.note = note;
        e.velocity = velocity;
        e.flagA = (std::uint8_t) flagA;
        e.flagB = (std::uint8_t) flagB;
        e.length = length;
        return e;
    }

    // Byte for byte, so a stray value in a reserved byte shows too.
    bool sameBytes (const Event& a, const Event& b) { return std::memcmp (&a, &b, sizeof (Event)) == 0; }

    std::string describe (const Event& e)
    {
        return "offset " + std::to_string (e.offset) + " drum " + std::to_string (e.drum) + " kind "
             + std::to_string (e.kind) + " line " + std::to_string (e.line) + " slot " + std::to_string (e.slot)
             + " note " + std::to_string (e.note) + " velocity " + std::to_string (e.velocity) + " flags "
             + std::to_string (e.flagA) + std::to_string (e.flagB) + " length " + std::to_string (e.length);
    }

    using Push = std::function<void (EventList&)>;

    // The arguments after the list are slot, drum kind, offset and velocity, so this is a hit of
    // kind 3 at sample 10. Just the slot varies between callers.
    void drumHit (EventList& list, int slot) { DemoSynth::pushDrumHit (list, slot, 3, 10, 100); }
}

TEST (DemoSynthEvents, TheRecordKeepsItsFieldsAtTheirBytes)
{
    // A field that is moved or resized shifts the ones behind it; the name in each case tells
    // which one moved first.
    struct Case { const char* field; size_t offset, expected; };

    for (auto c : { Case { "offset", offsetof (Event, offset), 0 }, Case { "drum", offsetof (Event, drum), 4 },
                    Case { "kind", offsetof (Event, kind), 8 }, Case { "line", offsetof (Event, line), 12 },
                    Case { "slot", offsetof (Event, slot), 16 }, Case { "note", offsetof (Event, note), 20 },
                    Case { "velocity", offsetof (Event, velocity), 24 }, Case { "flagA", offsetof (Event, flagA), 28 },
                    Case { "flagB", offsetof (Event, flagB), 29 }, Case { "length", offsetof (Event, length), 32 } })
        EXPECT_EQ (c.offset, c.expected) << c.field;
}

TEST (DemoSynthEvents, EachPushAppendsItsRecord)
{
    struct Case { const char* name; Push push; Event expected; };

    // The expected records show the conversions. A channel is held to 1..16 and stored less one:
    // 10 gives slot 9, 0 gives 0 and 20 gives 15. A negative offset becomes 0. A drum hit keeps
    // its kind in the note field, so kind 13 appears there, and chord events differ by kind: 1
    // starts, 2 continues, 3 ends.
    const Case cases[] {
        { "melodic", [] (EventList& l) { DemoSynth::pushMelodicNote (l, 1, 10, 5, 60, 100, true, false, 480); },
          event (5, 0, 0, 1, 9, 60, 100, 1, 0, 480) },
        { "melodic, channel 0 and negative offset",
          [] (EventList& l) { DemoSynth::pushMelodicNote (l, 0, 0, -7, 48, 90, false, true, 100); },
          event (0, 0, 0, 0, 0, 48, 90, 0, 1, 100) },
        { "melodic, channel 20", [] (EventList& l) { DemoSynth::pushMelodicNote (l, 0, 20, 0, 48, 90, false, false, 1); },
          event (0, 0, 0, 0, 15, 48, 90, 0, 0, 1) },
        { "drum", [] (EventList& l) { DemoSynth::pushDrumHit (l, 20, 13, 100, 90); },
          event (100, 1, 0, 0, 20, 13, 90, 0, 0, 0) },
        { "drum, negative offset", [] (EventList& l) { DemoSynth::pushDrumHit (l, 0, 0, -3, 1); },
          event (0, 1, 0, 0, 0, 0, 1, 0, 0, 0) },
        { "chord note", [] (EventList& l) { DemoSynth::pushChordStart (l, 3, 64, 70, 1000); },
          event (3, 0, 1, 0, 0, 64, 70, 0, 0, 1000) },
        { "chord tie", [] (EventList& l) { DemoSynth::pushChordContinue (l, 4, 67, 71, 2000); },
          event (4, 0, 2, 0, 0, 67, 71, 0, 0, 2000) },
        { "chord note off", [] (EventList& l) { DemoSynth::pushChordEnd (l, 8, 64); },
          event (8, 0, 3, 0, 0, 64, 0, 0, 0, 0) },
    };

    for (const auto& c : cases)
    {
        EventList list;
        // With one record already in the list, the push under test has to land at index 1. A push
        // that wrote over the first record would leave the count at 1.
        drumHit (list, 1);
        c.push (list);

        ASSERT_EQ (list.count, 2) << c.name;
        EXPECT_TRUE (sameBytes (list.events[1], c.expected)) << c.name << ": " << describe (list.events[1]);
    }
}

TEST (DemoSynthEvents, PushesOutsideTheirRangeOrIntoAFullListAreIgnored)
{
    struct Case { const char* name; Push push; bool fillFirst; };

    const Case cases[] {
        { "melodic line 2", [] (EventList& l) { DemoSynth::pushMelodicNote (l, 2, 1, 0, 60, 100, false, false, 10); }, false },
        { "melodic line -1", [] (EventList& l) { DemoSynth::pushMelodicNote (l, -1, 1, 0, 60, 100, false, false, 10); }, false },
        { "drum slot 21", [] (EventList& l) { drumHit (l, 21); }, false },
        { "drum slot -1", [] (EventList& l) { drumHit (l, -1); }, false },
        { "melodic into a full list", [] (EventList& l) { DemoSynth::pushMelodicNote (l, 0, 1, 0, 60, 100, false, false, 10); }, true },
        { "drum into a full list", [] (EventList& l) { drumHit (l, 0); }, true },
        { "chord note into a full list", [] (EventList& l) { DemoSynth::pushChordStart (l, 0, 60, 100, 10); }, true },
        { "chord tie into a full list", [] (EventList& l) { DemoSynth::pushChordContinue (l, 0, 60, 100, 10); }, true },
        { "chord off into a full list", [] (EventList& l) { DemoSynth::pushChordEnd (l, 0, 60); }, true },
    };

    for (const auto& c : cases)
    {
        EventList list;

        // Each record gets its own offset, i, so a push that overwrote or shifted one of them
        // would change the bytes compared below. The comparison spans the whole array, which also
        // finds a write beyond count.
        if (c.fillFirst)
            for (int i = 0; i < DemoSynth::maxEvents; ++i)
                DemoSynth::pushDrumHit (list, 5, 1, i, 64);

        const auto before = list;
        c.push (list);

        EXPECT_EQ (list.count, before.count) << c.name;
        EXPECT_EQ (std::memcmp (list.events.data(), before.events.data(), sizeof (list.events)), 0) << c.name;
    }
}

TEST (DemoSynthEvents, EveryBlockEmptiesTheQueueAndAResetIsTaken)
{
    struct Case { const char* name; bool prepared, reset; };

    // The unprepared case matters because such a synth renders nothing: if its queue were kept,
    // the events of later blocks would pile up until the list was full.
    for (auto c : { Case { "prepared", true, false }, Case { "prepared, reset raised", true, true },
                    Case { "never prepared", false, false } })
    {
        DemoSynth synth;

        if (c.prepared)
            synth.prepare (48000.0);

        synth.resetRequested.store (c.reset);
        drumHit (synth.eventQueue(), 0);
        DemoSynth::pushChordEnd (synth.eventQueue(), 0, 60);
        ASSERT_EQ (synth.queuedEvents().count, 2) << c.name;

        float left[64] {}, right[64] {};
        synth.renderBlock (left, right, 64, 120.0);

        EXPECT_EQ (synth.queuedEvents().count, 0) << c.name;
        EXPECT_FALSE (synth.resetRequested.load()) << c.name;
    }
}

TEST (DemoSynthDrumKinds, NamesMatchWholeInAnyCaseAndOtherwiseTheNoteDecides)
{
    // A known name wins over the note: "sd" at 20 gives 1, where the note alone would give 0.
    // Other names fall back on the note, and the cases bracket its steps: 39 gives 0, 40 and 59
    // give 8, 60 gives 12. A longer name or a leading space, as in "BDX" and " BD", is no match.
    struct Case { const char* name; int note, expected; };

    for (auto c : { Case { "oh", 60, 13 }, Case { "XY", 36, 0 }, Case { "XY", 50, 8 }, Case { "XY", 80, 12 },
                    Case { "BDX", 36, 0 }, Case { "", 39, 0 }, Case { "", 40, 8 }, Case { "", 59, 8 },
                    Case { "", 60, 12 }, Case { "Cl", 80, 3 }, Case { "EK", 80, 0 }, Case { "sd", 20, 1 },
                    Case { "MA", 30, 10 }, Case { "cy", 10, 14 }, Case { "CB", 90, 11 }, Case { " BD", 80, 12 } })
        EXPECT_EQ (drumKindForVoiceName (c.name, c.note), c.expected) << "\"" << c.name << "\" " << c.note;
}

//==============================================================================
namespace
{
    constexpr double demoRate = 48000.0;

    struct StereoBlock
    {
        explicit StereoBlock (int numSamples, float fill = 0.0f)
            : left ((size_t) numSamples, fill), right ((size_t) numSamples, fill) {}

        void render (DemoSynth& synth, double tempo = 120.0)
        {
            synth.renderBlock (left.data(), right.data(), (int) left.size(), tempo);
        }

        // Exact comparison is right here, since the fill value is stored and read back unchanged;
        // the smallest sample mixed in would show.
        bool isUntouched (float fill) const
        {
            for (size_t i = 0; i < left.size(); ++i)
                if (left[i] != fill || right[i] != fill)
                    return false;

            return true;
        }

        std::vector<float> left, right;
    };

    /** A synth prepared at 48 kHz: constructed in place, since it holds an atomic. */
    struct PreparedSynth
    {
        PreparedSynth() { synth.prepare (demoRate); }
        DemoSynth synth;
    };

    // Gives the first voice holding the note, or -1. Tests use -1 as the sign that a voice was
    // freed or stolen, so this depends on a freed voice no longer carrying its note.
    int findPadVoice (const DemoSynth& synth, int note)
    {
        for (size_t i = 0; i < synth.getPad().voices.size(); ++i)
            if (synth.getPad().voices[i].note == note)
                return (int) i;

        return -1;
    }
}

TEST (DemoSynthQueue, EqualOffsetsFireInPushOrderAndLateOffsetsAtTheLastSample)
{
    // A start and an end of one chord note at one offset: the order decides whether it holds.
    for (auto endFirst : { false, true })
    {
        // A fresh synth for each order, so that no voice left from the first pass can be found in
        // the second. An end that comes before its start has nothing to release, and the note then
        // holds with its gate open.
        PreparedSynth p;
        auto& queue = p.synth.eventQueue();

        if (endFirst)
            DemoSynth::pushChordEnd (queue, 5, 60);

        DemoSynth::pushDrumHit (queue, 0, 12, 30, 100);   // a later offset queued first
        DemoSynth::pushChordStart (queue, 5, 60, 100, 1000);

        if (! endFirst)
            DemoSynth::pushChordEnd (queue, 5, 60);

        StereoBlock block (64);
        block.render (p.synth);

        // Ended at once, the note fades out within the block and frees its voice.
        const auto voice = findPadVoice (p.synth, 60);
        EXPECT_EQ (voice >= 0, endFirst) << endFirst;

        if (voice >= 0)
        {
            EXPECT_TRUE (p.synth.getPad().voices[(size_t) voice].gate);
        }

        EXPECT_EQ (p.synth.getDrums().slots[0].elapsedSamples, 34) << "the hit still fires at its own offset";
    }

    // The sample a hit fires on counts as elapsed: offset 10 in a block of 64 leaves 64 - 10 = 54.
    // Offsets of 64 and beyond are held to sample 63 and leave 1, so a late event is played and
    // not lost.
    struct Case { int offset, expectedElapsed; };

    for (auto c : { Case { 10, 54 }, Case { 63, 1 }, Case { 64, 1 }, Case { 100000, 1 } })
    {
        PreparedSynth p;
        DemoSynth::pushDrumHit (p.synth.eventQueue(), 4, 14, c.offset, 100);
        StereoBlock block (64);
        block.render (p.synth);

        EXPECT_EQ (p.synth.getDrums().slots[4].elapsedSamples, c.expectedElapsed) << c.offset;
    }
}

TEST (DemoSynthBuildingBlocks, NoiseDelayTimesClipperFiltersAndDrumTriggers)
{
    // One xorshift step with shifts 13, 17 and 5 takes 1 to 8193, leaves it at 8193, then gives
    // 270369. The sample is that state divided by 2^31, less 1, so it lies from -1 up to just
    // below 1; here it is about -0.99987.
    std::uint32_t state = 1;
    const auto value = DemoSynth::nextNoiseSample (state);
    EXPECT_EQ (state, 270369u);
    EXPECT_FLOAT_EQ (value, (float) (270369.0 / 2147483648.0 - 1.0));

    // Zero is the fixed point of the generator: shifts and exclusive-ors of 0 stay 0. A seed must
    // therefore be non-zero, or the noise would be a constant.
    std::uint32_t zero = 0;
    DemoSynth::nextNoiseSample (zero);
    EXPECT_EQ (zero, 0u);

    // A dotted eighth is three quarters of a beat, 45 / bpm seconds. The tempo is held to 20..400:
    // 10 gives 45 / 20 = 2.25 and 1000 gives 45 / 400 = 0.1125. Zero, negative and NaN tempos
    // count as 120, which gives 0.375.
    struct Tempo { double bpm, seconds; };

    for (auto t : { Tempo { 0.0, 0.375 }, Tempo { 10.0, 2.25 }, Tempo { 1000.0, 0.1125 }, Tempo { 120.0, 0.375 },
                    Tempo { std::nan (""), 0.375 }, Tempo { -5.0, 0.375 } })
        EXPECT_DOUBLE_EQ (DemoSynth::dottedEighthSeconds (t.bpm), t.seconds) << t.bpm;

    // Quiet samples pass unchanged. Loud ones approach 0.75 in size without reaching it at -2,
    // hence the pair of checks: within 0.001 of the limit, yet still above it.
    EXPECT_FLOAT_EQ (DemoSynth::softClip (0.4f), 0.4f);
    EXPECT_NEAR (DemoSynth::softClip (-2.0f), -0.75f, 1.0e-3f);
    EXPECT_GT (DemoSynth::softClip (-2.0f), -0.75f);

    // A design frequency is held between 20 Hz and 0.45 of the sample rate, 21600 Hz at 48 kHz,
    // which stays below half the rate. An out-of-range request has to give the same filter, byte
    // for byte, as asking for the limit itself.
    struct Design { double asked, built; };

    for (auto d : { Design { 30000.0, 21600.0 }, Design { 5.0, 20.0 }, Design { 1000.0, 1000.0 } })
    {
        DemoSynth::Biquad asked, built;
        asked.setBandPass (d.asked, 0.8, demoRate);
        built.setBandPass (d.built, 0.8, demoRate);
        EXPECT_DOUBLE_EQ (DemoSynth::Biquad::designFrequency (d.asked, demoRate), d.built);
        EXPECT_EQ (std::memcmp (&asked, &built, sizeof (asked)), 0) << d.asked;
    }

    DemoSynth::DrumVoices drums;
    drums.prepare (demoRate);
    drums.trigger (0, 0, 0);
    // A velocity of 0 counts as 1: the gain is 0.55 + 0.45 / 127, about 0.5535, and the slot
    // starts like any other hit.
    EXPECT_FLOAT_EQ (drums.slots[0].gain, 0.55f + 0.45f / 127.0f);
    EXPECT_TRUE (drums.slots[0].active);

    // Kinds run from 0 to 14, so 15 is the first one refused. The slot stays inactive and is not
    // started with some default sound.
    for (auto kind : { 15, 16, -1 })
    {
        drums.trigger (1, kind, 100);
        EXPECT_FALSE (drums.slots[1].active) << kind;
    }

    // A slot outside the table is ignored, never written past its ends.
    drums.allOff();
    // Slot 0 still sounds from the first trigger until allOff, and isSilent could tell nothing
    // about these two calls without it.
    drums.trigger (-1, 0, 100);
    drums.trigger (21, 0, 100);
    EXPECT_TRUE (drums.isSilent());
}

TEST (DemoSynthPreparation, ConstructionValuesThenThePresetTable)
{
    DemoSynth fresh;
    EXPECT_FALSE (fresh.isPrepared());

    for (int v = 0; v < DemoSynth::numMelodicVoices; ++v)
    {
        const auto& voice = fresh.getVoice (v);
        EXPECT_EQ (voice.frequency, 110.0);
        EXPECT_EQ (voice.cutoffBase, 300.0f);
        EXPECT_EQ (voice.envelopeAmount, 0.6f);
        EXPECT_EQ (voice.decaySeconds, 0.18);
    }

    EXPECT_EQ (fresh.getDrums().noiseState, 2654435769u);
    EXPECT_EQ (fresh.getPad().randomSeed, 625341585u);

    // Before preparation nothing is added, whatever is queued.
    DemoSynth::pushDrumHit (fresh.eventQueue(), 0, 0, 0, 127);
    DemoSynth::pushMelodicNote (fresh.eventQueue(), 0, 1, 0, 60, 100, false, false, 100);
    StereoBlock untouched (256, 0.25f);
    untouched.render (fresh);
    EXPECT_TRUE (untouched.isUntouched (0.25f));

    // A rate of 0 would break each length and coefficient derived from it, so prepare falls back
    // on 48000 and hands that same rate to the voices.
    DemoSynth atZero;
    atZero.prepare (0.0);
    EXPECT_EQ (atZero.getSampleRate(), 48000.0);
    EXPECT_EQ (atZero.getVoice (0).sampleRate, 48000.0);

    PreparedSynth p;

    for (int v = 0; v < DemoSynth::numMelodicVoices; ++v)
    {
        const auto& voice = p.synth.getVoice (v);
        EXPECT_GE (voice.cutoffBase, 40.0f);
        EXPECT_LE (voice.cutoffBase, 4000.0f);
        EXPECT_GE (voice.envelopeAmount, 0.0f);
        EXPECT_LE (voice.envelopeAmount, 1.0f);
        EXPECT_GE (voice.decaySeconds, 0.02);
        EXPECT_LE (voice.decaySeconds, 2.0);
    }

    struct Preset { int voice; double pan; float cutoff; bool square; };

    for (auto c : { Preset { 0, 0.0, 300.0f, false }, Preset { 5, -0.7, 440.0f, false },
                    Preset { 10, 0.4, 260.0f, true }, Preset { 15, -0.45, 380.0f, false } })
    {
        // Equal-power panning: pan -1..1 maps to an angle of 0..90 degrees, scaled by the root of
        // 2 so that the centre has gain 1 on both sides. For pan -0.7 the angle is 13.5 degrees,
        // giving about 1.375 left and 0.330 right; the squares of the two add up to 2 at each pan.
        const auto angle = (c.pan + 1.0) * juce::MathConstants<double>::pi * 0.25;
        EXPECT_FLOAT_EQ (p.synth.getVoiceGainLeft (c.voice), (float) (std::sqrt (2.0) * std::cos (angle))) << c.voice;
        EXPECT_FLOAT_EQ (p.synth.getVoiceGainRight (c.voice), (float) (std::sqrt (2.0) * std::sin (angle))) << c.voice;
        EXPECT_EQ (p.synth.getVoice (c.voice).cutoffBase, c.cutoff) << c.voice;
        EXPECT_EQ (p.synth.getVoice (c.voice).squareMode, c.square) << c.voice;
    }

    // The line has to hold the longest delay, the 2.25 seconds of the slowest tempo: 48000 * 2.25
    // = 108000 samples, plus 4. A shorter line could not reach back that far.
    EXPECT_EQ (p.synth.getDelay (0).length, (int) std::ceil (demoRate * 2.25) + 4);
    // Before the first block the target is that of 120 bpm, 18000 samples.
    EXPECT_EQ (p.synth.getDelay (1).targetDelay, 0.375 * demoRate);
}

TEST (DemoSynthPreparation, TwoFreshSynthsSoundAlikeForTheSameEvents)
{
    PreparedSynth a, b;
    StereoBlock first (512), second (512);

    // Both events draw pseudo-random values, so equal output needs seeds that belong to each
    // synth. A generator shared between the two would give the second one other values.
    for (auto* synth : { &a.synth, &b.synth })
    {
        DemoSynth::pushDrumHit (synth->eventQueue(), 3, 1, 0, 100);     // a snare draws noise
        DemoSynth::pushChordStart (synth->eventQueue(), 0, 64, 100, 400); // the pad draws start phases
    }

    first.render (a.synth);
    second.render (b.synth);

    EXPECT_EQ (first.left, second.left);
    EXPECT_EQ (first.right, second.right);
    // The state has moved on from its construction value, which proves that the snare did draw
    // noise and that the equal buffers above are not equal for lack of it.
    EXPECT_NE (a.synth.getDrums().noiseState, 2654435769u);
    EXPECT_EQ (a.synth.getDrums().noiseState, b.synth.getDrums().noiseState);
    EXPECT_EQ (a.synth.getPad().voices[0].phases, b.synth.getPad().voices[0].phases);
}

TEST (DemoSynthRendering, RandomEventStormsStayWithinTheClipperAlsoReadBackFromAWav)
{
    PreparedSynth stereo, mono;
    juce::Random random (20260517);
    constexpr int blockSize = 512;
    constexpr int numBlocks = 200;
    StereoBlock block (blockSize);
    std::vector<float> monoBuffer ((size_t) blockSize);
    juce::AudioBuffer<float> recording (2, numBlocks * blockSize);
    auto loudest = 0.0f;

    for (int b = 0; b < numBlocks; ++b)
    {
        // A silent synth leaves its buffers alone, so samples of the previous block would stay in
        // them and be measured and recorded a second time.
        std::fill (block.left.begin(), block.left.end(), 0.0f);
        std::fill (block.right.begin(), block.right.end(), 0.0f);
        std::fill (monoBuffer.begin(), monoBuffer.end(), 0.0f);

        for (auto* synth : { &stereo.synth, &mono.synth })
        {
            // Seeded by the block number and built anew for each synth, so both receive the same
            // events and any failing block can be repeated. Drum kinds go up to 15, one past the
            // last that sounds, and velocities include 0.
            juce::Random events (b);

            for (int e = 0; e < 40; ++e)
            {
                const auto offset = events.nextInt (blockSize);
                const auto note = 24 + events.nextInt (80);
                const auto velocity = events.nextInt (128);

                switch (events.nextInt (4))
                {
                    case 0:  DemoSynth::pushDrumHit (synth->eventQueue(), events.nextInt (21), events.nextInt (16), offset, velocity); break;
                    case 1:  DemoSynth::pushMelodicNote (synth->eventQueue(), events.nextInt (2), 1 + events.nextInt (16), offset, note, velocity, events.nextBool(), events.nextBool(), events.nextInt (20000)); break;
                    case 2:  DemoSynth::pushChordStart (synth->eventQueue(), offset, note, velocity, events.nextInt (20000)); break;
                    default: DemoSynth::pushChordEnd (synth->eventQueue(), offset, note); break;
                }
            }
        }

        // The stereo synth gets a new tempo from 60 to 259 for each block, which keeps its delay
        // times moving under load. The mono one stays at 60, as nextInt (1) can only return 0.
        block.render (stereo.synth, 60.0 + random.nextInt (200));
        mono.synth.renderBlock (monoBuffer.data(), monoBuffer.data(), blockSize, 60.0 + random.nextInt (1));

        for (int i = 0; i < blockSize; ++i)
        {
            const auto k = (size_t) i;
            loudest = juce::jmax (loudest, std::abs (block.left[k]), std::abs (block.right[k]), std::abs (monoBuffer[k]));
            ASSERT_LE (std::abs (block.left[k]), 0.75f);
            ASSERT_LE (std::abs (block.right[k]), 0.75f);
            ASSERT_LE (std::abs (monoBuffer[k]), 0.75f);
            ASSERT_TRUE (std::isfinite (block.left[k]) && std::isfinite (monoBuffer[k]));
        }

        recording.copyFrom (0, b * blockSize, block.left.data(), blockSize);
        recording.copyFrom (1, b * blockSize, block.right.data(), blockSize);
    }

    EXPECT_GT (loudest, 0.5f) << "the storm reached the clipper";

    // The same sound through a WAV file, as a player would read it: float samples, so the
    // levels read back are the rendered ones.
    juce::TemporaryFile wav (".wav");
    juce::WavAudioFormat format;

    {
        // The writer takes over the stream, and its destruction at the end of this scope completes
        // the header and closes the file. The reader below must not open the file before that. At
        // 32 bits JUCE writes WAV samples as floats.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::FileOutputStream (wav.getFile()),
                                                                                 demoRate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (recording, 0, recording.getNumSamples()));
    }

    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (wav.getFile()), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, demoRate);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, (juce::int64) recording.getNumSamples());

    juce::Range<float> levels[2];
    reader->readMaxLevels (0, reader->lengthInSamples, levels, 2);
    juce::AudioBuffer<float> readBack (2, recording.getNumSamples());
    reader->read (&readBack, 0, readBack.getNumSamples(), 0, true, true);

    for (int channel = 0; channel < 2; ++channel)
    {
        // The length of a level range is the distance from the lowest to the highest sample, so
        // this also rules out a near-silent file that would pass both limits. The byte comparison
        // at the end shows that no sample was rounded on the way.
        EXPECT_GE (levels[channel].getStart(), -0.75f) << channel;
        EXPECT_LE (levels[channel].getEnd(), 0.75f) << channel;
        EXPECT_GT (levels[channel].getLength(), 0.5f) << channel;
        EXPECT_GT (readBack.getRMSLevel (channel, 0, readBack.getNumSamples()), 0.01f) << channel;
        EXPECT_EQ (std::memcmp (readBack.getReadPointer (channel), recording.getReadPointer (channel),
                                sizeof (float) * (size_t) recording.getNumSamples()), 0) << channel;
    }
}

TEST (DemoSynthRendering, OneBufferPassedTwiceReceivesTheHalfSumOfBothSides)
{
    // A quiet chord note stays below the clipper's knee, so the half-sum shows unbent.
    PreparedSynth stereo, mono;
    // Passing the same pointer twice is how a mono output is asked for. Without the halving, sound
    // panned to the centre would come out twice as loud as on either stereo side.
    StereoBlock block (1024);
    std::vector<float> monoBuffer (1024, 0.0f);

    for (auto* synth : { &stereo.synth, &mono.synth })
        DemoSynth::pushChordStart (synth->eventQueue(), 0, 60, 40, 2000);

    block.render (stereo.synth);
    mono.synth.renderBlock (monoBuffer.data(), monoBuffer.data(), 1024, 120.0);

    auto heard = 0.0f;

    for (size_t i = 0; i < monoBuffer.size(); ++i)
    {
        // Guards the premise of the comparison: above the knee the clipper bends each signal by
        // its own level, and the half-sum would no longer match. The check on heard afterwards
        // keeps two silent synths from passing.
        ASSERT_LT (std::abs (block.left[i]), 0.5f);
        EXPECT_NEAR (monoBuffer[i], (block.left[i] + block.right[i]) * 0.5f, 1.0e-6f) << i;
        heard = juce::jmax (heard, std::abs (monoBuffer[i]));
    }

    EXPECT_GT (heard, 0.0f);
}

TEST (DemoSynthRendering, ChordPadStealsTheOldestVoiceAndKeepsARepeatedNote)
{
    PreparedSynth p;
    StereoBlock block (64);

    // Eight notes fill the pad. Their offsets 0 to 7 give each voice its own start time, so there
    // is exactly one oldest voice to steal later.
    for (int n = 0; n < 8; ++n)
        DemoSynth::pushChordStart (p.synth.eventQueue(), n, 60 + n, 100, 48000);

    block.render (p.synth);
    const auto repeatedVoice = findPadVoice (p.synth, 63);
    const auto phasesBefore = p.synth.getPad().voices[(size_t) repeatedVoice].phases;

    // The phases had to be read before this restart. A note that still sounds must take its own
    // voice again, since a second voice on it would double the note and steal another one's place.
    DemoSynth::pushChordStart (p.synth.eventQueue(), 0, 63, 100, 48000);
    StereoBlock unrendered (1);
    unrendered.render (p.synth);
    EXPECT_EQ (findPadVoice (p.synth, 63), repeatedVoice);

    // One sample later the phases moved by exactly one increment each: none was drawn anew.
    const auto& voice = p.synth.getPad().voices[(size_t) repeatedVoice];

    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR (voice.phases[k], std::fmod (phasesBefore[k] + voice.increments[k], 1.0), 1.0e-12) << k;

    // Note 60 started first; note 63 was restarted last, so a ninth note takes 60's voice.
    const auto oldestVoice = findPadVoice (p.synth, 60);
    DemoSynth::pushChordStart (p.synth.eventQueue(), 0, 80, 100, 48000);
    unrendered.render (p.synth);

    EXPECT_EQ (findPadVoice (p.synth, 60), -1);
    EXPECT_EQ (findPadVoice (p.synth, 80), oldestVoice);
}

TEST (DemoSynthRendering, ASlideGlidesOnAHeldNoteAndStartsAnEndedOneNormally)
{
    // Both first notes carry the slide flag; only the length differs. 48000 samples outlast the
    // 400 rendered, while 10 are long over, and then there is no held note to glide from.
    struct Case { const char* name; int firstLength; bool glides; };

    for (auto c : { Case { "held", 48000, true }, Case { "ended", 10, false } })
    {
        PreparedSynth p;
        StereoBlock block (400);   // past the attack
        DemoSynth::pushMelodicNote (p.synth.eventQueue(), 0, 3, 0, 45, 100, false, true, c.firstLength);
        block.render (p.synth);

        const auto levelBefore = p.synth.getVoice (2).level;
        DemoSynth::pushMelodicNote (p.synth.eventQueue(), 0, 3, 0, 57, 100, false, false, 48000);
        StereoBlock one (1);
        one.render (p.synth);

        const auto& voice = p.synth.getVoice (2);

        if (c.glides)
        {
            // The glide lasts 0.06 s, 2880 samples, and one of them has been rendered, leaving
            // 2879. The pitch must then lie strictly between the two notes.
            EXPECT_EQ (voice.glideSamples, (int) (demoRate * 0.06)) << c.name;
            EXPECT_EQ (voice.glideSamplesLeft, voice.glideSamples - 1) << c.name;
            EXPECT_EQ (voice.attackSamplesLeft, 0) << c.name << ": the envelope is not restarted";
            EXPECT_LT (voice.frequency, 220.0) << c.name;
            EXPECT_GT (voice.frequency, 110.0) << c.name;
            // The level takes a single decay step from where the first note left it towards the
            // sustain. A restarted envelope would fail this.
            EXPECT_NEAR (voice.level, voice.sustain + (levelBefore - voice.sustain) * voice.decayCoefficient, 1.0e-6f);
        }
        else
        {
            EXPECT_EQ (voice.glideSamplesLeft, 0) << c.name;
            EXPECT_DOUBLE_EQ (voice.frequency, 220.0) << c.name;
            // The ordinary start has a 0.003 s attack, 144 samples, of which 143 remain after the
            // one rendered.
            EXPECT_EQ (voice.attackSamplesLeft, (int) (demoRate * 0.003) - 1) << c.name;
        }
    }
}

TEST (DemoSynthRendering, AfterAResetTheDrySoundReturnsAtOnceAndTheSendsLater)
{
    PreparedSynth p;
    // After a reset the sends stay shut for 0.15 s, 7200 samples. The first block covers just that
    // stretch, so the very next sample is the first to reach the delay.
    const auto muted = (int) (demoRate * 0.15);

    p.synth.requestReset();
    // The note lasts 96000 samples, far past the muted 7200, so it is still sounding when the send
    // opens. With a shorter one the last check would find nothing to send.
    DemoSynth::pushMelodicNote (p.synth.eventQueue(), 0, 1, 0, 48, 127, true, false, 96000);
    StereoBlock first (muted);
    first.render (p.synth);

    auto loudest = 0.0f;

    for (auto s : first.left)
        loudest = juce::jmax (loudest, std::abs (s));

    EXPECT_GT (loudest, 0.01f) << "the dry voice sounds at once";
    // The count returns to 0 as soon as input arrives, as the last check shows. Standing above the
    // length of the line, 108004 samples, it tells that the muted voice never got in.
    EXPECT_GT (p.synth.getDelay (0).silentCount, p.synth.getDelay (0).length) << "the delay received nothing";

    StereoBlock next (1);
    next.render (p.synth);
    EXPECT_EQ (p.synth.getDelay (0).silentCount, 0) << "the send opens after the muted samples";
}

TEST (DemoSynthRendering, TheTempoSetsTheDelayTarget)
{
    // At 48 kHz these are targets of 18000, 5400 and 36000 samples. They are the time asked for by
    // the tempo, and both delays share it.
    struct Case { double tempo, seconds; };

    for (auto c : { Case { 0.0, 0.375 }, Case { 1000.0, 0.1125 }, Case { 60.0, 0.75 } })
    {
        PreparedSynth p;
        DemoSynth::pushDrumHit (p.synth.eventQueue(), 0, 12, 0, 100);
        StereoBlock block (64);
        block.render (p.synth, c.tempo);

        EXPECT_DOUBLE_EQ (p.synth.getDelay (0).targetDelay, c.seconds * demoRate) << c.tempo;
        EXPECT_DOUBLE_EQ (p.synth.getDelay (1).targetDelay, c.seconds * demoRate) << c.tempo;
    }
}

TEST (DemoSynthRendering, ASilentSynthLeavesTheOutputsAndOnlyDecaysItsMeters)
{
    PreparedSynth p;
    DemoSynth::pushDrumHit (p.synth.eventQueue(), 0, 12, 0, 127);
    StereoBlock hit (256);
    hit.render (p.synth);

    // The drums show in meter 1. Indices without a meter, 3 and -1, read 0 and do not reach
    // outside the table.
    const auto peak = p.synth.getMeter (1);
    ASSERT_GT (peak, 0.0f);
    EXPECT_EQ (p.synth.getMeter (3), 0.0f);
    EXPECT_EQ (p.synth.getMeter (-1), 0.0f);

    // Let the hat ring out; drums feed neither delays nor reverbs.
    for (int b = 0; b < 12; ++b)
    {
        StereoBlock tail (1024);
        tail.render (p.synth);
    }

    const auto before = p.synth.getMeter (1);
    ASSERT_GT (before, 0.0f) << "the meter is still above the floor";

    // The buffers hold 0.125 beforehand, so a silent block that cleared them would be found as
    // surely as one that added sound.
    constexpr int quietSize = 100;
    StereoBlock quiet (quietSize, 0.125f);
    quiet.render (p.synth);

    EXPECT_TRUE (quiet.isUntouched (0.125f));
    // Meters fall by exp (-6.9) per second, to about a thousandth. A block of 100 samples takes a
    // factor of exp (-0.014375), about 0.9857, so the fall depends on time and not on block size.
    EXPECT_FLOAT_EQ (p.synth.getMeter (1), before * (float) std::exp (-6.9 * quietSize / demoRate));

    // From a level of 1 the floor of 1e-6 is reached after about 962 such blocks; the limit of
    // 4000 only keeps a meter that never gets there from looping for ever.
    for (int b = 0; b < 4000 && p.synth.getMeter (1) > 0.0f; ++b)
    {
        const auto last = p.synth.getMeter (1);
        quiet.render (p.synth);

        if (p.synth.getMeter (1) == 0.0f)
        {
            // The meter may jump to 0 only if the next decayed value would have been below the
            // floor; an earlier jump would cut off a level that still counts.
            EXPECT_LT (last * (float) std::exp (-6.9 * quietSize / demoRate), 1.0e-6f);
        }
    }

    EXPECT_EQ (p.synth.getMeter (1), 0.0f);
    EXPECT_TRUE (quiet.isUntouched (0.125f));
}

TEST (DemoSynthRendering, BusyAndIdleBlocksAllocateNothing)
{
    PreparedSynth p;
    constexpr int blockSize = 256;
    StereoBlock block (blockSize);
    int allocations = 0;

    {
        // The blocks run on this thread; a timer thread left by an earlier test may post meanwhile.
        selkor::test::CountedAllocations counter (selkor::test::CountedAllocations::Threads::thisOne);

        for (int b = 0; b < 1000; ++b)
        {
            auto& queue = p.synth.eventQueue();

            // Each note lasts 300 samples in blocks of 256, so it is still held for 44 samples
            // when its successor starts at the same offset. With the slide flag set in even
            // blocks, the odd ones glide and the even ones start normally.
            for (int channel = 1; channel <= 16; ++channel)
                DemoSynth::pushMelodicNote (queue, channel % 2, channel, channel, 36 + channel, 100, b % 3 == 0, b % 2 == 0, 300);

            // The slots walk through all 15 drum kinds, and slots 15 to 20 repeat the first six,
            // so each kind's code runs while allocations are counted.
            for (int slot = 0; slot < DemoSynth::numDrumSlots; ++slot)
                DemoSynth::pushDrumHit (queue, slot, slot % 15, slot * 3, 100);

            for (int n = 0; n < DemoSynth::numPadVoices; ++n)
                DemoSynth::pushChordContinue (queue, n, 50 + n, 90, 2000);

            block.render (p.synth);
        }

        // The idle half: no events are queued from here on, and 1000 blocks of 256 samples are
        // over five seconds for the sound to die away and the silent path to run.
        p.synth.requestReset();

        for (int b = 0; b < 1000; ++b)
            block.render (p.synth);

        // Read before the counter's scope ends and checked outside it, so that nothing GoogleTest
        // allocates is counted.
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0);
}
