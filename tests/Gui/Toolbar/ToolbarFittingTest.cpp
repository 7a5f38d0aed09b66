#include "Gui/Controls/TextFitting.h"
#include "Gui/Toolbar/HideableToolbarButton.h"
#include "Gui/Toolbar/ToolbarFitting.h"
#include "SelkorEditor.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/OpenEditorFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace
{
    namespace toolbar = selkor::toolbar;

    /** What one test item reports and how it sheds. */
    struct ItemSpec
    {
        int minimum = 0;
        int shedLevel = -1;
        int shedGroup = 0;
        bool separator = false;
        juce::String label;
        bool shedSeparator = false;   // the bar's real separator in place of a test item
    };

    /** A toolbar item with fixed sizes (preferred = maximum = minimum) that sheds by the shared
        rules, as the real items do. */
    class TestItem final : public juce::ToolbarItemComponent,
                           public toolbar::Sheddable
    {
    public:
        TestItem (int itemId, const ItemSpec& specToUse)
            : juce::ToolbarItemComponent (itemId, specToUse.label, false), spec (specToUse)
        {
            shedLevel = spec.shedLevel;
            shedGroup = spec.shedGroup;
        }

        bool getToolbarItemSizes (int depth, bool vertical, int& preferred, int& minimum, int& maximum) override
        {
            return toolbar::shedAwareItemSizes (*this, *this, depth, vertical, preferred, minimum, maximum);
        }

        bool getSheddableSizes (int, bool, int& preferred, int& minimum, int& maximum) override
        {
            preferred = minimum = maximum = spec.minimum;
            return true;
        }

        bool isSeparator() const override { return spec.separator; }

        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>&) override {}

        ItemSpec spec;
    };

    class TestFactory final : public juce::ToolbarItemFactory
    {
    public:
        void getAllToolbarItemIds (juce::Array<int>& ids) override
        {
            for (const auto& entry : specs)
                ids.add (entry.first);
        }

        void getDefaultItemSet (juce::Array<int>& ids) override { getAllToolbarItemIds (ids); }

        juce::ToolbarItemComponent* createItem (int itemId) override
        {
            if (specs[itemId].shedSeparator)
                return new toolbar::ShedSeparator (itemId);

            return new TestItem (itemId, specs[itemId]);
        }

        std::map<int, ItemSpec> specs;
    };

    /** A horizontal bar holding the items in order (item ids 1, 2, ...). */
    struct TestBar
    {
        TestBar (std::initializer_list<ItemSpec> items, int length, int depth = 20)
        {
            int itemId = 1;

            for (const auto& spec : items)
                factory.specs[itemId++] = spec;

            for (const auto& entry : factory.specs)
                bar.addItem (factory, entry.first);

            bar.setBounds (0, 0, length, depth);
        }

        TestItem& item (int index) { return *dynamic_cast<TestItem*> (bar.getItemComponent (index)); }

        /** Whether the item would be laid out: the size query the toolbar itself asks. */
        bool shows (int index)
        {
            int preferred = 0, minimum = 0, maximum = 0;
            return item (index).getToolbarItemSizes (bar.getThickness(), false, preferred, minimum, maximum);
        }

        juce::String shownItems()
        {
            juce::StringArray shown;

            for (int i = 0; i < bar.getNumItems(); ++i)
                if (shows (i))
                    shown.add (juce::String (i));

            return shown.joinIntoString (",");
        }

        TestFactory factory;
        juce::Toolbar bar;
    };

    ItemSpec level (int minimum, int shedLevel) { return { minimum, shedLevel, 0, false, {} }; }
    ItemSpec group (int minimum, int shedGroup) { return { minimum, -1, shedGroup, false, {} }; }
    ItemSpec plain (int minimum) { return { minimum, -1, 0, false, {} }; }
    ItemSpec separator() { return { 3, -1, 0, true, {} }; }
    ItemSpec shedSeparator() { return { 0, -1, 0, false, {}, true }; }
}

