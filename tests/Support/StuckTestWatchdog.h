#pragma once

#include <gtest/gtest.h>

namespace selkor::test
{
    /** Ends the run when one test has run far longer than any test should, saying which test it
        was and (where gdb is installed) where every thread stood. A hung test otherwise holds a
        CI run until the machine's own limit ends it, with nothing in the log but the last
        summary. The limit is SELKOR_TEST_TIME_LIMIT seconds (600 unless set; 0 turns it off). */
    void watchForStuckTests (testing::TestEventListeners& listeners);
}
