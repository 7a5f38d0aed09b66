#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "Service/Styles/StyleLoader.h"

#include <atomic>
#include <functional>
#include <thread>

namespace selkor::test
{
    /** A temporary factory folder and user folder, filled from a fixture scenario under
        tests/Service/Fixtures/StyleLoader and removed again afterwards. */
    struct StyleTree
    {
        explicit StyleTree (const char* scenario = nullptr)
        {
            // Under the test run's own HOME: a name picked in the shared temporary folder
            // could be picked by a test running in parallel too.
            root = juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                       .getNonexistentChildFile ("selkor-styles", "", false);
            root.createDirectory();

            if (scenario != nullptr)
                juce::File (SELKOR_TESTS_FOLDER).getChildFile ("Service/Fixtures/StyleLoader")
                    .getChildFile (scenario).copyDirectoryTo (root);

            factory = root.getChildFile ("factory");
            user = root.getChildFile ("user");
            factory.createDirectory();
            user.createDirectory();
        }

        ~StyleTree() { root.deleteRecursively(); }

        void write (const juce::String& relativePath, const juce::String& text) const
        {
            const auto file = root.getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            ASSERT_TRUE (file.replaceWithText (text));
        }

        juce::String chordPath() const { return factory.getChildFile ("chord").getFullPathName(); }

        /** Copies a file of the shipped factory styles (resources/styles) to the same place in
            the factory folder. */
        void copyShipped (const juce::String& relativePath) const
        {
            const auto target = factory.getChildFile (relativePath);
            target.getParentDirectory().createDirectory();
            ASSERT_TRUE (juce::File (SELKOR_RESOURCES_FOLDER).getChildFile ("styles").getChildFile (relativePath)
                             .copyFileTo (target));
        }

        juce::File root, factory, user;

        JUCE_DECLARE_NON_COPYABLE (StyleTree)
    };

    /** A tree from a fixture scenario and a library loaded from it. */
    struct LoadedLibrary
    {
        explicit LoadedLibrary (const char* scenario) : tree (scenario) { loader.loadStyleLibrary(); }

        StyleTree tree;
        Service::StyleLoader loader { tree.factory, tree.user };
    };

    /** The "writing" scenario with the shipped schema and the shipped chord style
        "pop-chords", which is given a flavour "bright" and a genre index to show what a style
        saved from it leaves out; loaded. */
    struct WritingLibrary
    {
        WritingLibrary() : tree ("writing")
        {
            tree.copyShipped ("style.schema.json");
            tree.copyShipped ("chord/pop-chords.style.json");

            const auto file = tree.factory.getChildFile ("chord/pop-chords.style.json");
            auto pop = juce::JSON::parse (file);
            pop["meta"].getDynamicObject()->setProperty ("x-genreIndex", 4);
            pop.getDynamicObject()->setProperty ("flavours", juce::JSON::parse (
                R"({"bright": {"name": "Bright", "patch": {"macros.chord.richness": 40}}})"));
            EXPECT_TRUE (file.replaceWithText (juce::JSON::toString (pop)));

            loader.loadStyleLibrary();
        }

        juce::File userFile (const juce::String& name) const { return tree.user.getChildFile (name); }

        StyleTree tree;
        Service::StyleLoader loader { tree.factory, tree.user };
    };

    /** Reloads the library `reloads` times while another thread runs `readIsRight` `reads`
        times; returns how many of those reads went wrong. */
    inline int wrongReadsWhileReloading (Service::StyleLoader& loader, int reloads, int reads,
                                         const std::function<bool()>& readIsRight)
    {
        std::atomic<int> wrongReads { 0 };

        std::thread reader ([&]
        {
            for (int i = 0; i < reads; ++i)
                if (! readIsRight())
                    ++wrongReads;
        });

        for (int i = 0; i < reloads; ++i)
            loader.loadStyleLibrary();

        reader.join();
        return wrongReads.load();
    }
}
