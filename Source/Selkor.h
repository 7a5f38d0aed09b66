#pragma once

#include <array>
#include <cstdint>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

/** Program-wide constants shared by every unit. Every constant exists once for the
    whole program (C++17 inline variables), is built during static initialisation in declaration
    order and never changes. Including this header gives all of them; the bigger tables live in
    the small headers included at the end. */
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

    /** The memory layout of SelkorEngine as one unit compiled it: the engine's size and the
        offsets of its parameter tree state and variant manager members, in bytes. Units that
        were compiled against different versions of the engine disagree here. */
    struct EngineLayout
    {
        std::int64_t engineSize = 0;
        std::int64_t parameterStateOffset = 0;
        std::int64_t variantManagerOffset = 0;

        friend constexpr bool operator== (const EngineLayout& a, const EngineLayout& b) noexcept
        {
            return a.engineSize == b.engineSize && a.parameterStateOffset == b.parameterStateOffset
                && a.variantManagerOffset == b.variantManagerOffset;
        }

        friend constexpr bool operator!= (const EngineLayout& a, const EngineLayout& b) noexcept { return ! (a == b); }
    };

    /** Registers one unit's engine layout with the path of this header as that unit included it
        (the registry keeps the first registration and reports any later one that differs; none
        is refused). Every unit that includes this header calls it once during static
        initialisation; that call, and this function's definition, arrive with SelkorEngine. */
    void registerEngineLayout (const char* headerPath, const EngineLayout& layout);
}

#include "SelkorIdentifiers.h"
#include "SelkorPalette.h"
#include "SelkorScales.h"
#include "SelkorDiceIcons.h"
