#include "Gui/Steps/StepsPanel.h"

#include "Gui/Lanes/LaneColours.h"
#include "Support/LogCapture.h"
#include "Support/StepsPanelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ids = selkor::ids;
using Gui::StepsPanel;

namespace
{
    class StepsPanelLaneCells : public selkor::test::StepsPanelFixture {};

    AutomationLaneRecord& automationRecord (SelkorEngine& engine, int lane) { return *engine.getAutomationLane (lane); }
}

TEST (StepsPanelLaneTexts, EachLaneNamesItsValue)
{
    struct Case { int lane, value; float amount; const char* text; };

    for (auto c : { Case { 0, 1, 1.0f, "Muted" }, Case { 0, 0, 0.0f, "" },
                    Case { 1, 0, 0.0f, "A" }, Case { 1, 1, 1.0f, "B" },
                    Case { 2, 1, 1.0f, "Accent" }, Case { 3, 1, 1.0f, "Slide" }, Case { 4, 1, 1.0f, "Ratchet" },
                    Case { 5, 1, 1.0f, "Length" }, Case { 5, 0, 0.0f, "" },
                    Case { 6, 2, 0.0f, "" }, Case { 6, -1, -0.4f, "-1" }, Case { 6, 2, 0.8f, "2" },
                    Case { 7, 0, 0.0f, "A" }, Case { 7, 1, 1.0f, "B" },
                    Case { 8, 0, 0.0f, "0" }, Case { 8, 14, 14.0f, "+14" }, Case { 8, -3, -3.0f, "-3" },
                    Case { 9, 1, 1.0f, "Velocity" },
                    Case { 10, 0, 0.0f, "" }, Case { 10, 5, 5.0f, "+5" }, Case { 10, -2, -2.0f, "-2" },
                    Case { 11, 1, 0.5f, "Deviate" }, Case { 42, 0, 0.0f, "" } })
    {
        SCOPED_TRACE (testing::Message() << "lane " << c.lane << " value " << c.value);
        EXPECT_EQ (StepsPanel::laneStateText (c.lane, c.value, c.amount), c.text);
    }
}

TEST_F (StepsPanelLaneCells, AnUnknownLaneIsLoggedOnce)
{
    auto& p = build();
    selkor::test::ScopedLogCapture log;
    EXPECT_EQ (p.laneState (50, 0, 0, 16, -1), "");
    EXPECT_EQ (log.countLinesContaining ("Unknown laneState lane: 50"), 1);
    EXPECT_EQ (log.getLines().size(), 1);

    // A known lane reads the engine: the default device is A.
    EXPECT_EQ (p.laneState (1, 0, 0, 16, -1), "A");
    EXPECT_EQ (log.getLines().size(), 1);
}

TEST_F (StepsPanelLaneCells, AutomationLanesAreSetUpByTypeAndNumber)
{
    auto& p = build();
    auto& record = automationRecord (engine, 20);

    struct Case { int type, number; bool setUp; };

    for (auto c : { Case { 5, -1, true }, Case { 0, 3, false }, Case { 0, -1, false }, Case { 1, -1, false },
                    Case { 1, 0, true }, Case { 7, -1, true }, Case { 8, -1, false } })
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << " number " << c.number);
        bind (record.numbers[(size_t) AutomationLaneRecord::typeNumber], c.type);
        bind (record.numbers[(size_t) AutomationLaneRecord::destinationNumber], c.number);
        EXPECT_EQ (p.isLaneSetUp (20), c.setUp);
    }

    EXPECT_TRUE (p.isLaneSetUp (3));
    EXPECT_TRUE (p.isLaneSetUp (60));   // no record

    bind (record.texts[(size_t) AutomationLaneRecord::nameText], juce::String ("Cutoff"));
    bind (record.numbers[(size_t) AutomationLaneRecord::typeNumber], 1);
    bind (record.numbers[(size_t) AutomationLaneRecord::destinationNumber], 74);
    EXPECT_EQ (p.laneDisplayName (20, "Automation 10"), "Cutoff");
    EXPECT_EQ (p.laneDisplayName (4, "Ratchet"), "Ratchet");
    bind (record.numbers[(size_t) AutomationLaneRecord::typeNumber], 0);
    EXPECT_EQ (p.laneDisplayName (20, "Automation 10"), "Automation 10");
    EXPECT_EQ (p.colourForLane (4), selkor::laneColour (4));
}

