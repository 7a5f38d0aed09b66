/*
 * Exercises deviation lanes: value trees of type "deviation:" plus a lane name, held under a
 * voice, whose step children carry one value each. The tests build voices and lanes with the
 * helpers below, size them through ensureVoiceDeviationLane or the resize functions, then read the
 * steps back. Expected values mostly come from percentTableOf for the lane's seed, because a
 * step's value is tied to the seed and the step's position. The last test goes through the
 * pattern-level getters and setter, with and without a lane present.
 */
#include "Service/Patterns/DeviationLanes.h"

#include "Service/Patterns/LaneDeviation.h"
#include "Service/Patterns/RhythmPattern.h"

#include "Support/PercentTables.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace ids = selkor::ids;

namespace
{
    juce::ValueTree makeVoice (int index)
    {
        return juce::ValueTree (ids::voice, { { ids::index, index } });
    }

    /** A lane node with a seed and count steps of the given value. */
    juce::ValueTree makeLane (const juce::String& name, juce::int64 seed, int count, int value)
    {
        juce::ValueTree lane ("deviation:" + name, { { ids::seed, seed } });

        for (int i = 0; i < count; ++i)
            lane.appendChild (juce::ValueTree (ids::step, { { ids::value, value } }), nullptr);

        return lane;
    }

    // Collects step values in child order and skips children of other types, so a test can plant a
    // marker among the steps without disturbing the comparison.
    std::vector<int> valuesOf (const juce::ValueTree& lane)
    {
        std::vector<int> values;

        for (const auto& step : lane)
            if (step.hasType (ids::step))
                values.push_back (step[ids::value]);

        return values;
    }
}

TEST (DeviationLanes, EnsuringALaneSizesItToStepsTimesIterations)
{
    struct Case { int steps; juce::var iterations; int count; };

    // The count is steps times iterations, with iterations held to 1..16 and the total to 2048. A
    // missing value counts as 4, so 16 steps give 64; 0 counts as 1 and gives 16; 40 counts as 16
    // and gives 256. 100000 x 4 stops at 2048.
    for (const auto& c : { Case { 16, {}, 64 }, Case { 16, 0, 16 }, Case { 16, 40, 256 }, Case { 128, 20, 2048 },
                           Case { 0, 4, 0 }, Case { 100000, 4, 2048 } })
    {
        SCOPED_TRACE (juce::String (c.steps) + " x " + c.iterations.toString());
        auto voice = makeVoice (0);

        // With a void value the voice has no lane and the call must create one. Otherwise a lane
        // holding just its iterations is there already, and the call must size it from that
        // property.
        if (! c.iterations.isVoid())
            voice.appendChild (juce::ValueTree ("deviation:accent", { { ids::iterations, c.iterations } }), nullptr);

        ensureVoiceDeviationLane (voice, "accent", c.steps, nullptr);

        const auto lane = voice.getChildWithName ("deviation:accent");
        ASSERT_TRUE (lane.isValid());
        EXPECT_EQ (lane.getNumChildren(), c.count);
    }
}

TEST (DeviationLanes, ANewLaneGetsASeedItsParametersAndValuesFromTheSeed)
{
    auto voice = makeVoice (0);
    ensureVoiceDeviationLane (voice, "trigger", 4, nullptr);

    const auto lane = voice.getChildWithName ("deviation:trigger");
    const juce::int64 seed = lane[ids::seed];
    // The range starts at 1 because a stored seed of 0 counts as no seed and gets replaced, as the
    // next test shows.
    EXPECT_GE (seed, 1);
    EXPECT_LE (seed, 1073741823);

    const std::vector<juce::String> expectedNames { "seed", "iteration", "iterations", "repeats", "impact",
                                                    "threshold", "pulses", "rotation", "baseline" };
    std::vector<juce::String> names;

    for (int i = 0; i < lane.getNumProperties(); ++i)
        names.push_back (lane.getPropertyName (i).toString());

    // Names are compared in stored order, so adding, dropping or reordering a lane property fails
    // here.
    EXPECT_EQ (names, expectedNames);
    EXPECT_EQ ((int) lane[ids::iteration], 0);
    EXPECT_EQ ((int) lane[ids::impact], 15);
    // 4 steps times the default 4 iterations make 16 values.
    EXPECT_EQ (valuesOf (lane), selkor::test::percentTableOf (seed, 16));
}