TEST (ToolbarFitting, LevelsShedLowestFirstOnlyWhenTheItemsDoNotFit)
{
    struct Case { int length; int shedLevel; const char* shown; bool fits; };

    // Minimum sizes 50 (level 0) + 50 (level 1) + 100 (never) + 30 (level 3) = 230.
    // Shed items report no size, so a bar fits again once enough levels have gone.
    for (const auto& c : { Case { 230, 0, "0,1,2,3", true }, Case { 229, 1, "1,2,3", true },
                           Case { 180, 1, "1,2,3", true }, Case { 179, 2, "2,3", true },
                           // Level 2 holds nothing but still counts as dropped.
                           Case { 129, 4, "2", true }, Case { 50, 6, "2", false } })
    {
        SCOPED_TRACE (c.length);
        TestBar bar ({ level (50, 0), level (50, 1), plain (100), level (30, 3) }, c.length);

        EXPECT_EQ (toolbar::currentShedLevel (bar.bar), c.shedLevel);
        EXPECT_EQ (bar.shownItems(), juce::String (c.shown));
        EXPECT_EQ (toolbar::toolbarItemFitsCached (bar.bar), c.fits);
    }
}

TEST (ToolbarFitting, TheShedLevelAFitQueryWorksOutOnceFollowsEveryChangeAfterIt)
{
    // A fit query (which works the level out once for all its items), then a change, then the
    // level asked outside the query: worked out afresh from what the bar holds now.
    TestBar bar ({ level (40, 0), level (40, 1), plain (40), level (40, 2) }, 200);
    struct Case { const char* change; std::function<void()> apply; int level; };

    for (const auto& c : { Case { "as built", [] {}, 0 },
                           Case { "narrower", [&bar] { bar.bar.setBounds (0, 0, 130, 20); }, 1 },
                           Case { "narrower still", [&bar] { bar.bar.setBounds (0, 0, 90, 20); }, 2 },
                           Case { "an item grows", [&bar] { bar.item (2).spec.minimum = 60; }, 3 },
                           Case { "an item sheds first", [&bar] { bar.item (3).shedLevel = 0; }, 2 },
                           Case { "wider", [&bar] { bar.bar.setBounds (0, 0, 400, 20); }, 0 } })
    {
        SCOPED_TRACE (c.change);
        toolbar::toolbarItemFitsCached (bar.bar);
        c.apply();
        EXPECT_EQ (toolbar::currentShedLevel (bar.bar), c.level);
        EXPECT_EQ (toolbar::shedLevelOf (bar.bar), c.level);
        selkor::test::runMessageLoopUntilIdle();
    }
}

TEST (ToolbarFitting, VerticalBarsAlwaysFit)
{
    juce::Toolbar vertical;
    vertical.setVertical (true);
    EXPECT_TRUE (toolbar::toolbarItemFitsCached (vertical));
}

TEST (ToolbarFitting, TheFitCacheLastsOneMessageLoopTurn)
{
    TestBar bar ({ plain (100) }, 100);
    ASSERT_TRUE (toolbar::toolbarItemFitsCached (bar.bar));

    // Same bar, length and items: the stored answer stands until the loop turns.
    bar.item (0).spec.minimum = 101;
    EXPECT_TRUE (toolbar::toolbarItemFitsCached (bar.bar));

    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_FALSE (toolbar::toolbarItemFitsCached (bar.bar));
}

