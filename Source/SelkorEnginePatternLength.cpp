#include "SelkorEngine.h"

// The melodic step count is the one binding the state stores; the rhythm length is what the
// rhythm pattern's publication stores. The phrase zoom, the voices' own lengths and the chord
// step count join with the audio-side pattern tables: until then a zoomed read is the whole
// pattern, every voice plays the pattern's length and the chord part reads as empty.

int SelkorEngine::getPatternSteps (bool, int* offset) const noexcept
{
    if (offset != nullptr)
        *offset = 0;

    return melodicSequencer.patternStepCount.load();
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
