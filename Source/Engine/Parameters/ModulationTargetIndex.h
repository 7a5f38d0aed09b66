#pragma once

#include "Engine/Parameters/ModulationTarget.h"

#include <array>
#include <cstdint>

/** Finds the modulation target of a setting id without walking every target: an open-addressing
    table of id hashes, filled once on the message thread while the engine is built, then read by
    any thread (the audio thread included) without allocating or locking. */
class ModulationTargetIndex
{
public:
    /** Adds a target whose id lives as long as the index; a target without an id, or one whose id
        is in already, is left out (the first one added wins, as a walk in adding order would find). */
    void add (const ModulationTarget& target) noexcept;

    /** The target with this id, or nullptr. */
    const ModulationTarget* find (const char* id) const noexcept;

    static constexpr int capacity = 1024;   // a power of two, well above the settings macros can aim at

private:
    struct Entry
    {
        std::uint32_t hash = 0;
        const ModulationTarget* target = nullptr;
    };

    std::array<Entry, capacity> entries {};
    int count = 0;
};
