/*
 * Checks the help that the device controls give: the lines shown when hovering over a control and
 * the titles, targets and order of the guided tour. A hover text is found by looking up the
 * provider registered for a component and is worked out when the provider is called, so a test
 * sets the control's value first and asks afterwards. The tour depends on the view flags in the
 * same way: rhythm, chord, focused lane, automation and deviation are set before the steps are
 * requested.
 */
#include "Gui/MainPanel/DeviceControlsPanel.h"

#include "Gui/Dock/AlgorithmicGeneratorPanel.h"
#include "Gui/Lanes/AutomationControlsPanel.h"
#include "Gui/MainPanel/ImpactCanvas.h"
#include "Gui/Steps/InputChordChip.h"
#include "SelkorEngine.h"
#include "Support/DeviceControlsFixture.h"

#include <gtest/gtest.h>

namespace
{
    using Section = DeviceControlsPanel::Section;

    struct DeviceControlsHelpFixture : selkor::test::DeviceControlsFixture
    {
        /** The hover lines of a control after its value is set, joined by "|"; "-" without a provider. */
        juce::String linesOf (juce::Component& control)
        {
            for (auto& [component, lines] : panel->hoverValueProviders())
                if (component == &control)
                    return lines().joinIntoString ("|");

            // Kept apart from the empty string, which stands for a provider that has nothing to
            // say, as with the cleared style list below.
            return "-";
        }

        // The titles in tour order; the tests compare whole lists, so a step that moves counts as
        // a change.
        juce::StringArray titles()
        {
            juce::StringArray result;
            for (const auto& step : panel->tutorialSteps())
                result.add (step.title);
            return result;
        }
    };
}

TEST (DeviceControlsHelp, NoteNamesPutMiddleCInOctaveThree)
{
    struct Case { int note; const char* text; };
    // The octave is the note divided by 12, less 2: 60 / 12 - 2 = 3, and 127 / 12 gives 10, so
    // octave 8 with remainder 7, a G. Numbers above 127 are not MIDI notes and read "none".
    const Case cases[] = { { 60, "C3 (60)" }, { 62, "D3 (62)" }, { 127, "G8 (127)" }, { 61, "C#3 (61)" }, { 128, "none" }, { 200, "none" } };

    for (const auto& c : cases)
        EXPECT_EQ (DeviceControlsPanel::noteNameWithNumber (c.note), c.text) << c.note;
}

TEST_F (DeviceControlsHelpFixture, HoverLinesSayWhatEachValueMeans)
{
    auto& v = panel->voiceControls();
    auto& rhythm = panel->rhythmControls();
    const auto& mute = panel->laneRow (0);
    auto* swing = engine.parameters.getParameter ("RHYTHM:SWING");
    ASSERT_NE (swing, nullptr);
    // The parameter takes a value from 0 to 1, so 55 is converted first. The voice swing case that
    // follows the sequencer expects to read this 55 back.
    swing->setValueNotifyingHost (swing->convertTo0to1 (55.0f));
    const auto length = juce::String (engine.getPatternLength());
    // A slider limits values to its range, so the range has to take in both 0 and 12 for the cases
    // below.
    v.steps.setRange (0, 128, 1);
    // The lane parameters start at 1; a wider range lets the words of 0 be read too.
    mute.passes->setRange (0, 16, 1);
    mute.repeats->setRange (0, 16, 1);

    struct Case { juce::Slider* slider; double value; juce::String lines; };
    // The table covers the values with a meaning of their own: 0 passes, 0 steps and channel 0
    // have special words, a swing of 24 lies one below the lowest real value of 25, and the sign
    // of the nudge chooses between early and late.
    const Case cases[] = {
        { mute.passes.get(), 0, "0 passes" }, { mute.passes.get(), 1, "1 pass" }, { mute.passes.get(), 4, "4 passes" },
        { mute.repeats.get(), 0, "each pass plays once" }, { mute.repeats.get(), 1, "each pass plays once" },
        { mute.repeats.get(), 3, "each pass plays 3 times" },
        { &mute.impact->slider, 5, Gui::describeEvolveQuarters (5) },
        { &v.steps, 0, "follows the rhythm length: " + length }, { &v.steps, 12, "12 steps" },
        { &v.swing, 24, "follows the sequencer swing: 55%" }, { &v.swing, 25, "25%" },
        { &v.nudge, -3, "3% of a step early" }, { &v.nudge, 4, "4% of a step late" }, { &v.nudge, 0, "on the grid" },
        { panel->deviceControls().split.get(), 127, "split at G8 (127)" },
        { &v.note, 60, "C3 (60)" },
        { &rhythm.channel, 0, "none: voices without their own channel stay silent" }, { &rhythm.channel, 10, "channel 10" },
        { &rhythm.humanise, 0, "off" }, { &rhythm.humanise, 30, "30%" },
        { &panel->noteControls().accent, 99, "velocity 99" },
        { panel->chordControls().length.get(), 40, "40%" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slider->getName() + " " + juce::String (c.value));
        // Set silently, so no listener passes the value on; the text has to come from the slider's
        // own state.
        c.slider->setValue (c.value, juce::dontSendNotification);
        // The hover provider of an impact control is registered for the canvas around the slider,
        // so the value is set on the slider but looked up through the canvas.
        juce::Component& shown = c.slider == &mute.impact->slider ? (juce::Component&) *mute.impact : (juce::Component&) *c.slider;
        EXPECT_EQ (linesOf (shown), c.lines);
    }

    // The range is stretched by one so that 128, the first number past the MIDI notes, can be set
    // at all.
    v.note.setRange (0, 128, 1);
    v.note.setValue (128, juce::dontSendNotification);
    EXPECT_EQ (linesOf (v.note), "none");

    // One slider holds two values: the lower is the normal velocity, the upper the accent.
    v.velocity.setMinAndMaxValues (80, 110, juce::dontSendNotification);
    EXPECT_EQ (linesOf (v.velocity), "normal 80, accent 110");

    EXPECT_EQ (linesOf (panel->header (Section::note)), "expanded");
    EXPECT_EQ (linesOf (panel->header (Section::device)), "collapsed");

    // With no text to show, the list still has a provider, so the answer is empty and not "-".
    rhythm.style.clear (juce::dontSendNotification);
    EXPECT_EQ (linesOf (rhythm.style), "");
    EXPECT_EQ (linesOf (panel->ioControls().inputMode), panel->ioControls().inputMode.getText());

    // These controls show their own long forms or nothing.
    EXPECT_EQ (linesOf (panel->ioControls().outputMode), "-");
    EXPECT_EQ (linesOf (v.name), "-");
    EXPECT_EQ (linesOf (*panel->voiceColourSwatch()), "-");
}

