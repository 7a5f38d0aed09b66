#include "SelkorEngine.h"

// The melodic, rhythm and chord step counts are not mirrored for the audio side yet: every part
// reads as empty, and the readers that need a length take their floor of 1.

int SelkorEngine::getPatternSteps (bool, int* offset) const noexcept
{
    if (offset != nullptr)
        *offset = 0;

    return 0;
}

int SelkorEngine::getPatternStepsAtLeastOne (bool zoomed, int* offset) const noexcept
{
    return std::max (1, getPatternSteps (zoomed, offset));
}

int SelkorEngine::getVoiceLength (int) const noexcept
{
    return 1;
}

int SelkorEngine::chordStepCount() const noexcept
{
    return 0;
}
