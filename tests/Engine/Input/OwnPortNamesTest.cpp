/*
 * Checks selkor::isSelkorInstanceName against a table of names: the accepted spellings must match
 * exactly, down to case and spaces.
 */
#include "Engine/Input/OwnPortNames.h"

#include <gtest/gtest.h>

TEST (OwnPortNames, RecognisesExactlyTheProgramsOwnNames)
{
    struct Case { const char* name; bool own; };

    // The numbers lie on both sides of the limits: 1 and 16 pass, 0 and 17 fail, and 01 fails for
    // its leading zero.
    const Case cases[] {
        { "Selkor", true }, { "Selkor Kestrin", true }, { "Selkor Kestrin (plugin face)", true },
        { "Selkor 1", true }, { "Selkor 9", true }, { "Selkor 10", true }, { "Selkor 16", true },
        { "Selkor 0", false }, { "Selkor 17", false }, { "Selkor 01", false }, { "selkor 3", false },
        { "Selkor 3a", false }, { "Selkor ", false }, { "Selkor +3", false }, { "Selkor -1", false },
        { "Selkor 100", false }, { "Selkor  3", false }, { "Selkor 3 ", false }, { "", false },
        { "Selkor Kestrin ", false }, { "My Selkor 3", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (selkor::isSelkorInstanceName (c.name), c.own);
    }
}
