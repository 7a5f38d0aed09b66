/*
 * Turns steps of the melodic pattern and its automation lanes into timed events of a
 * juce::MidiMessageSequence. Each call handles one step of one pass, and melodic times count 24
 * ticks per step from the start of pass 0. A note held over several steps is written by the step
 * that starts it, except where it crosses into the next pass, when that pass's first step writes
 * the ending. The automation calls hand one ControllerMemory to the writer, so passes and steps
 * should be rendered in playing order. Work on the pattern happens under crossThread.renderLock.
 */
#include "SelkorEngine.h"

#include <cmath>

namespace
{
    // Event times of melodic steps and their automation: ticks per step.
    constexpr double offlineRenderTicksPerStep = 24.0;

    // A ratchet's second strike, in ticks after the onset: the first one ends a tick before it.
    constexpr double offlineRenderRatchetTicks = 7.0;

    /** A parameter's plain value as a rendered state holds it, or fallback where it has none. */
    double offlineRenderStateValue (const juce::ValueTree& state, const char* parameterId, double fallback)
    {
        // A state without the parameter yields an invalid node, whose hasProperty is false, so the
        // fallback covers both a missing child and a missing value.
        const auto node = state.getChildWithProperty (selkor::ids::id, juce::String (parameterId));
        return node.hasProperty (selkor::ids::value) ? (double) node[selkor::ids::value] : fallback;
    }
}

