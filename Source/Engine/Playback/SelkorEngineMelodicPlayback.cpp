/*
 * Plays the melodic line into each audio block and decides how long its notes last.
 * playMelodicBlock finds the steps whose shifted start falls inside the block and gives each to
 * playMelodicStep, which sends the step's automation and then starts a note or moves the end of
 * one held over from before. The number of the last step played is kept on the audio thread so
 * that neighbouring blocks do not play a step twice. melodicNoteLength combines gate, ties, slides
 * and the timing of the following note, and slideLengths applies the same tie and slide rules to a
 * whole pass at once.
 */
#include "SelkorEngine.h"

#include "Utility/IntegerArithmetic.h"

#include <cmath>

namespace
{
    constexpr int melodicPlaybackPart = 1;   // the emit mask's melodic group

    /** Timing arithmetic rounds halves to the even neighbour. */
    int nearestEvenSample (double value) noexcept
    {
        return (int) std::nearbyint (value);
    }

    /** A melodic step's length in samples after the note's last step slides out: span further
        tied steps plus the slide into the next step, never past 2 - 1/24 of a step beyond the last. */
    double slideOutSteps (int span, int nextPercent) noexcept
    {
        // With no tied steps, a next gate of 50 percent gives 1.5 steps, while 100 percent would
        // give 2 and is held at 2 - 1/24, about 1.958.
        return juce::jmin (span + 1 + nextPercent / 100.0, span + 2 - 1.0 / 24.0);
    }
}

// Ties compare what the lanes say of the two steps.

bool SelkorEngine::stepTiesToNext (int step, int pass, int loopStart, int loopLength, int counter, int fixedPickA,
                                   int fixedPickB) const noexcept
{
    return stepsPlaySameNote (step, step + 1, pass, loopStart, loopLength, counter, fixedPickA, fixedPickB);
}

bool SelkorEngine::stepsPlaySameNote (int stepA, int stepB, int pass, int loopStart, int loopLength,
                                      int counter, int fixedPickA, int fixedPickB) const noexcept
{
    // counter belongs to stepA; the context derives stepB's counter from it through counterAt.
    MelodicStepContext context { pass, loopStart, std::max (1, loopLength), stepA, counter };
    context.fixedPickA = fixedPickA;
    context.fixedPickB = fixedPickB;
    const auto a = octaveAndNoteAt (context, stepA);
    const auto b = octaveAndNoteAt (context, stepB);

    if (a.octave != b.octave || a.note != b.note)
        return false;

    const auto deviceOf = [&] (int step)
    {
        return laneValueAt (deviceLane, pass, step, loopStart, context.loopLength, nullptr, 2, nullptr, context.counterAt (step)) != 0;
    };

    const auto deviceA = deviceOf (stepA), deviceB = deviceOf (stepB);
    // Equal notes on different channels are two notes, so the channel has the last word once
    // octave and note agree.
    return melodicStepChannel (context, stepA, deviceA) == melodicStepChannel (context, stepB, deviceB);
}

