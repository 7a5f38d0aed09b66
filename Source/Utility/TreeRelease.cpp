#include "Utility/TreeRelease.h"

#include <vector>

namespace Utility
{
void releaseTree (juce::ValueTree&& tree)
{
    auto root = std::move (tree);

    // The one holder here: anything more and the tree is someone else's too.
    if (! root.isValid() || root.getReferenceCount() != 1)
        return;

    releaseChildren (root);
}

void releaseChildren (juce::ValueTree& root)
{
    if (! root.isValid())
        return;

    // Each node on the stack is held by its parent (or is the root) and by the stack: a child
    // with a count of two (its parent and the handle taken of it) is held nowhere else. Nodes
    // with children are detached after them, from the last child back, so every node detached
    // holds only leaves and subtrees others hold: its leaves (millions of steps) go with it,
    // each met once by the detach and once by the teardown, never by a walk from further up,
    // and only the listeners of what others hold are told.
    struct Visit
    {
        juce::ValueTree node;
        int nextChild;
    };

    std::vector<Visit> stack;
    stack.push_back ({ root, root.getNumChildren() - 1 });

    while (! stack.empty())
    {
        auto& top = stack.back();

        if (top.nextChild < 0)
        {
            stack.pop_back();

            if (! stack.empty())
            {
                auto& parent = stack.back();
                parent.node.removeChild (parent.nextChild + 1, nullptr);
            }

            continue;
        }

        auto child = top.node.getChild (top.nextChild--);

        if (child.getReferenceCount() == 2 && child.getNumChildren() > 0)
        {
            const auto last = child.getNumChildren() - 1;
            stack.push_back ({ std::move (child), last });
        }
    }

    // What stays are leaves and subtrees held elsewhere.
    root.removeAllChildren (nullptr);
}
}
