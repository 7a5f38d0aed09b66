/*
 * Lays out real toolbars and checks that a pair of centring spacers brings a chosen item to the
 * middle of the row, or collapses when that cannot be done. CentringRow is both the item factory
 * and the owner of the toolbar: its constructor fills the bar and lays it out, so a test reads
 * finished bounds straight away. The tests then compare the widths the toolbar gave its items with
 * the pair worked out by centringPair.
 */
#include "Gui/Toolbar/CentringSpacer.h"

#include "Support/DarkSnapshot.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    constexpr int centringTarget = 17, centringSpacer = 32;

    /** A block of a fixed width, shaded so the row's picture shows where each item went. */
    struct FixedBlock : juce::ToolbarItemComponent
    {
        FixedBlock (int itemId, int blockWidth) : juce::ToolbarItemComponent (itemId, {}, false), width (blockWidth) {}

        bool getToolbarItemSizes (int, bool, int& preferred, int& minimum, int& maximum) override
        {
            // With the three sizes equal the toolbar can neither stretch nor squeeze a block, so
            // any spare room has to go to the spacers.
            preferred = minimum = maximum = width;
            return true;
        }

        void paintButtonArea (juce::Graphics& g, int w, int h, bool, bool) override
        {
            g.setColour (getItemId() == centringTarget ? juce::Colour (0xffffb000) : juce::Colour (0xff5a5a5a));
            g.fillRect (1, 4, w - 2, h - 8);
        }

        void contentAreaChanged (const juce::Rectangle<int>&) override {}

        int width;
    };

    /** A row of blocks, centring spacers (32) and the framework's spacers, in the given order;
        ids from 100 are blocks of the width given for them. */
    struct CentringRow : juce::ToolbarItemFactory
    {
        CentringRow (juce::Array<int> rowIds, std::map<int, int> blockWidths, int length, int depth = 40)
            : ids (std::move (rowIds)), widths (std::move (blockWidths))
        {
            bar.setColour (juce::Toolbar::backgroundColourId, juce::Colour (0xff1a1a1a));

            // addItem calls back into createItem below, which reads widths, so that map must be
            // filled before this loop runs.
            for (auto itemId : ids)
                bar.addItem (*this, itemId);

            bar.setBounds (0, 0, length, depth);
            bar.resized();
        }

        ~CentringRow() override { bar.clear(); }

        void getAllToolbarItemIds (juce::Array<int>& all) override { all = ids; }
        void getDefaultItemSet (juce::Array<int>& set) override { set = ids; }

        juce::ToolbarItemComponent* createItem (int itemId) override
        {
            if (itemId == centringSpacer)
                return new selkor::toolbar::CentringSpacer (itemId, centringTarget);

            // at() throws for an id that has no width in the map. The framework's spacer ids need
            // none, because the toolbar builds those items itself. It also takes ownership of what
            // is returned here.
            return new FixedBlock (itemId, widths.at (itemId));
        }

        // Finds the first item with this id, or null. Ids that occur twice, such as the centring
        // spacers, have to be reached by index instead.
        juce::ToolbarItemComponent* itemWithId (int itemId)
        {
            for (int i = 0; i < bar.getNumItems(); ++i)
                if (bar.getItemComponent (i)->getItemId() == itemId)
                    return bar.getItemComponent (i);

            return nullptr;
        }

        selkor::toolbar::CentringPair pair() { return selkor::toolbar::centringPair (bar, bar.getLength(), bar.getThickness(), centringTarget); }

        juce::Array<int> ids;
        std::map<int, int> widths;
        juce::Toolbar bar;
    };

    constexpr int flexible = juce::ToolbarItemFactory::flexibleSpacerId, fixed = juce::ToolbarItemFactory::spacerId;
}

