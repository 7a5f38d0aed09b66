#pragma once

#include "Gui/TutorialOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

namespace Gui
{
    /** The value range strip of the shown automation lane, at the right end of the lane-name
        column. Keeps what it was told; draws nothing. Message thread. */
    class AutomationRangeStrip : public juce::Component
    {
    public:
        explicit AutomationRangeStrip (SelkorEngine& owner) : engine (owner) {}

        void configure (bool deviationShown, int automationLane)
        {
            hidesAll = deviationShown;
            lane = automationLane;
        }

        /** The tour's steps for the strip: none, as it draws nothing. */
        std::vector<TutorialOverlay::Step> tutorialSteps() { return {}; }

        bool hidesEverything() const noexcept { return hidesAll; }
        int shownLane() const noexcept { return lane; }

        SelkorEngine& engine;

    private:
        bool hidesAll = false;
        int lane = -1;

        JUCE_DECLARE_NON_COPYABLE (AutomationRangeStrip)
    };
}
