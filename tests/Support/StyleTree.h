#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "Service/StyleLoader.h"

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
            root = juce::File::getSpecialLocation (juce::File::tempDirectory)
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
