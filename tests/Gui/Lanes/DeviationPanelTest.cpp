/*
 * Checks the strip of vertical threshold sliders that stands beside the deviation value editor.
 * The first tests build the panel on the engine's parameters and drive it through
 * refreshThresholds, stored view properties or parameter changes, then compare visibility, labels,
 * bounds and values. Later tests reach the panel through the steps panel and the open editor,
 * where a change of view picks the slider. Sliders are built once and then shown or hidden. Their
 * flat order is 16 melodic lanes, then 4 lanes for each of 21 rhythm voices, then 6 chord lanes.
 */
#include "Gui/Lanes/DeviationPanel.h"

#include "Gui/Lanes/DeviationEditor.h"
#include "Gui/Overlays/HoverBubbleManager.h"
#include "SelkorEditor.h"
#include "SelkorIdentifiers.h"
#include "Support/MessageLoop.h"
#include "Support/OpenEditorFixture.h"
#include "Support/StepsPanelFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    namespace ids = selkor::ids;
    using Gui::DeviationPanel;

    // Adds a separately owned panel to the steps panel fixture, so a test can work on the sliders
    // without calling build() for the whole steps panel.
    struct DeviationPanelFixture : selkor::test::StepsPanelFixture
    {
        std::unique_ptr<DeviationPanel> thresholds;

        // Releases the panel while the inherited engine, whose parameters the sliders are attached
        // to, still exists.
        ~DeviationPanelFixture() override { thresholds.reset(); }

        DeviationPanel& makePanel()
        {
            // The new panel is constructed before the assignment releases the old one, so on a
            // repeated call both are attached to the engine for a moment. References from the
            // earlier call are dead afterwards.
            thresholds = std::make_unique<DeviationPanel> (engine);
            thresholds->setBounds (0, 0, 20, 120);
            return *thresholds;
        }

        // Collects the visible sliders in lane order instead of asking shownSlider(), so a slider
        // left visible by mistake turns up as a second name in the joined text.
        juce::StringArray visibleNames() const
        {
            juce::StringArray names;
            for (auto* slider : thresholds->allSliders())
                if (slider->isVisible())
                    names.add (slider->getName());
            return names;
        }

        // The id has to name an existing parameter, because the result is a reference. The
        // expectation puts the id in the test output when it does not.
        juce::RangedAudioParameter& parameter (const juce::String& id)
        {
            auto* found = engine.parameters.getParameter (id);
            EXPECT_NE (found, nullptr) << id;
            return *found;
        }
    };
}

