/*
 * Tests the column of threshold, pulses and rotation controls that stands beside the lane rows,
 * together with the page LEDs and pattern bank below it. Most cases set cached view flags on a
 * real engine, ask the panel to lay itself out and compare exact bounds and visibility. Lane and
 * chord controls follow their parameters through attachments, while rhythm controls are renamed
 * and reloaded for the current voice by an explicit refresh. The last part puts the panel into an
 * open editor, where the hover bubbles can be asked for their text.
 */
#include "Gui/MainPanel/LaneParamsIoPanel.h"

#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Style/SliderLookAndFeel.h"
#include "Support/DarkSnapshot.h"
#include "Support/EngineFixture.h"
#include "Support/OpenEditorFixture.h"

#include <gtest/gtest.h>

namespace
{
    // U+2009 is a thin space, so the suffix differs from a percent sign after an ordinary space.
    const juce::String laneParamsTestPercent = juce::String::charToString ((juce::juce_wchar) 0x2009) + "%";

    /** The column 180 x 700 in the program's slider look, melodic view with the step editor shown,
        every shown lane drawn (not one-lane mode), no automation lanes, four pages (one LED row)
        and grid rows 18 px apart. */
    struct LaneParamsFixture : selkor::test::EngineFixture
    {
        LaneParamsFixture()
        {
            setView (0, 0);
            setFlag (values().showEditor, 1);
            setFlag (values().showAutomation, 0);
            setFlag (values().focusLane, -1);
            setFlag (values().monoLane, -1);
            setFlag (values().currentRhythmVoice, 0);
            engine.undoManager.clearUndoHistory();
            panel = std::make_unique<LaneParamsIoPanel> (engine, look);
            // The arguments are the page count, the shown page, the playing page and the LED
            // count, with pages counted from 0: here page 2 is shown and page 3 is playing.
            panel->pageLedsRow().setPages (4, 1, 2, 4);
            panel->setBounds (0, 0, 180, 700);
            // The first argument is the row pitch and the third the unit height, which also sets
            // the height of the automation row at the bottom.
            panel->setRowGeometry (18.0, 0.0, 18.0);
        }

        SelkorEngine::CachedStateValues& values() { return engine.cachedValues(); }
        void setFlag (CachedInt& cached, int value) { cached.setValue (value, nullptr); }

        void setView (int rhythm, int chord)
        {
            setFlag (values().showRhythm, rhythm);
            setFlag (values().showChord, chord);
        }

        /** Every control of the four families, in the order lanes, rhythm, chord. */
        std::vector<MacroTarget*> allControls() const
        {
            std::vector<MacroTarget*> controls;
            const auto add = [&controls] (const LaneParamsIoPanel::ControlTriplet& t)
            {
                for (auto* c : t.controls())
                    controls.push_back (c);
            };

            for (int i = 0; i < LaneParamsIoPanel::numLanes; ++i)        add (panel->laneTriplet (i));
            for (int i = 0; i < LaneParamsIoPanel::numRhythmLanes; ++i)  add (panel->rhythmTriplet (i));
            for (int i = 0; i < LaneParamsIoPanel::numChordLanes; ++i)   add (panel->chordTriplet (i));
            return controls;
        }

        int visibleControlCount() const
        {
            int count = 0;
            for (auto* control : allControls())
                count += control->isVisible() ? 1 : 0;
            return count;
        }

        void snapshot (const juce::String& caseName)
        {
            selkor::test::snapshotOnBackground (*panel, caseName, juce::Colours::black);
        }

        // Declared before the panel, whose controls point at this very object, so that it outlives
        // them.
        selkor::SliderLookAndFeel_V4 look;
        std::unique_ptr<LaneParamsIoPanel> panel;
    };
}

