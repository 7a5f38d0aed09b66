#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Gui
{
    /** The pager's caption. Clicking never edits it; a right click hands the event to
        onContextClick, which opens the pager menu. Message thread. */
    class PagerLabel : public juce::Label
    {
    public:
        std::function<void (const juce::MouseEvent&)> onContextClick;

        void mouseDown (const juce::MouseEvent& event) override;
    };

    /** The page scroll bar under the step grid. A right click goes to onContextClick instead of
        scrolling, and a wheel that turns only vertically scrolls it sideways, so a plain mouse
        wheel walks the pages. Distinct from juce::ScrollBar by its namespace only. Message thread. */
    class ScrollBar : public juce::ScrollBar,
                      public juce::SettableTooltipClient
    {
    public:
        explicit ScrollBar (bool isVertical = false) : juce::ScrollBar (isVertical) {}

        std::function<void (const juce::MouseEvent&)> onContextClick;

        void mouseDown (const juce::MouseEvent& event) override;
        void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

        /** The wheel as the framework's scroll bar gets it: a purely vertical turn becomes horizontal. */
        static juce::MouseWheelDetails sidewaysWheel (const juce::MouseWheelDetails& wheel) noexcept;
    };
}
