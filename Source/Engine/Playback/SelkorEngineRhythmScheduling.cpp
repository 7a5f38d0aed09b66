/*
 * Turns the rhythm voices into timed notes for one audio block. playRhythmBlock first brings the
 * voices' condition tables up to date, then offers the transport steps around the block to
 * scheduleRhythmBlockStep, which drops those that cannot reach it and hands the rest to
 * scheduleRhythmStep. There the hits are collected through RhythmCacheReader, shifted by swing,
 * nudge, micro-timing and humanise, and started as note entries at sample positions counted from
 * the block's start. Values come from the pinned snapshot when there is one, otherwise from the
 * live tables. auditionRhythmVoice is a separate path that sounds one requested voice without the
 * clock.
 */
#include "SelkorEngine.h"
#include "SelkorProcessor.h"
#include "Sequencer/RhythmHumanise.h"
#include "Sequencer/StepArithmetic.h"
#include "Service/Playback/KeyStrike.h"
#include "Service/Playback/RhythmPlayback.h"

#include <cmath>
#include <limits>

namespace
{
    // Used both for the channel mask tests and as the source of the note entries, so a rhythm note
    // is filtered under the same number it is filed under.
    constexpr int rhythmSource = 2;
    constexpr int maxHits = SelkorEngine::maxRhythmHitsPerStep;
    constexpr int maxNotesPerHit = SelkorEngine::maxNotesPerRhythmHit;

    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. Hit
    // shifts and the look-ahead in rhythmNoteLength both round through here, so a predicted
    // position matches the one the hit later gets.
    int nearestInt (double value) noexcept
    {
        return (int) std::nearbyint (value);
    }

    /** What a voice's route tells one hit, read once so that the hit's notes agree even while
        the message thread resets the route. */
    struct RouteReading
    {
        int note;            // the voice's routed note; -1 for none
        int outputChannel;   // the channel its notes and demo hits go out on
        bool toDevice;       // an output device of its own, not the host's buffer
    };

    /** A resolved output device that is no longer waiting to be looked up takes the notes on
        channel 1; otherwise they go out on the route's channel. */
    RouteReading readRoute (const OutputRouteState& route) noexcept
    {
        // One load of the device decides both the channel and toDevice, so the two cannot
        // disagree. Limiting the route's channel to 1 to 16 keeps the note entry's row, which is
        // the channel less one, within 0 to 15.
        const auto toDevice = route.device.load() != nullptr;
        const auto outputChannel = toDevice && route.deviceToResolve.load() == 0 ? 1
                                                                              : juce::jlimit (1, 16, (int) route.channel.load());
        return { route.note.load(), outputChannel, toDevice };
    }
}

//==============================================================================
/** The rhythm rows at one transport step, as the hit collection reads them: a voice fires where
    its trigger row is set and it is neither hidden, muted nor owned by a device; its note is the
    step's own note when it has one. Inside a block it reads the step cache of the pinned snapshot;
    without one (the message thread, offline) the live tables, which only the publication writes. */
class SelkorEngine::RhythmCacheReader final : public Service::RhythmPlayback::StepReader
{
public:
    /** Only the voices set in voices fire (bit v for voice v). */
    RhythmCacheReader (const SelkorEngine& owner, std::int64_t step, int length,
                       std::uint32_t voices = allVoices) noexcept
        : engine (owner), cache (stepCacheOf (owner.pinnedSnapshot())), transportStep (step),
          patternLength (juce::jmax (1, length)), voicesAsked (voices) {}

    // The cheap tests stand first: a voice left out of the mask or not playable returns before
    // kindAt has to evaluate its hit.
    bool fires (int voice, int step) const noexcept override
    {
        return isAsked (voice) && isPlayable (voice) && kindAt (voice, step) != RhythmStepCache::noHit;
    }

    // Neither accent nor secondHit looks at the mask or at muting, so their answer means something
    // only after fires has said yes for the same voice and step.
    bool accent (int voice, int step) const noexcept override { return kindAt (voice, step) == RhythmStepCache::accentHit; }
    bool secondHit (int voice, int step) const noexcept override { return kindAt (voice, step) == RhythmStepCache::ratchetHit; }

    int note (int voice) const noexcept override
    {
        // The note is taken from the voice's own loop position, not from the pattern step. With a
        // voice length of 5 and no narrower zoom, transport step 7 reads the note of step 2.
        const auto played = engine.voicePlayStep (voice, transportStep, patternLength);

        if (cache != nullptr)
            return cache->noteAt (voice, played);

        // Without a cache the order is the step's note, then the voice's. A played step of -1,
        // which voicePlayStep returns when nothing plays, goes straight to the voice's note.
        if (played >= 0 && played < Sequencer::maxSteps)
            if (const auto own = engine.rhythmStepValues (voice, played).note; own >= 0)
                return own;

        return engine.rhythmVoiceValues (voice).note;
    }