// Returns false only when the step cannot be viewed. A step that is silent, or that merely
// continues a note, returns true with nothing written. The step is numbered within the pattern,
// not from the loop's start.
bool SelkorEngine::renderMelodicStep (const OfflineMelodicRender& render, int pass, int step,
                                      juce::MidiMessageSequence& out)
{
    const juce::ScopedLock lock (crossThread.renderLock);

    const auto first = (int) render.loopStart;
    const auto length = juce::jmax (1, (int) render.loopLength);
    const auto passes = juce::jmax (1, (int) render.passes);

    // The counter runs on through the passes: pass 2 of a loop of 8 steps starting at 4 gives step
    // 6 the counter 2 * 8 + (6 - 4) = 18.
    MelodicStepContext context { pass, first, length, step, pass * length + (step - first) };
    context.fixedPickA = render.distributionA;
    context.fixedPickB = render.distributionB;
    context.velocityBase = juce::roundToInt (offlineRenderStateValue (render.state, "NOTE:VELOCITY", 32.0));
    context.gateBase = (float) offlineRenderStateValue (render.state, "NOTE:LENGTH", 50.0);

    MelodicStepView view;
    view.valid = true;

    if (! viewMelodicStep (context, step, view))
        return false;

    const auto* snapshot = pinnedSnapshot();
    const auto deviceSetting = snapshot != nullptr ? (view.deviceB ? snapshot->global.channelB : snapshot->global.channelA)
                                                   : loadCached (view.deviceB ? crossThread.cachedValues.channelB : crossThread.cachedValues.channelA);

    // A device setting of 0 or less means the device has no channel. The step then counts as
    // rendered, since writing nothing is the right result.
    if (view.silent || deviceSetting <= 0 || view.pitch < 0 || view.pitch > 127)
        return true;

    const auto channel = juce::jlimit (1, 16, melodicStepChannel (context, step, view.deviceB));
    const auto baseVelocity = snapshot != nullptr ? snapshot->global.baseAccent : loadCached (crossThread.cachedValues.baseAccent);
    // An accent plays the full base; other steps take a percentage of it in whole numbers, so base
    // 90 at 32 gives 28.
    const auto velocity = juce::jlimit (0, 127, view.accent ? baseVelocity : baseVelocity * view.velocity / 100);
    const auto windowEnd = first + length - 1;
    // Nothing before the very first step of the range can have struck its note, so that step
    // strikes even where the pattern says it continues one.
    const auto rangeStarts = pass == 0 && step == first;

    auto span = spanMelodicNote (context, view, step, first, length);
    const auto strikes = span.startsNote || rangeStarts;

    if (! span.startsNote)
    {
        // A note the step before continues is ended by that step, unless the window's end lies
        // between them: then this first step of a pass reaches on from here.
        if (step != first)
            return true;

        // The copy drops the incoming slide so the note's length is measured from this step on. In
        // later passes only the note-off follows, as the note-on was written in the pass before.
        auto fromHere = view;
        fromHere.slideFromPrev = false;
        span = spanMelodicNote (context, fromHere, step, first, length);
    }

    // Moves pattern steps onto the range's time line: with a loop of 8 from step 4, step 4 of pass
    // 1 falls at (4 + 8 - 4) * 24 = 192 ticks.
    const auto rangeOffset = (double) pass * length - first;
    const auto onset = (step + rangeOffset) * offlineRenderTicksPerStep;

    if (strikes)
    {
        out.addEvent (juce::MidiMessage::noteOn (channel, view.pitch, (juce::uint8) velocity), onset);

        // The first strike ends at tick 6 and the second starts at tick 7. At velocity 0 a note-on
        // reads as a note-off, so there is nothing to repeat.
        if (view.ratchet && velocity != 0)
        {
            out.addEvent (juce::MidiMessage::noteOff (channel, view.pitch), onset + offlineRenderRatchetTicks - 1.0);
            out.addEvent (juce::MidiMessage::noteOn (channel, view.pitch, (juce::uint8) velocity),
                          onset + offlineRenderRatchetTicks);
        }
    }

    const auto last = step + span.tiedSteps;
    const auto lastOfRange = pass >= passes - 1 && last >= windowEnd;

    // Held over the window's end into the next pass's first step: that step ends it.
    if (last >= windowEnd && ! lastOfRange)
    {
        // Looks at the first step of the next pass with its own counter. If it sounds and starts
        // no note of its own, the note-off is left to the call that renders that step.
        MelodicStepContext nextPass = context;
        nextPass.pass = pass + 1;
        nextPass.currentStep = first;
        nextPass.counter = (pass + 1) * length;

        MelodicStepView next;
        next.valid = true;

        if (viewMelodicStep (nextPass, first, next) && ! next.silent
            && ! spanMelodicNote (nextPass, next, first, first, length).startsNote)
            return true;
    }

    // A single step glides where its slide lane fires into a different note on its routing; the
    // span already says so for a note held over several steps.
    const auto glides = span.tiedSteps > 0
                      ? span.slidesAfterTie
                      : laneValueAt (slideLane, pass, step, first, length, nullptr, 2, nullptr, context.counterAt (step)) != 0
                            && ! view.mutedNext && (view.noteNext != view.note || view.octaveNext != view.octave)
                            && stepsShareRouting (step, step + 1, pass, first, length, context.counterAt (step),
                                                  context.fixedPickA, context.fixedPickB);
    const auto slide = slideEndAt (context, span, step);
    auto steps = 0.0;

    // A glide reaches 0.1 step past the next onset so the two notes overlap, except at the range's
    // end. A slide's end uses the next step's gate: no ties and 50 percent give 1.5 steps, or 36
    // ticks, capped one tick before two full steps. Otherwise the gate counts from the last tied
    // step, so 2 ties at 50 percent give 2.5 steps.
    if (glides)
        steps = span.tiedSteps + (lastOfRange ? 1.0 : 1.1);
    else if (slide.ends)
        steps = juce::jmin (span.tiedSteps + 1 + slide.nextGatePercent / 100.0, span.tiedSteps + 2 - 1.0 / 24.0);
    else
        steps = span.tiedSteps + (span.tiedSteps > 0 ? span.gatePercent : view.gatePercent) / 100.0;

    auto end = onset + steps * offlineRenderTicksPerStep;

    // Swing delays the following onset. An end at or past the step boundary moves along with it,
    // while an earlier end is only held to one tick before the delayed note.
    if (render.swing && ! lastOfRange)
    {
        const auto next = melodicNoteFollower (context, view, span, step, channel, slide.ends, true);
        const auto swing = next.swingSteps * offlineRenderTicksPerStep;
        const auto boundary = (last + 1 + rangeOffset) * offlineRenderTicksPerStep;

        if (end >= boundary)
            end += swing;
        else if (next.follows)
            end = juce::jmin (end, onset + (next.after - step) * offlineRenderTicksPerStep + swing - 1.0);
    }

    // Even a gate of 0 leaves the note one tick long, so its note-off never shares the time of its
    // note-on.
    out.addEvent (juce::MidiMessage::noteOff (channel, view.pitch), juce::jmax (end, onset + 1.0));
    return true;
}

