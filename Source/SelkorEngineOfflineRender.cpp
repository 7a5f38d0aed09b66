/*
 * Writes automation lanes into a MIDI sequence without the running clock, for melodic steps or for
 * a rhythm or chord part. Both methods hold the render lock, ask automationLaneMessage what a lane
 * sends and pass it to writeAutomationMessage with the caller's controller memory. That memory is
 * handed through from call to call, so the caller has to keep it for the whole render.
 */
#include "SelkorEngine.h"

namespace
{
    // Event times of melodic steps and their automation: ticks per step.
    constexpr double offlineRenderTicksPerStep = 24.0;
}

bool SelkorEngine::renderMelodicAutomation (int pass, int step, int first, int length,
                                            juce::MidiMessageSequence& out, ControllerMemory& memory)
{
    const juce::ScopedLock lock (renderLock);

    const auto loopLength = juce::jmax (1, length);
    // The counter is rebuilt from the pass: pass 2 of a 16-step loop starting at 1 gives 32 + 4 =
    // 36 for step 5.
    MelodicStepContext context { pass, first, loopLength, step, pass * loopLength + (step - first) };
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
                                 : loadCached (view.deviceB ? cachedValues.channelB : cachedValues.channelA);
        fallbackChannel = juce::jlimit (1, 16, melodicStepChannel (context, step, view.deviceB));
        // The clamped channel above is at least 1, so a device set to no channel has to be flagged
        // separately.
        context.deviceHasNoChannel = deviceSetting <= 0;
        context.fallbackChannel = fallbackChannel;
    }

    // Time counts from the loop's first step: step 5 with first 1 lies at 4 * 24 = 96 ticks.
    const auto time = (step - first) * offlineRenderTicksPerStep;

    // All lanes go through the program pass before the other one, so at the same time program
    // messages are written first.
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

void SelkorEngine::renderPartAutomation (int clock, long long partStep, juce::MidiMessageSequence& out, double time,
                                         ControllerMemory& memory)
{
    if (! AutomationLaneClock::followsRhythmVoice (clock) && ! AutomationLaneClock::followsChord (clock))
        return;

    // A part that has not started has no step to read, and a melodic-only render leaves part lanes
    // out.
    if (partStep < 0 || memory.melodicOnly)
        return;

    const juce::ScopedLock lock (renderLock);
    const MelodicStepContext context;

    for (auto programPass : { true, false })
    {
        for (int lane = 0; lane < AutomationLaneBlock::numLanes; ++lane)
        {
            // Lanes on another clock are skipped here, so a lane is written only by the part it
            // follows.
            if (automationLanes.automationLaneClock (firstAutomationLane + lane) != clock)
                continue;

            // The part's own step selects the value; the melodic step and counter are
            // placeholders, and channel 1 is the fallback.
            const auto message = automationLaneMessage (context, lane, 0, -1, 1, false, false, programPass,
                                                        (std::int64_t) partStep);

            if (message.send)
                writeAutomationMessage (message.type, programPass, message.channel, message.number, message.value,
                                        message.maxValue, time, out, memory);
        }
    }
}
