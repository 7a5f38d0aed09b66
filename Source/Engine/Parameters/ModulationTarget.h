#pragma once

#include <cstdint>

/** The resolved address of a setting that macros can modulate: where its modulation mask lives
    and its range. Filled once when the engine is built; readers on any thread pass it to the
    modulation. */
struct ModulationTarget
{
    const char* id = nullptr;   // the setting's id; the text lives as long as the engine
    std::int64_t slot = 0;      // its modulation slot, 0 when not found
    bool slotFound = false;     // the id has a modulation slot
    float minimum = 0.0f;       // its range, 0..100 when the range is not known
    float maximum = 100.0f;
    bool rangeFound = false;    // the id has a declared range
};
