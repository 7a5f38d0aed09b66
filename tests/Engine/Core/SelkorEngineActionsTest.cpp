/*
 * Checks the engine's own undoable actions: callback pairs, and marks that trigger a refresh after
 * the whole tree has been replaced. The marks work through the order of the undo history, which
 * undo walks backwards and redo forwards. An opening mark is therefore reached last on undo and a
 * closing mark last on redo, so each refresh sees a finished tree. The refresh count accumulates
 * over a test and is read after every step.
 */
#include "Support/EngineFixture.h"

using namespace selkor::test;

namespace
{
    struct SelkorEngineActions : EngineFixture
    {
        // Drops what building the engine left in the history, so that a test undoes its own steps
        // only.
        SelkorEngineActions() { engine.undoManager.clearUndoHistory(); }

        int unitsStored() const { return engine.undoManager.getNumberOfUnitsTakenUpByStoredCommands(); }

        /** A preset-like replacement: every child of a fresh "patch" node swapped for a new one. */
        void replacePatch (const char* newName, bool closingMark)
        {
            auto& undo = engine.undoManager;
            // Order matters here: the opening mark must precede the first tree change and the
            // closing mark must follow the last one, or a refresh would run on a half-replaced
            // patch.
            undo.beginAction ("preset-load", newName);
            engine.addWholeTreeMark (false);

            auto patch = engine.parameters.state.getOrCreateChildWithName ("patch", &undo);
            patch.removeAllChildren (&undo);
            patch.appendChild (juce::ValueTree (newName), &undo);

            if (closingMark)
                engine.addWholeTreeMark (true);
        }

        juce::String patchContent() const
        {
            return engine.parameters.state.getChildWithName ("patch").getChild (0).getType().toString();
        }
    };
}

TEST_F (SelkorEngineActions, TheActionsTakeTheirUnits)
{
    engine.undoManager.beginAction ("test-units", {});
    // Taken after the action is opened, so only the units of the actions below are counted: 16 for
    // the callback pair and 8 for each mark, 32 in all.
    const auto before = unitsStored();

    EXPECT_TRUE (engine.performCallbackAction ({}, {}));
    EXPECT_EQ (unitsStored() - before, 16);

    EXPECT_TRUE (engine.addWholeTreeMark (false));
    EXPECT_TRUE (engine.addWholeTreeMark (true));
    EXPECT_EQ (unitsStored() - before, 16 + 8 + 8);
}

TEST_F (SelkorEngineActions, CallbackActionsRunTheirCallbacksOnPerformUndoAndRedo)
{
    int value = 0;
    engine.undoManager.beginAction ("test-callback", {});
    engine.performCallbackAction ([&value] { value = 7; }, [&value] { value = 3; });
    EXPECT_EQ (value, 7);

    engine.undoManager.undo();
    EXPECT_EQ (value, 3);

    engine.undoManager.redo();
    EXPECT_EQ (value, 7);
}

TEST_F (SelkorEngineActions, AWholeTreeChangeRefreshesOnceOnTheFinishedTree)
{
    replacePatch ("old", true);
    // The second replacement gives undo a known earlier content, "old", to return to.
    replacePatch ("new", true);
    const auto refreshes = engine.wholeTreeRefreshCount();
    EXPECT_EQ (refreshes, 0) << "the command refreshes itself the first time";

    engine.undoManager.undo();
    EXPECT_EQ (patchContent(), "old");
    EXPECT_EQ (engine.wholeTreeRefreshCount(), 1);

    engine.undoManager.redo();
    EXPECT_EQ (patchContent(), "new");
    EXPECT_EQ (engine.wholeTreeRefreshCount(), 2);
}

TEST_F (SelkorEngineActions, AnOpeningMarkAloneRefreshesOnUndoOnly)
{
    replacePatch ("old", false);
    replacePatch ("new", false);

    engine.undoManager.undo();
    EXPECT_EQ (engine.wholeTreeRefreshCount(), 1);

    engine.undoManager.redo();
    // Redo passes the opening mark before the tree changes and meets no closing mark, so the count
    // stays at 1 although the content is new again.
    EXPECT_EQ (engine.wholeTreeRefreshCount(), 1);
    EXPECT_EQ (patchContent(), "new");
}

TEST_F (SelkorEngineActions, TheRefreshForgetsRequestsOfTheReplacedTree)
{
    engine.variants.futureIndex = 5;
    engine.variants.pendingIndex.store (5);
    engine.parameterNode ("SPEED");
    // Without a filled lookup the emptiness check at the end would prove nothing.
    ASSERT_FALSE (engine.parameterNodes().empty());

    engine.refreshAfterWholeTreeChange();

    EXPECT_EQ (engine.variants.futureIndex.load(), Service::VariantManager::none);
    EXPECT_EQ (engine.variants.pendingIndex.load(), Service::VariantManager::none);
    EXPECT_TRUE (engine.parameterNodes().empty());
}
