#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selkor
{
    /** One weighted choice of a rhythm model's next symbol. */
    struct RhythmOutcome
    {
        std::uint8_t symbol = 0;
        float weight = 0.0f;
    };

    using RhythmOutcomes = std::vector<RhythmOutcome>;

    /** A key's outcomes, read in place in the table that holds them (or in a list given). */
    struct RhythmOutcomeList
    {
        RhythmOutcomeList() = default;
        RhythmOutcomeList (const RhythmOutcome* firstOutcome, std::size_t outcomeCount) noexcept
            : first (firstOutcome), count (outcomeCount) {}
        RhythmOutcomeList (const RhythmOutcomes& outcomes) noexcept   // NOLINT: a list reads as its view
            : first (outcomes.data()), count (outcomes.size()) {}

        const RhythmOutcome* begin() const noexcept { return first; }
        const RhythmOutcome* end() const noexcept { return first + count; }
        std::size_t size() const noexcept { return count; }
        bool empty() const noexcept { return count == 0; }
        const RhythmOutcome& front() const noexcept { return first[0]; }
        const RhythmOutcome& back() const noexcept { return first[count - 1]; }

    private:
        const RhythmOutcome* first = nullptr;
        std::size_t count = 0;
    };

    /** One table of a rhythm model: histories (keys) to their outcomes, laid out flat. A
        trained run makes thousands of lookups into tables that the tree it writes has pushed
        out of the cache; in a map of nodes each costs four or five cache misses (bucket, the
        node before, the node, its outcomes), here about two: the slot, which holds the key's
        hash and, for a short key, the key itself, and the outcomes, which lie side by side.

        Filled by add, then read only: any number of threads may read it at once. */
    class RhythmModelTable
    {
    public:
        /** Keys longer than this are refused (a model file stores a key's length in a byte). */
        static constexpr std::size_t maxKeyLength = 255;

        /** Lists longer than this are refused: a slot counts its outcomes in 16 bits (a model
            file's lists hold at most 255). */
        static constexpr std::size_t maxOutcomes = 65535;

        /** Room for keyCount keys without growing. */
        void reserve (std::size_t keyCount);

        /** Adds the key with its outcomes; false, adding nothing, when the table holds the key
            already (the first outcomes stay), the key is longer than maxKeyLength, the list
            longer than maxOutcomes, or the table holds 2^32 outcomes or key bytes. */
        bool add (std::string_view key, const RhythmOutcomes& outcomes);

        /** The key's outcomes, an empty list included; nothing when the table does not hold it.
            The list lives as long as the table is not added to. */
        std::optional<RhythmOutcomeList> find (std::string_view key) const;

        std::size_t size() const noexcept { return keyCount; }
        std::size_t longestKeyLength() const noexcept { return longestKey; }

    private:
        static constexpr std::size_t inlineKeyBytes = 12;

        // 32 bytes: two to a cache line. A key longer than inlineKeyBytes lies in longKeys.
        struct Slot
        {
            std::uint64_t hash = 0;
            std::uint32_t outcomesOffset = 0;
            std::uint32_t longKeyOffset = 0;
            std::uint16_t outcomeCount = 0;
            std::uint8_t keyLength = 0;
            bool used = false;
            char inlineKey[inlineKeyBytes] {};
        };

        static_assert (sizeof (Slot) == 32, "two slots to a cache line");

        std::string_view keyOf (const Slot&) const noexcept;
        const Slot* findSlot (std::string_view key, std::uint64_t hash) const noexcept;
        static std::size_t unusedSlotFor (const std::vector<Slot>& slotsToFill, std::uint64_t hash) noexcept;
        void growTo (std::size_t slotCount);

        std::vector<Slot> slots;   // a power of two of them, at most three quarters used
        std::vector<RhythmOutcome> outcomeStore;
        std::string longKeys;
        std::size_t keyCount = 0;
        std::size_t longestKey = 0;
    };
}
