/*
 * Builds the lane text tables and turns a step and pass into an entry of a lane's value list.
 * Names and prefixes come from two tables built on first use and kept for the life of the program.
 * Each LaneDefinitions object formats its parameter ids from the prefixes, so parameterId returns
 * empty texts until fillParameterIds has run. The position functions use no object state;
 * laneValuePosition does the arithmetic and laneValueIndex keeps just its index.
 */
#include "Service/Patterns/LaneDefinitions.h"

#include "Service/Patterns/LaneDeviation.h"
#include "Utility/IntegerArithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
    constexpr int automationLaneCount = LaneDefinitions::numLanes - LaneDefinitions::numFixedLanes;

    /** One of the two lane tables: the fixed lanes' texts, then the automation lanes' texts made
        from a stem and the lane number, kept inside the table so its pointers stay valid. */
    struct LaneTable
    {
        // The automation entries point into this object's own buffers, so a copied table would
        // still point at the original. Both tables are function-local statics and stay in place.
        LaneTable (const std::array<const char*, LaneDefinitions::numFixedLanes>& fixed, const char* automationStem)
        {
            for (size_t lane = 0; lane < fixed.size(); ++lane)
                entries[lane] = fixed[lane];

            for (size_t n = 0; n < automationTexts.size(); ++n)
            {
                // Lane numbers start at 1, so n = 0 writes "automat1" to entry 11 and n = 31
                // writes "automat32" to entry 42. The longest text takes 9 of the 16 characters
                // plus the terminator.
                std::snprintf (automationTexts[n].data(), automationTexts[n].size(), "%s%d", automationStem, (int) n + 1);
                entries[fixed.size() + n] = automationTexts[n].data();
            }
        }

        std::array<std::array<char, 16>, automationLaneCount> automationTexts {};
        std::array<const char*, LaneDefinitions::numLanes> entries {};
    };
}

const std::array<const char*, LaneDefinitions::numLanes>& LaneDefinitions::names() noexcept
{
    static const LaneTable table ({ "mute", "device", "accent", "slide", "ratchet", "length",
                                    "octave", "pattern", "key", "velocity", "entropy" },
                                  "automat");
    return table.entries;
}

const std::array<const char*, LaneDefinitions::numLanes>& LaneDefinitions::prefixes() noexcept
{
    static const LaneTable table ({ "MUTE", "DEVICE", "ACCENT", "SLIDE", "RATCHET", "LENGTH",
                                    "OCTAVE", "PATTERN", "KEY", "VELOCITY", "ENTROPY" },
                                  "AUTOMAT");
    return table.entries;
}

LaneDefinitions::LaneDefinitions (SelkorEngine& owner)
    : engine (owner)
{
    displayNames.addArray ({ "Mute", "Device", "Accent", "Slide", "Ratchet", "Length",
                             "Octave", "Phrase", "Key", "Velocity", "Entropy" });

    for (int n = 1; n <= numLanes - numFixedLanes; ++n)
        displayNames.add ("Automation " + juce::String (n));
}

void LaneDefinitions::fillParameterIds()
{
    const auto& lanePrefixes = prefixes();

    // The longest id, "AUTOMAT32:ITERATIONS", has 20 characters, so nothing is cut at the 63 that
    // fit.
    for (size_t lane = 0; lane < (size_t) numLanes; ++lane)
        for (size_t kind = 0; kind < (size_t) numParameterKinds; ++kind)
            std::snprintf (parameterIds[lane][kind].data(), parameterIds[lane][kind].size(), "%s:%s",
                           lanePrefixes[lane], parameterSuffixes[kind]);
}

const char* LaneDefinitions::parameterId (int lane, int kind) const noexcept
{
    if (lane < 0 || lane >= numLanes || kind < 0 || kind >= numParameterKinds)
        return "";

    return parameterIds[(size_t) lane][(size_t) kind].data();
}

int laneIndexOfName (const std::array<const char*, LaneDefinitions::numLanes>& table, const char* name) noexcept
{
    if (name == nullptr)
        return -1;

    for (size_t lane = 0; lane < table.size(); ++lane)
        if (table[lane] != nullptr && std::strcmp (table[lane], name) == 0)
            return (int) lane;

    return -1;
}

LaneValuePosition laneValuePosition (int step, int pass, int length, int iterations, int repeats,
                                     int activeQuarters, float rotationPercent) noexcept
{
    const auto laneLength = std::max (1, length);
    // Negative steps wrap from the end: step -1 in a lane of 16 becomes 15.
    const auto s = Utility::floorMod (step, laneLength);
    iterations = std::clamp (iterations, 1, 16);
    repeats = std::clamp (repeats, 1, 16);

    // The quarter is taken in single precision, as 4 / L x s, so lanes whose length is not a
    // multiple of 4 split their quarters where every other reader of the lane does.
    const auto quarter = (int) std::floor (4.0f / (float) laneLength * (float) s);

    LaneValuePosition position;
    // A quarter rounded up to 4 counts as active, so no bit beyond the four quarters is tested.
    position.active = quarter >= 4 || ((activeQuarters >> quarter) & 1) != 0;

    // With repeats 2 and iterations 3, passes 0 and 1 use block 0, passes 2 and 3 block 1, passes
    // 4 and 5 block 2, and pass 6 starts over at block 0.
    const auto block = position.active ? Utility::floorMod (Utility::floorDivide (pass, repeats), iterations) : 0;
    const auto offset = Utility::nearestInt (rotationPercent / 100.0f * (float) laneLength);
    // A rotation of 25 percent in a lane of 16 is an offset of 4, so step 1 gives -3 and wraps to
    // 13.
    position.rotatedStep = Utility::floorMod ((std::int64_t) s - offset, laneLength);
    // Block 2 of a 16-step lane with rotated step 13 gives entry 45. The product is taken in 64
    // bits, and long lanes wrap around within the 2048 entries.
    position.index = Utility::truncatedRemainder ((std::int64_t) laneLength * block + position.rotatedStep, percentTableSize);
    return position;
}

int laneValueIndex (int step, int pass, int length, int iterations, int repeats, int activeQuarters,
                    float rotationPercent) noexcept
{
    return laneValuePosition (step, pass, length, iterations, repeats, activeQuarters, rotationPercent).index;
}
