#pragma once

#include <juce_core/juce_core.h>

class SelkorEngine;

/** Names what is changing the state for as long as it lives, so that the state's listeners and
    the change journal can tell a bulk change (a preset load, an undo) from the user's edits.

    The first scope on the stack wins: a nested scope leaves the outer reason in force. The
    user-visible reasons ("preset", "pattern", "paste", "undo", "redo", "host") are counted in the
    engine's bulkChangeCount, nested or not. Message thread only; elsewhere it does nothing. */
class ScopedStateChangeReason
{
public:
    ScopedStateChangeReason (SelkorEngine& engine, const juce::String& reason, const juce::String& source);
    ~ScopedStateChangeReason();

    static bool isUserVisibleReason (const juce::String& reason);

private:
    SelkorEngine& engine;
    bool ownsReason = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedStateChangeReason)
};
