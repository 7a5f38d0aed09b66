#pragma once

#include "Gui/StepsPanel.h"

namespace Gui
{
    /** The rhythm aspect rows: one row per visible deviation lane of the current voice.
        Hosted by the steps panel and placed by it; draws and hit-tests through the panel's shared
        geometry only. Draws nothing yet: an empty component of the panel's layout. Message thread. */
    class RhythmDeviationPanel : public juce::Component
    {
    public:
        RhythmDeviationPanel (SelkorEngine& owner, StepsPanel& host) : engine (owner), panel (host), geometry (&host.geometry()) {}

        /** The step column of the playhead it drew last; -1 for none. */
        int currentColumn() const noexcept { return -1; }

        /** Forgets a paint or drag gesture in progress. */
        void clearDragState() {}

        SelkorEngine& engine;
        StepsPanel& panel;
        const StepsPanel::Geometry* geometry;

    private:
        JUCE_DECLARE_NON_COPYABLE (RhythmDeviationPanel)
    };
}
