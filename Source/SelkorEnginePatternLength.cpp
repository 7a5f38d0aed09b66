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

int SelkorEngine::getVoiceLength (int) const noexcept
{
    return std::max (1, (int) rhythmSequencer.patternLength.load());
}

int SelkorEngine::chordStepCount() const noexcept
{
    return 0;
}
