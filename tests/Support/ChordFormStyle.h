#pragma once

#include "Support/StyleTree.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <memory>

namespace selkor::test
{
    /** A factory folder with the shipped schema and the shipped Pop chord style (chord genre
        row 2), whose form can be replaced: the form rule "form.song" with the states given as
        JSON text, starting at "start". */
    struct ChordFormStyle
    {
        ChordFormStyle()
        {
            tree.copyShipped ("style.schema.json");
            tree.copyShipped ("chord/pop-chords.style.json");
            pristine = file().loadFileAsString();
        }

        juce::File file() const { return tree.factory.getChildFile ("chord/pop-chords.style.json"); }

        /** Writes the style with a form of these states (no form for empty text) and returns a
            library loaded from the folder. */
        std::unique_ptr<Service::StyleLoader> load (const juce::String& statesJson, const juce::String& start = "home")
        {
            auto style = juce::JSON::parse (pristine);

            if (statesJson.isNotEmpty())
            {
                style["entry"].getDynamicObject()->setProperty ("form", "form.song");
                auto form = juce::JSON::parse (R"({"kind": "form"})");
                form.getDynamicObject()->setProperty ("start", start);
                form.getDynamicObject()->setProperty ("states", juce::JSON::parse (statesJson));
                style["rules"].getDynamicObject()->setProperty ("form.song", form);
            }

            EXPECT_TRUE (file().replaceWithText (juce::JSON::toString (style)));

            auto loader = std::make_unique<Service::StyleLoader> (tree.factory, tree.user);
            loader->loadStyleLibrary();
            EXPECT_EQ (loader->chordGenreInfo (2).styleId, "pop-chords") << loader->statusText();
            return loader;
        }

        StyleTree tree;
        juce::String pristine;
    };
}
