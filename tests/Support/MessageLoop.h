#pragma once

#include <functional>

namespace selkor::test
{
    /** Runs the message loop until every message queued before the call has been handled
        (timers that fire meanwhile run too). Returns false on time-out. Message thread. */
    bool runMessageLoopUntilIdle (int timeoutMs = 5000);

    /** Runs the message loop until the condition holds. Returns false on time-out. */
    bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 5000);

    /** What a host thread that saves or restores in a loop does between its calls, as a real
        host saves now and then. Each such call holds the message thread through a message the
        framework's queue runs, and that queue runs every message already queued before it goes
        back to its loop: back to back, the next hold is always queued by then, and the loop (with
        a test's conditions checked in it) could wait for minutes. */
    void pauseBetweenHostCalls();
}
