#include "Service/Patterns/LaneValueLists.h"

#include "SelkorEngine.h"
#include "Service/Patterns/DetachedNodes.h"
#include "Service/Patterns/EngineLaneReader.h"
#include "Service/Patterns/LaneDeviation.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Utility/IntegerArithmetic.h"
#include "Utility/ThreadRandom.h"

#include <array>
#include <cstdlib>
#include <limits>

namespace ids = selkor::ids;

namespace
{
    constexpr juce::int64 keepSeed = -1;
    constexpr juce::int64 newSeed = 0;

    /** A stored seed as a 64-bit integer. Edited or foreign states may hold any number or text
        there; out-of-range numbers are held at the ends instead of overflowing the cast. */
    juce::int64 readSeed (const juce::var& stored)
    {
        if (stored.isInt() || stored.isInt64() || stored.isBool())
            return (juce::int64) stored;

        if (stored.isString())
            return (juce::int64) std::strtoll (stored.toString().toRawUTF8(), nullptr, 10);

        const auto number = (double) stored;

        if (! (number == number))
            return 0;

        if (number >= 9.2e18)
            return std::numeric_limits<juce::int64>::max();

        if (number <= -9.2e18)
            return std::numeric_limits<juce::int64>::min();

        return (juce::int64) number;
    }

    juce::int64 drawFreshSeed()
    {
        // 0 and -1 would read as "new" and "keep" the next time the lane is seeded.
        auto& random = selkor::threadRandom();
        juce::int64 seed;

        do
            seed = random.nextInt64();
        while (seed == newSeed || seed == keepSeed);

        return seed;
    }

    /** The lane's PARAM "<LANE>:ITERATIONS" in the state, held in 1..16; 1 without one. */
    int storedIterations (const juce::ValueTree& state, int lane)
    {
        const auto id = juce::String (LaneDefinitions::prefixes()[(size_t) lane]) + ":"
                      + LaneDefinitions::parameterSuffixes[LaneDefinitions::iterations];
        const auto parameter = state.getChildWithProperty (ids::id, id);

        if (! parameter.isValid())
            return 1;

        return std::clamp (Utility::nearestInt ((double) parameter[ids::value]), 1, 16);
    }
}

void seedAutomationLane (const LaneDefinitions& definitions, juce::ValueTree& state, const juce::String& laneName,
                         juce::int64 seed, juce::UndoManager* undoManager, bool reconnect)
{
    auto& engine = definitions.getEngine();
    // An automation lane's name counts in any letter case, as everywhere its nodes are found.
    const auto key = isAutomationLaneName (laneName) ? laneName.toLowerCase() : laneName;
    const auto lane = laneIndexOfName (LaneDefinitions::names(), key.toRawUTF8());

    if (lane >= 0)
    {
        const juce::ScopedLock lock (engine.laneLock());

        if (seed == keepSeed)
            seed = readSeed (getDeviationLane (state, laneName).getProperty (ids::seed, 0));

        if (seed == newSeed)
            seed = drawFreshSeed();

        auto node = getOrCreateDeviationLane (state, laneName, undoManager);

        if (node.isValid())
        {
            node.setProperty (ids::seed, seed, undoManager);

            auto steps = getMelodicPattern (state).getNumChildren();

            if (engine.automationLanes.automationLaneFollowsSequencer (lane))
                steps = engine.automationLanes.automationLaneLength (lane);

            const auto count = steps <= 0 ? percentTableSize
                                          : (int) std::clamp ((juce::int64) steps * storedIterations (state, lane),
                                                              (juce::int64) 1, (juce::int64) percentTableSize);

            rewriteLaneValues (node, count, seed, undoManager);
        }
    }

    if (reconnect)
        engine.connectValues();
}

void rewriteLaneValues (juce::ValueTree& node, int count, juce::int64 seed, juce::UndoManager* undoManager)
{
    if (! node.isValid())
        return;

    std::array<int, percentTableSize> values;
    fillPercentTable (seed, values.data());

    // Outside undo nothing records the single writes, so the list is rewritten out of the tree:
    // the state's listeners hear the lane leave and come back, not each of its hundreds of steps.
    DetachedNodes quietLane;

    if (undoManager == nullptr)
        quietLane.detach (node);

    node.removeAllChildren (undoManager);

    for (int i = 0; i < std::clamp (count, 1, percentTableSize); ++i)
        node.appendChild (juce::ValueTree (ids::step, { { ids::value, values[(size_t) i] } }), undoManager);
}

void writeAutomationLaneSteps (const LaneDefinitions& definitions, juce::ValueTree& state, int lane, int pass,
                               std::uint8_t step, int value, juce::UndoManager* undoManager)
{
    if (lane < 0 || lane >= LaneDefinitions::numLanes)
        return;

    auto& engine = definitions.getEngine();
    const juce::ScopedLock lock (engine.laneLock());

    auto node = getOrCreateDeviationLane (state, LaneDefinitions::names()[(size_t) lane], undoManager);

    if (! node.isValid())
        return;

    if (pass < 0)
        pass = std::max (0, engine.getPlayPosition (engine.getPatternSteps (true, nullptr)));

    auto index = (int) step;

    if (engine.getLaneSettings (lane) != nullptr && engine.getLaneState (lane) != nullptr)
    {
        // The pattern's own length, also for lanes on another part's clock: the editors draw
        // every lane over the pattern's steps.
        const EngineLaneReader reader (definitions);
        index = laneValueIndex (step, pass, engine.getPatternSteps (false, nullptr),
                                Utility::nearestInt (reader.laneParameter (lane, LaneDefinitions::iterations)),
                                Utility::nearestInt (reader.laneParameter (lane, LaneDefinitions::repeats)),
                                reader.activeQuarters (lane),
                                reader.laneParameter (lane, LaneDefinitions::rotation));
    }

    while (node.getNumChildren() <= index)
    {
        const auto atIndex = node.getNumChildren() == index;
        node.appendChild (juce::ValueTree (ids::step, { { ids::value, atIndex ? value : -1 } }), undoManager);
    }

    node.getChild (index).setProperty (ids::value, value, undoManager);
}
