/*
 * Checks the factory behind the bottom toolbar as a whole: which items it offers and in what
 * order, how openers pass a command word on, which items each view enables, when the first-roll
 * hint pulses, and how the row sheds items when it gets narrow. Openers leave their word in
 * pendingCommand and send a change message, which arrives through the message loop. The factory
 * keeps finding its items by id while the toolbar owns them, so lookups must cope with items that
 * are gone.
 */
#include "Gui/Toolbar/Bottom/BottomToolbarItemFactory.h"

#include "BottomToolbarFixture.h"
#include "Gui/Toolbar/BarIconButton.h"
#include "Gui/Toolbar/HideableToolbarButton.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    struct BottomToolbar : selkor::test::BottomToolbarFixture {};

    // Copies into a std::vector, which the test framework can compare and print element by
    // element.
    std::vector<int> idsOf (const juce::Array<int>& ids) { return { ids.begin(), ids.end() }; }

    struct CommandListener : juce::ChangeListener
    {
        // Change messages are delivered asynchronously, so the count rises only while the message
        // loop runs.
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++messages; }
        int messages = 0;
    };

    /** Which of the phrase group's shed items (previous, list, next) are laid out with some width. */
    std::vector<bool> shownPhraseItems (Gui::BottomToolbarItemFactory& factory)
    {
        std::vector<bool> shown;

        // The ids are in the order of the row, from left to right, and not in numerical order.
        for (auto itemId : { 24, 23, 25 })
        {
            auto* item = factory.item (itemId);
            // A missing, hidden or zero-width item counts as not shown, since a layout may drop an
            // item in more than one way.
            shown.push_back (item != nullptr && item->isVisible() && item->getWidth() > 0);
        }

        return shown;
    }
}

TEST_F (BottomToolbar, TheRowHoldsItsItemsInTheDefaultOrder)
{
    // A factory that fills no toolbar is enough here, because the id lists and createItem are
    // asked directly.
    Gui::BottomToolbarItemFactory fresh (engine, nullptr);
    juce::Array<int> all, defaults;
    fresh.getAllToolbarItemIds (all);
    fresh.getDefaultItemSet (defaults);

    // Each id appears once in this list. The negative ones are the toolbar framework's own: -1 is
    // the separator bar, -2 the spacer and -3 the flexible spacer.
    EXPECT_EQ (idsOf (all), (std::vector<int> { 1, 2, 3, 4, 22, 24, 23, 25, 26, 27, 7, 6, 11, 8, 9, 10, 29, 14, 15,
                                                 16, 21, 30, 31, -1, -2, -3 }));
    // Unlike the list above, the default set may repeat an id: 31 comes five times, each time
    // right after a flexible spacer.
    EXPECT_EQ (idsOf (defaults), (std::vector<int> { -2, 1, 2, 3, -2, 4, -2, 22, 24, 23, 25, 26, 27, -3, 31, 11, -3,
                                                      31, 7, 6, 9, 8, -3, 31, 10, 29, -3, 31, 14, 15, -3, 31, 16, 21,
                                                      30, -2 }));

    // Gaps in the numbering as well as ids outside it have to give null and not some default item.
    for (auto missing : { 5, 12, 28, 0, 99 })
    {
        SCOPED_TRACE (missing);
        // createItem hands ownership to its caller, so an item returned by mistake is still
        // deleted.
        std::unique_ptr<juce::ToolbarItemComponent> item (fresh.createItem (missing));
        EXPECT_EQ (item, nullptr);
    }

    // The row laid out every item of the default set, each as the class it is.
    EXPECT_EQ (toolbar.getNumItems(), defaults.size());
    // itemAs gives null when the item is of another class, so these checks cover both the presence
    // and the type.
    EXPECT_NE (factory.itemAs<Gui::BottomToolbarItemFactory::TrainingToolbarButton> (1), nullptr);
    EXPECT_NE (factory.itemAs<HideableToolbarButton> (4), nullptr);
    EXPECT_NE (factory.itemAs<Gui::BottomToolbarItemFactory::PatternTargetToolbarToggle> (22), nullptr);
    EXPECT_NE (factory.itemAs<Gui::BottomToolbarItemFactory::PatternListToolbarComboBox> (23), nullptr);
    EXPECT_NE (factory.itemAs<Gui::BottomToolbarItemFactory::SwingToolbarSlider> (29), nullptr);
    EXPECT_EQ (factory.itemAs<BarIconButton> (30)->getTooltip(), "Choose a panel to open");
    EXPECT_EQ (factory.itemAs<BarIconButton> (14)->getProperties()["selkorGestures"].toString(),
               "alt-click: only the current rhythm voice");
    // The three phrase items share one shed group, which is what makes a narrow row drop them
    // together.
    EXPECT_EQ (factory.itemAs<Gui::BottomToolbarItemFactory::PatternListToolbarComboBox> (23)->shedGroup, 1);
    EXPECT_EQ (factory.itemAs<BarIconButton> (24)->shedGroup, 1);
    EXPECT_EQ (factory.itemAs<BarIconButton> (25)->shedGroup, 1);
    EXPECT_FLOAT_EQ (factory.itemAs<BarIconButton> (24)->getIconScale(), 0.85f);
}

