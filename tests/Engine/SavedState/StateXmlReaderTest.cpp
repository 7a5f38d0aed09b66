#include "Engine/SavedState/StateBlock.h"
#include "Engine/SavedState/StateXmlReader.h"
#include "Support/StateXmlCases.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>
#include <algorithm>

using namespace selkor::test;
using Outcome = selkor::StateXmlReader::Outcome;

namespace
{
    /** Three bytes in the framework's own base64 form, as a "base64:" attribute holds them. */
    std::string encodedBytes()
    {
        const char bytes[] { 1, 2, 3 };
        return juce::MemoryBlock (bytes, 3).toBase64Encoding().toStdString();
    }

    /** The framework's own reading, kept here as the reference: parseXML, then fromXml. */
    juce::ValueTree frameworkTree (const std::string& text)
    {
        const auto parsed = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
        return parsed != nullptr ? juce::ValueTree::fromXml (*parsed) : juce::ValueTree();
    }

    /** The readings of a text in parallel: by several threads, and by the calling thread alone
        (one core), which reads each element as the skeleton hands it over. */
    constexpr unsigned int readingThreadCounts[] { 4, 1 };

    /** Reads the text on this thread alone and in parallel, which must agree. */
    selkor::StateXmlReader::Result read (const std::string& text)
    {
        const auto alone = selkor::StateXmlReader::read (text.data(), text.size(), std::numeric_limits<size_t>::max());

        for (const auto threads : readingThreadCounts)
        {
            const auto shared = selkor::StateXmlReader::read (text.data(), text.size(), 0, {}, std::numeric_limits<int>::max(),
                                                              {}, threads);
            EXPECT_EQ (shared.outcome, alone.outcome) << "read in parallel by " << threads;
            EXPECT_TRUE (sameTreeAndTypes (shared.tree, alone.tree)) << "read in parallel by " << threads;
        }

        return alone;
    }

    std::string textOf (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        selkor::stateblock::write (tree, block);
        return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    }

    juce::MemoryBlock blockAround (const std::string& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.write ("VC2!", 4);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        return block;
    }
}

TEST (StateXmlReader, ReadsEveryWrittenTreeAsTheFrameworkDoes)
{
    for (const auto& c : stateXmlTrees())
    {
        SCOPED_TRACE (c.name);
        const auto text = textOf (c.tree);
        const auto result = read (text);

        ASSERT_EQ (result.outcome, Outcome::read);
        EXPECT_TRUE (sameTreeAndTypes (result.tree, frameworkTree (text)));
    }
}

TEST (StateXmlReader, ReadsWhatTheFrameworkReadsInEveryFormItWrites)
{
    const char* const texts[] {
        "<a/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Selkor a=\"1\"/>",
        "<?xml version=\"1.0\"?>\n<!-- before --><?pi data?>\n<a><!-- inside --><?pi x?><b/><!-- after --></a><!-- after the root -->",
        "<a <!-- between --> x=\"1\" <?pi?> y = '2'/>",
        "<a\n\tx = \"1\"\r\n y\t=\t'2'   ></a >",
        "<a x=\"1\"y=\"2\"/>",
        "<a single='say \"hi\"' double=\"it's\"/>",
        "<a e=\"&amp;&lt;&gt;&quot;&apos;\" u=\"&AMP;&Lt;&GT;&QUOT;&Apos;\"/>",
        "<a n=\"&#65;&#x42;&#X43;&#9;&#10;&#13;&#1;&#31;&#233;&#x20AC;&#128512;&#x10FFFF;&#0000065;&#xFFfe;\"/>",
        "<a raw=\"tab\there\nline\rreturn 1<2>0\"/>",
        "<a utf8=\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"/>",
        "<a><![CDATA[<b>not an element</b> & ]]><c/></a>",
        "<a>text &amp; more &#65; &#x42; <b/> tail &lt;</a>",
        "<deviation:mute seed:x=\"1\"><automation:automat3/></deviation:mute>",
        "<a-b.c_d:e f-1.2=\"x\" _=\"y\"/>",
        "<1a 2b=\"digits may start names here\"/>",
        "<a/>trailing text <b and whatever follows the root",
        "<a><b></b><c/><d><e x=\"\"/></d></a>",
        "  \r\n\t <a/>",
        "<a x=\"&amp;amp;\" y=\"&lt;b&gt;\"/>",
    };

    std::vector<std::string> all (std::begin (texts), std::end (texts));
    all.push_back ("<a base64:state=\"" + encodedBytes() + "\" base64:notBase64=\"AQID\" after=\"1\"/>");

    for (const auto& text : all)
    {
        SCOPED_TRACE (text);
        const auto result = read (text);
        const auto expected = frameworkTree (text);

        ASSERT_TRUE (expected.isValid()) << "the framework reads it";
        ASSERT_EQ (result.outcome, Outcome::read);
        EXPECT_TRUE (sameTreeAndTypes (result.tree, expected));
    }
}

