/*
 * Binds cached values of three number types to one tree node and checks what they read from it,
 * what a missing property gives and that an assignment reaches the node.
 */
#include "AtomicWrapper.h"

#include <juce_data_structures/juce_data_structures.h>

#include <gtest/gtest.h>

TEST (AtomicWrapper, CachedValuesReadEveryNumberKindFromTheTree)
{
    juce::ValueTree node ("lane");
    // Needs more than the 53 bits a double holds exactly, so a detour through one would show.
    node.setProperty ("seed", (juce::int64) 0x7FFFFFFF12345678, nullptr);
    node.setProperty ("value", 42, nullptr);
    node.setProperty ("level", 0.25, nullptr);

    juce::CachedValue<AtomicWrapper<std::int64_t>> seed (node, "seed", nullptr, -1);
    juce::CachedValue<AtomicWrapper<std::int32_t>> value (node, "value", nullptr, -1);
    juce::CachedValue<AtomicWrapper<float>> level (node, "level", nullptr, -1.0f);
    juce::CachedValue<AtomicWrapper<std::int32_t>> missing (node, "missing", nullptr, 7);

    EXPECT_EQ (seed.get().get(), (std::int64_t) 0x7FFFFFFF12345678);
    EXPECT_EQ (value.get().get(), 42);
    EXPECT_EQ (level.get().get(), 0.25f);
    EXPECT_EQ (missing.get().get(), 7);

    seed = (std::int64_t) -5;
    EXPECT_EQ ((juce::int64) node["seed"], -5);
}