TEST (ToolbarFitting, TheFitCacheKeepsAnAnswerPerLengthAndShownItemsWithinATurn)
{
    // Inside one turn each bar length and set of shown items keeps the answer it was first
    // given, and another length or a shown item more or less is worked out afresh.
    TestBar bar ({ plain (60), plain (40) }, 100);

    // The bar's own layout shows and hides items: each case sets what shows after it.
    const auto at = [&bar] (int length, bool secondShown)
    {
        return [&bar, length, secondShown]
        {
            bar.bar.setBounds (0, 0, length, 20);
            bar.item (0).setVisible (true);
            bar.item (1).setVisible (secondShown);
        };
    };

    struct Case { const char* change; std::function<void()> apply; bool fits; };

    for (const auto& c : { Case { "as built", at (100, true), true },
                           Case { "grown and hidden", [&bar, at] { bar.item (1).spec.minimum = 41; at (100, false)(); }, false },
                           Case { "shown again: the first answer", at (100, true), true },
                           Case { "hidden again: the second", at (100, false), false },
                           Case { "longer", at (101, false), true },
                           Case { "shorter", at (99, false), false },
                           Case { "the first length again", at (100, false), false },
                           Case { "and shown: the first answer", at (100, true), true } })
    {
        SCOPED_TRACE (c.change);
        c.apply();
        EXPECT_EQ (toolbar::toolbarItemFitsCached (bar.bar), c.fits);
    }

    ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_FALSE (toolbar::toolbarItemFitsCached (bar.bar)) << "a new turn works it out from what the bar holds";
}

TEST (ToolbarFitting, GroupsShedTogetherWhenTheEdgeWouldSplitThem)
{
    struct Case { int length; bool straddles; const char* shown; };

    // Ends at 60, 120 (group) and 180 (group); depth 20 puts the edge at length - 18.
    for (const auto& c : { Case { 180, false, "0,1,2" },   // no overflow: no edge
                           Case { 150, true, "0" },        // edge 132 falls between 120 and 180
                           Case { 137, false, "0,1,2" },   // edge 119: both group items end beyond it
                           Case { 139, true, "0" } })      // edge 121
    {
        SCOPED_TRACE (c.length);
        TestBar bar ({ plain (60), group (60, 1), group (60, 1) }, c.length);
        EXPECT_EQ (toolbar::groupStraddlesEdge (bar.bar, 1), c.straddles);
        EXPECT_EQ (bar.shownItems(), juce::String (c.shown));
    }

    // A group wholly before the edge, or wholly beyond it, is not split.
    TestBar before ({ group (30, 1), group (30, 1), plain (200) }, 200);
    EXPECT_FALSE (toolbar::groupStraddlesEdge (before.bar, 1));

    TestBar beyond ({ plain (200), group (30, 1), group (30, 1) }, 200);
    EXPECT_FALSE (toolbar::groupStraddlesEdge (beyond.bar, 1));
    EXPECT_EQ (beyond.shownItems(), "0,1,2");
}

TEST (ToolbarFitting, SeparatorsNeedSomethingShownOnBothSides)
{
    // 0 sep, 1 A (level 0), 2 sep, 3 B, 4 sep, 5 sep
    const std::initializer_list<ItemSpec> items { separator(), level (50, 0), separator(), plain (50), separator(),
                                                  separator() };

    TestBar wide (items, 400);
    EXPECT_TRUE (toolbar::separatorIsRedundant (wide.item (0), wide.bar));   // nothing before it
    EXPECT_FALSE (toolbar::separatorIsRedundant (wide.item (2), wide.bar));  // A before, B after
    EXPECT_FALSE (toolbar::separatorIsRedundant (wide.item (4), wide.bar));  // a separator follows first
    EXPECT_TRUE (toolbar::separatorIsRedundant (wide.item (5), wide.bar));   // a separator right before it

    // Once A is shed the middle separator has nothing shown before it.
    TestBar narrow (items, 62);
    ASSERT_EQ (toolbar::currentShedLevel (narrow.bar), 1);
    EXPECT_TRUE (toolbar::separatorIsRedundant (narrow.item (2), narrow.bar));
}

TEST (ToolbarFitting, ItemsShowAtALevelUnlessShedOrEmpty)
{
    TestBar bar ({ level (50, 2), plain (0), separator() }, 400);

    EXPECT_TRUE (toolbar::itemShowsAtLevel (bar.bar, bar.item (0), 2));
    EXPECT_FALSE (toolbar::itemShowsAtLevel (bar.bar, bar.item (0), 3));
    EXPECT_FALSE (toolbar::itemShowsAtLevel (bar.bar, bar.item (1), 0));  // no size
    EXPECT_FALSE (toolbar::itemShowsAtLevel (bar.bar, bar.item (2), 0));  // a separator
}

