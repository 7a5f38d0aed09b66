/*
 * Drives a vertical stack of docked panels through its public calls and synthetic mouse events,
 * and checks the heights, texts, colours and callbacks that result. A rig owns the look, the dock
 * and three swatches and counts the dock's two notifications, so a test can compare a count before
 * and after one step. The layout tests pick a dock height of headers plus a round content height,
 * which lets ratios be read directly as pixels. Results that arrive later, such as button clicks,
 * accessory notices and the close action, are awaited by running the message loop before the
 * check.
 */
#include "Gui/Dock/PanelDock.h"

#include "Style/SelkorLookAndFeel.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace
{
    /** A panel that fills itself with one colour, so a snapshot shows where it went. */
    struct PanelDockSwatch : public juce::Component
    {
        explicit PanelDockSwatch (juce::Colour c) : colour (c) {}
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour;
    };

    /** A dock with the program's look and up to three coloured panels, counting its callbacks. */
    struct PanelDockRig
    {
        // The callbacks are attached after setSize, so the first sizing cannot enter the counts.
        // The width stays 300 because the button positions and title room checked below are worked
        // out from it.
        explicit PanelDockRig (int height = 600)
        {
            dock.setLookAndFeel (&look);
            dock.setSize (300, height);
            dock.onShownChanged = [this] { ++shownChanges; };
            dock.onLayoutChanged = [this] { ++layoutChanges; };
        }

        // The dock refers to the look by pointer, so it lets go of it first. The look is also
        // declared before the dock and is therefore destroyed after it.
        ~PanelDockRig() { dock.setLookAndFeel (nullptr); }

        void add (const juce::String& id, juce::Component& content, int iconId = 0)
        {
            // The id doubles as the title except for the generator, whose different title lets a
            // test tell which of the two a text was built from. The close action records the id
            // and does not remove the panel; it captures the id by value because it runs long
            // after this call has returned.
            dock.addPanel (id, id == "algorithmic-generator" ? "Generator" : id, iconId, &content, [this, id] { closed.add (id); });
        }

        int heightOf (juce::Component& c) const { return c.getHeight(); }

        // Headers count from the top in docking order, and at() throws for an index that is not
        // docked. The reference dies with its entry, so fetch it again after a panel is removed.
        PanelDock::Header& header (int index) { return *dock.getEntries().at ((size_t) index).header; }

        selkor::LookAndFeel_V4 look;
        PanelDock dock;
        PanelDockSwatch a { juce::Colour (0xff203040) }, b { juce::Colour (0xff402030) }, c { juce::Colour (0xff204020) };
        int shownChanges = 0, layoutChanges = 0;
        juce::StringArray closed;
    };
}

