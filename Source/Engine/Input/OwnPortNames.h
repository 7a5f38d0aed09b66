#pragma once

#include <juce_core/juce_core.h>

/** Recognises the program's own MIDI port and instance names, so that device lists can leave
    them out and an instance never plays into itself. Any thread. */
namespace selkor
{
    /** True for exactly "Selkor", "Selkor Kestrin" and "Selkor Kestrin (plugin face)" (the
        second edition's ports), and for "Selkor " followed by 1 to 16 written plainly (no sign,
        no leading zero, nothing after it). Case-sensitive. */
    bool isSelkorInstanceName (const juce::String& name);
}
