/*
 * Checks a store of slot texts that listens to a "variants" tree and forgets a slot's text once
 * that slot's content changes. The tests build the same two-slot tree, call follow on it before
 * keep stores a text, change the tree, and then ask find whether the text is still there; null
 * means forgotten. A ValueTree is a handle to a shared node, so a slot fetched before a change
 * still names the same slot after it.
 */
#include "Engine/SavedState/SavedVariantTexts.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
    /** "variants" with two slots, each holding a pattern of two steps. */
    juce::ValueTree makeVariants()
    {
        juce::ValueTree variants ("variants");

        for (const auto* name : { "variant:A01", "variant:A02" })
        {
            // Made anew for each slot, because a ValueTree node can have only one parent.
            juce::ValueTree pattern ("pattern");
            pattern.appendChild (juce::ValueTree ("step").setProperty ("key", 1, nullptr), nullptr);
            pattern.appendChild (juce::ValueTree ("step").setProperty ("key", 2, nullptr), nullptr);
            variants.appendChild (juce::ValueTree (name).setProperty ("seed", 5, nullptr), nullptr);
            // getChild returns a handle to the shared node, so appending through this temporary
            // puts the pattern into variants itself.
            variants.getChild (variants.getNumChildren() - 1).appendChild (pattern, nullptr);
        }

        return variants;
    }

    juce::MemoryBlock textOf (const char* text)
    {
        // The terminating zero is left out, so the block is as long as the text and a byte
        // comparison sees nothing extra.
        return juce::MemoryBlock (text, std::strlen (text));
    }
}

