#include "SelkorEngine.h"

namespace
{
    const juce::String fieldSeparator = juce::String::charToString (TransactionName::fieldSeparator);

    std::int32_t unitsStored (const juce::UndoManager& manager)
    {
        return (std::int32_t) juce::jmax (0, manager.getNumberOfUnitsTakenUpByStoredCommands());
    }
}

std::int64_t SelkorEngine::GestureUndoManager::nowMs() const
{
    return epochClock != nullptr ? epochClock() : (std::int64_t) juce::Time::currentTimeMillis();
}

juce::String SelkorEngine::GestureUndoManager::makeTransactionName (const juce::String& actionId,
                                                                     const juce::String& label) const
{
    const auto context = contextProvider != nullptr ? contextProvider() : juce::String();

    return actionId + fieldSeparator + juce::String (nowMs()) + fieldSeparator
         + label.removeCharacters (fieldSeparator) + fieldSeparator
         + context.removeCharacters (fieldSeparator);
}

void SelkorEngine::GestureUndoManager::sealCurrentTransaction()
{
    // After beginNewTransaction without an action the framework reports 0 here, and its name
    // calls would address the pending transaction, not the one to seal.
    const auto actionCount = getNumActionsInCurrentTransaction();

    if (actionCount <= 0)
        return;

    auto name = getCurrentTransactionName();

    // Framework code (or a writer that forgot to name its edit) began it without our format.
    if (! name.containsChar (TransactionName::fieldSeparator))
        name = makeTransactionName ("global-edit", name);

    auto parsed = parseTransactionName (name);

    // A sealed stamp never changes.
    if (parsed.isSealed())
        return;

    parsed.actionCount = actionCount;
    // The framework may have dropped old transactions meanwhile, shrinking its total below
    // what it was when this one began.
    parsed.unitsUsed = juce::jmax (0, unitsStored (*this) - unitsAtTransactionStart);
    setCurrentTransactionName (formatTransactionName (parsed));
}

void SelkorEngine::GestureUndoManager::beginAction (const juce::String& actionId, const juce::String& label)
{
    if (isGestureOpen())
        return;

    sealCurrentTransaction();
    beginNewTransaction (makeTransactionName (actionId, label));
    noteBegunAction (actionId);
}

void SelkorEngine::GestureUndoManager::noteBegunAction (const juce::String& actionId)
{
    unitsAtTransactionStart = unitsStored (*this);
    redoStepsWhenBegun = canRedo();
    coalesceActionId.clear();
    editRevision.fetch_add (1);
    lastActionId = actionId;
}

void SelkorEngine::GestureUndoManager::beginCoalescedAction (const juce::String& actionId, const juce::String& label)
{
    if (isGestureOpen())
        return;

    const auto now = nowMs();

    if (actionId == coalesceActionId && now - coalesceLastMs < coalesceWindowMs
        && getNumActionsInCurrentTransaction() > 0)
    {
        auto open = parseTransactionName (getCurrentTransactionName());

        if (open.actionId == actionId && ! open.isSealed())
        {
            // The first edit's time and context stay; earlier label arguments go.
            open.label = label.removeCharacters (fieldSeparator);
            open.labelArgs.clear();
            setCurrentTransactionName (formatTransactionName (open));
            coalesceLastMs = now;
            return;
        }
    }

    beginAction (actionId, label);
    coalesceActionId = actionId;
    coalesceLastMs = now;
}

void SelkorEngine::GestureUndoManager::leaveGesture() noexcept
{
    gestureDepth = juce::jmax (0, gestureDepth - 1);
}

SelkorEngine::GestureUndoManager::GroupedEdit::GroupedEdit (GestureUndoManager& manager, const juce::String& actionId,
                                                            const juce::String& label)
    : undoManager (manager)
{
    undoManager.beginAction (actionId, label);
    ++undoManager.gestureDepth;
}

SelkorEngine::GestureUndoManager::GroupedEdit::~GroupedEdit()
{
    undoManager.leaveGesture();
}
