/*
 * Publishes a reason and its detail in the engine while a stack object lives: the constructor
 * claims the slot only if it is empty, and the destructor clears only what its own scope claimed.
 */
#include "Engine/Undo/ScopedStateChangeReason.h"
#include "Utility/MessageThreadId.h"
#include "SelkorEngine.h"

bool ScopedStateChangeReason::isUserVisibleReason (const juce::String& reason)
{
    static const juce::StringArray visible { "preset", "pattern", "paste", "undo", "redo", "host" };
    return visible.contains (reason);
}

ScopedStateChangeReason::ScopedStateChangeReason (SelkorEngine& owner, const juce::String& reason,
                                                  const juce::String& source)
    : engine (owner)
{
    if (! selkor::isMessageThread())
        return;

    if (isUserVisibleReason (reason))
        ++engine.bulkChangeCount();

    if (engine.changeSource().isNotEmpty())
        return;

    engine.changeSource() = reason;
    engine.changeDetail() = source;
    ownsReason = true;
}

ScopedStateChangeReason::~ScopedStateChangeReason()
{
    // Stays false off the message thread and in nested scopes, whose outer scope still needs both
    // strings.
    if (! ownsReason)
        return;

    engine.changeSource().clear();
    engine.changeDetail().clear();
}
