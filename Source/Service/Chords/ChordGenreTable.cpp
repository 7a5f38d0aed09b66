/*
 * Keeps one constant settings block per built-in genre and hands it out by row number, clamped, or
 * finds the row for an exact name. Two blocks are compared by flattening their numbers into
 * equal-sized arrays in one fixed sequence, after the scale and the name text have matched. A
 * generator request does not copy a block: it receives five pointers into it, so the block has to
 * stay alive and in place while the request is used. Row order is shared with the name array, so a
 * name's index is also its settings row.
 */
#include "Service/Chords/ChordGenreTable.h"

#include "Service/Chords/ChordProgressionGenerator.h"

#include <algorithm>
#include <string_view>

namespace Service
{
namespace
{
    // The built-in rows, one per trained genre. Factory chord styles must convert back into
    // exactly these numbers, so they are written as the decimal literals the conversion's
    // rounding produces.
    const std::array<ChordGenreSettings, numBakedChordGenres> bakedSettings {{
    // Psy: Phrygian
    { bakedChordGenreNames[0], 9, 0.15, 0.35, 0.55, 0.1, 0.6, 0.05, 0.7,
      { { 0.35, 0.5, 0.15 }, { 0.8, 0.1, 0.1 }, { 0.8, 0.15, 0.05 } },
      0.1, { 0, 0, 1 },
      { -0.3, 1.3 }, { -0.5, 1.3 }, { -1, 1.4 }, { 0.2, 0.7 }, 0.35,
      { 0, 0.3 }, { 0, 0.4 }, { 0, 0.3 }, { 0.3, 0.7 },
      1, 6, 12, 0.5,
      { 4, 3, 1, 0.2, 1, 0.7, 1, 0, 0.3, 1, 1.5, 1 } },
    // Psybient: Dorian
    { bakedChordGenreNames[1], 7, 0.7, 0.2, 0.45, 0.15, 0.85, 0.15, 0.8,
      { { 0.4, 0.4, 0.2 }, { 0.55, 0.2, 0.25 }, { 0.6, 0.3, 0.1 } },
      0.15, { 0, 0, 0.7 },
      { 0.3, 1.1 }, { -0.2, 1.4 }, { -0.7, 1.4 }, { 0.1, 0.8 }, 0.75,
      { 0.1, 0.7 }, { 0, 0.4 }, { 0.15, 0.65 }, { 0, 0.5 },
      4, 1, 6, 0.9,
      { 3, 1, 0.8, 1.2, 1, 2, 1, 0.5, 1, 0, 1.5, 1 } },
    // Pop: Major
    { bakedChordGenreNames[2], 1, 0.25, 0.1, 0.1, 0.55, 0.5, 0.3, 0.6,
      { { 0.15, 0.45, 0.4 }, { 0.45, 0.1, 0.45 }, { 0.6, 0.3, 0.1 } },
      0.8, { 0.25, 0.25, 0.5 },
      { -0.2, 1.2 }, { -0.1, 1 }, { -1, 1.4 }, { 0, 0.8 }, 0.6,
      { 0, 0.8 }, { 0, 0.5 }, { 0, 0.6 }, { 0, 0 },
      2.5, 3, 8, 0.6,
      { 3, 1, 0.6, 1, 0.3, 3, 1, 3, 1, 2.5, 1, 0 } },
    // Classical: Minor Harmonic
    { bakedChordGenreNames[3], 3, 0.25, 0.05, 0.15, 0.65, 0.75, 0.35, 0.7,
      { { 0.1, 0.55, 0.35 }, { 0.2, 0.1, 0.7 }, { 0.85, 0.05, 0.1 } },
      0.6, { 0.8, 0.8, 1 },
      { -0.2, 1.4 }, { -0.8, 1.6 }, { -1.2, 1.6 }, { 0.05, 0.75 }, 0.15,
      { 0, 0.5 }, { 0, 0.4 }, { 0.1, 0.5 }, { 0, 0 },
      2, 2.5, 8, 0.7,
      { 3, 1, 1, 0, 1, 3, 1, 3, 1, 1, 1, 1 } },
    // House: Dorian
    { bakedChordGenreNames[4], 7, 0.55, 0.15, 0.15, 0.25, 0.75, 0.1, 0.65,
      { { 0.2, 0.5, 0.3 }, { 0.7, 0.1, 0.2 }, { 0.7, 0.2, 0.1 } },
      0.3, { 0.3, 0.5, 0.8 },
      { 0.4, 1.1 }, { -0.2, 1.4 }, { -0.9, 1.5 }, { 0, 0.8 }, 0.7,
      { 0.3, 0.6 }, { 0, 0.4 }, { 0, 0.4 }, { 0, 0 },
      3, 2, 10, 0.7,
      { 3, 1, 1.2, 0.7, 1, 3, 1, 1, 1, 0, 1.5, 1 } },
    // Trance: Minor
    { bakedChordGenreNames[5], 2, 0.1, 0.2, 0.2, 0.1, 0.75, 0.05, 0.75,
      { { 0.15, 0.5, 0.35 }, { 0.4, 0.05, 0.55 }, { 0.55, 0.4, 0.05 } },
      0.1, { 0, 0, 1 },
      { -0.3, 1.3 }, { 0.1, 0.9 }, { -1, 1.4 }, { 0.1, 0.7 }, 0.7,
      { 0, 0.3 }, { 0, 0.4 }, { 0, 0.4 }, { 0.1, 0.7 },
      3.5, 1.5, 8, 0.8,
      { 3, 1, 0, 1.5, 1, 1.2, 1, 0.3, 3, 1, 3, 1 } },
    // Ambient: Lydian
    { bakedChordGenreNames[6], 11, 0.75, 0.1, 0.35, 0.15, 0.9, 0.1, 0.8,
      { { 0.4, 0.35, 0.25 }, { 0.5, 0.2, 0.3 }, { 0.5, 0.3, 0.2 } },
      0.2, { 0.1, 0.1, 1 },
      { 0.3, 1.1 }, { -0.2, 1.4 }, { -0.6, 1.4 }, { 0.1, 0.8 }, 0.8,
      { 0.1, 0.7 }, { 0, 0.4 }, { 0.2, 0.6 }, { 0, 0 },
      4, 1, 6, 0.9,
      { 2.5, 1, 1.5, 1, 0.8, 1, 0.2, 1, 1, 1.2, 1, 0.3 } },
    // Jazz: Major
    { bakedChordGenreNames[7], 1, 0.85, 0.1, 0.1, 0.7, 0.7, 0.45, 0.4,
      { { 0.15, 0.6, 0.25 }, { 0.15, 0.1, 0.75 }, { 0.7, 0.2, 0.1 } },
      0.7, { 0.45, 0.85, 1 },
      { 0.5, 1 }, { -0.4, 1.6 }, { -1, 1.5 }, { 0, 0.8 }, 0.3,
      { 0.25, 0.65 }, { 0, 0.5 }, { 0, 0.6 }, { 0, 0 },
      3, 2, 8, 0.7,
      { 2, 1, 1.5, 1, 0.6, 1, 1, 2.5, 1, 1, 1, 0.25 } },
    // Lofi: Dorian
    { bakedChordGenreNames[8], 7, 0.7, 0.2, 0.15, 0.3, 0.8, 0.2, 0.6,
      { { 0.25, 0.45, 0.3 }, { 0.35, 0.1, 0.55 }, { 0.75, 0.15, 0.1 } },
      0.5, { 0.35, 0.6, 0.8 },
      { 0.5, 1 }, { -0.2, 1.4 }, { -0.8, 1.4 }, { 0, 0.8 }, 0.6,
      { 0.25, 0.65 }, { 0, 0.5 }, { 0.1, 0.5 }, { 0, 0 },
      3, 1.5, 8, 0.8,
      { 3, 1, 2, 1.2, 1, 2, 1, 1.5, 1, 0, 1.5, 1 } },
    // Funk: Mixolydian
    { bakedChordGenreNames[9], 14, 0.55, 0.25, 0.15, 0.4, 0.45, 0.2, 0.55,
      { { 0.3, 0.5, 0.2 }, { 0.7, 0.1, 0.2 }, { 0.8, 0.1, 0.1 } },
      0.35, { 0.2, 0.4, 1 },
      { 0.3, 1.2 }, { -0.3, 1.5 }, { -0.5, 1 }, { 0, 0.8 }, 0.2,
      { 0.2, 0.7 }, { 0, 0.5 }, { 0, 0.6 }, { 0, 0 },
      3, 2, 10, 0.7,
      { 3, 1, 0.5, 1, 0.15, 3, 1, 1, 1, 0.5, 2, 1 } },
    // Folk: Major
    { bakedChordGenreNames[10], 1, 0.05, 0.1, 0.05, 0.6, 0.5, 0.05, 0.9,
      { { 0.1, 0.45, 0.45 }, { 0.4, 0.05, 0.55 }, { 0.85, 0.1, 0.05 } },
      0.1, { 0.7, 0.7, 1 },
      { -0.3, 1.5 }, { -0.8, 1.6 }, { -1.2, 1.6 }, { 0, 0.8 }, 0.3,
      { 0, 0.6 }, { 0, 0.4 }, { 0.05, 0.55 }, { 0, 0 },
      1.5, 6, 8, 0.4,
      { 3, 1, 0.3, 1, 0.1, 3, 1, 3, 1, 0.5, 1, 0 } },
    // Cinematic: Minor
    { bakedChordGenreNames[11], 2, 0.4, 0.15, 0.2, 0.25, 0.8, 0.3, 0.7,
      { { 0.2, 0.5, 0.3 }, { 0.45, 0.1, 0.45 }, { 0.7, 0.25, 0.05 } },
      0.6, { 0.6, 0.6, 1 },
      { -0.3, 1.3 }, { -0.1, 1.1 }, { -1, 1.4 }, { 0.1, 0.7 }, 0.7,
      { 0, 0.4 }, { 0, 0.3 }, { 0.3, 0.6 }, { 0.1, 0.5 },
      3.5, 2, 6, 0.85,
      { 3, 1, 0.2, 1.5, 1, 2, 1, 0.8, 3, 1, 1.5, 1 } },
    }};

