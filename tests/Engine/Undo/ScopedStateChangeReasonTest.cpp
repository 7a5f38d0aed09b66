/*
 * Checks the scope object that tells the engine why its state is changing. The outermost scope
 * sets the source and detail until it closes, and a nested scope leaves both alone. Whether a
 * scope raises the bulk change count depends on its own source.
 */
#include "Engine/Undo/ScopedStateChangeReason.h"
#include "Support/EngineFixture.h"

#include <thread>

using namespace selkor::test;

using ScopedStateChangeReasonTest = EngineFixture;

TEST_F (ScopedStateChangeReasonTest, TheOuterReasonHoldsAndVisibleReasonsAreCounted)
{
    const auto before = engine.bulkChangeCount();

    {
        ScopedStateChangeReason outer (engine, "undo", "rhythm-edit");

        {
            ScopedStateChangeReason inner (engine, "paste", "preset");
            EXPECT_EQ (engine.changeSource(), "undo");
            EXPECT_EQ (engine.changeDetail(), "rhythm-edit");
        }

        EXPECT_EQ (engine.changeSource(), "undo") << "an inner scope leaves the outer reason";
        // Built while "undo" is still in force, so the count of 2 shows that each scope is judged
        // by its own name.
        ScopedStateChangeReason quiet (engine, "randomise", "x");
    }

    EXPECT_TRUE (engine.changeSource().isEmpty());
    EXPECT_TRUE (engine.changeDetail().isEmpty());
    EXPECT_EQ (engine.bulkChangeCount(), before + 2) << "undo and paste count, randomise does not";

    {
        ScopedStateChangeReason own (engine, "randomise", "x");
        EXPECT_EQ (engine.changeSource(), "randomise");
    }
}

TEST_F (ScopedStateChangeReasonTest, OffTheMessageThreadItDoesNothing)
{
    // join() ends the scope's whole life before the checks read the engine.
    std::thread other ([this] { ScopedStateChangeReason reason (engine, "host", "setStateInformation"); });
    other.join();

    EXPECT_TRUE (engine.changeSource().isEmpty());
    EXPECT_EQ (engine.bulkChangeCount(), 0);
}
