/*
 * Moves the state back and forth through the undo history and adds event records to it. A move
 * first sets a change reason naming the action, then lets the undo manager work, then reconnects
 * the values and arms the routing refresh. The reason object lives to the end of the method, so it
 * spans those last steps too.
 */
#include "SelkorEngine.h"
#include "ScopedStateChangeReason.h"

namespace
{
    juce::String actionIdOf (const juce::String& transactionName)
    {
        return transactionName.upToFirstOccurrenceOf (juce::String::charToString (TransactionName::fieldSeparator),
                                                      false, false);
    }

    /** The action id of the step a jump of count steps ends on, from descriptions newest first. */
    juce::String targetOfJump (const juce::StringArray& descriptions, int count)
    {
        // Count has to be at least 1, which both callers check. Of five descriptions, count 2
        // picks index 1, while count 9 is cut to 5 and picks index 4.
        if (descriptions.isEmpty())
            return {};

        return actionIdOf (descriptions[juce::jmin (descriptions.size(), count) - 1]);
    }
}

void SelkorEngine::undo()
{
    // Edits made since the last command become one finished, named step before anything moves.
    undoManager.sealCurrentTransaction();

    // The description is read before the move, because afterwards it would name the next older
    // step.
    ScopedStateChangeReason reason (*this, "undo", actionIdOf (undoManager.getUndoDescription()));
    undoManager.undo();
    connectValues();
    armRoutingRefresh_();
}

void SelkorEngine::redo()
{
    ScopedStateChangeReason reason (*this, "redo", actionIdOf (undoManager.getRedoDescription()));
    undoManager.redo();
    connectValues();
    armRoutingRefresh_();
}

void SelkorEngine::undoSteps (int count)
{
    if (count <= 0 || ! undoManager.canUndo())
        return;

    undoManager.sealCurrentTransaction();

    const auto target = targetOfJump (undoManager.getUndoDescriptions(), count);
    ScopedStateChangeReason reason (*this, "undo", juce::String (count) + " steps to " + target);

    for (int i = 0; i < count && undoManager.canUndo(); ++i)
        undoManager.undo();

    // One reconnect after the loop covers the whole jump.
    connectValues();
    armRoutingRefresh_();
}

void SelkorEngine::redoSteps (int count)
{
    if (count <= 0 || ! undoManager.canRedo())
        return;

    const auto target = targetOfJump (undoManager.getRedoDescriptions(), count);
    ScopedStateChangeReason reason (*this, "redo", juce::String (count) + " steps to " + target);

    for (int i = 0; i < count && undoManager.canRedo(); ++i)
        undoManager.redo();

    connectValues();
    armRoutingRefresh_();
}

void SelkorEngine::addHistoryRecord (const juce::String& text, const juce::StringArray& lines)
{
    TransactionName record;
    record.actionId = "record";
    record.label = text;
    record.labelArgs = lines;
    record.isEvent = true;
    record.epochMs = undoManager.nowMs();
    record.context = undoManager.contextProvider != nullptr ? undoManager.contextProvider() : juce::String();

    // The newest record sits at the front, so trimming from the back drops the oldest.
    auto& records = undoManager.historyRecords;
    records.push_front (std::move (record));

    while (records.size() > GestureUndoManager::maxHistoryRecords)
        records.pop_back();

    undoManager.sendChangeMessage();
}
