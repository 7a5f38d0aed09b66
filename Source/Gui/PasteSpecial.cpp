#include "Gui/PasteSpecial.h"

namespace Gui::PasteSpecial
{
    // Both offer nothing: this program keeps no clipboard preset to read pieces from.
    juce::PopupMenu voiceMenu (SelkorEngine&, juce::Component&, int)
    {
        return {};
    }

    juce::PopupMenu rhythmLaneMenu (SelkorEngine&, juce::Component&, int, const juce::String&)
    {
        return {};
    }
}