TEST (PanelDock, AddingAndRemovingKeepsOneEntryPerIdAndOnePanelExpanded)
{
    PanelDockRig rig;
    // A dock without panels is hidden. onShownChanged therefore fires once for the first panel
    // added and once for the last one removed, not for the panels between.
    EXPECT_FALSE (rig.dock.isVisible());

    rig.add ("a", rig.a, 19);
    EXPECT_TRUE (rig.dock.isVisible());
    EXPECT_EQ (rig.shownChanges, 1);
    rig.add ("b", rig.b);
    rig.add ("c", rig.c);
    EXPECT_EQ (rig.shownChanges, 1);
    EXPECT_EQ (rig.dock.panelIds(), "a,b,c");

    // The newest panel starts with all the height; the others are squeezed to their headers.
    EXPECT_TRUE (rig.dock.isPanelExpanded ("c"));
    EXPECT_FALSE (rig.dock.isPanelExpanded ("a"));
    // A header is 22 px high, so the expanded panel gets 600 - 3 * 22 = 534 px.
    EXPECT_EQ (rig.c.getHeight(), 600 - 3 * PanelDock::headerHeight);
    EXPECT_FALSE (rig.header (0).isExpanded());
    EXPECT_TRUE (rig.header (2).isExpanded());

    // Naming "a" again: no second entry, old title and icon, the new close action, expanded.
    juce::StringArray closedAgain;
    // The title, icon and content passed here all differ from those of the first call, so the
    // checks below show which arguments are ignored for a known id. Only the close action is taken
    // over.
    rig.dock.addPanel ("a", "Other", 7, &rig.b, [&closedAgain] { closedAgain.add ("new"); });
    EXPECT_EQ (rig.dock.panelIds(), "a,b,c");
    EXPECT_EQ (rig.dock.getEntries()[0].title, "a");
    EXPECT_EQ (rig.dock.getEntries()[0].iconId, 19);
    EXPECT_EQ (rig.dock.getEntries()[0].content, &rig.a);
    EXPECT_TRUE (rig.dock.isPanelExpanded ("a"));
    // The label text is a state marker followed by the title, and the marker differs between an
    // expanded and a collapsed header. The entry's own title stays without it.
    EXPECT_EQ (rig.header (0).getTitleLabel().getText(), juce::String::fromUTF8 ("\xe2\x96\xbe a"));
    EXPECT_EQ (rig.header (1).getTitleLabel().getText(), juce::String::fromUTF8 ("\xe2\x96\xb8 b"));
    // The close action is reachable from the entry and from its header. Both must have received
    // the new one, hence two "new" and nothing in the rig's list.
    rig.dock.getEntries()[0].onClose();
    rig.header (0).onClose();
    EXPECT_EQ (closedAgain, juce::StringArray ({ "new", "new" }));
    EXPECT_TRUE (rig.closed.isEmpty());
    selkor::test::saveSnapshot (rig.dock, "three-panels-first-expanded");

    // Removing a middle panel expands the first; an unknown id changes nothing.
    rig.dock.expandPanel ("c", false);
    // "c" was expanded just before, so finding "a" expanded afterwards proves that the removal
    // itself moved the height to the first panel.
    rig.dock.removePanel ("b");
    EXPECT_EQ (rig.dock.panelIds(), "a,c");
    EXPECT_TRUE (rig.dock.isPanelExpanded ("a"));
    EXPECT_FALSE (rig.dock.isPanelExpanded ("c"));
    EXPECT_FALSE (rig.b.isShowing());
    const auto layoutsBefore = rig.layoutChanges;
    rig.dock.removePanel ("missing");
    EXPECT_EQ (rig.dock.panelIds(), "a,c");
    EXPECT_EQ (rig.layoutChanges, layoutsBefore);
    // Asking about an id that is not docked answers false and is not an error.
    EXPECT_FALSE (rig.dock.hasPanel ("b"));
    EXPECT_FALSE (rig.dock.isPanelExpanded ("b"));

    rig.dock.removePanel ("a");
    EXPECT_TRUE (rig.dock.isPanelExpanded ("c"));
    EXPECT_EQ (rig.shownChanges, 1);
    rig.dock.removePanel ("c");
    EXPECT_FALSE (rig.dock.isVisible());
    EXPECT_EQ (rig.shownChanges, 2);
    EXPECT_EQ (rig.dock.panelIds(), "");
}