    // Every number of the block, in field order, for the exact comparison.
    template <typename Visit>
    void forEachNumber (const ChordGenreSettings& s, Visit&& visit) noexcept
    {
        // The name and the scale are not visited, because settingsEqual compares them itself. A
        // number added to the block has to be visited here and counted in numbersInBlock; left
        // out, two blocks that differ only in it would compare equal.
        for (auto value : { s.richness, s.sparseness, s.suspension, s.flow, s.smoothness, s.surprise, s.natural })
            visit (value);

        for (const auto& row : s.roleWalk)
            for (auto value : row)
                visit (value);

        visit (s.substitutionGate);

        for (auto value : s.substitutionShares)
            visit (value);

        // Base and span are visited separately, so { 0.1, 0.7 } and { 0.2, 0.6 } differ although
        // both reach 0.8 at full knob.
        for (const auto* range : { &s.addSeventh, &s.addNinth, &s.addUpper, &s.suspend })
        {
            visit (range->base);
            visit (range->span);
        }

        // Comes between the two groups of ranges, as in the block itself, where it is entry 8
        // counted from addSeventh.base.
        visit (s.sus2Preference);

        for (const auto* range : { &s.dropFifth, &s.thinTop, &s.openThird, &s.dropThird })
        {
            visit (range->base);
            visit (range->span);
        }

        for (auto value : { s.topTravel, s.inversionPull, s.octavePull, s.naturalFloor })
            visit (value);

        for (auto value : s.degreeWeights)
            visit (value);
    }