TEST_F (LaneParamsFixture, ControlsAreNamedTitledAndGroupedAsMacroTargets)
{
    struct Case { MacroTarget* control; const char* name; const char* title; const char* key; };
    // Name, title and target key are separate strings. Lane 7 is named PATTERN but titled Phrase,
    // and a rhythm control's key leaves out the RHYTHM part of its name. Automation n sits at lane
    // 10 + n, so lane 42 is Automation 32.
    const Case cases[] = {
        { panel->laneTriplet (0).threshold.get(), "MUTE:THRESHOLD", "Mute Threshold", "MUTE:THRESHOLD" },
        { panel->laneTriplet (7).pulses.get(), "PATTERN:PULSES", "Phrase Pulses", "PATTERN:PULSES" },
        { panel->laneTriplet (10).rotation.get(), "ENTROPY:ROTATION", "Entropy Rotation", "ENTROPY:ROTATION" },
        { panel->laneTriplet (42).rotation.get(), "AUTOMAT32:ROTATION", "Automation 32 Rotation", "AUTOMAT32:ROTATION" },
        { panel->chordTriplet (2).threshold.get(), "CHORD:DROP5:THRESHOLD", "drop5 Threshold", "CHORD:DROP5:THRESHOLD" },
        { panel->chordTriplet (1).pulses.get(), "CHORD:ADD7:PULSES", "add7 Pulses", "CHORD:ADD7:PULSES" },
        { panel->rhythmTriplet (3).rotation.get(), "HUMANIZE:RHYTHM:ROTATION", "humanize Rotation", "HUMANIZE:ROTATION" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.control->getName(), c.name);
        EXPECT_EQ (c.control->getTitle(), c.title);
        EXPECT_EQ (c.control->getTooltip(), c.title);
        EXPECT_EQ (c.control->targetKey(), c.key);
    }

    // The group keeps the lane's own spelling, while the control names above are in capitals.
    EXPECT_EQ (panel->laneTriplet (11).pulses->getGroup(), "automat1");
    EXPECT_EQ (panel->chordTriplet (5).rotation->getGroup(), "CHORD:retrig");
}

TEST_F (LaneParamsFixture, EveryLaneAndChordControlIsAttachedToItsParameter)
{
    for (int i = 0; i < LaneParamsIoPanel::numLanes + LaneParamsIoPanel::numChordLanes; ++i)
    {
        // One index runs over both families: 0 to 42 are lanes, and 43 to 48 become chord lanes 0
        // to 5.
        const auto& triplet = i < LaneParamsIoPanel::numLanes ? panel->laneTriplet (i) : panel->chordTriplet (i - LaneParamsIoPanel::numLanes);
        const std::array<const LaneParamsIoPanel::SliderAttachment*, 3> attachments { triplet.thresholdAttachment.get(), triplet.pulsesAttachment.get(),
                                                    triplet.rotationAttachment.get() };
        const auto controls = triplet.controls();

        for (size_t k = 0; k < 3; ++k)
        {
            SCOPED_TRACE (controls[k]->getName());
            // The control's name doubles as the parameter ID, so renaming a lane or chord control
            // would cut it off from its parameter.
            EXPECT_NE (engine.parameters.getParameter (controls[k]->getName()), nullptr);
            EXPECT_NE (attachments[k], nullptr);
        }
    }

    // Rhythm controls stand for a voice that changes: no attachment.
    for (int i = 0; i < LaneParamsIoPanel::numRhythmLanes; ++i)
        EXPECT_EQ (panel->rhythmTriplet (i).thresholdAttachment, nullptr);

    // The attachment carries a parameter change to the control; the range is the parameter's.
    struct Case { const MacroTarget* control; float value; double minimum, maximum; };
    // Thresholds do not share one range: lane 6 runs from -100 to 100 and chord lane 2 from 0 to
    // 100. The limits therefore have to come from the parameter and not from the kind of control.
    const Case cases[] = { { panel->laneTriplet (0).pulses.get(), 40.0f, 0, 100 },
                           { panel->laneTriplet (6).threshold.get(), -20.0f, -100, 100 },
                           { panel->laneTriplet (20).rotation.get(), -35.0f, -100, 100 },
                           { panel->chordTriplet (2).threshold.get(), 37.0f, 0, 100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control->getName());
        auto* parameter = engine.parameters.getParameter (c.control->getName());
        ASSERT_NE (parameter, nullptr);
        // The host interface takes a normalised value, so the plain one is converted first; on a
        // linear range of -100 to 100, -20 becomes 0.4.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.value));
        EXPECT_EQ (c.control->getValue(), (double) c.value);
        EXPECT_EQ (c.control->getMinimum(), c.minimum);
        EXPECT_EQ (c.control->getMaximum(), c.maximum);
    }
}