TEST (PanelDock, LayoutTextCarriesContentRatios)
{
    // Two headers come on top of 400 px, so with two panels docked a ratio times 400 is the height
    // in pixels: 0.75 gives 300.
    PanelDockRig rig (400 + 2 * PanelDock::headerHeight);
    EXPECT_EQ (rig.dock.saveLayout(), "");
    rig.add ("a", rig.a);
    // Measured rather than computed, because with one header less the single panel has more than
    // 400 px.
    const auto alone = rig.a.getHeight();
    rig.dock.restoreLayout ("a:0.1");     // one panel: nothing to share
    EXPECT_EQ (rig.a.getHeight(), alone);
    rig.add ("b", rig.b);

    rig.dock.restoreLayout ("a:0.75,b:0.25");
    EXPECT_EQ (rig.a.getHeight(), 300);
    EXPECT_EQ (rig.b.getHeight(), 100);
    // The text lists the panels from top to bottom as id:ratio with four decimals. The ratios
    // refer to the content height without the headers.
    EXPECT_EQ (rig.dock.saveLayout(), "a:0.7500,b:0.2500");
    selkor::test::saveSnapshot (rig.dock, "three-to-one");

    struct Case { const char* text; int a, b; };
    // Each case starts from 300 and 100. A panel that is named gets its ratio of the 400 px and
    // the other ends with what is left: " a :0.5" gives "a" 200 and leaves 200 for "b", while "a"
    // without a ratio gives it 0 and leaves all 400.
    const Case cases[] = {
        { "", 300, 100 },                          // empty text: unchanged
        { " a :0.5", 200, 200 },                   // the id is trimmed
        { "zz:0.9,b:0.25", 300, 100 },             // an id that is not docked is skipped
        { "a", 0, 400 },                           // no ratio reads as 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // Going back to 300 and 100 keeps the cases independent of their order. The second case
        // would otherwise leave 200 and 200 behind for the third.
        rig.dock.restoreLayout ("a:0.75,b:0.25");
        // Restoring a layout must not be reported through onLayoutChanged, which is kept for
        // changes the user makes. An owner that saves on that callback would otherwise write back
        // what it has just read.
        const auto layouts = rig.layoutChanges;
        rig.dock.restoreLayout (c.text);
        EXPECT_EQ (rig.a.getHeight(), c.a);
        EXPECT_EQ (rig.b.getHeight(), c.b);
        EXPECT_EQ (rig.layoutChanges, layouts);
    }

    // The same text on a dock whose contents add up to 200.
    PanelDockRig small (200 + 2 * PanelDock::headerHeight);
    small.add ("a", small.a);
    small.add ("b", small.b);
    small.dock.restoreLayout ("a:0.7500,b:0.2500");
    EXPECT_EQ (small.a.getHeight(), 150);
    EXPECT_EQ (small.b.getHeight(), 50);
    EXPECT_FALSE (small.header (0).isExpanded() && small.a.getHeight() == 0);
    // "b" still counts as expanded with 50 of the 200 px, so being expanded does not require
    // having all the height.
    EXPECT_TRUE (small.header (1).isExpanded());

    // Contents of no height give no text and take none.
    PanelDockRig flat (2 * PanelDock::headerHeight);
    // The dock is exactly two headers high, so a share would be 0 divided by 0. The empty text
    // stands for having no shares to report.
    flat.add ("a", flat.a);
    flat.add ("b", flat.b);
    EXPECT_EQ (flat.dock.saveLayout(), "");
    flat.dock.restoreLayout ("a:0.5,b:0.5");
    EXPECT_EQ (flat.a.getHeight() + flat.b.getHeight(), 0);
}

TEST (PanelDock, HeaderClicksAndDragsAreUserLayoutChanges)
{
    PanelDockRig rig;
    rig.add ("a", rig.a);
    rig.add ("b", rig.b);
    // "b" was added last and holds the height. If "a" were already expanded, the click below would
    // prove nothing.
    ASSERT_FALSE (rig.dock.isPanelExpanded ("a"));

    auto& header = rig.header (0);
    const auto layouts = rig.layoutChanges;
    selkor::test::mouse::click (header, { 100.0f, 10.0f });
    EXPECT_TRUE (rig.dock.isPanelExpanded ("a"));
    EXPECT_FALSE (rig.dock.isPanelExpanded ("b"));
    EXPECT_TRUE (header.isExpanded());
    EXPECT_FALSE (rig.header (1).isExpanded());
    EXPECT_EQ (rig.layoutChanges, layouts + 1);

    // A release after a drag ends the drag: no click, so the sizes stay.
    int clicks = 0, dragEnds = 0;
    auto& second = rig.header (1);
    // The dock has put its own handlers here. The wrappers count and then pass the call on,
    // because replacing them outright would cut the dock off from the click and the drag end.
    const auto previousClick = second.onClick;
    const auto previousDragEnd = second.onDragEnd;
    second.onClick = [&] { ++clicks; previousClick(); };
    second.onDragEnd = [&] { ++dragEnds; previousDragEnd(); };
    const auto up = selkor::test::mouse::eventAt (second, { 100.0f, 40.0f }, juce::ModifierKeys::leftButtonModifier, 1,
                                                   { 100.0f, 10.0f }, true);
    // The header gets the release without a press before it, so it has to tell a drag from a click
    // by the event alone: the pointer is 30 px away from where it went down.
    second.mouseUp (up);
    EXPECT_EQ (dragEnds, 1);
    EXPECT_EQ (clicks, 0);
    // One change came from the click on the first header and one from the end of this drag.
    EXPECT_EQ (rig.layoutChanges, layouts + 2);
    EXPECT_TRUE (rig.dock.isPanelExpanded ("a"));

    // Hover brightens the header.
    const auto before = selkor::test::pixelAt (selkor::test::snapshotOf (second), 60, 4);
    second.mouseEnter (selkor::test::mouse::eventAt (second, { 60.0f, 4.0f }));
    EXPECT_TRUE (second.isHovered());
    const auto hovered = selkor::test::pixelAt (selkor::test::snapshotOf (second), 60, 4);
    EXPECT_GT (hovered.getBrightness(), before.getBrightness());
    second.mouseExit (selkor::test::mouse::eventAt (second, { 60.0f, 4.0f }));
    EXPECT_FALSE (second.isHovered());
    selkor::test::saveSnapshot (rig.dock, "first-expanded-by-click");
}

