#include "SelkorEngine.h"

int SelkorEngine::voicePlayStep (int voice, std::int64_t transportStep, int length) const noexcept
{
    if (voice < 0 || voice >= numRhythmVoices || length <= 0 || transportStep < 0)
        return -1;

    // A voice with a shorter length of its own loops within it; the phrase zoom then narrows that loop.
    const auto* snapshot = pinnedSnapshot();
    const auto own = snapshot != nullptr ? snapshot->rhythm.voices[(size_t) voice].voiceSteps
                                         : rhythmSequencer.voices[(size_t) voice].voiceSteps.load();
    const auto steps = own >= 1 && own <= length ? own : length;
    int offset = 0;
    const auto zoomed = applyPhraseZoom (steps, offset);

    if (zoomed <= 0)
        return -1;

    return (int) (transportStep % zoomed) + offset;
}