TEST_F (LaneParamsFixture, EveryControlHasTheSettingsBarLook)
{
    const auto controls = allControls();
    // 43 lanes, 4 rhythm lanes and 6 chord lanes with three controls each make 159; a new lane has
    // to be added to this sum.
    ASSERT_EQ (controls.size(), (size_t) (3 * (43 + 4 + 6)));

    for (auto* control : controls)
    {
        SCOPED_TRACE (control->getName());
        // Compares addresses: the controls must use the look handed to the panel, not an equal
        // copy or the default.
        EXPECT_EQ (&control->getLookAndFeel(), &look);
        EXPECT_EQ (control->getSliderStyle(), juce::Slider::LinearBarVertical);
        EXPECT_EQ (control->findColour (juce::Slider::textBoxTextColourId).getARGB(), 0xFFA4A4A4u);
        EXPECT_EQ (control->getTextValueSuffix(), laneParamsTestPercent);
        EXPECT_TRUE (control->getVelocityBasedMode());
        EXPECT_EQ (control->getVelocitySensitivity(), 0.4);
        EXPECT_EQ (control->getVelocityThreshold(), 1);
        EXPECT_EQ (control->getVelocityOffset(), 0.09);
        EXPECT_FALSE (control->getVelocityModeIsSwappable());
        EXPECT_EQ (control->getParentComponent(), panel.get());
    }

    // Rhythm controls carry their own ranges, step 1; rotation goes both ways.
    for (int i = 0; i < LaneParamsIoPanel::numRhythmLanes; ++i)
    {
        // With no attachment to supply a range, these limits are set by the panel itself.
        const auto& t = panel->rhythmTriplet (i);
        EXPECT_EQ (t.threshold->getRange(), juce::Range<double> (0, 100));
        EXPECT_EQ (t.pulses->getRange(), juce::Range<double> (0, 100));
        EXPECT_EQ (t.rotation->getRange(), juce::Range<double> (-100, 100));
        EXPECT_EQ (t.rotation->getInterval(), 1.0);
        EXPECT_EQ (t.rotation->getTextFromValue (-40), "-40" + laneParamsTestPercent);
    }
}

TEST_F (LaneParamsFixture, RowsSpanRoundedGridRowsWithoutDrift)
{
    // A pitch that does not divide evenly: each row is rounded from the running top.
    const auto pitch = 18.4;
    // The second argument does not move the rows: with 1.5 here the first one still starts at 24.
    panel->setRowGeometry (pitch, 1.5, 18.0);
    const auto lanes = engine.visibleMelodicDeviationLanes();
    ASSERT_GE (lanes.size(), 3u);

    for (size_t k = 0; k < lanes.size(); ++k)
    {
        SCOPED_TRACE (engine.laneDisplayName (lanes[k]));
        // Tops fall at 24, 42.4, 60.8 and 79.2 and round to 24, 42, 61 and 79, giving rows of 18,
        // 19 and 18 px. Rounding the pitch once to 18 would leave the rows 2 px short after five
        // of them. Each bottom equals the next top, so rows neither overlap nor leave gaps.
        const auto top = juce::roundToInt (24.0 + (double) k * pitch);
        const auto bottom = juce::roundToInt (24.0 + (double) (k + 1) * pitch);
        const auto& t = panel->laneTriplet (lanes[k]);

        struct Column { const MacroTarget* control; int x; };
        // The width of 180 is split into three columns of 60, and each control is inset by 2 on
        // all sides, which leaves 56 in width.
        for (const auto& column : { Column { t.threshold.get(), 2 }, Column { t.pulses.get(), 62 }, Column { t.rotation.get(), 122 } })
        {
            EXPECT_TRUE (column.control->isVisible());
            EXPECT_EQ (column.control->getBounds(), juce::Rectangle<int> (column.x, top + 2, 56, bottom - top - 4));
        }
    }

    EXPECT_EQ (visibleControlCount(), 3 * (int) lanes.size());
    EXPECT_EQ (panel->caption ("threshold")->getBounds(), juce::Rectangle<int> (2, 2, 56, 16));
    EXPECT_EQ (panel->caption ("rotate")->getBounds(), juce::Rectangle<int> (122, 2, 56, 16));
    snapshot ("melodic-rows");
}

TEST_F (LaneParamsFixture, RowGeometryLaysOutOnlyWhenItMoves)
{
    const auto lane = engine.visibleMelodicDeviationLanes().front();
    auto& threshold = *panel->laneTriplet (lane).threshold;
    const auto placed = threshold.getBounds();

    // Bounds that no layout would produce act as a marker: while they stay, the panel has not laid
    // out its rows.
    threshold.setBounds (0, 0, 5, 5);
    panel->setRowGeometry (18.0 + 1e-10, 1e-10, 18.0);
    EXPECT_EQ (threshold.getBounds(), juce::Rectangle<int> (0, 0, 5, 5)) << "a move within 1e-9 lays nothing out";

    // Pitch and offset return to their first values and only the unit height differs, by 1e-6,
    // which is above the tolerance. The marker gives way to the original bounds.
    panel->setRowGeometry (18.0, 0.0, 18.0 + 1e-6);
    EXPECT_EQ (threshold.getBounds(), placed) << "the unit height alone moved";
    EXPECT_EQ (panel->getRowPitch(), 18.0);
}

