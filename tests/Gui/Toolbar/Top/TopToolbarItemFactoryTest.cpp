/*
 * Exercises the factory that fills the top row: which ids it offers, what it builds from them, and
 * how the row behaves as its width changes. Tests that need a row get their own rig, whose plain
 * fields answer the factory's questions through lambdas, so a field counts from the next question
 * on. Laying out a row drops the factory's remembered pointers before the toolbar deletes the old
 * items. A click on a command item stores a word and sends an asynchronous change message, so
 * those tests run the message loop before they check what was heard.
 */
#include "Gui/Toolbar/Top/TopToolbarItemFactory.h"

#include "Gui/Toolbar/Top/TopToolbarFixture.h"
#include "Gui/Toolbar/Top/TopToolbarLogo.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace selkor::test;
using Items = Gui::TopToolbarItemFactory;

namespace
{
    // Starts from an empty array, so what comes back is the factory's answer alone. Call it after
    // setting the rig's facts, since the set depends on them.
    juce::Array<int> defaultSetOf (TopToolbarRig& rig)
    {
        juce::Array<int> ids;
        rig.factory.getDefaultItemSet (ids);
        return ids;
    }

    // The larger list of what the row may hold, which has to follow the same wrapper and demo
    // rules as the default set.
    juce::Array<int> allIdsOf (TopToolbarRig& rig)
    {
        juce::Array<int> ids;
        rig.factory.getAllToolbarItemIds (ids);
        return ids;
    }

    /** Hears the factory's change messages and keeps the word each one found. */
    struct CommandListener : juce::ChangeListener
    {
        // Registers on construction and leaves on destruction through a plain reference, so a
        // listener has to be declared after its rig and thus be destroyed first.
        explicit CommandListener (Items& itemsToHear) : items (itemsToHear) { items.addChangeListener (this); }
        ~CommandListener() override { items.removeChangeListener (this); }

        // Reads the word on delivery, not on the click. juce merges change messages still waiting,
        // so two quick clicks give one entry holding the later word.
        void changeListenerCallback (juce::ChangeBroadcaster*) override { heard.add (items.pendingCommand); }

        Items& items;
        // One entry per delivered message, so its length also shows how many messages arrived.
        juce::StringArray heard;
    };
}

// The wrapper and the demo fact act independently, so the four combinations are tried after one
// exact list has pinned the standalone order.
TEST (TopToolbarItemSets, TheDefaultRowHoldsTheTransportOnlyInTheStandaloneAndTheDemoSwitchOnlyWhereItCanPlay)
{
    {
        TopToolbarRig rig (juce::AudioProcessor::wrapperType_Standalone);
        // Compared element by element, so order and repeats count. Ids such as 29 and 32 occur
        // more than once, which is why an id alone does not single out one item of the row. The
        // negative ids are juce's special ones: -3 is its flexible spacer, -2 its fixed one.
        EXPECT_EQ (defaultSetOf (rig), juce::Array<int> ({ 1, 28, 16, -3, 29, 9, 11, 12, -3, 29, 6, 7, 8, 32, 17, 30, 32,
                                                           13, 14, 33, 18, 15, 19, 24, -3, 29, -2 }));
    }

    struct Case { juce::AudioProcessor::WrapperType wrapper; bool demo; };

    for (auto c : { Case { juce::AudioProcessor::wrapperType_Standalone, true }, Case { juce::AudioProcessor::wrapperType_Standalone, false },
                    Case { juce::AudioProcessor::wrapperType_VST3, true }, Case { juce::AudioProcessor::wrapperType_VST3, false } })
    {
        SCOPED_TRACE (juce::String (c.wrapper == juce::AudioProcessor::wrapperType_VST3 ? "plug-in" : "standalone")
                      + (c.demo ? " with" : " without") + " the demo sound");
        TopToolbarRig rig (c.wrapper);
        // Set before the sets are asked for: the fact's lambda reads this field at the time of the
        // call.
        rig.demo = c.demo;
        const auto defaults = defaultSetOf (rig), all = allIdsOf (rig);
        juce::Array<int> surface;
        // Static and without a factory's facts, so the demo answer is handed in as an argument.
        Items::getBondSurfaceItemSet (surface, c.demo);

        for (const auto& ids : { defaults, all, surface })
            EXPECT_EQ (ids.contains (33), c.demo);

        if (c.wrapper == juce::AudioProcessor::wrapperType_VST3)
        {
            // A plug-in must offer the transport neither by default nor in the full list, or it
            // could still be added to the row.
            for (auto transportId : { 13, 14, 15, 18, 19 })
                EXPECT_FALSE (defaults.contains (transportId) || all.contains (transportId)) << transportId;

            // The two endings differ only by 33: nine entries with the demo sound, eight without.
            const auto tail = c.demo ? juce::Array<int> ({ 32, 24, 33, -2, 27, 26, -3, 29, -2 })
                                     : juce::Array<int> ({ 32, 24, -2, 27, 26, -3, 29, -2 });
            juce::Array<int> ending;

            // Copies as many entries from the end as the tail has. Were the set shorter, the index
            // would start below zero, where juce's array returns 0 instead of failing, and the
            // comparison below would report it.
            for (int i = defaults.size() - tail.size(); i < defaults.size(); ++i)
                ending.add (defaults[i]);

            EXPECT_EQ (ending, tail);
        }
    }

    juce::Array<int> surface;
    Items::getBondSurfaceItemSet (surface, true);
    EXPECT_EQ (surface, juce::Array<int> ({ 1, -3, 33, 27, 26, -2 }));
}

