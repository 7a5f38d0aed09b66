#pragma once

#include <array>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

/** Program-wide constants shared by every unit. */
namespace selkor
{
    inline constexpr const char* productName = "Selkor";
    inline constexpr const char* companyName = "Ulmora";
    inline constexpr const char* versionString = "2.0.0";

    /** Pitch-class names from C upwards, with sharps; index = MIDI note mod 12.
        Plain C strings so that real-time code can name notes without allocating. */
    inline constexpr std::array<const char*, 12> noteNames { "C", "C#", "D", "D#", "E", "F",
                                                             "F#", "G", "G#", "A", "A#", "B" };

    /** Type of the root node of the saved state. */
    inline const juce::Identifier stateType { "Selkor" };
}