TEST (StateXmlReader, ReadsAnEmptyBlockOfBytesAsTheFrameworkDoes)
{
    // The framework writes an empty block as "0."; its data is then a null pointer.
    const std::string text ("<Selkor base64:none=\"0.\" base64:three=\"" + encodedBytes() + "\"/>");
    const auto result = read (text);
    ASSERT_EQ (result.outcome, Outcome::read);

    const auto* none = result.tree["none"].getBinaryData();
    ASSERT_NE (none, nullptr);
    EXPECT_TRUE (none->isEmpty());
    EXPECT_TRUE (sameTreeAndTypes (result.tree, frameworkTree (text)));

    // Blocks are still told apart: an empty one from one byte, and three bytes by their last.
    auto longer = result.tree.createCopy();
    longer.setProperty ("none", juce::MemoryBlock ("x", 1), nullptr);
    EXPECT_FALSE (sameTreeAndTypes (longer, result.tree));

    const char otherBytes[] { 1, 2, 4 };
    auto changed = result.tree.createCopy();
    changed.setProperty ("three", juce::MemoryBlock (otherBytes, 3), nullptr);
    EXPECT_FALSE (sameTreeAndTypes (changed, result.tree));
}

TEST (StateXmlReader, LeavesTheConstructsTheFrameworkReadsItsOwnWayToIt)
{
    const char* const texts[] {
        "<a x=\"&unknown;\"/>",
        "<a>&unknown;</a>",
        "<a x=\"&#0;\"/>",
        "<a x=\"&#xD800;\"/>",
        "<a x=\"&#x110000;\"/>",
        "<a x=\"&#00000065;\"/>",                          // eight decimal digits
        "<a x=\"1\" x=\"2\"/>",
        "< a/>",
    };

    std::vector<std::string> all (std::begin (texts), std::end (texts));
    all.push_back ("<a base64:x=\"" + encodedBytes() + "\" x=\"2\"/>");   // both become "x"

    for (const auto& text : all)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (read (text).outcome, Outcome::needsFullParser);

        // The block reader hands these to the framework's parser and gets its tree.
        const auto block = blockAround (text);
        const auto expected = frameworkTree (text);
        const auto tree = selkor::stateblock::readTree (block.getData(), (int) block.getSize());
        EXPECT_EQ (tree.isValid(), expected.isValid());

        if (expected.isValid())
        {
            EXPECT_TRUE (tree.isEquivalentTo (expected));
        }
    }
}

