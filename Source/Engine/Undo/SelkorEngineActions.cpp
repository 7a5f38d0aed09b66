#include "SelkorEngine.h"

namespace
{
    /** A change that lives outside the state tree, made undoable by a pair of callbacks. */
    class CallbackAction final : public juce::UndoableAction
    {
    public:
        CallbackAction (std::function<void()> performCallback, std::function<void()> undoCallback)
            : onPerform (std::move (performCallback)), onUndo (std::move (undoCallback))
        {
        }

        bool perform() override
        {
            if (onPerform != nullptr)
                onPerform();

            return true;
        }

        bool undo() override
        {
            if (onUndo != nullptr)
                onUndo();

            return true;
        }

        int getSizeInUnits() override { return 16; }

    private:
        std::function<void()> onPerform, onUndo;
    };

    /** Marks the start or the end of a change that rebuilds the tree wholesale, so the derived
        state is rebuilt once, on the finished tree: the opening mark is undone last, the closing
        mark redone last. Neither refreshes when first performed: the command refreshes itself. */
    class WholeTreeMark final : public juce::UndoableAction
    {
    public:
        WholeTreeMark (SelkorEngine& owner, bool isClosing) : engine (owner), closing (isClosing ? 1 : 0) {}

        bool perform() override
        {
            if (closing != 0 && performedOnce)
                engine.refreshAfterWholeTreeChange();

            performedOnce = true;
            return true;
        }

        bool undo() override
        {
            if (closing == 0)
                engine.refreshAfterWholeTreeChange();

            return true;
        }

        int getSizeInUnits() override { return 8; }

    private:
        // The undo manager is the engine's member and is cleared before the engine's other
        // members go, so the reference never outlives what it refers to.
        SelkorEngine& engine;
        const std::int32_t closing;
        bool performedOnce = false;
    };

    /** The live state replaced as a whole: it holds the other state, which undo and redo
        exchange with the live one. Its maker makes the first exchange before adding it. */
    class LiveStateExchange final : public juce::UndoableAction
    {
    public:
        LiveStateExchange (SelkorEngine& owner, juce::ValueTree replacedState, int units)
            : engine (owner), other (std::move (replacedState)), sizeInUnits (units)
        {
        }

        bool perform() override
        {
            if (performedOnce)
                engine.exchangeLiveState (other);

            performedOnce = true;
            return true;
        }

        bool undo() override
        {
            engine.exchangeLiveState (other);
            return true;
        }

        int getSizeInUnits() override { return sizeInUnits; }

    private:
        // As WholeTreeMark: the undo manager goes before the engine's other members.
        SelkorEngine& engine;
        juce::ValueTree other;
        const int sizeInUnits;
        bool performedOnce = false;
    };
}

bool SelkorEngine::replaceLiveStateUndoably (const juce::ValueTree& replacement)
{
    // As many units as taking each child out and putting each new one in would count, so that
    // the history keeps as many steps as before.
    constexpr int unitsPerChildMove = 32;
    const auto units = unitsPerChildMove * (parameters.state.getNumChildren() + replacement.getNumChildren());

    auto replaced = replacement;
    exchangeLiveState (replaced);
    return undoManager.perform (new LiveStateExchange (*this, std::move (replaced), units));
}

void SelkorEngine::exchangeLiveState (juce::ValueTree& state)
{
    {
        // Under the lock the framework's own state replacement and copy take.
        const juce::ScopedLock parameterStateScope (parameterStateLock());
        auto previous = parameters.state;
        parameters.state = state;   // every listener of the live state hears it redirected
        state = previous;
    }

    messageThread.parameterNodes.clear();

    // What a child of the root taken out or put in tells the engine, told once.
    auto root = parameters.state;
    valueTreeChildAdded (root, root);

    // The framework handed the new state's values to the parameters as it followed the
    // replacement, after this engine had heard of it.
    deliverRecordedParameterChanges();
}

bool SelkorEngine::performCallbackAction (std::function<void()> perform, std::function<void()> revert)
{
    return undoManager.perform (new CallbackAction (std::move (perform), std::move (revert)));
}

bool SelkorEngine::addWholeTreeMark (bool closing)
{
    return undoManager.perform (new WholeTreeMark (*this, closing));
}

// In this order: the clock markers (by the next block), the variant bookkeeping, the generator
// settings (posted), the routing, the channel mask, the ledger, the rhythm voices.
void SelkorEngine::refreshAfterWholeTreeChange()
{
    ++messageThread.wholeTreeRefreshCount;
    messageThread.parameterNodes.clear();

    if (! messageThread.restoredVariantTexts.follows (parameters.state.getChildWithName (selkor::ids::variants)))
        messageThread.restoredVariantTexts.clear();

    // A queued switch or a prepared variant belongs to the tree that is gone.
    variants.pendingIndex.store (Service::VariantManager::none);
    variants.queuedBank.store (Service::VariantManager::none);
    variants.futureIndex.store (Service::VariantManager::none);
    variants.switchNow.store (0);

    // The clock markers are the audio thread's: a running clock is restarted where it stands by
    // the next block (which resets the markers and the scheduled steps); a stopped one has none
    // to reset. A stop or start already asked for is the user's and stays.
    if (crossThread.enginePlaying.load())
    {
        auto none = (int) MidiClockInput::noRequest;
        midiClock.transportRequest.compare_exchange_strong (none, (int) MidiClockInput::startRequest);
    }

    variants.refresh();
    syncGeneratorSettingsAsync();

    auto state = parameters.state;
    applyRoutingSettings (state, false, false);
    updateUsedChannelMask (-1);
    loadGenerationLedger (generationLedger, parameters.state);
    syncRhythmVoices();
}
