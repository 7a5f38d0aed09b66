#include "SelkorEngine.h"
#include "SelkorEditor.h"
#include "SelkorProcessor.h"

namespace
{
    // About two seconds of the editor's 60 Hz timer: what an opening editor writes is no edit.
    constexpr std::uint32_t presetModifiedSettleTicks = 120;
}

void SelkorEngine::notifyPresetModified (const juce::String& reason)
{
    if (auto* editor = activeEditor())
        if (editor->tickCounter() > presetModifiedSettleTicks)
            editor->markPresetModified (reason);
}
