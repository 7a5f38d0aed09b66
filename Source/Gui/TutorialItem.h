#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
    /** Ends a context menu with "Explain this" when the component's guided-tour host can explain
        it at that screen point: a separator when the menu holds rows, then the row (id 0xFFF00000)
        that starts the explanation. True when it added the row. No component has a tour host yet,
        so it adds nothing and answers false. Message thread. */
    bool addTutorialItem (juce::PopupMenu& menu, juce::Component& component, juce::Point<int> screenPoint);
}