TEST (PanelDock, HeaderPaintsItsStateColours)
{
    PanelDockRig rig;
    // Docked first, so it collapses as soon as "b" arrives. That gives the test one header in each
    // state.
    rig.add ("algorithmic-generator", rig.a, 19);
    rig.add ("b", rig.b);
    auto& collapsed = rig.header (0);
    auto& expanded = rig.header (1);

    struct Case { PanelDock::Header* header; juce::uint32 background; juce::uint32 led; };
    // The expanded header has the lighter background and the full LED colour. The collapsed one
    // shows the same LED colour at 0.3 of its brightness.
    const Case cases[] = {
        { &expanded, 0xff262626, 0xffffb000 },
        { &collapsed, 0xff1a1a1a, juce::Colour (0xffffb000).withMultipliedBrightness (0.3f).getARGB() },
    };

    for (const auto& c : cases)
    {
        const auto image = selkor::test::snapshotOf (*c.header);
        EXPECT_EQ (selkor::test::pixelAt (image, 120, 3).getARGB(), c.background);
        // The bottom line is black across the whole width.
        EXPECT_EQ (selkor::test::countPixelsNear (image, { 0, 21, c.header->getWidth(), 1 }, juce::Colours::black, 2),
                   c.header->getWidth());
        // The LED dot sits in (8, top, 6, 6) somewhere in the header's height.
        EXPECT_GT (selkor::test::countPixelsNear (image, { 8, 0, 6, 22 }, juce::Colour (c.led), 40), 0);
    }

    // The title sits at x 38 beside an icon, at 18 without.
    EXPECT_EQ (collapsed.getTitleLabel().getX(), 38);
    EXPECT_EQ (expanded.getTitleLabel().getX(), 18);
    EXPECT_EQ (collapsed.getTitleLabel().findColour (juce::Label::textColourId), juce::Colour (0xff9a9a9a));
    EXPECT_EQ (expanded.getTitleLabel().findColour (juce::Label::textColourId), juce::Colours::white);
    // Tooltips are built from the title. Had the id been used, "algorithmic-generator" would
    // appear here.
    EXPECT_EQ (collapsed.getTooltip(), "Generator panel");
    EXPECT_EQ (collapsed.getCloseButton().getTooltip(), "Close Generator");
    EXPECT_EQ (collapsed.getMenuButton().getTooltip(), "Panels");
    EXPECT_EQ (collapsed.getMenuButton().getName(), "panels");
    EXPECT_EQ (collapsed.getCloseButton().getName(), "close");
    EXPECT_FALSE (collapsed.getCloseButton().getWantsKeyboardFocus());
    EXPECT_TRUE ((bool) collapsed.getTitleLabel().getProperties()["abbreviate"]);

    // The close button is the rightmost square, the menu button the one left of it.
    EXPECT_EQ (collapsed.getCloseButton().getBounds(), juce::Rectangle<int> (278, 0, 22, 22));
    // In a header 300 px wide the close button starts at 300 - 22 = 278 and the menu button at 278
    // - 22 = 256.
    EXPECT_EQ (collapsed.getMenuButton().getBounds(), juce::Rectangle<int> (256, 0, 22, 22));
    selkor::test::saveSnapshot (rig.dock, "generator-collapsed-with-icon");
}

