#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

/** One short notice to the user: queued by the engine from any subsystem, shown later by the
    editor's toast layer with an action button when actionLabel is not empty. A plain record,
    moved into and out of the engine's queue. */
struct Toast
{
    enum Kind : std::int32_t
    {
        information = 0,   // nothing went wrong; the user should know something
        success = 1,       // a longer operation succeeded
        warning = 2,       // the operation went on with a limitation
        error = 3          // the operation did not happen
    };

    std::int32_t kind = information;
    juce::String title;                 // the headline, always set
    juce::String message;               // may be empty
    juce::String actionLabel;           // caption of the action button; empty for none
    std::function<void()> action;       // run when the action button is pressed; may be empty
};
