/*
 * Works out what a melodic step plays and how long its note lasts across neighbouring steps.
 * viewMelodicStep evaluates the lanes for a step and the steps on either side of it,
 * spanMelodicNote takes that view and follows ties forward, and slideEndAt uses the span to decide
 * whether the last step slides out. The three must run in that order, with the same context, since
 * each builds on the previous result. The methods are const and keep nothing between calls: the
 * pass, loop and fixed picks come from the context, and stored values from the pinned snapshot or
 * the live caches.
 */
#include "SelkorEngine.h"

#include "Utility/IntegerArithmetic.h"

namespace
{
    // Value ranges handed to laneValueAt: two states for a switch, four octaves, twelve keys.
    constexpr int onOff = 2, octaves = 4, keys = 12;
}

float SelkorEngine::melodicGatePercent (const MelodicStepContext& context) const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    // A gateBase of 0 or more overrides the stored note length, and a negative one means none was
    // given. Modulation is applied on top in either case.
    const auto stored = context.gateBase >= 0.0f ? context.gateBase
                      : (float) (snapshot != nullptr ? snapshot->melodic.noteLength : loadCached (melodicSequencer.noteLength));
    return modulatedParameterValue ("NOTE:LENGTH", stored);
}

// Asks the phrase lane with -1 for both pass and counter instead of the context's values, so the
// answer does not vary with the pass.
bool SelkorEngine::patternLaneFiresAt (const MelodicStepContext& context, int step) const noexcept
{
    const auto length = std::max (1, (int) context.loopLength);
    // Folds the step into the loop so that neighbours past either end wrap round. With loopStart 4
    // and length 8, step 13 becomes 5 and step 3 becomes 11. The 64-bit subtraction keeps extreme
    // step numbers from overflowing.
    const auto folded = context.loopStart + Utility::floorMod ((std::int64_t) step - context.loopStart, length);
    return laneValueAt (phraseLane, -1, folded, context.loopStart, length, nullptr, onOff, nullptr, -1) != 0;
}

OctaveAndNote SelkorEngine::octaveAndNoteAt (const MelodicStepContext& context, int step) const noexcept
{
    const auto ask = [&] (int lane, int range)
    {
        return laneValueAt (lane, context.pass, step, context.loopStart, context.loopLength, nullptr, range, nullptr,
                            context.counterAt (step));
    };

    OctaveAndNote result { ask (octaveLane, octaves), ask (keyLane, keys) };

    // Entropy has to be applied before melodicNoteAt, which turns the transposed key into the note
    // that is played. viewMelodicStep uses the same order, and the two must agree because
    // spanMelodicNote compares their results.
    if (const auto entropy = ask (entropyLane, onOff); entropy != 0)
        result = transposeByEntropy (entropy, result.note, result.octave);

    result.note = melodicNoteAt (result.note, true, false, true, true, patternLaneFiresAt (context, step));
    return result;
}

// Collects the device's channel, the mask of channels used by the rhythm and the device's fixed
// pick, then leaves the choice to the overload that takes them as plain values.
int SelkorEngine::melodicStepChannel (const MelodicStepContext& context, int step, bool deviceB) const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto channel = snapshot != nullptr ? (deviceB ? snapshot->global.channelB : snapshot->global.channelA)
                                             : loadCached (deviceB ? crossThread.cachedValues.channelB : crossThread.cachedValues.channelA);
    const auto used = snapshot != nullptr ? snapshot->rhythm.usedChannelMask : crossThread.usedChannelMask.load();
    return melodicStepChannel (channel, deviceB ? 1 : 0, step, context.pass, context.loopStart, context.loopLength,
                               context.counterAt (step), (short) used, deviceB ? context.fixedPickB : context.fixedPickA);
}

