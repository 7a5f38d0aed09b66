/*
 * Checks how the host's pattern parameter, a slot number from 0 to 127, is matched with the slot
 * names kept in the state's variants node. The parameter is read from and written to a PARAM node,
 * and a slot that differs from "current" is stored as "future". Names run in banks of sixteen,
 * from A01 for slot 0 to H16 for slot 127.
 */
#include "Service/Presets/PatternSlotSync.h"

#include <gtest/gtest.h>

TEST (PatternSlotSync, ASlotOtherThanTheCurrentOneIsQueuedAsTheFuture)
{
    juce::ValueTree state ("Selkor");
    // Without a variants node there is nowhere to queue a slot, so the call reports false.
    EXPECT_FALSE (Service::syncVariantsWithPatternSlot (state, 3));

    juce::ValueTree variants ("variants");
    state.appendChild (variants, nullptr);

    // Slot 17 is one full bank of sixteen plus one, which gives the second name of bank B.
    EXPECT_TRUE (Service::syncVariantsWithPatternSlot (state, 17));
    EXPECT_EQ (variants["future"].toString(), "B02");

    // No "current" reads as A01, so slot 0 is no switch and clears the queued one.
    EXPECT_FALSE (Service::syncVariantsWithPatternSlot (state, 0));
    EXPECT_FALSE (variants.hasProperty ("future"));

    variants.setProperty ("current", "H16", nullptr);
    // 127 is the current H16 and 128 is past the last slot. Both return false, as the result tells
    // whether a future was queued.
    EXPECT_FALSE (Service::syncVariantsWithPatternSlot (state, 127));
    EXPECT_FALSE (Service::syncVariantsWithPatternSlot (state, 128));
    EXPECT_FALSE (variants.hasProperty ("future"));
}

TEST (PatternSlotSync, TheParameterNodeGivesTheSlot)
{
    juce::ValueTree state ("Selkor");
    EXPECT_EQ (Service::patternParameterIndex (state), -1);

    juce::ValueTree node ("PARAM");
    node.setProperty ("id", "PATTERN", nullptr);
    state.appendChild (node, nullptr);

    // Values outside 0 to 127 read as -1, the same answer as for a missing node.
    for (auto [value, slot] : { std::pair { 5.0, 5 }, { 127.0, 127 }, { 128.0, -1 }, { -1.0, -1 } })
    {
        node.setProperty ("value", value, nullptr);
        EXPECT_EQ (Service::patternParameterIndex (state), slot) << value;
    }

    state.appendChild (juce::ValueTree ("variants"), nullptr);
    node.setProperty ("value", 2, nullptr);
    EXPECT_TRUE (Service::syncFutureWithPatternParameter (state));
    EXPECT_EQ (state.getChildWithName ("variants")["future"].toString(), "A03");
}

TEST (PatternSlotSync, TheFutureFollowsThePatternParameterBeforeASave)
{
    struct Case { const char* name; bool hasVariants; int pattern; const char* current; const char* futureBefore; const char* futureAfter; };

    for (const auto& c : { Case { "another slot is written as the future", true, 17, "A01", "", "B02" },
                           Case { "agreeing slots remove the future", true, 0, "A01", "C03", "" },
                           Case { "a tree without variants is unchanged", false, 17, "", "", "" } })
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree state ("Selkor");
        Service::setPatternParameterInTree (state, c.pattern);

        if (c.hasVariants)
        {
            juce::ValueTree variants ("variants");
            variants.setProperty ("current", c.current, nullptr);

            // An empty string in the table means that the property is absent.
            if (juce::String (c.futureBefore).isNotEmpty())
                variants.setProperty ("future", c.futureBefore, nullptr);

            state.appendChild (variants, nullptr);
        }

        // A deep copy is needed, since a plain ValueTree copy would share the node and change
        // along with it.
        const auto before = state.createCopy();
        Service::syncFutureWithPatternParameter (state);

        EXPECT_EQ (state.getChildWithName ("variants")["future"].toString(), c.futureAfter);

        if (! c.hasVariants)
            EXPECT_TRUE (state.isEquivalentTo (before));
    }
}

TEST (PatternSlotSync, WritingThePatternParameterCreatesItsNodeAndRefusesOtherSlots)
{
    juce::ValueTree state ("Selkor");

    for (const auto slot : { 128, -1 })
        Service::setPatternParameterInTree (state, slot);

    // A refused slot must not leave an empty node behind.
    EXPECT_EQ (state.getNumChildren(), 0);

    Service::setPatternParameterInTree (state, 40);
    Service::setPatternParameterInTree (state, 127);

    // The second write reuses the node that the first one made.
    ASSERT_EQ (state.getNumChildren(), 1);
    EXPECT_EQ (Service::patternParameterIndex (state), 127);
}
