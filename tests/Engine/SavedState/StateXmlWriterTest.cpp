/*
 * Checks the XML writer byte for byte against the framework's own serialisation, then exercises
 * its separate calls. The table test sends each tree through the two helper functions and compares
 * the resulting blocks. The other tests build a writer on an empty block with 0 as its second
 * argument, so the text starts at byte 0, and they read the block only after finish, which returns
 * the length of the text. They cover self-closing tags, nodes swapped or dropped during writing,
 * and a node check combined with rewinding to an earlier byte count.
 */
#include "Engine/SavedState/StateBlock.h"
#include "Engine/SavedState/StateXmlWriter.h"
#include "Support/StateXmlCases.h"

#include <gtest/gtest.h>

using namespace selkor::test;

namespace
{
    /** The framework's own path, kept here as the reference: createXml, then copyXmlToBinary. */
    juce::MemoryBlock frameworkBlock (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;

        // An invalid tree yields no XML, and the reference is then an empty block.
        if (auto xml = tree.createXml())
            juce::AudioProcessor::copyXmlToBinary (*xml, block);

        return block;
    }

    juce::MemoryBlock writerBlock (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        selkor::stateblock::write (tree, block);
        return block;
    }

    ::testing::AssertionResult sameBytes (const juce::MemoryBlock& actual, const juce::MemoryBlock& expected)
    {
        if (actual == expected)
            return ::testing::AssertionSuccess();

        size_t first = 0;

        // Both sizes are tested before the bytes are read, so when one block is a prefix of the
        // other the loop stops at the shorter size and reports that as the first difference.
        while (first < actual.getSize() && first < expected.getSize() && actual[first] == expected[first])
            ++first;

        const auto around = [first] (const juce::MemoryBlock& block)
        {
            // The subtraction is unsigned, so a difference within the first 40 bytes must start at
            // 0 instead of wrapping. With first = 10 and a block of 30 bytes the excerpt runs from
            // 0 to 30.
            const auto from = first > 40 ? first - 40 : 0;
            const auto to = juce::jmin (block.getSize(), first + 40);
            return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + from, (int) (to - from));
        };

        return ::testing::AssertionFailure() << "sizes " << actual.getSize() << " and " << expected.getSize()
                                             << ", first difference at byte " << first << ":\n  writer:    "
                                             << around (actual) << "\n  framework: " << around (expected);
    }
}

TEST (StateXmlWriter, WritesEveryTreeOfTheTableAsTheFrameworkDoes)
{
    for (const auto& c : stateXmlTrees())
    {
        SCOPED_TRACE (c.name);
        // The whole blocks are compared, header and closing zero included, so a wrong size field
        // fails here even if the XML text is right.
        EXPECT_TRUE (sameBytes (writerBlock (c.tree), frameworkBlock (c.tree)));
    }
}

TEST (StateXmlWriter, WritesTheDocumentOnOneLineAfterTheDeclaration)
{
    juce::ValueTree tree ("Selkor");
    tree.setProperty ("a", "x", nullptr);
    tree.appendChild (juce::ValueTree ("deviation:mute"), nullptr);

    juce::MemoryBlock block;
    selkor::StateXmlWriter writer (block, 0);
    writer.writeDeclaration();
    writer.writeElement (tree);
    // The returned length leaves out the closing zero, which is why the block is one byte longer
    // and the zero sits at index length.
    const auto length = writer.finish();

    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) length),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Selkor a=\"x\"><deviation:mute/></Selkor>");
    EXPECT_EQ (block.getSize(), length + 1) << "the block is trimmed to the text and its closing zero";
    EXPECT_EQ (block[length], 0);
}

TEST (StateXmlWriter, AStartTagWithoutChildrenClosesItself)
{
    juce::ValueTree node ("voice");
    node.setProperty ("index", 3, nullptr);

    // The flag alone picks between "/>" and ">", whatever the node really holds. A caller that
    // passes true must write the end tag itself, as the second round does for a node without
    // children.
    for (const auto childrenFollow : { false, true })
    {
        juce::MemoryBlock block;
        selkor::StateXmlWriter writer (block, 0);
        writer.writeStartTag (node, childrenFollow);

        if (childrenFollow)
            writer.writeEndTag (node);

        const auto length = writer.finish();
        EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) length),
                   childrenFollow ? "<voice index=\"3\"></voice>" : "<voice index=\"3\"/>");
    }
}