//==============================================================================
void SelkorEngine::playMelodicBlock (juce::MidiBuffer& midi, int numSamples, bool muted) noexcept
{
    const auto& clock = melodicSequencer;

    // The clock must have a current step, a loop, a step length and an anchor; the step length and
    // loop length are divisors below.
    if (clock.currentStep < 0 || clock.loopSteps <= 0 || clock.samplesPerStep <= 0 || clock.anchorTime < 0)
        return;

    int origin = 0;
    const auto zoomed = getPatternSteps (true, &origin);

    if (zoomed <= 0)
        return;

    // The line's condition table is filled in the first block of each pass.
    if (! muted)
    {
        // The remembered pass has to be read before the update, as the difference between the two
        // readings is what reveals a new pass.
        const auto before = crossThread.melodicConditions.rememberedPass.load();
        updateMelodicPreviousPass (zoomed);

        if (crossThread.melodicConditions.rememberedPass.load() != before)
            updateMelodicConditions (zoomed);
    }

    const auto d = (std::int64_t) clock.samplesPerStep;
    const auto patternSteps = (std::int64_t) clock.loopSteps;
    // Steps are counted from the clock's anchor and the nearest one is the centre of the search:
    // 13000 samples after the anchor at 6000 per step gives 2. Steps on both sides are tried
    // because swing and micro-timing can carry them into this block.
    const auto end = (std::int64_t) std::nearbyint ((double) (audioThread.samplePosition - clock.anchorTime) / (double) d);

    for (auto i = end - melodicStepsEitherSide; i <= end + melodicStepsEitherSide; ++i)
    {
        // h is the step within the current loop and may lie outside it, which then changes the
        // pass. With 16 steps, loop count 3 and h = -1, the pass is 2 and absolute is 47, the last
        // step of the pass before.
        const auto h = i + clock.currentStep - clock.stepOffset;
        const auto pass = (int) juce::jmax<std::int64_t> (0, clock.loopCount + Utility::floorDivide (h, patternSteps));
        const auto absolute = (std::int64_t) clock.loopCount * patternSteps + h;
        // The step index wraps at the zoomed length, which need not equal the clock's loop length,
        // and is then moved to the zoomed section's start.
        const auto index = (int) Utility::floorMod (absolute, (std::int64_t) zoomed) + origin;

        // The counter is handed on as an int, so a value that does not fit is dropped, as is one
        // from before the first step.
        if (absolute < 0 || absolute > std::numeric_limits<std::int32_t>::max())
            continue;

        // This cheap range test spares most of the lane work; the exact shift is computed only for
        // steps that might land in the block.
        if (! melodicStepReachesBlock (index, origin, d * i + clock.anchorTime - audioThread.samplePosition, d, numSamples))
            continue;

        const auto shift = nearestEvenSample (stepTimeOffset (index, origin, zoomed, pass, (int) absolute) * (double) d);
        const auto offset = d * i + clock.anchorTime + shift - audioThread.samplePosition;

        // The block's end is exclusive: an offset equal to numSamples is the next block's first
        // sample.
        if (offset < 0 || offset >= numSamples)
            continue;

        // A step that swing or micro-timing moved across a block edge is played once: only a
        // newer number, a jump back by more than two steps, or any lower number after the
        // position jumped (a short host loop), plays.
        const auto number = (std::int64_t) pass * patternSteps + Utility::floorMod (h, patternSteps);
        const auto last = audioThread.lastMelodicStepScheduled;

        // If the last step was 20, then 21 plays while 20, 19 and 18 are held back, and 17 counts
        // as a jump back and plays. After a position jump 19 and 18 play as well, but 20 still
        // does not.
        if (number > last || number < last - 2 || (audioThread.melodicStepsMayRepeat && number < last))
        {
            // Muted steps are recorded too, so unmuting does not bring back a step that has
            // already passed.
            audioThread.lastMelodicStepScheduled = number;
            audioThread.melodicStepsMayRepeat = false;
            playMelodicStep (index, origin, zoomed, pass, midi, (int) offset, (int) d, (int) absolute, muted);
        }
    }
}

bool SelkorEngine::melodicStepReachesBlock (int step, int origin, std::int64_t unshiftedOffset, std::int64_t samplesPerStep,
                                            int numSamples) const noexcept
{
    const auto* snapshot = pinnedSnapshot();

    // Without a snapshot the largest micro-timing is not known here, so the step goes on to the
    // exact test.
    if (snapshot == nullptr)
        return true;

    // Whichever of the pattern and the anti-pattern the lanes pick, the step's micro-timing lies
    // within the snapshot's largest either way, and the shift grows with it, rounding included.
    const auto swing = swingForStep (step, origin);
    // The step is ruled out only if its whole range misses the block. With no swing, a largest
    // micro of 96 and 6000 samples per step, the range is 1500 samples either way: a step at -1600
    // reaches -100 at the latest and is skipped.
    const auto reach = snapshot->melodic.largestMicro / 384.0;
    const auto latest = unshiftedOffset + nearestEvenSample ((swing + reach) * (double) samplesPerStep);
    const auto earliest = unshiftedOffset + nearestEvenSample ((swing - reach) * (double) samplesPerStep);
    return latest >= 0 && earliest < numSamples;
}

