#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

namespace Gui
{
    /** The input channel choices under "Listen on": "Omni" (1), "Channel n" (1 + n) and "None"
        (18), the current one selected. A bonded member that is not the Director receives through
        the Director, so it gets notes that explain this and name its kept choice instead.
        Message thread. */
    void addListenOnItems (SelkorEngine&, juce::PopupMenu& menu);

    /** The input channel a listen-on choice stands for: 18 gives -1 (none), 1 gives 0 (omni),
        2..17 give 1..16; any other id gives no channel and false. */
    bool listenOnChannelFor (int itemId, int& channel) noexcept;

    /** "None", "Omni" or "Channel n" for an input channel. */
    juce::String listenOnChoiceName (int channel);
}
