#include "SelkorEngine.h"
#include "Engine/Undo/ScopedStateChangeReason.h"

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
        if (descriptions.isEmpty())
            return {};

        return actionIdOf (descriptions[juce::jmin (descriptions.size(), count) - 1]);
    }
}

void SelkorEngine::undo()
{
    // Reactions still waiting belong to the edits before the undo; then those edits become one
    // finished, named step before anything moves.
    deliverRecordedParameterChanges();
    undoManager.sealCurrentTransaction();

    ScopedStateChangeReason reason (*this, "undo", actionIdOf (undoManager.getUndoDescription()));
    undoManager.undo();
    noteRedoStepsLeft();
    connectValues();
    armRoutingRefresh_();
}

void SelkorEngine::redo()
{
    deliverRecordedParameterChanges();
    ScopedStateChangeReason reason (*this, "redo", actionIdOf (undoManager.getRedoDescription()));
    undoManager.redo();
    noteRedoStepsLeft();
    connectValues();
    armRoutingRefresh_();
}

void SelkorEngine::noteRedoStepsLeft()
{
    // The next step's first action sets them aside, for good unless that step is undone alone.
    if (undoManager.canRedo())
        undoManager.setAsideMayHoldSteps = true;
}

void SelkorEngine::undoWithoutRedo()
{
    auto& manager = undoManager;
    manager.sealCurrentTransaction();

    // What the framework puts back is the open step's own set-aside redo steps when it began with
    // some; without, only an empty set is safe: an older branch put back would redo onto a state
    // it was never made for.
    const auto open = manager.getNumActionsInCurrentTransaction() > 0
                   && actionIdOf (manager.getUndoDescription()) == manager.lastActionId;
    const auto putsBackItsOwn = open && (manager.redoStepsWhenBegun || ! manager.setAsideMayHoldSteps);

    ScopedStateChangeReason reason (*this, "undo", actionIdOf (manager.getUndoDescription()));

    if (putsBackItsOwn && manager.undoCurrentTransactionOnly())
        manager.setAsideMayHoldSteps = manager.canRedo();
    else
        manager.undo();

    noteRedoStepsLeft();
    connectValues();
    armRoutingRefresh_();
}

void SelkorEngine::undoSteps (int count)
{
    jumpThroughHistory (true, count);
}

void SelkorEngine::redoSteps (int count)
{
    jumpThroughHistory (false, count);
}

void SelkorEngine::jumpThroughHistory (bool backwards, int count)
{
    auto& manager = undoManager;
    const auto canMove = [&manager, backwards] { return backwards ? manager.canUndo() : manager.canRedo(); };

    if (count <= 0 || ! canMove())
        return;

    deliverRecordedParameterChanges();

    // Only a jump back seals: a redo must not stamp an edit that is still open.
    if (backwards)
        manager.sealCurrentTransaction();

    const auto descriptions = backwards ? manager.getUndoDescriptions() : manager.getRedoDescriptions();
    ScopedStateChangeReason reason (*this, backwards ? "undo" : "redo",
                                    juce::String (count) + " steps to " + targetOfJump (descriptions, count));

    for (int i = 0; i < count && canMove(); ++i)
    {
        if (backwards)
            manager.undo();
        else
            manager.redo();
    }

    noteRedoStepsLeft();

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

    auto& records = undoManager.historyRecords;
    records.push_front (std::move (record));

    while (records.size() > GestureUndoManager::maxHistoryRecords)
        records.pop_back();

    undoManager.sendChangeMessage();
}