// An unknown id has to give null, not a blank component.
TEST (TopToolbarItems, IdsOutsideTheTableMakeNoItem)
{
    TopToolbarRig rig;

    for (auto itemId : { 3, 4, 20, 21, 22, 23, 25, 31, 34, 0 })
    {
        SCOPED_TRACE (itemId);
        // The caller owns what createItem returns, so an item made by mistake is still deleted at
        // the end of the pass.
        std::unique_ptr<juce::ToolbarItemComponent> made (rig.factory.createItem (itemId));
        EXPECT_EQ (made, nullptr);
    }
}

// Three states are checked in turn: items laid out, items forgotten while the toolbar still holds
// them, and items deleted by the toolbar without the factory being told.
TEST (TopToolbarItems, PointersFollowTheToolbarAndAreForgottenBeforeItClears)
{
    const juce::Array<int> remembered { 1, 7, 5, 2, 11, 12, 26, 27, 15, 24, 33, 13, 14, 18, 19, 8, 6, 16, 17, 30 };
    TopToolbarRig rig;
    auto ids = defaultSetOf (rig);
    // The default standalone set lacks these five, so they are added to give each remembered id an
    // item. Id 10 is laid out too but is not among the remembered ones.
    ids.addArray ({ 2, 5, 10, 26, 27 });
    rig.build (2400, 40, ids);
    saveSnapshotOnDark (rig.toolbar, "every item");

    for (auto itemId : remembered)
        EXPECT_NE (rig.factory.item (itemId), nullptr) << itemId;

    // Only the pointers go here; the components stay in the toolbar until the next build clears
    // it.
    rig.factory.forgetItems();

    for (auto itemId : remembered)
        EXPECT_EQ (rig.factory.item (itemId), nullptr) << itemId;

    // A toolbar that deletes its items behind the factory's back leaves no dangling pointer.
    rig.build (2400, 40, ids);
    rig.toolbar.clear();

    for (auto itemId : remembered)
        EXPECT_EQ (rig.factory.item (itemId), nullptr) << itemId;

    // With no item left, each of these calls has to return without touching one. Getting past them
    // is the check.
    rig.factory.refreshSyncChip();
    rig.factory.refreshFillSwitch();
    rig.factory.refreshBondTransportItems();
    rig.factory.refreshTransportItems();
    rig.factory.refreshViewItems();
    rig.factory.showDemoSoundMenu();
    EXPECT_EQ (rig.factory.getLogo(), nullptr);
}

TEST (TopToolbarItems, ButtonsCarryTheirTitlesTooltipsAndStartingStates)
{
    struct Case { int itemId; const char* title; const char* tooltip; int shedLevel; };

    TopToolbarRig rig;
    auto ids = defaultSetOf (rig);
    ids.addArray ({ 2, 5, 10 });
    // Cleared before the build so that undo and redo start out disabled, as expected further down.
    rig.engine.undoManager.clearUndoHistory();
    rig.build (2400, 40, ids);

    // Lower levels are shed first: redo at 0, undo at 2, save at 3, the preset steps at 4. The
    // buttons at -1 belong to none of the ranks the shedding test walks through.
    for (auto c : { Case { 2, "Copy preset", "Copy", -1 }, Case { 5, "New preset", "New Init", -1 },
                    Case { 6, "Previous preset", "Previous Preset", 4 }, Case { 8, "Next preset", "Next Preset", 4 },
                    Case { 9, "Save preset", "Save Preset", 3 }, Case { 10, "Delete preset", "Delete Preset", -1 },
                    Case { 11, "Undo", "Undo", 2 }, Case { 12, "Redo", "Redo", 0 }, Case { 13, "Play", "Play", -1 },
                    Case { 14, "Stop", "Stop", -1 }, Case { 16, "Menu", "Menu", -1 } })
    {
        SCOPED_TRACE (c.title);
        auto* button = rig.button (c.itemId);
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getTitle(), c.title);
        EXPECT_EQ (button->getTooltip(), c.tooltip);
        EXPECT_EQ (button->shedLevel, c.shedLevel);
    }

    EXPECT_EQ (rig.button (6)->iconNudge, 2);
    EXPECT_EQ (rig.button (8)->iconNudge, 1);
    EXPECT_FALSE (rig.button (11)->isEnabled()) << "nothing to undo";
    EXPECT_FALSE (rig.button (12)->isEnabled()) << "nothing to redo";

    auto* logo = rig.factory.getLogo();
    ASSERT_NE (logo, nullptr);
    EXPECT_EQ (logo->getTitle(), "About");
    EXPECT_EQ (logo->getTooltip(), "Show About");
    EXPECT_EQ (logo->getLabelText(), rig.engine.getBuildLine());
    EXPECT_EQ (rig.factory.item (24)->getTitle(), "Fill");
    EXPECT_EQ (rig.factory.item (33)->getTitle(), "Demo sound");
}