void SelkorEngine::playMelodicStep (int step, int origin, int length, int pass, juce::MidiBuffer& midi, int offset,
                                    int samplesPerStep, int absoluteStep, bool muted) noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto baseVelocity = snapshot != nullptr ? snapshot->global.baseAccent : loadCached (crossThread.cachedValues.baseAccent);

    MelodicStepContext context { pass, origin, length, step, absoluteStep };
    MelodicStepView view;
    view.valid = true;

    const auto sounds = ! muted && viewMelodicStep (context, step, view) && ! view.silent;

    // A muted or silent step still sends its automation, with 1 in place of the channel a sounding
    // step would pass.
    if (! sounds)
    {
        ControllerEmitter output (midi, offset, &audioThread.blockOutput);
        emitAutomationStep (context, output, step, absoluteStep, 1, false);
        return;
    }

    const auto deviceB = view.deviceB;
    const auto deviceSetting = snapshot != nullptr ? (deviceB ? snapshot->global.channelB : snapshot->global.channelA)
                                                   : loadCached (deviceB ? crossThread.cachedValues.channelB : crossThread.cachedValues.channelA);
    const auto deviceOn = deviceSetting > 0;
    const auto owned = (snapshot != nullptr ? (deviceB ? snapshot->melodic.deviceBOwned : snapshot->melodic.deviceAOwned)
                                            : crossThread.lineDeviceOwned[deviceB ? 1 : 0].load()) != 0;
    const auto channel = juce::jlimit (1, 16, melodicStepChannel (context, step, deviceB));
    // The automation below reads this context, so both fields must be set before the emitter gets
    // it.
    context.deviceHasNoChannel = ! deviceOn;
    context.fallbackChannel = channel;

    // The devices carry no octave offset of their own, so the note sent is the note heard.
    const auto note = view.pitch;

    {
        // Automation is emitted ahead of the note at the same offset, so its controllers are in
        // place when the note starts.
        ControllerEmitter output (midi, offset, &audioThread.blockOutput);
        emitAutomationStep (context, output, step, absoluteStep, channel, false);
    }

    const auto gateOpen = melodicGateOpen();
    const auto mask = bondEmitMask();
    const auto sent = gateOpen && deviceOn && note < 128;
    // An owned device is kept out of the demo synth here. Its note can still count as sent, but is
    // entered below with send switched off.
    const auto heard = gateOpen && isDemoSoundEnabled() && view.pitch < 128
                    && (emitMaskAllows (mask, melodicPlaybackPart, channel) || bondState.followsBond.load()) && ! owned;

    if (! sent && ! heard)
        return;

    // An accented step takes the base velocity whole; others take a percentage of it, rounded
    // down: a base of 110 at 80 percent gives 88.
    const auto velocity = view.accent ? baseVelocity : baseVelocity * view.velocity / 100;
    const auto span = spanMelodicNote (context, view, step, origin, length);

    // The first step after a start sounds even where it continues a note of the pass before.
    const auto starts = span.startsNote || totalSteps().load() <= 0;

    auto boundary = false;
    auto slideOut = false;
    const auto noteLength = melodicNoteLength (context, view, span, step, samplesPerStep, channel, boundary, slideOut);

    if (heard && starts)
        DemoSynth::pushMelodicNote (demoSynth.eventQueue(), deviceB ? 1 : 0, channel, offset, view.pitch, velocity,
                                    view.accent, boundary && ! slideOut, noteLength);

    // From here on only the outgoing MIDI is concerned; a step heard through the demo synth alone
    // leaves no entry in the note states.
    if (! sent)
        return;

    if (starts)
    {
        NoteEntry entry;
        entry.row = channel - 1;
        entry.channel = channel;
        entry.note = note;
        entry.position = offset;
        // The end is counted from this block's start and may lie well past the block.
        entry.due = offset + noteLength;
        entry.velocity = velocity & 0xFF;
        entry.source = deviceB ? 1 : 0;
        entry.sourceChannel = channel;
        // A ratchet strikes again a quarter of a step later, 1500 samples at 6000 per step.
        // Without a ratchet, or at velocity 0, -1 stands for no second strike.
        entry.retrigger = view.ratchet && velocity != 0 ? offset + samplesPerStep / 4 : -1;
        entry.send = ! owned && emitMaskAllows (mask, melodicPlaybackPart, channel);
        entry.shownChannel = channel;

        // Only a real strike is counted; startNoteEntry can also report another outcome.
        if (startNoteEntry (audioThread.blockNoteStates, midi, entry) == Service::KeyStrike::strike)
            audioThread.melodicNoteOnCount.fetch_add (1, std::memory_order_relaxed);
    }
    else if (step == origin + length - 1)
    {
        // A note held over the pattern's end is continued by the next pass's first step, which
        // starts nothing: its end is set here.
        auto& entry = audioThread.blockNoteStates[(size_t) channel - 1][(size_t) note];

        // Only a note that is still sounding gets the new end; an entry that has already finished
        // is left as it is.
        if (entry.isSounding())
            entry.dueOffset = offset + noteLength;
    }
}

