#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <vector>

namespace Service
{
    /** Which children of the live state are known to read exactly as the child at the same place
        in one stored slot, so that storing the live state back into that slot can leave them out
        of its comparison walk (a full pattern is tens of thousands of nodes).

        What is known comes from the two writers that make them equal: a store of the live state
        into the slot, and the merge of a switch that brings a slot's children into the live
        state. From then on the engine hands it every change of the live state it hears: a change
        inside a child of the root marks every root child of that type as differing; a child of
        the root added, removed or moved, any change inside the slot, the slot leaving its place,
        or a change heard on another thread than the message thread, and nothing is known.

        Message thread, except the change calls, which any thread may make. */
    class SlotAgreement
    {
    public:
        /** live is the engine's live state handle, followed through every replacement. */
        explicit SlotAgreement (const juce::ValueTree& live);

        /** The live state was just stored into slot: every stored child agrees. */
        void agreeAfterStore (const juce::ValueTree& slot);

        /** A switch to slot was prepared. incoming holds, for each child of slot, the node the
            switch brings in for it (the child itself, read where it lies), or an invalid tree
            where it brings in something else. Changes of the slot are heard from now on. */
        void prepare (const juce::ValueTree& slot, std::vector<juce::ValueTree> incoming);

        /** The switch's merge is about to make the live state's children read as incoming (in
            their order). Agreement follows where an incoming child is one prepare kept at its
            own place; without a prepared slot nothing is known. Changes heard until
            endSwapMerge are the merge's own. */
        void beginSwapMerge (const std::vector<juce::ValueTree>& incoming);
        void endSwapMerge();

        /** For a store of the live state into slot, with stored the live children it stores in
            their order: true for each one known to read as the slot's child at its place. Empty
            when nothing is known of this slot. */
        std::vector<bool> knownSame (const juce::ValueTree& slot, const std::vector<juce::ValueTree>& stored) const;

        /** Knows nothing and lets go of every node it holds. */
        void forget();

        /** The engine's listener hands on what it hears of the live state. */
        void notePropertyChanged (const juce::ValueTree& node);
        void noteChildAddedOrRemoved (const juce::ValueTree& parent, const juce::ValueTree& child);
        void noteChildOrderChanged (const juce::ValueTree& parent);

    private:
        enum class Phase { none, prepared, agreed };

        void noteChangeInside (const juce::ValueTree& node);
        bool heardOnMessageThread();
        void markTypeDiffering (const juce::Identifier& type);

        const juce::ValueTree& liveState;
        std::atomic<Phase> phase { Phase::none };   // read by the change calls on any thread
        bool merging = false;
        std::atomic<bool> heardElsewhere { false };
        juce::ValueTree slotNode;
        std::vector<juce::ValueTree> preparedIncoming;
        std::vector<bool> agreeing;                    // by place among the stored children
        std::vector<juce::Identifier> differingTypes;  // root child types changed since

        JUCE_DECLARE_NON_COPYABLE (SlotAgreement)
    };
}