    static constexpr std::uint32_t allVoices = ~0u;

private:
    bool isAsked (int voice) const noexcept
    {
        // Numbers outside 0 to 31 have no bit in the mask and count as asked for. Testing them
        // first also keeps the shift within the width of the word, beyond which it is undefined.
        return voice < 0 || voice >= 32 || (voicesAsked & (1u << voice)) != 0;
    }

    static const RhythmStepCache* stepCacheOf (const EngineSnapshot* snapshot) noexcept
    {
        // The pointer leads into the snapshot itself, so a reader must not be kept longer than the
        // snapshot stays pinned.
        return snapshot != nullptr ? &snapshot->rhythm.stepCache : nullptr;
    }

    bool isPlayable (int voice) const noexcept
    {
        if (cache != nullptr)
            return cache->isPlayable (voice);

        // Reading before the range test is harmless, as rhythmVoiceValues returns default values
        // for a number outside the voices; isVoice then rejects it.
        const auto values = engine.rhythmVoiceValues (voice);
        return RhythmStepCache::isVoice (voice)
            && RhythmStepCache::playableVoice (values.hidden, values.muted, values.deviceOwned);
    }

    int kindAt (int voice, int step) const noexcept
    {
        // The hit collection asks fires, accent and second hit of the same voice and step in turn:
        // the kind is worked out once.
        const auto remembered = RhythmStepCache::isVoice (voice) && rememberedSteps[(size_t) voice] == step;

        if (remembered)
            return rememberedKinds[(size_t) voice];

        // The step asked for, in the pass of the transport step.
        const auto base = transportStep - juce::jmax<std::int64_t> (0, transportStep) % patternLength;
        // base is the transport step at which the current pass began. Transport step 37 in a
        // pattern of 16 gives 37 - 5 = 32, so asking for step 5 evaluates transport step 37 again,
        // and step 6 would be 38.
        const auto kind = engine.rhythmHitWithHumanize (voice, step, patternLength, 0, nullptr, nullptr, base + step, true);

        // A number that is not a voice has no slot in the arrays, so its kind is worked out anew
        // on each call.
        if (RhythmStepCache::isVoice (voice))
        {
            rememberedSteps[(size_t) voice] = step;
            rememberedKinds[(size_t) voice] = kind;
        }

        return kind;
    }

    const SelkorEngine& engine;
    const RhythmStepCache* const cache;
    const std::int64_t transportStep;
    const int patternLength;
    const std::uint32_t voicesAsked;

    // Marks a voice whose kind has not been worked out. Zero would not do, since step 0 is a real
    // step and would then return the zero-filled kind as if it had been evaluated.
    static constexpr int noStep = std::numeric_limits<int>::min();
    mutable std::array<int, RhythmStepCache::numVoices> rememberedSteps = filledWith (noStep);
    mutable std::array<int, RhythmStepCache::numVoices> rememberedKinds {};

    static constexpr std::array<int, RhythmStepCache::numVoices> filledWith (int value) noexcept
    {
        std::array<int, RhythmStepCache::numVoices> values {};

        for (auto& v : values)
            v = value;

        return values;
    }
};

//==============================================================================
SelkorEngine::RhythmStepValues SelkorEngine::rhythmStepValues (int voice, int step) const noexcept
{
    // A voice or step out of range yields the struct's default values, so callers may pass the -1
    // of voicePlayStep without reading outside the tables.
    RhythmStepValues values;

    if (voice < 0 || voice >= numRhythmVoices || step < 0 || step >= Sequencer::maxSteps)
        return values;

    if (const auto* snapshot = pinnedSnapshot())
    {
        const auto& stored = snapshot->rhythm.voices[(size_t) voice].steps[(size_t) step];
        // Both returns fill the struct by position. A new field has to take the same place in the
        // struct, here and in the live branch below, or the values after it land in the wrong
        // members.
        return { stored.trig, stored.accent, stored.ratchet, stored.humanize, stored.micro, stored.note,
                 stored.velocity, stored.length, stored.intervals };
    }

    using V = RhythmVoiceRecord;
    // Here the fields are loaded one after another, so they are not one consistent reading the way
    // the snapshot's are.
    const auto& record = rhythmSequencer.voices[(size_t) voice];
    const auto& stored = record.steps[(size_t) step];
    return { stored[V::trig].load(), stored[V::accent].load(), stored[V::ratchet].load(), stored[V::humanize].load(),
             stored[V::micro].load(), stored[V::stepNote].load(), stored[V::velocity].load(), stored[V::length].load(),
             record.stepIntervals (step) };
}