TEST (TopToolbarItems, ClicksHandTheEditorItsCommandAndOnlyTheLastOfABurstIsActedOn)
{
    TopToolbarRig rig;
    auto ids = defaultSetOf (rig);
    ids.addArray ({ 2, 5 });
    rig.build (2400, 40, ids);
    CommandListener listener (rig.factory);

    // Both clicks come before the loop runs, so the second overwrites the first one's word and a
    // single message carries "new".
    rig.button (2)->onClick();
    rig.button (5)->onClick();
    EXPECT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (listener.heard, juce::StringArray ("new"));
    EXPECT_EQ (rig.factory.pendingCommand, "new") << "the word stays set";

    // The loop has been drained, so this click gets a message of its own and the list grows by
    // one.
    rig.factory.getLogo()->onClick();
    EXPECT_TRUE (runMessageLoopUntilIdle());
    EXPECT_EQ (listener.heard, juce::StringArray ({ "new", "about" }));
}

TEST (TopToolbarItems, UndoAndRedoOnlyCallTheEngine)
{
    TopToolbarRig rig;
    // Leaves the tempo change below as the step that the undo button takes back.
    rig.engine.undoManager.clearUndoHistory();
    const auto before = rig.engine.getBpm();
    rig.engine.setTempo (before + 7.0);
    // Closes the tempo change's transaction, so later actions cannot join it.
    rig.engine.undoManager.beginNewTransaction();
    // Built after the change, so the undo button comes up enabled.
    rig.build();

    ASSERT_TRUE (rig.button (11)->isEnabled());
    rig.button (11)->onClick();
    EXPECT_DOUBLE_EQ (rig.engine.getBpm(), before);
    rig.button (12)->onClick();
    EXPECT_DOUBLE_EQ (rig.engine.getBpm(), before + 7.0);
}

// Sweeps the width down and up again in steps of 10 px, noting at each stop how many ranks are
// hidden.
TEST (TopToolbarShedding, NarrowingHidesTheRanksInOrderAndWideningBringsThemBack)
{
    // Rank order: redo, undo, save, the preset group, the lane toggles.
    const std::vector<std::vector<int>> ranks { { 12 }, { 11 }, { 9 }, { 6, 7, 8 }, { 30 } };
    TopToolbarRig rig;
    rig.build (2000, 40);

    // Counts the hidden ranks from the front and stops at the first that shows: with redo and undo
    // gone and save visible it returns 2. The ranks after that one must then be showing as well.
    auto hiddenRanks = [&]
    {
        int count = 0;

        for (const auto& rank : ranks)
        {
            // The two answers agree only if the rank is wholly hidden or wholly shown. With 7 gone
            // but 6 and 8 visible, the first is false and the second true, and the check fails.
            const auto hidden = std::none_of (rank.begin(), rank.end(), [&] (int itemId) { return rig.takesRoom (itemId); });
            const auto anyHidden = std::any_of (rank.begin(), rank.end(), [&] (int itemId) { return ! rig.takesRoom (itemId); });
            EXPECT_EQ (hidden, anyHidden) << "a rank hides as one";

            if (! hidden)
                break;

            ++count;
        }

        // Nothing of a higher rank is hidden while a lower one still shows.
        for (size_t r = (size_t) count + 1; r < ranks.size(); ++r)
            for (auto itemId : ranks[r])
                EXPECT_TRUE (rig.takesRoom (itemId)) << itemId;

        return count;
    };

    EXPECT_EQ (hiddenRanks(), 0);
    std::vector<int> narrowing, widening;

    for (int width = 2000; width >= 700; width -= 10)
    {
        rig.relayout (width);
        narrowing.push_back (hiddenRanks());

        // May hold at several widths, each saving under the same name.
        if (narrowing.back() == 3)
            saveSnapshotOnDark (rig.toolbar, "redo undo and save shed");
    }

    // Visits the same widths in reverse, so both lists have equal length and can be compared stop
    // by stop.
    for (int width = 700; width <= 2000; width += 10)
    {
        rig.relayout (width);
        widening.push_back (hiddenRanks());
    }

    EXPECT_TRUE (std::is_sorted (narrowing.begin(), narrowing.end()));
    EXPECT_EQ (narrowing.back(), 5) << "every rank is shed at 700 px";
    // Read backwards, the widening counts must equal the narrowing ones: what is hidden depends on
    // the width alone, not on the direction it was reached from.
    EXPECT_EQ (std::vector<int> (widening.rbegin(), widening.rend()), narrowing);
    saveSnapshotOnDark (rig.toolbar, "wide again");
    EXPECT_EQ (hiddenRanks(), 0);
}

