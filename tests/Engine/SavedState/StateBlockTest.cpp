/*
 * Builds small binary state blocks by hand and checks what the state block reader makes of them.
 * The helpers lay out a header, a length and the text, so that a test can spoil one part and keep
 * the rest valid. The tests cover a written tree read back, headers and lengths that disagree with
 * the data, the size and depth caps, and document declarations. They share no state and can run in
 * any order.
 */
#include "Engine/SavedState/StateBlock.h"
#include "Support/HostileStateBlocks.h"

#include <gtest/gtest.h>

namespace
{
    // Writes lengthField as given, even if it disagrees with the text: 4 bytes of magic, 4 of
    // length, the UTF-8 text, then a zero byte.
    juce::MemoryBlock blockAround (const juce::String& text, int lengthField)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.write ("VC2!", 4);
        out.writeInt (lengthField);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return block;
    }

    // The length counts the text's bytes without the closing zero: 15 for <Selkor a="1"/>, in a
    // block of 24.
    juce::MemoryBlock blockAround (const juce::String& text)
    {
        return blockAround (text, (int) text.getNumBytesAsUTF8());
    }
}

TEST (StateBlock, WritesAndParsesATreeOfTheExpectedRoot)
{
    juce::ValueTree tree (selkor::stateType);
    // The last letter takes two bytes in UTF-8, so the name has 8 characters but 9 bytes; a length
    // counted in characters would fall short.
    tree.setProperty ("name", juce::String (juce::CharPointer_UTF8 ("Groove \xc3\xa9")), nullptr);

    juce::MemoryBlock block;
    selkor::stateblock::write (tree, block);

    // Stops here unless something follows the 8 header bytes, as the next check reads the first 4.
    ASSERT_GT (block.getSize(), 8u);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 4), "VC2!");

    const auto parsed = selkor::stateblock::parseTree (block.getData(), (int) block.getSize(), selkor::stateType);
    ASSERT_TRUE (parsed.isValid());
    EXPECT_TRUE (parsed.isEquivalentTo (tree));

    EXPECT_FALSE (selkor::stateblock::parseTree (block.getData(), (int) block.getSize(), "Other").isValid());
    EXPECT_TRUE (selkor::stateblock::parseTree (block.getData(), (int) block.getSize(), "selkor").isValid())
        << "the root type is compared without regard to case";
}

TEST (StateBlock, ReadsBlocksAsTheFrameworkDoes)
{
    const juce::String text ("<Selkor a=\"1\"/>");
    const auto textBytes = (int) text.getNumBytesAsUTF8();
    // Differs from a readable block in its first byte alone, so only the magic can be the reason
    // for a refusal.
    juce::MemoryBlock wrongMagic = blockAround (text);
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    struct Case { const char* name; juce::MemoryBlock block; bool readable; };
    const Case cases[] = {
        { "exact length", blockAround (text), true },
        { "length beyond the data reads what is there", blockAround (text, textBytes + 100000), true },
        { "length 0", blockAround (text, 0), false },
        { "negative length", blockAround (text, -1), false },
        { "wrong magic", wrongMagic, false },
        { "header only", blockAround ({}, 0), false },
        { "not XML", blockAround ("just words"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (selkor::stateblock::parse (c.block.getData(), (int) c.block.getSize()) != nullptr, c.readable);
    }

    // A null pointer must give null even with a size that promises 100 bytes.
    EXPECT_EQ (selkor::stateblock::parse (nullptr, 100), nullptr);
}

TEST (StateBlock, TextsAboveTheSizeOrDepthCapAreRefusedUnparsed)
{
    const juce::String nested ("<Selkor><a><b><c/></b></a></Selkor>");   // four levels deep

    // The text is 35 bytes and four levels deep: a depth cap of 4 still admits it, while 3 levels
    // or 34 bytes do not.
    struct Case { const char* name; selkor::stateblock::Limits limits; bool readable; };

    for (const auto& c : { Case { "within both caps", { 1000, 4 }, true },
                           Case { "one level too deep", { 1000, 3 }, false },
                           Case { "one byte too long", { (juce::int64) nested.getNumBytesAsUTF8() - 1, 4 }, false } })
    {
        SCOPED_TRACE (c.name);
        const auto block = blockAround (nested);
        EXPECT_EQ (selkor::stateblock::parse (block.getData(), (int) block.getSize(), c.limits) != nullptr, c.readable);
    }

    // Well-formed at 700000 bytes, so the refusal under the default limits is due to them and not
    // to broken XML.
    const auto deep = juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000);
    const auto deepBlock = blockAround (deep);
    EXPECT_EQ (selkor::stateblock::parse (deepBlock.getData(), (int) deepBlock.getSize()), nullptr);
}

TEST (StateBlock, DeclarationsAreRefusedButAValueThatSpellsOneReads)
{
    for (const auto& hostile : selkor::test::hostileStateBlocks())
    {
        SCOPED_TRACE (hostile.name);
        EXPECT_EQ (selkor::stateblock::parse (hostile.block.getData(), (int) hostile.block.getSize()), nullptr);
    }

    // The counterpart to the refusals above: the same look inside an attribute value is plain data
    // and must come back unchanged.
    const auto written = selkor::test::stateBlockWithDeclarationLookingValue();
    const auto tree = selkor::stateblock::parseTree (written.getData(), (int) written.getSize(), selkor::stateType);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree["presetName"].toString(), selkor::test::declarationLookingValue());
}
