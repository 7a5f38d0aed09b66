/*
 * Stores each target at the first free slot from its hash onward, wrapping at the end, and finds
 * it again by walking the same path.
 */
#include "Engine/Parameters/ModulationTargetIndex.h"

#include "Utility/TextHash.h"

#include <cstring>

void ModulationTargetIndex::add (const ModulationTarget& target) noexcept
{
    // Keep the table at most half full, so a probe for a missing id ends soon.
    if (target.id == nullptr || count >= capacity / 2 || find (target.id) != nullptr)
        return;

    const auto hash = Utility::fnv1a (target.id);

    for (auto i = hash & (capacity - 1);; i = (i + 1) & (capacity - 1))
    {
        if (entries[i].target == nullptr)
        {
            // Keeps the address, not a copy, so the target must stay where it is while the index
            // is used.
            entries[i] = { hash, &target };
            ++count;
            return;
        }
    }
}

const ModulationTarget* ModulationTargetIndex::find (const char* id) const noexcept
{
    if (id == nullptr)
        return nullptr;

    const auto hash = Utility::fnv1a (id);

    for (auto i = hash & (capacity - 1);; i = (i + 1) & (capacity - 1))
    {
        const auto& entry = entries[i];

        if (entry.target == nullptr)
            return nullptr;

        // Different ids can share a hash, so the text decides.
        if (entry.hash == hash && std::strcmp (entry.target->id, id) == 0)
            return entry.target;
    }
}