TEST (StateXmlReader, RefusesWhatIsNotWellFormed)
{
    // frameworkReadsPart: the framework's parser returns an element for it, having read only
    // part of the text; every other row it refuses as well.
    struct Case { const char* text; bool frameworkReadsPart; };

    const Case cases[] {
        { "", false },
        { "   ", false },
        { "just words", false },
        { "<", false },
        { "<a", true },
        { "<a x=\"1\"", true },
        { "<a x=\"1", false },
        { "<a x=1/>", true },
        { "<a><b x=1/><c/></a>", true },
        { "<a><b></a>", false },
        { "<a><b></c></a>", true },
        { "<a><b/>", false },
        { "<a></b>", true },
        { "<a>text</a", true },
        { "<a></", true },
        { "<a>&</a>", false },
        { "<a x=\"&\"/>", true },
        { "<a x=\"&#;\"/>", true },
        { "<a x=\"&#12a;\"/>", true },
        { "<a><!-- open</a>", false },
        { "<a><![CDATA[ open</a>", false },
        { "<?xml open", false },
        { "<!DOCTYPE a><a/>", true },
        { "<a/ >", false },
        { "<a x\"1\"/>", false },
        { "<a =\"1\"/>", false },
        { "\xef\xbb\xbf<a/>", false },
        // A name above ASCII: the framework asks the C library, which in the program's locale
        // takes no such character for a letter.
        { "<\xc3\xa9t\xc3\xa9 a=\"1\"/>", false },
        { "<a \xc2\xa0x=\"1\"/>", false },                 // a space above ASCII, or a name
        { "<a x=\"1\"></a\xc3\xa9>", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (read (c.text).outcome, Outcome::refused);
        EXPECT_EQ (frameworkTree (c.text).isValid(), c.frameworkReadsPart);
    }
}

TEST (StateXmlReader, TextThatIsNotUtf8IsLeftToTheBlockReaderWhichReplacesItsBrokenBytes)
{
    // The framework would step over 0xE9's sequence past the closing quote and refuse the text
    // (or read past its end); the block reader reads it with U+FFFD in place of the byte.
    const std::string text ("<Selkor x=\"caf\xe9\"><a y=\"\xff\"/></Selkor>");
    EXPECT_EQ (read (text).outcome, Outcome::needsFullParser);

    const auto block = blockAround (text);
    const auto tree = selkor::stateblock::readTree (block.getData(), (int) block.getSize());
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree["x"].toString(), juce::String (juce::CharPointer_UTF8 ("caf\xef\xbf\xbd")));
    ASSERT_EQ (tree.getNumChildren(), 1);
    EXPECT_EQ (tree.getChild (0)["y"].toString(), juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd")));
}

TEST (StateXmlReader, NestingIsCountedAndCappedWhereTheTagsAreRead)
{
    const auto nested = [] (int levels)
    {
        std::string text;

        for (int i = 0; i < levels; ++i)
            text += "<a x=\"<b>\" <!-- ' -->>";

        for (int i = 0; i < levels; ++i)
            text += "</a>";

        return text;
    };

    struct Case { int levels; int cap; Outcome outcome; };

    for (auto c : { Case { 5, 5, Outcome::read }, Case { 6, 5, Outcome::tooDeep }, Case { 300, 256, Outcome::tooDeep },
                    Case { 1, 0, Outcome::tooDeep } })
    {
        SCOPED_TRACE (c.levels);
        const auto text = nested (c.levels);
        EXPECT_EQ (selkor::StateXmlReader::read (text.data(), text.size(), std::numeric_limits<size_t>::max(), {}, c.cap).outcome, c.outcome);
        EXPECT_EQ (selkor::StateXmlReader::read (text.data(), text.size(), 0, {}, c.cap).outcome, c.outcome) << "on several threads";
        EXPECT_EQ (selkor::StateXmlReader::check (text.data(), text.size(), c.cap), c.outcome);
    }

    // The levels two below the root are read apart on several threads: their depth counts on.
    std::string state ("<Selkor><variants><variant:A01>");

    for (int i = 0; i < 10; ++i)
        state += "<a>";

    for (int i = 0; i < 10; ++i)
        state += "</a>";

    state += "</variant:A01></variants></Selkor>";

    for (auto c : { Case { 13, 13, Outcome::read }, Case { 13, 12, Outcome::tooDeep } })
    {
        SCOPED_TRACE (c.cap);
        EXPECT_EQ (selkor::StateXmlReader::read (state.data(), state.size(), 0, {}, c.cap).outcome, c.outcome);
    }
}

TEST (StateXmlReader, ReadsUpToTheFirstZeroByteAsTheFrameworkDoes)
{
    const std::string text ("<a x=\"1\"/>\0<b/>", 15);
    const auto result = read (text);

    ASSERT_EQ (result.outcome, Outcome::read);
    EXPECT_TRUE (sameTreeAndTypes (result.tree, frameworkTree (text)));
    EXPECT_EQ (read (std::string ("<a>\0</a>", 8)).outcome, Outcome::refused);
}

//==============================================================================
TEST (StateXmlReaderRobustness, ChangedDocumentsAreReadAsTheFrameworkReadsThemOrRefused)
{
    // Every text the reader reads must be one the framework reads into the same tree; the
    // others it refuses or hands over. Single-byte changes of a small state reach most of the
    // reader's branches.
    juce::ValueTree tree ("Selkor");
    tree.setProperty ("name", "a \"b\" & <c> 'd'", nullptr);
    tree.setProperty ("n", 3, nullptr);
    juce::ValueTree child ("deviation:mute");
    child.setProperty ("seed", 12, nullptr);
    child.appendChild (juce::ValueTree ("step").setProperty ("value", 0.5, nullptr), nullptr);
    tree.appendChild (child, nullptr);
    tree.appendChild (juce::ValueTree ("variants"), nullptr);
    const auto original = "<!-- c --><?xml version=\"1.0\"?>" + textOf (tree);

    static constexpr char interesting[] = "<>&\"'/=;#x! \t\n?-[]CDATA\xc3\xa9\x80";
    juce::Random random (31);
    int readCount = 0;

    for (int i = 0; i < 4000; ++i)
    {
        auto text = original;
        const auto at = (size_t) random.nextInt ((int) text.size());
        const auto replacement = random.nextBool() ? interesting[random.nextInt ((int) sizeof (interesting) - 1)]
                                                   : (char) random.nextInt (256);

        switch (random.nextInt (3))
        {
            case 0:  text.erase (at, 1); break;
            case 1:  text.insert (at, 1, replacement); break;
            default: text[at] = replacement; break;
        }

        const auto result = read (text);

        if (result.outcome == Outcome::read)
        {
            ++readCount;
            SCOPED_TRACE (text);
            ASSERT_TRUE (sameTreeAndTypes (result.tree, frameworkTree (text)));
        }
    }

    EXPECT_GT (readCount, 100) << "changes the reader reads as well";
}

TEST (StateXmlReaderRobustness, ElementsReadSideBySideAreReadAsOnOneThread)
{
    // Elements two levels down with children are read apart; their ends are found by a scan
    // that must not be fooled by what looks like a tag: in quotes, comments, CDATA sections,
    // processing instructions and text. Every change of such a document must be read, handed
    // over or refused as on one thread (the helper compares both readings).
    const std::string original =
        "<?xml version=\"1.0\"?> <Selkor a=\"1\"><PARAM id=\"x\" value=\"1\"/>"
        "<variants current=\"A01\">"
        "<variant:A01 n=\"1\"><melodic><step key=\"1\"/><step key=\"2\"></step></melodic><!-- c <x> -->"
        "<deviation:mute seed=\"2\"><step value=\"3\"/></deviation:mute></variant:A01>"
        "<variant:A02 q='a \"/>\" b' r=\"&gt; &#60;\"><![CDATA[<y>]]>text &gt; more>"
        "<rhythm><voice x=\">\" y='<'/></rhythm ></variant:A02>"
        "<variant:A03/><variant:A04></variant:A04><variant:A05 ><a><b><c/></b></a></variant:A05 >"
        "</variants><melodic><deviation:mute><step value=\"1\"/></deviation:mute></melodic></Selkor>";

    const auto expectReadAsTheFrameworkDoes = [] (const std::string& text)
    {
        const auto result = read (text);

        if (result.outcome == Outcome::read)
            EXPECT_TRUE (sameTreeAndTypes (result.tree, frameworkTree (text)));

        return result.outcome;
    };

    ASSERT_EQ (expectReadAsTheFrameworkDoes (original), Outcome::read);

    struct Change { const char* name; const char* from; const char* to; Outcome outcome; };
    const Change changes[] {
        { "cut inside an element read apart", "<step value=\"3\"/>", "<step value=\"3\"", Outcome::refused },
        { "an end tag naming another element", "</melodic><!--", "</melody><!--", Outcome::refused },
        { "an element left open", "<b><c/></b>", "<b><c></b>", Outcome::refused },
        { "a comment left open", "<!-- c <x> -->", "<!-- c <x> ", Outcome::refused },
        { "an unknown declaration", "<!-- c <x> -->", "<!X c <x> >", Outcome::refused },
        { "an entity only the framework reads", "&gt; more", "&nbsp; more", Outcome::needsFullParser },
        { "an attribute without quotes", "<step key=\"1\"/>", "<step key=1/>", Outcome::refused },
        { "a processing instruction", "<![CDATA[", "<?pi <z> ?><![CDATA[", Outcome::read },
        { "a comment inside a start tag, hiding a \">\"", "<step key=\"1\"/>", "<step <!-- > --> key=\"1\"/>", Outcome::read },
        { "comments in start tags that make one element look longer", "<variant:A03/><variant:A04></variant:A04>",
          "<variant:A03><x <!-- > -->/></variant:A03><variant:A04><y <!-- /> -->></y></variant:A04>", Outcome::read },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        auto text = original;
        const auto at = text.find (change.from);
        ASSERT_NE (at, std::string::npos);
        text.replace (at, std::strlen (change.from), change.to);
        EXPECT_EQ (expectReadAsTheFrameworkDoes (text), change.outcome);
    }

    static constexpr char interesting[] = "<>&\"'/=;#! \t-[]?";
    juce::Random random (53);

    for (int i = 0; i < 1500; ++i)
    {
        auto text = original;
        const auto at = (size_t) random.nextInt ((int) text.size());
        const auto replacement = interesting[random.nextInt ((int) sizeof (interesting) - 1)];

        switch (random.nextInt (3))
        {
            case 0:  text.erase (at, 1); break;
            case 1:  text.insert (at, 1, replacement); break;
            default: text[at] = replacement; break;
        }

        SCOPED_TRACE (text);
        expectReadAsTheFrameworkDoes (text);
    }
}

TEST (StateXmlReader, ATextReadIntoTheNodesOfAnotherReadsAsIntoNewOnes)
{
    // Each slot of the first text is handed out, taken from its tree, for the same slot of the
    // second: the reading must give what a fresh reading gives (the same properties in their
    // order and of their kind, the same children) whatever changed between the two.
    const auto bytes = "base64:v=\"" + encodedBytes() + "\"";
    const std::string original =
        "<Selkor a=\"1\"><variants current=\"A01\">"
        "<variant:A01 n=\"1\" m=\"2\"><melodic len=\"4\"><step key=\"1\"/><step key=\"2\" " + bytes + "/></melodic>"
        "<rhythm><voice x=\"1\"/></rhythm></variant:A01>"
        "<variant:A02 k=\"0\" w=\"" + encodedBytes() + "\"><rhythm><voice x=\"2\" y=\"4\"><hit at=\"3\"/></voice></rhythm></variant:A02>"
        "</variants></Selkor>";

    struct Change { const char* name; std::string from, to; Outcome outcome = Outcome::read; };
    const Change changes[] {
        { "nothing", "", "" },
        { "a value", "n=\"1\"", "n=\"9\"" },
        { "a property gone", " m=\"2\"", "" },
        { "a property added", "len=\"4\"", "len=\"4\" z=\"5\"" },
        { "properties in another order", "n=\"1\" m=\"2\"", "m=\"2\" n=\"1\"" },
        { "the first property gone", "n=\"1\" m=\"2\"", "m=\"2\"" },
        { "a property added first", "n=\"1\"", "y=\"0\" n=\"1\"" },
        { "the last property first", "k=\"0\" w=\"" + encodedBytes() + "\"", "w=\"" + encodedBytes() + "\" k=\"0\"" },
        { "a name given twice", "n=\"1\" m=\"2\"", "n=\"1\" m=\"2\" n=\"3\"", Outcome::needsFullParser },
        { "a name given twice, out of order", "len=\"4\"", "len=\"4\" x=\"1\" len=\"5\"", Outcome::needsFullParser },
        { "bytes become text", bytes, "v=\"" + encodedBytes() + "\"" },
        { "text becomes bytes", " w=\"", " base64:w=\"" },
        { "a child gone", "<step key=\"2\" " + bytes + "/>", "" },
        { "a child added", "<step key=\"1\"/>", "<step key=\"1\"/><step key=\"0\"/><step key=\"1\"/>" },
        { "a child of another type", "<melodic len=\"4\"><step key=\"1\"/>", "<melodic len=\"4\"><note key=\"1\"/>" },
        { "an element emptied", "<rhythm><voice x=\"1\"/></rhythm>", "<rhythm/>" },
        { "an empty element filled", "<voice x=\"1\"/>", "<voice x=\"1\"><hit at=\"7\"/><hit at=\"8\"/></voice>" },
        { "children emptied deep down", "<hit at=\"3\"/>", "" },
        { "a child's properties in another order", "x=\"2\" y=\"4\"", "y=\"4\" x=\"2\"" },
        { "a child's value", "x=\"2\" y=\"4\"", "x=\"2\" y=\"5\"" },
    };

    for (const auto threads : readingThreadCounts)
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name + std::string (" read by ") + std::to_string (threads));
        auto text = original;

        if (! change.from.empty())
        {
            const auto at = text.find (change.from);
            ASSERT_NE (at, std::string::npos);
            text.replace (at, change.from.size(), change.to);
        }

        auto before = selkor::StateXmlReader::read (original.data(), original.size(), 0).tree;
        auto oldSlots = before.getChildWithName ("variants");
        ASSERT_EQ (oldSlots.getNumChildren(), 2);

        // A node someone else still holds is never changed: the first slot's melodic child.
        const auto heldElsewhere = oldSlots.getChild (0).getChild (0);
        const auto heldAsRead = heldElsewhere.createCopy();
        std::vector<juce::ValueTree> handedOut;

        const auto recycled = [&] (const juce::ValueTree& node, const char*, size_t)
        {
            auto slot = oldSlots.getChildWithName (node.getType());

            if (! slot.isValid())
                return juce::ValueTree();

            oldSlots.removeChild (slot, nullptr);

            // A value of another kind that reads as the same text is set as the text's.
            if (auto hit = slot.getChildWithName ("rhythm").getChild (0).getChild (0); hit.hasProperty ("at"))
                hit.setProperty ("at", (int) hit["at"], nullptr);

            handedOut.push_back (slot);
            return slot;
        };

        const auto into = selkor::StateXmlReader::read (text.data(), text.size(), 0, {}, std::numeric_limits<int>::max(), recycled,
                                                        threads);
        const auto fresh = selkor::StateXmlReader::read (text.data(), text.size(), 0);
        EXPECT_EQ (into.outcome, change.outcome);
        ASSERT_EQ (fresh.outcome, change.outcome);

        if (change.outcome != Outcome::read)
            continue;

        // The reading lists each slot with the node it was read into, to take its place.
        ASSERT_EQ (handedOut.size(), 2u);
        ASSERT_EQ (into.elements.size(), 2u);

        for (size_t i = 0; i < into.elements.size(); ++i)
        {
            EXPECT_EQ (into.elements[i].known, handedOut[i]);

            // It stands in the element's place already: putting it there again changes nothing.
            EXPECT_EQ (into.elements[i].node, handedOut[i]);
            EXPECT_EQ (handedOut[i].getParent(), into.tree.getChildWithName ("variants"));
            auto& element = into.elements[i];
            auto parent = element.node.getParent();
            const auto index = parent.indexOf (element.node);
            parent.removeChild (index, nullptr);
            parent.addChild (element.known, index, nullptr);
        }

        EXPECT_TRUE (sameTreeAndTypes (into.tree, fresh.tree));
        EXPECT_TRUE (sameTreeAndTypes (heldElsewhere, heldAsRead));
    }
}