TEST (ToolbarFitting, LabelFitWidensToTheChip)
{
    const auto chip = toolbar::measureLabelWidth ("Randomise", 40);
    EXPECT_EQ (chip, selkor::chipWidthFor ("Randomise", 40));
    EXPECT_EQ (toolbar::measureLabelWidth ("Randomise", 40), chip);

    // On a bar whose items fit, the minimum grows to the chip; on one that does not, it stays.
    for (const bool fits : { true, false })
    {
        SCOPED_TRACE (fits);
        TestBar bar ({ { 10, -1, 0, false, "Randomise" } }, fits ? 400 : 5, 40);
        auto& item = bar.item (0);

        int preferred = 10, maximum = 10, minimum = 10;
        toolbar::fitToolbarItemSizes (item, 40, false, preferred, maximum, minimum);
        EXPECT_EQ (preferred, chip);
        EXPECT_EQ (maximum, chip);
        EXPECT_EQ (minimum, fits ? chip : 10);
    }

    // Vertical bars, items without preferred and maximum sizes and unlabelled items keep theirs.
    TestBar bar ({ { 10, -1, 0, false, "Randomise" }, plain (10) }, 400, 40);

    for (const auto& [index, vertical, size] : { std::tuple { 0, true, 10 }, std::tuple { 0, false, 0 },
                                                 std::tuple { 1, false, 10 } })
    {
        int preferred = size, maximum = size, minimum = size;
        toolbar::fitToolbarItemSizes (bar.item (index), 40, vertical, preferred, maximum, minimum);
        EXPECT_EQ (preferred, size);
        EXPECT_EQ (maximum, size);
        EXPECT_EQ (minimum, size);
    }
}

TEST (ToolbarFitting, AShedSeparatorIsSizedByTheBarsDepth)
{
    struct Case { int depth, preferred, minimum; };

    for (const auto& c : { Case { 40, 12, 12 }, Case { 60, 18, 12 }, Case { 200, 60, 12 }, Case { 4, 3, 3 } })
    {
        SCOPED_TRACE (c.depth);
        TestBar bar ({ plain (30), shedSeparator(), plain (30) }, 400, c.depth);
        auto* separator = bar.bar.getItemComponent (1);
        ASSERT_NE (dynamic_cast<toolbar::ShedSeparator*> (separator), nullptr);

        int preferred = 0, minimum = 0, maximum = 0;
        ASSERT_TRUE (separator->getToolbarItemSizes (c.depth, false, preferred, minimum, maximum));
        EXPECT_EQ (preferred, c.preferred);
        EXPECT_EQ (maximum, c.preferred);
        EXPECT_EQ (minimum, c.minimum);
        EXPECT_EQ (separator->getWidth(), c.preferred) << "laid out at its preferred size";

        EXPECT_FALSE (separator->getToolbarItemSizes (c.depth, true, preferred, minimum, maximum)) << "vertical";
        EXPECT_FALSE (separator->getToolbarItemSizes (0, false, preferred, minimum, maximum)) << "no depth";
    }
}

