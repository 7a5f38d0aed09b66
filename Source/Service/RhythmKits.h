#pragma once

#include <array>
#include <vector>

/** The drum kits: named layouts of the 21 rhythm voices after a drum machine or a note
    standard. Constant data; any thread. */
namespace Service
{
    struct RhythmKit
    {
        const char* name;
        /** The drum note map that goes with the kit (0 chromatic, 1 General MIDI). */
        int noteMap;
        /** Instrument of voices 0..20; an empty text is no instrument. */
        std::array<const char*, 21> instruments;
        /** Label of each voice, empty for none; all empty when the kit carries none. */
        std::array<const char*, 21> labels;
        /** Note of each voice, -1 for none; all -1 when the kit carries none. */
        std::array<int, 21> notes;
        /** Voices in use from the first, -1 for all 21. */
        int voicesInUse;

        bool hasNotes() const noexcept;
    };

    /** The six kits in their order: "General MIDI", "Chromatic", "TR-808", "TR-909",
        "TR-606", "Analog Rytm". */
    const std::vector<RhythmKit>& rhythmKitTable();
}
