#include "Engine/Playback/MelodicLineRender.h"

#include <algorithm>

namespace
{
    constexpr double melodicLineTicksPerStep = 24.0;

    // Steps collected before they join the result: inserting into a long sequence one event at a
    // time costs a search each, appending a batch costs one.
    constexpr int melodicLineAccumulatorSteps = 128;

    enum MelodicLineLane { lineDeviceLane = 1, lineAccentLane = 2, lineSlideLane = 3, lineRatchetLane = 4,
                           linePatternLane = 7 };

    /** Switches the calling thread's trig-condition overlay off for one call when asked, and puts
        back what it was. */
    class MelodicLineOverlayPause
    {
    public:
        explicit MelodicLineOverlayPause (bool pause) noexcept : active (pause)
        {
            if (active)
                SelkorEngine::suspendMuteOverlayForThread (saved);
        }

        ~MelodicLineOverlayPause()
        {
            if (active)
                SelkorEngine::restoreMuteOverlayForThread (saved);
        }

        MelodicLineOverlayPause (const MelodicLineOverlayPause&) = delete;
        MelodicLineOverlayPause& operator= (const MelodicLineOverlayPause&) = delete;

    private:
        bool active = false;
        bool saved = true;
    };

    /** Removes the calling thread's chord-scale override when the call ends, however it ends. */
    struct MelodicLineScaleRelease
    {
        const SelkorEngine& engine;
        ~MelodicLineScaleRelease() { SelkorEngine::setChordScaleOverrideForThread (&engine, nullptr); }
    };

    /** The step count the request asks of a pattern of patternSteps steps whose lanes line up
        again after cycle passes. In 64 bits: the cycle saturates at the 32-bit maximum. */
    std::int64_t melodicLineTotalSteps (const MelodicRenderRequest& request, std::int64_t patternSteps,
                                        std::int64_t cycle)
    {
        if (patternSteps <= 0 || cycle <= 0)
            return 0;

        auto passes = cycle;

        if (request.minSteps > 0 && passes * patternSteps < request.minSteps)
            passes = (request.minSteps + patternSteps - 1) / patternSteps;

        if (request.steps > 0 && request.wholePasses && request.steps < passes * patternSteps)
            passes = std::max<std::int64_t> (1, request.steps / patternSteps);

        auto total = passes * patternSteps;

        if (request.minSteps > 0)
            total = std::min<std::int64_t> (total, request.minSteps);

        if (request.steps > 0 && ! request.wholePasses)
            total = std::min<std::int64_t> (total, request.steps);

        // Nothing bounds such a render but the lanes' cycle, which may run to billions of steps.
        if (request.steps <= 0 && request.minSteps <= 0)
            total = std::min<std::int64_t> (total, melodicRenderUnboundedSteps);

        return total;
    }

    /** The state the step renderer reads its velocity and length from: "PARAM" nodes holding the
        parameters' current values, taken from their atomics so that a worker never reads the
        live tree. */
    juce::ValueTree melodicLineWindowState (const SelkorEngine& engine)
    {
        juce::ValueTree state ("STATE");

        for (const auto* parameterId : { "NOTE:VELOCITY", "NOTE:LENGTH" })
        {
            if (const auto* value = engine.parameters.getRawParameterValue (parameterId))
            {
                juce::ValueTree node (selkor::ids::PARAM);
                node.setProperty (selkor::ids::id, juce::String (parameterId), nullptr);
                node.setProperty (selkor::ids::value, (double) value->load(), nullptr);
                state.appendChild (node, nullptr);
            }
        }

        return state;
    }

    void melodicLineFlush (MelodicRender& render)
    {
        if (render.accumulated == 0)
            return;

        render.line.events.addSequence (render.accumulator, 0.0);
        render.accumulator.clear();
        render.accumulated = 0;
    }