// Tolerates a voice out of range by returning defaults; scheduleRhythmStep relies on this, as it
// reads the values of a hit before using its isVoice test.
SelkorEngine::RhythmVoiceValues SelkorEngine::rhythmVoiceValues (int voice) const noexcept
{
    RhythmVoiceValues values;

    if (voice < 0 || voice >= numRhythmVoices)
        return values;

    if (const auto* snapshot = pinnedSnapshot())
    {
        const auto& stored = snapshot->rhythm.voices[(size_t) voice];
        return { stored.note, stored.channel, stored.velocityLow, stored.velocityHigh, stored.hidden, stored.muted,
                 stored.deviceOwned, stored.frozen, stored.voiceSwing, stored.voiceNudge, stored.genSeed, stored.drumKind };
    }

    using V = RhythmVoiceRecord;
    const auto& record = rhythmSequencer.voices[(size_t) voice];
    return { record.settings[V::note].load(), record.settings[V::channel].load(), record.settings[V::velocityLow].load(),
             record.settings[V::velocityHigh].load(), record.settings[V::hidden].load(), record.settings[V::muted].load(),
             record.deviceOwned.load(), record.frozen.load(), record.voiceSwing.load(), record.voiceNudge.load(),
             record.genSeed.load(), record.drumKind.load() };
}

bool SelkorEngine::demoHearsRhythmChannel (int channel) const noexcept
{
    // A follower sounds nothing over MIDI, but its own demo sound still plays along.
    return bondState.followsBond.load() || emitMaskAllows (bondEmitMask(), rhythmSource, channel);
}

// Publishes which row, voice and step sounded last. From bit 40 the tag holds the low 24 bits of
// the block count, from bit 32 the row, from bit 24 the voice plus one and from bit 16 the step
// plus one. The added ones keep a real tag from being 0, which stands for a note that was not
// sent.
void SelkorEngine::updateLastSoundedTag (std::uint64_t tag) noexcept
{
    if (tag == 0)
        return;

    // A failed exchange reloads stored, so the loop judges the row again against whatever was
    // written meanwhile. A tag from another block is replaced whatever its row; within the same
    // block an equal row is replaced too.
    auto stored = audioThread.lastSoundedTag.load();

    // Within one block the lowest row wins, so the display shows the topmost voice that played.
    while (! ((stored >> 40) == (tag >> 40) && ((stored >> 32) & 0xFF) < ((tag >> 32) & 0xFF)))
        if (audioThread.lastSoundedTag.compare_exchange_weak (stored, tag))
            return;
}

//==============================================================================
SelkorEngine::RhythmStepContext SelkorEngine::makeRhythmStepContext (juce::MidiBuffer& midi, int numSamples,
                                                                     std::int64_t transportStep,
                                                                     int samplesPerStep) const noexcept
{
    RhythmStepContext context { midi };
    const auto* snapshot = pinnedSnapshot();

    context.renderContext = snapshot;
    // At least 1, because the pattern length is used as a divisor further on.
    context.patternLength = juce::jmax (1, snapshot != nullptr ? snapshot->rhythm.patternLength
                                                               : rhythmSequencer.patternLength.load());
    context.transportStep = transportStep;
    context.samplesPerStep = samplesPerStep;
    // The floors matter for very short steps. At 6000 samples a step, halfStep is 3000 and the
    // ratchet offset 750; at 4 samples the offset would come out as 0 and is raised to 1, so the
    // second strike never falls on the first.
    context.halfStep = juce::jmax (1, samplesPerStep / 2);
    context.defaultLength = juce::jmax (1, samplesPerStep / 2);
    context.ratchetOffset = juce::jlimit (1, juce::jmax (1, samplesPerStep - 1), samplesPerStep / 8);
    context.blockLength = numSamples;
    const auto swing = rhythmSwing (snapshot);
    context.swing = swing.amount;
    context.swingGrid = swing.grid;
    context.rhythmChannel = snapshot != nullptr ? snapshot->rhythm.channel : rhythmSequencer.rhythmChannel.load();

    // scheduleRhythmStep passes pointers to these arrays into the hit collection, so the context
    // must outlive that call.
    for (int voice = 0; voice < numRhythmVoices; ++voice)
    {
        const auto values = rhythmVoiceValues (voice);
        context.normalVelocities[(size_t) voice] = values.velocityLow;
        context.accentVelocities[(size_t) voice] = values.velocityHigh;
    }

    return context;
}

bool SelkorEngine::rhythmClockRuns() const noexcept
{
    const auto& clock = rhythmSequencer;
    // A positive samplesPerStep is what allows playRhythmBlock to divide by it.
    return rhythmClockActive() && clock.currentStep >= 0 && clock.loopSteps > 0 && clock.samplesPerStep > 0;
}