bool SelkorEngine::renderMelodicAutomation (int pass, int step, int first, int length,
                                            juce::MidiMessageSequence& out, ControllerMemory& memory,
                                            int distributionA, int distributionB)
{
    const juce::ScopedLock lock (crossThread.renderLock);

    const auto loopLength = juce::jmax (1, length);
    MelodicStepContext context { pass, first, loopLength, step, pass * loopLength + (step - first) };
    context.fixedPickA = distributionA;
    context.fixedPickB = distributionB;
    MelodicStepView view;
    view.valid = true;

    if (! viewMelodicStep (context, step, view))
        return false;

    // The channel rules of playback: a step that does not sound sends its lanes on channel 1 (or
    // their own), a sounding one on its device's channel.
    auto fallbackChannel = 1;

    if (! isMelodicMuted() && ! view.silent)
    {
        const auto* snapshot = pinnedSnapshot();
        const auto deviceSetting = snapshot != nullptr
                                 ? (view.deviceB ? snapshot->global.channelB : snapshot->global.channelA)
                                 : loadCached (view.deviceB ? crossThread.cachedValues.channelB : crossThread.cachedValues.channelA);
        fallbackChannel = juce::jlimit (1, 16, melodicStepChannel (context, step, view.deviceB));
        // Left at its default for a step that does not sound; automationLaneMessage gets it
        // through the context together with the device's channel.
        context.deviceHasNoChannel = deviceSetting <= 0;
        context.fallbackChannel = fallbackChannel;
    }

    // The same time line as the notes' onsets, without swing.
    const auto time = ((double) pass * loopLength + step - first) * offlineRenderTicksPerStep;

    // Two walks over the lanes, so what the program pass yields is written ahead of the other
    // messages at the same time.
    for (auto programPass : { true, false })
    {
        for (int lane = 0; lane < AutomationLaneBlock::numLanes; ++lane)
        {
            const auto message = automationLaneMessage (context, lane, step, context.counter, fallbackChannel, false,
                                                        memory.melodicOnly, programPass, -1);

            if (message.send)
                writeAutomationMessage (message.type, programPass, message.channel, message.number, message.value,
                                        message.maxValue, time, out, memory);
        }
    }

    return true;
}

// Renders the lanes that run on a rhythm voice's or the chord's clock. The caller supplies the
// time, as these parts need not move on the melodic step grid.
void SelkorEngine::renderPartAutomation (int clock, long long partStep, juce::MidiMessageSequence& out, double time,
                                         ControllerMemory& memory)
{
    if (! AutomationLaneClock::followsRhythmVoice (clock) && ! AutomationLaneClock::followsChord (clock))
        return;

    if (partStep < 0 || memory.melodicOnly)
        return;

    const juce::ScopedLock lock (crossThread.renderLock);
    // No melodic step stands behind these lanes, so the context stays at its defaults and partStep
    // alone tells the lane where it is.
    const MelodicStepContext context;

    for (auto programPass : { true, false })
    {
        for (int lane = 0; lane < AutomationLaneBlock::numLanes; ++lane)
        {
            // A lane belongs to one clock; without this test it would be written again for the
            // other clocks the caller renders.
            if (automationLanes.automationLaneClock (firstAutomationLane + lane) != clock)
                continue;

            const auto message = automationLaneMessage (context, lane, 0, -1, 1, false, false, programPass,
                                                        (std::int64_t) partStep);

            if (message.send)
                writeAutomationMessage (message.type, programPass, message.channel, message.number, message.value,
                                        message.maxValue, time, out, memory);
        }
    }
}
