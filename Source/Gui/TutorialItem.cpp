/*
 * Adds no row to the menu and answers false for every call.
 */
#include "Gui/TutorialItem.h"

namespace Gui
{
    bool addTutorialItem (juce::PopupMenu&, juce::Component&, juce::Point<int>)
    {
        return false;
    }
}