TEST_F (BottomToolbar, OpenersHandTheirCommandWordToTheEditor)
{
    CommandListener listener;
    factory.addChangeListener (&listener);

    struct Case { int itemId; bool rightPress; const char* word; };

    for (auto c : { Case { 16, false, "clips" }, Case { 21, false, "keyboard" }, Case { 30, false, "sidepanel" },
                    Case { 30, true, "sidepanel-menu" } })
    {
        SCOPED_TRACE (c.word);
        factory.pendingCommand = {};
        listener.messages = 0;
        auto& button = *factory.itemAs<BarIconButton> (c.itemId);
        int clicks = 0;
        // Counts how often the button goes down. The handler refers to locals of this pass, so it
        // has to be taken off again before the pass ends.
        button.onStateChange = [&] { if (button.isDown()) ++clicks; };

        if (c.rightPress)
        {
            // A right press built by hand and given directly to mouseDown, because triggerClick
            // cannot carry a mouse button.
            const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), {},
                                          juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 0.0f, 0.0f,
                                          0.0f, 0.0f, 0.0f, &button, &button, juce::Time::getCurrentTime(), {},
                                          juce::Time::getCurrentTime(), 1, false);
            button.mouseDown (press);
        }
        else
        {
            button.triggerClick();
        }

        // Both the triggered click and the change message travel through the message loop, so the
        // word can be checked only once the listener has heard something.
        ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&] { return listener.messages > 0; }));
        EXPECT_EQ (factory.pendingCommand, c.word);
        if (c.rightPress)
            EXPECT_EQ (clicks, 0) << "a right press is never a click";
        button.onStateChange = nullptr;
    }

    // The listener is a local and is destroyed before the fixture's factory, so it must be removed
    // first.
    factory.removeChangeListener (&listener);
}

TEST_F (BottomToolbar, RefreshesTouchNothingOnceTheToolbarDeletedItsItems)
{
    // Clearing deletes the item components while the factory lives on. Every call below has to
    // find its item gone and do nothing.
    toolbar.clear();

    EXPECT_EQ (factory.item (4), nullptr);
    EXPECT_EQ (factory.item (23), nullptr);
    factory.refreshForView();
    factory.refreshDieFace();
    factory.rollDieFace();
    factory.generate (false);
    factory.markDieThrown();
    EXPECT_TRUE (factory.generateButtonArea (nullptr).isEmpty());
}

TEST_F (BottomToolbar, TheViewRefreshEnablesEachItemInItsViews)
{
    struct Case { int view; bool temperature, phrase, rootKey, scale, swing; };

    // The melodic view comes last and enables everything checked here, so the step after the loop
    // starts from an enabled temperature item.
    for (auto c : { Case { 1, false, false, false, false, true }, Case { 2, false, false, false, true, false },
                    Case { 0, true, true, true, true, true } })
    {
        SCOPED_TRACE (c.view);
        showView (c.view);
        factory.refreshForView();

        EXPECT_EQ (factory.item (3)->isEnabled(), c.temperature);

        for (auto itemId : { 22, 23, 24, 25, 26, 27 })
            EXPECT_EQ (factory.item (itemId)->isEnabled(), c.phrase) << itemId;

        EXPECT_EQ (factory.item (9)->isEnabled(), c.rootKey);

        for (auto itemId : { 6, 7, 8 })
            EXPECT_EQ (factory.item (itemId)->isEnabled(), c.scale) << itemId;

        EXPECT_EQ (factory.item (29)->isEnabled(), c.swing);
    }

    // Nothing changed: the refresh leaves what the items show alone.
    factory.item (3)->setEnabled (false);
    factory.refreshForView();
    EXPECT_FALSE (factory.item (3)->isEnabled());

    showView (1);
    factory.refreshForView();
    EXPECT_EQ ((int) stepsSlider().slider.getValue(), engine.getPatternLength());
    selkor::test::saveSnapshot (toolbar, "rhythm view");
}

