#include "SelkorEngine.h"

#include <cmath>

// The melodic step count is the one binding the state stores; the rhythm length and each voice's
// own length are what the rhythm pattern's publication stores; the chord step count is the chord
// sequencer's. Each reads the pinned snapshot while a block holds one.

int SelkorEngine::getPatternSteps (bool zoomed, int* offset) const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto steps = snapshot != nullptr ? snapshot->melodic.patternStepCount : melodicSequencer.patternStepCount.load();
    auto start = 0;
    const auto length = zoomed ? applyPhraseZoom (steps, start) : steps;

    if (offset != nullptr)
        *offset = start;

    return length;
}

int SelkorEngine::getPatternStepsAtLeastOne (bool zoomed, int* offset) const noexcept
{
    return std::max (1, getPatternSteps (zoomed, offset));
}

int SelkorEngine::getVoiceLength (int voice) const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    const auto length = snapshot != nullptr ? snapshot->rhythm.patternLength : rhythmSequencer.patternLength.load();
    auto own = 0;

    if (voice >= 0 && voice < numRhythmVoices)
        own = snapshot != nullptr ? snapshot->rhythm.voices[(size_t) voice].voiceSteps
                                  : rhythmSequencer.voices[(size_t) voice].voiceSteps.load();

    return std::max (1, RhythmStepCache::voiceStepCount (own, length));
}

int SelkorEngine::chordStepCount() const noexcept
{
    const auto* snapshot = pinnedSnapshot();
    return snapshot != nullptr ? snapshot->chord.stepCount : chordSequencer.stepCount.load();
}

//==============================================================================
int SelkorEngine::shownSequencerClock() const noexcept
{
    if (loadCached (crossThread.cachedValues.showRhythm) != 0)
        return 16 + loadCached (crossThread.cachedValues.currentRhythmVoice);

    return loadCached (crossThread.cachedValues.showChord) != 0 ? 32 : 0;
}

double SelkorEngine::snapToGrid (double value, double divisions) noexcept
{
    if (! (divisions > 0.0) || ! std::isfinite (divisions))
        return value;

    // std::round takes halves away from zero, as the sliders expect for negative targets too.
    return std::round (value * divisions) / divisions;
}

bool SelkorEngine::switchVariant (const juce::String& label, int mode)
{
    // The variant manager opens the "variant-switch" transaction around the switch it makes.
    return variants.switchVariant (label, mode != 0);
}

Service::UserSettings& SelkorEngine::getApplicationProperties() noexcept
{
    return settings;
}
