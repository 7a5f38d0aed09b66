#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace Gui
{
    /** The guided tour's overlay over the editor. Holds the steps it was given; draws nothing
        and takes no clicks while it holds none. Message thread. */
    class TutorialOverlay : public juce::Component
    {
    public:
        struct Step
        {
            juce::Component::SafePointer<juce::Component> target;
            juce::String title, body;
        };

        TutorialOverlay() { setInterceptsMouseClicks (false, false); }

        int getNumSteps() const noexcept { return (int) steps.size(); }

        /** Visible and holding steps: the tour is running. */
        bool isRunning() const noexcept { return isVisible() && ! steps.empty(); }

    private:
        std::vector<Step> steps;
    };
}
