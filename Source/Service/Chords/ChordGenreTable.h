#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include <juce_core/juce_core.h>

namespace selkor
{
    struct ChordGenParams;
}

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

    inline constexpr int numBakedChordGenres = (int) bakedChordGenreNames.size();

    /** A (base, span) pair: a fixed weight when span is 0, else the range from base to
        base + span that a knob maps onto. */
    struct ChordWeightRange
    {
        double base = 0.0, span = 0.0;
    };

    /** The chord generator's settings for one genre: plain numbers, copied by value.

        The generator reads the five tables through plain double pointers into this block
        (roleWalk, then 72, 104, 240 and 272 bytes on), so the field order and layout are
        fixed; the static_asserts below keep them so. */
    struct ChordGenreSettings
    {
        /** Points at the name text of the row (or the caller's string) that holds the block. */
        const char* name = nullptr;
        /** Index into selkor::scaleNames, 0..37. */
        std::int32_t scale = 0;
        /** The chord knobs, 0..1. */
        double richness = 0.0, sparseness = 0.0, suspension = 0.0, flow = 0.0, smoothness = 0.0,
               surprise = 0.0, natural = 0.0;
        /** Row: the role of the previous chord (tonic, predominant, dominant); column: the weight
            of the next role. Each row sums to 1. */
        double roleWalk[3][3] {};
        double substitutionGate = 0.0;
        /** Cumulative: up to secondaryDominant, tritoneSub, modalInterchange; borrowParallel
            takes the rest up to 1. */
        double substitutionShares[3] {};
        ChordWeightRange addSeventh, addNinth, addUpper, suspend;
        double sus2Preference = 0.0;
        ChordWeightRange dropFifth, thinTop, openThird, dropThird;
        double topTravel = 0.0, inversionPull = 0.0, octavePull = 0.0, naturalFloor = 0.0;
        /** One weight per interval above the key, unison to majorSeventh. */
        double degreeWeights[12] {};
    };

    static_assert (std::is_standard_layout_v<ChordGenreSettings>);
    static_assert (sizeof (ChordWeightRange) == 2 * sizeof (double));
    static_assert (offsetof (ChordGenreSettings, substitutionGate) - offsetof (ChordGenreSettings, roleWalk) == 72);
    static_assert (offsetof (ChordGenreSettings, addSeventh) - offsetof (ChordGenreSettings, roleWalk) == 104);
    static_assert (offsetof (ChordGenreSettings, topTravel) - offsetof (ChordGenreSettings, roleWalk) == 240);
    static_assert (offsetof (ChordGenreSettings, degreeWeights) - offsetof (ChordGenreSettings, roleWalk) == 272);

    /** Where the generator's five tables start inside a settings block, in the order of
        ChordGenParams: roleWalk, substitution, density, voiceLeading, degreeWeights. Settings
        may be const or not; the pointers follow. */
    template <typename Settings>
    auto chordTableStarts (Settings& settings) noexcept
    {
        return std::array { &settings.roleWalk[0][0], &settings.substitutionGate, &settings.addSeventh.base,
                            &settings.topTravel, &settings.degreeWeights[0] };
    }

    /** Points the request's five tables into the block, which must outlive every use of them. */
    void pointChordTablesAt (selkor::ChordGenParams& params, const ChordGenreSettings& settings) noexcept;

    /** What a row says about itself and the style that filled it. */
    struct ChordGenreInfo
    {
        juce::String styleId;
        juce::String displayName;
        juce::String description;
        bool hasStyle = false;
        /** The style, or a style up its extends chain, has a user patch. */
        bool userPatched = false;
        bool matchesBaked = true;
        bool isUser = false;
        /** The trained chord genre, 0..11 in the baked order; -1 for none. */
        int trainedIndex = -1;
        juce::String defaultFlavour;
        juce::StringArray flavourIds;
    };

    /** One row of the table. settings.name points into name, whose short text lives inside
        the row itself: a copy, a move or a vector's growth leaves it dangling, so after the
        table changes every row is pointed at its own name again. */
    struct ChordGenreRow
    {
        ChordGenreSettings settings;
        std::string name;
        ChordGenreInfo info;
    };

    /** The built-in settings of a baked genre (0..11, clamped), name included. */
    const ChordGenreSettings& bakedChordGenreSettings (int genre) noexcept;

    /** The baked genre of exactly that name (case-sensitive), or -1. */
    int bakedChordGenreIndex (const juce::String& genre) noexcept;

    /** Exact equality: scale, name text and every number (no tolerance: the factory files
        reproduce the baked values exactly). */
    bool settingsEqual (const ChordGenreSettings& a, const ChordGenreSettings& b) noexcept;
}
