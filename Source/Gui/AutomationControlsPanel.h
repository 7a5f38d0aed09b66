#pragma once

#include "Gui/TutorialOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

namespace Gui
{
    /** The controls of the shown automation lane, shown by the device controls column. Keeps the
        lane it was told to show; has no controls. Message thread. */
    class AutomationControlsPanel : public juce::Component
    {
    public:
        explicit AutomationControlsPanel (SelkorEngine& owner) : engine (owner) {}

        void showLane (int automationLane) { lane = automationLane; }
        int shownLane() const noexcept { return lane; }

        /** Reads the lane's settings again; there are none to read. */
        void refresh() {}

        /** The tour's steps for the controls: none, as the panel holds no controls. */
        std::vector<TutorialOverlay::Step> tutorialSteps() { return {}; }

        /** Places the controls again. */
        void layout() { resized(); }

        SelkorEngine& engine;

    private:
        int lane = -1;

        JUCE_DECLARE_NON_COPYABLE (AutomationControlsPanel)
    };
}
