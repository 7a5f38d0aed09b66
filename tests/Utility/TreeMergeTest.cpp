/*
 * Checks that merging a list of wanted children into a live tree makes it read as wanted while the
 * nodes that can stay do stay, and that undo brings back the old text and nodes. A test builds a
 * live and a wanted tree with the same builder, changes one or both, merges and compares twice:
 * typed text for the contents, and ValueTree equality for identity, as two ValueTrees are equal
 * only when they refer to one node. The later tests steer the merge through MergeSources: places
 * known to be the same, nodes to copy, replacements and parallel jobs.
 */
#include "Utility/ParallelJobs.h"
#include "Utility/TreeMerge.h"
#include "Utility/TreeRelease.h"
#include "Support/TypedTreeText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{
    // The var keeps its own kind, so 1, "1" and 1.0 give steps that differ in kind alone.
    juce::ValueTree mergeTestStep (const juce::var& value)
    {
        return juce::ValueTree ("step", { { "value", value } });
    }

    /** A pattern of two lanes of three steps and a parameter node. */
    juce::ValueTree mergeTestState (const juce::var& changedStep)
    {
        // Each call makes new nodes, so two states built from the same argument read alike and yet
        // share no node. That is what lets a test tell a kept node from an equal one that came in.
        juce::ValueTree state ("state");
        juce::ValueTree first ("lane", { { "name", "first" } });
        juce::ValueTree second ("lane", { { "name", "second" } });

        for (int i = 0; i < 3; ++i)
        {
            first.appendChild (mergeTestStep (i), nullptr);
            // Only the middle step of the second lane takes the argument: with 7 the lane holds 0,
            // 7, 2, and with 1 it holds 0, 1, 2 as the first lane does.
            second.appendChild (mergeTestStep (i == 1 ? changedStep : juce::var (i)), nullptr);
        }

        state.appendChild (first, nullptr);
        state.appendChild (second, nullptr);
        state.appendChild (juce::ValueTree ("PARAM", { { "id", "A" }, { "value", 1.5 } }), nullptr);
        return state;
    }

    // The list holds handles, not copies. The children stay in their parent until a merge takes
    // them out, and a merge that does so cannot disturb a loop over the parent, because the list
    // was made beforehand.
    std::vector<juce::ValueTree> mergeTestChildren (const juce::ValueTree& node)
    {
        std::vector<juce::ValueTree> children;

        for (const auto& child : node)
            children.push_back (child);

        return children;
    }
}

TEST (TreeMerge, PropertiesMatchOnlyInOrderAndKind)
{
    struct Case { juce::ValueTree other; bool same; const char* why; };
    // Each case below departs from this node in one respect, so a failure points at the one check
    // that let it through. An integer 1 must not match "1", 1.0, a 64-bit 1 or true, though a
    // loose comparison may call them equal.
    const juce::ValueTree node ("n", { { "a", 1 }, { "b", "x" } });

    for (const auto& c : { Case { juce::ValueTree ("n", { { "a", 1 }, { "b", "x" } }), true, "equal" },
                           Case { juce::ValueTree ("m", { { "a", 1 }, { "b", "x" } }), false, "type" },
                           Case { juce::ValueTree ("n", { { "b", "x" }, { "a", 1 } }), false, "order" },
                           Case { juce::ValueTree ("n", { { "a", "1" }, { "b", "x" } }), false, "text for integer" },
                           Case { juce::ValueTree ("n", { { "a", 1.0 }, { "b", "x" } }), false, "double for integer" },
                           Case { juce::ValueTree ("n", { { "a", (juce::int64) 1 }, { "b", "x" } }), false, "int64 for integer" },
                           Case { juce::ValueTree ("n", { { "a", true }, { "b", "x" } }), false, "bool for integer" },
                           Case { juce::ValueTree ("n", { { "a", 1 } }), false, "missing property" },
                           Case { juce::ValueTree ("n", { { "a", 1 }, { "b", "X" } }), false, "letter case" } })
    {
        SCOPED_TRACE (c.why);
        EXPECT_EQ (Utility::hasSameTypeAndProperties (node, c.other), c.same);
    }

    // Blocks of bytes, empty ones too (whose data is a null pointer).
    const auto bytes = [] (std::initializer_list<char> values)
    {
        juce::MemoryBlock block;
        // Bytes are appended one at a time, so an empty list appends nothing and the block stays
        // without data.
        for (auto v : values)
            block.append (&v, 1);
        return juce::ValueTree ("n", { { "a", juce::var (block) } });
    };
    EXPECT_TRUE (Utility::hasSameTypeAndProperties (bytes ({}), bytes ({})));
    // No bytes against a single zero byte: the sizes have to be compared as well as the contents.
    EXPECT_FALSE (Utility::hasSameTypeAndProperties (bytes ({}), bytes ({ 0 })));
    EXPECT_TRUE (Utility::hasSameTypeAndProperties (bytes ({ 1, 2, 3 }), bytes ({ 1, 2, 3 })));
    EXPECT_FALSE (Utility::hasSameTypeAndProperties (bytes ({ 1, 2, 3 }), bytes ({ 1, 2, 4 })));

    // The kind counts inside an array too: a list that begins with 1 differs from one that begins
    // with "1".
    const juce::ValueTree list ("n", { { "a", juce::Array<juce::var> { 1, "x" } } });
    EXPECT_TRUE (Utility::hasSameTypeAndProperties (list, list.createCopy()));
    EXPECT_FALSE (Utility::hasSameTypeAndProperties (list, juce::ValueTree ("n", { { "a", juce::Array<juce::var> { "1", "x" } } })));
}