TEST (StateXmlWriter, WritesReplacementsInPlaceOfTheNodesTheyStandFor)
{
    // root > a > (b1, b2 > (c1, c2)), d > e
    juce::ValueTree root ("root"), a ("a"), b1 ("b1"), b2 ("b2"), c1 ("c1"), c2 ("c2"), d ("d"), e ("e");
    // setProperty returns the tree it was called on, so c1 itself is appended. The variables stay
    // handles to the nodes inside root, which lets the cases below name a node to be substituted.
    b2.appendChild (c1.setProperty ("n", 1, nullptr), nullptr);
    b2.appendChild (c2, nullptr);
    a.appendChild (b1, nullptr);
    a.appendChild (b2, nullptr);
    d.appendChild (e, nullptr);
    root.appendChild (a, nullptr);
    root.appendChild (d, nullptr);

    const auto written = [] (const juce::ValueTree& node, const std::vector<selkor::StateXmlWriter::Substitution>& substitutions)
    {
        juce::MemoryBlock block;
        selkor::StateXmlWriter writer (block, 0);
        writer.writeElement (node, substitutions);
        const auto length = writer.finish();
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) length);
    };

    // The angle brackets in the value show that a replacement's attributes are escaped just like
    // those of an ordinary node.
    const juce::ValueTree replacement = juce::ValueTree ("x").setProperty ("m", "<2>", nullptr);
    using Substitution = selkor::StateXmlWriter::Substitution;
    // The property goes on a copy because root is shared by all cases; marking the original would
    // leave "counted" in the output of the later ones.
    const auto marked = [] (const juce::ValueTree& original)
    {
        return original.createCopy().setProperty ("counted", "off", nullptr);
    };

    struct Case { const char* name; std::vector<selkor::StateXmlWriter::Substitution> substitutions; const char* expected; };
    // A plain pair writes its second tree in place of the node, or drops the node if that tree is
    // invalid; d closes itself once its only child e is dropped. unlessHolding keeps the node if
    // it holds the given number of children of the type: b2 holds one c2, so 1 keeps it and 2
    // rewrites it through the function. An invalid result there keeps the node instead of dropping
    // it. A rewritten node comes from its original, so c1 reappears inside a, while the
    // substitution for e, outside a, still applies.
    const Case cases[] {
        { "none", {}, "<root><a><b1/><b2><c1 n=\"1\"/><c2/></b2></a><d><e/></d></root>" },
        { "a deep node replaced", { { c2, replacement } }, "<root><a><b1/><b2><c1 n=\"1\"/><x m=\"&lt;2&gt;\"/></b2></a><d><e/></d></root>" },
        { "nodes left out", { { b1, {} }, { e, {} } }, "<root><a><b2><c1 n=\"1\"/><c2/></b2></a><d/></root>" },
        { "a parent and a grandchild", { { d, replacement }, { c1, {} } }, "<root><a><b1/><b2><c2/></b2></a><x m=\"&lt;2&gt;\"/></root>" },
        { "a node holding the count it should", { Substitution::unlessHolding (b2, "c2", 1, marked) },
          "<root><a><b1/><b2><c1 n=\"1\"/><c2/></b2></a><d><e/></d></root>" },
        { "a node holding another count, rewritten from its original", { Substitution::unlessHolding (b2, "c2", 2, marked) },
          "<root><a><b1/><b2 counted=\"off\"><c1 n=\"1\"/><c2/></b2></a><d><e/></d></root>" },
        { "a leaf that should hold one", { Substitution::unlessHolding (e, "c2", 1, marked) },
          "<root><a><b1/><b2><c1 n=\"1\"/><c2/></b2></a><d><e counted=\"off\"/></d></root>" },
        { "miscounted, with nothing to write in its place", { Substitution::unlessHolding (b2, "c2", 2, [] (const juce::ValueTree&) { return juce::ValueTree(); }) },
          "<root><a><b1/><b2><c1 n=\"1\"/><c2/></b2></a><d><e/></d></root>" },
        { "counted, with a node inside it dropped", { { c1, {} }, Substitution::unlessHolding (a, "b1", 1, marked) },
          "<root><a><b1/><b2><c2/></b2></a><d><e/></d></root>" },
        { "miscounted, with a node inside it dropped", { { c1, {} }, Substitution::unlessHolding (a, "b1", 0, marked), { e, replacement } },
          "<root><a counted=\"off\"><b1/><b2><c1 n=\"1\"/><c2/></b2></a><d><x m=\"&lt;2&gt;\"/></d></root>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (written (root, c.substitutions), c.expected);
    }

    EXPECT_EQ (written (root, {}), written (root, { { juce::ValueTree ("elsewhere"), {} } }))
        << "a node outside the subtree changes nothing";
}

// The check's result latches: one matching node is enough, and nodes written after it do not undo
// the pass, as the root case shows. Setting a check, even a null one, clears the result.
TEST (StateXmlWriter, ANodeCheckSeesEveryStartTagWrittenWhileSetAndARewindDropsTheRest)
{
    // root > (a, b > c), each named by its type
    juce::ValueTree root ("root"), a ("a"), b ("b"), c ("c");
    b.appendChild (c, nullptr);
    root.appendChild (a, nullptr);
    root.appendChild (b, nullptr);

    struct Case { const char* name; selkor::StateXmlWriter::NodeCheck check; bool passes; };
    const Case cases[] {
        { "the deepest node", [] (const juce::ValueTree& n) { return n.hasType ("c"); }, true },
        { "the root", [] (const juce::ValueTree& n) { return n.hasType ("root"); }, true },
        { "no node", [] (const juce::ValueTree& n) { return n.hasType ("x"); }, false },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        juce::MemoryBlock block;
        selkor::StateXmlWriter writer (block, 0);
        writer.writeElement (a);
        // The mark is taken after "<a/>", so it is 4 bytes in. Rewinding to it later discards both
        // copies of root, and the next element continues directly behind the first.
        const auto before = writer.getNumBytesWritten();

        writer.setNodeCheck (testCase.check);
        writer.writeElement (root);
        EXPECT_EQ (writer.hasNodeCheckPassed(), testCase.passes);

        writer.setNodeCheck (nullptr);
        EXPECT_FALSE (writer.hasNodeCheckPassed()) << "setting a check starts it afresh";
        writer.writeElement (root);
        EXPECT_FALSE (writer.hasNodeCheckPassed()) << "no check, no pass";

        writer.rewind (before);
        writer.writeElement (c);
        const auto length = writer.finish();
        EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) length), "<a/><c/>");
    }
}