    /** Step k of the render: its notes (and automation) and its flags. */
    void melodicLineRenderStep (MelodicRender& render, SelkorEngine& engine, int k)
    {
        auto& line = render.line;
        const auto& request = render.request;
        const auto length = line.patternSteps;
        const auto origin = line.stepOffset;
        const auto pass = render.pass;
        const auto step = origin + k % length;

        if (! render.chordScales.empty())
        {
            // Four other threads holding an override leave this one under the engine's own scale.
            const auto scale = SelkorEngine::chordScaleOverrideFor (render.chordScales[(size_t) k]);
            SelkorEngine::setChordScaleOverrideForThread (&engine, &scale);
        }

        const auto micro = engine.stepMicroTiming (step, origin, length, pass, k);
        line.micro[(size_t) k] = micro;

        if (request.withTiming || request.withAutomation || request.perStepEvents)
        {
            juce::MidiMessageSequence automation, notes;

            if (request.withAutomation)
                engine.renderMelodicAutomation (pass, step, origin, length, automation, render.memory,
                                                request.distributionA, request.distributionB);

            engine.renderMelodicStep (render.window, pass, step, notes);

            const auto shift = request.withTiming
                             ? (engine.swingForStep (step, origin) + micro / 384.0) * melodicLineTicksPerStep
                             : 0.0;

            render.accumulator.addSequence (automation, shift);
            render.accumulator.addSequence (notes, shift);

            if (request.perStepEvents)
            {
                auto& own = line.stepEvents[(size_t) k];
                own.addSequence (automation, shift);
                own.addSequence (notes, shift);
            }

            if (++render.accumulated >= melodicLineAccumulatorSteps)
                melodicLineFlush (render);
        }
        else
        {
            engine.renderMelodicStep (render.window, pass, step, line.events);
        }

        const auto fires = [&] (int lane) { return engine.laneValueAt (lane, pass, step, origin, length, nullptr, 2,
                                                                       nullptr, k) != 0; };

        line.lineB[(size_t) k] = fires (lineDeviceLane);
        line.patternB[(size_t) k] = fires (linePatternLane);
        line.tie[(size_t) k] = fires (lineSlideLane)
                            && engine.stepTiesToNext (step, pass, origin, length, k, request.distributionA,
                                                      request.distributionB);
        line.ratchet[(size_t) k] = fires (lineRatchetLane);
        line.accent[(size_t) k] = fires (lineAccentLane);
    }
}

int beginMelodicRender (MelodicRenderHandle& handle, SelkorEngine& engine, const MelodicRenderRequest& request)
{
    handle = std::make_unique<MelodicRender>();
    auto& render = *handle;
    render.request = request;
    SelkorEngine::initControllerMemory (render.memory);
    render.memory.melodicOnly = true;

    const MelodicLineOverlayPause pause (request.muteOverlayOff);

    if (engine.isMelodicMuted())
    {
        render.finished = true;
        return 0;
    }

    auto& line = render.line;
    line.patternSteps = engine.getPatternSteps (true, &line.stepOffset);

    const auto total = (int) melodicLineTotalSteps (request, line.patternSteps,
                                                    std::max (1, engine.getPatternCycleLength()));

    if (total <= 0)
    {
        render.finished = true;
        return 0;
    }

    line.totalSteps = total;
    line.passes = (total + line.patternSteps - 1) / line.patternSteps;

    const auto size = (size_t) total;
    line.lineB.assign (size, false);
    line.patternB.assign (size, false);
    line.tie.assign (size, false);
    line.ratchet.assign (size, false);
    line.accent.assign (size, false);
    line.micro.assign (size, 0);

    if (request.perStepEvents)
        line.stepEvents.resize (size);

    // The renderer ends a note held over a pass's end only in the window's last pass, so the
    // window covers the passes rendered, not those the lanes' cycle would take.
    render.window.state = melodicLineWindowState (engine);
    render.window.loopStart = line.stepOffset;
    render.window.loopLength = line.patternSteps;
    render.window.passes = line.passes;
    render.window.swing = request.withTiming;
    render.window.distributionA = request.distributionA;
    render.window.distributionB = request.distributionB;

    render.chordScales = engine.chordScalesForMelodicSteps (total);
    return total;
}

bool renderMelodicSteps (MelodicRenderHandle& handle, SelkorEngine& engine, int steps)
{
    if (handle == nullptr || handle->finished)
        return true;

    auto& render = *handle;
    auto& line = render.line;
    const MelodicLineOverlayPause pause (render.request.muteOverlayOff);
    const MelodicLineScaleRelease release { engine };

    const auto end = steps > 0 ? std::min (line.totalSteps, render.done + steps) : line.totalSteps;

    for (auto k = render.done; k < end; ++k)
    {
        if (k % line.patternSteps == 0)
            ++render.pass;

        melodicLineRenderStep (render, engine, k);
        render.done = k + 1;
    }

    if (render.done >= line.totalSteps)
    {
        melodicLineFlush (render);
        line.events.updateMatchedPairs();
        render.finished = true;
    }

    return render.finished;
}

int renderedStepCount (const MelodicRenderHandle& handle) noexcept
{
    return handle != nullptr ? handle->done : 0;
}

int melodicRenderTotal (const MelodicRenderHandle& handle) noexcept
{
    return handle != nullptr ? handle->line.totalSteps : 0;
}

const juce::MidiMessageSequence& melodicRenderEvents (const MelodicRenderHandle& handle) noexcept
{
    static const juce::MidiMessageSequence none;
    return handle != nullptr ? handle->line.events : none;
}

RenderedMelodicLine renderMelodicLineWith (SelkorEngine& engine, const MelodicRenderRequest& request)
{
    MelodicRenderHandle handle;
    beginMelodicRender (handle, engine, request);
    renderMelodicSteps (handle, engine, 0);
    return std::move (handle->line);
}

RenderedMelodicLine renderMelodicLine (SelkorEngine& engine, int distributionA, int distributionB, int steps)
{
    MelodicRenderRequest request;
    request.distributionA = distributionA;
    request.distributionB = distributionB;
    request.steps = steps;
    request.muteOverlayOff = true;
    return renderMelodicLineWith (engine, request);
}
