/*
 * Checks the reduced editor that a bond follower gets, and the channel menu that belongs to it.
 * follow() puts the engine in a fake bond, and updateBondSurface() then makes the editor match: it
 * hides all but the top toolbar and the band, and pins the window size. Clearing bond.bonded and
 * updating again plays the promotion, which brings back the hidden children and the remembered
 * size. The menu tests need no reduced surface and work directly on the engine's emit mask.
 */
#include "SelkorEditor.h"

#include "SelkorIdentifiers.h"
#include "Support/ClapTestHost.h"
#include "Support/FakeBond.h"
#include "Support/GuiSnapshot.h"
#include "Support/LogCapture.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/OpenEditorFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <typeinfo>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    /** An editor whose engine is in a fake bond, as a follower: another member holds the
        Director flag. */
    class SelkorEditorBondSurface : public OpenEditorFixture
    {
    protected:
        // Changes only the engine's side. The editor notices nothing until updateBondSurface() is
        // called, so a test can look at it before and after. The returned bond is what a test
        // alters to play a promotion.
        FakeBond& follow()
        {
            auto& bond = installFakeBond (engine());
            bondWith (engine(), bond, "Night shift", 2, SelkorEngine::allBondParts);
            bond.fakeBus.members[1].directorFlag = true;
            bond.fakeBus.members[1].claim = 9;
            return bond;
        }

        // Keeps the toolbar's own order, so the comparison also catches items that are present but
        // misplaced.
        juce::Array<int> topToolbarItemIds()
        {
            juce::Array<int> itemIds;
            auto& toolbar = editor->getTopToolbar();

            for (int i = 0; i < toolbar.getNumItems(); ++i)
                itemIds.add (toolbar.getItemId (i));

            return itemIds;
        }

        juce::Point<int> bandTarget()
        {
            // Asks the band itself, so it may be called only once the surface has been active. The
            // extra 50 is the toolbar's height, above which the band does not reach.
            const auto preferred = editor->getBondBand()->preferredSize();
            return { preferred.x, preferred.y + 50 };
        }
    };
}

TEST_F (SelkorEditorBondSurface, TheSurfaceRowHoldsTheBondItems)
{
    // The lists differ only in item 33, which drops out when the demo sound cannot be played.
    EXPECT_EQ (SelkorEditor::bondSurfaceItemIds (true), juce::Array<int> ({ 1, -3, 33, 27, 26, -2 }));
    EXPECT_EQ (SelkorEditor::bondSurfaceItemIds (false), juce::Array<int> ({ 1, -3, 27, 26, -2 }));
}

