#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace Gui
{
    /** The guided tour's overlay over the editor. Holds the steps it was given; draws nothing
        and takes no clicks while it holds none. Message thread. */
    class TutorialOverlay : public juce::Component
    {
    public:
        /** One stop of the tour: what it points at, what it says, and how it gets there. */
        struct Step
        {
            juce::Component::SafePointer<juce::Component> target;
            juce::String title, body;
            /** Run before the step shows (switch a view, open a panel). */
            std::function<void()> prepare;
            /** The area to point at, in the target's coordinates; empty function: all of it. */
            std::function<juce::Rectangle<int>()> area;
            std::vector<Step> subSteps;
        };

        TutorialOverlay() { setInterceptsMouseClicks (false, false); }

        int getNumSteps() const noexcept { return (int) steps.size(); }

        /** Visible and holding steps: the tour is running. */
        bool isRunning() const noexcept { return isVisible() && ! steps.empty(); }

    private:
        std::vector<Step> steps;
    };
}