bool SelkorEngine::viewMelodicStep (const MelodicStepContext& context, int s, MelodicStepView& view) const noexcept
{
    const auto fires = [&] (int lane, int step, float* amount = nullptr)
    {
        return laneValueAt (lane, context.pass, step, context.loopStart, context.loopLength, amount, onOff, nullptr,
                            context.counterAt (step)) != 0;
    };
    const auto value = [&] (int lane, int step, int range)
    {
        return laneValueAt (lane, context.pass, step, context.loopStart, context.loopLength, nullptr, range, nullptr,
                            context.counterAt (step));
    };
    const auto tiesToNext = [&] (int step)
    {
        return stepTiesToNext (step, context.pass, context.loopStart, context.loopLength, context.counterAt (step),
                               context.fixedPickA, context.fixedPickB);
    };

    // Mute is tested before the view is touched, so on false the caller's view still holds its
    // earlier contents and must not be used for this step.
    if (fires (muteLane, s))
        return false;

    view.mutedNext = fires (muteLane, s + 1);
    view.mutedPrev = fires (muteLane, s - 1);
    view.deviceB = fires (deviceLane, s);
    view.deviceBNext = fires (deviceLane, s + 1);
    view.deviceBPrev = fires (deviceLane, s - 1);
    view.accent = fires (accentLane, s);
    view.ratchet = fires (ratchetLane, s);
    // The slide lane alone is not enough: the step must also tie to its successor. slideFromPrev
    // is the same test moved back one step, so a slide looks alike from both sides.
    view.slideToNext = fires (slideLane, s) && tiesToNext (s);
    view.slideFromPrev = fires (slideLane, s - 1) && tiesToNext (s - 1);

    // These pointer tables let one loop fill the previous, current and next fields: i = 0 is step
    // s - 1, i = 1 is s and i = 2 is s + 1.
    std::int32_t* octaveOf[] = { &view.octavePrev, &view.octave, &view.octaveNext };
    std::int32_t* noteOf[] = { &view.notePrev, &view.note, &view.noteNext };

    for (int i = 0; i < 3; ++i)
    {
        const auto step = s - 1 + i;
        OctaveAndNote here { value (octaveLane, step, octaves), value (keyLane, step, keys) };
        const auto entropy = value (entropyLane, step, onOff);

        // Neighbours need their entropy just for transposing, so the view keeps the value of the
        // step itself.
        if (step == s)
            view.entropy = entropy;

        if (entropy != 0)
            here = transposeByEntropy (entropy, here.note, here.octave);

        *octaveOf[i] = here.octave;
        *noteOf[i] = melodicNoteAt (here.note, true, false, true, true, patternLaneFiresAt (context, step));
    }

    const auto* snapshot = pinnedSnapshot();
    const auto storedVelocity = context.velocityBase >= 0 ? (int) context.velocityBase
                              : snapshot != nullptr ? snapshot->melodic.noteVelocity
                                                    : loadCached (melodicSequencer.noteVelocity);
    const auto baseVelocity = std::clamp (storedVelocity, 0, 100);
    float velocityAmount = 0.0f;
    view.velocity = raiseTowardsFull (baseVelocity, fires (velocityLane, s, &velocityAmount), velocityAmount);
    // An accented step counts as sounding even at velocity 0.
    view.silent = view.velocity == 0 && ! view.accent;

    float lengthAmount = 0.0f;
    const auto lengthFires = fires (lengthLane, s, &lengthAmount);
    view.gatePercent = raiseTowardsFull (Utility::nearestInt (melodicGatePercent (context)), lengthFires, lengthAmount);

    // Key 0 in octave 0 is pitch 24. Note 7 in octave 2 gives 7 + 24 + 24 = 55.
    view.pitch = view.note + 12 * view.octave + 24;
    return true;
}

