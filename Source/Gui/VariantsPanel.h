#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{
    /** The bank and pattern buttons of the variants; broadcasts the user's requests to the
        editor. Has no buttons. Message thread. */
    class VariantsPanel : public juce::Component,
                          public juce::ChangeBroadcaster
    {
    public:
        /** Rebuilds the buttons from the "variants" tree; there are none today. */
        void refresh() {}
    };
}