void SelkorEngine::playRhythmBlock (juce::MidiBuffer& midi, int numSamples) noexcept
{
    if (! rhythmClockRuns())
        return;

    // Each voice's neighbour conditions read what the voice before it decided in this pass. A
    // voice's tables are filled once per pass of its own length: the first block of the pass.
    auto neighbour = -1;

    for (int voice = 0; voice < numRhythmVoices; ++voice)
    {
        const auto length = getVoiceLength (voice);
        const auto& remembered = crossThread.voiceConditions[(size_t) voice].rememberedPass;
        // Has to be read before updateVoicePreviousPass, which may move the remembered pass on. A
        // changed value afterwards is the sign that a new pass of this voice has begun.
        const auto before = remembered.load();
        updateVoicePreviousPass (voice, length);

        if (remembered.load() != before)
            updateVoiceConditions (voice, length, neighbour);

        neighbour = voice;
    }

    const auto& clock = rhythmSequencer;
    // Counts steps from the clock's anchor to the block's start. With the anchor 11800 samples
    // back and 6000 samples a step, nearest is 2. Two finished loops of 16, current step 5 and no
    // offset make clockStep 37, so the search is centred on transport step 39.
    const auto nearest = (std::int64_t) std::nearbyint ((double) (audioThread.samplePosition - clock.anchorTime) / clock.samplesPerStep);
    const auto clockStep = (std::int64_t) clock.loopCount * clock.loopSteps + clock.currentStep - clock.stepOffset;

    // Steps on both sides are tried because swing, nudge, micro-timing and humanise can carry a
    // hit into this block from a step that nominally starts before or after it.
    for (auto i = nearest - rhythmStepsEitherSide; i <= nearest + rhythmStepsEitherSide; ++i)
        scheduleRhythmBlockStep (midi, numSamples, clockStep + i);
}

void SelkorEngine::scheduleRhythmBlockStep (juce::MidiBuffer& midi, int numSamples, std::int64_t transportStep) noexcept
{
    // Near the start of the transport the search also yields negative steps, which have no place
    // in the pattern and would give a negative remainder below.
    if (transportStep < 0 || ! rhythmClockRuns())
        return;

    const auto& clock = rhythmSequencer;
    const auto clockStep = (std::int64_t) clock.loopCount * clock.loopSteps + clock.currentStep - clock.stepOffset;
    const auto* snapshot = pinnedSnapshot();
    const auto length = juce::jmax (1, snapshot != nullptr ? snapshot->rhythm.patternLength
                                                           : rhythmSequencer.patternLength.load());
    const auto step = (int) (transportStep % length);

    // The clock's swing moves the step's start; the voices' own swing only adds the difference.
    const auto clockSwing = rhythmSwing (snapshot);
    const auto swing = swingOffset (step, 0, clockSwing.amount, clockSwing.grid);
    // The step's start in samples from the start of this block, negative if it lies before it.
    // Transport step 39 with the clock on 37, 6000 samples a step and the anchor 11800 samples
    // back gives 12000 - 11800 = 200, before swing.
    const auto start = (transportStep - clockStep) * clock.samplesPerStep + clock.anchorTime - audioThread.samplePosition
                     + nearestInt (clock.samplesPerStep * (double) swing);

    // Bounds the start to about two steps around the block while it is still 64 bits wide; it is
    // narrowed to int further down.
    if (start < -2 * (std::int64_t) clock.samplesPerStep || start > numSamples + 2 * (std::int64_t) clock.samplesPerStep)
        return;

    if (! rhythmStepReachesBlock (start, clock.samplesPerStep, numSamples))
        return;

    auto context = makeRhythmStepContext (midi, numSamples, transportStep, clock.samplesPerStep);
    // makeRhythmStepContext leaves swingStep unset, yet the hit shifts and note lengths measure
    // swing from it, so it has to be set before the step is scheduled.
    context.swingStep = step;
    scheduleRhythmStep (context, step, (int) (transportStep / length), (int) start, 0);
}

// A coarse test with the widest movement found in the whole pattern, so it may let through a step
// that sounds nothing here. The exact test for each hit follows in scheduleRhythmStep.
bool SelkorEngine::rhythmStepReachesBlock (std::int64_t start, int samplesPerStep, int numSamples) const noexcept
{
    const auto* snapshot = pinnedSnapshot();

    // The bounds come from the snapshot. Without one the step is let through and the tests on each
    // hit decide.
    if (snapshot == nullptr)
        return true;

    // A voice's own swing and the clock's each move a hit by at most a step either way, its nudge
    // by at most 0.16 of one; micro-timing by the largest step value / 384 of one.
    const auto spp = (double) samplesPerStep;
    const auto ownSwing = snapshot->rhythm.ownSwingOrNudge != 0 ? (std::int64_t) std::ceil (2.16 * spp) + 1 : 0;
    // A largest micro value of 96 at 6000 samples a step gives 1500, plus 1 to cover rounding.
    const auto micro = (std::int64_t) std::ceil (spp * snapshot->rhythm.largestMicro / 384.0) + 1;

    // The ratchet's second strike comes later still. Humanise moves nothing while its amount is
    // 0; else early by at most half a step, late by the widest jitter.
    const auto ratchet = (std::int64_t) juce::jlimit (1, juce::jmax (1, samplesPerStep - 1), samplesPerStep / 8);
    const auto humanises = snapshot->global.humanizeAmount > 0;
    const auto early = humanises ? (std::int64_t) juce::jmax (1, samplesPerStep / 2) : 0;
    const auto late = humanises ? (std::int64_t) std::ceil (2.0 * RhythmHumanise::timingSpread * spp) + 1 : 0;

    // The ratchet widens only the late side, since the second strike never comes before the first.
    const auto earliest = start - ownSwing - micro - early;
    const auto latest = start + ownSwing + micro + ratchet + late;
    return latest >= 0 && earliest < numSamples;
}