TEST (ToolbarFitting, AShedSeparatorHidesWhenNothingStandsOnOneOfItsSides)
{
    struct Case { const char* name; std::vector<ItemSpec> items; int length; std::vector<bool> separatorsShown; };

    // Minimum sizes: items 30, separators 12 at depth 40.
    for (const auto& c : { Case { "between two items", { plain (30), shedSeparator(), plain (30) }, 400, { true } },
                           Case { "at the start", { shedSeparator(), plain (30) }, 400, { false } },
                           Case { "at the end", { plain (30), shedSeparator() }, 400, { false } },
                           Case { "after a shed item", { level (30, 0), shedSeparator(), plain (30) }, 60, { false } },
                           Case { "before an empty item", { plain (30), shedSeparator(), plain (0) }, 400, { false } },
                           Case { "two in a row", { plain (30), shedSeparator(), shedSeparator(), plain (30) }, 400, { true, false } } })
    {
        SCOPED_TRACE (c.name);
        juce::Toolbar bar;
        TestFactory factory;
        int itemId = 1;

        for (const auto& spec : c.items)
            factory.specs[itemId++] = spec;

        for (const auto& entry : factory.specs)
            bar.addItem (factory, entry.first);

        bar.setBounds (0, 0, c.length, 40);

        std::vector<bool> shown;

        for (int i = 0; i < bar.getNumItems(); ++i)
            if (auto* separator = dynamic_cast<toolbar::ShedSeparator*> (bar.getItemComponent (i)))
            {
                int preferred = 0, minimum = 0, maximum = 0;
                const auto reports = separator->getToolbarItemSizes (40, false, preferred, minimum, maximum);
                EXPECT_EQ (reports, separator->isVisible()) << "the bar hides what reports no sizes";
                shown.push_back (reports);
            }

        EXPECT_EQ (shown, c.separatorsShown);
    }
}

TEST (ToolbarFitting, AShedSeparatorPaintsAThinBarOnlyBeforeAVisibleItem)
{
    TestBar bar ({ plain (30), shedSeparator(), plain (30), shedSeparator(), shedSeparator(), plain (30) }, 400, 60);
    bar.bar.setColour (juce::Toolbar::separatorColourId, juce::Colours::white);
    bar.bar.setColour (juce::Toolbar::backgroundColourId, juce::Colour (0xff1a1a1a));

    auto& shown = *dynamic_cast<toolbar::ShedSeparator*> (bar.bar.getItemComponent (1));
    EXPECT_TRUE (shown.showsBar());
    EXPECT_TRUE (dynamic_cast<toolbar::ShedSeparator*> (bar.bar.getItemComponent (3))->showsBar())
        << "the separator after it is hidden, so the next visible thing is an item";

    bar.item (2).setVisible (false);
    EXPECT_FALSE (shown.showsBar()) << "a visible separator comes before any visible item";
    bar.item (2).setVisible (true);

    selkor::test::saveSnapshot (bar.bar);

    // Width 18: a bar 1.2 px wide around x = 9, from y = 6 to y = 54.
    const auto image = selkor::test::snapshotOf (shown);
    ASSERT_EQ (image.getWidth(), 18);
    const auto inkAt = [&image] (int x, int y) { return image.getPixelAt (x, y).getAlpha() > 0; };

    EXPECT_TRUE (inkAt (8, 30) || inkAt (9, 30));
    EXPECT_TRUE (inkAt (8, 7) || inkAt (9, 7));
    EXPECT_TRUE (inkAt (8, 53) || inkAt (9, 53));

    for (const auto& outside : { juce::Point<int> (6, 30), juce::Point<int> (11, 30), juce::Point<int> (9, 4),
                                 juce::Point<int> (8, 56) })
        EXPECT_FALSE (inkAt (outside.x, outside.y)) << outside.toString();
}

//==============================================================================
namespace
{
    /** Every child of a bar (its items and the overflow button): place and whether it shows. */
    juce::String layoutOf (juce::Toolbar& bar)
    {
        juce::StringArray parts;

        for (auto* child : bar.getChildren())
            parts.add (child->getBounds().toString() + (child->isVisible() ? " shown" : " hidden"));

        return parts.joinIntoString ("; ");
    }

    class ToolbarFittingInEditor : public selkor::test::OpenEditorFixture {};
}