TEST_F (BottomToolbar, TheFirstRollHintPulsesUntilTheDieIsThrown)
{
    auto& file = *engine.settings.getUserSettings();
    file.setValue ("show/dieThrown", false);

    struct Case { int tick; double phase; };

    // The expected phases fit a cycle of 90 ticks whose first 55 percent is the pulse. Tick 45 is
    // half the cycle, so 0.5 / 0.55 = 0.909; tick 50 is past the 55 percent and stays at 1; tick
    // 90 starts again at 0. A negative tick counts as 0.
    for (auto c : { Case { 0, 0.0 }, Case { 45, 0.5 / 0.55 }, Case { 50, 1.0 }, Case { 90, 0.0 }, Case { -7, 0.0 } })
    {
        SCOPED_TRACE (c.tick);
        EXPECT_NEAR (factory.firstRollPulse (c.tick), c.phase, 1.0e-9);
    }

    struct AlphaCase { double phase, alpha; };

    // Halfway the halo has 0.9 * 0.5 * 0.5 = 0.225. At 0.86 that curve would still leave about
    // 0.018, yet the expected value is already 0. Phases outside 0 to 1 draw nothing.
    for (auto c : { AlphaCase { 0.0, 0.9 }, AlphaCase { 0.5, 0.225 }, AlphaCase { 0.86, 0.0 },
                    AlphaCase { -0.1, 0.0 }, AlphaCase { 1.0, 0.0 }, AlphaCase { 1.2, 0.0 } })
    {
        SCOPED_TRACE (c.phase);
        EXPECT_NEAR (Gui::BottomToolbarItemFactory::firstRollHaloAlpha (c.phase), c.alpha, 1.0e-9);
    }

    EXPECT_FALSE (Gui::BottomToolbarItemFactory::firstRollHaloChanged (0.0, 0.1, false));
    EXPECT_TRUE (Gui::BottomToolbarItemFactory::firstRollHaloChanged (1.0, 0.1, true));
    EXPECT_FALSE (Gui::BottomToolbarItemFactory::firstRollHaloChanged (1.0, 0.95, true));

    // The first check only records where the counts stand; what was generated before counts for nothing.
    engine.generationLedger.record (1, LedgerKind::style, "rhythm-generate", false);
    factory.checkDieThrown();
    EXPECT_FALSE (factory.isDieThrown());
    engine.generationLedger.record (2, LedgerKind::knob, "knob", false);
    factory.checkDieThrown();
    EXPECT_FALSE (factory.isDieThrown()) << "a knob move is no roll";

    // A trained generation after the first check is a real roll: it marks the die as thrown,
    // stores that in the settings and stops the pulse, which then reports -1.
    engine.generationLedger.record (3, LedgerKind::trained, "melodic-generate", false);
    factory.checkDieThrown();
    EXPECT_TRUE (factory.isDieThrown());
    EXPECT_TRUE (file.getBoolValue ("show/dieThrown", false));
    EXPECT_EQ (factory.firstRollPulse (10), -1.0);
}

TEST_F (BottomToolbar, WithoutASettingsFileTheDieCountsAsThrown)
{
    engine.settings.closeFiles();
    // Closing the files is not enough, because the settings object opens them again on demand.
    // Empty storage parameters leave it no application name to open a file for.
    engine.settings.setStorageParameters ({});
    ASSERT_EQ (engine.settings.getUserSettings(), nullptr);

    EXPECT_EQ (factory.firstRollPulse (20), -1.0);
}

TEST_F (BottomToolbar, ANarrowRowHidesThePhraseGroupTogether)
{
    showView (0);
    factory.refreshForView();
    ASSERT_EQ (shownPhraseItems (factory), (std::vector<bool> { true, true, true }));

    bool sawHidden = false;

    for (int length = 1700; length >= 100; length -= 5)
    {
        toolbar.setSize (length, 44);
        toolbar.resized();
        const auto shown = shownPhraseItems (factory);
        SCOPED_TRACE (length);
        // A mixed result, such as the list hidden while its arrows remain, fails at that length.
        EXPECT_TRUE (shown == std::vector<bool> (3, true) || shown == std::vector<bool> (3, false));
        // One item stands for the group, as the line above requires all three to agree. Without
        // this flag the loop would also pass if the row never shed anything.
        sawHidden = sawHidden || ! shown[0];
    }

    EXPECT_TRUE (sawHidden) << "some length must shed the group";
    toolbar.setSize (700, 44);
    toolbar.resized();
    selkor::test::saveSnapshot (toolbar, "narrow");
}