    // The knobs, roleWalk, gate, shares, eight ranges, sus2Preference, voice leading and the
    // degree weights.
    constexpr size_t numbersInBlock = 7 + 9 + 1 + 3 + 16 + 1 + 4 + 12;

    std::array<double, numbersInBlock> numbersOf (const ChordGenreSettings& settings) noexcept
    {
        std::array<double, numbersInBlock> numbers {};
        size_t count = 0;
        // Each visit takes the next slot without a bounds check, so the array needs one slot per
        // visit: 7 + 9 + 1 + 3 + 16 + 1 + 4 + 12 = 53. The assertion afterwards compares the two
        // in debug builds.
        forEachNumber (settings, [&numbers, &count] (double value) { numbers[count++] = value; });
        jassert (count == numbersInBlock);
        return numbers;
    }
}

const ChordGenreSettings& bakedChordGenreSettings (int genre) noexcept
{
    // Out-of-range rows are pulled to the nearest end: -1 gives row 0 and 12 gives row 11. The
    // reference points at static data, so table pointers taken from it stay valid while the
    // program runs.
    return bakedSettings[(size_t) std::clamp (genre, 0, numBakedChordGenres - 1)];
}

int bakedChordGenreIndex (const juce::String& genre) noexcept
{
    for (int i = 0; i < numBakedChordGenres; ++i)
        if (genre == bakedChordGenreNames[(size_t) i])
            return i;

    // Callers have to test for -1 before using the result as a row, since bakedChordGenreSettings
    // would clamp it to row 0 and return the first genre.
    return -1;
}

bool settingsEqual (const ChordGenreSettings& a, const ChordGenreSettings& b) noexcept
{
    // Compares the text and not the pointers, because equal names may be stored in different
    // places, such as a table row's own string and the built-in literal. A null name reads as
    // empty text.
    const auto nameOf = [] (const ChordGenreSettings& s) { return std::string_view (s.name != nullptr ? s.name : ""); };

    if (a.scale != b.scale || nameOf (a) != nameOf (b))
        return false;

    // Exact on purpose: a factory style either reproduces its baked row or it does not.
    return numbersOf (a) == numbersOf (b);
}

    void pointChordTablesAt (selkor::ChordGenParams& params, const ChordGenreSettings& settings) noexcept
    {
        // The array's order is set by chordTableStarts, and the indices below depend on it. Apart
        // from these five pointers the request is left as it was; knobs, key and scale are not
        // taken from the block.
        const auto starts = chordTableStarts (settings);
        params.roleWalk = starts[0];
        params.substitution = starts[1];
        // Readers index on from this address across several fields: density[8] is sus2Preference,
        // density[9] is dropFifth.base and density[16] is dropThird.span. The field order in the
        // block is therefore part of the contract.
        params.density = starts[2];
        params.voiceLeading = starts[3];
        params.degreeWeights = starts[4];
    }
}