TEST_F (SelkorEditorBondSurface, AFollowerSeesOnlyTheBandUntilAPromotionBringsTheEditorBack)
{
    // One child is visible beforehand and one is not, which shows whether the promotion restores
    // what it hid or simply shows everything.
    juce::Component shownBefore, hiddenBefore;
    shownBefore.setBounds (10, 10, 20, 20);
    hiddenBefore.setBounds (40, 10, 20, 20);
    editor->addAndMakeVisible (shownBefore);
    editor->addChildComponent (hiddenBefore);

    editor->updateBondSurface();
    EXPECT_FALSE (editor->isBondSurfaceActive()) << "an instance in no bond keeps its editor";
    // The band is created on first need, so an editor that never followed has none.
    EXPECT_EQ (editor->getBondBand(), nullptr);

    auto& bond = follow();
    ASSERT_FALSE (engine().isLead());
    editor->updateBondSurface();
    ASSERT_TRUE (editor->isBondSurfaceActive());
    auto* band = editor->getBondBand();
    ASSERT_NE (band, nullptr);
    EXPECT_TRUE (band->isVisible());
    EXPECT_TRUE (editor->getTopToolbar().isVisible());

    for (auto* child : editor->getChildren())
        if (child != band && child != &editor->getTopToolbar())
            EXPECT_FALSE (child->isVisible()) << child->getName() << " " << typeid (*child).name();

    // The row holds the compact bond set: logo, demo sound when it can play, Director, bond chip.
    EXPECT_EQ (topToolbarItemIds(), SelkorEditor::bondSurfaceItemIds (engine().canPlayDemoSound()));

    const auto target = bandTarget();
    EXPECT_EQ (editor->getWidth(), target.x);
    EXPECT_EQ (editor->getHeight(), target.y);
    auto* limits = editor->getConstrainer();
    ASSERT_NE (limits, nullptr);
    // Equal minimum and maximum limits pin the window to one size, even though the resizable flag
    // stays on.
    EXPECT_EQ (juce::Point<int> (limits->getMinimumWidth(), limits->getMinimumHeight()), target);
    EXPECT_EQ (juce::Point<int> (limits->getMaximumWidth(), limits->getMaximumHeight()), target);
    EXPECT_TRUE (editor->isResizable()) << "a VST3 host keeps the editor flagged resizable";
    EXPECT_LE (band->getBottom(), editor->getHeight());
    EXPECT_EQ (band->getY(), 50);
    saveSnapshot (*editor, "follower");

    // Ticks while following change nothing.
    ticks (3);
    EXPECT_TRUE (editor->isBondSurfaceActive());
    EXPECT_EQ (editor->getWidth(), target.x);

    // Promotion: the remembered size and every child the surface hid, and only those.
    state().setProperty (ids::windowWidth, 1200, nullptr);
    state().setProperty (ids::windowHeight, 640, nullptr);
    ScopedLogCapture log;
    // The engine leaves the bond, but the editor stays reduced until the update on the next line.
    bond.bonded = false;
    editor->updateBondSurface();
    EXPECT_FALSE (editor->isBondSurfaceActive());
    EXPECT_EQ (editor->getBondBand(), band) << "the band is kept";
    EXPECT_FALSE (band->isVisible());
    EXPECT_TRUE (shownBefore.isVisible());
    EXPECT_FALSE (hiddenBefore.isVisible());
    EXPECT_TRUE (editor->getBody().isVisible());
    EXPECT_TRUE (editor->getBottomToolbar().isVisible());

    // Each side is raised to its own minimum separately. A remembered 1200 stays 1200 unless the
    // toolbar needs more.
    const auto width = std::max (1200, editor->minimumEditorWidth());
    const auto height = std::max (640, SelkorEditor::minimumEditorHeight());
    EXPECT_EQ (editor->getWidth(), width);
    EXPECT_EQ (editor->getHeight(), height);
    // The line names the size asked for and the size obtained, so it must carry the raised values
    // and appear exactly once.
    EXPECT_EQ (log.countLinesContaining (juce::String::formatted ("bond: promoted, asked for the stashed window 1200x640 and got %dx%d",
                                                                  width, height)), 1)
        << log.getLines().joinIntoString ("\n");
    EXPECT_EQ (limits->getMinimumWidth(), editor->minimumEditorWidth());
    EXPECT_EQ (limits->getMaximumWidth(), INT_MAX);
    saveSnapshot (*editor, "promoted");

    // These components are locals and the editor outlives them, so they are detached before they
    // are destroyed.
    editor->removeChildComponent (&shownBefore);
    editor->removeChildComponent (&hiddenBefore);
}

TEST_F (SelkorEditorBondSurface, APromotionWithoutARememberedSizeTakesAtLeastTheMinimum)
{
    auto& bond = follow();
    editor->updateBondSurface();
    ASSERT_TRUE (editor->isBondSurfaceActive());

    // A single zero is enough to make the size unusable: the height of 480 is not applied on its
    // own, and both sides fall back to their minimum.
    state().setProperty (ids::windowWidth, 0, nullptr);
    state().setProperty (ids::windowHeight, 480, nullptr);
    ScopedLogCapture log;
    bond.bonded = false;
    editor->updateBondSurface();

    EXPECT_EQ (log.countLinesContaining ("bond: promoted with no remembered size (0x480) - falling back to the full-UI floor"), 1)
        << log.getLines().joinIntoString ("\n");
    EXPECT_GE (editor->getWidth(), editor->minimumEditorWidth());
    EXPECT_GE (editor->getHeight(), SelkorEditor::minimumEditorHeight());
}

TEST_F (SelkorEditorBondSurface, OnlyTheClapHostIsToldThatTheLimitsChanged)
{
    // Opens the editor again under another wrapper type, because the fixture's usual one counts as
    // VST3 and would stay resizable.
    open (juce::AudioProcessor::wrapperType_Undefined);
    ClapTestHost host;
    processor->setHost (host.get());

    auto& bond = follow();
    editor->updateBondSurface();
    ASSERT_TRUE (editor->isBondSurfaceActive());
    EXPECT_GE (host.resizeHintsChanges, 1);
    EXPECT_FALSE (editor->isResizable()) << "only a VST3 host may resize the surface";

    // Entering the surface has already raised the count, so the promotion is measured against a
    // fresh value.
    const auto before = host.resizeHintsChanges;
    bond.bonded = false;
    editor->updateBondSurface();
    EXPECT_GT (host.resizeHintsChanges, before) << "the promotion opens the limits again";
    // The host is a local while the processor lives on in the fixture, so the pointer is taken
    // back first.
    processor->setHost (nullptr);
}

