#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** Holds nodes out of their parents for a bulk write and puts each back at its place when it
    goes, neither move through an undo manager. The writes in between still go through the
    undo manager they are given, so they make the same undo actions as in place, and undo and
    redo later replay those on the nodes in their places; but the listeners above (the engine's
    state listener, the framework's) hear each node leave and come back once, instead of every
    one of thousands of writes, each of which would walk up to the root.
    Nothing may look for a held node through its parent meanwhile: find what the write needs
    first. A node without a parent is left as it is. Message thread, or the thread that owns
    the tree. */
class DetachedNodes
{
public:
    DetachedNodes() = default;
    ~DetachedNodes();

    /** Takes the node out of its parent until this goes or restore is called. */
    void detach (const juce::ValueTree& node);

    /** Puts every held node back now. */
    void restore();

private:
    struct Place
    {
        juce::ValueTree node, parent;
        int index = 0;
    };

    std::vector<Place> places;

    JUCE_DECLARE_NON_COPYABLE (DetachedNodes)
};
