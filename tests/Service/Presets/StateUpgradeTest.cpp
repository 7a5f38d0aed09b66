/*
 * Checks how stored state trees are brought to the current layout. Fixture files hold a tree
 * before and after the upgrade, and one test runs each pair and then upgrades the result again to
 * show that a second run changes nothing. The other tests build small trees or tables in code and
 * pin single rules: the first step for a stored version, the lengths of deviation lanes and the
 * reading of an iterations value.
 */
#include "Service/Presets/StateUpgrade.h"

#include "Service/Patterns/LaneSubtrees.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;

    juce::File fixtureFolder()
    {
        return juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Service/Fixtures/StateUpgrade");
    }

    /** The tree inside <before> or <after> of a fixture file. */
    juce::ValueTree fixtureTree (const juce::File& file, const char* part)
    {
        const auto xml = juce::parseXML (file);

        // The order of the checks matters, as each one uses what the one before it proved. A
        // missing or malformed file, part or inner tree gives an invalid tree, which the caller
        // has to test for.
        if (xml == nullptr || xml->getChildByName (part) == nullptr || xml->getChildByName (part)->getFirstChildElement() == nullptr)
            return {};

        return juce::ValueTree::fromXml (*xml->getChildByName (part)->getFirstChildElement());
    }

    // A ValueTree is a handle on a shared node, so passing it by value copies no content: the
    // caller's tree is upgraded too. Pass createCopy() to keep the original.
    juce::ValueTree upgraded (juce::ValueTree tree)
    {
        upgradeStateTree (tree);
        return tree;
    }

    juce::ValueTree parameter (const juce::String& id, const juce::var& value)
    {
        return juce::ValueTree (ids::PARAM, { { ids::id, id }, { ids::value, value } });
    }

    /** A tree of layout 19 with melodicSteps melodic steps, "AUTOMAT3:ITERATIONS" = iterations and
        a one-step "deviation:automat3" under a melodic-following lane. */
    juce::ValueTree automationLaneTree (int melodicSteps, const juce::var& iterations)
    {
        juce::ValueTree tree (selkor::stateType, { { ids::schemaVersion, 19 } });
        tree.appendChild (parameter ("AUTOMAT3:ITERATIONS", iterations), nullptr);

        auto pattern = getOrCreateMelodicPattern (tree, false, nullptr);

        for (int i = 0; i < melodicSteps; ++i)
            pattern.appendChild (juce::ValueTree (ids::step), nullptr);

        getOrCreateAutomationLane (tree, "automat3", nullptr);
        getOrCreateAutomationDeviationLane (tree, "automat3", nullptr).appendChild (juce::ValueTree (ids::step), nullptr);
        return tree;
    }
}

TEST (StateUpgrade, EveryStoredVersionReachesItsFixture)
{
    const auto files = fixtureFolder().findChildFiles (juce::File::findFiles, false, "v*.xml");
    // The exact count catches a lost or misnamed fixture, which the loop alone would pass over.
    ASSERT_EQ (files.size(), 21);   // no version, 1 to 19 and one newer than this layout

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        const auto before = fixtureTree (file, "before");
        const auto after = fixtureTree (file, "after");
        // Two invalid trees count as equivalent, so without this check an unreadable fixture would
        // pass.
        ASSERT_TRUE (before.isValid() && after.isValid());

        const auto once = upgraded (before.createCopy());
        EXPECT_TRUE (once.isEquivalentTo (after)) << once.toXmlString() << "\nexpected\n" << after.toXmlString();
        // The copy keeps the first result unchanged; without it the second run would be compared
        // with itself.
        EXPECT_TRUE (upgraded (once.createCopy()).isEquivalentTo (once)) << "a second run changed the tree";
    }
}