TEST_F (DeviceControlsHelpFixture, TourStepsFollowTheShownView)
{
    // These three titles close the tour in each of the four cases below.
    const juce::StringArray ioTitles { "Input channel", "Input mode", "Output mode" };
    // The view flags, the focused lane (-1 for none), the titles before the closing three, and the
    // component that one chosen step must point at.
    struct Case { int rhythm, chord, focus; juce::StringArray first; const juce::Component* target; };

    // The last two cases have the same titles and differ in the focused lane: with lane 20 in
    // focus the first step points at row 10 instead of row 0.
    const Case cases[] = {
        { 0, 1, -1, { "Routing target", "Chord velocity", "Chord length", "Input chord" }, panel->inputChordChip() },
        { 1, 0, -1, { "Style", "MIDI channel", "Humanise", "Instrument", "Note", "Voice length", "Voice swing", "Voice nudge",
                      "Velocity", "Routing target" }, panel->rhythmTargetButton() },
        { 0, 0, -1, { "Passes", "Repeats", "Impact", "Note length", "Note velocity", "Phrase zoom", "Accent velocity",
                      "Split note", "Device A", "Device B" }, panel->laneRow (0).passes.get() },
        { 0, 0, 20, { "Passes", "Repeats", "Impact", "Note length", "Note velocity", "Phrase zoom", "Accent velocity",
                      "Split note", "Device A", "Device B" }, panel->laneRow (10).passes.get() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rhythm) + juce::String (c.chord) + juce::String (c.focus));
        setView (c.rhythm, c.chord);
        setFlag (values().focusLane, c.focus);
        auto expected = c.first;
        expected.addArray (ioTitles);
        EXPECT_EQ (titles(), expected);

        const auto steps = panel->tutorialSteps();
        // Chooses the step whose target is checked. Rhythm takes the last of its ten own titles,
        // 10 - 1 = 9, "Routing target"; chord takes 4 - 1 = 3, "Input chord"; the melodic view
        // takes 10 - 10 = 0, "Passes".
        const auto index = (size_t) c.first.size() - (c.rhythm != 0 ? 1 : c.chord != 0 ? 1 : (size_t) c.first.size());
        EXPECT_EQ (steps[index].target.getComponent(), c.target);
        EXPECT_TRUE (steps.back().body.startsWith ("How Selkor"));
    }

    // With the automation lanes shown, the automation controls explain themselves alone.
    auto controls = std::make_unique<Gui::AutomationControlsPanel> (engine);
    panel->setAutomationConfig (controls.get());
    setView (0, 0);
    setFlag (values().showAutomation, 1);
    juce::StringArray own;
    for (const auto& step : controls->tutorialSteps())
        own.add (step.title);
    EXPECT_EQ (titles(), own);

    // Showing the deviation lanes as well brings back the melodic tour: ten titles of its own and
    // the closing three make 13.
    setFlag (values().showDeviation, 1);
    EXPECT_EQ (titles().size(), 13);
    // The automation controls belong to this test and are destroyed before the fixture's panel, so
    // the panel has to let go of them first.
    panel->setAutomationConfig (nullptr);
}