TEST_F (ToolbarFittingInEditor, ABarsLayoutPassPlacesItsItemsAsAPassWorkingEveryLevelOutAfresh)
{
    // The editor's bars keep the shed level through a layout pass. After each of a table of
    // changes (the window narrowed past every shed level and back, labels grown and shrunk at
    // a size, an item hidden), a pass of the bar must place every item as a pass that works
    // the level out for every item does from the same start.
    auto& top = editor->getTopToolbar();
    auto& bottom = editor->getBottomToolbar();
    std::vector<HideableToolbarButton*> labelled;

    for (auto* bar : { &top, &bottom })
        for (int i = 0; i < bar->getNumItems(); ++i)
            if (auto* button = dynamic_cast<HideableToolbarButton*> (bar->getItemComponent (i));
                button != nullptr && button->getButtonText().isNotEmpty())
                labelled.push_back (button);

    ASSERT_GE (labelled.size(), 4u);

    const juce::String longer (" with a label a good deal longer than it was");
    const auto minimumWidth = editor->minimumEditorWidth();
    struct Case { juce::String change; std::function<void()> apply; };
    std::vector<Case> cases;

    const auto sizeTo = [this] (int width) { return [this, width] { editor->setSize (width, SelkorEditor::defaultHeight); }; };

    for (int width = SelkorEditor::defaultWidth; width >= minimumWidth; width -= 23)
        cases.push_back ({ "narrowed to " + juce::String (width), sizeTo (width) });

    for (const auto width : { minimumWidth, minimumWidth + 60, (minimumWidth + SelkorEditor::defaultWidth) / 2,
                              SelkorEditor::defaultWidth, SelkorEditor::defaultWidth + 200 })
    {
        cases.push_back ({ "at " + juce::String (width), sizeTo (width) });
        cases.push_back ({ "labels grown at " + juce::String (width), [&labelled, longer]
        {
            for (auto* button : labelled)
                button->setButtonText (button->getButtonText() + longer);
        } });
        cases.push_back ({ "labels back at " + juce::String (width), [&labelled, longer]
        {
            for (auto* button : labelled)
                button->setButtonText (button->getButtonText().upToLastOccurrenceOf (longer, false, false));
        } });
        cases.push_back ({ "a labelled item hidden or shown at " + juce::String (width), [&labelled]
        {
            auto* button = labelled.front();
            button->hidden = ! button->hidden;
            button->setVisible (! button->hidden);
        } });
    }

    for (int width = minimumWidth; width <= SelkorEditor::defaultWidth + 300; width += 41)
        cases.push_back ({ "widened to " + juce::String (width), sizeTo (width) });

    // Where each child of a bar stands, to start both passes from the same place.
    struct Place { juce::Component* child; juce::Rectangle<int> bounds; bool visible; };
    const auto placesOf = [] (juce::Toolbar& bar)
    {
        std::vector<Place> places;

        for (auto* child : bar.getChildren())
            places.push_back ({ child, child->getBounds(), child->isVisible() });

        return places;
    };

    // The table must move the level at one size by a label alone, where a kept level would go
    // stale without any item moving first.
    bool aLabelMovedTheLevel = false;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.change);
        const auto levelsBefore = std::make_pair (toolbar::shedLevelOf (top), toolbar::shedLevelOf (bottom));
        c.apply();

        if (c.change.startsWith ("labels"))
            aLabelMovedTheLevel = aLabelMovedTheLevel
                               || levelsBefore != std::make_pair (toolbar::shedLevelOf (top), toolbar::shedLevelOf (bottom));

        for (auto* bar : { &top, &bottom })
        {
            // Both passes start with the fit answers of a fresh turn.
            const auto start = placesOf (*bar);
            ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
            bar->resized();
            const auto kept = layoutOf (*bar);

            for (const auto& place : start)
            {
                place.child->setBounds (place.bounds);
                place.child->setVisible (place.visible);
            }

            ASSERT_TRUE (selkor::test::runMessageLoopUntilIdle());
            bar->juce::Toolbar::resized();
            EXPECT_EQ (kept, layoutOf (*bar)) << (bar == &top ? "top bar" : "bottom bar");
        }
    }

    EXPECT_TRUE (aLabelMovedTheLevel);
}
