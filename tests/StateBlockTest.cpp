/*
 * Writes a ValueTree into a binary block and reads it back, expecting an equal tree for the right
 * root type and nothing for another type or for null, header-only or truncated data.
 */
#include "StateBlock.h"

#include <gtest/gtest.h>

TEST (StateBlock, WritesAndParsesATreeOfTheExpectedRoot)
{
    juce::ValueTree tree (selkor::stateType);
    tree.setProperty ("name", juce::String (juce::CharPointer_UTF8 ("Groove \xc3\xa9")), nullptr);

    juce::MemoryBlock block;
    selkor::stateblock::write (tree, block);

    // Asserted rather than expected, because the next check reads four bytes from the block.
    ASSERT_GT (block.getSize(), 8u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 4), "VC2!");

    const auto parsed = selkor::stateblock::parseTree (block.getData(), (int) block.getSize(), selkor::stateType);
    ASSERT_TRUE (parsed.isValid());
    EXPECT_TRUE (parsed.isEquivalentTo (tree));

    EXPECT_FALSE (selkor::stateblock::parseTree (block.getData(), (int) block.getSize(), "Other").isValid());
}

TEST (StateBlock, RefusesDamagedBlocks)
{
    juce::MemoryBlock good;
    selkor::stateblock::write (juce::ValueTree (selkor::stateType), good);

    struct Case { const char* name; int size; };
    for (const auto& c : { Case { "null data", 0 },
                           Case { "header only", 8 },
                           Case { "cut short", (int) good.getSize() - 3 } })
    {
        SCOPED_TRACE (c.name);
        // Size 0 selects the null pointer; the other cases pass the start of a good block with a
        // smaller size.
        const void* data = c.size == 0 ? nullptr : good.getData();
        EXPECT_EQ (selkor::stateblock::parse (data, c.size), nullptr);
    }

    // The whole block must parse, or the refusals above would prove nothing.
    EXPECT_NE (selkor::stateblock::parse (good.getData(), (int) good.getSize()), nullptr);
}