TEST (StateUpgrade, FirstStepFollowsTheStoredVersion)
{
    struct Case { int version, firstStep; };

    // Several versions can share a first step: 1 and 3 start at 2, 12 and 14 at 10. Zero and
    // negative versions start at 1, and 40 starts where 19 does.
    for (auto c : { Case { -3, 1 }, Case { 0, 1 }, Case { 1, 2 }, Case { 3, 2 }, Case { 4, 3 }, Case { 7, 6 },
                    Case { 8, 7 }, Case { 9, 7 }, Case { 10, 8 }, Case { 12, 10 }, Case { 14, 10 }, Case { 15, 11 },
                    Case { 18, 14 }, Case { 19, 15 }, Case { 40, 15 } })
    {
        SCOPED_TRACE (c.version);
        EXPECT_EQ (firstUpgradeStep (c.version), c.firstStep);
    }
}

TEST (StateUpgrade, AutomationDeviationLaneTakesStepsTimesIterations)
{
    struct Case { int melodicSteps; juce::var iterations; int expectedSteps; };

    // Melodic steps times iterations: 16 * 2 = 32. "abc" is no number and counts as 4, giving 64;
    // " 3 " is read without its blanks, giving 48. With no melodic steps the lane still ends with
    // one step.
    for (const auto& c : { Case { 16, 2, 32 }, Case { 16, "abc", 64 }, Case { 16, " 3 ", 48 }, Case { 0, 2, 1 } })
    {
        SCOPED_TRACE (c.iterations.toString());
        auto tree = upgraded (automationLaneTree (c.melodicSteps, c.iterations));
        EXPECT_EQ (getAutomationDeviationLane (tree, "automat3").getNumChildren(), c.expectedSteps);
    }
}

TEST (StateUpgrade, LaneCountsStopAt2048AndRhythmStepsAt128)
{
    juce::ValueTree tree (selkor::stateType, { { ids::schemaVersion, 19 } });
    juce::ValueTree rhythm (ids::rhythm, { { ids::steps, 100000 } });
    juce::ValueTree voice (ids::voice, { { ids::index, 0 } });
    // 128 steps * 100 iterations would be 12800, so this lane meets the 2048 limit. The narrow one
    // stays below it with 128 * 2 = 256 and so shows the limit on the rhythm length by itself.
    juce::ValueTree wide ("deviation:trigger", { { ids::iterations, 100 } });
    juce::ValueTree narrow ("deviation:accent", { { ids::iterations, 2 } });
    voice.appendChild (wide, nullptr);
    voice.appendChild (narrow, nullptr);
    rhythm.appendChild (voice, nullptr);
    tree.appendChild (rhythm, nullptr);

    upgradeStateTree (tree);

    EXPECT_EQ (wide.getNumChildren(), 2048);
    EXPECT_EQ (narrow.getNumChildren(), 256);   // a stored length of 100000 counts as 128

    // A step without a value reads as 0 and fails the lower bound.
    for (const auto& step : wide)
        ASSERT_TRUE ((int) step[ids::value] >= 1 && (int) step[ids::value] <= 100);
}

TEST (StateUpgrade, AnInvalidTreeStaysInvalid)
{
    juce::ValueTree tree;
    upgradeStateTree (tree);
    EXPECT_FALSE (tree.isValid());
}

TEST (StateUpgrade, IterationsReadOnlyNumbersFrom1To16)
{
    struct Case { juce::var value; int iterations; };

    // Text must be a number as a whole, with sign, fraction and exponent allowed: ".5e1" is 5,
    // while "7a" and "1e" give the default 4. Fractions are rounded, 2.6 to 3. A number outside 1
    // to 16 is not clamped but also gives 4, as for "20", "-1e0" and false, which counts as 0.
    for (const auto& c : { Case { "+1.5e1", 15 }, Case { " 7 ", 7 }, Case { "7a", 4 }, Case { "", 4 }, Case { "1.2.3", 4 },
                           Case { "20", 4 }, Case { true, 1 }, Case { false, 4 }, Case { 2.6, 3 }, Case { (juce::int64) 9, 9 },
                           Case { "-1e0", 4 }, Case { ".5e1", 5 }, Case { "1e", 4 }, Case { "1e999", 4 }, Case { juce::var(), 4 } })
    {
        SCOPED_TRACE (c.value.toString());
        EXPECT_EQ (iterationsFromParameterValue (c.value), c.iterations);
    }
}
