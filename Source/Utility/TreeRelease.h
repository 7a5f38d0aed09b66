#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace Utility
{
    /** Lets go of a tree as dropping the handle would, but sooner for a large one: the framework
        frees a node by detaching its children one by one, each with a walk over its whole
        subtree, so a deep tree of millions of nodes takes seconds to free. Here the nodes that
        nothing but their parent holds are detached deepest first, which no one can see, and
        the leaves go with their parent, whose teardown has nothing below them to walk; a node
        held anywhere else (a handle, a listener) stays attached, with its subtree, and goes the
        framework's way, when its last holder lets go. The handle given is the one dropped;
        nothing happens while another handle holds the root. Message thread, or whichever
        thread owns the tree. */
    void releaseTree (juce::ValueTree&& tree);

    /** Lets go of every child of node the same way, whoever else holds node; node stays, empty
        of children. Message thread, or whichever thread owns the tree. */
    void releaseChildren (juce::ValueTree& node);
}