TEST_F (LaneParamsFixture, EachViewShowsItsOwnRows)
{
    struct Case { const char* view; int rhythm, chord, editor; };
    // The fields are the flags for the rhythm view, the chord view and the step editor. With the
    // editor hidden the melodic view has no lane rows at all.
    const Case cases[] = { { "melodic", 0, 0, 1 }, { "melodic-editor-hidden", 0, 0, 0 }, { "rhythm", 1, 0, 1 }, { "chord", 0, 1, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.view);
        setView (c.rhythm, c.chord);
        setFlag (values().showEditor, c.editor);
        setFlag (values().showAutomation, 1);
        setFlag (values().shownAutomationLane, 15);
        // The flags only change cached state, so the layout is requested by hand before anything
        // is measured.
        panel->resized();

        const auto family = c.chord != 0 ? engine.visibleChordDeviationLanes()
                          : c.rhythm != 0 ? engine.visibleRhythmDeviationLanes()
                          : c.editor != 0 ? engine.visibleMelodicDeviationLanes() : std::vector<int>();
        // The same lane number means a different triplet in each family, so the lookup has to
        // follow the view.
        const auto tripletOf = [&] (int lane) -> const LaneParamsIoPanel::ControlTriplet&
        {
            return c.chord != 0 ? panel->chordTriplet (lane) : c.rhythm != 0 ? panel->rhythmTriplet (lane) : panel->laneTriplet (lane);
        };

        int y = 24;
        for (auto lane : family)
        {
            const auto& t = tripletOf (lane);
            EXPECT_TRUE (t.pulses->isVisible()) << lane;
            // Rows start at 24 and are 18 apart whatever the lane numbers are: the position in the
            // family's list decides the place, not the index.
            EXPECT_EQ (t.pulses->getY(), y + 2) << lane;
            y += 18;
        }

        // The shown automation lane's row sits at the very bottom in every view, inset by 4.
        const auto& automation = panel->laneTriplet (15);
        // Lane 15 adds three controls unless the melodic rows already contain it. In the rhythm
        // and chord views the family's numbers refer to other triplets, so a 15 in that list would
        // not be this lane.
        const bool rowOfItsOwn = std::find (family.begin(), family.end(), 15) == family.end() || c.chord + c.rhythm != 0;
        EXPECT_TRUE (automation.threshold->isVisible());
        // The inset of 4 on each side turns the third column, 120 to 180, into x 124 and width 52,
        // and the unit height of 18 into 10. Other rows are inset by 2.
        EXPECT_EQ (automation.rotation->getBounds(), juce::Rectangle<int> (124, 700 - 18 + 4, 56 - 4, 18 - 8));
        EXPECT_EQ (visibleControlCount(), 3 * (int) family.size() + (rowOfItsOwn ? 3 : 0));

        // The bottom block stays above the automation row.
        EXPECT_TRUE (panel->variantsPanel().isVisible());
        // Counted up from the bottom edge: 18 for the automation row, 8 of gap and 6 of margin put
        // the bank's lower edge at 668.
        EXPECT_EQ (panel->variantsPanel().getBottom(), 700 - 18 - 8 - 6);
        EXPECT_TRUE (panel->pageLedsRow().isVisible());
        EXPECT_TRUE (panel->caption ("pages")->isVisible());
        snapshot (c.view);
    }
}

TEST_F (LaneParamsFixture, TheAutomationRowNeedsAShownAutomationLane)
{
    struct Case { int showAutomation, lane; bool shown; int variantsBottom; };
    // Lanes 11 to 42 are the automation lanes, and 10 and 43 lie just outside. The space is kept
    // by the flag alone: lane 10 shows no row, yet the bank still ends at 668. Only with the flag
    // off does it drop to 700 - 6 = 694.
    const Case cases[] = { { 1, 11, true, 668 }, { 1, 42, true, 668 }, { 1, 10, false, 668 }, { 1, 43, false, 668 }, { 0, 15, false, 694 } };
    // With the editor hidden no melodic rows appear, so the visible controls are those of the
    // automation row alone.
    setFlag (values().showEditor, 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.showAutomation) + " " + juce::String (c.lane));
        setFlag (values().showAutomation, c.showAutomation);
        setFlag (values().shownAutomationLane, c.lane);
        panel->resized();

        EXPECT_EQ (visibleControlCount(), c.shown ? 3 : 0);
        EXPECT_EQ (panel->variantsPanel().getBottom(), c.variantsBottom) << "the row's height and 8 more are kept for it";
    }
}

