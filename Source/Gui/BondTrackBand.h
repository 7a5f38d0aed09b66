#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

namespace Gui
{
    /** The thin band naming the bond's Director and tracks in a plug-in host. Shows nothing
        today. Message thread. */
    class BondTrackBand : public juce::Component
    {
    public:
        explicit BondTrackBand (SelkorEngine& engineToShow) : engine (engineToShow) {}

        /** Re-reads the Director and track names; there are none to read today. */
        void refreshDirector() {}

    private:
        SelkorEngine& engine;
    };
}
