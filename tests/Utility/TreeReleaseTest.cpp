/*
 * Checks what a release does to the nodes of a tree when the handle is the last one, when a node
 * is held elsewhere, when the root is shared and when the nesting is thousands of levels deep.
 * Most cases start from a seven-node tree whose nodes each have a marker object as a property. The
 * test keeps one reference to each marker in a vector, so a count above one means that a tree
 * still refers to it.
 */
#include "Utility/TreeRelease.h"

#include <gtest/gtest.h>

namespace
{
    /** A property value whose count of holders shows whether the node holding it still lives. */
    juce::DynamicObject::Ptr makeMarker()
    {
        return new juce::DynamicObject();
    }

    const juce::Identifier markerId ("marker");

    /** root > "a" (> "a1" > "a11", "a2"), "b" > "b1": every node carries a marker. */
    juce::ValueTree makeTree (std::vector<juce::DynamicObject::Ptr>& markers)
    {
        const auto node = [&markers] (const char* type)
        {
            markers.push_back (makeMarker());
            juce::ValueTree tree (type);
            // The var takes a reference of its own beside the one in the vector, so the marker's
            // count is 2 here and falls back to 1 when the node goes.
            tree.setProperty (markerId, juce::var (markers.back().get()), nullptr);
            return tree;
        };

        auto root = node ("root");
        auto a = node ("a");
        auto a1 = node ("a1");
        a1.appendChild (node ("a11"), nullptr);
        a.appendChild (a1, nullptr);
        a.appendChild (node ("a2"), nullptr);
        auto b = node ("b");
        b.appendChild (node ("b1"), nullptr);
        root.appendChild (a, nullptr);
        root.appendChild (b, nullptr);
        return root;
    }

    int numLiving (const std::vector<juce::DynamicObject::Ptr>& markers)
    {
        int living = 0;

        for (const auto& marker : markers)
            living += marker->getReferenceCount() > 1 ? 1 : 0;

        return living;
    }

    struct ParentChanges : juce::ValueTree::Listener
    {
        void valueTreeParentChanged (juce::ValueTree&) override   { ++count; }
        int count = 0;
    };
}

TEST (TreeRelease, ATreeHeldByTheHandleAloneIsFreedWhole)
{
    std::vector<juce::DynamicObject::Ptr> markers;
    auto tree = makeTree (markers);
    ASSERT_EQ (numLiving (markers), 7);

    Utility::releaseTree (std::move (tree));

    // The caller's handle has to end up empty as well, so it is read after the move.
    EXPECT_FALSE (tree.isValid());
    EXPECT_EQ (numLiving (markers), 0);
}

TEST (TreeRelease, ANodeHeldElsewhereKeepsItsSubtreeAndHearsItLeave)
{
    // The held node and its subtree live on, unchanged; the rest is gone, and the held node
    // has no parent any more. A leaf is freed with its parent, so a held one is checked too.
    struct Case { const char* parent; const char* child; int numLiving; };
    // Holding a1 keeps a1 and a11, hence 2; b1 and a2 have no children, hence 1.
    const Case cases[] { { "a", "a1", 2 }, { "b", "b1", 1 }, { "a", "a2", 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.child);
        std::vector<juce::DynamicObject::Ptr> markers;
        auto tree = makeTree (markers);
        auto held = tree.getChildWithName (c.parent).getChildWithName (c.child);
        const auto heldBefore = held.createCopy();
        ParentChanges listener;
        // The listener is declared after the held handle and so is destroyed first; it has to be
        // removed again before the loop body ends.
        held.addListener (&listener);

        Utility::releaseTree (std::move (tree));

        EXPECT_EQ (numLiving (markers), c.numLiving);
        EXPECT_TRUE (held.isEquivalentTo (heldBefore));
        EXPECT_FALSE (held.getParent().isValid());
        EXPECT_GT (listener.count, 0);
        held.removeListener (&listener);
    }
}

TEST (TreeRelease, ATreeHeldByAnotherHandleIsLeftAsItIs)
{
    std::vector<juce::DynamicObject::Ptr> markers;
    auto tree = makeTree (markers);
    // Copying a ValueTree copies the handle, not the node: both handles share one root, while
    // createCopy builds separate nodes to compare with.
    const auto other = tree;
    const auto before = tree.createCopy();

    Utility::releaseTree (std::move (tree));

    EXPECT_EQ (numLiving (markers), 7);
    EXPECT_TRUE (other.isEquivalentTo (before));
    EXPECT_EQ (other.getChildWithName ("a").getNumChildren(), 2);
}

TEST (TreeRelease, ADeepTreeIsFreedWhole)
{
    auto marker = makeMarker();
    juce::ValueTree root ("level");
    auto deepest = root;

    for (int level = 0; level < 3000; ++level)
    {
        juce::ValueTree child ("level");
        deepest.appendChild (child, nullptr);
        deepest = child;
    }

    // Only the deepest of the 3001 nodes has the marker, so a count of 1 shows that the release
    // got down to the bottom.
    deepest.setProperty (markerId, juce::var (marker.get()), nullptr);
    // Left in place, this handle would hold the deepest node, and its marker with it, past the
    // release.
    deepest = {};

    Utility::releaseTree (std::move (root));
    EXPECT_EQ (marker->getReferenceCount(), 1);
}
