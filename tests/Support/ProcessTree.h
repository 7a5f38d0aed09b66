#pragma once

#include <functional>
#include <vector>

namespace selkor::test
{
    /** What /proc says of processes, for tests that start programs and must leave none behind. */
    struct ProcessTree
    {
        /** The direct children of a process, in any state (an unreaped child is a zombie and
            still counts). */
        static std::vector<int> childrenOf (int processId);

        /** Its children, their children and so on, while they are still its descendants. */
        static std::vector<int> descendantsOf (int processId);

        /** The process exists and has not ended (a zombie has ended). */
        static bool isRunning (int processId);

        /** The process is stopped by a signal (state T). */
        static bool isStopped (int processId);

        /** The children of this process that are not among those listed before. */
        static std::vector<int> newChildrenOfThisProcess (const std::vector<int>& before);

        /** The children of this process that run that program (matched by file name). */
        static std::vector<int> childrenRunning (const char* programName);
    };
}
