#pragma once

#include "Sequencer/Sequencer.h"

#include <array>
#include <vector>

/** The drum kits: named layouts of the 21 rhythm voices after a drum machine or a note
    standard. Constant data; any thread. */
namespace Service
{
    /** One instrument, label or note for each rhythm voice. */
    using VoiceTexts = std::array<const char*, Sequencer::numRhythmVoices>;
    using VoiceNotes = std::array<int, Sequencer::numRhythmVoices>;

    struct RhythmKit
    {
        const char* name;
        /** The drum note map that goes with the kit (0 chromatic, 1 General MIDI). */
        int noteMap;
        /** Instrument of voices 0..20; an empty text is no instrument. */
        VoiceTexts instruments;
        /** Label of each voice, empty for none; all empty when the kit carries none. */
        VoiceTexts labels;
        /** Note of each voice, -1 for none; all -1 when the kit carries none. */
        VoiceNotes notes;
        /** Voices in use from the first, -1 for all 21. */
        int voicesInUse;

        bool hasNotes() const noexcept;
    };

    /** The six kits in their order: "General MIDI", "Chromatic", "TR-808", "TR-909",
        "TR-606", "Analog Rytm". */
    const std::vector<RhythmKit>& rhythmKitTable();
}