//==============================================================================
int SelkorEngine::maxHumaniseJitter (const RhythmStepContext& context) noexcept
{
    // The humanise amount reaches 2 (setting 100 % and lane value 100), the uniform draw 1.
    return (int) std::ceil (2.0 * RhythmHumanise::timingSpread * context.samplesPerStep) + 1;
}

int SelkorEngine::humaniseJitter (const RhythmStepContext& context, int voice, int step, bool humanise,
                                  float amount) const noexcept
{
    if (! humanise || amount <= 0.0f)
        return 0;

    // The draw depends on the voice's seed, the pattern step and the voice, with no block or pass
    // number in it. A step looked at in several neighbouring blocks therefore gets the same draw,
    // and rhythmNoteLength can foresee the jitter of a later hit.
    const auto key = RhythmHumanise::hitKey (step, voice) - RhythmHumanise::timingKeyOffset;
    const auto seed = (std::uint64_t) rhythmVoiceValues (voice).seed;
    const auto jitter = nearestInt (RhythmHumanise::hitUniform (seed, key) * amount * RhythmHumanise::timingSpread
                                    * context.samplesPerStep);
    // Holds the early side to half a step, the limit that rhythmHitOutOfReach and
    // rhythmStepReachesBlock count on. A larger early move would let them drop hits that belong in
    // the block.
    return juce::jmax (jitter, -context.halfStep);
}

float SelkorEngine::voiceOwnSwing (const RhythmStepContext& context, const RhythmVoiceValues& voice,
                                   int swingStep) const noexcept
{
    // The result is a fraction of a step, not samples. A voice without a swing of its own takes
    // the clock's amount, and a nudge of 8 adds 0.08, which is 480 samples at 6000 a step.
    const auto amount = voice.voiceSwing >= 1 ? (float) voice.voiceSwing : context.swing;
    return swingOffset (swingStep, context.loopStart, amount, context.swingGrid)
         + (float) juce::jlimit (-16, 16, voice.voiceNudge) / 100.0f;
}

int SelkorEngine::rhythmNoteLength (const RhythmStepContext& context, int voice, int step, int ownNote, int length,
                                    int shift) const noexcept
{
    const auto spp = context.samplesPerStep;
    // The length is a percentage of a step: 50 at 6000 samples gives 3000. What follows adjusts it
    // to the voice's next hit, if that hit carries a different step note.
    auto duration = juce::jmax (1, nearestInt ((double) spp * length / 100.0));

    if (context.patternLength <= 1)
        return duration;

    const auto voiceValues = rhythmVoiceValues (voice);
    const auto hasOwnSwing = voiceValues.voiceSwing > 0 || voiceValues.voiceNudge != 0;
    // The steps the note covers, rounded up, and one more for a hit that is moved early. A length
    // of 250 looks 3 + 1 = 4 steps ahead, but never as far as this same step in the next pass.
    const auto lookAhead = juce::jmin ((length + 99) / 100 + 1, context.patternLength - 1);
    const auto k = context.swingStep - context.loopStart;
    const auto globalSwing = [&] (int j) { return swingOffset (context.loopStart + j, context.loopStart, context.swing,
                                                               context.swingGrid); };

    for (int i = 1; i <= lookAhead; ++i)
    {
        // nextTransport keeps counting while nextStep wraps, so conditions and humanise of a hit
        // beyond the pattern's end are evaluated in the pass it belongs to.
        const auto nextTransport = context.transportStep + i;
        const auto nextStep = (step + i) % context.patternLength;
        const RhythmCacheReader reader (*this, nextTransport, context.patternLength);

        if (! reader.fires (voice, nextStep))
            continue;

        const auto played = voicePlayStep (voice, nextTransport, context.patternLength);

        // Compares the step notes as stored, so two steps that both hold -1 and use the voice's
        // note count as equal. With an equal note the search ends and the length stays as it is.
        if (played < 0 || played > 127 || rhythmStepValues (voice, played).note == ownNote)
            return duration;

        const auto next = rhythmStepValues (voice, played);
        // Only the difference from the clock's swing is taken, because the clock's part enters
        // nextShift separately. Without own swing or nudge the difference is nothing.
        const auto own = hasOwnSwing ? voiceOwnSwing (context, voiceValues, context.swingStep + i) - globalSwing (k + i) : 0.0f;
        double humaniseAmount = 0.0;
        const auto humanise = rhythmHumanizeAt (voice, nextStep, context.patternLength,
                                                (int) (nextTransport / context.patternLength), humaniseAmount,
                                                nextTransport, true);
        const auto amount = (float) humaniseAmount;

        // Where the next hit moves from its even place, measured against this step's start, which
        // already holds the clock's swing at k. It has to mirror the shift and jitter that
        // scheduleRhythmStep will give that hit.
        const auto nextShift = nearestInt (spp * (double) (globalSwing (k + i) - globalSwing (k) + own))
                             + (next.micro != 0 ? nearestInt (spp * next.micro / 384.0) : 0)
                             + humaniseJitter (context, voice, nextStep, humanise, amount);
        // Positive when the next hit moves later than this one does. At 6000 samples a step the
        // minimum is 250: a length of 100 before a hit one step on, with no gap, becomes 5750,
        // while a length of 150 with a gap of -600 becomes 9000 - 600 = 8400.
        const auto gap = nextShift - shift;
        const auto minimum = juce::jmax (1, nearestInt (spp / 24.0));

        // A length beyond the next hit overlaps it on purpose; a shorter one ends before it.
        if (length > 100 * i)
            duration = juce::jmax (duration + gap, minimum);
        else
            duration = juce::jmax (juce::jmin (i * spp + gap - minimum, duration), minimum);

        return duration;
    }

    return duration;
}

