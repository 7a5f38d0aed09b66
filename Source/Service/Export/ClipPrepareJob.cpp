/*
 * Renders clips in resumable units, so a caller can spread the work over many step() calls. Stage
 * 0 plans and renders the melodic line, stage 1 makes clips from it, stage 2 adds the rhythm and
 * stage 3 the chord; all of them write to the shared rendered result. renderClipsNow() runs the
 * same stages in one call.
 */
#include "Service/Export/ClipPrepareJob.h"

#include "Engine/Snapshots/ScopedSnapshotPin.h"
#include "Service/Presets/PresetManager.h"
#include "Utility/AtomicWrapper.h"

ClipPrepareJob::ClipPrepareJob (SelkorEngine& owner, const ClipRenderOptions& renderOptions, Clock jobClock)
    : engine (owner), options (renderOptions),
      clock (jobClock ? std::move (jobClock) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
    const auto bpm = engine.getBpm();
    // Tempo and meter are read once here, so a later change does not reach this job. A tempo of 0
    // or less becomes 120.
    rendered.bpm = bpm > 0.0 ? bpm : 120.0;
    rendered.timeSigNumerator = std::max (1, loadCached (engine.cachedValues().timeSigNumerator));
    rendered.timeSigDenominator = std::max (1, loadCached (engine.cachedValues().timeSigDenominator));

    if (engine.presetManager != nullptr)
        rendered.baseName = engine.presetManager->currentPresetName();
}

ClipPrepareJob::~ClipPrepareJob() = default;

bool ClipPrepareJob::step (double budgetMs)
{
    if (isDone())
        return true;

    const auto budgeted = budgetMs > 0.0;
    const auto started = clock();
    auto now = started;

    while (! isDone())
    {
        runUnit (budgeted);
        now = clock();

        // Time is checked after a unit, so each call makes progress but can overrun: with a budget
        // of 5 ms and units of 3 ms, two units run. A budget of 0 or less runs to the end.
        if (budgeted && now - started >= budgetMs)
            break;
    }

    elapsedMs += now - started;
    return isDone();
}

double ClipPrepareJob::progress() const noexcept
{
    switch (stage)
    {
        case 0:
        {
            const auto total = melodicRenderTotal (melodicRender);
            // Stage 0 covers the first 0.6 of the bar: 50 of 200 steps gives 0.15.
            return total > 0 ? 0.6 * renderedStepCount (melodicRender) / total : 0.0;
        }
        case 1: return 0.6;
        case 2: return 0.7;
        case 3: return 0.9;
        default: return 1.0;
    }
}

void ClipPrepareJob::runUnit (bool budgeted)
{
    // The render context is taken for this unit and given back before it ends.
    const ScopedSnapshotPin pin (engine);

    switch (stage)
    {
        case 0:
            runMelodicUnit (budgeted);
            return;

        case 1:
            if (options.includeMelodic)
                renderMelodicClips (engine, options, rendered, plan);

            // The line is needed only for the melodic clips, so it is released even when those
            // were skipped.
            plan.line = {};
            stage = 2;
            return;

        case 2:
            if (options.includeRhythm)
                renderRhythmClips (engine, options, rendered);

            stage = 3;
            return;

        case 3:
            if (options.includeChord)
                renderChordClip (engine, options, rendered);

            moveChordClipsFirst (rendered);
            stage = doneStage;
            return;

        default:
            return;
    }
}

void ClipPrepareJob::runMelodicUnit (bool budgeted)
{
    if (! planned)
    {
        planned = true;
        MelodicRenderRequest request;
        passOpen = options.includeMelodic && planMelodicRender (engine, options, rendered, plan, request);

        if (passOpen)
        {
            // Starting the render uses up this unit; the steps begin with the next one.
            beginMelodicRender (melodicRender, engine, request);
            return;
        }
    }

    if (passOpen && ! renderMelodicSteps (melodicRender, engine, budgeted ? melodicUnitSteps : 0))
        return;

    if (melodicRender != nullptr)
    {
        plan.hasSteps = renderedStepCount (melodicRender) > 0;
        // The line must move into the plan before the reset destroys the render that owns it.
        plan.line = std::move (melodicRender->line);
        melodicRender.reset();
    }

    stage = 1;
}

ClipRenderResult renderClipsNow (SelkorEngine& engine, const ClipRenderOptions& options)
{
    ClipPrepareJob job (engine, options);
    job.step (0.0);
    return std::move (job.result());
}
