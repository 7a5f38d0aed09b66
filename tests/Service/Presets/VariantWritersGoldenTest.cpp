#include "Engine/Core/Labels.h"
#include "Engine/Undo/TransactionName.h"
#include "SelkorEngine.h"
#include "Service/Presets/VariantManager.h"
#include "Support/EngineFixture.h"
#include "Support/FullPattern.h"
#include "Support/MessageLoop.h"
#include "Support/TypedTreeText.h"
#include "Utility/ThreadRandom.h"

#include <gtest/gtest.h>

#include <functional>

// The writers of a variant switch and a preset load are fast paths over large trees. What they
// leave behind (the tree with its value types, the saved bytes, the undo steps and what undo
// brings back) must stay what the plain copying code left: the golden files hold that, written
// once by it. SELKOR_WRITE_GOLDEN=1 writes them anew; do that only on purpose.

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    const juce::File goldenFolder { juce::String (SELKOR_TESTS_FOLDER) + "/Fixtures/Golden/VariantWriters" };

    // Nodes down to this depth are written out; below it each subtree is one digest line.
    constexpr int goldenTreeDepth = 2;
    constexpr juce::int64 goldenSeed = 20261219;
    constexpr std::int64_t goldenEpochMs = 1700000000000;

    juce::ValueTree liveState (SelkorEngine& engine) { return engine.parameters.state; }

    void setSwing (juce::ValueTree tree, double swing)
    {
        tree.getChildWithProperty (ids::id, "SWING").setProperty (ids::value, swing, nullptr);
    }

    /** A live full pattern whose slots A01 (swing 50) and A02 (swing 30) are used. */
    void storeTwoFullVariants (SelkorEngine& engine)
    {
        addFullPattern (liveState (engine));
        engine.variants.ensureVariant ("A01", true, false);
        setSwing (liveState (engine), 30.0);
        engine.variants.ensureVariant ("A02", true, false);
        setSwing (liveState (engine), 50.0);
        engine.variants.refresh();
    }

    /** A preset as a file brings it: a full pattern stored in every slot, each slot with a
        swing of its own, so that slots differ. */
    juce::ValueTree presetWithManyVariants (SelkorEngine& engine)
    {
        auto preset = liveState (engine).createCopy();
        addFullPattern (preset);
        auto variantsNode = preset.getOrCreateChildWithName (ids::variants, nullptr);

        for (int slot = 0; slot < 128; ++slot)
        {
            setSwing (preset, 20.0 + slot * 0.5);
            auto variant = variantsNode.getOrCreateChildWithName (selkor::variantKey (slot), nullptr);
            Service::VariantManager::storeStateInSlot (variant, preset, nullptr);
        }

        setSwing (preset, 45.0);
        variantsNode.setProperty (ids::current, "A01", nullptr);
        return preset;
    }

    void switchAndSettle (SelkorEngine& engine, const char* label, bool create)
    {
        engine.variants.switchVariant (label, create);
        ASSERT_TRUE (runMessageLoopUntilIdle());
    }

    struct Case
    {
        const char* name;
        std::function<void (SelkorEngine&)> prepare;
        std::function<void (SelkorEngine&)> act;
    };

    const std::vector<Case>& goldenCases()
    {
        static const std::vector<Case> cases {
            { "switch-used-to-used", storeTwoFullVariants,
              [] (SelkorEngine& e) { switchAndSettle (e, "A02", false); } },
            { "switch-used-to-unused-created", storeTwoFullVariants,
              [] (SelkorEngine& e) { switchAndSettle (e, "D04", true); } },
            { "switch-used-to-unused-falls-back", storeTwoFullVariants,
              [] (SelkorEngine& e) { switchAndSettle (e, "D04", false); } },
            { "switch-unused-to-used",
              [] (SelkorEngine& e)
              {
                  storeTwoFullVariants (e);
                  liveState (e).getChildWithName (ids::variants).setProperty (ids::current, "E05", nullptr);
              },
              [] (SelkorEngine& e) { switchAndSettle (e, "A02", false); } },
            { "switch-back-and-forth", storeTwoFullVariants,
              [] (SelkorEngine& e) { switchAndSettle (e, "A02", false); switchAndSettle (e, "A01", false); } },
            { "preset-merge-many-variants", [] (SelkorEngine&) {},
              [] (SelkorEngine& e) { e.applyStateTree (presetWithManyVariants (e), false, false, false, "Preset", false, false); } },
            { "preset-load-many-variants", [] (SelkorEngine&) {},
              [] (SelkorEngine& e)
              {
                  e.loadState (presetWithManyVariants (e), "preset", "Preset", false, false, true, "Preset", false, true);
                  ASSERT_TRUE (runMessageLoopUntilIdle());
              } },
        };

        return cases;
    }

    juce::String savedBytesText (SelkorEngine& engine)
    {
        juce::MemoryBlock saved;
        engine.getStateInformation (saved);
        return juce::String ((juce::int64) saved.getSize()) + " bytes "
             + digestText (stableDigest (saved.getData(), saved.getSize()));
    }

    /** The undo steps newest first: action id, label with its arguments, and context; the time
        and the sizes a sealed name carries are left out. */
    juce::String undoStepsText (SelkorEngine& engine)
    {
        engine.undoManager.sealCurrentTransaction();
        const auto names = engine.undoManager.getUndoDescriptions();
        juce::String text;
        text << names.size() << " steps\n";

        for (const auto& name : names)
        {
            const auto parsed = parseTransactionName (name);
            text << parsed.actionId << " | " << parsed.label << " [" << parsed.labelArgs.joinIntoString (",")
                 << "] | " << parsed.context << "\n";
        }

        return text;
    }

    /** Everything the golden file holds for one case, run on a fresh engine. */
    juce::String goldenTextOf (const Case& c)
    {
        // Lane seeds and the instance's trig seed are drawn from this thread's generator.
        selkor::seedThreadRandom (goldenSeed);
        EngineRig rig;
        auto& engine = rig.engine;
        engine.undoManager.epochClock = [] { return goldenEpochMs; };
        engine.generationLedger.epochClock = [] { return goldenEpochMs; };
        c.prepare (engine);
        EXPECT_TRUE (runMessageLoopUntilIdle());
        engine.undoManager.clearUndoHistory();

        const auto before = typedTreeText (liveState (engine));
        c.act (engine);

        juce::String text;
        text << "== tree\n" << juce::String (typedTreeText (liveState (engine), goldenTreeDepth));
        text << "== saved\n" << savedBytesText (engine) << "\n";
        text << "== undo\n" << undoStepsText (engine);

        engine.undoSteps (engine.undoManager.getUndoDescriptions().size());
        EXPECT_TRUE (runMessageLoopUntilIdle());
        const auto undone = typedTreeText (liveState (engine));
        // "no" for these fixtures: their lanes are not brought to the pattern's length, which the
        // refresh after the undo does. VariantManagerTest checks an exact undo on a settled state.
        text << "== undo restores the tree before, with its types: " << (undone == before ? "yes" : "no") << "\n";
        return text;
    }
}

TEST (VariantWritersGolden, TreesSavedBytesAndUndoStepsMatchThePlainCopyingWriters)
{
    const auto writeGolden = juce::SystemStats::getEnvironmentVariable ("SELKOR_WRITE_GOLDEN", {}) == "1";

    for (const auto& c : goldenCases())
    {
        SCOPED_TRACE (c.name);
        const auto file = goldenFolder.getChildFile (juce::String (c.name) + ".txt");
        const auto text = goldenTextOf (c);

        if (writeGolden)
        {
            ASSERT_TRUE (goldenFolder.createDirectory());
            ASSERT_TRUE (file.replaceWithText (text, false, false, "\n"));
            continue;
        }

        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
        EXPECT_EQ (firstDifferentLine (file.loadFileAsString().toStdString(), text.toStdString()), "");
    }
}
