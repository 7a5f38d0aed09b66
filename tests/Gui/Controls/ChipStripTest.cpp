/*
 * Drives a ChipStrip through its model, a set of callbacks that read and write the plain fields of
 * a ChipStripLanes. A test changes those fields, sends clicks, keys or timer calls to the strip,
 * then checks the recorded callbacks, the chip bounds or the painted pixels. Lane menus are caught
 * by a MenuCapture, and a picked row takes effect once the message loop has run. The lanes must
 * outlive the strip, as the callbacks hold a pointer to them.
 */
#include "Gui/Controls/ChipStrip.h"
#include "Gui/Lanes/LaneColours.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using Gui::ChipStrip;

namespace
{
    // With a tolerance of 0, each pixel has to be fully transparent, so even a plain background
    // fill would count as painting.
    bool chipStripIsClear (const juce::Image& image)
    {
        return selkor::test::countPixelsNear (image, image.getBounds(), juce::Colours::transparentBlack, 0)
               == image.getWidth() * image.getHeight();
    }

    /** The lanes a test shows and what the model reads of them; the model's callbacks read
        these fields live, so a test changes a field and the strip sees it. */
    struct ChipStripLanes
    {
        juce::Array<int> ids;
        std::map<int, juce::String> labels;
        // An id without an entry belongs to group 0, so tests that set no groups get one undivided
        // row.
        std::map<int, int> groups;
        // No test uses -1 as a chip id, so this value means that nothing is selected.
        int selected = -1;
        std::vector<int> hidden;
        std::vector<int> clicked;
        std::vector<int> contextClicked;
        // Pairs the id with the hidden state that the strip passed on, which can differ from the
        // state at the time of the call.
        std::vector<std::pair<int, bool>> toggled;

        bool isHidden (int id) const { return std::find (hidden.begin(), hidden.end(), id) != hidden.end(); }

        /** Ids, labels, groups, selection, hiding and a click callback. */
        ChipStrip::Model model()
        {
            // The lambdas capture this object by pointer. Declare the lanes before the strip, so
            // that they are destroyed after it, and do not move them in between.
            ChipStrip::Model m;
            m.chipIds = [this] { return ids; };
            // Looks before it indexes, because operator[] on a map would insert an empty label for
            // an unknown id. Id 4 without an entry reads "Lane 4".
            m.chipLabel = [this] (int id) { return labels.count (id) != 0 ? labels[id] : juce::String ("Lane ") + juce::String (id); };
            m.chipGroup = [this] (int id) { return groups.count (id) != 0 ? groups[id] : 0; };
            m.isChipSelected = [this] (int id) { return id == selected; };
            m.isChipHidden = [this] (int id) { return isHidden (id); };
            m.onChipClicked = [this] (int id) { clicked.push_back (id); };
            return m;
        }

        // Setting the toggle callback is what turns the lane menu on: with the plain model a right
        // click never opens one.
        ChipStrip::Model modelWithLaneMenu()
        {
            auto m = model();
            m.onChipHiddenToggled = [this] (int id, bool wasHidden) { toggled.emplace_back (id, wasHidden); };
            return m;
        }
    };

    /** A dark panel behind the strip, as the editor shows it, so the pictures read as on screen. */
    struct ChipStripBackdrop : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1a1a1a)); }
    };


    float chipCentreX (const juce::Rectangle<float>& r) { return r.getCentreX(); }

    /** Puts the component in a window on the desktop and gives it the keyboard focus. */
    bool focusChipStripOnDesktop (juce::Component& window, juce::Component& target)
    {
        // A component can take the keyboard focus only while it is showing, so the window goes on
        // the desktop and becomes visible before the focus is asked for.
        window.addToDesktop (0);
        window.setVisible (true);
        window.toFront (true);
        target.grabKeyboardFocus();
        // The window system may grant the focus late or drop the first request, so the condition
        // asks again whenever it finds the focus missing. The result tells the caller whether the
        // focus arrived, and the tests assert on it.
        return selkor::test::runMessageLoopUntil ([&target]
        {
            if (! target.hasKeyboardFocus (false))
                target.grabKeyboardFocus();
            return target.hasKeyboardFocus (false);
        }, 3000);
    }
}