int SelkorEngine::melodicNoteLength (const MelodicStepContext& context, const MelodicStepView& view,
                                     const MelodicNoteSpan& span, int step, int samplesPerStep, int channel,
                                     bool& boundary, bool& slideOut) const noexcept
{
    const auto d = (double) samplesPerStep;
    auto noteLength = 0;

    // Tied steps count whole and the gate applies to the last one: two tied steps and a 50 percent
    // gate at 6000 samples give 12000 + 3000 = 15000. A slide after the tie stretches the gate
    // part by a tenth, giving 15300. A legato note without ties runs slightly over its step, to
    // 6012, so that it overlaps the next.
    if (span.tiedSteps > 0)
        noteLength = nearestEvenSample (d * span.tiedSteps
                                        + d * span.gatePercent / 100.0 * (span.slidesAfterTie ? 1.1 : 1.0));
    else if (span.legatoNext)
        noteLength = nearestEvenSample (d * 1.002);
    else
        noteLength = nearestEvenSample (d * view.gatePercent / 100.0);

    const auto slide = slideEndAt (context, span, step);
    slideOut = slide.ends;

    // A slide that ends replaces the length found above: with no ties and a next gate of 50
    // percent it is 9000 samples.
    if (slide.ends)
        if (const auto slid = nearestEvenSample (slideOutSteps (span.tiedSteps, slide.nextGatePercent) * d); slid > 0)
            noteLength = slid;

    // A note keeps at least a 24th of a step, 250 samples at 6000 per step, and never less than
    // one sample.
    const auto shortest = juce::jmax (1, nearestEvenSample (d / 24.0));
    // A boundary note is meant to reach into the following step, so it is treated differently from
    // one that has to end before it.
    boundary = span.tiedSteps > 0 ? span.slidesAfterTie : span.legatoNext;

    if (samplesPerStep <= 0)
        return noteLength;

    const auto next = melodicNoteFollower (context, view, span, step, channel, slide.ends, ! boundary);

    if (! boundary && ! next.follows)
        return noteLength;

    const auto swing = nearestEvenSample (next.swingSteps * d);
    const auto after = next.after;

    // The end moves with the next step's shift, so swing or micro-timing neither opens a gap nor
    // lengthens the overlap.
    if (boundary)
        return juce::jmax (shortest, noteLength + swing);

    // Other notes end at least the shortest length before the follower starts. From step 4 to step
    // 5 at 6000 samples, with the follower 600 later, the limit is 6000 + 600 - 250 = 6350, so a
    // length of 6600 is cut to 6350. The outer limit wins if the two steps move too close
    // together.
    return juce::jmax (shortest, juce::jmin (noteLength, samplesPerStep * (after - step) + swing - shortest));
}