TEST (TreeMerge, WritesOnlyWhatDiffersAndUndoRestoresTheTree)
{
    // A value of the same plain kind is written into the step kept; any other kind, and a double
    // the framework's loose comparison calls equal, brings the wanted step itself.
    struct Case { juce::var liveValue; juce::var changed; bool stepKept; const char* why; };

    // The first value goes into the live tree and the second into the incoming one. For 1 and "1",
    // and for 2.0e-300 and 1.0e-300, a write would be skipped as no change and the old value would
    // remain, so the step has to be exchanged. 1 and 1.5 differ by any comparison, but the kind
    // changes, so that step is exchanged as well.
    for (const auto& c : { Case { 1, 7, true, "another integer" },
                           Case { 1, "1", false, "a text the loose comparison calls equal" },
                           Case { 1, 1.5, false, "a double for an integer" },
                           Case { 1.5, 2.5, true, "another double" },
                           Case { 2.0e-300, 1.0e-300, false, "a double the loose comparison calls equal" } })
    {
        SCOPED_TRACE (c.why);
        auto live = mergeTestState (c.liveValue);

        const auto before = selkor::test::typedTreeText (live);
        const auto keptLane = live.getChild (0);
        const auto keptParameter = live.getChild (2);
        // The one place where the two trees differ. The first lane and the parameter read alike in
        // both, so their nodes must come through the merge untouched.
        const auto liveStep = live.getChild (1).getChild (1);
        auto incoming = mergeTestState (c.changed);
        // Read before the merge: with adopt on, a differing step is moved out of the incoming
        // tree, whose text would then be one step short.
        const auto expected = selkor::test::typedTreeText (incoming);
        const auto incomingStep = incoming.getChild (1).getChild (1);

        juce::UndoManager undo;
        // Opens the transaction that collects all the writes of the merge, so that the single
        // undo() below takes back the whole of it.
        undo.beginNewTransaction();
        Utility::mergeChildren (live, mergeTestChildren (incoming), &undo, true);

        EXPECT_EQ (selkor::test::typedTreeText (live), expected);
        EXPECT_EQ (live.getChild (0), keptLane) << "an equal subtree stays";
        EXPECT_EQ (live.getChild (2), keptParameter);

        if (c.stepKept)
        {
            EXPECT_EQ (live.getChild (1).getChild (1), liveStep) << "the step stays, its value written";
            EXPECT_EQ (incoming.getChild (1).getNumChildren(), 3) << "and the incoming tree keeps its own";
        }
        else
        {
            EXPECT_EQ (live.getChild (1).getChild (1), incomingStep) << "the differing step is adopted";
            EXPECT_EQ (incoming.getChild (1).getNumChildren(), 2) << "and taken out of the incoming tree";
        }

        undo.undo();
        EXPECT_EQ (selkor::test::typedTreeText (live), before);
        // Equal text is not enough here. The step that was exchanged has to come back as the same
        // node, so that a handle taken before the merge refers to the tree again.
        EXPECT_EQ (live.getChild (1).getChild (1), liveStep);

        undo.redo();
        EXPECT_EQ (selkor::test::typedTreeText (live), expected);
    }

    // A lane whose properties writes can bring keeps its steps; one whose order they cannot
    // bring is replaced.
    struct LaneCase { const char* why; std::function<void (juce::ValueTree&)> changeLive, changeIncoming; bool kept; };

    // setProperty adds a name the lane lacks after those it has, and leaves a name it has in its
    // place. The order of these calls is therefore the order of the names, which the cases below
    // depend on.
    const auto setCounter = [] (juce::ValueTree& lane) { lane.setProperty ("iteration", 0, nullptr); };
    const auto setSeed = [] (juce::ValueTree& lane) { lane.setProperty ("seed", 5, nullptr); };
    const auto nothing = [] (juce::ValueTree&) {};

    // In the fourth case the live lane holds name, seed and the wanted one name, iteration, seed.
    // Writing the counter would put it last, as name, seed, iteration, so the lane must be
    // replaced. In the second case the counter belongs last anyway and a write is enough; in the
    // third, removing it is. The last case sets name, iteration, seed against seed, iteration,
    // name, which no write in place can turn round.
    for (const auto& c : { LaneCase { "its own value moved", nothing, [] (juce::ValueTree& lane) { lane.setProperty ("name", "moved", nullptr); }, true },
                           LaneCase { "a counter it lacks, last", nothing, setCounter, true },
                           LaneCase { "a counter it has that the wanted one lacks", setCounter, nothing, true },
                           LaneCase { "a counter it lacks, before another", setSeed,
                                      [] (juce::ValueTree& lane) { lane.setProperty ("iteration", 0, nullptr); lane.setProperty ("seed", 5, nullptr); }, false },
                           LaneCase { "two names in another order",
                                      [] (juce::ValueTree& lane) { lane.setProperty ("iteration", 0, nullptr); lane.setProperty ("seed", 5, nullptr); },
                                      [] (juce::ValueTree& lane) { lane.removeProperty ("name", nullptr); lane.setProperty ("seed", 5, nullptr);
                                                                   lane.setProperty ("iteration", 0, nullptr); lane.setProperty ("name", "second", nullptr); },
                                      false } })
    {
        SCOPED_TRACE (c.why);
        auto live = mergeTestState (1);
        auto lane = live.getChild (1);
        c.changeLive (lane);
        // Taken after the live lane was changed and before the merge. A kept lane must still hold
        // this very step; a replaced lane brings copies of the incoming steps, so the same place
        // then holds another node.
        const auto step = lane.getChild (0);
        const auto before = selkor::test::typedTreeText (live);
        auto incoming = mergeTestState (1);
        auto incomingLane = incoming.getChild (1);
        c.changeIncoming (incomingLane);

        juce::UndoManager undo;
        undo.beginNewTransaction();
        Utility::mergeChildren (live, mergeTestChildren (incoming), &undo, false);

        // The incoming tree can be read after the merge here: adopt is off, so no node has left
        // it.
        EXPECT_EQ (selkor::test::typedTreeText (live), selkor::test::typedTreeText (incoming));
        EXPECT_EQ (live.getChild (1) == lane, c.kept);
        EXPECT_EQ (live.getChild (1).getChild (0) == step, c.kept);

        undo.undo();
        EXPECT_EQ (selkor::test::typedTreeText (live), before);
    }
}

