#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace selkor
{
    /** The program's look: the framework's dark look-and-feel with the program's colours and
        widget drawing. Message thread. */
    class LookAndFeel_V4 : public juce::LookAndFeel_V4
    {
    public:
        /** The width a text button needs to show the text whole at the height (22 when not above
            0): the text in the text-button font plus the indents and right inset its text is
            drawn with. Connected edges have smaller indents. Measured beside the other shared
            sizes (Gui/TextFitting.cpp), so that chips and buttons are sized in one place. */
        static int buttonWidthForText (const juce::Button& button, const juce::String& text, int height);
    };
}
