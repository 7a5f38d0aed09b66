#pragma once

#include <functional>

namespace selkor::test
{
    /** Runs the message loop until every message queued before the call has been handled
        (timers that fire meanwhile run too). Returns false on time-out. Message thread. */
    bool runMessageLoopUntilIdle (int timeoutMs = 5000);

    /** Runs the message loop until the condition holds. Returns false on time-out. */
    bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 5000);
}
