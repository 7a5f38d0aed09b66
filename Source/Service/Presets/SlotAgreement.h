#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <vector>

namespace Service
{
    /** Which children of the live state are known to read exactly as the child at the same place
        in one stored slot, so that storing the live state back into that slot can leave them out
        of its comparison walk (a full pattern is tens of thousands of nodes).

        What is known comes from the two writers that make them equal, a store of the live state
        into the slot and the merge of a switch that brings a slot's children into the live
        state, and from a load, which compares the live state with the current slot once. From
        then on the engine hands it every change of the live state it hears: a change
        inside a child of the root marks every root child of that type as differing; a child of
        the root added, removed or moved, any change inside the slot, the slot leaving its place,
        or a change heard on another thread than the message thread, and nothing is known.

        The same is kept of the slots that switches left (at most maxSlotsLeft, the most recent
        ones): a slot's children read as the live ones that every merge since it was left passed
        by. Switching back to one of them (back and forth between a few variants, or round many)
        passes those children by in the merge. A change inside such a slot, or the slot leaving
        its place, forgets only that slot.

        Message thread, except the change calls, which any thread may make. */
    class SlotAgreement
    {
    public:
        /** live is the engine's live state handle, followed through every replacement. */
        explicit SlotAgreement (const juce::ValueTree& live);

        /** The live state is about to be stored into the current slot: what the store writes
            there is its own, and agreeAfterStore follows. */
        void beginStore();

        /** The live state was just stored into slot: every stored child agrees. */
        void agreeAfterStore (const juce::ValueTree& slot);

        /** A load that is no switch made the live state, of which stored are the children a store
            would write into slot, in their order: each one that reads alike with the slot's child
            at its place (a saved state holds its live state stored into its current slot) is
            known to from now on. Nothing is known where the counts differ. */
        void agreeWhereAlike (const juce::ValueTree& slot, const std::vector<juce::ValueTree>& stored);

        /** A switch to slot was prepared. incoming holds, for each child of slot, the node the
            switch brings in for it (the child itself, read where it lies), or an invalid tree
            where it brings in something else. Changes of the slot are heard from now on. The
            slot the live state agreed with joins the slots left. */
        void prepare (const juce::ValueTree& slot, std::vector<juce::ValueTree> incoming);

        /** The switch's merge is about to make the live state's children read as incoming (in
            their order). Agreement follows where an incoming child is one prepare kept at its
            own place; without a prepared slot nothing is known. Changes heard until
            endSwapMerge are the merge's own. Returns, one entry per incoming child, true where
            the live child at that place is known to read as it already (a switch back to a
            slot left); empty when nothing is known. */
        std::vector<bool> beginSwapMerge (const std::vector<juce::ValueTree>& incoming);

        /** leftAsItWas is the merge's report: one entry per incoming child, true where the live
            child at that place was kept with nothing written in it. */
        void endSwapMerge (const std::vector<bool>& leftAsItWas);

        /** For a store of the live state into slot, with stored the live children it stores in
            their order: true for each one known to read as the slot's child at its place. Empty
            when nothing is known of this slot. */
        std::vector<bool> knownSame (const juce::ValueTree& slot, const std::vector<juce::ValueTree>& stored) const;

        /** Knows nothing and lets go of every node it holds. */
        void forget();

        /** True while slot is among the slots left, known to read in part as the live state. */
        bool knowsSlotLeft (const juce::ValueTree& slot) const;

        /** Every slot an instance has: a reading is a few kilobytes, and a performance moves
            round many of them. */
        static constexpr size_t maxSlotsLeft = 128;

        /** The engine's listener hands on what it hears of the live state. */
        void notePropertyChanged (const juce::ValueTree& node);
        void noteChildAddedOrRemoved (const juce::ValueTree& parent, const juce::ValueTree& child);
        void noteChildOrderChanged (const juce::ValueTree& parent);

    private:
        enum class Phase { none, prepared, agreed };

        /** By place among the live state's children: the index of the child of slot that the
            live child reads as, or -1. */
        struct SlotReading
        {
            juce::ValueTree slot;
            std::vector<int> readsAs;
        };

        /** What the current slot's agreement says of the live children, by their places. */
        SlotReading readingOfCurrentSlot() const;

        /** Takes the types marked differing into what is known of the slots left. */
        void foldDifferingIntoSlotsLeft();
        bool isDiffering (const juce::Identifier& type) const;
        const SlotReading* findSlotLeft (const juce::ValueTree& slot) const;
        void forgetSlotLeft (const juce::ValueTree& slot);

        void noteChangeInside (const juce::ValueTree& node);
        bool heardOnMessageThread();
        void markTypeDiffering (const juce::Identifier& type);

        const juce::ValueTree& liveState;
        std::atomic<Phase> phase { Phase::none };   // read by the change calls on any thread
        bool merging = false;
        bool storing = false;
        std::atomic<bool> heardElsewhere { false };
        juce::ValueTree slotNode;
        std::vector<juce::ValueTree> preparedIncoming;
        std::vector<bool> agreeing;                    // by place among the stored children
        std::vector<juce::Identifier> differingTypes;  // root child types changed since
        std::vector<SlotReading> slotsLeft;            // the most recently left first
        SlotReading target;                            // the prepared slot, where it was one left

        JUCE_DECLARE_NON_COPYABLE (SlotAgreement)
    };
}
