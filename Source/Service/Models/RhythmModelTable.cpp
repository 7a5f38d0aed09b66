/*
 * Open-addressed hash table with linear probing, mapping key strings to weighted outcome lists. A
 * slot holds the key's hash and offsets into two growing arrays, one for outcomes and one for the
 * bytes of long keys. Adding looks for a duplicate, grows the slots if needed, then appends;
 * finding follows the same probe and returns a view into the outcome array, which a later add may
 * move.
 */
#include "Service/Models/RhythmModelTable.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace selkor
{
namespace
{
    constexpr std::size_t smallestSlotCount = 16;

    std::uint64_t hashOfKey (std::string_view key) noexcept
    {
        return (std::uint64_t) std::hash<std::string_view> {}(key);
    }

    /** The power of two of slots that holds keyCount keys at most three quarters full. */
    std::size_t slotCountFor (std::size_t keyCount)
    {
        auto count = smallestSlotCount;

        // 16 slots take 12 keys, so a 13th asks for 32 slots, which take 24.
        while (count / 4 * 3 < keyCount)
            count *= 2;

        return count;
    }
}

static_assert (sizeof (RhythmOutcome) == 8, "outcomes lie side by side, eight to a cache line");

void RhythmModelTable::reserve (std::size_t keys)
{
    const auto wanted = slotCountFor (keys);

    if (wanted > slots.size())
        growTo (wanted);
}

bool RhythmModelTable::add (std::string_view key, const RhythmOutcomes& outcomes)
{
    // Offsets are 32 bits: a model file's 256 MB cannot come near them.
    const auto storeIsFull = outcomeStore.size() + outcomes.size() > std::numeric_limits<std::uint32_t>::max()
                          || longKeys.size() + key.size() > std::numeric_limits<std::uint32_t>::max();

    if (key.size() > maxKeyLength || outcomes.size() > maxOutcomes || storeIsFull)
        return false;

    const auto hash = hashOfKey (key);

    // Checked before growing and appending, so a duplicate leaves the table as it was.
    if (findSlot (key, hash) != nullptr)
        return false;

    if (slotCountFor (keyCount + 1) > slots.size())
        growTo (slotCountFor (keyCount + 1));

    // Taken after growTo, which replaces the vector this reference points into.
    auto& slot = slots[unusedSlotFor (slots, hash)];
    slot.used = true;
    slot.hash = hash;
    slot.keyLength = (std::uint8_t) key.size();
    slot.outcomesOffset = (std::uint32_t) outcomeStore.size();
    slot.outcomeCount = (std::uint16_t) outcomes.size();

    if (key.size() <= inlineKeyBytes)
    {
        std::copy (key.begin(), key.end(), slot.inlineKey);
    }
    else
    {
        slot.longKeyOffset = (std::uint32_t) longKeys.size();
        longKeys.append (key);
    }

    outcomeStore.insert (outcomeStore.end(), outcomes.begin(), outcomes.end());
    ++keyCount;
    longestKey = std::max (longestKey, key.size());
    return true;
}

std::optional<RhythmOutcomeList> RhythmModelTable::find (std::string_view key) const
{
    if (const auto* slot = findSlot (key, hashOfKey (key)))
        return RhythmOutcomeList (outcomeStore.data() + slot->outcomesOffset, slot->outcomeCount);

    return std::nullopt;
}

std::string_view RhythmModelTable::keyOf (const Slot& slot) const noexcept
{
    if (slot.keyLength <= inlineKeyBytes)
        return { slot.inlineKey, slot.keyLength };

    return { longKeys.data() + slot.longKeyOffset, slot.keyLength };
}

const RhythmModelTable::Slot* RhythmModelTable::findSlot (std::string_view key, std::uint64_t hash) const noexcept
{
    if (slots.empty())
        return nullptr;

    // Never more than three quarters full: the probe meets an unused slot.
    const auto mask = slots.size() - 1;

    // The mask wraps the probe: with 16 slots, one starting at 14 visits 14, 15, 0, 1.
    for (auto index = (std::size_t) hash & mask;; index = (index + 1) & mask)
    {
        const auto& slot = slots[index];

        if (! slot.used)
            return nullptr;

        // The hash is a cheap first test; the key decides, since two keys can share a hash.
        if (slot.hash == hash && keyOf (slot) == key)
            return &slot;
    }
}

std::size_t RhythmModelTable::unusedSlotFor (const std::vector<Slot>& slotsToFill, std::uint64_t hash) noexcept
{
    // The first unused slot from the hash's own on: where findSlot's probe will look.
    const auto mask = slotsToFill.size() - 1;
    auto index = (std::size_t) hash & mask;

    while (slotsToFill[index].used)
        index = (index + 1) & mask;

    return index;
}

// Needs a power of two with room for the used slots. A slot's position depends on the mask, so
// each is placed anew from its stored hash; its offsets stay valid because the outcome and key
// arrays are left alone.
void RhythmModelTable::growTo (std::size_t slotCount)
{
    std::vector<Slot> grown (slotCount);

    for (const auto& slot : slots)
        if (slot.used)
            grown[unusedSlotFor (grown, slot.hash)] = slot;

    slots = std::move (grown);
}
}
