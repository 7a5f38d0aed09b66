#pragma once

#include "Service/Styles/StyleLoader.h"
#include "Support/GeneratorPanelFixture.h"
#include "Support/StyleTree.h"

namespace selkor::test
{
    /** The generator panel over a style library of its own: the "lookups" scenario with a
        rhythm style "solo" that has no flavours, and whatever the test adds before it loads. */
    struct GeneratorStyleFixture : GeneratorPanelFixture
    {
        /** Loads the tree into a library of the engine's and rebuilds the shown body. */
        void loadLibrary()
        {
            tree.factory.getChildFile ("chord").createDirectory();
            tree.write ("factory/rhythm/solo.style.json", R"({ "id": "solo", "name": "Solo", "entry": { "rhythm": "solo.pipe" },
                                                              "rules": { "solo.pipe": { "kind": "pipeline", "stages": [] } } })");
            engine.styleLoader = std::make_unique<Service::StyleLoader> (tree.factory, tree.user);
            engine.styleLoader->loadStyleLibrary();
            panel->refresh();
        }

        /** Picks a rhythm or melodic style as the state stores it, without a roll. */
        void storeStyle (bool rhythm, const juce::String& id, const juce::String& flavour = {})
        {
            if (rhythm)
                engine.pickRhythmStyle (id);
            else
                engine.pickMelodicStyle (id);

            if (flavour.isNotEmpty())
            {
                if (rhythm)
                    engine.setRhythmFlavour (flavour);
                else
                    engine.setMelodicFlavour (flavour);
            }
        }

        StyleTree tree { "lookups" };
    };
}
