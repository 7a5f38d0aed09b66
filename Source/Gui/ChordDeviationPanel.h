#pragma once

#include "Gui/StepsPanel.h"

namespace Gui
{
    /** The chord aspect rows: one row per shown chord deviation lane.
        Hosted by the steps panel and placed by it; draws and hit-tests through the panel's shared
        geometry only. Draws nothing yet: an empty component of the panel's layout. Message thread. */
    class ChordDeviationPanel : public juce::Component
    {
    public:
        ChordDeviationPanel (SelkorEngine& owner, StepsPanel& host) : engine (owner), panel (host), geometry (&host.geometry()) {}

        /** The step column of the playhead it drew last; -1 for none. */
        int currentColumn() const noexcept { return -1; }

        SelkorEngine& engine;
        StepsPanel& panel;
        const StepsPanel::Geometry* geometry;

    private:
        JUCE_DECLARE_NON_COPYABLE (ChordDeviationPanel)
    };
}
