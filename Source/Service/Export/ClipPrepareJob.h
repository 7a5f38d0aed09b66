#pragma once

#include "Service/Export/ClipRender.h"

#include <functional>

/** One clip render in progress, advanced in time slices by whoever owns it: the melodic line
    in units of 16 steps, then the melodic, rhythm and chord clips one unit each. No thread of
    its own: it runs on its caller's thread (the message thread, never the audio thread) and
    takes the engine's render context for each unit of work only, so playback is undisturbed
    between calls. Destroying it cancels it and leaves nothing behind. */
class ClipPrepareJob
{
public:
    /** Milliseconds from any fixed point; the job's clock. */
    using Clock = std::function<double()>;

    /** Takes the tempo, meter and preset name from the engine now; rendering starts with the first step. */
    ClipPrepareJob (SelkorEngine& engine, const ClipRenderOptions& options, Clock clock = {});
    ~ClipPrepareJob();

    /** Advances the job; true once it is done. With a budget above 0 it returns after the first
        unit of work that ends when budgetMs have passed; with 0 it runs to the end. */
    bool step (double budgetMs);

    /** 0..0.6 through the melodic render, then 0.6, 0.7, 0.9 and 1 by stage. */
    double progress() const noexcept;

    bool isDone() const noexcept { return stage >= doneStage; }
    double getElapsedMs() const noexcept { return elapsedMs; }

    /** The result being filled; its content may be moved out once the job is done. */
    ClipRenderResult& result() noexcept { return rendered; }

private:
    static constexpr int doneStage = 4;
    static constexpr int melodicUnitSteps = 16;

    void runUnit (bool budgeted);
    void runMelodicUnit (bool budgeted);

    SelkorEngine& engine;
    const ClipRenderOptions options;
    Clock clock;
    ClipRenderResult rendered;
    MelodicRenderPlan plan;
    MelodicRenderHandle melodicRender;
    bool planned = false;
    bool passOpen = false;
    int stage = 0;
    double elapsedMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (ClipPrepareJob)
};

/** The whole render in one call, without a time budget. */
ClipRenderResult renderClipsNow (SelkorEngine& engine, const ClipRenderOptions& options);