TEST (DeviationLanes, ASeedOfZeroIsReplacedAndItsValuesRedrawn)
{
    auto voice = makeVoice (0);
    // The lane already has its full 16 steps, so the new values can only come from redrawing
    // existing steps, not from appending.
    voice.appendChild (makeLane ("ratchet", 0, 16, 0), nullptr);
    ensureVoiceDeviationLane (voice, "ratchet", 4, nullptr);

    const auto lane = voice.getChildWithName ("deviation:ratchet");
    const juce::int64 seed = lane[ids::seed];
    EXPECT_NE (seed, 0);
    EXPECT_EQ (valuesOf (lane), selkor::test::percentTableOf (seed, 16));
}

TEST (DeviationLanes, AnExistingSeedKeepsItsValuesAndOnlyAddsMissingSteps)
{
    auto voice = makeVoice (0);
    voice.appendChild (makeLane ("humanize", 7, 8, 0), nullptr);

    juce::UndoManager undoManager;
    undoManager.beginNewTransaction();
    ensureVoiceDeviationLane (voice, "humanize", 4, &undoManager);

    const auto lane = voice.getChildWithName ("deviation:humanize");
    EXPECT_EQ ((juce::int64) lane[ids::seed], 7);

    // The eight zeros already present stay, and positions 8 to 15 take entries 8 to 15 of the
    // table for seed 7 rather than starting again at entry 0.
    auto expected = selkor::test::percentTableOf (7, 16);
    std::fill (expected.begin(), expected.begin() + 8, 0);
    EXPECT_EQ (valuesOf (lane), expected);

    // Only the missing properties went through the undo manager; the steps follow from the seed.
    EXPECT_EQ (undoManager.getNumActionsInCurrentTransaction(), 8);
    // A new lane has nine properties and this one brought its seed, hence eight actions. Undo
    // removes those eight and leaves the seed and all 16 steps.
    undoManager.undo();
    EXPECT_EQ (lane.getNumProperties(), 1);
    EXPECT_EQ (lane.getNumChildren(), 16);
}

TEST (DeviationLanes, ShorteningAndLengtheningRestoresTheSameValues)
{
    auto lane = makeLane ("accent", 12345, 0, 0);
    resizeDeviationSteps (lane, 64, nullptr);
    const auto full = valuesOf (lane);
    EXPECT_EQ (full, selkor::test::percentTableOf (12345, 64));

    // The marker sits between steps, so a resize that treated child positions as step positions
    // would drop it or keep the wrong number of steps.
    lane.addChild (juce::ValueTree ("marker"), 3, nullptr);
    resizeDeviationSteps (lane, 8, nullptr);
    EXPECT_EQ (valuesOf (lane), std::vector<int> (full.begin(), full.begin() + 8));
    EXPECT_TRUE (lane.getChildWithName ("marker").isValid());

    resizeDeviationSteps (lane, 64, nullptr);
    EXPECT_EQ (valuesOf (lane), full);

    // Requested sizes are held to 0..2048: 5000 ends at 2048 and -1 empties the lane.
    resizeDeviationSteps (lane, 5000, nullptr);
    EXPECT_EQ (valuesOf (lane).size(), 2048u);
    resizeDeviationSteps (lane, -1, nullptr);
    EXPECT_TRUE (valuesOf (lane).empty());

    // Nothing is asserted here; the call on an invalid tree just has to return.
    juce::ValueTree invalid;
    resizeDeviationSteps (invalid, 8, nullptr);
}

