#include "Service/Patterns/StepListCopies.h"
#include "Support/GoldenTree.h"

#include "Selkor.h"

#include <gtest/gtest.h>

namespace ids = selkor::ids;

namespace
{
    juce::ValueTree stepListBuiltByHand (const juce::Identifier& type, int count, const juce::ValueTree& step)
    {
        juce::ValueTree list (type);

        for (int i = 0; i < count; ++i)
            list.appendChild (step.createCopy(), nullptr);

        return list;
    }

    struct StepListCase
    {
        const char* name;
        juce::Identifier type;
        int count;
        juce::ValueTree step;
    };
}

// Forms that a loose comparison would take for one another (0, 0.0 and "0"; the same properties
// in another order; another count or type) each give their own list, also when asked for again
// after more forms than the thread keeps, and every list is a copy of its own.
TEST (StepListCopies, EachFormGivesItsOwnListAsAFreshCopy)
{
    const juce::ValueTree plainStep (ids::step, { { ids::trig, 0 }, { ids::accent, 0 } });
    const juce::ValueTree nestedStep (ids::step, { { ids::value, 3 } }, { juce::ValueTree ("inner", { { ids::value, 1 } }) });
    const std::vector<StepListCase> cases {
        { "plain steps", ids::pattern, 16, plainStep },
        { "the same at another count", ids::pattern, 17, plainStep },
        { "the same under another type", ids::rhythm, 16, plainStep },
        { "doubles", ids::pattern, 16, juce::ValueTree (ids::step, { { ids::trig, 0.0 }, { ids::accent, 0.0 } }) },
        { "texts", ids::pattern, 16, juce::ValueTree (ids::step, { { ids::trig, "0" }, { ids::accent, "0" } }) },
        { "booleans", ids::pattern, 16, juce::ValueTree (ids::step, { { ids::trig, false }, { ids::accent, false } }) },
        { "the other order", ids::pattern, 16, juce::ValueTree (ids::step, { { ids::accent, 0 }, { ids::trig, 0 } }) },
        { "bare steps", ids::pattern, 16, juce::ValueTree (ids::step) },
        { "another child type", ids::pattern, 16, juce::ValueTree (ids::voice, { { ids::trig, 0 }, { ids::accent, 0 } }) },
        { "steps with a child", ids::pattern, 3, nestedStep },
        { "no steps", ids::pattern, 0, plainStep },
        { "a negative count", ids::pattern, -4, plainStep },
    };

    for (int round = 0; round < 2; ++round)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + ", round " + juce::String (round));
            auto copy = copyOfStepList (c.type, c.count, c.step);
            const auto expected = selkor::test::canonicalTree (stepListBuiltByHand (c.type, c.count, c.step));
            EXPECT_EQ (selkor::test::canonicalTree (copy), expected);
            EXPECT_FALSE (copy.getParent().isValid());

            // A write into one copy reaches neither the next copy nor the step it was made of.
            if (copy.getNumChildren() > 0)
                copy.getChild (0).setProperty (ids::note, 60, nullptr);

            EXPECT_EQ (selkor::test::canonicalTree (copyOfStepList (c.type, c.count, c.step)), expected);
            EXPECT_FALSE (c.step.hasProperty (ids::note));
        }
    }
}