TEST (PanelDock, HeaderMenusOpenAtTheButtonOrTheMouse)
{
    PanelDockRig rig;
    rig.add ("algorithmic-generator", rig.a);
    rig.add ("b", rig.b);

    std::vector<std::tuple<juce::Rectangle<int>, juce::Component*, selkor::menu::Trigger>> asked;
    rig.dock.onHeaderMenu = [&asked] (juce::Rectangle<int> area, juce::Component* content, selkor::menu::Trigger trigger)
    {
        asked.emplace_back (area, content, trigger);
    };

    auto& header = rig.header (0);
    auto up = selkor::test::mouse::eventAt (header, { 50.0f, 5.0f }, juce::ModifierKeys::rightButtonModifier);
    header.mouseUp (up);
    ASSERT_EQ (asked.size(), 1u);
    // A context click has no button to attach the menu to, so the area is a single pixel at the
    // mouse in screen coordinates.
    EXPECT_EQ (std::get<0> (asked[0]), juce::Rectangle<int> (1, 1).withPosition (up.getScreenPosition()));
    EXPECT_EQ (std::get<1> (asked[0]), &rig.a);
    EXPECT_EQ (std::get<2> (asked[0]), selkor::menu::Trigger::contextClick);
    EXPECT_FALSE (rig.dock.isPanelExpanded ("algorithmic-generator"));   // not taken for a click

    header.getMenuButton().triggerClick();
    // triggerClick posts the click instead of running it, so the second request arrives once
    // messages are handled.
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&asked] { return asked.size() == 2; }));
    EXPECT_EQ (std::get<0> (asked[1]), header.getMenuButton().getScreenBounds());
    EXPECT_EQ (std::get<2> (asked[1]), selkor::menu::Trigger::anchored);

    // The owner's menu starts with "Expand <title>" and a separator; choosing it expands.
    selkor::test::MenuCapture capture;
    juce::PopupMenu menu;
    rig.dock.addHeaderPrimaryItems (menu, nullptr);
    // Neither a null content nor one that is not docked names a panel to expand, so both calls
    // leave the menu empty.
    rig.dock.addHeaderPrimaryItems (menu, &rig.c);
    EXPECT_EQ (menu.getNumItems(), 0);
    rig.dock.addHeaderPrimaryItems (menu, &rig.a);
    selkor::menu::show (menu, {}, selkor::menu::Trigger::anchored, [] (int) {});
    ASSERT_EQ (capture.count(), 1);
    const auto& rows = capture.last().rows;
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (rows[0].text, "Expand Generator");
    ASSERT_NE (selkor::menu::markOf (*rows[0].item), nullptr);
    // The rig docked this panel with icon 0, so the 19 belongs to the menu item and not to the
    // panel.
    EXPECT_EQ (selkor::menu::markOf (*rows[0].item)->iconId, 19);
    EXPECT_TRUE (rows[1].isSeparator);

    const auto layouts = rig.layoutChanges;
    ASSERT_TRUE (capture.pick ("Expand Generator"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&rig] { return rig.dock.isPanelExpanded ("algorithmic-generator"); }));
    // Expanding from the menu is reported as a layout change, just like a click on the header.
    EXPECT_EQ (rig.layoutChanges, layouts + 1);
}

TEST (PanelDock, CloseRunsAfterTheClickSoThePanelMayDeleteItself)
{
    PanelDockRig rig;
    rig.add ("a", rig.a);
    auto doomed = std::make_unique<PanelDockSwatch> (juce::Colours::red);
    // Starts out true, so it can become false only if the close action really runs while inClick
    // is false.
    bool closedInsideClick = true, inClick = false;

    rig.dock.addPanel ("doomed", "Doomed", 0, doomed.get(), [&]
    {
        closedInsideClick = inClick;
        rig.dock.removePanel ("doomed");   // deletes the header whose button was clicked
        // The panel goes after removePanel, when the dock no longer holds a pointer to it.
        doomed.reset();
    });

    auto& close = rig.header (1).getCloseButton();
    inClick = true;
    selkor::test::mouse::click (close, { 10.0f, 10.0f });
    inClick = false;
    // The click has returned and the panel is still alive: the close action is waiting in the
    // message queue. Run directly, it would delete the button while its click was still being
    // handled.
    EXPECT_NE (doomed, nullptr);
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([&doomed] { return doomed == nullptr; }));
    EXPECT_FALSE (closedInsideClick);
    EXPECT_EQ (rig.dock.panelIds(), "a");
    EXPECT_TRUE (rig.dock.isPanelExpanded ("a"));
}

