/*
 * Tests the rhythm and voice sections of the device controls, from the text on a slider to the
 * setting stored in the engine. The fixture selects voice 2 in the rhythm view and clears the undo
 * history; the tests then work the controls with synchronous notifications, so the engine can be
 * asked straight away. Changes made on the engine's side need a refresh, or a timer call for the
 * colour swatch, before the controls show them. The name field is a special case: it remembers the
 * voice it was filled for and commits to that one. Tests that need focus or a call-out box move a
 * component into a temporary window and take it out again.
 */
#include "Gui/MainPanel/DeviceControlsPanel.h"

#include "Gui/Steps/VoiceColourPicker.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Support/DarkSnapshot.h"
#include "Support/DeviceControlsFixture.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
    using Section = DeviceControlsPanel::Section;
    // The thin space that stands between a number and its percent sign.
    const juce::String rhythmTestThin = juce::String::charToString ((juce::juce_wchar) 0x2009);

    /** The rhythm view of a 16-step rhythm part with voice 2 selected. */
    struct RhythmSectionsFixture : selkor::test::DeviceControlsFixture
    {
        // The rhythm part has to be in the tree before the view turns to it and a voice is
        // selected; refresh and layout then pick that state up. Clearing the undo history comes
        // last, so the setup does not count as entries.
        RhythmSectionsFixture()
        {
            engine.parameters.state.appendChild (juce::ValueTree (selkor::ids::rhythm, { { selkor::ids::steps, 16 } }), nullptr);
            engine.editableRhythmTree();
            setView (1, 0);
            setFlag (values().currentRhythmVoice, 2);
            panel->refresh();
            panel->resized();
            engine.undoManager.clearUndoHistory();
        }

        // Counts the whole history, so a test that expects an exact number has to clear it first.
        int undoEntries() { return engine.undoManager.getUndoDescriptions().size(); }

        DeviceControlsPanel::VoiceControls& voice() { return panel->voiceControls(); }

        /** A drag through the values, as the slider reports it: start, changes, end. */
        void drag (juce::Slider& slider, const std::vector<double>& values)
        {
            // Calls the slider's own callbacks without any mouse events. Both must be assigned,
            // since calling an empty std::function throws.
            slider.onDragStart();
            for (auto value : values)
                slider.setValue (value, juce::sendNotificationSync);
            slider.onDragEnd();
        }
    };
}

