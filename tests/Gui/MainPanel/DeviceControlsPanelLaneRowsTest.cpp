/*
 * Checks the rows of passes, repeats and impact sliders: their names, what they edit, where they
 * are placed and when they are shown. Melodic and chord rows carry the id of a fixed parameter,
 * while rhythm rows edit whichever voice is current. For rhythm rows an edit goes to the new voice
 * as soon as the selection changes, but names, titles and shown values wait for a refresh. The
 * automation row depends on two flags that are applied by a layout pass.
 */
#include "Gui/MainPanel/DeviceControlsPanel.h"

#include "Gui/MainPanel/ImpactCanvas.h"
#include "SelkorEngine.h"
#include "Support/DarkSnapshot.h"
#include "Support/DeviceControlsFixture.h"

#include <gtest/gtest.h>

namespace
{
    using DeviceControlsFixture = selkor::test::DeviceControlsFixture;
    // A hair space and the multiplication sign, built from their code points so that the source
    // stays plain ASCII.
    const juce::String laneRowsTestTimes = juce::String::charToString ((juce::juce_wchar) 0x200A)
                                           + juce::String::charToString ((juce::juce_wchar) 0x00D7);
}

TEST (DeviceControlsLaneRows, DragSensitivityFollowsTheRangeWidth)
{
    struct Case { double minimum, maximum; int pixels; };
    // A range 15 wide gets 30 pixels a step, 15 x 30 = 450; ranges of 16 and 32 get 15 a step, 240
    // and 480. An empty range or one narrower than a step still gets 30, so the sensitivity does
    // not drop to zero.
    const Case cases[] = { { 1, 16, 450 }, { 0, 16, 240 }, { 1, 2, 30 }, { 0, 0, 30 }, { 0, 0.4, 30 }, { 1, 33, 480 } };

    for (const auto& c : cases)
        EXPECT_EQ (DeviceControlsPanel::laneDragSensitivity (c.minimum, c.maximum), c.pixels) << c.minimum << ".." << c.maximum;
}

TEST_F (DeviceControlsFixture, LaneRowsAreNamedAndAttachedToTheirParameters)
{
    const auto& mute = panel->laneRow (0);
    ASSERT_NE (mute.passes, nullptr);
    // The name is the parameter's id, while the title is the readable form with the lane's name in
    // it.
    EXPECT_EQ (mute.passes->getName(), "MUTE:ITERATIONS");
    EXPECT_EQ (mute.passes->getTitle(), "Mute Passes");
    EXPECT_EQ (mute.passes->getTextFromValue (3), "3" + laneRowsTestTimes);
    EXPECT_EQ (mute.repeats->getName(), "MUTE:REPEATS");
    EXPECT_EQ (mute.impact->getName(), "MUTE:IMPACT");
    EXPECT_EQ (panel->laneRow (7).passes->getTitle(), "Phrase Passes");
    EXPECT_EQ (panel->laneRow (12).impact->getTitle(), "Automation 2 Impact");
    EXPECT_EQ (mute.passes->getMouseDragSensitivity(),
               DeviceControlsPanel::laneDragSensitivity (mute.passes->getMinimum(), mute.passes->getMaximum()));
    EXPECT_EQ (panel->chordRow (1).passes->getName(), "CHORD:ADD7:ITERATIONS");

    // The attachment carries a change of the parameter to the slider and back.
    auto* parameter = engine.parameters.getParameter ("MUTE:ITERATIONS");
    ASSERT_NE (parameter, nullptr);
    // Sent synchronously, so that the attachment has written the parameter before the next line
    // reads it.
    mute.passes->setValue (mute.passes->getMinimum() + 2, juce::sendNotificationSync);
    // The parameter stores a value from 0 to 1; it is converted back to the slider's scale and
    // rounded to absorb float error.
    EXPECT_EQ (juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue())), juce::roundToInt (mute.passes->getMinimum()) + 2);

    // The shown melodic lanes' rows are placed in three columns, level with the grid rows.
    const auto lanes = engine.visibleMelodicDeviationLanes();
    // Taking the front of an empty list is undefined, so the test stops here if no lane is shown.
    ASSERT_FALSE (lanes.empty());
    const auto& first = panel->laneRow (lanes.front());
    EXPECT_TRUE (first.passes->isVisible());
    EXPECT_EQ (first.passes->getY(), first.repeats->getY());
    // Each slider ends before the next begins, so the three columns run from left to right without
    // overlap.
    EXPECT_LT (first.passes->getRight(), first.repeats->getX());
    EXPECT_LT (first.repeats->getRight(), first.impact->getX());
    selkor::test::snapshotOnBackground (*panel, "melodic-lane-rows", juce::Colours::black);
}

