#include "SelkorEngine.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

// The phrase zoom: the window of a pattern that playback loops over, from "PATTERN:ZOOM" after the
// macros. The master clock counts the melodic pattern's window; the rhythm voices and their
// deviations take the same amount for their own lengths.

int SelkorEngine::applyPhraseZoom (int stepCount, int& phraseStart) const noexcept
{
    phraseStart = 0;

    if (stepCount < 1)
        return stepCount;

    return phraseZoomWindow (stepCount, phraseZoomAmount(), phraseStart);
}

int SelkorEngine::phraseZoomAmount() const noexcept
{
    const auto* snapshot = pinnedSnapshot();

    // Asked for every step a voice plays: a pinned snapshot answers with the amount its builder
    // worked out from its own macros.
    if (snapshot != nullptr && snapshot->melodic.zoomAmountKnown != 0)
        return snapshot->melodic.zoomAmount;

    const auto stored = snapshot != nullptr ? snapshot->melodic.phraseZoom : loadCached (melodicSequencer.phraseZoom);
    return phraseZoomAfterMacros (modulationSnapshot(), stored);
}

int SelkorEngine::phraseZoomAfterMacros (const EngineSnapshot* snapshot, int stored) const noexcept
{
    const auto& target = configuration.partTargets[phraseZoomTarget];
    const auto modulated = modulatedValueIn (snapshot, target.id, target.slotFound, target.slot, target.rangeFound,
                                             target.minimum, target.maximum, (float) stored);
    return std::isfinite (modulated) ? juce::jlimit (-100, 100, juce::roundToInt (modulated)) : 0;
}

int SelkorEngine::phraseZoomWindow (int stepCount, int zoom, int& phraseStart) noexcept
{
    phraseStart = 0;

    if (stepCount < 1)
        return stepCount;

    zoom = juce::jlimit (-100, 100, zoom);

    // Negative keeps the start of the phrase, positive its end; never less than one step. The
    // nearest whole step, halves to the even neighbour: 7 steps at 30 keep 4.9, so 5; 5 at 50
    // keep 2.5, so 2. In integers, as every voice asks on every step.
    const auto hundredths = (std::int64_t) stepCount * (100 - std::abs (zoom));
    auto nearest = hundredths / 100;
    const auto remainder = hundredths % 100;

    if (remainder > 50 || (remainder == 50 && nearest % 2 != 0))
        ++nearest;

    const auto kept = juce::jmax (1, (int) nearest);

    if (zoom > 0)
        phraseStart = stepCount - kept;

    return kept;
}
