#pragma once

#include "Gui/Steps/StepsPanel.h"

namespace Gui
{
    /** What every grid and lane panel the steps panel hosts shares: the engine, its host and the
        host's one geometry, which it draws and hit-tests through so all of them line up column
        for column. Message thread. */
    class StepGridChild : public juce::Component
    {
    public:
        StepGridChild (SelkorEngine& owner, StepsPanel& host) : engine (owner), panel (host), geometry (&host.geometry()) {}

        /** The step column it shows as the playing one; -1 for none. */
        virtual int currentColumn() const noexcept { return playheadColumn; }

        /** The step column its paint washes as the playing one now: the playing step while it
            lies on the shown page and the panel draws a playhead; -1 for none. */
        virtual int playingColumn() const { return -1; }

        /** The column the steps panel's last tick took from playingColumn, before it compared it
            with the one it remembered drawing; -1 for none. */
        int playheadColumn = -1;

        SelkorEngine& engine;
        StepsPanel& panel;
        const StepsPanel::Geometry* geometry;

    private:
        JUCE_DECLARE_NON_COPYABLE (StepGridChild)
    };
}
