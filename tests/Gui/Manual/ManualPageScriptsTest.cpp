/*
 * Checks the JavaScript texts that are run in the manual's page, as strings and without a browser.
 * Fixed scripts and the style sheet are compared exactly, while scripts built from a query or an
 * id are taken apart again, so that their arguments can be read back as JSON and compared with
 * what went in. The find script is made of the query's variants, the style sheet and the steps of
 * the clear script, so a change to one of these also changes the find.
 */
#include "Gui/Manual/ManualPageScripts.h"

#include <gtest/gtest.h>

namespace scripts = Gui::ManualPageScripts;

TEST (ManualPageScripts, QueryVariantsInTheirOrderWithoutDuplicates)
{
    struct Case { const char* query; juce::StringArray expected; };
    // First comes the query, trimmed and with runs of spaces made one, then hyphens for its
    // spaces, spaces for its hyphens, and neither. Empty variants and repeats are left out: a
    // single hyphen gives itself and a space, as removing it leaves nothing. In "a - b" both
    // spaces become hyphens beside the one already there, hence three in a row.
    const Case cases[] = {
        { "note  length", { "note length", "note-length", "notelength" } },
        { "note-length", { "note-length", "note length", "notelength" } },
        { "  kick ", { "kick" } },
        { "  ", {} },
        { "", {} },
        { "a - b", { "a - b", "a---b", "a   b", "ab" } },
        { "-", { "-", " " } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (scripts::queryVariants (c.query), c.expected) << c.query;
}

TEST (ManualPageScripts, FixedTextsAndTheStyleSheetAreExact)
{
    // The ::highlight rules and the mark rules carry the same two colours, so a match looks alike
    // whichever of them marks it.
    EXPECT_EQ (scripts::makeFindCss(),
               "::highlight(selkor-match){background-color:rgba(255,176,0,0.25);}"
               "::highlight(selkor-current){background-color:rgb(255,176,0);color:#1A1A1A;}"
               "mark[data-selkor]{background:none;color:inherit;}"
               "mark.selkor-match{background-color:rgba(255,176,0,0.25);}"
               "mark.selkor-current{background-color:rgb(255,176,0);color:#1A1A1A;}");

    EXPECT_STREQ (scripts::markPlaceCall, "window.__selkorMark&&window.__selkorMark()");
    EXPECT_STREQ (scripts::selectionScript, "window.getSelection().toString()");
    // A heading counts as the top one when its upper edge is at most 8 pixels below the window's.
    // The loop stops at the first heading further down, which works because querySelectorAll
    // returns them in document order. With no such heading the text reads top=#null.
    EXPECT_STREQ (scripts::pageStateScript,
                  "(function(){var hs=document.querySelectorAll('h1[id],h2[id],h3[id]');var top=null;"
                  "for(var i=0;i<hs.length;i++){if(hs[i].getBoundingClientRect().top<=8){top=hs[i].id;}else{break;}}"
                  "return 'y='+Math.round(window.scrollY)+' width='+window.innerWidth+' top=#'+top+' keeper='"
                  "+(window.__selkorPlaceKeeper?'on':'off')+' place=#'+window.__selkorPlace+' last='+window.__selkorLast;})()");
}

TEST (ManualPageScripts, ArgumentsGoInAsJsonLiteralsOnOneLine)
{
    // The id holds quotes, a backslash, a closing script tag and a newline, the characters most
    // likely to break a literal.
    const auto jump = scripts::makeJumpScript ("say \"hi\"\\ </script>\nnext");
    // An empty id, or one the page lacks, scrolls to the top and answers false; a found one is
    // remembered as the place and answers true.
    const juce::String prefix ("(function(id){var e=id?document.getElementById(id):null;if(!e){window.scrollTo(0,0);return false;}"
                               "e.scrollIntoView({block:'start'});window.__selkorPlace=id;window.__selkorLast='jumped #'+id;return true;})(");
    ASSERT_TRUE (jump.startsWith (prefix));
    ASSERT_TRUE (jump.endsWith (")"));
    // Between the prefix and the last bracket only the argument is left.
    const auto literal = jump.substring (prefix.length(), jump.length() - 1);
    const auto parsed = juce::JSON::fromString (literal);
    ASSERT_TRUE (parsed.isString()) << literal;
    EXPECT_EQ (parsed.toString(), "say \"hi\"\\ </script>\nnext");
    EXPECT_FALSE (jump.containsChar ('\n'));

    for (const bool fromTop : { true, false })
    {
        const auto find = scripts::makeFindScript ("note-\"length\"", fromTop);
        EXPECT_FALSE (find.containsChar ('\n'));
        const auto tail = juce::String (",") + (fromTop ? "true" : "false") + ")";
        ASSERT_TRUE (find.endsWith (tail));

        // The call's arguments: the variants as one JSON array, then the sheet as one string.
        const auto arguments = find.fromLastOccurrenceOf ("})(", false, false).dropLastCharacters (tail.length());
        // The first bracket followed by a comma and a quote ends the array and begins the sheet.
        // Adding 1 keeps the bracket in the array's part, and the substring for the sheet skips
        // one character more, the comma.
        const auto arrayEnd = arguments.indexOf ("],\"") + 1;
        const auto variants = juce::JSON::fromString (arguments.substring (0, arrayEnd));
        const auto sheet = juce::JSON::fromString (arguments.substring (arrayEnd + 1));
        ASSERT_TRUE (variants.isArray()) << arguments;
        ASSERT_TRUE (sheet.isString()) << arguments;
        juce::StringArray variantTexts;
        for (const auto& v : *variants.getArray())
            variantTexts.add (v.toString());
        EXPECT_EQ (variantTexts, scripts::queryVariants ("note-\"length\""));
        EXPECT_EQ (sheet.toString(), scripts::makeFindCss());
    }
}

TEST (ManualPageScripts, TheFindHoldsTheClearStepsInlineAndEveryScriptIsOneExpression)
{
    const juce::String clear (scripts::clearScript);
    ASSERT_TRUE (clear.startsWith ("(function(){"));
    ASSERT_TRUE (clear.endsWith ("return true;})()"));
    // The clear steps without their wrapper and final return must stand in the find as a call of
    // their own, so that old marks are removed before new ones are made.
    const auto steps = clear.fromFirstOccurrenceOf ("(function(){", false, false).upToLastOccurrenceOf ("return true;", false, false);
    EXPECT_TRUE (scripts::makeFindScript ("kick", true).contains ("(function(){" + steps + "})();"));

    for (const auto& script : juce::StringArray { scripts::placeKeeperScript, scripts::pageStateScript, clear,
                                                   scripts::makeFindScript ("kick", false), scripts::makeJumpScript ("tempo") })
    {
        EXPECT_TRUE (script.startsWith ("(function(")) << script;
        EXPECT_TRUE (script.endsWith (")")) << script;
        EXPECT_FALSE (script.containsChar ('\n'));
        // Brackets balance outside string literals: a lost one would be a syntax error in the page.
        int depth = 0;
        // The quote character that opened the current string literal, or 0 outside one.
        juce::juce_wchar quote = 0;
        for (auto p = script.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            // Inside a literal brackets don't count, and a backslash takes the next character with
            // it, so an escaped quote doesn't end the literal.
            if (quote != 0) { if (c == '\\') p.getAndAdvance(); else if (c == quote) quote = 0; continue; }
            if (c == '\'' || c == '"') quote = c;
            else if (c == '(' || c == '{' || c == '[') ++depth;
            else if (c == ')' || c == '}' || c == ']') { --depth; EXPECT_GE (depth, 0) << script; }
        }
        EXPECT_EQ (depth, 0) << script;
        // A quote left open at the end would mean an unfinished literal.
        EXPECT_EQ (quote, 0) << script;
    }
}
