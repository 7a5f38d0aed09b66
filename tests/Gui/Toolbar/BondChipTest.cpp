/*
 * Checks how BondChip presents the state of a bond: its bars, label, width, tooltip, hold lines
 * and menu. The chip picks up changes when its timer ticks, so the tests alter the fake bond, call
 * timerCallback by hand and then inspect the chip. The label tests at the end need no engine,
 * because composeLabel and bondSendsLine work from their arguments alone.
 */
#include "Gui/Toolbar/BondChip.h"

#include "Gui/Controls/LabelAbbreviation.h"
#include "Selkor.h"
#include "Support/EngineFixture.h"
#include "Support/FakeBond.h"
#include "Support/DarkSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace selkor::test;

namespace
{
    // Wrapped in CharPointer_UTF8 because juce::String takes a plain char pointer to be ASCII.
    const juce::String chipMiddleDot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    /** A toolbar that counts how often it lays its row out. */
    struct CountingToolbar final : juce::Toolbar
    {
        // Counts direct calls as well as real size changes, so a relayout at an unchanged size is
        // seen too.
        void resized() override { ++layouts; juce::Toolbar::resized(); }
        int layouts = 0;
    };

    struct BondChipTest : EngineFixture
    {
        FakeBond& bond = installFakeBond (engine);

        // The chip publishes its hold lines as one property with line breaks, which is split here
        // so that tests can address single lines.
        juce::StringArray holdsOf (juce::Component& chip) const
        {
            return juce::StringArray::fromLines (chip.getProperties()[selkor::componentProperties::selkorHolds].toString());
        }

        // Also checks the limits on every call: the toolbar may squeeze the chip down to 76 but
        // never stretch it beyond its preferred width.
        int preferredWidthOf (Gui::BondChip& chip) const
        {
            int preferred = 0, minimum = 0, maximum = 0;
            EXPECT_TRUE (chip.getToolbarItemSizes (28, false, preferred, minimum, maximum));
            EXPECT_EQ (minimum, 76);
            EXPECT_EQ (maximum, preferred);
            return preferred;
        }
    };
}

TEST_F (BondChipTest, UnbondedItShowsOneFaintBarAndOffersStartAndJoin)
{
    Gui::BondChip chip (1, engine);
    chip.setBounds (0, 0, 96, 28);
    chip.timerCallback();

    EXPECT_EQ (chip.getShownBars(), juce::Array<juce::Colour> { juce::Colours::white.withAlpha (0.25f) });
    EXPECT_EQ (chip.getShownLabel(), "Bond");
    EXPECT_EQ (preferredWidthOf (chip), 96);
    EXPECT_EQ (chip.getTooltip(), "Bond\nPlay as one instrument across your tracks");
    EXPECT_TRUE (holdsOf (chip).isEmpty());

    MenuCapture capture;
    chip.getMenu().show();
    ASSERT_EQ (capture.count(), 1);
    const auto& rows = capture.last().rows;
    ASSERT_EQ (rows.size(), 3u);
    EXPECT_TRUE (rows[0].isSectionHeader);
    EXPECT_EQ (rows[0].text, "Bond");
    EXPECT_EQ (rows[1].text, "Start bond");
    EXPECT_EQ (rows[1].id, 1);
    EXPECT_EQ (rows[2].text, "Join bond");
    EXPECT_EQ (rows[2].id, 2);
    saveSnapshotOnDark (chip);
}

TEST_F (BondChipTest, BondedWithoutACastItShowsOneWhiteBarAndSendsNoNotes)
{
    Gui::BondChip chip (1, engine);
    bondWith (engine, bond, "Studio", 2, 0);
    chip.setBounds (0, 0, 120, 28);
    chip.timerCallback();

    // The stronger 0.55 sets a bond without a part apart from the 0.25 of no bond at all.
    EXPECT_EQ (chip.getShownBars(), juce::Array<juce::Colour> { juce::Colours::white.withAlpha (0.55f) });
    EXPECT_EQ (chip.getShownLabel(), "Studio" + chipMiddleDot + "2");
    EXPECT_EQ (chip.getTooltip(), "Bond");
    EXPECT_EQ (holdsOf (chip), juce::StringArray ("Studio", "2 Selkors in this bond", "this track sends no notes"));

    MenuCapture capture;
    chip.getMenu().show();
    ASSERT_EQ (capture.count(), 1);
    auto& shown = capture.last();
    EXPECT_EQ (shown.rows[0].text, "Studio");

    for (const auto* part : { "Chord", "Melodic", "Rhythm", "None" })
    {
        SCOPED_TRACE (part);
        const auto* row = shown.row (juce::String ("Cast as > ") + part);
        ASSERT_NE (row, nullptr);
        // The bond was set up with an empty emit mask, so None is the ticked part.
        EXPECT_EQ (row->ticked, juce::String (part) == "None");
    }

    EXPECT_NE (shown.rowWithId (3), nullptr);   // "Break bond"
    saveSnapshotOnDark (chip);
}

