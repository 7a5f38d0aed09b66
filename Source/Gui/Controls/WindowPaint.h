#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace Gui
{
    /** The window whose whole paint runs now, drawn with its top left at the top left of the
        picture painted. The renderer rounds some shadings and edges by where they fall in that
        picture, so a component that draws a cheaper equivalent of its drawing, or a kept picture
        of it, needs its place there: the window's paint begins the scope and its
        paintOverChildren ends it. Message thread. */
    class WindowPaint
    {
    public:
        static void begin (const juce::Component& window);
        static void end (const juce::Component& window);

        /** Where the component's top left falls in the picture of the window painted now: none
            outside a window's paint, for a component outside that window, one moved by a
            transform or one drawn with less than full opacity, and on a scaled display (the
            graphics' pixels are not points there). */
        static std::optional<juce::Point<int>> placeOf (const juce::Component&, juce::Graphics&);
    };
}
