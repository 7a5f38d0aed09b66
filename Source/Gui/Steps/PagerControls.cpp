/*
 * Sends right clicks on the pager's caption and scroll bar to their callbacks, and turns vertical
 * wheel movement sideways.
 */
#include "Gui/Steps/PagerControls.h"

namespace Gui
{
    void PagerLabel::mouseDown (const juce::MouseEvent& event)
    {
        if (event.mods.isPopupMenu() && onContextClick != nullptr)
            onContextClick (event);
    }

    void ScrollBar::mouseDown (const juce::MouseEvent& event)
    {
        if (event.mods.isPopupMenu())
        {
            // Without a callback a right press still ends here, so it does not reach the scrolling
            // code.
            if (onContextClick != nullptr)
                onContextClick (event);

            return;
        }

        juce::ScrollBar::mouseDown (event);
    }

    void ScrollBar::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
    {
        juce::ScrollBar::mouseWheelMove (event, sidewaysWheel (wheel));
    }

    juce::MouseWheelDetails ScrollBar::sidewaysWheel (const juce::MouseWheelDetails& wheel) noexcept
    {
        auto result = wheel;

        // Copied, not moved: (0, 0.5) becomes (0.5, 0.5).
        if (wheel.deltaX == 0.0f && wheel.deltaY != 0.0f)
            result.deltaX = wheel.deltaY;

        return result;
    }
}
