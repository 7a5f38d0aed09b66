#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <cstdint>

class SelkorEngine;

namespace Service
{
    /** The 128 pattern variants of an instance (banks A to H of 16 slots, "A01" to "H16").

        It holds the bookkeeping only: nothing is pending, queued or current, and no slot is
        used. The engine keeps pointers to the bytes that playback shares with it (the variant
        views) and reads and writes them whole. Message thread, apart from those bytes. */
    class VariantManager
    {
    public:
        explicit VariantManager (SelkorEngine& owner);

        static constexpr std::uint8_t none = 255;

        /** Makes sure the live state's "variants" holds the slot node of a pattern label (empty:
            "current"), created when create is set; a label that is no pattern label is logged and
            changes nothing. True only when a load found a used slot, which this build never does. */
        bool ensureVariant (const juce::String& label, bool store, bool create);

        /** Makes the variant of a pattern label current, its slot's node created first when create
            is set. True when the current pattern changed, which this build never does. Message thread. */
        bool switchVariant (const juce::String& label, bool create);

        /** Re-reads the state's "variants": the slot of "current" (-1 when it names none) and
            the number of children of each of the 128 slots' nodes. Message thread. */
        void refresh();

        juce::ValueTree pendingTree { "Selkor" };          // the variant prepared by the last load
        std::atomic<std::uint8_t> pendingIndex { none };   // slot of the pending tree; 255 = nothing to apply
        std::atomic<std::uint8_t> queuedBank { none };     // bank 0 to 7 chosen ahead; 255 = none
        std::int8_t currentIndex = -1;                     // slot of "current" at the last read
        std::array<std::int32_t, 128> slotSizes {};        // children of each slot's node
        std::uint8_t lastRequestedIndex = none;            // last slot asked for over MIDI
        std::uint8_t futureIndex = none;                   // queued switch; 255 = none
        std::uint8_t switchNow = 0;                        // switch at the next block, not the next pass
        bool deferred = false;

    private:
        SelkorEngine& engine;
        bool switchGuard = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (VariantManager)
        JUCE_DECLARE_NON_COPYABLE (VariantManager)
    };
}