// The movement of a hit beyond its step's start, in samples and without humanise. The clock's
// swing is subtracted because start already contains it; leaving it in would swing the hit twice.
int SelkorEngine::rhythmHitShift (const RhythmStepContext& context, const RhythmVoiceValues& voiceValues,
                                  const RhythmStepValues& stepValues) const noexcept
{
    auto shiftSwing = 0;

    if (voiceValues.voiceSwing > 0 || voiceValues.voiceNudge != 0)
        shiftSwing = nearestInt (context.samplesPerStep
                                 * (double) (voiceOwnSwing (context, voiceValues, context.swingStep)
                                             - swingOffset (context.swingStep, context.loopStart, context.swing,
                                                            context.swingGrid)));

    // Micro-timing counts in 384ths of a step: 48 at 6000 samples moves the hit 750 later, -48 as
    // much earlier.
    const auto shiftMicro = stepValues.micro != 0 ? nearestInt (context.samplesPerStep * stepValues.micro / 384.0) : 0;
    return shiftSwing + shiftMicro;
}

bool SelkorEngine::rhythmHitOutOfReach (const RhythmStepContext& context, int unjittered) noexcept
{
    // Humanise moves a hit at most this far: late by the widest jitter, early by half a step.
    return unjittered + maxHumaniseJitter (context) < 0 || unjittered - context.halfStep >= context.blockLength;
}

// Works from the shift alone, before conditions are evaluated, so it does not yet know whether a
// voice plays a ratchet. It therefore keeps a voice if either strike position could fall in the
// block.
std::uint32_t SelkorEngine::rhythmVoicesInReach (const RhythmStepContext& context, int start) const noexcept
{
    static_assert (numRhythmVoices <= 32, "one bit per voice");
    std::uint32_t voices = 0;

    for (int voice = 0; voice < numRhythmVoices; ++voice)
    {
        const auto played = voicePlayStep (voice, context.transportStep, context.patternLength);
        const auto stepValues = played >= 0 && played < Sequencer::maxSteps ? rhythmStepValues (voice, played)
                                                                            : RhythmStepValues {};
        const auto first = start + rhythmHitShift (context, rhythmVoiceValues (voice), stepValues);

        // The ratchet's second strike comes later than the first, which humanise alone moves.
        if (! rhythmHitOutOfReach (context, first) || ! rhythmHitOutOfReach (context, first + context.ratchetOffset))
            voices |= 1u << voice;
    }

    return voices;
}

