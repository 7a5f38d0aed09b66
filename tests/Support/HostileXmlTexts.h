#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** XML texts that hide their nesting from a count on the raw text: the framework's parser, meeting
    a malformed tag, ends the element there, reads the rest as its parent's content and recurses
    once per "<b>" that follows, so each of these overflowed the stack of whichever reader handed
    it to that parser. Every reader of outside XML must refuse them. Shared by the tests of those
    readers. */
namespace selkor::test
{
    struct HostileXmlText
    {
        const char* name;
        std::string text;
    };

    /** "<?xml ...?><Selkor>", the head, then "<b>" levels times. */
    inline std::string xmlWithHiddenNesting (const char* head, int levels)
    {
        std::string text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Selkor>");
        text += head;
        text.reserve (text.size() + 3 * (size_t) levels + 16);

        for (int i = 0; i < levels; ++i)
            text += "<b>";

        return text;
    }

    inline std::string closingTags (const char* name, int count)
    {
        std::string text;

        for (int i = 0; i < count; ++i)
            text += std::string ("</") + name + ">";

        return text;
    }

    inline std::vector<HostileXmlText> hostileXmlTexts()
    {
        return {
            { "a quote where a name belongs, 60000 levels", xmlWithHiddenNesting ("<a \"", 60000) },
            { "a quote where a name belongs, 1000000 levels", xmlWithHiddenNesting ("<a \"", 1000000) },
            { "an apostrophe where a name belongs", xmlWithHiddenNesting ("<a '", 60000) },
            { "a value without quotes", xmlWithHiddenNesting ("<a x=y", 60000) },
            { "an entity for a value", xmlWithHiddenNesting ("<a x=&lt;", 60000) },
            // The framework asks the C library whether "×" belongs to a name: it does not, so the
            // tag ends there and the quoted value is read as content.
            { "a name the framework ends early, levels in a value",
              xmlWithHiddenNesting ("<a\xc3\x97 x=\"", 60000) + "\"/></Selkor>" },
            // Well formed: the comment in the start tag holds a quote, which fooled a count of
            // quotes into reading the levels as one value.
            { "a comment holding a quote in a start tag",
              xmlWithHiddenNesting ("<a <!-- \" -->>", 60000) + closingTags ("b", 60000) + "</a></Selkor>" },
        };
    }

    /** The one-line reasons the bounded reader gives for these texts. */
    inline bool isHiddenNestingRefusal (const juce::String& reason)
    {
        return reason.contains ("is not well-formed XML") || reason.contains ("nested deeper than");
    }
}