// The two wrappers put different items on either side of the chooser, so both are tried.
TEST (TopToolbarCentring, TheViewChooserSitsInTheMiddleOfAWideRow)
{
    for (auto wrapper : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_VST3 })
    {
        for (auto width : { 1800, 1977, 2500 })
        {
            SCOPED_TRACE (juce::String (width) + (wrapper == juce::AudioProcessor::wrapperType_VST3 ? " plug-in" : " standalone"));
            TopToolbarRig rig (wrapper);
            rig.build (width, 40);
            const auto* chooser = rig.factory.item (17);
            ASSERT_NE (chooser, nullptr);
            // An odd width such as 1977 has its middle at 988.5, which whole-pixel bounds may miss
            // by half a pixel, hence the tolerance.
            EXPECT_NEAR (chooser->getBounds().toFloat().getCentreX(), width / 2.0f, 1.0f);

            if (width == 1977)
                saveSnapshotOnDark (rig.toolbar, juce::String ("centred ") + (wrapper == juce::AudioProcessor::wrapperType_VST3 ? "plug-in" : "standalone"));
        }
    }
}

TEST (TopToolbarSpacers, TheFixedSpacerIsASixthOfTheDepth)
{
    struct Case { int depth; int size; };
    TopToolbarRig rig;

    // Halves go to the even number: 9 / 6 is 1.5 and gives 2, while 3 / 6 is 0.5 and gives 0. 40 /
    // 6 is 6.67 and gives 7.
    for (auto c : { Case { 40, 7 }, Case { 30, 5 }, Case { 9, 2 }, Case { 3, 0 }, Case { 0, 0 } })
    {
        SCOPED_TRACE (c.depth);
        std::unique_ptr<juce::ToolbarItemComponent> spacer (rig.factory.createItem (28));
        // Starts at -1, so a size left unwritten cannot pass for the expected 0.
        int preferred = -1, minimum = -1, maximum = -1;
        ASSERT_TRUE (spacer->getToolbarItemSizes (c.depth, false, preferred, minimum, maximum));
        EXPECT_EQ (preferred, c.size);
        EXPECT_EQ (minimum, c.size);
        EXPECT_EQ (maximum, c.size);
        // The second argument says the toolbar is vertical; false means the item has no place in
        // one.
        EXPECT_FALSE (spacer->getToolbarItemSizes (c.depth, true, preferred, minimum, maximum));
    }

    // Item 18 does not follow the sixth: at a depth of 40 it is 4 wide, not 7.
    std::unique_ptr<juce::ToolbarItemComponent> transport (rig.factory.createItem (18));
    int preferred = -1, minimum = -1, maximum = -1;
    transport->getToolbarItemSizes (40, false, preferred, minimum, maximum);
    EXPECT_EQ (juce::Array<int> ({ preferred, minimum, maximum }), juce::Array<int> ({ 4, 4, 4 }));
}

TEST (TopToolbarItems, TheLogoMarginIsNoneForTheTallMarkInARowAndSomeInAVeryDeepOne)
{
    TopToolbarRig rig;
    const auto mark = Gui::makeLogoMark();
    ASSERT_NE (mark, nullptr);
    const auto ratio = mark->getDrawableBounds().getAspectRatio();
    EXPECT_GT (ratio, 0.7f);
    EXPECT_LT (ratio, 0.85f) << "the picture is taller than wide";

    // Without a logo the box is 150 wide and as high as the row: the tall mark fills its height.
    EXPECT_EQ (rig.factory.logoMarkMargin (40), 0);
    // At 40 px high the mark is under 34 px wide (40 x 0.85), well inside a box of at least 150,
    // so the height limits it.
    rig.build (1700, 40);
    EXPECT_EQ (rig.factory.logoMarkMargin (40), 0);

    // A row so deep that the mark's width limits it leaves equal room above and below.
    rig.build (1700, 400);
    // To fill 400 px of height the mark would need over 280 px of width (400 x 0.7).
    EXPECT_GT (rig.factory.logoMarkMargin (400), 0);
}
