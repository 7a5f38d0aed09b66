#pragma once

#include "Gui/Toolbar/SoundSituation.h"

#include <juce_core/juce_core.h>

class SelkorEngine;

namespace Gui::Tour
{
    /** The sequencer view whose bottom toolbar entry is explained (the tour's view numbers). */
    enum class ShownView : int { chord = 0, rhythm = 1, melodic = 2 };

    /** The top toolbar item's title and description for the standalone program or a plug-in.
        True when the id has an entry; false leaves both outputs. */
    bool toolbarItemHelp (int itemId, bool standalone, juce::String& title, juce::String& description);

    /** The same with the engine's own facts, read now. Message thread. */
    bool toolbarItemHelp (const SelkorEngine&, int itemId, juce::String& title, juce::String& description);

    /** The bottom toolbar item's title and description for the shown view and whether that
        view's generator source is the trained one. False leaves both outputs. */
    bool bottomToolbarItemHelp (int itemId, ShownView view, bool trainedSource, juce::String& title, juce::String& description);

    /** The same for the view the engine shows (chord first, then rhythm, else melodic) and its
        source. Message thread. */
    bool bottomToolbarItemHelp (const SelkorEngine&, int itemId, juce::String& title, juce::String& description);

    /** The view the engine shows: chord when its flag is on, else rhythm, else melodic. */
    ShownView shownViewOf (const SelkorEngine&);

    /** The bond explanation, opened for the sync chip's menu or for the Bond chip's. */
    juce::String bondHelpText (bool forSyncChip);

    /** What leaves the program: ordinary MIDI that stays the user's. */
    juce::String clipsOwnershipText();

    /** Where the notes of the melodic part end up, as one sentence from its situation. */
    juce::String soundRoutingText (const SoundSituation&);

    /** The same for the engine's melodic part now. Message thread. */
    juce::String soundRoutingText (const SelkorEngine&);

    /** True in the standalone program when the launch options carry no bond hint: the sync
        chip's menu then holds the Bond row. */
    bool syncChipHoldsBondRow (const SelkorEngine&);
}
