/*
 * Loads stored patterns into the engine and checks which melodic sides change, what is derived
 * from the steps and how undo treats the load. The configured patternTarget picks the sides: the
 * fixture starts with 2, which writes both, and single tests switch to 1 or 0 before loading. A
 * load replaces the steps, works out the root key, and sets the pattern name on the root. Results
 * are read through the fixture's root, which shares its data with the engine's state.
 */
#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"
#include "Service/Patterns/LaneSubtrees.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
    namespace ids = selkor::ids;

    struct SelkorEnginePatternLoad : selkor::test::EngineFixture
    {
        // The body runs after all members are initialised, so side can already use root although
        // root is declared further down. Clearing the history last keeps the setup out of the undo
        // tests.
        SelkorEnginePatternLoad()
        {
            SelkorEngineTestAccess::configuration (engine).patternTarget = 2;
            side (false).setProperty (ids::aiNotes, "kept notes", nullptr);
            engine.undoManager.clearUndoHistory();
        }

        juce::ValueTree root = engine.parameters.state;

        // Creates the side if it is missing, outside the undo history, so even a read through this
        // helper can add to the state.
        juce::ValueTree side (bool anti) { return getOrCreateMelodicPattern (root, anti, nullptr); }

        /** A stored pattern of steps on the given keys, none muted. */
        static juce::ValueTree storedPattern (std::initializer_list<int> keys)
        {
            juce::ValueTree pattern (ids::pattern, { { ids::steps, (int) keys.size() } });

            for (auto key : keys)
                pattern.appendChild (juce::ValueTree (ids::step, { { ids::key, key }, { ids::mute, 0 } }), nullptr);

            return pattern;
        }

        // A step without a key appears as 0, so the result has one entry for each child.
        static std::vector<int> keys (const juce::ValueTree& node)
        {
            std::vector<int> result;

            for (const auto& child : node)
                result.push_back ((int) child[ids::key]);

            return result;
        }
    };
}

TEST_F (SelkorEnginePatternLoad, ThePatternIsFoundWhereverAStoredTreeKeepsIt)
{
    struct Case { const char* name; std::function<juce::ValueTree (juce::ValueTree)> wrap; };

    // The last case puts another child ahead of the pattern, so taking the first child of the tree
    // would not be enough to find it.
    for (const auto& c : { Case { "the tree itself", [] (juce::ValueTree p) { return p; } },
                           Case { "melodic/pattern", [] (juce::ValueTree p)
                                  {
                                      juce::ValueTree tree ("Selkor"), melodic (ids::melodic);
                                      melodic.appendChild (p, nullptr);
                                      tree.appendChild (melodic, nullptr);
                                      return tree;
                                  } },
                           Case { "a direct pattern", [] (juce::ValueTree p)
                                  {
                                      juce::ValueTree tree ("Selkor");
                                      tree.appendChild (juce::ValueTree ("other"), nullptr);
                                      tree.appendChild (p, nullptr);
                                      return tree;
                                  } } })
    {
        SCOPED_TRACE (c.name);
        // The stored pattern is built anew for each case, because a ValueTree can have only one
        // parent at a time.
        engine.loadPattern (c.wrap (storedPattern ({ 4, 4, 9 })), c.name);

        for (auto anti : { false, true })
        {
            EXPECT_EQ (keys (side (anti)), (std::vector<int> { 4, 4, 9 }));
            EXPECT_EQ (side (anti)[ids::name].toString(), c.name);
            // Key 4 occurs twice and 9 once, so 4 becomes the root key on both sides.
            EXPECT_EQ ((int) side (anti)[ids::rootKey], 4);
        }

        EXPECT_EQ (root[ids::patternName].toString(), c.name);
        EXPECT_EQ (engine.undoManager.lastActionId, "melodic-load");
    }
}

TEST_F (SelkorEnginePatternLoad, ATreeWithoutAPatternIsRefusedAndLogged)
{
    juce::ValueTree tree ("Selkor");
    tree.appendChild (juce::ValueTree (ids::melodic), nullptr);
    // A deep copy is needed: a second handle would change along with root and the comparison would
    // hold whatever happened.
    const auto before = root.createCopy();
    const auto revision = engine.undoManager.editRevision.load();

    const selkor::test::ScopedLogCapture log;
    engine.loadPattern (tree, "x");

    EXPECT_TRUE (log.getLines().contains ("loadPattern: no <pattern> in 'x' - not loaded")) << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (engine.undoManager.editRevision.load(), revision);
    EXPECT_TRUE (root.isEquivalentTo (before));
}

TEST_F (SelkorEnginePatternLoad, TargetOneChangesOnlyTheAntiPattern)
{
    // Both sides' root keys are worked out again; the pattern's stays what it was.
    SelkorEngine::estimateMelodicRootKey (root, nullptr, 0);
    // Copied after the root key has been worked out, so the estimate that runs again during the
    // load finds the same value and leaves the side equal.
    const auto pattern = side (false).createCopy();
    SelkorEngineTestAccess::configuration (engine).patternTarget = 1;
    engine.loadPattern (storedPattern ({ 2, 2, 2, 7 }), "anti only");

    EXPECT_TRUE (side (false).isEquivalentTo (pattern));
    EXPECT_EQ (keys (side (true)), (std::vector<int> { 2, 2, 2, 7 }));
    EXPECT_EQ ((int) side (true)[ids::rootKey], 2);
}

TEST_F (SelkorEnginePatternLoad, NotesArriveOrStayAndOneUndoTakesTheLoadBack)
{
    // Holds the steps from before both loads, which the second undo must restore.
    const auto before = keys (side (false));
    SelkorEngineTestAccess::configuration (engine).patternTarget = 0;
    engine.loadPattern (storedPattern ({ 1 }), "first");
    // The stored pattern carries no notes, so those already on the side stay; the next load brings
    // its own and replaces them.
    EXPECT_EQ (side (false)[ids::aiNotes].toString(), "kept notes");

    auto withNotes = storedPattern ({ 3 });
    withNotes.setProperty (ids::aiNotes, "new notes", nullptr);
    engine.loadPattern (withNotes, "second");
    EXPECT_EQ (side (false)[ids::aiNotes].toString(), "new notes");

    // Each load is an undo step of its own: the first undo returns to the single step on key 1,
    // the second to the original steps.
    engine.undoManager.undo();
    EXPECT_EQ (keys (side (false)), (std::vector<int> { 1 }));
    EXPECT_EQ (root[ids::patternName].toString(), "second") << "the library's name is no edit";

    engine.undoManager.undo();
    EXPECT_EQ (keys (side (false)), before);
}

TEST_F (SelkorEnginePatternLoad, TheRootKeyCountsTheSoundingSteps)
{
    // Key 11 would win by three to two, but muting steps 2 and 3 leaves it one sounding step
    // against two on key 4.
    auto pattern = storedPattern ({ 4, 4, 11, 11, 11 });
    pattern.getChild (2).setProperty (ids::mute, 1, nullptr);
    pattern.getChild (3).setProperty (ids::mute, 1, nullptr);
    engine.loadPattern (pattern, "muted");
    EXPECT_EQ ((int) side (false)[ids::rootKey], 4);

    juce::ValueTree bare ("Selkor");
    SelkorEngine::estimateMelodicRootKey (bare, nullptr, 0);
    EXPECT_EQ (bare.getNumChildren(), 0) << "a missing side is not created";
}
