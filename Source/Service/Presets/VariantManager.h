#pragma once

#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Presets/SlotAgreement.h"
#include "Utility/TreeMerge.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class SelkorEngine;

namespace Service
{
    /** The 128 pattern variants of an instance (banks A to H of 16 slots, "A01" to "H16").

        The live state tree is what plays; a slot ("variants" child "variant:" + label) is a stored
        copy of it. The manager stores the live state into a slot, prepares a slot for loading and
        applies it on a later turn of the message loop, switches, copies, pastes and clears slots,
        and keeps the per-slot summary and the queued bank for the pattern bank selector.

        Everything runs on the message thread, under the engine's variant lock (and its state lock
        where said), except the bytes that playback shares: pending index, queued bank, current
        index, slot sizes, last requested index, future index and future flag are atomics that
        every thread reads and writes whole. */
    class VariantManager
    {
    public:
        explicit VariantManager (SelkorEngine& owner);

        static constexpr std::uint8_t none = 255;

        /** With store set, saves the live state into the slot of label (empty: "current");
            otherwise prepares the slot for loading and posts its application. A label that is no
            pattern label is logged and changes nothing. True only when a load found a used slot.
            An empty slot loaded with create set receives a copy of the live state instead. The
            slot's node and content are written through undo when given. */
        bool ensureVariant (const juce::String& label, bool store, bool create, juce::UndoManager* undo = nullptr);

        /** Makes the variant of label current as one "variant-switch" step: stores the live state
            into the current slot, then loads the target (falls back to "A01" when the target is
            empty and create is off). The new content is applied on a later turn of the message
            loop. True when a used slot was loaded. A nested call does nothing. */
        bool switchVariant (const juce::String& label, bool create);

        /** Copies one slot over another ("variant-copy"); the target is emptied first. Copying onto
            the current slot makes the live state follow. */
        void copyVariant (const juce::String& sourceLabel, const juce::String& targetLabel);

        /** Stores a whole state tree into a slot ("paste-variant"), without its "variants", "rigs",
            "pluginStates" and "sounds" children. An invalid tree does nothing. */
        void pasteVariant (const juce::ValueTree& tree, const juce::String& label);

        /** Empties a slot ("variant-clear"); its node stays, so it reads as empty. */
        void clearVariant (const juce::String& label);

        /** After a load that is no switch: learns which children of the live state read as the
            current slot's, so that the first switch does not compare them when it stores the live
            state there. Message thread, inside the load; takes no lock of its own. */
        void learnWhatTheCurrentSlotShares();

        /** Re-reads "current" and the number of children of each slot's node; a queued bank that
            became the current one is dropped. */
        void refresh();

        /** Chooses bank 0 to 7 ahead (the current bank clears the choice); values above 7 do
            nothing. Raises the engine's panels-refresh flag when the choice changed. */
        void queueBank (int bank);

        /** The queued bank, else the current slot's bank, else 0. Any thread. */
        int shownBank() const noexcept;

        /** Sets the PATTERN parameter to a slot below 128 through the parameter tree, so the host
            hears of it; through undo when given. */
        void setPatternParameter (int index, juce::UndoManager* undo = nullptr);

        /** Posts the application of the pending tree, under the engine's state lock, when there
            is one; the posted call holds a weak reference and the deferred flag taken now. */
        void applyPendingAsync();

        /** Carries out a posted application at once, so that the live state a slot writer meets
            is the current slot's pattern (the posted call then finds nothing). */
        void applyPendingNow();

        /** Applies the pending tree as the live state (the posted call of applyPendingAsync).
            Nothing when the pending tree is empty or the pending index is 255. */
        void applyPending (bool deferredSwitch);

        /** The one rule for what a stored variant holds: deep copies of every child of state
            except "variants", "ledger", "sounds" and "unifiedLocal". The slot loses its
            properties and children first. Through undo, into a slot without properties, only
            what differs is written, and children that agreement knows to read as their places
            in the slot are not looked at; the others are compared on parallel's threads when given. */
        static void storeStateInSlot (juce::ValueTree& slot, const juce::ValueTree& state, juce::UndoManager* undo,
                                      const SlotAgreement* agreement = nullptr, Utility::ParallelJobs* parallel = nullptr);

        /** True for a child of a state that a stored variant keeps (see storeStateInSlot). */
        static bool isStoredChild (const juce::ValueTree& child);

        /** Creates the (empty) node of a label's slot under the tree's "variants" when missing;
            seeding uses it to give "current" its node. Nothing for a label that names no slot. */
        static void ensureSlotNode (juce::ValueTree& state, const juce::String& label);

        // The variant prepared by the last load: the slot's children it brings in, copied only where
        // they differ from the live state, then the pending tree's own children (what the live state
        // keeps of its own), with the slot's lanes read with the live pass counters.
        juce::ValueTree pendingTree { "Selkor" };
        std::vector<juce::ValueTree> pendingSlotChildren;
        Utility::MergeReplacements pendingReplacements;
        std::atomic<std::uint8_t> pendingIndex { none };       // slot of the pending tree; 255 = nothing to apply
        std::atomic<std::uint8_t> queuedBank { none };         // bank 0 to 7 chosen ahead; 255 = none
        std::atomic<std::int8_t> currentIndex { -1 };          // slot of "current" at the last read
        std::array<std::atomic<std::int32_t>, 128> slotSizes {};   // children of each slot's node
        std::atomic<std::uint8_t> lastRequestedIndex { none };    // last slot asked for over MIDI
        std::atomic<std::uint8_t> futureIndex { none };        // queued switch; 255 = none
        std::atomic<std::uint8_t> switchNow { 0 };             // the future flag: switch at the next block, not the next pass
        std::atomic<bool> deferred { false };                  // the next application waits for the pass boundary
        SlotAgreement agreement;                               // what the current slot is known to share with the live state

    private:
        /** The "variants" node of the live state, created (without undo) when missing. */
        juce::ValueTree liveVariantsNode (juce::UndoManager* undo);

        /** The slot of a label made canonical; "current" (default "A01") for an empty label; -1,
            logged under the caller's name, when it names no slot. */
        int slotOfLabel (const juce::String& label, const char* caller);

        /** Stores the live state into slotNode, telling the agreement. */
        void storeLiveStateInSlot (juce::ValueTree& slotNode, juce::UndoManager* undo);

        /** Prepares the application of a used slot: the children it brings in, the pending
            tree's own children and the lanes read with the live pass counters (iterations, by
            lane). */
        void prepareSlotChildren (const juce::ValueTree& slotNode, const juce::ValueTree& live,
                                  const std::array<juce::var, LaneDefinitions::numLanes>& iterations);

        /** Lets go of the prepared variant. */
        void dropPendingVariant();

        SelkorEngine& engine;
        bool switchGuard = false;
        bool pendingDeferred = false;   // the deferred flag the posted application took

        JUCE_DECLARE_WEAK_REFERENCEABLE (VariantManager)
        JUCE_DECLARE_NON_COPYABLE (VariantManager)
    };
}
