#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <juce_core/juce_core.h>

/** The records of the chord genre table that the style library keeps and the chord
    progression generator reads: one settings block, name and description per genre. */
namespace Service
{
    /** Names of the built-in chord genres, in row order; also the genres of the trained chord
        models, whose index is the row. */
    inline constexpr std::array<const char*, 12> bakedChordGenreNames {
        "Psy", "Psybient", "Pop", "Classical", "House", "Trance",
        "Ambient", "Jazz", "Lofi", "Funk", "Folk", "Cinematic"
    };

    /** A (base, span) pair: a fixed weight when span is 0, else the range that a knob maps
        onto. */
    struct ChordWeightRange
    {
        double base = 0.0, span = 0.0;
    };

    /** The chord generator's settings for one genre: plain numbers, copied by value. */
    struct ChordGenreSettings
    {
        /** Points at the name text of the row (or the caller's string) that holds the block. */
        const char* name = nullptr;
        std::int32_t scale = 0;
        double richness = 0.0, sparseness = 0.0, suspension = 0.0, flow = 0.0, smoothness = 0.0,
               surprise = 0.0, natural = 0.0;
        double roleWalk[3][3] {};
        double substitutionGate = 0.0;
        double substitutionShares[3] {};
        ChordWeightRange addSeventh, addNinth, addUpper, suspend;
        double sus2Preference = 0.0;
        ChordWeightRange dropFifth, thinTop, openThird, dropThird;
        double topTravel = 0.0, inversionPull = 0.0, octavePull = 0.0, naturalFloor = 0.0;
        double degreeWeights[12] {};
    };

    /** What a row says about itself and the style that filled it. */
    struct ChordGenreInfo
    {
        juce::String styleId;
        juce::String displayName;
        juce::String description;
        bool hasStyle = false;
        bool userPatched = false;
        bool matchesBaked = true;
        bool isUser = false;
        int trainedIndex = -1;
        juce::String defaultFlavour;
        juce::StringArray flavourIds;
    };

    /** One row of the table. After the table changes, settings.name is pointed at this row's
        own name again. */
    struct ChordGenreRow
    {
        ChordGenreSettings settings;
        std::string name;
        ChordGenreInfo info;
    };
}