TEST (ChipStrip, WithoutIdsNothingIsPaintedClickedOrKeyed)
{
    ChipStripLanes lanes;
    // The id list of these lanes stays empty, while the click, context and toggle callbacks are
    // all set. Any reaction of the strip would therefore leave a trace.
    auto withEmptyList = lanes.modelWithLaneMenu();
    withEmptyList.onChipContextClick = [&lanes] (int id) { lanes.contextClicked.push_back (id); };
    auto withoutList = withEmptyList;
    // A missing callback has to behave like one that returns an empty list.
    withoutList.chipIds = nullptr;

    for (auto* model : { &withEmptyList, &withoutList })
    {
        ChipStrip strip (*model);
        strip.setSize (300, 24);
        EXPECT_TRUE (chipStripIsClear (selkor::test::snapshotOf (strip)));

        selkor::test::mouse::click (strip, { 20.0f, 12.0f });
        selkor::test::mouse::rightClick (strip, { 20.0f, 12.0f });

        // Returning false leaves the key to the parent components, so an empty strip must not
        // swallow keys, not even Escape.
        for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::leftKey, juce::KeyPress::escapeKey })
            EXPECT_FALSE (strip.keyPressed (juce::KeyPress (key)));

        int id = -1;
        juce::Rectangle<int> bounds;
        EXPECT_FALSE (strip.chipAtX (20, id, bounds));
        EXPECT_TRUE (strip.chipBounds().empty());
    }

    EXPECT_TRUE (lanes.clicked.empty());
    EXPECT_TRUE (lanes.contextClicked.empty());
}