// Decides whether the step starts a note, how it joins the next one and, for a slide that begins
// here, how many following steps the note covers.
MelodicNoteSpan SelkorEngine::spanMelodicNote (const MelodicStepContext& context, const MelodicStepView& view, int s,
                                               int loopStart, int loopLength) const noexcept
{
    const auto fires = [&] (int lane, int step, float* amount = nullptr)
    {
        return laneValueAt (lane, context.pass, step, context.loopStart, context.loopLength, amount, onOff, nullptr,
                            context.counterAt (step)) != 0;
    };
    const auto sameNote = [&] (int a, int b)
    {
        return stepsPlaySameNote (a, b, context.pass, context.loopStart, context.loopLength, context.counterAt (a),
                                  context.fixedPickA, context.fixedPickB);
    };
    const auto tiesToNext = [&] (int step)
    {
        return stepTiesToNext (step, context.pass, context.loopStart, context.loopLength, context.counterAt (step),
                               context.fixedPickA, context.fixedPickB);
    };

    MelodicNoteSpan span;
    // Two steps on the same device count as matching straight away. The costlier comparison runs
    // just when the devices differ.
    const auto samePrev = view.deviceBPrev == view.deviceB || sameNote (s - 1, s);
    const auto sameNext = view.deviceBNext == view.deviceB || sameNote (s, s + 1);

    // A slide from an identical previous note continues that note instead of starting one.
    span.startsNote = ! (! view.mutedPrev && view.slideFromPrev && samePrev && view.octavePrev == view.octave
                         && view.notePrev == view.note);

    // Separates the two ways of joining: a slide needs a different pitch to move to, while legato
    // needs the same pitch, so slidesToNext and legatoNext cannot both be true.
    const auto nextDiffers = ! (view.octaveNext == view.octave && view.noteNext == view.note);
    span.slidesToNext = view.slideToNext && ! view.mutedNext && sameNext && nextDiffers;
    // Held into the next step: that step sounds the same note on the same routing, struck again.
    span.legatoNext = ! view.mutedNext && ! nextDiffers && tiesToNext (s);

    // Ties are followed only from an audible step that starts a note and slides on. For other
    // steps the tie fields keep their initial values.
    if (! span.startsNote || view.silent || ! view.slideToNext)
        return span;

    const auto channel = melodicStepChannel (context, s, view.deviceB);

    // Bounded by the loop passed as arguments, so a tie does not run past its end: from s = 14 in
    // a 16-step loop starting at 0, step 15 is the one candidate.
    for (auto i = s + 1; i < loopStart + loopLength; ++i)
    {
        if (fires (muteLane, i))
            break;

        const auto deviceHere = fires (deviceLane, i);
        const auto sameDevice = deviceHere == view.deviceB;

        // A change of device does not end the tie as long as both steps play the same note.
        if (! sameDevice && ! sameNote (s, i))
            break;

        const auto here = octaveAndNoteAt (context, i);

        // A new pitch ends the tie, because that step begins a note of its own.
        if (here.octave != view.octave || here.note != view.note)
            break;

        // The channel can differ from step to step on one device, and a held note cannot move to
        // another channel.
        if (sameDevice && melodicStepChannel (context, i, view.deviceB) != channel)
            break;

        const auto mutedAfter = fires (muteLane, i + 1);
        const auto deviceAfter = fires (deviceLane, i + 1);
        const auto slideHere = fires (slideLane, i);
        const auto after = octaveAndNoteAt (context, i + 1);
        float lengthAmount = 0.0f;
        const auto lengthFires = fires (lengthLane, i, &lengthAmount);

        const auto gate = raiseTowardsFull (Utility::nearestInt (melodicGatePercent (context)), lengthFires, lengthAmount);

        const auto sameAfter = deviceHere == deviceAfter || sameNote (i, i + 1);
        const auto afterDiffers = ! (after.octave == here.octave && after.note == here.note);

        // These fields are overwritten at each tied step, so after the loop they describe the last
        // one, including its gate. If steps 5 and 6 repeat the note of step 4 and step 6 has no
        // slide, tiedSteps is 2 and the gate is that of step 6.
        span.tiedSteps = i - s;
        span.slidesAfterTie = slideHere && ! mutedAfter && sameAfter && afterDiffers;
        span.legatoAfterTie = ! mutedAfter && ! afterDiffers && tiesToNext (i);
        span.gatePercent = gate;

        // A step without a slide still belongs to the note, which is why this test comes after the
        // fields are stored.
        if (! slideHere)
            break;
    }

    return span;
}

SlideEnd SelkorEngine::slideEndAt (const MelodicStepContext& context, const MelodicNoteSpan& span, int s) const noexcept
{
    // With no tied steps this is s itself, so the same code serves single and tied notes.
    const auto last = s + span.tiedSteps;
    const auto fires = [&] (int lane, int step, float* amount = nullptr)
    {
        return laneValueAt (lane, context.pass, step, context.loopStart, context.loopLength, amount, onOff, nullptr,
                            context.counterAt (step)) != 0;
    };

    if (! fires (slideLane, last))
        return {};

    const auto mutedNext = fires (muteLane, last + 1);
    // Sliding on into a sounding step of the same routing glides; anything else slides out.
    const auto same = stepsShareRouting (last, last + 1, context.pass, context.loopStart, context.loopLength,
                                         context.counterAt (last), context.fixedPickA, context.fixedPickB);

    if (! mutedNext && same)
        return {};

    float amount = 0.0f;
    // The length lane is read at the step after the last one, since that is the step the slide
    // runs into.
    const auto lengthFires = fires (lengthLane, last + 1, &amount);
    const auto gate = raiseTowardsFull (Utility::nearestInt (melodicGatePercent (context)), lengthFires, amount);
    // The gate is limited to 0..100 here, while the gates in the view and the span are stored as
    // raiseTowardsFull returns them.
    return { true, std::clamp (gate, 0, 100) };
}