TEST_F (RhythmSectionsFixture, SliderTextsReadAsTheVoiceSettingsMean)
{
    auto& v = voice();
    struct Case { juce::Slider* slider; double value; juce::String text; };
    // The lowest value of steps, swing and channel is shown as a word, and a nudge above zero
    // carries a plus sign.
    const Case cases[] = {
        { &v.steps, 0, "grid" }, { &v.steps, 7, "7" },
        { &v.swing, 24, "seq" }, { &v.swing, 25, "25" + rhythmTestThin + "%" },
        { &v.nudge, 5, "+5" + rhythmTestThin + "%" }, { &v.nudge, -5, "-5" + rhythmTestThin + "%" }, { &v.nudge, 0, "0" },
        { &panel->rhythmControls().channel, 0, "none" }, { &panel->rhythmControls().channel, 3, "3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slider->getTitle() + " " + juce::String (c.value));
        EXPECT_EQ (c.slider->getTextFromValue (c.value), c.text);
    }

    EXPECT_EQ (panel->rhythmControls().channel.getValueFromText ("none"), 0.0);
    // The spaces around the word are ignored, and "seq" is read as 0, the value stored for
    // following the sequencer, not as the 24 that displays it.
    EXPECT_EQ (v.swing.getValueFromText (" seq "), 0.0);
    EXPECT_FALSE (v.steps.getSliderSnapsToMousePosition());
    EXPECT_EQ (v.nudge.getMouseDragSensitivity(), 450);

    // A typed 24 is below the swing floor: the voice follows the sequencer.
    engine.setVoiceSwing (2, 40);
    v.swing.setValue (24, juce::sendNotificationSync);
    EXPECT_EQ (engine.getVoiceSwing (2), 0);
    v.swing.setValue (30, juce::sendNotificationSync);
    EXPECT_EQ (engine.getVoiceSwing (2), 30);
}

TEST_F (RhythmSectionsFixture, OneDragMakesOneUndoEntryAndClicksOneEach)
{
    auto& v = voice();
    // The first and last value of each list differ, so the two single changes after the drag are
    // real changes.
    const std::pair<juce::Slider*, std::vector<double>> drags[] = {
        { &v.steps, { 3, 4, 5 } }, { &v.swing, { 30, 35, 40 } }, { &v.nudge, { 1, 2, 3 } },
    };

    for (const auto& [slider, values] : drags)
    {
        SCOPED_TRACE (slider->getTitle());
        // Each slider starts from an empty history, because the counts below are absolute.
        engine.undoManager.clearUndoHistory();
        drag (*slider, values);
        // Three changes between the start and the end of a drag join into one entry.
        EXPECT_EQ (undoEntries(), 1);

        slider->setValue (values.front(), juce::sendNotificationSync);
        slider->setValue (values.back(), juce::sendNotificationSync);
        // Each change outside a drag adds an entry of its own: 1 for the drag and 2 for the single
        // changes.
        EXPECT_EQ (undoEntries(), 3);
    }

    EXPECT_EQ (engine.getVoiceSteps (2), 5);
    EXPECT_EQ (engine.getVoiceSwing (2), 40);
    EXPECT_EQ (engine.getVoiceNudge (2), 3);
}

TEST_F (RhythmSectionsFixture, NameCommitsToTheVoiceItShowedAndRespectsFocus)
{
    auto& v = voice();
    const auto code = engine.getVoiceInstrument (2);
    // The code is typed in as a name further down, so it must not be empty.
    ASSERT_TRUE (code.isNotEmpty());

    v.name.setText ("  Thump ", false);
    panel->voiceNameCommitted();
    // The spaces around the typed name are removed before it is stored.
    EXPECT_EQ (engine.getVoiceDisplayName (2), "Thump");
    EXPECT_EQ (engine.undoManager.lastActionId, "rhythm-lane-label");

    // The voice changes after the field was filled: the name still goes to voice 2.
    setFlag (values().currentRhythmVoice, 4);
    v.name.setText (code, false);
    panel->voiceNameCommitted();
    EXPECT_EQ (engine.getVoiceDisplayName (2), code);   // the label cleared, the code shows

    panel->refresh();
    // The refresh fills the field for the current voice and moves the remembered voice along, so
    // the next commit goes to voice 4.
    EXPECT_EQ (v.nameVoice, 4);
    EXPECT_EQ (v.name.getText(), engine.getVoiceDisplayName (4));

    // A focused field keeps what is being typed.
    auto window = std::make_unique<juce::Component>();
    window->setBounds (0, 0, 200, 800);
    // Keyboard focus needs a component on the desktop, so the panel is put into a real window for
    // this part.
    window->addToDesktop (0);
    window->setVisible (true);
    window->addAndMakeVisible (*panel);
    v.name.setVisible (true);
    v.name.grabKeyboardFocus();

    ASSERT_TRUE (v.name.hasKeyboardFocus (true));
    v.name.setText ("half typ", false);
    panel->refresh();
    EXPECT_EQ (v.name.getText(), "half typ");

    // The panel belongs to the fixture and outlives the window, so it is taken out before the
    // window is destroyed.
    window->removeChildComponent (panel.get());
}

TEST_F (RhythmSectionsFixture, InstrumentNoteVelocityAndStyleReachTheEngine)
{
    auto& v = voice();
    const auto& codes = DeviceControlsPanel::voiceInstrumentCodes();
    // The 19 codes fill entries 0 to 18 of the list, which puts "None" at index 19 with an id of
    // its own.
    ASSERT_EQ (codes.size(), 19);
    EXPECT_EQ (codes[0], "BD");
    EXPECT_EQ (codes[18], "POLY");
    EXPECT_EQ (v.instrument.getItemText (19), "None");
    EXPECT_EQ (v.instrument.getItemId (19), DeviceControlsPanel::noInstrumentId);

    v.instrument.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (engine.getVoiceInstrument (2), "LT");
    panel->refresh();
    // The selection survives a refresh, so the list translates from id to code and back again
    // without loss.
    EXPECT_EQ (v.instrument.getSelectedId(), 7);

    v.instrument.setSelectedId (DeviceControlsPanel::noInstrumentId, juce::sendNotificationSync);
    // "None" is stored as an empty code.
    EXPECT_EQ (engine.getVoiceInstrument (2), "");

    // A note change sounds the voice once.
    engine.requestRhythmAudition (-1);
    v.note.setValue (45, juce::sendNotificationSync);
    EXPECT_EQ (engine.getVoiceNote (2), 45);
    EXPECT_EQ (engine.pendingAudition().load(), 2);

    v.velocity.setMinAndMaxValues (70, 115, juce::sendNotificationSync);
    EXPECT_EQ (engine.getVoiceVelocityLow (2), 70);
    EXPECT_EQ (engine.getVoiceVelocityHigh (2), 115);

    // The settings file may be absent, in which case the stored values are not checked. The keys
    // end in the voice's index.
    if (auto* file = engine.settings.getUserSettings())
    {
        EXPECT_EQ (file->getIntValue ("rhythm/vlo/2"), 70);
        EXPECT_EQ (file->getIntValue ("rhythm/vhi/2"), 115);
    }

    // The style list: a style not offered selects the first entry.
    auto& style = panel->rhythmControls().style;
    const auto styles = engine.trainedStyleNames();
    EXPECT_EQ (style.getNumItems(), styles.size());

    // Id 2 is the second entry, styles[1], so at least two styles are needed.
    if (styles.size() > 1)
    {
        style.setSelectedId (2, juce::sendNotificationSync);
        EXPECT_EQ (engine.getRhythmStyleSetting(), styles[1]);
    }

    engine.setRhythmStyleSetting ("no such style");
    panel->refresh();
    // Ids begin at 1, and 0 means that nothing is selected, which is what remains when there are
    // no styles at all.
    EXPECT_EQ (style.getSelectedId(), styles.isEmpty() ? 0 : 1);
}

TEST_F (RhythmSectionsFixture, SectionsLayOutTheVoiceRowsAndHideInTheMelodicView)
{
    auto& v = voice();
    EXPECT_TRUE (v.steps.isVisible());
    EXPECT_TRUE (panel->rhythmControls().style.isVisible());
    EXPECT_GT (v.velocity.getHeight(), 40);
    EXPECT_LT (v.steps.getY(), v.velocity.getY());
    EXPECT_TRUE (panel->header (Section::voice).getText().startsWith ("voice: "));
    selkor::test::snapshotOnBackground (*panel, "rhythm-and-voice", juce::Colours::black);

    // Folds the rhythm section alone; the voice section below keeps its rows.
    clickHeader (Section::rhythm);
    EXPECT_FALSE (panel->rhythmControls().style.isVisible());
    EXPECT_TRUE (v.steps.isVisible());

    setView (0, 0);
    panel->resized();
    EXPECT_FALSE (v.steps.isVisible());
    // In the melodic view even the section's header is hidden, unlike a folded section.
    EXPECT_FALSE (panel->header (Section::voice).isVisible());
}

TEST_F (RhythmSectionsFixture, ColourSwatchFollowsTheClampedVoiceAndNamesItsColour)
{
    auto& swatch = *panel->voiceColourSwatch();
    // Voice 25 is past the last one, and the swatch falls back to voice 20, whose hue is set next.
    setFlag (values().currentRhythmVoice, 25);
    // A hue of -1 means that the voice has no colour of its own, and the swatch then reads
    // "Family".
    engine.setVoiceHue (20, -1);
    // Called by hand, so that the swatch picks up the change without waiting for its timer.
    swatch.timerCallback();
    EXPECT_EQ (swatch.getShownVoice(), 20);
    EXPECT_EQ (swatch.getColourName(), "Family");

    ASSERT_TRUE (engine.setVoiceHue (20, 217));
    swatch.timerCallback();
    EXPECT_EQ (swatch.getColourName(), Gui::hueDisplayName (engine, 20));
    EXPECT_NE (swatch.getColourName(), "Family");

    struct Case { int hue; juce::Colour text; };
    // Text is black on the bright yellow of hue 60 and white on the dark blue of 240. A hue
    // outside the circle wraps round: -300 + 360 = 60, so black again.
    const Case cases[] = { { 60, juce::Colour (0xff000000) }, { 240, juce::Colour (0xffffffff) }, { -300, juce::Colour (0xff000000) } };

    for (const auto& c : cases)
        EXPECT_EQ (DeviceControlsPanel::VoiceColourSwatch::textColourOn (DeviceControlsPanel::VoiceColourSwatch::colourOfHue (c.hue)), c.text)
            << c.hue;

    swatch.setBounds (0, 0, 90, 22);
    selkor::test::snapshotOnBackground (swatch, "swatch-blue", juce::Colours::black);
    ASSERT_TRUE (engine.setVoiceHue (20, 60));
    swatch.timerCallback();
    selkor::test::snapshotOnBackground (swatch, "swatch-yellow", juce::Colours::black);

    // A click opens the picker in a call-out box.
    auto window = std::make_unique<juce::Component>();
    window->setBounds (0, 0, 400, 400);
    window->addToDesktop (0);
    window->setVisible (true);
    window->addAndMakeVisible (swatch);
    swatch.setBounds (10, 10, 90, 22);
    swatch.triggerClick();
    // The click is delivered through the message loop. The swatch is the window's first child, so
    // a second one means that the box has opened.
    selkor::test::runMessageLoopUntil ([&] { return window->getNumChildComponents() > 1; });

    juce::CallOutBox* box = nullptr;
    for (auto* child : window->getChildren())
        if (auto* found = dynamic_cast<juce::CallOutBox*> (child))
            box = found;

    ASSERT_NE (box, nullptr);
    // The picker is looked for among the box's direct children.
    Gui::VoiceColourPicker* picker = nullptr;
    for (auto* child : box->getChildren())
        if (auto* found = dynamic_cast<Gui::VoiceColourPicker*> (child))
            picker = found;

    ASSERT_NE (picker, nullptr);
    EXPECT_TRUE (picker->applyHue (120, false));
    EXPECT_EQ (engine.getVoiceHue (20), 120);
    // The name follows the picked hue without another timer call.
    EXPECT_EQ (swatch.getColourName(), Gui::hueDisplayName (engine, 20));

    box->exitModalState (0);
    // The box also closes through the message loop; the swatch is then the window's one remaining
    // child.
    selkor::test::runMessageLoopUntil ([&] { return window->getNumChildComponents() == 1; });
    window->removeChildComponent (&swatch);
    // Gives the swatch back to the panel's content, its place before the window borrowed it.
    panel->getContent().addChildComponent (swatch);
}