TEST_F (LaneParamsFixture, TheBottomBlockSharesWhatIsLeft)
{
    // With no rows the block gets A = H - 38: captions 20 + 4, the gap of 8 and the 6 below.
    // Width 180: q = 44, so the pattern bank wants 88 (2q) to 266 (6q + 2).
    struct Case { int pages, height; bool captions; int variants, leds; };
    // Without captions 16 of A goes to gaps. At height 196, A is 158 and 142 is shared: 20 for the
    // LEDs and 122 for the bank. At 158, 104 is shared, so 88 for the bank leaves 16. At 148, 94
    // is shared and only 6 would be spare, so the LEDs get 15 and the bank falls to 79. Each
    // figure for the LEDs doubles with two rows.
    const Case cases[] = {
        { 4, 700, true, 266, 20 },
        { 4, 197, true, 88, 20 },     // A = 159 = 71 + 2q: the captions just fit
        { 4, 196, false, 122, 20 },   // one short of them
        { 4, 158, false, 88, 16 },    // the bank at its least, the LEDs take the spare 16
        { 4, 148, false, 79, 15 },    // spare below the LED height: A - 16 is shared
        { 4, 78, false, 12, 12 },     // the LEDs at most half of what is shared
        { 4, 30, false, 0, 0 },       // nothing left: no LEDs
        { 8, 217, true, 88, 40 },     // two LED rows: captions from 91 + 2q
        { 8, 216, false, 122, 40 },
        { 8, 178, false, 88, 36 },
        { 8, 158, false, 74, 30 },
    };
    setFlag (values().showEditor, 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pages) + " pages, height " + juce::String (c.height));
        // The shown page is the first, and -1 means that no page is playing.
        panel->pageLedsRow().setPages (c.pages, 0, -1, c.pages);
        panel->setSize (180, c.height);
        // JUCE calls resized only when the size really changes. The first case keeps the fixture's
        // 180 x 700, so without this call the new flags and page count would not reach the layout.
        panel->resized();

        const auto& variants = panel->variantsPanel();
        const auto& leds = panel->pageLedsRow();
        // The lower edge never rises above 30: at height 30 the margin alone would give 24, and
        // the empty bank sits at 30 instead.
        const auto bottom = juce::jmax (30, c.height - 6);
        EXPECT_EQ (variants.getBounds(), juce::Rectangle<int> (0, bottom - c.variants, 180, c.variants));
        // Worked upwards from the bank: a 14 px caption with 3 below it if captions are shown,
        // then a gap of 8. At height 700 the bank starts at 694 - 266 = 428, so the LEDs end at
        // 403.
        const auto ledsBottom = variants.getY() - (c.captions ? 3 + 14 : 0) - 8;
        EXPECT_EQ (leds.getHeight(), c.leds);

        // With no height left only the size and the visibility of the LEDs are fixed, not their
        // position.
        if (c.leds > 0)
        {
            EXPECT_EQ (leds.getBounds(), juce::Rectangle<int> (0, ledsBottom - c.leds, 180, c.leds));
        }

        EXPECT_EQ (leds.isVisible(), c.leds > 0);
        EXPECT_EQ (panel->caption ("variants")->isVisible(), c.captions);
        EXPECT_EQ (panel->caption ("pages")->isVisible(), c.captions);

        if (c.captions)
        {
            EXPECT_EQ (panel->caption ("variants")->getBounds(), juce::Rectangle<int> (0, variants.getY() - 3 - 14, 180, 14));
            EXPECT_EQ (panel->caption ("pages")->getBounds(), juce::Rectangle<int> (0, leds.getY() - 2 - 16, 180, 16));
        }
    }

    // A short column with the melodic rows: the rows keep their places, the block gets the rest.
    setFlag (values().showEditor, 1);
    panel->pageLedsRow().setPages (4, 1, 2, 4);
    panel->setSize (180, 300);
    const auto rows = (int) engine.visibleMelodicDeviationLanes().size();
    // Takes off the 24 above the rows, the rows, the gap of 8, the margin of 6 and the two gaps of
    // the block without captions. Eight rows, for example, would leave 300 - 176 - 22 = 102, split
    // into 15 for the LEDs and 87 for the bank.
    const auto shared = 300 - (24 + 18 * rows + 8) - 6 - 16;
    ASSERT_GT (shared, 0);
    EXPECT_EQ (panel->pageLedsRow().getHeight(), juce::jmin (15, shared / 2));
    EXPECT_EQ (panel->variantsPanel().getHeight(), shared - panel->pageLedsRow().getHeight());
    snapshot ("short");
}