// Starts the notes of one transport step that fall in this block. The return value is the number
// of hits collected, including those then passed over because they lie outside the block.
int SelkorEngine::scheduleRhythmStep (const RhythmStepContext& context, int step, int pass, int start, int) noexcept
{
    // Most voices a block looks at strike in another block: their hits are not worked out.
    const RhythmCacheReader reader (*this, context.transportStep, context.patternLength,
                                    rhythmVoicesInReach (context, start));
    const RhythmVelocities velocities { 80, 110, context.normalVelocities.data(), context.accentVelocities.data() };

    std::array<RhythmHit, maxHits> hits;
    const auto count = collectStepHits (reader, step, numRhythmVoices, velocities, hits.data(), maxHits);

    for (int h = 0; h < count; ++h)
    {
        const auto& hit = hits[(size_t) h];
        const auto voice = hit.voice;
        const auto isVoice = voice >= 0 && voice < numRhythmVoices;
        const auto played = isVoice ? voicePlayStep (voice, context.transportStep, context.patternLength) : -1;
        const auto hasStep = played >= 0 && played < Sequencer::maxSteps;
        const auto stepValues = hasStep ? rhythmStepValues (voice, played) : RhythmStepValues {};
        const auto voiceValues = rhythmVoiceValues (voice);
        // The index is limited so that a hit numbered outside the voices cannot read past the
        // array.
        const auto route = readRoute (rhythmSequencer.voices[(size_t) juce::jlimit (0, numRhythmVoices - 1, voice)].route);

        const auto shiftBeforeJitter = rhythmHitShift (context, voiceValues, stepValues);
        const auto unjittered = start + shiftBeforeJitter + (hit.secondHit ? context.ratchetOffset : 0);

        // A hit the widest humanise jitter could not bring into the block is passed over before
        // its humanise lane is evaluated.
        if (rhythmHitOutOfReach (context, unjittered))
            continue;

        // The step's own note, which the reader has already put into hit.note, comes first, then
        // the route's note, then the voice's.
        const auto note = juce::jlimit (0, 127, stepValues.note == -1 && route.note >= 0 ? route.note : hit.note);
        auto velocity = stepValues.velocity >= 1 ? stepValues.velocity : hit.velocity;
        auto jitter = 0;

        // The second strike gets no humanise of its own and stays at the unjittered ratchet
        // offset.
        if (! hit.secondHit && isVoice)
        {
            double humaniseAmount = 0.0;
            const auto humanise = rhythmHumanizeAt (voice, step, context.patternLength, pass, humaniseAmount,
                                                    context.transportStep, true);
            const auto amount = (float) humaniseAmount;

            if (humanise && amount > 0.0f)
            {
                // Velocity and timing subtract offsets of their own from the same hit key, so each
                // has its own key for the draw.
                const auto key = RhythmHumanise::hitKey (step, voice) - RhythmHumanise::velocityKeyOffset;
                velocity += nearestInt (RhythmHumanise::hitUniform ((std::uint64_t) voiceValues.seed, key) * amount
                                        * RhythmHumanise::velocitySpread);
                velocity = juce::jlimit (1, 127, velocity);
                jitter = humaniseJitter (context, voice, step, humanise, amount);
            }
        }

        const auto shift = shiftBeforeJitter + jitter;
        const auto position = start + shift + (hit.secondHit ? context.ratchetOffset : 0);

        // The final test, with the real jitter; the one above used only its widest bounds.
        // Positions run from 0 to one less than the block length.
        if (position < 0 || position >= context.blockLength)
            continue;

        if (! hit.secondHit && isVoice)
        {
            // A step is examined in several blocks, and a swing or humanise setting changed
            // between them could move its hit into a second one. The guard lets the first strike
            // of a transport step through once. The second strike is exempt, as it shares that
            // step and would be dropped after the first.
            auto& guard = audioThread.lastRhythmStepScheduled[(size_t) voice];

            if (guard == context.transportStep)
                continue;

            guard = context.transportStep;
        }

        if (isVoice)
            audioThread.voiceCurrentSteps[(size_t) voice].store (played);

        const auto outputChannel = route.outputChannel;

        // The demo sound plays every voice, with or without a MIDI channel of its own.
        if (isVoice && isDemoSoundEnabled() && demoHearsRhythmChannel (outputChannel))
            DemoSynth::pushDrumHit (demoSynth.eventQueue(), voice, voiceValues.drumKind, position, velocity);

        // Decides whether the voice plays notes at all and is kept as the source channel; the
        // notes themselves go out on the route's channel. A value below 1 ends the hit here, after
        // the demo sound has been queued.
        const auto patternChannel = voiceValues.channel >= 1 ? voiceValues.channel : context.rhythmChannel;

        if (patternChannel < 1)
            continue;

        // The notes: the hit's note, then each interval of the step on top, up to eight.
        std::array<int, maxNotesPerHit> notes {};
        int noteCount = 0;
        notes[(size_t) noteCount++] = note;

        for (int i = 0; i < 7 && noteCount < maxNotesPerHit; ++i)
        {
            // Intervals are packed seven bits each, lowest first, and a zero ends the list. A
            // value of 900 is 4 + (7 << 7), so note 60 becomes 60, 64 and 67.
            const auto interval = (int) ((stepValues.intervals >> (7 * i)) & 0x7F);

            if (interval == 0)
                break;

            const auto stacked = note + interval;

            // A stacked note above 127 or already in the chord is left out, and the intervals
            // after it are still read. Limiting it instead could strike note 127 twice.
            if (stacked > 127 || std::find (notes.begin(), notes.begin() + noteCount, stacked) != notes.begin() + noteCount)
                continue;

            notes[(size_t) noteCount++] = stacked;
        }

        // A length of 0 means half a step. Only a voice's first strike is fitted to its next hit;
        // a second strike keeps its plain percentage.
        const auto duration = stepValues.length == 0 ? context.defaultLength
                            : (hit.secondHit || ! isVoice
                                   ? juce::jmax (1, nearestInt ((double) context.samplesPerStep * stepValues.length / 100.0))
                                   : rhythmNoteLength (context, voice, step, stepValues.note, stepValues.length, shift));

        const auto send = emitMaskAllows (bondEmitMask(), rhythmSource, outputChannel);
        const auto velocityByte = juce::jlimit (1, 127, velocity);
        std::uint64_t tag = 0;

        // The tag is built only for notes that are sent. For the rest it stays 0, which
        // updateLastSoundedTag ignores.
        if (send && isVoice)
            tag = ((std::uint64_t) ((std::uint32_t) audioThread.blockCount & 0xFFFFFFu) << 40)
                | ((std::uint64_t) juce::jlimit (0, 255, rhythmVoiceRow (voice)) << 32)
                | ((std::uint64_t) (voice + 1) << 24)
                | ((std::uint64_t) (hasStep ? played + 1 : 0) << 16);

        // From here on start names the note entry and hides the step's start position, which
        // position has already taken in.
        NoteEntry start;
        start.row = outputChannel - 1;
        start.channel = outputChannel;
        start.velocity = velocityByte;
        start.source = rhythmSource;
        start.sourceChannel = patternChannel > 16 ? 16 : patternChannel;
        start.send = send;
        start.shownChannel = outputChannel;
        start.tag = (std::int64_t) tag;
        start.position = position;
        // Counted from this block's start like the position, and it may lie beyond the block's
        // end.
        start.due = position + duration;

        for (int n = 0; n < noteCount; ++n)
        {
            start.note = notes[(size_t) n];

            // Any answer other than a strike leaves both the note count and the display tag
            // untouched; the chord's remaining notes are still tried.
            if (startNoteEntry (audioThread.blockNoteStates, context.midi, start) != Service::KeyStrike::strike)
                continue;

            audioThread.rhythmNoteOnCount.fetch_add (1);

            // The display does not follow a voice that plays to a device of its own, nor a frozen
            // voice on a step with its own note.
            if (send && ! (voiceValues.frozen != 0 && stepValues.note >= 0) && ! route.toDevice)
                updateLastSoundedTag (tag);
        }
    }

    return count;
}

