#pragma once

#include "Gui/StepsPanel.h"

namespace Gui
{
    /** What every grid and lane panel the steps panel hosts shares: the engine, its host and the
        host's one geometry, which it draws and hit-tests through so all of them line up column
        for column. Message thread. */
    class StepGridChild : public juce::Component
    {
    public:
        StepGridChild (SelkorEngine& owner, StepsPanel& host) : engine (owner), panel (host), geometry (&host.geometry()) {}

        /** The step column of the playhead it drew last; -1 for none. */
        virtual int currentColumn() const noexcept { return playheadColumn; }

        /** Where its last paint drew the playhead; -1 for none (no child draws one today). */
        int playheadColumn = -1;

        SelkorEngine& engine;
        StepsPanel& panel;
        const StepsPanel::Geometry* geometry;

    private:
        JUCE_DECLARE_NON_COPYABLE (StepGridChild)
    };
}
