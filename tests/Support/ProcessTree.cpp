/*
 * Answers questions about running processes from Linux's /proc. The child and descendant lists
 * filter a scan of the numeric folders by parent id, while isRunning and isStopped read the status
 * of one process. Nothing is cached, so each answer holds only for the moment it was read.
 */
#include "Support/ProcessTree.h"

#include <juce_core/juce_core.h>

#include <algorithm>

#include <unistd.h>

namespace selkor::test
{
namespace
{
    struct ProcessStatus
    {
        int processId = 0;
        int parentId = 0;
        char state = 0;
    };

    /** /proc/<id>/stat: "id (name) state parent ...", the name may hold spaces and parentheses. */
    bool readProcessStatus (int processId, ProcessStatus& status)
    {
        const auto text = juce::File ("/proc/" + juce::String (processId) + "/stat").loadFileAsString();
        // Cutting at the last parenthesis keeps a name from shifting the fields: "12 (a) b) S 7"
        // leaves "S 7", so field 0 is the state and field 1 the parent.
        const auto afterName = text.fromLastOccurrenceOf (")", false, false).trim();

        // A process that ends between the listing and this read gives no text; it counts as not
        // there.
        if (afterName.isEmpty())
            return false;

        const auto fields = juce::StringArray::fromTokens (afterName, " ", {});

        if (fields.size() < 2)
            return false;

        status = { processId, fields[1].getIntValue(), fields[0][0] != 0 ? (char) fields[0][0] : '?' };
        return true;
    }

    std::vector<ProcessStatus> allProcesses()
    {
        std::vector<ProcessStatus> all;

        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto name = entry.getFile().getFileName();
            ProcessStatus status;

            // /proc also holds folders that are no processes, such as "sys"; only names made of
            // digits are ids.
            if (name.containsOnly ("0123456789") && readProcessStatus (name.getIntValue(), status))
                all.push_back (status);
        }

        return all;
    }
}

std::vector<int> ProcessTree::childrenOf (int processId)
{
    std::vector<int> children;

    for (const auto& status : allProcesses())
        if (status.parentId == processId)
            children.push_back (status.processId);

    return children;
}

std::vector<int> ProcessTree::descendantsOf (int processId)
{
    // One scan serves the whole walk, so every level is matched against the same list.
    const auto all = allProcesses();
    std::vector<int> found { processId };

    // found grows while it is walked, level by level, hence the index: push_back may invalidate
    // iterators. If 5 started 8 and 8 started 9, it goes from {5} to {5, 8} to {5, 8, 9}.
    for (size_t i = 0; i < found.size(); ++i)
        for (const auto& status : all)
            if (status.parentId == found[i])
                found.push_back (status.processId);

    // The starting process only seeded the walk and is not its own descendant.
    found.erase (found.begin());
    return found;
}

bool ProcessTree::isRunning (int processId)
{
    ProcessStatus status;
    // A zombie keeps its /proc entry until its parent reaps it, so a readable status alone does
    // not prove that it runs.
    return readProcessStatus (processId, status) && status.state != 'Z' && status.state != 'X';
}

bool ProcessTree::isStopped (int processId)
{
    ProcessStatus status;
    return readProcessStatus (processId, status) && status.state == 'T';
}

std::vector<int> ProcessTree::newChildrenOfThisProcess (const std::vector<int>& before)
{
    auto now = childrenOf ((int) ::getpid());
    now.erase (std::remove_if (now.begin(), now.end(),
                               [&] (int id) { return std::find (before.begin(), before.end(), id) != before.end(); }),
               now.end());
    return now;
}

std::vector<int> ProcessTree::childrenRunning (const char* programName)
{
    std::vector<int> found;

    for (const auto child : childrenOf ((int) ::getpid()))
    {
        // The link names the file really executed: a script is found under its interpreter's name,
        // and a program started through a symlink under the target's.
        const auto executable = juce::File ("/proc/" + juce::String (child) + "/exe").getLinkedTarget();

        if (executable.getFileName() == programName && isRunning (child))
            found.push_back (child);
    }

    return found;
}
}
