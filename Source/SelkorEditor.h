#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

class SelkorEngine;

namespace Gui { class BottomToolbarItemFactory; }

/** The editor window of one instance, built by the engine's editor factory when the host or the
    standalone window asks for it, and reached by the engine through the processor's active
    editor. It takes the window size the engine keeps and paints its background; its 60 Hz timer
    counts the ticks since it opened. Message thread only. */
class SelkorEditor : public juce::AudioProcessorEditor,
                     public juce::Timer
{
public:
    explicit SelkorEditor (SelkorEngine&);
    ~SelkorEditor() override;

    /** The timer's rate; its interval is 1000 / timerHz ms, whole milliseconds. */
    static constexpr int timerHz = 60;

    /** The size taken when the engine's stored one is not a usable size. */
    static constexpr int defaultWidth = 1140;
    static constexpr int defaultHeight = 520;

    /** Shows the current preset name followed by " *", once per change; the reason is not used.
        Shows nothing today: the window has no preset box. */
    void markPresetModified (const juce::String& reason);

    /** Ticks of the editor's 60 Hz timer since it opened. Callers report a modification only above
        120 (about two seconds), so that what an opening editor writes is not taken for an edit. */
    std::uint32_t tickCounter() const noexcept { return timerTicks; }

    /** The item factory of the window's bottom toolbar, through which the engine refreshes the
        phrase list; null while the window shows no bottom toolbar. Whoever sets it clears it
        before the factory goes. */
    Gui::BottomToolbarItemFactory* bottomToolbarFactory() const noexcept { return bottomToolbarItems; }
    void setBottomToolbarFactory (Gui::BottomToolbarItemFactory* factory) noexcept { bottomToolbarItems = factory; }

    /** Fills the whole editor with the opaque background (0xFF1A1A1A). */
    void paint (juce::Graphics&) override;

    void timerCallback() override;

private:
    std::uint32_t timerTicks = 0;
    SelkorEngine& engine;
    Gui::BottomToolbarItemFactory* bottomToolbarItems = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelkorEditor)
};
