#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

/** The paste sub-menus of the step editors' context menus: each lists what the clipboard holds
    for its target; an empty menu when there is nothing to paste. Message thread. */
namespace Gui::PasteSpecial
{
    /** The whole voices the clipboard offers for pasting onto the voice. */
    juce::PopupMenu voiceMenu (SelkorEngine& engine, juce::Component& panel, int voice);

    /** The clipboard's deviation lanes of that name ("trigger", "accent", "ratchet", "humanize")
        for the voice's lane. */
    juce::PopupMenu rhythmLaneMenu (SelkorEngine& engine, juce::Component& panel, int voice, const juce::String& lane);
}