TEST_F (SelkorEditorBondSurface, TheBondChannelMenuChoosesThisInstancesChannels)
{
    follow();
    MenuCapture menus;

    // Row to kind: melodic 1, rhythm 2, chord 0; each menu holds that kind's 16 channel rows.
    struct Case { int row, kind; };
    // Row ids are 499 + 16 * kind + channel, with channels from 1 to 16. Chord rows are therefore
    // 500 to 515, melodic rows 516 to 531 and rhythm rows 532 to 547.
    for (const auto& c : { Case { 0, 1 }, Case { 1, 2 }, Case { 2, 0 } })
    {
        SCOPED_TRACE (c.row);
        // A kind without channels in use would open no menu, and the count below would fail for
        // the wrong reason.
        ASSERT_FALSE (engine().getChannelsInUse (c.kind).isEmpty());
        const auto shown = menus.count();
        editor->showBondChannelMenu (c.row, 0);
        ASSERT_EQ (menus.count(), shown + 1);
        EXPECT_NE (menus.last().rowWithId (499 + 16 * c.kind + 1), nullptr);
        EXPECT_NE (menus.last().rowWithId (499 + 16 * c.kind + 16), nullptr);
        EXPECT_EQ (menus.last().choicePaths().size(), 16);
        menus.dismiss();
    }

    // A context click starts with the Clips panel row and a separator.
    editor->showBondChannelMenu (0, 1);
    ASSERT_GE (menus.last().rows.size(), 2u);
    EXPECT_EQ (menus.last().rows[0].text, "Open the Clips panel");
    EXPECT_TRUE (menus.last().rows[1].isSeparator);
    EXPECT_EQ (menus.last().trigger, selkor::menu::Trigger::contextClick);
    menus.dismiss();

    // A pick toggles that channel's bit of the emit mask.
    engine().setBondEmit (0);
    editor->showBondChannelMenu (0, 0);
    // Melodic channel 3 has id 518. Its mask bit is 16 * kind + channel - 1 = 18, which is also
    // the id less 500.
    const auto* channel3 = menus.last().rowWithId (499 + 16 + 3);
    ASSERT_NE (channel3, nullptr);
    ASSERT_TRUE (menus.pick (channel3->path));
    runMessageLoopUntilIdle();
    EXPECT_EQ (engine().getBondEmit(), (std::uint64_t) 1 << (16 + 2));

    editor->showBondChannelMenu (0, 0);
    // The row is looked up again because the second call built a new menu.
    ASSERT_TRUE (menus.pick (menus.last().rowWithId (499 + 16 + 3)->path));
    runMessageLoopUntilIdle();
    EXPECT_EQ (engine().getBondEmit(), 0u) << "a second pick clears it again";

    // Nothing to list: no menu.
    state().setProperty (ids::channelA, 0, nullptr);
    state().setProperty (ids::channelB, 0, nullptr);
    const auto shown = menus.count();
    editor->showBondChannelMenu (0, 0);
    EXPECT_EQ (menus.count(), shown);
}

TEST_F (SelkorEditorBondSurface, APassiveMembersMenuInformsAndChangesNothing)
{
    follow();
    engine().setBondEmit (0);
    SelkorEngineTestAccess::bondState (engine()).passiveStandaloneMember = true;
    MenuCapture menus;

    editor->showBondChannelMenu (2, 0);
    ASSERT_EQ (menus.count(), 1);
    auto& shown = menus.last();
    ASSERT_FALSE (shown.rows.empty());

    for (const auto& row : shown.rows)
        if (! row.isSeparator)
            EXPECT_FALSE (row.enabled) << row.text;

    ASSERT_TRUE (shown.callback != nullptr);
    // Calls the handler directly with the first chord row's id, which the disabled rows would not
    // deliver. The mask must stay 0, so the handler itself has to refuse and not rely on the
    // greyed rows.
    shown.callback (499 + 1);
    EXPECT_EQ (engine().getBondEmit(), 0u);
    SelkorEngineTestAccess::bondState (engine()).passiveStandaloneMember = false;
}