SelkorEngine::MelodicNoteFollower SelkorEngine::melodicNoteFollower (const MelodicStepContext& context,
                                                                    const MelodicStepView& view,
                                                                    const MelodicNoteSpan& span, int step, int channel,
                                                                    bool slideEnds, bool lookForNext) const noexcept
{
    MelodicNoteFollower result;
    const auto last = step + span.tiedSteps;
    // After a slide the step following the last one belongs to the slide itself, so the next
    // possible note is one step further on.
    result.after = last + (slideEnds ? 2 : 1);

    if (slideEnds)
    {
        MelodicStepView next;
        next.valid = true;
        // After a slide the follower only has to sound and share the routing; its pitch plays no
        // part.
        result.follows = viewMelodicStep (context, result.after, next) && ! next.silent
                      && stepsShareRouting (last, result.after, context.pass, context.loopStart, context.loopLength,
                                            context.counterAt (last), context.fixedPickA, context.fixedPickB);
    }
    else if (lookForNext)
    {
        MelodicStepView next;
        next.valid = true;
        // Without a slide, only a different pitch on the same channel limits this note.
        result.follows = viewMelodicStep (context, last + 1, next) && ! next.silent && next.pitch != view.pitch
                      && juce::jlimit (1, 16, melodicStepChannel (context, last + 1, next.deviceB)) == channel;
    }

    // The difference between the two shifts is what changes the distance between the notes, so
    // equal shifts cancel out. It is computed even where no follower was looked for, since
    // boundary notes need it too.
    result.swingSteps = stepTimeOffset (result.after, context.loopStart, context.loopLength, context.pass,
                                        context.counterAt (result.after))
                      - stepTimeOffset (step, context.loopStart, context.loopLength, context.pass,
                                        context.counterAt (step));
    return result;
}

//==============================================================================
std::vector<int> SelkorEngine::slideLengths (int pass, int* firstStep)
{
    int origin = 0;
    const auto length = juce::jmax (0, getPatternSteps (true, &origin));

    // The origin is reported even for an empty pattern, so the caller can rely on it being
    // written.
    if (firstStep != nullptr)
        *firstStep = origin;

    std::vector<int> values ((size_t) length, 0);

    for (int k = 0; k < length; ++k)
    {
        const auto step = origin + k;
        // No absolute step exists outside playback, so the counter is given as -1.
        MelodicStepContext context { pass, origin, length, step, -1 };
        MelodicStepView view;
        view.valid = true;

        if (! viewMelodicStep (context, step, view) || view.silent)
            continue;

        const auto span = spanMelodicNote (context, view, step, origin, length);

        // A step that continues an earlier note has no slide of its own to report.
        if (! span.startsNote)
            continue;

        const auto slide = slideEndAt (context, span, step);
        const auto last = k + span.tiedSteps;

        // The slide is noted at the note's last step, counted from the origin: a note starting at
        // index 3 with two tied steps writes index 5. A note running past the pattern's end writes
        // nothing, and zero stands for no slide.
        if (slide.ends && slideOutSteps (span.tiedSteps, slide.nextGatePercent) > 0.0 && last < length)
            values[(size_t) last] = slide.nextGatePercent;

        // The search resumes after the note's last step, so its tied steps are not looked at
        // again; the maximum keeps the loop from ever moving backwards.
        k = juce::jmax (k, last);
    }

    return values;
}
