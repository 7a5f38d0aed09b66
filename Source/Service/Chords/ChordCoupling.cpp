/*
 * Turns a chord step into a map from the 12 pitch classes to pitch classes, plus a root offset,
 * both kept in the context. beginCoupling seeds the context from baseMap; applyChordStepCoupling
 * then chooses by the step's couple mode whether to hold, reset or rebuild the map. currentMap
 * carries over from step to step and also serves as the custom scale row, so steps must be applied
 * in order.
 */
#include "Service/Chords/ChordCoupling.h"

#include "SelkorScales.h"
#include "Service/Chords/ChordShape.h"

#include <algorithm>

using Utility::floorMod;

namespace
{
    // The last row is the custom scale, which scaleRowAt answers from currentMap instead of the
    // snap table.
    constexpr int customScaleRow = selkor::numScales - 1;

    void takeMap (CouplingStepContext& context, const PitchMap& map) noexcept
    {
        // Both copies are written together so that the map reported and the map carried to the
        // next step agree.
        context.currentMap = map;
        context.result.map = map;
        context.result.valid = true;
    }

    /** Every class onto the nearest chord tone. */
    void coupleStrict (CouplingStepContext& context, const int* relativeTones, int count) noexcept
    {
        PitchMap chordMap = context.baseMap;
        nearestChordToneMap (relativeTones, count, chordMap.data());
        takeMap (context, chordMap);
    }

    /** The tones of scale map M stay where they are; every other class goes to its chord tone. */
    void coupleMerged (CouplingStepContext& context, const int* relativeTones, int count, const PitchMap& scaleMap) noexcept
    {
        PitchMap chordMap = context.baseMap;
        nearestChordToneMap (relativeTones, count, chordMap.data());

        PitchMap merged {};

        // A class belongs to the scale when the scale map sends it to itself. If scaleMap[4] is 4,
        // class 4 stays; if scaleMap[1] is 0, class 1 takes chordMap[1].
        for (int p = 0; p < 12; ++p)
            merged[(size_t) p] = scaleMap[(size_t) p] == p ? p : chordMap[(size_t) p];

        takeMap (context, merged);
    }

    PitchMap looseScaleMap (const CouplingStepContext& context) noexcept
    {
        // A mode outside the table falls back to row 0 rather than to the nearest row.
        const auto row = context.scaleMode >= 0 && context.scaleMode < selkor::numScales ? context.scaleMode : 0;
        PitchMap map {};

        for (int p = 0; p < 12; ++p)
            map[(size_t) p] = scaleRowAt (context, row, p);

        return map;
    }

    /** The progression's own scale rooted at its root key. */
    PitchMap progressionScaleMap (const CouplingStepContext& context) noexcept
    {
        // An out-of-range genScale falls back to the context's scaleMode, clamped into the table.
        const auto row = context.genScale >= 0 && context.genScale < selkor::numScales
                             ? context.genScale
                             : std::clamp ((int) context.scaleMode, 0, customScaleRow);
        const auto root = std::clamp ((int) context.rootKey, 0, 11);
        PitchMap map {};

        // Rows are relative to their root, so the class is moved down by the root, looked up and
        // moved back. With root 2, class 3 looks up 1; if the row snaps that to 0, the result is
        // 2.
        for (int p = 0; p < 12; ++p)
            map[(size_t) p] = (scaleRowAt (context, row, floorMod (p - root, 12)) + root) % 12;

        return map;
    }

    // Only the upper bound is checked, so step must not be negative; applyChordStepCoupling sends
    // such steps to followScaleSource first. A missing key reads as 0.
    int stepKey (const CouplingStepContext& context, int step) noexcept
    {
        return context.stepKeys != nullptr && step < context.stepKeyCount ? context.stepKeys[step] : 0;
    }
}

void beginCoupling (CouplingStepContext& context) noexcept
{
    context.result = { false, 0, context.baseMap };
    context.currentMap = context.baseMap;
}

void resetCoupling (CouplingStepContext& context) noexcept
{
    // rootOffset and result.map keep their values, so callers set the offset themselves;
    // transposeOnlyRoot relies on this to keep its offset through the reset.
    context.result.valid = false;
    context.currentMap = context.baseMap;
}

int scaleRowAt (const CouplingStepContext& context, int scaleIndex, int pitchClass) noexcept
{
    const auto p = (size_t) floorMod (pitchClass, 12);

    if (scaleIndex == customScaleRow)
        return context.currentMap[p];

    return selkor::scaleSnapTable[(size_t) std::clamp (scaleIndex, 0, customScaleRow)][p];
}

void applyChordStepCoupling (CouplingStepContext& context, const CouplingChordStep& step) noexcept
{
    const auto count = std::clamp ((int) step.toneCount, 0, CouplingChordStep::maxTones);
    std::array<int, CouplingChordStep::maxTones> relative {};

    // Takes the transposition out of the tones before mapping: tone 67 with transpose 2 becomes
    // 65.
    for (int k = 0; k < count; ++k)
        relative[(size_t) k] = step.tones[(size_t) k] - context.transpose;

    // Tested before the mode, so a step without tones resets the coupling even under holdPrevious.
    if (count == 0)
    {
        context.result.rootOffset = 0;
        resetCoupling (context);
        return;
    }

    auto couple = (int) step.couple;

    // Without a defining step there is no key to measure an offset from, so the scale source
    // decides.
    if (couple == transposeOnlyRoot && step.definingStep < 0)
        couple = followScaleSource;

    switch (couple)
    {
        // Map, validity and root offset all stay as the previous step left them.
        case holdPrevious:
            return;

        case localUncoupled:
            context.result.rootOffset = 0;
            resetCoupling (context);
            return;

        case transposeOnlyRoot:
        {
            // Widened to 64 bits so the subtraction cannot overflow. The offset is then folded to
            // the shorter way round, -5 to 6: key 9 over root 0 gives 9, hence -3, while 6 stays
            // 6.
            auto offset = floorMod ((std::int64_t) stepKey (context, step.definingStep) - context.rootKey, 12);
            context.result.rootOffset = offset > 6 ? offset - 12 : offset;
            resetCoupling (context);
            return;
        }

        case autoProgressionScale:
            context.result.rootOffset = 0;
            coupleMerged (context, relative.data(), count, progressionScaleMap (context));
            return;

        case strictChordTones:
            context.result.rootOffset = 0;
            coupleStrict (context, relative.data(), count);
            return;

        case looseChordAndScale:
            context.result.rootOffset = 0;
            coupleMerged (context, relative.data(), count, looseScaleMap (context));
            return;

        default:
            context.result.rootOffset = 0;

            // Source 0 couples nothing, 2 merges chord and scale, and any other value gives strict
            // chord tones.
            if (context.scaleSource == 0)
                resetCoupling (context);
            else if (context.scaleSource == 2)
                coupleMerged (context, relative.data(), count, looseScaleMap (context));
            else
                coupleStrict (context, relative.data(), count);

            return;
    }
}

std::uint32_t couplingMapHash (const PitchMap& map) noexcept
{
    // FNV-1a over the low byte of each entry, in order, so the same targets in other positions
    // generally hash differently.
    std::uint32_t hash = 0x811C9DC5u;

    for (auto entry : map)
    {
        hash ^= (std::uint32_t) (entry & 0xFF);
        hash *= 16777619u;
    }

    // Setting the lowest bit keeps the result from ever being 0, at the price of merging hashes
    // that differ only in that bit.
    return hash | 1u;
}
