/*
 * Remembers which window is painting now and works out where a component lies inside it. begin
 * opens the scope and end closes it; placeOf adds up positions from the component to that window,
 * or gives none.
 */
#include "Gui/Controls/WindowPaint.h"

namespace Gui
{
    namespace
    {
        // A window that goes while its scope is open (a paint without paintOverChildren) leaves none.
        juce::Component::SafePointer<juce::Component> windowPaintedNow;
    }

    void WindowPaint::begin (const juce::Component& window)
    {
        windowPaintedNow = const_cast<juce::Component*> (&window);
    }

    void WindowPaint::end (const juce::Component& window)
    {
        if (windowPaintedNow.getComponent() == &window)
            windowPaintedNow = nullptr;
    }

    std::optional<juce::Point<int>> WindowPaint::placeOf (const juce::Component& component, juce::Graphics& g)
    {
        const auto* window = windowPaintedNow.getComponent();

        if (window == nullptr || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
            return std::nullopt;

        juce::Point<int> place;

        // The window's own position is left out, as its top left is the origin. Reaching null
        // means the component is not inside the window.
        for (auto* c = &component; c != window; c = c->getParentComponent())
        {
            if (c == nullptr || c->isTransformed() || c->getAlpha() < 1.0f)
                return std::nullopt;

            place += c->getPosition();
        }

        if (window->isTransformed() || window->getAlpha() < 1.0f)
            return std::nullopt;

        return place;
    }
}