//==============================================================================
void SelkorEngine::auditionRhythmVoice (juce::MidiBuffer& midi, int numSamples) noexcept
{
    // Taking the request and clearing it in one exchange means it is played at most once. It is
    // used up even when the block is empty or the voice turns out to have no note.
    const auto voice = crossThread.pendingAudition.exchange (-1);

    if (voice < 0 || voice >= numRhythmVoices || numSamples < 1)
        return;

    // Step 0 stands for the voice: its own note is preferred, then the voice's, and with neither
    // there is nothing to sound.
    const auto stepNote = rhythmStepValues (voice, 0).note;
    const auto voiceValues = rhythmVoiceValues (voice);

    if (stepNote < 0 && voiceValues.note < 0)
        return;

    // The voices carry no octave shift of their own: the note is the step's or the voice's.
    const auto note = juce::jmin (127, stepNote >= 0 ? stepNote : voiceValues.note);
    const auto* snapshot = pinnedSnapshot();
    const auto rhythmChannel = snapshot != nullptr ? snapshot->rhythm.channel : rhythmSequencer.rhythmChannel.load();
    const auto ownChannel = voiceValues.channel >= 1 ? voiceValues.channel : rhythmChannel;

    if (ownChannel < 1)
        return;

    // The audition goes out on the voice's pattern channel, or the rhythm channel if it has none,
    // and does not consult the output route.
    const auto channel = juce::jmin (16, ownChannel);
    const auto send = emitMaskAllows (bondEmitMask(), rhythmSource, channel);
    const auto sampleRate = processor.getSampleRate() > 0.0 ? processor.getSampleRate() : 44100.0;

    std::uint64_t tag = 0;

    // Same layout as the tag of a scheduled hit; the 1 at bit 16 is step 0 plus one.
    if (send)
        tag = ((std::uint64_t) ((std::uint32_t) audioThread.blockCount & 0xFFFFFFu) << 40)
            | ((std::uint64_t) juce::jlimit (0, 255, rhythmVoiceRow (voice)) << 32)
            | ((std::uint64_t) (voice + 1) << 24)
            | ((std::uint64_t) 1 << 16);

    NoteEntry entry;
    entry.row = channel - 1;
    entry.channel = channel;
    entry.note = note;
    entry.position = 0;
    // The note lasts 0.12 seconds: 5760 samples at 48000 Hz, or 5292 at the 44100 Hz assumed when
    // the processor reports no rate.
    entry.due = juce::jmax (1, nearestInt (0.12 * sampleRate));
    entry.velocity = 100;
    entry.source = rhythmSource;
    entry.sourceChannel = channel;
    entry.send = send;
    entry.shownChannel = channel;
    entry.tag = (std::int64_t) tag;
    entry.kind = NoteEntryKind::audition;

    if (startNoteEntry (audioThread.blockNoteStates, midi, entry) != Service::KeyStrike::strike)
        return;

    audioThread.rhythmNoteOnCount.fetch_add (1);
    updateLastSoundedTag (tag);
}