TEST_F (BondChipTest, ThreePartsGiveThreeBarsAWiderChipAndOneRelayout)
{
    CountingToolbar toolbar;
    toolbar.setBounds (0, 0, 400, 28);
    Gui::BondChip chip (1, engine);
    toolbar.addAndMakeVisible (chip);
    chip.setBounds (0, 0, 96, 28);
    chip.timerCallback();
    // Taken after a first tick, so that layouts caused by the setup are not counted.
    const auto layoutsBefore = toolbar.layouts;

    bondWith (engine, bond, "Studio Seven", 3, SelkorEngine::emitMaskForRole (7));
    chip.timerCallback();
    // The second tick finds nothing new and must not lay the row out again.
    chip.timerCallback();

    EXPECT_EQ (toolbar.layouts, layoutsBefore + 1);
    ASSERT_EQ (chip.getShownBars().size(), 3);
    EXPECT_EQ (chip.getShownBars()[0], selkor::palette::chord);
    // Either melodic colour is accepted, so this check does not depend on which of the two the
    // engine's state selects.
    EXPECT_TRUE (chip.getShownBars()[1] == selkor::palette::red || chip.getShownBars()[1] == selkor::palette::softBlue);
    EXPECT_EQ (chip.getShownBars()[2], selkor::palette::accent);

    const auto label = "Studio Seven" + chipMiddleDot + "3";
    // Each bar takes 10, so three bars and the fixed 16 make 46 plus the text width rounded up,
    // kept between 96 and 170. The check that follows makes sure the lower limit is not what
    // decides.
    const auto expected = juce::jlimit (96, 170, 10 * 3 + 16 + (int) std::ceil (juce::Font (12.0f).getStringWidthFloat (label)));
    EXPECT_GT (expected, 96);
    EXPECT_EQ (preferredWidthOf (chip), expected);
    EXPECT_TRUE (holdsOf (chip).contains ("3 Selkors in this bond"));
    EXPECT_EQ (holdsOf (chip)[2], "this track sends the chord, melodic and rhythm notes");

    chip.setBounds (0, 0, expected, 28);
    saveSnapshotOnDark (chip);

    bond.fakeBus.setLiveMembers (1);
    chip.timerCallback();
    // A single live member switches the line to the singular.
    EXPECT_TRUE (holdsOf (chip).contains ("1 Selkor in this bond"));
}

TEST (BondChipLabel, NarrowWidthsShortenTheNameThenFallBackToBonded)
{
    const juce::Font font (12.0f);
    const auto suffix = chipMiddleDot + "3";
    const auto nameForms = selkor::abbreviationLadder ("Studio", selkor::AbbreviationMode::keepHalf);
    const auto bondedForms = selkor::abbreviationLadder ("Bonded", selkor::AbbreviationMode::plain);

    EXPECT_EQ (Gui::BondChip::composeLabel (font, "  Studio ", "3", 200.0f), "Studio" + suffix);

    bool fellBack = false, sawShorterName = false;

    // Narrows the room pixel by pixel. The name may get shorter, but once "Bonded" has taken over,
    // a form of the name at a smaller width fails the check below. The count stays at the end
    // throughout.
    for (float width = 120.0f; width >= 0.0f; width -= 1.0f)
    {
        SCOPED_TRACE (width);
        const auto label = Gui::BondChip::composeLabel (font, "Studio", "3", width);
        ASSERT_TRUE (label.endsWith (suffix));
        const auto stem = label.dropLastCharacters (suffix.length());

        if (nameForms.contains (stem) && ! fellBack)
        {
            // Remembers that a shortened name was really used, since a direct jump from "Studio"
            // to "Bonded" would pass the loop too.
            sawShorterName = sawShorterName || stem != "Studio";
            continue;
        }

        EXPECT_TRUE (bondedForms.contains (stem));
        fellBack = true;
    }

    EXPECT_TRUE (sawShorterName);
    EXPECT_TRUE (fellBack);
    // Even with no room at all the shortest form and the count are returned, never an empty label.
    EXPECT_EQ (Gui::BondChip::composeLabel (font, "Studio", "3", 0.0f), bondedForms[bondedForms.size() - 1] + suffix);
    // A name of blanks is trimmed to nothing and treated as missing, however much room there is.
    EXPECT_EQ (Gui::BondChip::composeLabel (font, "   ", "3", 200.0f), "Bonded" + suffix);
}

TEST (BondChipLabel, SendsLineNamesThePartsInOrder)
{
    struct Case { int role; const char* line; };

    // The role is a sum of bits, 1 for chord, 2 for melodic and 4 for rhythm, so 5 names chord and
    // rhythm.
    for (auto c : { Case { 0, "this track sends no notes" }, Case { 2, "this track sends the melodic notes" },
                    Case { 3, "this track sends the chord and melodic notes" },
                    Case { 5, "this track sends the chord and rhythm notes" },
                    Case { 7, "this track sends the chord, melodic and rhythm notes" } })
    {
        SCOPED_TRACE (c.role);
        EXPECT_EQ (Gui::bondSendsLine (c.role), c.line);
    }
}