TEST (DeviationLanes, ResizingKeepsOtherChildrenAndFillsNewStepsAsTold)
{
    struct Case { const char* name; LaneStepFill fill; std::vector<int> grown; };

    const auto drawn = selkor::test::percentTableOf (99, 6);

    // Both cases shrink four steps of 5 to two and then grow to six. The two survivors keep 5, and
    // positions 2 to 5 show the fill: entries 2 to 5 of the table for seed 99, or the fixed 0.
    for (const auto& c : { Case { "drawn", LaneStepFill::drawnFrom (99), { 5, 5, drawn[2], drawn[3], drawn[4], drawn[5] } },
                           Case { "fixed", LaneStepFill::fixed (0), { 5, 5, 0, 0, 0, 0 } } })
    {
        SCOPED_TRACE (c.name);
        auto lane = makeLane ("bright", 7, 4, 5);
        lane.addChild (juce::ValueTree ("marker"), 1, nullptr);

        resizeLaneSteps (lane, 2, c.fill, nullptr);
        EXPECT_EQ (valuesOf (lane), std::vector<int> ({ 5, 5 }));
        // The children were step, marker, step, step, step; removing steps from the end leaves the
        // marker at index 1.
        EXPECT_EQ (lane.getChild (1).getType().toString(), "marker");

        // The new steps take their positions' entries, not those of the lane's own seed.
        resizeLaneSteps (lane, 6, c.fill, nullptr);
        EXPECT_EQ (valuesOf (lane), c.grown);
        EXPECT_EQ (lane.getNumChildren(), 7);

        resizeLaneSteps (lane, 5000, c.fill, nullptr);
        EXPECT_EQ (valuesOf (lane).size(), 2048u);
        // A negative size removes every step, so the one child left is the marker.
        resizeLaneSteps (lane, -1, c.fill, nullptr);
        EXPECT_EQ (lane.getNumChildren(), 1);
    }
}

TEST (DeviationLanes, ParametersReadTheirDefaultsWhenMissing)
{
    juce::ValueTree pattern (ids::rhythm);
    // The voice has index 3 but is the pattern's first child, so lookups must go by the index
    // property and not by child position.
    auto voice = makeVoice (3);
    pattern.appendChild (voice, nullptr);

    struct Case { const juce::Identifier& id; int value; };

    for (const auto& c : { Case { ids::iterations, 4 }, Case { ids::repeats, 1 }, Case { ids::impact, 15 },
                           Case { ids::threshold, 0 }, Case { ids::baseline, 0 }, Case { ids::seed, 0 } })
    {
        SCOPED_TRACE (c.id.toString());
        EXPECT_EQ (deviationParameterDefault (c.id), c.value);
        EXPECT_EQ (getVoiceDeviationParameter (pattern, 3, "accent", c.id), c.value);
    }

    EXPECT_EQ (getVoiceDeviationParameter (pattern, 3, "accent", juce::Identifier ("unknown")), 0);

    // Setting a parameter on a lane that doesn't exist does nothing; in particular it doesn't
    // create the lane.
    setVoiceDeviationParameter (pattern, 3, "accent", ids::impact, 3, nullptr);
    EXPECT_FALSE (getVoiceDeviationLane (pattern, 3, "accent").isValid());

    // A ValueTree refers to shared data, so the lane added through this handle also appears under
    // the pattern. It holds only a seed and three steps, which leaves repeats to read its default
    // of 1 below.
    voice.appendChild (makeLane ("accent", 9, 3, 50), nullptr);
    // 300 is read back unchanged: the setter applies no upper limit at this value.
    setVoiceDeviationParameter (pattern, 3, "accent", ids::impact, 300, nullptr);
    EXPECT_EQ (getVoiceDeviationParameter (pattern, 3, "accent", ids::impact), 300);
    EXPECT_EQ (getVoiceDeviationParameter (pattern, 3, "accent", ids::repeats), 1);

    // Three steps make positions 0 to 2 valid. Positions 3 and -1 give an invalid tree, and so
    // does "Accent", since lane names are case-sensitive.
    EXPECT_EQ ((int) getVoiceDeviationStep (pattern, 3, "accent", 2)[ids::value], 50);
    EXPECT_FALSE (getVoiceDeviationStep (pattern, 3, "accent", 3).isValid());
    EXPECT_FALSE (getVoiceDeviationStep (pattern, 3, "accent", -1).isValid());
    EXPECT_FALSE (getVoiceDeviationStep (pattern, 3, "Accent", 0).isValid());
}
