#pragma once

#include "Service/Generation/GenerationLedger.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>

class SelkorEngine;

namespace Gui::Tour
{
    /** What one demonstrating tour step shares between its show and leave hooks, its badge and
        its text. A demonstration is remembered by its undo transaction (action id and the epoch
        the transaction began at), so that only that transaction, while it is still the newest,
        is ever taken back. Message thread. */
    struct DemoState
    {
        bool shown = false;            // the demonstration put something on screen
        juce::String actionId;         // of the demonstration's transaction; empty: none
        std::int64_t epochMs = 0;
        juce::String keptSlot;         // "Keep the takes": the slot the take was copied into
        int filledSlots = 0;           // "Keep the takes": filled slots when the step was shown
        std::optional<GenerationLedger> ledgerBefore;   // who made what, as it was before the demonstration
        bool presetModifiedBefore = false;              // whether the preset counted as changed then

        /** Forgets the demonstration. */
        void clear();
    };

    using SharedDemoState = std::shared_ptr<DemoState>;

    /** The name of the engine's newest undoable transaction; empty when there is none. */
    juce::String newestTransactionName (SelkorEngine&);

    /** True when the state remembers a demonstration whose transaction is the engine's newest. */
    bool isDemoNewest (SelkorEngine&, const DemoState&);

    /** Remembers the newest transaction as the demonstration when its action id begins with the
        prefix; true when it did. */
    bool rememberDemo (SelkorEngine&, DemoState&, const juce::String& actionIdPrefix);

    /** The melodic part's step count: children of the melodic pattern node, 0 without one. */
    int countMelodicSteps (const juce::ValueTree& state);

    /** (voice, step) pairs of the rhythm pattern, steps below its step count, that hold a hit. */
    int countRhythmHits (const juce::ValueTree& rhythmPattern);

    /** Slots whose stored variant has children; the current slot counts even when empty. */
    int countFilledPatternSlots (const juce::ValueTree& state);

    /** The "current" slot of the state's variants node; "A01" when it is missing. */
    juce::String currentPatternSlot (const juce::ValueTree& state);
}
