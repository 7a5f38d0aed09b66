#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

/** The parsed form of an undo transaction's name, and the record of one entry of the engine's
    event list.

    A name is up to six fields joined by "|": action id, epoch milliseconds when the transaction
    began, label, context (the pattern slot current then), and, once the transaction is sealed,
    its action count and the undo units it took. The label may carry arguments: the label, then
    U+001F, then the arguments joined by U+001E. Every writer and reader of names (the undo
    manager, the history panel, the toolbar's undo text, annotations) goes through
    parseTransactionName and joinTransactionLabel, so a rewrite keeps field order and the sealed
    suffix. Pure functions, any thread. */
struct TransactionName
{
    juce::String actionId;
    juce::String label;
    juce::StringArray labelArgs;
    bool isEvent = false;              // true only for entries of the engine's event list
    juce::String context;
    std::int64_t epochMs = 0;
    std::int32_t actionCount = -1;     // -1 until the transaction is sealed
    std::int32_t unitsUsed = -1;       // -1 until the transaction is sealed

    bool isSealed() const noexcept { return actionCount >= 0; }

    static constexpr juce::juce_wchar fieldSeparator = '|';
    static constexpr juce::juce_wchar argumentsMarker = 0x1f;     // between the label and its arguments
    static constexpr juce::juce_wchar argumentSeparator = 0x1e;   // between two arguments
};

/** The label with every U+001F, U+001E and "|" removed, followed, when there are arguments, by
    U+001F and the arguments (cleaned the same way) joined by U+001E. Empty arguments stay as
    empty pieces. */
juce::String joinTransactionLabel (const juce::String& label, const juce::StringArray& arguments);

/** Reads a name: pieces split at "|" (empty pieces kept, pieces beyond the sixth ignored);
    numbers skip leading white space and take an optional minus and the digits that follow
    (0 without digits, saturated at the type's limits). Missing fields keep the record's
    defaults. Never fails. */
TransactionName parseTransactionName (const juce::String& name);

/** The name of a transaction rebuilt from its parsed form: four fields, and the two sealed
    fields when the record carries an action count. */
juce::String formatTransactionName (const TransactionName& name);

/** Adds detail lines to the label arguments of the open transaction of the manager. Does
    nothing and returns false when the open transaction holds no action or its name has no "|"
    (it was not begun as a named action); otherwise renames it, keeping the action id, the time,
    the context and a sealed suffix, and returns true. Message thread. */
bool annotateCurrentTransaction (juce::UndoManager& undoManager, const juce::StringArray& lines);
