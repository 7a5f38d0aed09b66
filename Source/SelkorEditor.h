#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

/** The instance's editor, as the engine reaches it through the processor's active editor: it
    learns of a modified preset and counts the ticks of its 60 Hz timer. Message thread only.
    The processor builds the framework's generic editor, which is none of these, so the engine's
    calls find no editor and change nothing. */
class SelkorEditor : public juce::AudioProcessorEditor
{
public:
    using juce::AudioProcessorEditor::AudioProcessorEditor;

    /** Shows the current preset name followed by " *", once per change; the reason is not used. */
    virtual void markPresetModified (const juce::String& reason) = 0;

    /** Ticks of the editor's 60 Hz timer since it opened. Callers report a modification only above
        120 (about two seconds), so that what an opening editor writes is not taken for an edit. */
    virtual std::uint32_t tickCounter() const noexcept = 0;
};