TEST (SavedVariantTexts, AChangeAnywhereInASlotForgetsThatSlotOnly)
{
    using Change = std::function<void (juce::ValueTree& variants, juce::UndoManager&)>;
    struct Case { const char* name; Change change; bool firstKept, secondKept; };

    // The second step of the first slot, two levels below the slot's own node, so its changes have
    // to be traced up to the slot they belong to.
    const auto stepOf = [] (juce::ValueTree& variants) { return variants.getChild (0).getChild (0).getChild (1); };

    // A change inside a slot, at whatever depth, costs that slot's text. A change to the
    // properties or order of "variants" costs none, though a removed slot loses its own. Writing
    // key 2 over key 2 changes nothing, so both texts stay.
    const Case cases[] {
        { "a property of a step", [=] (auto& v, auto&) { stepOf (v).setProperty ("key", 9, nullptr); }, false, true },
        { "a property removed", [=] (auto& v, auto&) { stepOf (v).removeProperty ("key", nullptr); }, false, true },
        { "a property of the slot", [] (auto& v, auto&) { v.getChild (1).setProperty ("seed", 6, nullptr); }, true, false },
        { "a step added", [] (auto& v, auto&) { v.getChild (0).getChild (0).appendChild (juce::ValueTree ("step"), nullptr); }, false, true },
        { "a step removed", [] (auto& v, auto&) { v.getChild (0).getChild (0).removeChild (0, nullptr); }, false, true },
        { "steps reordered", [] (auto& v, auto&) { v.getChild (0).getChild (0).moveChild (0, 1, nullptr); }, false, true },
        { "the same value again", [=] (auto& v, auto&) { stepOf (v).setProperty ("key", 2, nullptr); }, true, true },
        { "a property of variants", [] (auto& v, auto&) { v.setProperty ("current", "A02", nullptr); }, true, true },
        { "slots reordered", [] (auto& v, auto&) { v.moveChild (0, 1, nullptr); }, true, true },
        { "a slot added", [] (auto& v, auto&) { v.appendChild (juce::ValueTree ("variant:A03"), nullptr); }, true, true },
        { "a slot removed", [] (auto& v, auto&) { v.removeChild (1, nullptr); }, true, false },
        { "a change undone", [=] (auto& v, auto& undo)
          {
              // The key goes from 2 to 7 and back to 2. The tree ends as it began, yet the text is
              // gone, because forgetting follows the changes and not a comparison of content.
              undo.beginNewTransaction();
              stepOf (v).setProperty ("key", 7, &undo);
              undo.undo();
          }, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto variants = makeVariants();
        // Fetched before the change, so that after a reorder or a removal find still asks about
        // the same slot and not about whatever stands at that index.
        const auto first = variants.getChild (0), second = variants.getChild (1);
        juce::UndoManager undo;

        SavedVariantTexts texts;
        texts.follow (variants);
        texts.keep (first, textOf ("<variant:A01/>"));
        texts.keep (second, textOf ("<variant:A02/>"));

        c.change (variants, undo);

        EXPECT_EQ (texts.find (first) != nullptr, c.firstKept);
        EXPECT_EQ (texts.find (second) != nullptr, c.secondKept);
    }
}

// The seed goes from 5 to 99 while the slot is detached. A text matched by the node alone would be
// found again although its slot had changed, so leaving and coming back has to cost the text.
TEST (SavedVariantTexts, ASlotThatLeftIsNotTrustedWhenItComesBack)
{
    auto variants = makeVariants();
    auto slot = variants.getChild (0);
    SavedVariantTexts texts;
    texts.follow (variants);
    texts.keep (slot, textOf ("<variant:A01/>"));

    variants.removeChild (slot, nullptr);
    slot.setProperty ("seed", 99, nullptr);   // unheard: the slot is not under "variants" now
    variants.addChild (slot, 0, nullptr);

    EXPECT_EQ (texts.find (slot), nullptr);
}

TEST (SavedVariantTexts, FollowingAnotherNodeForgetsEverything)
{
    auto variants = makeVariants();
    SavedVariantTexts texts;
    texts.follow (variants);
    texts.keep (variants.getChild (0), textOf ("x"));

    texts.follow (variants);
    EXPECT_EQ (texts.numKept(), 1u) << "the same node again keeps the texts";

    // Equal in content to the first tree but a different node, so the count of 0 shows that follow
    // goes by the node's identity.
    const auto replacement = makeVariants();
    texts.follow (replacement);
    EXPECT_EQ (texts.numKept(), 0u);
    EXPECT_EQ (texts.find (variants.getChild (0)), nullptr);

    // The old node is not listened to any more: its changes do not reach the new texts.
    texts.keep (replacement.getChild (0), textOf ("y"));
    variants.getChild (0).setProperty ("seed", 1, nullptr);
    EXPECT_NE (texts.find (replacement.getChild (0)), nullptr);
}

// The three cases put a shorter, a longer and an empty text where a forgotten one was. Neither a
// leftover tail of the old text nor a cut at its length may show.
TEST (SavedVariantTexts, ATextWrittenIntoAForgottenTextsMemoryHoldsExactlyItsOwnBytes)
{
    struct Case { const char* name; const char* before; const char* after; };

    const Case cases[] {
        { "a shorter text", "<variant:A01 seed=\"12345\"/>", "<variant:A01/>" },
        { "a longer text", "<variant:A01/>", "<variant:A01 seed=\"123456789\"/>" },
        { "an empty text", "<variant:A01/>", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto variants = makeVariants();
        const auto first = variants.getChild (0), second = variants.getChild (1);
        SavedVariantTexts texts;
        texts.follow (variants);
        texts.keep (first, textOf (c.before));
        texts.keep (second, textOf ("<variant:A02/>"));

        first.getChild (0).getChild (0).setProperty ("key", 9, nullptr);   // forgets the first slot's text
        ASSERT_EQ (texts.find (first), nullptr);
        texts.keep (first, textOf (c.after));
        // Called once the new text is in place: dropping spare memory must leave both kept texts
        // readable, which the two lookups below check.
        texts.releaseSpareMemory();

        const auto* kept = texts.find (first);
        ASSERT_NE (kept, nullptr);
        EXPECT_EQ (std::string (kept->begin(), kept->end()), std::string (c.after));

        const auto* untouched = texts.find (second);
        ASSERT_NE (untouched, nullptr);
        EXPECT_EQ (std::string (untouched->begin(), untouched->end()), std::string ("<variant:A02/>"));
    }
}