TEST_F (LaneParamsFixture, RhythmControlsFollowTheCurrentVoice)
{
    setView (1, 0);
    // Voices are counted from 0 here and from 1 in control names, so index 2 appears as L3. Two
    // voices get different thresholds so that a control left on the old voice would be noticed.
    engine.setRhythmDeviationParameter (0, "trigger", "threshold", 12);
    engine.setRhythmDeviationParameter (2, "trigger", "threshold", 37);
    engine.setRhythmDeviationParameter (2, "accent", "rotation", -25);
    panel->refreshRhythmTargets();

    // The reference is kept across the refreshes: the same control object is renamed and reloaded,
    // not replaced.
    auto& trigger = *panel->rhythmTriplet (0).threshold;
    EXPECT_EQ (trigger.getName(), "RHYTHM:L1:TRIGGER:THRESHOLD");
    EXPECT_EQ (trigger.getValue(), 12.0);

    // Cleared first, so that an action recorded by the refresh would show up in the check below.
    engine.undoManager.lastActionId = {};
    setFlag (values().currentRhythmVoice, 2);
    panel->refreshRhythmTargets();
    EXPECT_EQ (trigger.getName(), "RHYTHM:L3:TRIGGER:THRESHOLD");
    EXPECT_EQ (trigger.getGroup(), "RHYTHM:L3:TRIGGER");
    EXPECT_EQ (trigger.getValue(), 37.0);
    EXPECT_EQ (panel->rhythmTriplet (1).rotation->getName(), "RHYTHM:L3:ACCENT:ROTATION");
    EXPECT_EQ (panel->rhythmTriplet (1).rotation->getValue(), -25.0);
    EXPECT_EQ (engine.undoManager.lastActionId, "") << "the refresh writes nothing back";

    // A change on the control goes to the current voice through the engine command.
    struct Case { MacroTarget* control; const char* lane; const char* setting; int value; };
    const Case cases[] = { { panel->rhythmTriplet (0).pulses.get(), "trigger", "pulses", 55 },
                           { panel->rhythmTriplet (2).rotation.get(), "ratchet", "rotation", -60 },
                           { panel->rhythmTriplet (3).threshold.get(), "humanize", "threshold", 8 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control->getName());
        engine.undoManager.lastActionId = {};
        // Synchronous notification makes the control's callback finish before the engine is read
        // on the next line.
        c.control->setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (engine.getRhythmDeviationParameter (2, c.lane, c.setting), c.value);
        EXPECT_EQ (engine.undoManager.lastActionId, "rhythm-deviation-param");
    }

    // Voice 0 was current when the control was first filled; a callback still bound to it would
    // have written 55 there.
    EXPECT_NE (engine.getRhythmDeviationParameter (0, "trigger", "pulses"), 55);

    // Without a voice the names lose their group and no macro can address a voice through them.
    for (int voice : { 21, -1 })
    {
        setFlag (values().currentRhythmVoice, voice);
        panel->refreshRhythmTargets();
        const auto& t = panel->rhythmTriplet (0);
        EXPECT_EQ (t.threshold->getName(), ":THRESHOLD") << voice;
        EXPECT_EQ (t.pulses->getName(), ":PULSES") << voice;
        EXPECT_EQ (t.rotation->getName(), ":ROTATION") << voice;
    }
}

