#pragma once

#include "SelkorIdentifiers.h"

#include <juce_data_structures/juce_data_structures.h>

/** The "PATTERN" parameter as a variant slot, and the queued switch it asks for. Message thread. */
namespace Service
{
    /** The "PATTERN" parameter node's value when it is a slot 0 to 127, else -1. */
    int patternParameterIndex (const juce::ValueTree& state);

    /** Queues a switch to slot: writes its label into "variants" "future" when it differs from
        "current" (A01 when absent), else removes "future". Nothing without "variants" or for a
        slot outside 0..127. True when a switch is queued afterwards. No undo. */
    bool syncVariantsWithPatternSlot (juce::ValueTree& state, int slot);

    /** The same for the slot the "PATTERN" parameter node holds: run on a copy of the state
        before it is saved, so the saved "future" follows the parameter. */
    bool syncFutureWithPatternParameter (juce::ValueTree& state);

    /** Writes slot 0..127 as "value" of the "PATTERN" node, creating the node with its "id" when
        missing; any other slot does nothing. The value is written through undo when given. */
    void setPatternParameterInTree (juce::ValueTree& state, int slot, juce::UndoManager* undo = nullptr);
}