TEST_F (DeviationPanelFixture, BuildsEveryThresholdSliderOnceInLaneOrder)
{
    auto& p = makePanel();
    const auto sliders = p.allSliders();
    // 16 melodic + 21 * 4 rhythm + 6 chord = 106. This is an assertion rather than an expectation
    // because the table below indexes into the vector.
    ASSERT_EQ ((int) sliders.size(), 106);
    EXPECT_EQ (p.getNumChildComponents(), 106);

    struct Case { int index; const char* name; const char* title; };
    // Most rows sit at the edges of the three groups, where a wrong offset would show. A rhythm
    // index is 16 + 4 * voice + lane, both counted from zero: voice 2, lane 1 gives 25 and is
    // labelled L3 Accent, and voice 20, lane 3 gives 99. Titles are labels of their own and can
    // differ from the id, as PATTERN and Phrase do.
    const Case cases[] = {
        { 0, "MUTE:THRESHOLD", "Mute Threshold" },
        { 7, "PATTERN:THRESHOLD", "Phrase Threshold" },
        { 10, "ENTROPY:THRESHOLD", "Entropy Threshold" },
        { 11, "AUTOMAT1:THRESHOLD", "Automation 1 Threshold" },
        { 15, "AUTOMAT5:THRESHOLD", "Automation 5 Threshold" },
        { 16, "RHYTHM:L1:TRIGGER:THRESHOLD", "L1 Trigger Threshold" },
        { 16 + 2 * 4 + 1, "RHYTHM:L3:ACCENT:THRESHOLD", "L3 Accent Threshold" },
        { 99, "RHYTHM:L21:HUMANIZE:THRESHOLD", "L21 Humanize Threshold" },
        { 100, "CHORD:BRIGHT:THRESHOLD", "Chord Bright Threshold" },
        { 102, "CHORD:DROP5:THRESHOLD", "Chord Drop5 Threshold" },
        { 105, "CHORD:RETRIG:THRESHOLD", "Chord Retrig Threshold" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto& slider = *sliders[(size_t) c.index];
        EXPECT_EQ (slider.getName(), c.name);
        EXPECT_EQ (slider.getTitle(), c.title);
        EXPECT_EQ (slider.getTooltip(), c.title);
    }

    // What a dropped macro stores is the parameter id, and every one of them is a parameter.
    for (auto* slider : sliders)
    {
        SCOPED_TRACE (slider->getName());
        EXPECT_EQ (slider->getName(), slider->targetKey());
        EXPECT_EQ (slider->getSetting(), "threshold");
        EXPECT_NE (engine.parameters.getParameter (slider->getName()), nullptr);
        EXPECT_EQ (slider->getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (slider->findColour (juce::Slider::thumbColourId), juce::Colour (0xffffb000));
        EXPECT_NE (dynamic_cast<selkor::PointerThumbLookAndFeel*> (&slider->getLookAndFeel()), nullptr);
        EXPECT_EQ (slider->getParentComponent(), &p);
        // The range is the same for all sliders and does not come from the parameter, whose own
        // range may be wider.
        EXPECT_EQ (slider->getRange(), juce::Range<double> (0.0, 100.0));
        EXPECT_EQ (slider->getInterval(), 1.0);
    }

    // The suffix is a bare "%", with no thin space before it.
    EXPECT_EQ (p.melodicSlider (0).getTextFromValue (37.0), "37%");
}

// All cases run on one panel without a rebuild, so a case also fails when the slider of the case
// before it was not hidden again.
TEST_F (DeviationPanelFixture, ShowsOnlyTheSliderOfTheLaneInTheValueEditor)
{
    auto& p = makePanel();
    const auto built = p.allSliders();

    struct Case { const char* label; bool show; int focus; bool rhythm; int voice, lane; bool chord; int chordLane; const char* shown; };
    // The rhythm and chord flags decide which numbers count; the focus is used when both are off.
    // An index outside its group shows nothing. Lane 4 of voice 0 needs a check of its own: 4 + 4
    // * 0 = 4 is a valid rhythm index, but it belongs to the trigger of L2.
    const Case cases[] = {
        { "off, melodic", false, 0, false, 0, 0, false, 0, "" },
        { "off, rhythm", false, 0, true, 2, 1, false, 0, "" },
        { "off, chord", false, 0, false, 0, 0, true, 2, "" },
        { "mute", true, 0, false, 0, 0, false, 0, "MUTE:THRESHOLD" },
        { "velocity", true, 9, false, 0, 0, false, 0, "VELOCITY:THRESHOLD" },
        { "automation 5", true, 15, false, 0, 0, false, 0, "AUTOMAT5:THRESHOLD" },
        { "automation 6", true, 16, false, 0, 0, false, 0, "" },
        { "automation 32", true, 42, false, 0, 0, false, 0, "" },
        { "no focus", true, -1, false, 0, 0, false, 0, "" },
        { "L3 accent", true, 0, true, 2, 1, false, 0, "RHYTHM:L3:ACCENT:THRESHOLD" },
        { "L21 humanize", true, 0, true, 20, 3, false, 0, "RHYTHM:L21:HUMANIZE:THRESHOLD" },
        { "voice 21", true, 0, true, 21, 0, false, 0, "" },
        { "lane 4", true, 0, true, 0, 4, false, 0, "" },
        { "voice -1", true, 0, true, -1, 1, false, 0, "" },
        { "drop5", true, 0, false, 0, 0, true, 2, "CHORD:DROP5:THRESHOLD" },
        { "chord lane 6", true, 0, false, 0, 0, true, 6, "" },
    };

    // A contact sheet with one 40 pixel column per case, 16 * 40 = 640 wide. The panel is 20 by
    // 120, so an offset of 10 centres it and the case number fits below.
    juce::Image sheet (juce::Image::ARGB, 40 * (int) std::size (cases), 140, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colours::black);
    int column = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        p.refreshThresholds (c.show, c.focus, c.rhythm, c.voice, c.lane, c.chord, c.chordLane);
        const juce::String expected (c.shown);
        EXPECT_EQ (visibleNames().joinIntoString (","), expected);

        auto* shown = p.shownSlider();
        ASSERT_EQ (shown != nullptr, expected.isNotEmpty());
        if (shown != nullptr)
        {
            EXPECT_EQ (shown->getBounds(), p.getLocalBounds());
            // Gives the shown sliders different values so the columns can be told apart: mute in
            // column 3 gets 10 + 5 * 3 = 25 and drop5 in column 14 gets 80, both inside 0 to 100.
            shown->setValue (10.0 + 5.0 * column, juce::sendNotificationSync);
        }

        g.drawImageAt (selkor::test::snapshotOf (p), 40 * column + 10, 0);
        g.setColour (juce::Colours::white);
        g.drawText (juce::String (column + 1), 40 * column, 122, 40, 16, juce::Justification::centred);
        ++column;
    }

    // Only visibility changes: the same sliders, no more.
    EXPECT_EQ (p.allSliders(), built);
    EXPECT_EQ (p.getNumChildComponents(), 106);
    EXPECT_TRUE (selkor::test::writePng (sheet, selkor::test::artefactFileFor()));
}

// A slider gets its bounds at two moments: on a resize if it is the shown one, otherwise when it
// becomes visible. Without the second, a slider first shown after the resize would have an empty
// area.
TEST_F (DeviationPanelFixture, ASliderShownLaterTakesThePanelBounds)
{
    auto& p = makePanel();
    p.refreshThresholds (true, 3, false, 0, 0, false, 0);
    p.setBounds (0, 0, 24, 200);
    EXPECT_EQ (p.melodicSlider (3).getBounds(), juce::Rectangle<int> (0, 0, 24, 200));

    // A hidden slider keeps its bounds until it is shown.
    EXPECT_TRUE (p.chordSlider (1).getBounds().isEmpty());
    // The melodic focus stays on lane 3, so this also shows that the chord flag outranks it.
    p.refreshThresholds (true, 3, false, 0, 0, true, 1);
    EXPECT_EQ (p.chordSlider (1).getBounds(), juce::Rectangle<int> (0, 0, 24, 200));
    EXPECT_FALSE (p.melodicSlider (3).isVisible());
}

TEST_F (DeviationPanelFixture, TheShownRhythmSliderIsNamedAfterItsInstrument)
{
    makeRhythmVoices (4);
    auto& p = makePanel();

    struct Case { juce::String instrument; int voice, lane; const char* title; };
    // The first two rows use the same slider, so the title has to go back to L1 once the name is
    // taken away. The fallback number is the voice index plus one: voice 2 reads L3.
    const Case cases[] = {
        { "Kick", 0, 1, "Kick Accent Threshold" },
        { "", 0, 1, "L1 Accent Threshold" },
        { "Snare", 2, 3, "Snare Humanize Threshold" },
        { "", 2, 0, "L3 Trigger Threshold" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        engine.setVoiceInstrument (c.voice, c.instrument);
        ASSERT_EQ (engine.getVoiceInstrument (c.voice), c.instrument);
        p.refreshThresholds (true, -1, true, c.voice, c.lane, false, 0);
        // rhythmSlider counts from the first rhythm slider, not from the start of the flat list:
        // voice 2, lane 3 is 3 + 4 * 2 = 11.
        auto& slider = p.rhythmSlider (c.lane + 4 * c.voice);
        ASSERT_EQ (p.shownSlider(), &slider);
        EXPECT_EQ (slider.getTitle(), c.title);
        EXPECT_EQ (slider.getTooltip(), c.title);
        // The macro target stays the parameter id whatever the label says.
        EXPECT_EQ (slider.getName(), slider.targetKey());
    }
}

TEST_F (DeviationPanelFixture, SlidersAndThresholdParametersMoveTogether)
{
    auto& p = makePanel();

    struct Case { juce::Slider* slider; const char* id; };
    // These pointers lead into the panel and are valid until the reset at the end of this test.
    const Case cases[] = {
        { &p.melodicSlider (0), "MUTE:THRESHOLD" },
        { &p.rhythmSlider (9), "RHYTHM:L3:ACCENT:THRESHOLD" },
        { &p.chordSlider (2), "CHORD:DROP5:THRESHOLD" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& threshold = parameter (c.id);
        c.slider->setValue (37.0, juce::sendNotificationSync);
        // The parameter holds a normalised 0 to 1 value, so it is converted back to its own scale
        // before it is compared with the slider's 37.
        EXPECT_FLOAT_EQ (threshold.convertFrom0to1 (threshold.getValue()), 37.0f);

        // Now the other direction. No message loop runs in this test, so the slider must have
        // followed by the time this call returns.
        threshold.setValueNotifyingHost (threshold.convertTo0to1 (64.0f));
        EXPECT_DOUBLE_EQ (c.slider->getValue(), 64.0);
    }

    // Once the panel is gone its attachments no longer follow the parameters.
    thresholds.reset();
    auto& mute = parameter ("MUTE:THRESHOLD");
    mute.setValueNotifyingHost (mute.convertTo0to1 (12.0f));
    EXPECT_FLOAT_EQ (mute.convertFrom0to1 (mute.getValue()), 12.0f);
}

// No refreshThresholds call is made here: the constructor alone has to read the stored view. With
// a rhythm or chord view stored, the new panel shows nothing, and melodic focus 20 lies past the
// 16 lanes that have a slider.
TEST_F (DeviationPanelFixture, ABuiltPanelShowsTheFocusedMelodicLaneOfTheStoredView)
{
    struct Case { int showDeviation, focus, rhythm, chord; const char* shown; };
    const Case cases[] = {
        { 1, 3, 0, 0, "SLIDE:THRESHOLD" },
        { 0, 3, 0, 0, "" },
        { 1, 3, 1, 0, "" },
        { 1, 3, 0, 1, "" },
        { 1, 20, 0, 0, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.showDeviation) + " " + juce::String (c.focus) + " " + juce::String (c.rhythm) + juce::String (c.chord));
        // The properties are written before makePanel(), since the panel is expected to pick them
        // up while it is being built.
        root.setProperty (ids::showDeviation, c.showDeviation, nullptr);
        root.setProperty (ids::focusLane, c.focus, nullptr);
        root.setProperty (ids::showRhythm, c.rhythm, nullptr);
        root.setProperty (ids::showChord, c.chord, nullptr);
        ASSERT_EQ (value (ids::focusLane), c.focus);
        makePanel();
        EXPECT_EQ (visibleNames().joinIntoString (","), c.shown);
    }
}

TEST_F (DeviationPanelFixture, TheHoverLineIsTheRoundedValue)
{
    auto& slider = makePanel().melodicSlider (0);

    struct Case { double value; const char* line; };
    // The slider's interval of 1 already snaps 36.6 to 37 in setValue, so the line shows the value
    // the slider really holds.
    for (const auto& c : { Case { 37.0, "37%" }, Case { 36.6, "37%" }, Case { 0.0, "0%" }, Case { 100.0, "100%" } })
    {
        slider.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (DeviationPanel::valueLine (slider), c.line) << c.value;
    }
}

TEST_F (DeviationPanelFixture, TheStepsPanelShowsTheSliderBesideTheValueEditor)
{
    makeRhythmVoices (4);
    engine.setVoiceInstrument (2, "Snare");
    auto& steps = build (900, 420);

    struct Case { const char* picture; int view; int focus; const char* shown; };
    // The view column is 0 for melodic, 1 for rhythm and 2 for chord. A focus of -1 marks the rows
    // that leave the focus lane alone.
    const Case cases[] = {
        { "melodic", 0, muteLane, "MUTE:THRESHOLD" },
        // Its parameter reaches down to -100; the slider spans what the editor draws.
        { "octave", 0, octaveLane, "OCTAVE:THRESHOLD" },
        { "rhythm", 1, -1, "RHYTHM:L1:TRIGGER:THRESHOLD" },
        { "chord", 2, -1, "CHORD:BRIGHT:THRESHOLD" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.picture);
        // One steps panel serves all rows, so both view flags are set each time to clear what the
        // previous row left on.
        steps.setRhythmView (c.view == 1, false);
        steps.setChordView (c.view == 2, false);
        steps.setShowDeviation (true, false);
        if (c.view == 0)
            steps.setFocusLane (c.focus, false);

        auto& strip = steps.laneSettingsStrip();
        ASSERT_TRUE (strip.isVisible());
        auto* shown = strip.shownSlider();
        ASSERT_NE (shown, nullptr);
        EXPECT_EQ (shown->getName(), c.shown);
        EXPECT_EQ (shown->getBounds(), strip.getLocalBounds());
        EXPECT_FALSE (strip.getBounds().isEmpty());

        // Beside the value editor: within its height, at the right end of the lane-name column.
        const auto editorArea = steps.deviationEditor().getBounds();
        EXPECT_TRUE (editorArea.getVerticalRange().intersects (strip.getBounds().getVerticalRange()));
        EXPECT_LE (strip.getRight(), editorArea.getX() + (int) steps.geometry().stepsLeft());

        // The slider moves the threshold the editor draws, and its pointer sits level with the line.
        auto& editor = steps.deviationEditor();
        EXPECT_EQ (editor.thresholdParameterId(), shown->getName());
        shown->setValue (40.0, juce::sendNotificationSync);
        // The parameter set copies values into its tree on a timer; the tick publishes the snapshot.
        EXPECT_TRUE (selkor::test::runMessageLoopUntil ([&]
        {
            engine.buildSnapshot (false);
            return editor.thresholdValue() == 40;
        }));
        // Both positions are brought into parent coordinates by adding the component's own y. They
        // are truncated to whole pixels, which the tolerance of 3 covers.
        const auto pointerY = strip.getY() + (int) shown->getPositionOfValue (40.0);
        const auto lineY = editor.getY() + (int) editor.thresholdY();
        EXPECT_NEAR (pointerY, lineY, 3);
        steps.repaint();
        savePicture (c.picture);
    }
}

// The test does not refresh the strip itself: a setter of the steps panel must have updated it by
// the time it returns.
TEST_F (DeviationPanelFixture, TheShownSliderFollowsEveryViewChangeOfTheStepsPanel)
{
    makeRhythmVoices (4);
    engine.setVoiceInstrument (2, "Snare");
    auto& steps = build (900, 420);
    steps.setShowDeviation (true, false);
    steps.setFocusLane (slideLane, false);

    struct Step { const char* action; std::function<void()> apply; const char* shown; const char* title; };
    // The steps build on each other and cannot be reordered. Chord view is entered while rhythm
    // view is on, and leaving it lands on the melodic SLIDE lane, so entering chord view must also
    // have ended rhythm view. A null title skips the title check.
    const Step sequence[] = {
        { "melodic focus", [] {}, "SLIDE:THRESHOLD", "Slide Threshold" },
        { "rhythm view", [&] { steps.setRhythmView (true, false); }, "RHYTHM:L1:TRIGGER:THRESHOLD", nullptr },
        { "voice 3", [&] { steps.setCurrentRhythmVoice (2, false); }, "RHYTHM:L3:TRIGGER:THRESHOLD", "Snare Trigger Threshold" },
        { "accent lane", [&] { steps.setCurrentRhythmDeviation (1, false); }, "RHYTHM:L3:ACCENT:THRESHOLD", "Snare Accent Threshold" },
        { "chord view", [&] { steps.setChordView (true, false); }, "CHORD:BRIGHT:THRESHOLD", "Chord Bright Threshold" },
        { "drop5 lane", [&] { steps.setCurrentChordDeviation (2, false); }, "CHORD:DROP5:THRESHOLD", "Chord Drop5 Threshold" },
        { "melodic view", [&] { steps.setChordView (false, false); }, "SLIDE:THRESHOLD", "Slide Threshold" },
        { "key lane", [&] { steps.setFocusLane (keyLane, false); }, "KEY:THRESHOLD", "Key Threshold" },
        { "display off", [&] { steps.setShowDeviation (false, false); }, "", nullptr },
    };

    for (const auto& step : sequence)
    {
        SCOPED_TRACE (step.action);
        step.apply();
        auto* shown = steps.laneSettingsStrip().shownSlider();
        EXPECT_EQ (shown != nullptr ? shown->getName() : juce::String(), step.shown);
        if (shown != nullptr && step.title != nullptr)
            EXPECT_EQ (shown->getTitle(), step.title);
        if (shown != nullptr)
            EXPECT_EQ (steps.deviationEditor().thresholdParameterId(), shown->getName());
    }
}

namespace
{
    struct DeviationPanelInEditor : selkor::test::OpenEditorFixture {};
}

// Hover text is read straight from the bubble manager, so no mouse movement or delay is involved.
TEST_F (DeviationPanelInEditor, EverySliderHoversWithItsLiveValue)
{
    auto& strip = editor->getStepsPanel().laneSettingsStrip();
    auto& bubbles = editor->hoverBubbleManager();

    for (auto* slider : strip.allSliders())
        ASSERT_TRUE (bubbles.isRegistered (*slider)) << slider->getName();

    // Index 9 is lane 1 of voice 2, as 1 + 4 * 2 = 9.
    auto& accent = strip.rhythmSlider (9);
    accent.setValue (37.0, juce::sendNotificationSync);
    // The title has to be the first line and the value the last; what stands between them is left
    // open.
    const auto lines = juce::StringArray::fromLines (bubbles.describeText (accent, {}));
    EXPECT_EQ (lines[0], "L3 Accent Threshold");
    EXPECT_EQ (lines[lines.size() - 1], "37%");

    // A second value shows that the text is made at the time of asking and not kept from
    // registration.
    accent.setValue (38.0, juce::sendNotificationSync);
    EXPECT_TRUE (juce::StringArray::fromLines (bubbles.describeText (accent, {})).contains ("38%"));
}