TEST_F (LaneParamsFixture, PageLedBubbleSaysWhereEachLedTurns)
{
    panel->setSize (180, 700);
    // Three pages on eight LEDs, the first shown and the third playing. LEDs 3 to 7 therefore
    // stand for pages beyond the end of the phrase.
    panel->pageLedsRow().setPages (3, 0, 2, 8);
    panel->resized();
    const auto& leds = panel->pageLedsRow();
    ASSERT_EQ (leds.getLedCount(), 8);

    struct Case { int led; const char* title; const char* lines; };
    // A title gains its second line only where a click would turn the page, so the shown page and
    // those past the end have none. A vertical bar marks the joint between separate bubble lines.
    const Case cases[] = {
        { 0, "Page 1", "1 of 3|shown" },
        { 1, "Page 2\nTurn to page 2", "2 of 3" },
        { 2, "Page 3\nTurn to page 3", "3 of 3|playing" },
        { 3, "Page 4", "past the end" },
        { 7, "Page 8", "past the end" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.led);
        const auto ledArea = leds.ledBounds (c.led);
        const auto info = panel->pageLedBubble (ledArea.getCentre().roundToInt());
        EXPECT_EQ (info.title, c.title);
        EXPECT_EQ (info.lines.joinIntoString ("|"), c.lines);
        EXPECT_EQ (info.gestures.joinIntoString ("|"), "shift-click: end the phrase on this page");
        // LED bounds are fractional; the bubble's area is rounded outwards so that it covers the
        // whole LED.
        EXPECT_EQ (info.area, ledArea.getSmallestIntegerContainer());
    }

    // One page can be both playing and shown, and playing is named first.
    panel->pageLedsRow().setPages (4, 2, 2, 4);
    EXPECT_EQ (panel->pageLedBubble (leds.ledBounds (2).getCentre().roundToInt()).lines.joinIntoString ("|"), "3 of 4|playing|shown");
    EXPECT_TRUE (panel->pageLedBubble ({ -20, -20 }).title.isEmpty()) << "away from every LED: no bubble";
}

TEST_F (LaneParamsFixture, TourPointsAtTheFocusedLaneAndTheBlock)
{
    struct Case { int focus, lane; };
    // Without a focused lane the tour uses lane 0. Lanes up to 10 are taken as they are, and
    // automation lane 15 falls back to 10.
    const Case cases[] = { { -1, 0 }, { 4, 4 }, { 10, 10 }, { 15, 10 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.focus);
        setFlag (values().focusLane, c.focus);
        const auto steps = panel->tutorialSteps();
        // The loop below indexes two arrays of five entries by step number, so a different count
        // has to stop the test here.
        ASSERT_EQ (steps.size(), 5u);
        const auto& lane = panel->laneTriplet (c.lane);
        const juce::Component* targets[] = { lane.threshold.get(), lane.pulses.get(), lane.rotation.get(),
                                             &panel->pageLedsRow(), &panel->variantsPanel() };
        const char* titles[] = { "Threshold", "Pulses", "Rotate", "Pages", "Patterns" };

        for (size_t i = 0; i < steps.size(); ++i)
        {
            EXPECT_EQ (steps[i].target.getComponent(), targets[i]) << i;
            EXPECT_EQ (steps[i].title, titles[i]);
            EXPECT_TRUE (steps[i].body.isNotEmpty());
        }
    }

    // Index 3 is the Pages step in the order checked above.
    EXPECT_TRUE (panel->tutorialSteps()[3].body.contains ("32 steps a page leaves four LEDs"));
}

//==============================================================================
namespace
{
    /** The column inside an open editor, so that it registers its bubbles there. */
    struct LaneParamsInEditor : selkor::test::OpenEditorFixture
    {
        // The base goes first because it provides the editor and engine that the panel is built
        // on.
        void SetUp() override
        {
            OpenEditorFixture::SetUp();
            panel = std::make_unique<LaneParamsIoPanel> (engine(), look);
            panel->setBounds (0, 0, 180, 700);
            // Adds the panel without making it visible, which is enough for it to find the editor
            // among its parents.
            editor->addChildComponent (*panel);
        }

        void TearDown() override
        {
            // The panel refers to the engine and is a child of the editor, so it has to go before
            // the base takes those down.
            panel.reset();
            OpenEditorFixture::TearDown();
        }

        Gui::HoverBubbleManager::BubbleText bubbleOf (juce::Component& control)
        {
            return editor->hoverBubbleManager().describe (control, control.getLocalBounds().getCentre());
        }

        selkor::SliderLookAndFeel_V4 look;
        std::unique_ptr<LaneParamsIoPanel> panel;
    };
}

