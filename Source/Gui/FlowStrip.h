#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

namespace Gui
{
    /** The strip that shows how each part's notes flow to what sounds them, as a band or as
        one compact row. Paints its background only today. Message thread. */
    class FlowStrip : public juce::Component
    {
    public:
        explicit FlowStrip (SelkorEngine& engineToShow) : engine (engineToShow) {}

        void setCompact (bool shouldBeCompact)  { if (compact != shouldBeCompact) { compact = shouldBeCompact; repaint(); } }
        bool isCompact() const noexcept         { return compact; }

        void paint (juce::Graphics& g) override;

    private:
        SelkorEngine& engine;
        bool compact = false;
    };
}
