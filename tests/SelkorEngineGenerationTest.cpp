/*
 * Checks how text becomes a seed and how the engine writes automation lanes into the state tree.
 * The lane tests start from the tree of the fixture, call one writer and read the steps back as
 * text. They cover writing past the end, filling from the melodic steps and random values that
 * repeat with a seed.
 */
#include "SelkorEngine.h"
#include "Service/LaneSubtrees.h"
#include "Support/EngineStateFixture.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;

namespace
{
    class SelkorEngineLaneWriters : public selkor::test::EngineStateFixture
    {
    protected:
        // Values are compared as text because an empty step and a step at zero differ only there:
        // "" against "0.00".
        juce::StringArray valuesOf (const juce::String& lane) const
        {
            juce::StringArray values;

            for (const auto& step : getAutomationLane (root, lane))
                values.add (step[ids::value].toString());

            return values;
        }
    };
}

TEST (SeedFromString, IgnoresCaseAndNeverGivesTheReservedSeeds)
{
    EXPECT_EQ (seedFromString ("AUTOMAT3"), seedFromString ("automat3"));
    EXPECT_NE (seedFromString ("automat3"), seedFromString ("automat4"));

    // The empty text must also avoid 0 and -1.
    for (const auto* text : { "", "a", "automat1", "octave" })
    {
        EXPECT_NE (seedFromString (text), 0);
        EXPECT_NE (seedFromString (text), -1);
    }
}

TEST_F (SelkorEngineLaneWriters, WritingAStepAppendsEmptyStepsUpToIt)
{
    // The value -1024 leaves the step itself empty, so index 3 on an empty lane gives four empty
    // steps.
    engine.writeLaneStepValue (root, "automat1", 3, -1024.0f, nullptr);
    EXPECT_EQ (valuesOf ("automat1"), juce::StringArray ({ "", "", "", "" }));

    // Index 5 appends steps 4 and 5 and fills the last; index 0 already exists and is written in
    // place. Values are stored with two decimals.
    engine.writeLaneStepValue (root, "automat1", 5, 12.5f, nullptr);
    engine.writeLaneStepValue (root, "automat1", 0, 37.5f, nullptr);
    EXPECT_EQ (valuesOf ("automat1"), juce::StringArray ({ "37.50", "", "", "", "", "12.50" }));

    // The appended steps are bound at once.
    const auto& record = *engine.getAutomationLane (firstAutomationLane);
    EXPECT_FLOAT_EQ (record.stepValues[5].get().get(), 12.5f);
    EXPECT_FLOAT_EQ (record.stepValues[0].get().get(), 37.5f);
}

TEST_F (SelkorEngineLaneWriters, FillingALaneReplacesItsSteps)
{
    engine.createAutomationLaneSteps (root, "automat2", nullptr);
    EXPECT_FALSE (getAutomationLane (root, "automat2").isValid());   // no melodic steps yet

    auto pattern = getOrCreateMelodicPattern (root, false, nullptr);

    for (int i = 0; i < 3; ++i)
        pattern.appendChild (juce::ValueTree (ids::step), nullptr);

    // The same call now finds three melodic steps and makes one lane step at zero for each.
    engine.createAutomationLaneSteps (root, "automat2", nullptr);
    EXPECT_EQ (valuesOf ("automat2"), juce::StringArray ({ "0.00", "0.00", "0.00" }));

    // A seed makes the random values repeat; the count is the generator's step count.
    engine.steps = 5;
    engine.randomiseLaneSteps (root, "automat2", nullptr, false, 42);
    const auto first = valuesOf ("automat2");
    engine.randomiseLaneSteps (root, "automat2", nullptr, false, 42);

    EXPECT_EQ (first.size(), 5);
    EXPECT_EQ (valuesOf ("automat2"), first);

    for (const auto& value : first)
        EXPECT_TRUE (value.getFloatValue() >= 0.0f && value.getFloatValue() < 100.0f) << value;
}
