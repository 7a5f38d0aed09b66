/*
 * Checks the registry in which each compiled unit records the engine layout it saw, to reveal
 * objects built against different headers. The first registered layout is the reference: later
 * ones are compared with it, and a difference raises the count and, unless silenced, logs three
 * lines. Local registries are used for the mismatch cases, so that the process-wide one stays at a
 * single layout for the last two tests.
 */
#include "Engine/Core/EngineLayoutRegistry.h"

#include <gtest/gtest.h>

namespace
{
    /** Collects what is written to the framework logger while it exists. */
    struct CapturingLogger final : juce::Logger
    {
        // The current logger is global and the destructor sets it to none, not to the previous
        // one, so only one of these should exist at a time.
        CapturingLogger() { juce::Logger::setCurrentLogger (this); }
        ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

        void logMessage (const juce::String& message) override { lines.add (message); }

        juce::StringArray lines;
    };
}

TEST (EngineLayoutRegistry, AMismatchIsReportedInThreeLinesAndCounted)
{
    selkor::EngineLayoutRegistry registry;
    CapturingLogger logger;

    registry.registerLayout ("a/Selkor.h", { 1000, 64, 512 });
    registry.registerLayout ("b/Selkor.h", { 1008, 64, 512 });

    ASSERT_EQ (logger.lines.size(), 3);
    EXPECT_EQ (logger.lines[0], "SELKOR LAYOUT MISMATCH - this binary contains two different SelkorEngine layouts, which "
                                "means some objects were compiled against a different version of Selkor. It will read "
                                "garbage through member offsets. Rebuild clean.");
    EXPECT_EQ (logger.lines[1], "  a/Selkor.h: size 1000, apvts +64, variants +512");
    EXPECT_EQ (logger.lines[2], "  b/Selkor.h: size 1008, apvts +64, variants +512");

    // This layout equals the first, so neither the lines nor the count move: the count stays at 2
    // after three registrations.
    registry.registerLayout ("c/Selkor.h", { 1000, 64, 512 });

    EXPECT_EQ (logger.lines.size(), 3);
    EXPECT_EQ (registry.getRegistrationCount(), 2);
    EXPECT_EQ (registry.getFirstLayout(), (selkor::EngineLayout { 1000, 64, 512 }));
}

TEST (EngineLayoutRegistry, SilencedMismatchesAreCountedButNotReported)
{
    selkor::EngineLayoutRegistry registry;
    CapturingLogger logger;

    registry.registerLayout (nullptr, { 1, 2, 3 });
    registry.setSilenced (true);
    // Only the last offset differs, by one, and that already counts as a mismatch.
    registry.registerLayout ("x", { 1, 2, 4 });

    EXPECT_TRUE (logger.lines.isEmpty());
    EXPECT_EQ (registry.getRegistrationCount(), 2);

    registry.setSilenced (false);
    // The report sets this layout against the first one, { 1, 2, 3 }, and not against the silenced
    // { 1, 2, 4 }. A null path is printed as a question mark.
    registry.registerLayout (nullptr, { 9, 2, 3 });
    ASSERT_EQ (logger.lines.size(), 3);
    EXPECT_EQ (logger.lines[1], "  ?: size 1, apvts +2, variants +3");
    EXPECT_EQ (logger.lines[2], "  ?: size 9, apvts +2, variants +3");
}

TEST (EngineLayoutRegistry, EveryUnitOfThisBinaryAgreesOnTheEngineLayout)
{
    const auto& registry = selkor::EngineLayoutRegistry::getInstance();
    const auto layout = registry.getFirstLayout();

    // A count of 1 means that no unit disagreed with the first, so comparing that one with sizeof
    // here covers them all.
    EXPECT_EQ (registry.getRegistrationCount(), 1);
    EXPECT_EQ (layout.engineSize, (std::int64_t) sizeof (SelkorEngine));
    EXPECT_GT (layout.parameterStateOffset, 0);
    EXPECT_GT (layout.variantManagerOffset, layout.parameterStateOffset);
}

TEST (EngineLayoutRegistry, TheProcessRegistryAnswersWithEveryUnitsLayout)
{
    // Every unit of this binary was compiled against one engine, so nothing mismatched.
    EXPECT_EQ (selkor::engineLayoutRegistrationCount(), 1);
    EXPECT_EQ (selkor::firstEngineLayout().engineSize, (std::int64_t) sizeof (SelkorEngine));
}