TEST (ChipStrip, LayoutPacksSpreadsShortensAndScalesChips)
{
    struct Case
    {
        const char* name;
        int width;
        int chips;
        bool packed;
        float maximum;
        juce::String label;
    };

    // The widths are chosen to reach each branch of the layout: room to spare, labels too long
    // even when shortened, and more chips than there are pixels. A packed row keeps fixed gaps, a
    // spread one shares out its free room.
    const Case cases[] = {
        { "packed short labels",     600,   4, true,  160.0f, "A" },
        { "spread short labels",     600,   4, false, 0.0f,   "A" },
        { "too wide, scaled",        100,   5, false, 0.0f,   "Automation Lane" },
        { "too wide packed, scaled", 100,   5, true,  160.0f, "Automation Lane" },
        { "hundreds of chips",        60, 200, false, 0.0f,   "Velocity" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ChipStripLanes lanes;

        for (int i = 0; i < c.chips; ++i)
        {
            lanes.ids.add (i);
            lanes.labels[i] = c.label;
        }

        ChipStrip strip (lanes.model());
        strip.setSize (c.width, 24);
        strip.setPackedLayout (c.packed);
        strip.setMaxChipWidth (c.maximum);
        const auto bounds = strip.chipBounds();
        ASSERT_EQ ((int) bounds.size(), c.chips);

        // Two pixels stay free at each end, and a packed row also pays 4 px for each gap. At width
        // 600 with 4 packed chips that makes 596 - 12 = 584 px for the chips themselves.
        const auto usable = (float) c.width - 4.0f;
        const auto budget = c.packed ? usable - 4.0f * (float) (c.chips - 1) : usable;
        float sum = 0.0f;

        for (const auto& chip : bounds)
        {
            // No chip shrinks below one pixel, even when the row then runs past the strip.
            EXPECT_GE (chip.getWidth(), 1.0f);
            EXPECT_FLOAT_EQ (chip.getY(), 2.0f);
            EXPECT_FLOAT_EQ (chip.getHeight(), 20.0f);
            sum += chip.getWidth();
        }

        // The row can be held to the budget only if one pixel per chip fits into it. With 200
        // chips in a strip of 60 the budget is 56, so the check is skipped.
        if (c.chips * 1.0f <= budget)
        {
            EXPECT_LE (sum, budget + 0.01f);
        }

        // Four chips of 84 px and three gaps of 4 px take 348 of the 596 px. The rest stays empty
        // on the right, as packed chips do not grow to fill the row.
        if (c.label == "A" && c.packed)
        {
            // Short labels still get the packed minimum, 4 px apart from the left edge.
            EXPECT_FLOAT_EQ (bounds[0].getX(), 2.0f);

            for (size_t i = 0; i < bounds.size(); ++i)
            {
                EXPECT_FLOAT_EQ (bounds[i].getWidth(), 84.0f);

                if (i > 0)
                {
                    EXPECT_FLOAT_EQ (bounds[i].getX() - bounds[i - 1].getRight(), 4.0f);
                }
            }
        }
        else if (c.label == "A")
        {
            // The spare room is shared evenly before, between and after the chips.
            const auto lead = bounds[0].getX() - 2.0f;
            // Four spread chips have five equal spaces around them. The first is measured here and
            // serves as the yardstick for the others.
            EXPECT_GT (lead, 0.0f);
            EXPECT_NEAR ((float) c.width - 2.0f - bounds.back().getRight(), lead, 0.01f);

            for (size_t i = 1; i < bounds.size(); ++i)
                EXPECT_NEAR (bounds[i].getX() - bounds[i - 1].getRight(), lead, 0.01f);
        }
        else if (c.chips < 100)
        {
            // Even the shortest forms are too wide: the chips shrink together to fill the budget
            // exactly, with equal labels equally wide, and the row ends inside the strip.
            EXPECT_NEAR (sum, budget, 0.01f);

            // Five equal labels in a strip of 100 share 96 px when spread, 19.2 each, and 80 px
            // when packed, 16 each.
            for (const auto& chip : bounds)
                EXPECT_NEAR (chip.getWidth(), bounds[0].getWidth(), 0.01f);

            EXPECT_LE (bounds.back().getRight(), (float) c.width - 2.0f + 0.01f);
        }
    }
}

TEST (ChipStrip, ShortensLabelsBeforeScalingAndFitsTheirText)
{
    ChipStripLanes lanes;
    lanes.ids = { 9, 10 };
    lanes.labels = { { 9, "Velocity" }, { 10, "Entropy" } };
    ChipStrip strip (lanes.model());
    // Wide enough for both full labels, so the widths read here are those the chips want without
    // any pressure.
    strip.setSize (2000, 24);
    const auto roomy = strip.chipBounds();

    // Narrower than the full labels need but wide enough for their shortened forms: the chips
    // shrink by shortening, not by scaling, so no chip falls below its dot and padding.
    const auto wanted = roomy[0].getWidth() + roomy[1].getWidth();
    // The 4 px added back are the side margins, so the chips get about 80 % of what they want. If
    // they want 150 px, the strip is 124 wide and 120 of that is usable.
    strip.setSize ((int) (wanted * 0.8f) + 4, 24);
    const auto tight = strip.chipBounds();
    EXPECT_LT (tight[0].getWidth() + tight[1].getWidth(), wanted);
    EXPECT_LE (tight[0].getWidth() + tight[1].getWidth(), (float) strip.getWidth() - 4.0f + 0.01f);

    // A chip spends 16 px of its width on the dot and padding. What is left is the room its label
    // has to fit into.
    const auto textWidth = tight[0].getWidth() - 16.0f;
    const auto fitted = strip.fittedLabel ("Velocity", textWidth);
    // The label must really be shortened, but never down to nothing. With plenty of room, as in
    // the last check, it comes back unchanged.
    EXPECT_NE (fitted, "Velocity");
    EXPECT_TRUE (fitted.isNotEmpty());
    EXPECT_EQ (strip.fittedLabel ("Velocity", 1000.0f), "Velocity");
}

TEST (ChipStrip, AGroupChangeAddsRoomAndADivider)
{
    ChipStripLanes lanes;
    lanes.ids = { 1, 2, 3 };
    // The group changes once, between the second and third chip, so one row holds both kinds of
    // gap to compare.
    lanes.groups = { { 1, 0 }, { 2, 0 }, { 3, 1 } };

    ChipStripBackdrop backdrop;
    ChipStrip strip (lanes.model());
    // The backdrop gives the gaps a known colour. Without it a bare gap would be transparent and
    // could not be matched against the background.
    backdrop.addAndMakeVisible (strip);
    backdrop.setSize (400, 24);
    strip.setBounds (backdrop.getLocalBounds());
    strip.setPackedLayout (true);

    const auto bounds = strip.chipBounds();
    ASSERT_EQ (bounds.size(), 3u);
    EXPECT_FLOAT_EQ (bounds[1].getX() - bounds[0].getRight(), 4.0f);
    // A change of group widens the gap from 4 to 16 px, which leaves room for the divider in its
    // middle.
    EXPECT_FLOAT_EQ (bounds[2].getX() - bounds[1].getRight(), 16.0f);

    const auto image = selkor::test::snapshotOf (backdrop);
    const auto background = juce::Colour (0xff1a1a1a);
    const auto dividerX = (int) ((bounds[1].getRight() + bounds[2].getX()) / 2.0f);
    const auto plainGapX = (int) ((bounds[0].getRight() + bounds[1].getX()) / 2.0f);
    // Twelve rows, y 6 to 17, away from the top and bottom edges. Each check below sets the x and
    // narrows the area to a single column.
    const juce::Rectangle<int> middleRows (0, 6, 0, 12);

    // No background pixel may remain in the divider's column, so the line covers all twelve rows.
    // In the plain gap all twelve must still be background.
    EXPECT_EQ (selkor::test::countPixelsNear (image, middleRows.withX (dividerX).withWidth (1), background, 4), 0);
    EXPECT_EQ (selkor::test::countPixelsNear (image, middleRows.withX (plainGapX).withWidth (1), background, 4), 12);
    EXPECT_GT (selkor::test::pixelAt (image, dividerX, 12).getBrightness(), background.getBrightness() + 0.1f);
}

TEST (ChipStrip, ChipAtXTakesTheLeftEdgeAndLeavesTheRight)
{
    ChipStripLanes lanes;
    lanes.ids = { 7, 8 };
    ChipStrip strip (lanes.model());
    strip.setSize (400, 24);
    strip.setPackedLayout (true);
    strip.setMaxChipWidth (160.0f);
    const auto first = strip.chipBounds()[0];   // 2 .. 86, then a gap of 4

    struct Case { int x; std::optional<int> id; };
    // The left edge belongs to a chip and the right edge does not: the first covers x 2 to 85, so
    // 86 already misses. The gap runs to 89, the second chip starts at 90, and 399 lies far beyond
    // its end.
    const Case cases[] = { { 1, {} }, { 2, 7 }, { 85, 7 }, { 86, {} }, { 89, {} }, { 90, 8 }, { 399, {} } };

    for (const auto& c : cases)
    {
        int id = -1;
        juce::Rectangle<int> bounds;
        const auto found = strip.chipAtX (c.x, id, bounds);
        EXPECT_EQ (found, c.id.has_value()) << "x " << c.x;

        if (found)
        {
            EXPECT_EQ (id, *c.id) << "x " << c.x;
            // The bounds handed back are the chip's layout bounds rounded to whole pixels, as
            // checked on the first chip below.
            EXPECT_EQ (bounds, strip.chipBounds()[id == 7 ? 0 : 1].toNearestInt());
        }
    }

    EXPECT_EQ (first.toNearestInt(), juce::Rectangle<int> (2, 2, 84, 20));
}

TEST (ChipStrip, LayoutAndLabelCachesAreKeptUntilAnInputChanges)
{
    ChipStripLanes lanes;
    lanes.ids = { 1, 2 };
    ChipStrip strip (lanes.model());
    strip.setSize (300, 24);

    strip.chipBounds();
    // The first chipBounds call has done the layout. Fitting a label and asking for the bounds
    // again must not start another, so the generation stays the same.
    const auto generation = strip.getLayoutGeneration();
    strip.fittedLabel ("Lane 1", 40.0f);
    strip.chipBounds();
    EXPECT_EQ (strip.getLayoutGeneration(), generation);
    EXPECT_EQ (strip.getLabelCacheSize(), 1);

    // Each change of an input lays out again and forgets the fitted labels.
    const std::vector<std::function<void()>> changes = {
        [&] { lanes.labels[1] = "Renamed"; },
        [&] { lanes.groups[2] = 3; },
        [&] { lanes.ids.add (3); },
        [&] { strip.setSize (301, 24); },
        [&] { strip.setPackedLayout (true); },
        [&] { strip.setMaxChipWidth (100.0f); },
        [&] { strip.sendLookAndFeelChange(); },
    };

    for (size_t i = 0; i < changes.size(); ++i)
    {
        // Puts an entry in the cache before each change. Otherwise a size of 0 afterwards would
        // prove nothing.
        strip.fittedLabel ("Lane 1", 40.0f);
        const auto before = strip.getLayoutGeneration();
        changes[i]();
        // The strip is not told when the model's fields change. It finds out when the bounds are
        // asked for, so this call must come before the checks.
        strip.chipBounds();
        // Exactly one more: a change must not be missed, nor cause a second layout.
        EXPECT_EQ (strip.getLayoutGeneration(), before + 1) << "change " << i;
        EXPECT_EQ (strip.getLabelCacheSize(), 0) << "change " << i;
    }

    // The label cache holds at most 256 entries: it empties rather than grow past them.
    for (int i = 0; i < 600; ++i)
    {
        // The texts all differ, so each call needs a new entry and the limit is reached more than
        // once.
        strip.fittedLabel ("Label " + juce::String (i), 60.0f);
        ASSERT_LE (strip.getLabelCacheSize(), 256);
    }

    // Emptying must not switch the cache off: the latest labels are still kept.
    EXPECT_GT (strip.getLabelCacheSize(), 0);
}

TEST (ChipStrip, RightClickGoesToTheContextCallbackTheLaneMenuOrTheLeftClick)
{
    struct Case
    {
        const char* name;
        bool contextCallback;
        bool laneMenu;
        int expectedClicks;
        int expectedContextClicks;
        int expectedMenus;
    };

    // The callback comes before the menu, and the menu before a plain click. In each case exactly
    // one of the three counts is 1, so a right click never has two effects.
    const Case cases[] = {
        { "neither: a left click",      false, false, 1, 0, 0 },
        { "context callback only",      true,  false, 0, 1, 0 },
        { "both: the callback wins",    true,  true,  0, 1, 0 },
        { "lane menu only",             false, true,  0, 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        selkor::test::MenuCapture capture;
        ChipStripLanes lanes;
        lanes.ids = { 4, 5 };
        auto model = c.laneMenu ? lanes.modelWithLaneMenu() : lanes.model();

        if (c.contextCallback)
            model.onChipContextClick = [&lanes] (int id) { lanes.contextClicked.push_back (id); };

        ChipStrip strip (model);
        strip.setSize (400, 24);
        // Aims at the second chip, id 5. A strip that ignored the position and took the first chip
        // would fail the id checks below.
        const auto x = chipCentreX (strip.chipBounds()[1]);
        selkor::test::mouse::rightClick (strip, { x, 200.0f });   // only x counts

        EXPECT_EQ ((int) lanes.clicked.size(), c.expectedClicks);
        EXPECT_EQ ((int) lanes.contextClicked.size(), c.expectedContextClicks);
        EXPECT_EQ (capture.count(), c.expectedMenus);

        // The counts above say how many calls came, these loops which chip they were for. In the
        // cases without such calls the loops do nothing.
        for (const auto id : lanes.clicked)
            EXPECT_EQ (id, 5);

        for (const auto id : lanes.contextClicked)
            EXPECT_EQ (id, 5);
    }
}

TEST (ChipStrip, TheLaneMenuOffersSelectionAndHiding)
{
    struct Case
    {
        const char* name;
        bool selected;
        bool hidden;
        bool withLabel;
        bool withSelectedText;
        bool withClick;
        juce::StringArray rows;
        bool selectEnabled;
    };

    // Selecting a chip that is already selected would change nothing, so that row is disabled,
    // unless the model gives it a text and thus a use of its own. The last case has no select row,
    // so its final value is not looked at.
    const Case cases[] = {
        { "plain chip",                  false, false, true,  false, true,  { "Select Velocity", "Hide lane" },  true },
        { "selected chip",               true,  false, true,  false, true,  { "Select Velocity", "Hide lane" },  false },
        { "selected chip, no label",     true,  false, false, false, true,  { "Select lane", "Hide lane" },      false },
        { "selected chip with its text", true,  false, true,  true,  true,  { "Open velocity editor", "Hide lane" }, true },
        { "hidden chip",                 false, true,  true,  false, true,  { "Select Velocity", "Unhide lane" }, true },
        { "no click callback",           false, false, true,  false, false, { "Hide lane" },                     false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        selkor::test::MenuCapture capture;
        ChipStripLanes lanes;
        lanes.ids = { 9 };
        lanes.labels[9] = "Velocity";
        lanes.selected = c.selected ? 9 : -1;

        if (c.hidden)
            lanes.hidden = { 9 };

        auto model = lanes.modelWithLaneMenu();

        // Without a label callback the row cannot name the chip and falls back to "Select lane".
        if (! c.withLabel)
            model.chipLabel = nullptr;

        if (c.withSelectedText)
            model.selectedChipMenuText = [] (int) { return juce::String ("Open velocity editor"); };

        if (! c.withClick)
            model.onChipClicked = nullptr;

        ChipStrip strip (model);
        strip.setSize (200, 24);
        selkor::test::mouse::rightClick (strip, { chipCentreX (strip.chipBounds()[0]), 12.0f });

        // A right click must open one menu. The assertion also protects the reference to the last
        // menu taken next.
        ASSERT_EQ (capture.count(), 1);
        auto& shown = capture.last();
        EXPECT_EQ (shown.trigger, selkor::menu::Trigger::contextClick);
        EXPECT_EQ (shown.choicePaths(), c.rows);

        if (c.withClick)
        {
            // Row id 2 is the select row and id 1 the hide row. Checking by id keeps the test
            // apart from the texts, which change from case to case.
            ASSERT_NE (shown.rowWithId (2), nullptr);
            EXPECT_EQ (shown.rowWithId (2)->enabled, c.selectEnabled);
            ASSERT_GE (shown.rows.size(), 2u);
            // Select row, separator, hide row: the separator exists only when there is a select
            // row above it.
            EXPECT_TRUE (shown.rows[1].isSeparator);
        }
        else
        {
            // Without a click callback there is nothing a select row could do, so it is left out
            // and not merely disabled.
            EXPECT_EQ (shown.rowWithId (2), nullptr);
        }

        ASSERT_NE (shown.rowWithId (1), nullptr);
        EXPECT_TRUE (shown.rowWithId (1)->enabled);
    }
}

TEST (ChipStrip, TheLaneMenuActsOnTheStateItWasOpenedWith)
{
    selkor::test::MenuCapture capture;
    ChipStripLanes lanes;
    lanes.ids = { 3, 4 };
    lanes.hidden = { 4 };
    ChipStrip strip (lanes.modelWithLaneMenu());
    strip.setSize (300, 24);
    const auto x = chipCentreX (strip.chipBounds()[1]);

    selkor::test::mouse::rightClick (strip, { x, 12.0f });
    ASSERT_EQ (capture.count(), 1);
    // The open menu still says "Unhide lane". The toggle must report true, the state that the user
    // saw, and not the state at the time of the pick.
    lanes.hidden.clear();   // unhidden elsewhere while the menu is open
    ASSERT_TRUE (capture.pick ("Unhide lane"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (lanes.toggled, (std::vector<std::pair<int, bool>> { { 4, true } }));

    selkor::test::mouse::rightClick (strip, { x, 12.0f });
    // The lanes have no labels here, so the row shows the fallback label of the model. Picking it
    // ends in the same callback as a left click on the chip.
    ASSERT_TRUE (capture.pick ("Select Lane 4"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (lanes.clicked, std::vector<int> { 4 });

    // A dismissed menu does nothing, and a menu answered after its strip is gone is ignored.
    selkor::test::mouse::rightClick (strip, { x, 12.0f });
    // Dismissing answers the menu without a choice. The loop runs so that a wrong reaction would
    // have time to show in the counts at the end.
    ASSERT_TRUE (capture.dismiss());
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    {
        // This strip is destroyed at the closing brace with its menu still unanswered. The answer
        // must then reach neither the strip nor the model.
        ChipStrip shortLived (lanes.modelWithLaneMenu());
        shortLived.setSize (300, 24);
        selkor::test::mouse::rightClick (shortLived, { x, 12.0f });
    }
    ASSERT_TRUE (capture.pick ("Hide lane"));
    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    // Both counts are still those of the two picks made earlier, so neither the dismissed nor the
    // orphaned menu added a call.
    EXPECT_EQ (lanes.toggled.size(), 1u);
    EXPECT_EQ (lanes.clicked.size(), 1u);
}

TEST (ChipStrip, KeysMoveTheFocusCyclicallyAndActivateTheFocusChip)
{
    ChipStripLanes lanes;
    lanes.ids = { 10, 20, 30 };
    ChipStrip strip (lanes.model());
    strip.setSize (300, 24);

    // Nothing selected: the focus starts on the first chip, and Left wraps to the last.
    EXPECT_TRUE (strip.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    // The focus starts on 10, Left wraps round to 30 and Return clicks it. Right then wraps back
    // to 10, and Space activates just as Return does.
    EXPECT_TRUE (strip.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (strip.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (strip.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ (lanes.clicked, (std::vector<int> { 30, 10 }));

    // Gaining the focus follows the selection again.
    lanes.selected = 20;
    // Called directly, so no window is needed. The focus chip was 10. It jumps to the selected 20,
    // which Return clicks, and Right then moves it to 30.
    strip.focusGained (juce::Component::focusChangedDirectly);
    EXPECT_TRUE (strip.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (strip.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_TRUE (strip.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (lanes.clicked, (std::vector<int> { 30, 10, 20, 30 }));

    // Keys that the strip has no use for are reported as unused, so other components still get
    // them.
    EXPECT_FALSE (strip.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (strip.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
}

TEST (ChipStrip, EscapeGivesTheFocusAway)
{
    ChipStripLanes lanes;
    lanes.ids = { 1, 2 };
    ChipStripBackdrop window;
    ChipStrip strip (lanes.model());
    window.addAndMakeVisible (strip);
    window.setSize (300, 24);
    strip.setBounds (window.getLocalBounds());
    EXPECT_TRUE (strip.getWantsKeyboardFocus());
    EXPECT_EQ (strip.getTitle(), "Lane chips");

    // Needs a real window: the check after Escape asks the component whether it has the keyboard
    // focus, which it must hold beforehand for the answer to mean anything.
    ASSERT_TRUE (focusChipStripOnDesktop (window, strip));
    EXPECT_TRUE (strip.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (strip.hasKeyboardFocus (false));
    // Escape leaves the strip without activating the focused chip.
    EXPECT_TRUE (lanes.clicked.empty());
}

TEST (ChipStrip, TheTimerReportsEachSignatureChangeOnce)
{
    juce::String signature;
    int changes = 0;
    ChipStrip::Model model;
    model.chipIds = [] { return juce::Array<int> { 1 }; };
    model.stateSignature = [&signature] { return signature; };
    model.onStateChanged = [&changes] { ++changes; };
    ChipStrip strip (model);

    // The strip starts out with an empty signature, so the first step is no change. Afterwards
    // each new text counts once and its repeat does not, and going back to empty is a change like
    // any other.
    struct Step { const char* signature; int changesAfter; };
    const Step steps[] = { { "", 0 }, { "a", 1 }, { "a", 1 }, { "b", 2 }, { "b", 2 }, { "", 3 }, { "", 3 } };

    for (const auto& step : steps)
    {
        signature = step.signature;
        // Calls the timer's handler by hand, so the test does not wait for real ticks.
        strip.timerCallback();
        EXPECT_EQ (changes, step.changesAfter) << "signature \"" << step.signature << "\"";
    }

    // Without a signature slot the text counts as empty: nothing changes, nothing is called.
    ChipStrip::Model silent;
    silent.onStateChanged = [&changes] { ++changes; };
    ChipStrip quiet (silent);
    quiet.timerCallback();
    // Still the three changes of the first strip, although both strips share the counter.
    EXPECT_EQ (changes, 3);
}

TEST (ChipStrip, TheFocusOutlineSnapsToWholePhysicalPixels)
{
    struct Case { float scale; float thickness; };
    // The values fit an outline of 1.2 rounded to whole physical pixels and divided by the scale
    // again. At scale 1.5 that is 1.8, rounded to 2 and drawn as 2 / 1.5. At 0.5 it is 0.6,
    // rounded up to 1, which gives 2. Scale 0 cannot be divided by and keeps the plain 1.2.
    const Case cases[] = { { 0.0f, 1.2f }, { 1.0f, 1.0f }, { 1.5f, 2.0f / 1.5f }, { 2.0f, 1.0f }, { 3.0f, 4.0f / 3.0f }, { 0.5f, 2.0f } };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (ChipStrip::focusOutlineThickness (c.scale), c.thickness) << "scale " << c.scale;
}

TEST (ChipStrip, APictureOfGroupsSelectionHidingAndFocus)
{
    ChipStripLanes lanes;
    lanes.ids = { 2, 3, 4, 9, 10, 11, 12 };
    lanes.labels = { { 2, "Accent" }, { 3, "Slide" }, { 4, "Ratchet" }, { 9, "Velocity" }, { 10, "Entropy" },
                     { 11, "Automation 1" }, { 12, "Automation 2" } };
    // Lanes 2, 3 and 4 have no entry and so fall into group 0, which makes three groups with two
    // dividers.
    lanes.groups = { { 9, 1 }, { 10, 1 }, { 11, 2 }, { 12, 2 } };
    lanes.selected = 9;
    lanes.hidden = { 3 };
    auto model = lanes.modelWithLaneMenu();
    model.chipColour = [] (int id) { return selkor::laneChipColour (id); };
    model.isChipDimmed = [] (int id) { return id == 12; };
    model.isChipExpanded = [] (int) { return true; };

    ChipStripBackdrop window;
    ChipStrip strip (model);
    Gui::ChipActionButton addButton ("Add automation lane");
    // The same text as the wide button in less than half the width, so the picture shows both how
    // it looks with room and without.
    Gui::ChipActionButton narrowButton ("Add automation lane");
    window.addAndMakeVisible (strip);
    window.addAndMakeVisible (addButton);
    window.addAndMakeVisible (narrowButton);
    window.setSize (900, 60);
    strip.setBounds (0, 0, 900, 28);
    addButton.setBounds (0, 32, 200, 28);
    narrowButton.setBounds (210, 32, 90, 28);

    // The outline belongs to the keyboard focus, so the window needs the real focus before the
    // picture is taken. Gaining it also puts the focus chip on the selected "Velocity", from where
    // Right leads to "Entropy".
    ASSERT_TRUE (focusChipStripOnDesktop (window, strip));
    ASSERT_TRUE (strip.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));   // focus on "Entropy"
    selkor::test::mouse::move (strip, { chipCentreX (strip.chipBounds()[0]), 14.0f });   // hover "Accent"

    // Saves the picture for a person to look at. The test asks only that the file exists, and the
    // pixel checks below use a snapshot of their own.
    const auto file = selkor::test::saveSnapshot (window);
    EXPECT_TRUE (file.existsAsFile());

    const auto image = selkor::test::snapshotOf (window);
    const auto bounds = strip.chipBounds();

    // The focus outline is amber on the left edge of the focused chip, not of the others.
    const auto amber = juce::Colour (0xffffb000);
    // A column one pixel wide just inside the chip's left edge and 14 rows high. For the outline
    // to count, more than 8 of those pixels must be close to amber.
    const auto edgeOf = [] (const juce::Rectangle<float>& chip) { return juce::Rectangle<int> ((int) chip.getX() + 1, 6, 1, 14); };
    EXPECT_GT (selkor::test::countPixelsNear (image, edgeOf (bounds[4]), amber, 40), 8);
    EXPECT_EQ (selkor::test::countPixelsNear (image, edgeOf (bounds[5]), amber, 40), 0);

    // The selected chip's labels are white, the others amber.
    const auto textOf = [] (const juce::Rectangle<float>& chip) { return chip.toNearestInt().withTrimmedLeft (16).reduced (2, 4); };
    // Index 3 is the selected "Velocity" and index 4 the focused "Entropy". A few matching pixels
    // are enough, as smoothed letters have many in-between shades.
    EXPECT_GT (selkor::test::countPixelsNear (image, textOf (bounds[3]), juce::Colours::white, 60), 5);
    EXPECT_GT (selkor::test::countPixelsNear (image, textOf (bounds[4]), amber, 60), 5);
}