TEST_F (LaneParamsInEditor, CountBubblesResolvePercentagesToSteps)
{
    ASSERT_EQ (engine().getPatternStepsAtLeastOne(), 16) << "the default pattern";
    // An empty pattern still counts as one step, so the expected text never reads "of 0".
    const auto rhythmSteps = juce::String (juce::jmax (1, engine().getRhythmPatternLength()));
    const auto chordSteps = juce::String (juce::jmax (1, engine().chordStepCount()));

    struct Case { MacroTarget* control; double value; juce::String line; };
    // Pulses are rounded up and rotation to the nearest step. 20 % of 16 is 3.2, which makes 4
    // pulses but 3 steps of rotation. A whole result must not be raised, so 75 % stays at 12, and
    // a negative rotation keeps its sign: -4.8 becomes -5.
    const Case cases[] = {
        { panel->laneTriplet (0).pulses.get(), 25, "25 % = 4 of 16 pulses" },
        { panel->laneTriplet (0).pulses.get(), 30, "30 % = 5 of 16 pulses" },      // 4.8 rounded up
        { panel->laneTriplet (3).pulses.get(), 20, "20 % = 4 of 16 pulses" },      // 3.2 rounded up
        { panel->laneTriplet (3).pulses.get(), 75, "75 % = 12 of 16 pulses" },     // exactly 12, not 13
        { panel->laneTriplet (3).pulses.get(), 0, "0 % = 0 of 16 pulses" },
        { panel->laneTriplet (0).rotation.get(), 30, "30 % = 5 of 16 steps" },     // 4.8 to the nearest
        { panel->laneTriplet (0).rotation.get(), 20, "20 % = 3 of 16 steps" },     // 3.2 to the nearest
        { panel->laneTriplet (20).rotation.get(), -30, "-30 % = -5 of 16 steps" },
        { panel->rhythmTriplet (0).pulses.get(), 100, "100 % = " + rhythmSteps + " of " + rhythmSteps + " pulses" },
        { panel->chordTriplet (0).pulses.get(), 100, "100 % = " + chordSteps + " of " + chordSteps + " pulses" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.control->getName() + " " + juce::String (c.value));
        // Only the control changes and its parameter is not told, so the percentage in the bubble
        // has to come from the control itself.
        c.control->setValue (c.value, juce::dontSendNotification);
        const auto bubble = bubbleOf (*c.control);
        EXPECT_EQ (bubble.title, c.control->getTitle());
        EXPECT_TRUE (bubble.lines.contains (c.line)) << bubble.joined();
    }

    // A macro on the control moves the count, not the value shown before it.
    auto macro = state().getChildWithProperty ("id", "MACRO:1");
    macro.setProperty ("target", "MUTE:PULSES", nullptr);
    macro.setProperty ("min", -1.0, nullptr);
    macro.setProperty ("max", 1.0, nullptr);
    ASSERT_TRUE (engine().setMacroValue (1, 0.5f).has_value());
    auto& pulses = *panel->laneTriplet (0).pulses;
    pulses.setValue (25, juce::dontSendNotification);
    const auto modulated = (double) engine().modulatedParameterValue ("MUTE:PULSES", 25.0f);
    // One of 16 steps is 6.25 %, so a shift of more than 7 is bound to give a count other than the
    // unmodulated 4. Without this guard the next check could pass with the macro ignored.
    ASSERT_GT (std::abs (modulated - 25.0), 7.0) << "the macro moves the pulses by more than one step";
    // The percentage stays at the control's own 25 while the count uses the modulated value,
    // rounded up as for other pulses. A modulated value of 75 would read 12 of 16.
    const auto moved = "25 % = " + juce::String ((int) std::ceil (modulated * 16.0 / 100.0)) + " of 16 pulses";
    EXPECT_TRUE (bubbleOf (pulses).lines.contains (moved)) << bubbleOf (pulses).joined();

    // Threshold controls show their value as a live line.
    auto& threshold = *panel->laneTriplet (2).threshold;
    threshold.setValue (37, juce::dontSendNotification);
    EXPECT_TRUE (bubbleOf (threshold).joined().contains ("37%")) << bubbleOf (threshold).joined();

    // The page LEDs' bubble is registered with the panel's own text.
    panel->pageLedsRow().setPages (4, 0, -1, 4);
    auto& leds = panel->pageLedsRow();
    EXPECT_TRUE (editor->hoverBubbleManager().isRegistered (leds));
    // LED 1 is page 2, which is not the shown one, so its bubble carries the line about turning to
    // it.
    const auto ledBubble = editor->hoverBubbleManager().describe (leds, leds.ledBounds (1).getCentre().roundToInt());
    EXPECT_TRUE (ledBubble.joined().contains ("Turn to page 2")) << ledBubble.joined();
}
