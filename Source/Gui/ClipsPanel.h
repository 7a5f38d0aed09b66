#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

namespace Gui
{
    /** The "Clips" side panel, docked in the right-hand dock. Shows nothing today: an empty black
        panel. Message thread. */
    class ClipsPanel : public juce::Component
    {
    public:
        explicit ClipsPanel (SelkorEngine& engineToUse) : engine (engineToUse) {}

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    private:
        SelkorEngine& engine;
    };
}