// The merge tells its caller which places it left as they were, nothing written at or below
// them: what was known to read alike before the merge still does there.
TEST (TreeMerge, ReportsThePlacesLeftAsTheyWere)
{
    struct Case
    {
        const char* why;
        std::function<void (juce::ValueTree&)> changeIncoming;
        // One flag for each wanted child, in order. An empty list claims nothing, and the merge
        // then compares every place itself.
        std::vector<bool> knownSame;
        // The report expected, one flag for each wanted child: three here, and four in the case
        // where a child is added.
        std::vector<bool> leftAsItWas;
    };

    // A change at any depth clears the flag of the top place above it and no other: a 9 written
    // two levels down in the second lane gives true, false, true. A different number of children
    // clears all of them, even for the three that read alike, so the last case expects four times
    // false.
    const std::vector<Case> cases {
        { "all equal", [] (juce::ValueTree&) {}, {}, { true, true, true } },
        { "a step deep in the second lane", [] (juce::ValueTree& in) { in.getChild (1).getChild (1).setProperty ("value", 9, nullptr); },
          {}, { true, false, true } },
        { "the parameter replaced", [] (juce::ValueTree& in) { in.getChild (2).setProperty ("value", 2.5, nullptr); },
          {}, { true, true, false } },
        { "a step more in the first lane", [] (juce::ValueTree& in) { in.getChild (0).appendChild (mergeTestStep (3), nullptr); },
          {}, { false, true, true } },
        { "a differing lane known to read alike", [] (juce::ValueTree& in) { in.getChild (1).getChild (0).setProperty ("value", 9, nullptr); },
          { false, true, false }, { true, true, true } },
        { "a child more", [] (juce::ValueTree& in) { in.appendChild (juce::ValueTree ("extra"), nullptr); },
          {}, { false, false, false, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        auto live = mergeTestState (1);
        auto incoming = mergeTestState (1);
        c.changeIncoming (incoming);

        std::vector<bool> leftAsItWas;
        Utility::MergeSources sources;
        sources.knownSame = c.knownSame;
        // The report goes into the caller's vector through this pointer, so the vector has to
        // outlive the merge. It starts empty, and the merge has to give it its size.
        sources.leftAsItWas = &leftAsItWas;
        // Without an undo manager the merge writes directly, and the results must be the same.
        Utility::mergeChildren (live, mergeTestChildren (incoming), nullptr, sources);

        EXPECT_EQ (leftAsItWas, c.leftAsItWas);

        // knownSame is believed, not checked. In that case the incoming second lane starts with 9
        // and the live one keeps its 0, and the place is still reported as left alone. A caller
        // that sets a flag for a place that differs is thus left with an outdated tree and no sign
        // of it.
        if (c.knownSame.empty())
            EXPECT_EQ (selkor::test::typedTreeText (live), selkor::test::typedTreeText (incoming));
        else
            EXPECT_NE (selkor::test::typedTreeText (live.getChild (1)), selkor::test::typedTreeText (incoming.getChild (1)))
                << "a place known to read alike is passed by unread";
    }
}

TEST (TreeMerge, DifferentCountsReplaceAllButAKeptChild)
{
    juce::ValueTree live ("state");
    juce::ValueTree kept ("variants");
    // The child below the kept node would show in the text if undo brought back only an empty
    // node.
    kept.appendChild (juce::ValueTree ("slot"), nullptr);
    live.appendChild (juce::ValueTree ("a"), nullptr);
    live.appendChild (kept, nullptr);

    // The wanted list names the kept node itself between two new ones.
    const std::vector<juce::ValueTree> wanted { juce::ValueTree ("x"), kept, juce::ValueTree ("y") };
    // Two live children meet three wanted ones, and neither "x" nor "y" has a live counterpart.
    // The kept node is in the live tree and in the wanted list at once, so it has to be recognised
    // as itself: copying it would break the handles held on it.
    const auto before = selkor::test::typedTreeText (live);
    juce::UndoManager undo;
    undo.beginNewTransaction();
    Utility::mergeChildren (live, wanted, &undo, false);

    // A wrong count stops the test here, as the checks by place below would then mean nothing.
    ASSERT_EQ (live.getNumChildren(), 3);
    EXPECT_TRUE (live.getChild (0).hasType ("x"));
    EXPECT_EQ (live.getChild (1), kept);
    EXPECT_TRUE (live.getChild (2).hasType ("y"));
    EXPECT_NE (live.getChild (0), wanted[0]) << "without adopt a copy comes in";

    undo.undo();
    EXPECT_EQ (selkor::test::typedTreeText (live), before);
    EXPECT_EQ (live.getChild (1), kept);
}

// A lane of another length keeps the steps it shares with its wanted one, at any depth, and undo
// puts back the steps it lost or gained.
TEST (TreeMerge, AListOfAnotherLengthKeepsTheChildrenItShares)
{
    struct Case { const char* why; std::vector<juce::var> wantedSteps; bool adopt; };

    // The live lane holds 0, 1, 2 throughout. With 0, 9, 2, 3 the first and third steps are
    // shared, the second differs and the fourth is new, so keeping, changing and adding meet in
    // one merge.
    for (const auto& c : { Case { "two steps more", { 0, 1, 2, 3, 4 }, false },
                           Case { "two steps more, adopted", { 0, 1, 2, 3, 4 }, true },
                           Case { "two steps fewer", { 0 }, false },
                           Case { "one more, a shared one differing", { 0, 9, 2, 3 }, true },
                           Case { "none left", {}, false } })
    {
        SCOPED_TRACE (c.why);
        auto live = mergeTestState (1);
        auto incoming = mergeTestState (1);
        auto incomingLane = incoming.getChild (1);
        // Only the steps are exchanged. The lane keeps its name and thus reads as the live one
        // except for its steps, so nothing but their number and values can cause it to be
        // replaced.
        incomingLane.removeAllChildren (nullptr);

        for (const auto& value : c.wantedSteps)
            incomingLane.appendChild (mergeTestStep (value), nullptr);

        const auto before = selkor::test::typedTreeText (live);
        const auto expected = selkor::test::typedTreeText (incoming);
        const auto liveLane = live.getChild (1);
        const auto firstStep = liveLane.getChild (0);
        const auto lastStep = liveLane.getChild (2);

        juce::UndoManager undo;
        undo.beginNewTransaction();
        Utility::mergeChildren (live, mergeTestChildren (incoming), &undo, c.adopt);

        EXPECT_EQ (selkor::test::typedTreeText (live), expected);
        EXPECT_EQ (live.getChild (1), liveLane) << "the lane itself stays";

        // With no wanted steps the lane ends up empty, and there is no first step to compare.
        if (! c.wantedSteps.empty())
        {
            EXPECT_EQ (liveLane.getChild (0), firstStep) << "an equal shared step stays";
        }

        // Both lists longer than three have a 2 in the third place, as the live lane does, so that
        // step must stay. In the shorter lists the third step is removed, and only undo brings it
        // back.
        if (c.wantedSteps.size() > 3)
        {
            EXPECT_EQ (liveLane.getChild (2), lastStep);
        }

        undo.undo();
        EXPECT_EQ (selkor::test::typedTreeText (live), before);
        EXPECT_EQ (liveLane.getChild (2), lastStep) << "undo puts back the step itself";

        undo.redo();
        EXPECT_EQ (selkor::test::typedTreeText (live), expected);
    }

    // At the top too: a state with a child more keeps the ones it shares.
    auto live = mergeTestState (1);
    const auto keptLane = live.getChild (0);
    // The temporary state is gone after this line. The handles keep its children alive, now
    // without a parent, so the merge is also tried with wanted nodes that belong to no tree.
    auto wanted = mergeTestChildren (mergeTestState (1));
    wanted.push_back (juce::ValueTree ("extra"));
    Utility::mergeChildren (live, wanted, nullptr, false);

    ASSERT_EQ (live.getNumChildren(), 4);
    EXPECT_EQ (live.getChild (0), keptLane);
    EXPECT_TRUE (live.getChild (3).hasType ("extra"));
}

// Children in another order than the wanted ones are moved into the wanted order, not replaced:
// a loaded state's parameter that a switch puts last, children reversed, one moved to the front,
// a child with no wanted node of its kind (replaced as before), also after children already in
// their places, and two pairs of children of one kind, which pair with the wanted places of their
// kind in their own order.
TEST (TreeMerge, ChildrenInAnotherOrderAreMovedIntoTheWantedOne)
{
    // Parameters share one type and are told apart by their id, while the lanes made below differ
    // by type. The cases need both, as a child has to find its wanted place by either.
    const auto parameter = [] (const char* id) { return juce::ValueTree ("PARAM", { { "id", id }, { "value", 1 } }); };
    const auto lane = [] (const char* name)
    {
        juce::ValueTree node (name);
        node.appendChild (mergeTestStep (1), nullptr);
        return node;
    };

    // order[place] is the index of the live child wanted at that place, and replaced the index of
    // the live child that has no wanted counterpart, or -1 for none. In the first case 0, 2, 3, 4,
    // 1 turns A, PATTERN, B, melodic, rhythm into A, B, melodic, rhythm, PATTERN.
    struct Case { const char* why; std::vector<juce::ValueTree> live; std::vector<int> order; int replaced; };

    // In the case of two of one kind, 3, 0, 1, 4, 2 gives d, a, C, C, a. The first "a" still comes
    // before the second, and so do the two "C", so pairing each kind in its own order finds the
    // right nodes. An order that swapped the two "a" could not be told from this one by kind.
    const std::vector<Case> cases {
        { "a parameter the wanted ones hold last",
          { parameter ("A"), parameter ("PATTERN"), parameter ("B"), lane ("melodic"), lane ("rhythm") }, { 0, 2, 3, 4, 1 }, -1 },
        { "reversed", { lane ("a"), lane ("b"), parameter ("C"), lane ("d") }, { 3, 2, 1, 0 }, -1 },
        { "the last one first", { lane ("a"), lane ("b"), lane ("c"), lane ("d") }, { 3, 0, 1, 2 }, -1 },
        { "one of no wanted kind", { lane ("a"), parameter ("X"), lane ("b"), lane ("c") }, { 3, 2, 1, 0 }, 1 },
        { "two of one kind keep their order among themselves",
          { lane ("a"), parameter ("C"), lane ("a"), lane ("d"), parameter ("C") }, { 3, 0, 1, 4, 2 }, -1 },
        { "the first ones in place, then one of no wanted kind",
          { parameter ("A"), lane ("b"), parameter ("X"), lane ("c"), lane ("d") }, { 0, 1, 4, 2, 3 }, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        juce::ValueTree live ("state");

        // These are the case's own nodes, not copies, so c.live still names them when their places
        // are checked after the merge and after the undo.
        for (const auto& child : c.live)
            live.appendChild (child, nullptr);

        // The wanted children: copies of the live ones in the order given; at the place of the
        // child of no wanted kind, a parameter of an id no live child has.
        std::vector<juce::ValueTree> wanted;

        // An index is never -1, so without a replaced child every wanted node is a copy. Copies
        // are needed because the live nodes themselves must be found by kind here, not by
        // identity.
        for (const auto index : c.order)
            wanted.push_back (index == c.replaced ? parameter ("Y") : c.live[(size_t) index].createCopy());

        juce::ValueTree expected ("state");

        // Copied once more, since appending the wanted nodes themselves would give them a parent
        // before the merge gets them.
        for (const auto& node : wanted)
            expected.appendChild (node.createCopy(), nullptr);

        const auto before = selkor::test::typedTreeText (live);
        juce::UndoManager undo;
        undo.beginNewTransaction();
        std::vector<bool> leftAsItWas;
        Utility::MergeSources sources;
        sources.leftAsItWas = &leftAsItWas;
        Utility::mergeChildren (live, wanted, &undo, sources);

        EXPECT_EQ (selkor::test::typedTreeText (live), selkor::test::typedTreeText (expected));

        for (size_t place = 0; place < c.order.size(); ++place)
        {
            if (c.order[place] != c.replaced)
            {
                EXPECT_EQ (live.getChild ((int) place), c.live[(size_t) c.order[place]]) << "moved, not replaced: " << place;
            }
        }

        // This holds even for a child whose place does not change, such as A in the first case:
        // once the order differs, no place is reported as untouched.
        EXPECT_EQ (std::count (leftAsItWas.begin(), leftAsItWas.end(), true), 0) << "a move leaves no place as it was";

        undo.undo();
        EXPECT_EQ (selkor::test::typedTreeText (live), before);

        // Undo must return the replaced child as well as the moved ones, each as the same node in
        // its old place.
        for (size_t i = 0; i < c.live.size(); ++i)
            EXPECT_EQ (live.getChild ((int) i), c.live[i]);
    }
}

TEST (TreeMerge, NodesLaidOutAlikeAreComparedByNameKindAndOrder)
{
    // Steps laid out alike are compared through the layout the first ones teach; each of these
    // breaks it in one way, and each must read as its wanted step afterwards. The steps that read
    // the same stay, and so do those that writes bring to their wanted ones in order; the others
    // come in.
    struct Case { const char* why; juce::ValueTree step; bool stays; };
    const auto step = [] (std::initializer_list<juce::NamedValueSet::NamedValue> properties)
    {
        return juce::ValueTree ("step", properties);
    };

    // The live step is a 1, b 2 in every row, and stays tells whether writes can bring it to the
    // wanted one. To reach a, c the merge can drop b and add c at the end; to reach c, a, b it
    // cannot, as an added c would come last. A type cannot be written at all. The sequence
    // matters: the rows that differ stand between rows that are alike, so what was learned from
    // one step must not mislead the next.
    const std::vector<Case> cases {
        { "alike", step ({ { "a", 1 }, { "b", 2 } }), true },
        { "alike again", step ({ { "a", 1 }, { "b", 2 } }), true },
        { "order", step ({ { "b", 2 }, { "a", 1 } }), false },
        { "text for integer", step ({ { "a", "1" }, { "b", 2 } }), false },
        { "double for integer", step ({ { "a", 1 }, { "b", 2.0 } }), false },
        { "a name missing", step ({ { "a", 1 } }), true },
        { "another name", step ({ { "a", 1 }, { "c", 2 } }), true },
        { "one more name", step ({ { "a", 1 }, { "b", 2 }, { "c", 3 } }), true },
        { "one more name first", step ({ { "c", 3 }, { "a", 1 }, { "b", 2 } }), false },
        { "after the changes, alike", step ({ { "a", 1 }, { "b", 2 } }), true },
        { "another type", juce::ValueTree ("hit", { { "a", 1 }, { "b", 2 } }), false },
    };

    juce::ValueTree live ("lane");
    juce::ValueTree incoming ("lane");

    for (const auto& c : cases)
    {
        live.appendChild (step ({ { "a", 1 }, { "b", 2 } }), nullptr);
        incoming.appendChild (c.step, nullptr);
    }

    std::vector<juce::ValueTree> before;

    for (const auto& child : live)
        before.push_back (child);

    // The lanes get a parent of their own, so the steps lie one level below the children handed to
    // the merge and are reached as it works its way down, not through the list itself.
    juce::ValueTree liveRoot ("state");
    juce::ValueTree incomingRoot ("state");
    liveRoot.appendChild (live, nullptr);
    incomingRoot.appendChild (incoming, nullptr);
    const auto expected = selkor::test::typedTreeText (incomingRoot);
    Utility::mergeChildren (liveRoot, mergeTestChildren (incomingRoot), nullptr, false);

    EXPECT_EQ (selkor::test::typedTreeText (liveRoot), expected);

    // Compared in both directions: a step that could stay but was exchanged fails, and so does one
    // that stayed where an exchange was expected.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (live.getChild ((int) i) == before[i], cases[i].stays) << cases[i].why;
}

TEST (TreeMerge, CopiedNodesLeaveTheirTreeAsItIsAndReplacementsAreReadInTheirPlace)
{
    // A stored tree whose second lane is read with another counter: the lane compared with its
    // replacement and kept, kept with a value written, kept while its steps or the lanes beside it
    // are fewer, replaced by a copy of its replacement, and the whole tree replaced by a copy that
    // holds the replacement.
    enum class Comes { laneKept, laneWritten, laneWithAStepMoreKept, besideALaneMoreKept, laneReplaced, treeReplaced };

    for (const auto comes : { Comes::laneKept, Comes::laneWritten, Comes::laneWithAStepMoreKept, Comes::besideALaneMoreKept,
                              Comes::laneReplaced, Comes::treeReplaced })
    {
        SCOPED_TRACE ((int) comes);
        auto live = mergeTestState (1);
        // Three counters are in play: the live lane has 4, the stored lane gets 9 below, and the
        // replacement says 4 again. If the merge read the stored lane instead of its replacement,
        // a 9 would end up in the live tree.
        live.getChild (1).setProperty ("iteration", 4, nullptr);
        const auto keptLane = live.getChild (1);

        if (comes == Comes::laneWithAStepMoreKept)
            live.getChild (1).appendChild (mergeTestStep (7), nullptr);

        if (comes == Comes::besideALaneMoreKept)
            live.appendChild (juce::ValueTree ("lane", { { "name", "third" } }), nullptr);

        auto stored = mergeTestState (1);
        stored.getChild (1).setProperty ("iteration", 9, nullptr);

        if (comes == Comes::laneWritten)
            stored.getChild (1).setProperty ("name", "renamed", nullptr);

        if (comes == Comes::laneReplaced)
        {
            // Its name after its counter: an order no write brings.
            stored.getChild (1).removeProperty ("name", nullptr);
            // The stored lane now reads iteration, name against the live name, iteration. The
            // replacement copies its properties from this lane and takes over that order, so the
            // live lane cannot be kept.
            stored.getChild (1).setProperty ("name", "second", nullptr);
        }

        // A flag of another kind than the live one's: the whole tree comes in.
        if (comes == Comes::treeReplaced)
        {
            // A text against a bool: the state node itself cannot be brought to the wanted one by
            // writes, so it is exchanged with everything below it, and the copy must have the
            // replacement worked in.
            live.setProperty ("stored", "yes", nullptr);
            stored.setProperty ("stored", true, nullptr);
        }

        // Taken after the last change to the stored tree, so any later difference was made by the
        // merge.
        const auto storedText = selkor::test::typedTreeText (stored);
        const auto storedFirstLane = stored.getChild (0);

        // The replacement holds the lane's properties alone: its steps are read from the stored lane.
        Utility::MergeReplacements replacements;
        // Setting the counter on a name already copied leaves the order of the names alone, so the
        // replacement differs from the stored lane in that value and in having no steps.
        juce::ValueTree replacement (stored.getChild (1).getType());
        replacement.copyPropertiesFrom (stored.getChild (1), nullptr);
        replacement.setProperty ("iteration", 4, nullptr);
        // The stored lane is paired with its replacement, and the node that holds the lane is
        // listed in parents; the other tests here fill the two lists in the same way.
        replacements.parents.push_back (stored);
        replacements.nodes.emplace_back (stored.getChild (1), replacement);

        // What the merge must give: the stored tree with the lane's counter replaced.
        auto expectedTree = stored.createCopy();
        expectedTree.getChild (1).setProperty ("iteration", 4, nullptr);

        // The root of the wanted tree is a plain node: the lanes come in one level down.
        juce::ValueTree liveRoot ("root");
        liveRoot.appendChild (live, nullptr);
        juce::ValueTree storedParent ("root");
        storedParent.appendChild (stored, nullptr);

        Utility::MergeSources sources;
        // adopt would let the merge take the wanted node, but the copied flag for its place
        // overrides that: the stored tree has to keep its nodes and its parent. Both are set so
        // that the test shows which one wins.
        sources.adopt = true;
        sources.copied = { true };
        sources.replacements = &replacements;
        juce::UndoManager undo;
        undo.beginNewTransaction();
        const auto before = selkor::test::typedTreeText (liveRoot);
        Utility::mergeChildren (liveRoot, { stored }, &undo, sources);

        // firstDifferentLine gives an empty text when both read alike, and otherwise a failure
        // shows one line instead of two whole trees.
        EXPECT_EQ (selkor::test::firstDifferentLine (selkor::test::typedTreeText (expectedTree), selkor::test::typedTreeText (liveRoot.getChild (0))), "");
        EXPECT_EQ (selkor::test::typedTreeText (stored), storedText) << "the stored tree is read, never written";
        EXPECT_EQ (stored.getParent(), storedParent) << "nor taken out of its parent";
        EXPECT_EQ (stored.getChild (0), storedFirstLane);
        // The lane stays in four of the six cases, also where its name is written or where the
        // live tree has a step or a lane too many.
        EXPECT_EQ (liveRoot.getChild (0).getChild (1) == keptLane, comes != Comes::laneReplaced && comes != Comes::treeReplaced)
            << "a lane reading as its replacement stays";
        EXPECT_NE (liveRoot.getChild (0).getChild (1), replacement) << "the replacement itself stays the caller's";
        EXPECT_EQ (replacement.getNumChildren(), 0);

        undo.undo();
        EXPECT_EQ (selkor::test::typedTreeText (liveRoot), before);
    }
}

namespace
{
    /** A state as a switch meets it: a "rhythm" of three voices (a pattern of four steps and a
        lane of six values each), a holder of three lanes of eight values, and two parameters. */
    juce::ValueTree sideBySideState()
    {
        juce::ValueTree state ("state");
        juce::ValueTree rhythm ("rhythm", { { "swing", 50 } });

        for (int voice = 0; voice < 3; ++voice)
        {
            juce::ValueTree node ("voice", { { "note", 36 + voice } });
            juce::ValueTree pattern ("pattern");
            juce::ValueTree lane ("lane", { { "name", "accent" }, { "iteration", 2 } });

            for (int step = 0; step < 4; ++step)
                pattern.appendChild (juce::ValueTree ("step", { { "trig", step % 2 }, { "velocity", 100 } }), nullptr);

            // The values tell the voices apart: voice 1 holds 10 to 15, so its value at index 3 is
            // 13, the number one case below writes as a text.
            for (int value = 0; value < 6; ++value)
                lane.appendChild (mergeTestStep (10 * voice + value), nullptr);

            node.appendChild (pattern, nullptr);
            node.appendChild (lane, nullptr);
            rhythm.appendChild (node, nullptr);
        }

        juce::ValueTree lanes ("lanes");

        for (int l = 0; l < 3; ++l)
        {
            juce::ValueTree lane ("lane", { { "name", juce::String (l) }, { "iteration", 1 } });

            for (int value = 0; value < 8; ++value)
                lane.appendChild (mergeTestStep (value), nullptr);

            lanes.appendChild (lane, nullptr);
        }

        state.appendChild (rhythm, nullptr);
        state.appendChild (lanes, nullptr);
        state.appendChild (juce::ValueTree ("PARAM", { { "id", "A" }, { "value", 1.5 } }), nullptr);
        state.appendChild (juce::ValueTree ("PARAM", { { "id", "B" }, { "value", 2 } }), nullptr);
        return state;
    }

    /** Whether each node down to depth 3 is still the one it was: a kept node stays bound. */
    void collectNodes (const juce::ValueTree& node, std::vector<juce::ValueTree>& into, int depth = 0)
    {
        into.push_back (node);

        // The state is at depth 0, the rhythm and the lane holder at 1, the voices and the
        // holder's lanes at 2, and at 3 come each voice's pattern and lane and the steps of the
        // holder's lanes. The steps inside the voices lie deeper and are not collected; the text
        // and the number of actions still show changes to them.
        if (depth < 3)
            for (const auto& child : node)
                collectNodes (child, into, depth + 1);
    }

    // What two merges can be compared by. Each run builds its own trees, so nodes of one cannot be
    // equal to nodes of the other; whether they were kept is therefore noted as flags, in the
    // order in which collectNodes met them.
    struct MergeOutcome
    {
        std::string text;
        std::vector<bool> kept, leftAsItWas;
        int actions = 0;
        bool undoneExactly = false;
    };

    // Runs one merge from start to end on fresh states. The change is applied before the nodes and
    // the text are recorded, so the flags and the undo check refer to the changed live tree. A
    // null parallel makes the merge compare on its own.
    MergeOutcome mergeOutcome (const std::function<void (juce::ValueTree& live, juce::ValueTree& wanted,
                                                         Utility::MergeReplacements& replacements)>& prepare,
                               bool adopt, Utility::ParallelJobs* parallel)
    {
        auto live = sideBySideState();
        auto wanted = sideBySideState();
        Utility::MergeReplacements replacements;
        prepare (live, wanted, replacements);

        std::vector<juce::ValueTree> before;
        collectNodes (live, before);
        const auto textBefore = selkor::test::typedTreeText (live);

        Utility::MergeSources sources;
        sources.adopt = adopt;
        sources.replacements = &replacements;
        sources.parallel = parallel;
        MergeOutcome outcome;
        sources.leftAsItWas = &outcome.leftAsItWas;

        // Copied where replacements are read, as a switch reads its slot.
        if (! replacements.nodes.empty())
            sources.copied.assign ((size_t) wanted.getNumChildren(), true);

        juce::UndoManager undo;
        undo.beginNewTransaction();
        Utility::mergeChildren (live, mergeTestChildren (wanted), &undo, sources);

        outcome.text = selkor::test::typedTreeText (live);
        // Read before the undo, which leaves this transaction and would make the number refer to
        // something else.
        outcome.actions = undo.getNumActionsInCurrentTransaction();
        std::vector<juce::ValueTree> after;
        collectNodes (live, after);

        // The handles in before keep removed nodes alive, so a new node cannot take the address of
        // an old one and pass for it.
        for (const auto& node : before)
            outcome.kept.push_back (std::find (after.begin(), after.end(), node) != after.end());

        undo.undo();
        outcome.undoneExactly = selkor::test::typedTreeText (live) == textBefore;
        return outcome;
    }
}

TEST (TreeMergeConcurrency, ComparedSideBySideTheMergeEndsAsComparedAlone)
{
    // Each case changes the live or the wanted state; the merge must write the same, keep the
    // same nodes and report the same places, with the comparisons made side by side or not.
    using Change = std::function<void (juce::ValueTree& live, juce::ValueTree& wanted, Utility::MergeReplacements&)>;
    // Child 0 of the state is the rhythm, and child 1 of a voice is its lane, after the pattern.
    // The state is passed as a handle, so a value set on the result changes the caller's tree.
    const auto laneValue = [] (juce::ValueTree state, int voice, int value)
    {
        return state.getChild (0).getChild (voice).getChild (1).getChild (value);
    };

    struct Case { const char* why; Change change; bool adopt; };
    // The positions matter: cases[1] and cases[3] are used again after the loop with fixed numbers
    // of actions, so a new case belongs at the end.
    const std::vector<Case> cases {
        { "alike all the way down", [] (auto&, auto&, auto&) {}, false },
        { "one value deep in a voice", [&] (auto&, auto& wanted, auto&) { laneValue (wanted, 2, 5).setProperty ("value", 99, nullptr); }, false },
        { "the same, the wanted nodes taken", [&] (auto&, auto& wanted, auto&) { laneValue (wanted, 2, 5).setProperty ("value", 99, nullptr); }, true },
        { "a value of another kind only", [&] (auto&, auto& wanted, auto&) { laneValue (wanted, 1, 3).setProperty ("value", "13", nullptr); }, false },
        { "a lane without its counter, its values alike",
          [] (auto& live, auto&, auto&) { live.getChild (1).getChild (1).removeProperty ("iteration", nullptr); }, false },
        { "a voice's own value, its children alike",
          [] (auto&, auto& wanted, auto&) { wanted.getChild (0).getChild (1).setProperty ("note", 60, nullptr); }, false },
        { "the rhythm's own value, its children alike",
          [] (auto&, auto& wanted, auto&) { wanted.getChild (0).setProperty ("swing", 62, nullptr); }, false },
        { "a step more in one voice",
          [] (auto& live, auto&, auto&) { live.getChild (0).getChild (0).getChild (0).appendChild (juce::ValueTree ("step"), nullptr); }, false },
        { "a voice more in the live rhythm",
          [] (auto& live, auto&, auto&) { live.getChild (0).appendChild (juce::ValueTree ("voice"), nullptr); }, false },
        { "a parameter changed, nothing else",
          [] (auto&, auto& wanted, auto&) { wanted.getChild (3).setProperty ("value", 3, nullptr); }, false },
        { "lanes read with the live counters through replacements",
          [] (auto&, auto& wanted, auto& replacements)
          {
              auto holder = wanted.getChild (1);
              replacements.parents.push_back (holder);

              for (auto lane : holder)
              {
                  // Copied while the wanted lane still has the counter 1, as the live lane does.
                  // The 7 is set afterwards, so these lanes read alike only if the merge goes by
                  // the replacements.
                  juce::ValueTree replacement (lane.getType());
                  replacement.copyPropertiesFrom (lane, nullptr);
                  lane.setProperty ("iteration", 7, nullptr);   // the slot's own counter, not read
                  replacements.nodes.emplace_back (lane, replacement);
              }
          }, false },
        { "a replacement that differs, the values alike",
          [] (auto&, auto& wanted, auto& replacements)
          {
              // Here the replacement itself differs from the live lane, with 5 against 1, so a
              // counter must be changed although the lane's steps all match.
              auto lane = wanted.getChild (1).getChild (2);
              juce::ValueTree replacement (lane.getType());
              replacement.copyPropertiesFrom (lane, nullptr);
              replacement.setProperty ("iteration", 5, nullptr);
              replacements.parents.push_back (wanted.getChild (1));
              replacements.nodes.emplace_back (lane, replacement);
          }, false },
        { "a voice's lane read with another counter, a level further down",
          [] (auto&, auto& wanted, auto& replacements)
          {
              // The replaced lane lies inside a voice, so its parent is the voice and not a child
              // of the state. The merge has to notice the counter of 5 against the live 2 below
              // nodes that otherwise read alike.
              auto voice = wanted.getChild (0).getChild (1);
              juce::ValueTree replacement (voice.getChild (1).getType());
              replacement.copyPropertiesFrom (voice.getChild (1), nullptr);
              replacement.setProperty ("iteration", 5, nullptr);
              replacements.parents.push_back (voice);
              replacements.nodes.emplace_back (voice.getChild (1), replacement);
          }, false },
    };

    // One set of jobs serves all the cases, so a merge also has to leave it ready for the next
    // one.
    Utility::ParallelJobs parallel (3);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // The change is applied again for each run, to states built anew, so the first merge
        // cannot influence the second.
        const auto alone = mergeOutcome (c.change, c.adopt, nullptr);
        const auto sideBySide = mergeOutcome (c.change, c.adopt, &parallel);

        EXPECT_EQ (selkor::test::firstDifferentLine (alone.text, sideBySide.text), "");
        EXPECT_EQ (sideBySide.kept, alone.kept) << "the same nodes kept";
        EXPECT_EQ (sideBySide.leftAsItWas, alone.leftAsItWas);
        EXPECT_EQ (sideBySide.actions, alone.actions) << "the same writes";
        EXPECT_TRUE (sideBySide.undoneExactly);
    }

    // The reference itself must see the changes: the deep value is written, nothing else.
    const auto deep = mergeOutcome (cases[1].change, false, &parallel);
    // Voice 2 holds 25 at index 5, and writing 99 there is a single action. Only the rhythm's
    // place is touched, which leaves three of the four places as they were.
    EXPECT_EQ (deep.actions, 1);
    EXPECT_EQ (std::count (deep.leftAsItWas.begin(), deep.leftAsItWas.end(), true), 3);
    // 13 and "13" are equal to the framework, so the step is taken out and another put in, which
    // makes two actions instead of one.
    EXPECT_EQ (mergeOutcome (cases[3].change, false, &parallel).actions, 2)
        << "a value of its own kind replaces its step: the framework writes no value it calls equal";
}

TEST (TreeRelease, ChildrenGoWhileTheNodeAndSharedSubtreesStay)
{
    auto node = mergeTestState (1);
    const auto handle = node;
    const auto shared = node.getChild (0);
    // node, handle and released all refer to one node, so what is released through one of them
    // shows in the others.
    auto released = node;
    Utility::releaseChildren (released);

    EXPECT_EQ (handle.getNumChildren(), 0);
    // The lane loses its parent but not its steps 0, 1 and 2: the release must stop at a subtree
    // that someone else still holds.
    EXPECT_FALSE (shared.getParent().isValid());
    EXPECT_EQ (shared.getNumChildren(), 3) << "a subtree held elsewhere keeps its children";
}
