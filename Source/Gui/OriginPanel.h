#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class SelkorEngine;

namespace Gui
{
    /** The "Credits" side panel, docked in the right-hand dock. Shows nothing today: an empty black
        panel. Message thread. */
    class OriginPanel : public juce::Component
    {
    public:
        explicit OriginPanel (SelkorEngine& engineToUse) : engine (engineToUse) {}

        /** Asks the dock to give this panel its height; the panel never calls it today. */
        std::function<void()> onRequestExpand;

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    private:
        SelkorEngine& engine;
    };
}
