/*
 * Generates chords in two passes over a clamped number of steps. The first walks scale degrees,
 * choosing a harmonic role and then a degree of that role; the second turns degrees into roots and
 * shapes and picks the voicing that moves best from the last sounding notes. The walk has to
 * finish first, because a secondary dominant looks at the degree of the following step. Chance
 * comes from draws keyed by seed, salt and step, so equal inputs repeat the result. Steps fixed by
 * the caller are copied as they are and steer the free steps around them.
 */
#include "Service/Chords/ChordProgressionGenerator.h"

#include "Utility/SeededUnitNoise.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace selkor
{
namespace
{
    constexpr int maxSteps = 128;
    constexpr int maxShapeTones = 7;
    // The root plus seven tones; sizes every note array that ChordShape::voice fills here.
    constexpr int maxVoicedNotes = maxShapeTones + 1;

    // These values are also the row and column numbers of the role walk table, so they must keep
    // matching its layout.
    constexpr int tonicRole = 0, predominantRole = 1, dominantRole = 2;

    using chordGeneratorDefaults::defaultRoleWalk;
    using chordGeneratorDefaults::defaultSubstitution;
    using chordGeneratorDefaults::defaultDensity;
    using chordGeneratorDefaults::defaultVoiceLeading;
    using chordGeneratorDefaults::defaultDegreeWeights;

    // Where each option's (base, span) pair starts in the density table.
    enum DensityPair
    {
        addSeventhPair = 0,
        addNinthPair = 2,
        addUpperPair = 4,
        suspendPair = 6,
        // A single number, not a pair, which is why the pairs after it start at odd indices.
        sus2PreferenceIndex = 8,
        dropFifthPair = 9,
        thinTopPair = 11,
        openThirdPair = 13,
        dropThirdPair = 15
    };

    constexpr int wrapPitchClass (int value) noexcept
    {
        // The added 12 lifts negative remainders: -1 % 12 is -1, which becomes 11.
        return ((value % 12) + 12) % 12;
    }

    // Into 0..1; NaN reads as 0.
    constexpr double clampUnit (double value) noexcept
    {
        return value >= 0.0 ? (value <= 1.0 ? value : 1.0) : 0.0;
    }

    //==============================================================================
    // Shape edits. Offsets stay ascending and unique; nothing is added past 7 tones.

    bool holdsOffset (const ChordShape& shape, int offset) noexcept
    {
        return std::find (shape.offsets, shape.offsets + shape.count, offset) != shape.offsets + shape.count;
    }

    bool removeOffset (ChordShape& shape, int offset) noexcept
    {
        auto* end = shape.offsets + shape.count;
        auto* found = std::find (shape.offsets, end, offset);

        if (found == end)
            return false;

        // Closes the gap so that the tones stay contiguous and ascending: {4, 7, 10} without 7
        // becomes {4, 10}.
        std::copy (found + 1, end, found);
        shape.offsets[--shape.count] = 0;
        return true;
    }

    void addOffset (ChordShape& shape, int offset) noexcept
    {
        if (shape.count >= maxShapeTones || holdsOffset (shape, offset))
            return;

        auto position = shape.count;

        // Moves larger tones up one slot until the new one fits: 4 added to {7, 10} gives {4, 7,
        // 10}.
        while (position > 0 && shape.offsets[position - 1] > offset)
        {
            shape.offsets[position] = shape.offsets[position - 1];
            --position;
        }

        shape.offsets[position] = (std::int8_t) offset;
        ++shape.count;
    }

    ChordShape shapeOf (std::initializer_list<int> offsets) noexcept
    {
        ChordShape shape;

        for (auto offset : offsets)
            addOffset (shape, offset);

        return shape;
    }

    /** One generator run: the clamped inputs, the scale and the keyed draws. */
    struct Run
    {
        Run (const ChordGenParams& params, const ScaleTable& scaleTable, const std::uint8_t* mask,
             const GeneratedChord* fixed) noexcept
            : length (std::clamp (params.length, 1, maxSteps)),
              key (wrapPitchClass (params.key)),
              scaleRow (scaleTable[(size_t) (params.scale >= 0 && params.scale < numScales ? params.scale : 0)]),
              registerOffset (std::clamp (params.registerOffset, -3, 3)),
              seed (params.seed),
              richness (clampUnit (params.richness)),
              sparseness (clampUnit (params.sparseness)),
              suspension (clampUnit (params.suspension)),
              flow (clampUnit (params.flow)),
              smoothness (clampUnit (params.smoothness)),
              surprise (clampUnit (params.surprise)),
              natural (clampUnit (params.natural)),
              roleWalk (params.roleWalk != nullptr ? params.roleWalk : defaultRoleWalk),
              substitution (params.substitution != nullptr ? params.substitution : defaultSubstitution),
              density (params.density != nullptr ? params.density : defaultDensity),
              voiceLeading (params.voiceLeading != nullptr ? params.voiceLeading : defaultVoiceLeading),
              degreeWeights (params.degreeWeights != nullptr ? params.degreeWeights : defaultDegreeWeights),
              fixedMask (mask != nullptr && fixed != nullptr ? mask : nullptr),
              fixedChords (mask != nullptr && fixed != nullptr ? fixed : nullptr),
              scale (makeScaleNotes (scaleRow)),
              numNotes (std::max (1, (int) scale.count))
        {
        }

        // A draw depends on its salt and step, not on how many draws came before, so skipping one
        // decision leaves the others unchanged.
        double draw (std::uint32_t salt, int step) const noexcept { return chordProgressionDraw (seed, salt, step); }

        // The mask is kept only when both the mask and the chords were passed, so true also means
        // that fixedChords can be read.
        bool isFixed (int step) const noexcept { return fixedMask != nullptr && fixedMask[step] != 0; }

        bool isFixedWithoutChord (int step) const noexcept { return isFixed (step) && fixedChords[step].degree == -2; }

        // Wraps the degree but drops the octave, which toneAbove adds back. A negative degree
        // would index before the array.
        int note (int degree) const noexcept { return scale.offsets[(size_t) (degree % numNotes)]; }

        int intervalOf (int degree) const noexcept { return wrapPitchClass (note (degree) - note (0)); }

        int roleOf (int degree) const noexcept { return chordRoleOfInterval (note (degree) - note (0)); }

        /** Semitones from degree R up to degree R + steps, lifted an octave when not above 0. */
        int toneAbove (int degree, int steps) const noexcept
        {
            // In the scale 0 2 4 5 7 9 11, four steps up from degree 4 give target 8, which is
            // note 2 one octave on: 2 + 12 - 7 = 7, a fifth.
            const auto target = degree + steps;
            const auto tone = note (target) + 12 * (target / numNotes) - note (degree);
            return tone < 1 ? tone + 12 : tone;
        }

        double densityChance (int pair, double knob) const noexcept
        {
            // A negative base keeps the option off at low knob settings: with { -0.5, 1.3 } the
            // chance is 0 up to a knob of about 0.38 and 0.8 at full knob.
            return clampUnit (density[pair] + density[pair + 1] * knob);
        }

        bool isScaleTone (int intervalAboveKey) const noexcept
        {
            const auto pitchClass = wrapPitchClass (intervalAboveKey);
            // The row works as a map from pitch class to pitch class, and one that maps to itself
            // belongs to the scale.
            return scaleRow[(size_t) pitchClass] == pitchClass;
        }

        void walkDegrees (int* degrees, bool* held) const noexcept;
        void buildChord (int step, const int* degrees, GeneratedChord& chord) const noexcept;
        void extend (int step, int degree, bool isDominant, ChordShape& shape) const noexcept;
        void suspend (int step, int rootPitchClass, ChordShape& shape) const noexcept;
        void thin (int step, ChordShape& shape) const noexcept;

        const int length, key;
        const ScaleRow& scaleRow;
        const int registerOffset;
        const std::uint64_t seed;
        const double richness, sparseness, suspension, flow, smoothness, surprise, natural;
        const double* const roleWalk;
        const double* const substitution;
        const double* const density;
        const double* const voiceLeading;
        const double* const degreeWeights;
        const std::uint8_t* const fixedMask;
        const GeneratedChord* const fixedChords;
        // Has to stay declared between scaleRow and numNotes: members are initialised in
        // declaration order, this one from scaleRow and numNotes from this one.
        const ScaleNotes scale;
        const int numNotes;
    };

    // Fills one degree per step. held is only ever set to true here, so it must arrive cleared.
    void Run::walkDegrees (int* degrees, bool* held) const noexcept
    {
        const auto firstFixed = isFixed (0) ? fixedChordDegree (fixedChords[0], scale, key) : -1;
        // Without a fixed chord whose root lies in the scale, the walk starts on degree 0.
        degrees[0] = std::max (0, firstFixed);
        auto previous = degrees[0];
        // Falls with the square of flow: 0.9 at flow 0, 0.225 at 0.5 and 0 at 1.
        const auto holdChance = 0.9 * (1.0 - flow) * (1.0 - flow);

        for (int t = 1; t < length; ++t)
        {
            if (isFixed (t))
            {
                const auto fixedDegree = fixedChordDegree (fixedChords[t], scale, key);
                // A fixed step without a chord, or with a root outside the scale, gives no degree,
                // so the walk goes on from the last known one.
                degrees[t] = fixedDegree >= 0 ? fixedDegree : previous;
            }
            else if (draw (chordDrawSalts::hold, t) < holdChance && ! isFixedWithoutChord (t - 1))
            {
                // The second pass copies the previous chord into a held step. That is why a step
                // right after a fixed step without a chord is not held: there would be nothing to
                // copy.
                held[t] = true;
                degrees[t] = previous;
            }
            else
            {
                int role = dominantRole;

                // With flow at 0.4 or more, a last step that is neither fixed nor held skips this
                // draw and aims for the dominant role.
                if (t != length - 1 || flow < 0.4)
                {
                    const auto* row = roleWalk + 3 * roleOf (previous);
                    const auto v = draw (chordDrawSalts::nextRole, t);
                    // The draw runs through the row cumulatively. With { 0.35, 0.5, 0.15 } and v =
                    // 0.6, 0.35 is too small but 0.85 is above it, so the role is predominant. The
                    // third column is not read; dominant takes whatever remains.
                    role = row[0] > v ? tonicRole : (row[0] + row[1] > v ? predominantRole : dominantRole);
                }

                double weights[12] {};
                double sum = 0.0;

                for (int k = 0; k < numNotes; ++k)
                {
                    if (roleOf (k) != role)
                        continue;

                    const auto distance = std::abs (k - previous);
                    // Distance runs around the scale: in seven notes, degrees 0 and 6 are one step
                    // apart, not six.
                    const auto steps = std::min (distance, numNotes - distance);
                    // Low flow favours near degrees: at flow 0 a neighbour gets 1/3 and a degree
                    // two steps away 1/5, while at flow 1 distance no longer counts. Repeating the
                    // previous degree is cut to 0.3 of its weight, and the genre's weight for the
                    // interval scales the result.
                    weights[k] = 1.0 / (2.0 * steps * (1.0 - flow) + 1.0) * (k == previous ? 0.3 : 1.0)
                               * degreeWeights[intervalOf (k)];
                    sum += weights[k];
                }

                // No degree has the chosen role, or their weights are all 0; the walk then moves
                // up one degree. Written as a negation, the test also catches a NaN sum.
                if (! (sum > 0.0))
                {
                    degrees[t] = (previous + 1) % numNotes;
                }
                else
                {
                    // With weights 0.3 and 0.2 and a draw of 0.8, v starts at 0.4, drops to 0.1
                    // and then to -0.1, so the second degree is taken.
                    auto v = draw (chordDrawSalts::nextDegree, t) * sum;
                    // Stays in force if rounding leaves v just above 0 after the last weight.
                    degrees[t] = previous;

                    for (int k = 0; k < numNotes; ++k)
                    {
                        // Without this, a draw of exactly 0 would pick the first degree even if
                        // its weight is 0.
                        if (! (weights[k] > 0.0))
                            continue;

                        v -= weights[k];

                        if (v <= 0.0)
                        {
                            degrees[t] = k;
                            break;
                        }
                    }
                }
            }

            previous = degrees[t];
        }
    }

    void Run::buildChord (int t, const int* degrees, GeneratedChord& chord) const noexcept
    {
        const auto degree = degrees[t];
        // Stacks the triad from every second scale note: degree 1 of 0 2 4 5 7 9 11 gives {3, 7},
        // a minor triad.
        auto shape = shapeOf ({ toneAbove (degree, 2), toneAbove (degree, 4) });
        auto rootPitchClass = wrapPitchClass (key + note (degree));
        chord.degree = degree;
        bool isDominant = false;

        // Natural takes away up to 60 percent: surprise 0.5, natural 0.7 and a gate of 0.8 give
        // 0.58 * 0.5 * 0.8 = 0.232.
        const auto gateChance = (1.0 - 0.6 * natural) * surprise * substitution[0];

        if (t > 0 && draw (chordDrawSalts::substitutionGate, t) < gateChance)
        {
            const auto v = draw (chordDrawSalts::substitutionKind, t);

            // The shares are cumulative, and a kind whose share equals the one before it has no
            // range of its own. A secondary dominant needs a following step to lead to; on the
            // last step the same v goes on to the tests below.
            if (substitution[1] > v && t + 1 < length)
            {
                // Aims at the root that a fixed next step really has, otherwise at the root of its
                // walked degree, even if that step is later substituted itself.
                const auto target = isFixed (t + 1) && fixedChords[t + 1].degree != -2
                                        ? wrapPitchClass (fixedChords[t + 1].root)
                                        : wrapPitchClass (note (degrees[t + 1]) + key);
                // The dominant lies a fifth above its target: pitch class 0 is approached from 7.
                rootPitchClass = (target + 7) % 12;
                shape = shapeOf ({ 4, 7, 10 });
                chord.degree = -1;
                isDominant = true;
            }
            else if (v < substitution[2])
            {
                // Dominant sevenths a tritone apart share their third and seventh: root 7 has 11
                // and 5, root 1 has 5 and 11.
                rootPitchClass = (rootPitchClass + 6) % 12;
                shape = shapeOf ({ 4, 7, 10 });
                chord.degree = -1;
                isDominant = true;
            }
            else if (v < substitution[3])
            {
                // Major becomes minor and minor major; a chord with both thirds or neither
                // stays as it is and keeps its degree.
                const auto hasMajor = holdsOffset (shape, 4);
                const auto hasMinor = holdsOffset (shape, 3);

                if (hasMajor != hasMinor)
                {
                    removeOffset (shape, hasMajor ? 4 : 3);
                    addOffset (shape, hasMajor ? 3 : 4);
                    chord.degree = -1;
                }
            }
            else
            {
                // Major triads on the flat seventh or flat sixth above the key, both found in the
                // parallel minor.
                rootPitchClass = (key + (draw (chordDrawSalts::borrowedRoot, t) < 0.6 ? 10 : 8)) % 12;
                shape = shapeOf ({ 4, 7 });
                chord.degree = -1;
            }
        }

        // The order counts. suspend needs a third to replace, which thin may remove or lift, and
        // thin has to see the added tones to find the top one. chord.degree is passed and not
        // degree, so that a substitute arrives as -1.
        extend (t, chord.degree, isDominant, shape);
        suspend (t, rootPitchClass, shape);
        thin (t, shape);

        // Pitch class 7 with register offset -1 gives 7 + 48 - 12 = 43; the clamped offset keeps
        // roots within 12..95.
        chord.root = rootPitchClass + 48 + 12 * registerOffset;
        chord.shape = shape;
    }

    void Run::extend (int t, int degree, bool isDominant, ChordShape& shape) const noexcept
    {
        if (degree < 0)
        {
            // Substituted dominants take a ninth and a thirteenth; other substitutes stay plain.
            if (! isDominant)
                return;

            // The shape already holds its seventh (10), so the seventh's draw and chance decide
            // the ninth here, and the ninth's decide the thirteenth.
            if (draw (chordDrawSalts::seventh, t) < densityChance (addSeventhPair, richness))
                addOffset (shape, 14);

            if (draw (chordDrawSalts::ninth, t) < densityChance (addNinthPair, richness))
                addOffset (shape, 21);

            return;
        }

        struct Extension { std::uint32_t salt; int pair; int steps; };

        // Steps count scale notes, so 6, 8 and 10 are a seventh, ninth and eleventh only in a
        // seven-note scale. In 0 3 5 7 10, six steps up from degree 0 reach 15.
        for (const auto& e : { Extension { chordDrawSalts::seventh, addSeventhPair, 6 },
                               Extension { chordDrawSalts::ninth, addNinthPair, 8 },
                               Extension { chordDrawSalts::eleventh, addUpperPair, 10 } })
        {
            const auto tone = toneAbove (degree, e.steps);

            // Tones are stored as signed 8-bit numbers, hence the upper limit of 127.
            if (tone >= 1 && tone <= 127 && draw (e.salt, t) < densityChance (e.pair, richness))
                addOffset (shape, tone);
        }
    }

    void Run::suspend (int t, int rootPitchClass, ChordShape& shape) const noexcept
    {
        if (! (draw (chordDrawSalts::suspension, t) < densityChance (suspendPair, suspension)))
            return;

        // The root already includes the key, which is taken off again because the scale row counts
        // from the key.
        const auto secondInScale = isScaleTone (rootPitchClass + 2 - key);
        const auto fourthInScale = isScaleTone (rootPitchClass + 5 - key);
        int suspended = 0;

        // The draw decides only when both tones are in the scale; otherwise the one that is there
        // is used.
        if (secondInScale)
            suspended = ! fourthInScale || draw (chordDrawSalts::sus2OrSus4, t) < density[sus2PreferenceIndex] ? 2 : 5;
        else if (fourthInScale)
            suspended = 5;

        if (suspended == 0)
            return;

        // A chord without a third (a substitute that left none) cannot be suspended.
        if (! removeOffset (shape, 3) && ! removeOffset (shape, 4))
            return;

        // {4, 7} becomes {2, 7} or {5, 7}. A shape that held both thirds has lost only the minor
        // one at this point.
        addOffset (shape, suspended);
    }

    void Run::thin (int t, ChordShape& shape) const noexcept
    {
        // The third goes only while a fifth is there to carry the chord. Suspended tones 2 and 5
        // are not touched.
        if (draw (chordDrawSalts::dropThird, t) < densityChance (dropThirdPair, sparseness) && holdsOffset (shape, 7))
        {
            removeOffset (shape, 3);
            removeOffset (shape, 4);
        }

        // The count test, here and for the top tone, leaves at least one tone above the root,
        // however many of these draws succeed.
        if (shape.count > 1 && draw (chordDrawSalts::dropFifth, t) < densityChance (dropFifthPair, sparseness))
            removeOffset (shape, 7);

        if (shape.count > 1 && draw (chordDrawSalts::thinTop, t) < densityChance (thinTopPair, sparseness))
            removeOffset (shape, shape.offsets[shape.count - 1]);

        if (draw (chordDrawSalts::openThird, t) < densityChance (openThirdPair, sparseness))
        {
            const std::int8_t* end = shape.offsets + shape.count;
            // The template argument is spelled out because the two ends have different pointer
            // types, which deduction would reject.
            const auto* found = std::find_if<const std::int8_t*> (shape.offsets, end, [] (std::int8_t o) { return o == 3 || o == 4; });

            // The third goes up an octave unless that tone is already there.
            if (found != end && ! holdsOffset (shape, *found + 12))
            {
                // Copied first, because removeOffset shifts the tones that found points into. {4,
                // 7, 10} ends as {7, 10, 16}.
                const int third = *found;
                removeOffset (shape, third);
                addOffset (shape, third + 12);
            }
        }
    }

    int voiceChord (const GeneratedChord& chord, int* notes) noexcept
    {
        return ChordShape::voice (chord.root, chord.shape, chord.inversion, chord.octave, notes);
    }
}

double chordProgressionDraw (std::uint64_t seed, std::uint32_t salt, int step) noexcept
{
    // The step and the salt add as 32-bit unsigned numbers, wrapping.
    const auto key = static_cast<std::uint32_t> (step) + salt;
    // Only the sum reaches the noise, so two decisions whose salt and step add up to the same
    // number get the same draw.
    return splitMix64KeyedUnit (seed, key);
}

ScaleNotes makeScaleNotes (const ScaleRow& row) noexcept
{
    // A scale row can name the same pitch class several times; the flags drop repeats, and the
    // scan below yields ascending order with at most twelve notes.
    bool present[12] {};

    for (auto entry : row)
        present[wrapPitchClass (entry)] = true;

    ScaleNotes notes;

    for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        if (present[pitchClass])
            notes.offsets[(size_t) notes.count++] = (std::int8_t) pitchClass;

    return notes;
}

int chordRoleOfInterval (int semitones) noexcept
{
    constexpr int roles[12] { tonicRole, predominantRole, predominantRole, tonicRole, tonicRole, predominantRole,
                              dominantRole, dominantRole, predominantRole, tonicRole, dominantRole, dominantRole };
    return roles[wrapPitchClass (semitones)];
}

int fixedChordDegree (const GeneratedChord& chord, const ScaleNotes& scale, int key) noexcept
{
    if (chord.degree == -2 || scale.count <= 0)
        return -1;

    // Key 2 and root 57 give 9 - 2 = 7, which is index 4 in 0 2 4 5 7 9 11.
    const auto pitchClass = wrapPitchClass (wrapPitchClass (chord.root) - wrapPitchClass (key));

    for (int i = 0; i < std::min ((int) scale.count, 12); ++i)
        if (scale.offsets[(size_t) i] == pitchClass)
            return i;

    return -1;
}

// Prices every inversion in the base octave and the octaves on either side, and returns the
// cheapest. Without previous notes there is nothing to lead from, so the chord stays in root
// position.
ChordVoicing chooseVoicing (const int* previousNotes, int previousCount, int root, const ChordShape& shape,
                            int baseOctave, double smoothness, double topTravel, double inversionPull,
                            double octavePull) noexcept
{
    if (previousNotes == nullptr || previousCount <= 0)
        return { 0, baseOctave };

    // One octave either side must stay an int.
    const auto base = std::clamp (baseOctave, INT_MIN + 1, INT_MAX - 1);
    const auto weight = clampUnit (smoothness);
    const auto previousUsed = std::min (previousCount, maxVoicedNotes);
    const auto previousTop = *std::max_element (previousNotes, previousNotes + previousCount);

    auto normalised = shape;
    ChordShape::normalise (normalised);
    // The root counts as well: {4, 7} has three tones and so inversions 0 to 2.
    const auto numTones = normalised.count + 1;

    ChordVoicing best;
    double bestCost = 0.0;
    bool haveBest = false;

    for (int octave = base - 1; octave <= base + 1; ++octave)
    {
        for (int inversion = 0; inversion < numTones; ++inversion)
        {
            int notes[maxVoicedNotes] {};
            const auto count = ChordShape::voice (root, normalised, inversion, octave, notes);

            if (count <= 0)
                continue;

            // Edit distance between the two note lists: a note moved costs its distance, a note
            // added or left out costs 6.
            const auto used = std::min (count, maxVoicedNotes);
            double alignment[maxVoicedNotes + 1][maxVoicedNotes + 1] {};

            for (int a = 0; a <= previousUsed; ++a)
            {
                for (int c = 0; c <= used; ++c)
                {
                    // Along the edges one list is empty, so each note costs 6. From 48 52 55 to 48
                    // 53 57 the final cell is 0 + 1 + 2 = 3.
                    if (a == 0 || c == 0)
                        alignment[a][c] = 6.0 * (a + c);
                    else
                        alignment[a][c] = std::min ({ alignment[a - 1][c - 1] + std::abs (previousNotes[a - 1] - notes[c - 1]),
                                                      alignment[a - 1][c] + 6.0,
                                                      alignment[a][c - 1] + 6.0 });
                }
            }

            const auto octaveDistance = std::abs (octave - base);
            // Smoothness blends two aims: at 0 only closeness to the base octave and root position
            // counts, at 1 only small movement. One octave off at pull 8, inversion 1 at pull 2, a
            // top note moved by 2 at travel 3 and an alignment of 3 cost (8 + 2) * 0.5 + (6 + 3) *
            // 0.5 = 9.5 at weight 0.5.
            const auto cost = (octaveDistance * octavePull + inversion * inversionPull) * (1.0 - weight)
                            + (std::abs (previousTop - notes[count - 1]) * topTravel + alignment[previousUsed][used]) * weight;
            const auto bestDistance = std::abs (best.octave - base);

            // Equal costs go to the octave nearer the base, then to the lower inversion. The loop
            // starts an octave below, so without this rule the lower octave would win ties.
            if (! haveBest || cost < bestCost
                || (cost == bestCost && (octaveDistance < bestDistance
                                         || (octaveDistance == bestDistance && inversion < best.inversion))))
            {
                best = { inversion, octave };
                bestCost = cost;
                haveBest = true;
            }
        }
    }

    return haveBest ? best : ChordVoicing { 0, baseOctave };
}

int generateChordProgression (const ChordGenParams& params, const ScaleTable& scaleTable, GeneratedChord* output,
                              const std::uint8_t* fixedMask, const GeneratedChord* fixedChords) noexcept
{
    if (output == nullptr)
        return 0;

    // The length is clamped to 1..128, so even a request for 0 steps writes one chord. The output,
    // and the mask and fixed chords if given, must have that many entries.
    const Run run (params, scaleTable, fixedMask, fixedChords);

    int degrees[maxSteps] {};
    bool held[maxSteps] {};
    run.walkDegrees (degrees, held);

    // Natural sets a floor under smoothness: smoothness 0.2, natural 0.8 and a floor factor of 0.6
    // give max (0.2, 0.48) = 0.48.
    const auto voiceLeadingWeight = std::max (run.smoothness, run.natural * run.voiceLeading[3]);
    int previousNotes[maxVoicedNotes] {};
    int previousCount = 0;

    for (int t = 0; t < run.length; ++t)
    {
        auto& chord = output[t];
        // Clears whatever the caller's array held. buildChord sets only degree, root and shape, so
        // the other fields rely on these defaults.
        chord = GeneratedChord {};

        if (run.isFixed (t))
        {
            chord = run.fixedChords[t];

            // A step without a chord leaves the voicing that the next chord moves from.
            if (chord.degree != -2)
                previousCount = voiceChord (chord, previousNotes);

            continue;
        }

        if (t > 0 && held[t])
        {
            // Takes inversion and octave along, so the sounding notes do not change and
            // previousNotes still describes them.
            chord = output[t - 1];
            chord.hold = true;
            continue;
        }

        run.buildChord (t, degrees, chord);

        if (previousCount > 0)
        {
            // The base octave is 0 because the register is already part of chord.root.
            const auto voicing = chooseVoicing (previousNotes, previousCount, chord.root, chord.shape, 0,
                                                voiceLeadingWeight, run.voiceLeading[0], run.voiceLeading[1],
                                                run.voiceLeading[2]);
            chord.inversion = voicing.inversion;
            chord.octave = voicing.octave;
        }

        previousCount = voiceChord (chord, previousNotes);
    }

    return run.length;
}

namespace
{
    /** The root and the voiced notes of one step, ascending by kind: [0] the lowest, [1] the highest. */
    std::array<int, 2> chordStepOuterNotes (const GeneratedChord& chord) noexcept
    {
        int notes[maxVoicedNotes] {};
        const auto count = ChordShape::voice (chord.root, chord.shape, chord.inversion, chord.octave, notes);
        // Starting from the root gives a result even when no notes are voiced, and means the top
        // is never below chord.root and the bottom never above it.
        std::array<int, 2> outer { chord.root, chord.root };

        for (int i = 0; i < count; ++i)
        {
            outer[0] = std::min (outer[0], notes[i]);
            outer[1] = std::max (outer[1], notes[i]);
        }

        return outer;
    }
}

int GeneratedChord::topNote() const noexcept
{
    return chordStepOuterNotes (*this)[1];
}

int GeneratedChord::bottomNote() const noexcept
{
    return chordStepOuterNotes (*this)[0];
}
}