TEST (PanelDock, AccessoryNeedsRoomForTitleButtonsAndNinetyPixels)
{
    PanelDockRig rig;
    juce::TextEditor search;
    std::vector<bool> shown;
    auto* searchPointer = &search;

    // The last function returns a fixed width, here 10 px, which the accessory gets on top of its
    // flexible width. The one before it is told whether the accessory is in the header.
    rig.dock.addPanel ("manual", "Manual", 0, &rig.a, [] {}, searchPointer,
                       [&shown] (bool isShown) { shown.push_back (isShown); },
                       [] (int, int) { return 10; });

    auto& header = rig.header (0);
    // The placement notice is posted, so the list may still be empty until the queue has been
    // worked off.
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    ASSERT_FALSE (shown.empty());
    EXPECT_TRUE (shown.back());
    EXPECT_TRUE (header.holdsAccessory());
    // Right-aligned left of the menu button, 2 px down, 4 px less high than the header.
    EXPECT_EQ (search.getRight(), header.getMenuButton().getX());
    EXPECT_EQ (search.getY(), 2);
    EXPECT_EQ (search.getHeight(), 18);
    // The menu button starts at 256. Taking off the fixed 10 px, the title and a gap of 4 px
    // leaves the flexible width, which is capped before the fixed part is added back.
    EXPECT_EQ (search.getWidth(), juce::jmin (PanelDock::accessoryCap, 256 - 10 - header.titleWidth() - 4) + 10);
    EXPECT_LE (header.getTitleLabel().getRight(), search.getX() - 4);
    selkor::test::saveSnapshot (rig.dock, "search-in-header");

    // Exactly 90 px of flexible width shows it; one less takes it out.
    const auto least = 2 * PanelDock::headerHeight + 10 + header.titleWidth() + PanelDock::accessoryGap + PanelDock::accessoryLeast;
    struct Case { int width; bool held; };
    // Each width reverses the state left by the one before, starting from a header that holds the
    // accessory. Every step therefore has a change to report, which the check for a non-empty list
    // relies on.
    const Case cases[] = { { least - 1, false }, { least, true }, { least - 40, false }, { 300, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        shown.clear();
        header.setSize (c.width, PanelDock::headerHeight);
        ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
        EXPECT_EQ (header.holdsAccessory(), c.held);
        ASSERT_FALSE (shown.empty());
        EXPECT_EQ (shown.back(), c.held);
    }

    // A notice posted while the accessory lived is dropped once it is gone.
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    // Counted with the queue empty, so a notice still under way from the widths above cannot be
    // mistaken for one about the temporary editor.
    const auto before = shown.size();
    {
        juce::TextEditor temporary;
        header.setAccessory (&temporary);   // shown: a notice is posted
        EXPECT_TRUE (header.holdsAccessory());
    }
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (shown.size(), before);
    header.setAccessory (searchPointer);
}

TEST (PanelDock, AccessoriesShareTheWidthThatFitsEveryHeader)
{
    PanelDockRig rig;
    rig.dock.setSize (420, 600);
    juce::TextEditor first, second;
    rig.dock.addPanel ("a", "A", 0, &rig.a, [] {}, &first, [] (bool) {}, [] (int, int) { return 0; });
    rig.dock.addPanel ("clips", "Clips", 19, &rig.b, [] {}, &second, [] (bool) {}, [] (int, int) { return 30; });

    auto& headerA = rig.header (0);
    auto& headerB = rig.header (1);
    // The two square buttons take 44 px, which leaves 376. Each header then subtracts its own
    // fixed part, its title and the 4 px gap: with titles of 40 and 100 px that would be 332 and
    // 242, and both would use 242.
    const auto remaining = 420 - 2 * PanelDock::headerHeight;
    const auto candidateA = remaining - 0 - headerA.titleWidth() - 4;
    const auto candidateB = remaining - 30 - headerB.titleWidth() - 4;
    // The function is a member that can be empty, so it is checked before it is called.
    ASSERT_TRUE (headerA.sharedAccessoryWidth);
    const auto shared = headerA.sharedAccessoryWidth (remaining, 420);
    EXPECT_EQ (shared, juce::jmin (260, candidateA, candidateB));
    EXPECT_EQ (headerB.sharedAccessoryWidth (remaining, 420), shared);
    // A smaller shared width would keep the accessories out of the headers, and the checks below
    // would have nothing to measure.
    ASSERT_GE (shared, PanelDock::accessoryLeast);

    // Both get the same flexible width, the fixed parts on top.
    EXPECT_TRUE (headerA.holdsAccessory());
    EXPECT_TRUE (headerB.holdsAccessory());
    EXPECT_EQ (first.getWidth(), shared);
    EXPECT_EQ (second.getWidth(), shared + 30);
    EXPECT_GT (headerB.titleWidth(), headerA.titleWidth() + 20);   // the icon adds 20, "Clips" the rest
    selkor::test::runMessageLoopUntilIdle();
    selkor::test::saveSnapshot (rig.dock, "shared-accessory-width");
}