TEST_F (DeviceControlsFixture, RhythmRowsEditTheCurrentVoiceAndFollowItOnRefresh)
{
    setView (1, 0);
    setFlag (values().currentRhythmVoice, 2);
    // The names follow the current voice on a refresh. Voices are counted from 0 here and from 1
    // in the names, so voice 2 appears as L3.
    panel->refresh();

    const auto& accent = panel->rhythmRow (1);
    EXPECT_EQ (accent.passes->getName(), "RHYTHM:L3:ACCENT:ITERATIONS");
    EXPECT_EQ (accent.repeats->getName(), "RHYTHM:L3:ACCENT:REPEATS");
    EXPECT_EQ (accent.passes->getMouseDragSensitivity(), 450);
    // The title begins with the instrument code, or with L3 for a voice that has none.
    const auto code = engine.getVoiceInstrument (2);
    const auto stem = (code.isEmpty() ? juce::String ("L3") : code) + " Accent";
    EXPECT_EQ (accent.passes->getTitle(), stem + " Passes");
    EXPECT_EQ (accent.impact->getTitle(), stem + " Impact");

    struct Case { juce::Slider* slider; const char* setting; int value; };
    const Case cases[] = { { accent.passes.get(), "iterations", 5 }, { accent.repeats.get(), "repeats", 3 },
                           { &accent.impact->slider, "impact", 9 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.setting);
        // Cleared in each round, so that the id found afterwards was set by this edit and not left
        // over from the one before.
        engine.undoManager.lastActionId = {};
        c.slider->setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (engine.getRhythmDeviationParameter (2, "accent", c.setting), c.value);
        EXPECT_EQ (engine.undoManager.lastActionId, "rhythm-deviation-param");
    }

    // The voice changes: before a refresh an edit reaches the new voice under the old titles.
    setFlag (values().currentRhythmVoice, 0);
    accent.passes->setValue (7, juce::sendNotificationSync);
    // Voice 0 receives the 7, while voice 2 keeps the 5 from the loop above.
    EXPECT_EQ (engine.getRhythmDeviationParameter (0, "accent", "iterations"), 7);
    EXPECT_EQ (engine.getRhythmDeviationParameter (2, "accent", "iterations"), 5);
    EXPECT_EQ (accent.passes->getTitle(), stem + " Passes");

    panel->refresh();
    EXPECT_EQ (accent.passes->getName(), "RHYTHM:L1:ACCENT:ITERATIONS");
    EXPECT_EQ (accent.passes->getValue(), 7.0);
    // The slider was last at 3 for voice 2; after the refresh it shows what voice 0 holds.
    EXPECT_EQ (accent.repeats->getValue(), (double) engine.getRhythmDeviationParameter (0, "accent", "repeats"));
}

TEST_F (DeviceControlsFixture, TheAutomationRowShowsOnlyForAShownAutomationLane)
{
    struct Case { int showAutomation, lane; bool shown; };
    // Lane 15 needs the flag as well as the selection; lanes 5 and 43 are no automation rows to
    // show even with the flag on.
    const Case cases[] = { { 1, 15, true }, { 0, 15, false }, { 1, 5, false }, { 1, 43, false } };
    const auto melodic = engine.visibleMelodicDeviationLanes();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.showAutomation) + " " + juce::String (c.lane));
        setFlag (values().showAutomation, c.showAutomation);
        setFlag (values().shownAutomationLane, c.lane);
        // The layout pass is run by hand, after both flags are set and before any visibility is
        // read.
        panel->resized();

        // Keeps laneRow within its rows and leaves out lanes that are visible anyway as melodic
        // rows, where the flags do not decide.
        if (c.lane < DeviceControlsPanel::numLaneRows && std::find (melodic.begin(), melodic.end(), c.lane) == melodic.end())
        {
            const auto& row = panel->laneRow (c.lane);
            EXPECT_EQ (row.passes->isVisible(), c.shown);
            EXPECT_EQ (row.impact->isVisible(), c.shown);

            if (c.shown)
            {
                // A shown automation row sits in the lower half of the panel.
                EXPECT_GT (row.passes->getY(), panel->getHeight() / 2);
            }
        }
    }
}