TEST (StateXmlReaderConcurrency, EachElementReadIsHandedToTheHookOnceWhereItStandsOnTheThreadThatReadIt)
{
    // Slot A01 is known, A02 read into a node of before, the others read afresh: the hook
    // hears of each element read (not the known one) once, as it stands in the tree with its
    // children read, and what it changes there is in the tree read.
    std::string text = "<Selkor a=\"1\"><variants>";

    for (int slot = 1; slot <= 6; ++slot)
        text += "<variant:A0" + std::to_string (slot) + " n=\"" + std::to_string (slot) + "\"><melodic><step key=\"1\"/>"
              + "<step key=\"2\"/></melodic></variant:A0" + std::to_string (slot) + ">";

    text += "</variants><melodic><deviation:mute><step value=\"1\"/></deviation:mute></melodic></Selkor>";
    const auto fresh = selkor::StateXmlReader::read (text.data(), text.size(), std::numeric_limits<size_t>::max()).tree;
    const auto known = fresh.getChildWithName ("variants").getChild (0).createCopy();

    for (const auto threads : readingThreadCounts)
    {
        SCOPED_TRACE ("read by " + std::to_string (threads));
        auto old = selkor::StateXmlReader::read (text.data(), text.size(), std::numeric_limits<size_t>::max()).tree;
        auto oldSlot = old.getChildWithName ("variants").getChild (1);
        old.getChildWithName ("variants").removeChild (oldSlot, nullptr);

        std::mutex heardLock;
        std::vector<juce::ValueTree> heard;

        const auto findKnown = [&] (const juce::ValueTree& node, const char*, size_t)
        {
            return node.hasType ("variant:A01") ? known : juce::ValueTree();
        };

        const auto findRecycled = [&] (const juce::ValueTree& node, const char*, size_t)
        {
            return node.hasType ("variant:A02") ? oldSlot : juce::ValueTree();
        };

        const auto hook = [&] (juce::ValueTree& node)
        {
            const auto inPlace = node.getParent().hasType ("variants") && node.getNumChildren() == 1
                              && node.getChild (0).getNumChildren() == 2;
            node.setProperty ("heard", inPlace, nullptr);
            const std::lock_guard<std::mutex> locked (heardLock);
            heard.push_back (node);
        };

        const auto result = selkor::StateXmlReader::read (text.data(), text.size(), 0, findKnown, std::numeric_limits<int>::max(),
                                                          findRecycled, threads, hook);
        ASSERT_EQ (result.outcome, Outcome::read);
        const auto slots = result.tree.getChildWithName ("variants");
        ASSERT_EQ (slots.getNumChildren(), 6);

        // The root's own "melodic" is an element two levels below the root too.
        EXPECT_EQ (heard.size(), 6u);
        EXPECT_EQ (std::count (heard.begin(), heard.end(), oldSlot), 1);
        EXPECT_EQ (slots.getChild (1), oldSlot);
        EXPECT_FALSE (slots.getChild (0).hasProperty ("heard"));

        for (int slot = 1; slot < 6; ++slot)
        {
            EXPECT_EQ (std::count (heard.begin(), heard.end(), slots.getChild (slot)), 1) << slot;
            EXPECT_TRUE ((bool) slots.getChild (slot)["heard"]) << slot;
        }
    }
}

TEST (StateXmlReaderRobustness, AnInstructionBeforeTextNeverReachesTheFrameworksParser)
{
    // The unknown entity hands the text over; the framework's parser would read it for ever.
    const std::string text ("<Selkor><?p?>t &unknown;</Selkor>");
    EXPECT_EQ (read (text).outcome, Outcome::needsFullParser);

    const auto block = blockAround (text);
    EXPECT_FALSE (selkor::stateblock::readTree (block.getData(), (int) block.getSize()).isValid());
}

TEST (StateXmlReaderRobustness, RandomBytesNeverCrashTheReader)
{
    juce::Random random (47);

    for (int i = 0; i < 2000; ++i)
    {
        std::string text ((size_t) random.nextInt (400), '\0');

        for (auto& c : text)
            c = (char) random.nextInt (256);

        if (i % 2 == 0)
            text.insert (0, "<Selkor ");

        const auto result = read (text);

        if (result.outcome == Outcome::read)
        {
            EXPECT_TRUE (sameTreeAndTypes (result.tree, frameworkTree (text)));
        }
    }
}
