#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SelkorEngine;

/** The 16 macro knobs above the body. Has no knobs: it paints its panel and reports the
    height it would like. Message thread. */
class MacroPanel : public juce::Component
{
public:
    MacroPanel (SelkorEngine& engine, juce::LookAndFeel& lookAndFeel);

    /** (macro index from 0, active flag, kind): a macro was assigned or released. */
    std::function<void (int, bool, int)> onMacro;

    /** The colour a target lane is drawn in. */
    std::function<juce::Colour (int)> laneColourProvider;

    void setDragContainer (juce::DragAndDropContainer* container) noexcept  { dragContainer = container; }
    juce::DragAndDropContainer* getDragContainer() const noexcept          { return dragContainer; }

    /** Re-reads the macros; there are none to read today. */
    void refresh() {}

    /** The height the knobs want at the width: one row of 16 knobs. */
    int preferredHeight (int width) const;

    juce::Colour colourForLane (int lane) const;

    void paint (juce::Graphics& g) override;

private:
    SelkorEngine& engine;
    juce::DragAndDropContainer* dragContainer = nullptr;
};