TEST (StepsPanelLaneColours, CellsTakeTheColourOfTheirValue)
{
    const auto hueOf14 = juce::Colour::fromHSV (2.0f / 12.0f, 0.65f, 0.95f, 1.0f);

    struct Case { const char* what; int lane, value; float amount; juce::Colour colour; bool fires; };

    for (auto c : { Case { "key 0", 8, 0, 0.0f, juce::Colour (0xff808080), false },
                    Case { "key 14", 8, 14, 14.0f, hueOf14, true },
                    Case { "key -10 is 2 as well", 8, -10, -10.0f, hueOf14, true },
                    Case { "octave at 0.5", 6, 1, 0.5f, juce::Colours::white, true },
                    Case { "octave at 1", 6, 1, 1.0f, juce::Colour (0xff0000ff), true },
                    Case { "octave at -1", 6, -1, -1.0f, juce::Colour (0xffff0000), true },
                    Case { "octave at 0", 6, 0, 0.0f, juce::Colours::white, false },
                    Case { "automation 18 at 1", 18, 1, 1.0f, juce::Colour (0xffff0000), true },
                    Case { "automation 14 at 1", 14, 1, 1.0f, juce::Colour::fromHSV (0.5f, 1.0f, 1.0f, 1.0f), true },
                    Case { "automation 18 at -1", 18, 1, -1.0f, juce::Colour::fromHSV (0.5f, 1.0f, 1.0f, 1.0f), true },
                    Case { "automation 18 at 0", 18, 0, 0.0f, juce::Colours::white, false },
                    Case { "entropy 0", 10, 0, 0.0f, selkor::laneStateColour (10, 0), false },
                    Case { "entropy 12", 10, 12, 12.0f, selkor::saturatedColour (selkor::laneColour (10)), true },
                    Case { "mute at 1", 0, 1, 1.0f, juce::Colour (0xff333333), true },
                    Case { "accent at 1", 2, 1, 1.0f, selkor::saturatedColour (selkor::laneColour (2)), true },
                    Case { "accent at 0.01", 2, 0, 0.01f, selkor::laneStateColour (2, 1), false },
                    Case { "accent at -1", 2, 0, -1.0f, selkor::laneStateColour (2, 0), false } })
    {
        SCOPED_TRACE (c.what);
        bool fires = ! c.fires;
        const auto colour = StepsPanel::cellColour (c.lane, c.value, c.amount, fires);
        EXPECT_EQ (colour.toString(), c.colour.toString());
        EXPECT_EQ (fires, c.fires);
    }

    // A lane that is none keeps grey and leaves the flag alone.
    bool untouched = true;
    EXPECT_EQ (StepsPanel::cellColour (50, 1, 1.0f, untouched), juce::Colour (0xff808080));
    EXPECT_TRUE (untouched);

    // Device and phrase lanes show the other colour of their A/B pair at full strength.
    for (int lane : { 1, 7 })
    {
        bool fires = false;
        const auto strong = StepsPanel::cellColour (lane, 1, 1.0f, fires);
        EXPECT_EQ (strong.getSaturation(), 1.0f) << lane;
        EXPECT_NE (strong, selkor::laneStateColour (lane, 1)) << lane;
    }
}

TEST (StepsPanelLaneColours, TheValueCurve)
{
    struct Case { float x, curve; };

    for (auto c : { Case { 1.0f, 1.0f }, Case { 0.1f, 0.5f }, Case { 0.01f, 0.0f }, Case { -1.0f, -1.0f },
                    Case { -0.1f, -0.5f }, Case { 0.001f, -0.5f } })
    {
        SCOPED_TRACE (c.x);
        EXPECT_NEAR (StepsPanel::valueCurve (c.x), c.curve, 1.0e-6f);
    }

    EXPECT_EQ (StepsPanel::valueCurve (0.0f), -std::numeric_limits<float>::infinity());
}

TEST (StepsPanelLaneColumn, TheColumnWidensWithTheRowUnitUpTo140)
{
    struct Case { float u, widest, width; };

    for (auto c : { Case { 25.2f, 26.8f, 140.0f }, Case { 25.2f, 30.0f, 140.0f }, Case { 25.2f, 20.0f, 133.2f },
                    Case { 10.0f, 20.0f, 20.0f + 100.0f / 3.0f + 14.0f }, Case { 60.0f, 0.0f, 140.0f },
                    Case { -5.0f, 10.0f, 16.0f } })
    {
        SCOPED_TRACE (testing::Message() << "u " << c.u << ", widest " << c.widest);
        EXPECT_NEAR (StepsPanel::labelColumnWidthFor (c.u, c.widest), c.width, 1.0e-3f);
    }
}

TEST_F (StepsPanelLaneCells, TheColumnIsHiddenWithoutEditorAndGutterOrWhenCollapsed)
{
    auto& p = build (600, 300);
    EXPECT_GT (p.labelColumnWidth(), 0.0f);

    root.setProperty (ids::showEditor, 0, nullptr);
    root.setProperty (ids::showGutter, 0, nullptr);
    EXPECT_EQ (p.labelColumnWidth(), 0.0f);

    root.setProperty (ids::showGutter, 1, nullptr);
    EXPECT_GT (p.labelColumnWidth(), 0.0f);
    engine.setGutterCollapsed (true);
    EXPECT_EQ (p.labelColumnWidth(), 0.0f);
    engine.setGutterCollapsed (false);

    // The widest of the lane names, as measured, sets the column below its cap.
    p.setBounds (0, 0, 600, 120);
    const auto narrow = p.labelColumnWidth();
    EXPECT_GT (narrow, 0.0f);
    EXPECT_LE (narrow, 140.0f);
}