TEST (CentringSpacer, TheTargetsCentreLandsWithinAPixelOfTheRowsCentre)
{
    struct Case { const char* name; int length; int left, target, right; };

    for (auto c : { Case { "heavier left", 1200, 380, 141, 90 }, Case { "heavier right", 1201, 60, 200, 410 },
                    Case { "odd target", 999, 233, 77, 120 }, Case { "equal sides", 1000, 200, 100, 200 } })
    {
        SCOPED_TRACE (c.name);
        // The left width is split over two blocks without losing a pixel: 233 becomes 116 and 117.
        // Index 1 is the first flexible spacer, 3 and 5 are the centring spacers around the
        // target.
        CentringRow row ({ 100, flexible, 101, centringSpacer, centringTarget, centringSpacer, 102, flexible, fixed },
                         { { 100, c.left / 2 }, { 101, c.left - c.left / 2 }, { centringTarget, c.target }, { 102, c.right } },
                         c.length);
        selkor::test::saveSnapshotOnDark (row.bar, c.name);

        const auto* target = row.itemWithId (centringTarget);
        ASSERT_NE (target, nullptr);
        EXPECT_EQ (target->getWidth(), c.target);
        // Whole-pixel bounds cannot always hit the middle: a 200 px target in a 1201 px row has
        // its centre on a whole pixel, while the row's is at 600.5.
        EXPECT_NEAR (target->getBounds().toFloat().getCentreX(), c.length / 2.0f, 1.0f);

        const auto pair = row.pair();
        EXPECT_GT (pair.left + pair.right, 0);
        EXPECT_GE (row.bar.getItemComponent (1)->getWidth(), 4) << "the flexible spacers keep their room";
    }
}

TEST (CentringSpacer, BothSpacersCollapseWhenTheRowCannotCentreTheTarget)
{
    // These rows have room for their items, and only the centring fails. 420 and 401 exceed the
    // 400 px side by themselves; 397 fits, but with the 4 px of its flexible spacer it needs 401.
    struct Case { const char* name; int length; int left, target, right; };

    // Half the row less half the target: 400 here. The flexible spacers need 4 px each.
    for (auto c : { Case { "left side too full", 1000, 420, 200, 100 }, Case { "right side too full", 1000, 100, 200, 401 },
                    Case { "flexible spacers squeezed", 1000, 397, 200, 100 } })
    {
        SCOPED_TRACE (c.name);
        CentringRow row ({ 100, flexible, 101, centringSpacer, centringTarget, centringSpacer, 102, flexible },
                         { { 100, c.left / 2 }, { 101, c.left - c.left / 2 }, { centringTarget, c.target }, { 102, c.right } },
                         c.length);
        selkor::test::saveSnapshotOnDark (row.bar, c.name);

        EXPECT_EQ (row.pair(), (selkor::toolbar::CentringPair { 0, 0 }));
        EXPECT_EQ (row.bar.getItemComponent (3)->getWidth(), 0);
        EXPECT_EQ (row.bar.getItemComponent (5)->getWidth(), 0);
    }
}

TEST (CentringSpacer, ItReportsNothingOutsideAHorizontalToolbarAndNoPairWithoutTheTarget)
{
    selkor::toolbar::CentringSpacer loose (centringSpacer, centringTarget);
    // Starting at -1 shows that the zeros expected at the end were really written by a call.
    int preferred = -1, minimum = -1, maximum = -1;
    EXPECT_FALSE (loose.getToolbarItemSizes (40, false, preferred, minimum, maximum)) << "not inside a toolbar";
    EXPECT_FALSE (loose.getWantsKeyboardFocus());

    CentringRow row ({ 100, centringSpacer, 101 }, { { 100, 50 }, { 101, 60 } }, 800);
    EXPECT_EQ (row.pair(), (selkor::toolbar::CentringPair { 0, 0 }));

    auto* spacer = dynamic_cast<selkor::toolbar::CentringSpacer*> (row.bar.getItemComponent (1));
    ASSERT_NE (spacer, nullptr);
    // A vertical bar and a zero thickness are refused. The horizontal call after them succeeds
    // with zero sizes, so without a target the spacer stays in the layout but takes no room.
    EXPECT_FALSE (spacer->getToolbarItemSizes (40, true, preferred, minimum, maximum));
    EXPECT_FALSE (spacer->getToolbarItemSizes (0, false, preferred, minimum, maximum));
    EXPECT_TRUE (spacer->getToolbarItemSizes (40, false, preferred, minimum, maximum));
    EXPECT_EQ (juce::Array<int> ({ preferred, minimum, maximum }), juce::Array<int> ({ 0, 0, 0 }));
}
