/*
 * Checks the panel of sixteen macros: which of them it shows and where, how a target colours their
 * controls, how their effect is put into words, and how ranges and targets travel between the
 * panel, the state records and the settings. Most tests work on a panel the fixture builds beside
 * the editor's own, on the same engine, so they can change its callbacks and size freely. Tests
 * usually write records or settings first and then call the panel method that reads them. Panel
 * methods take a macro index from 0, while record ids, setting keys and setMacroValue count from
 * 1.
 */
#include "Gui/MainPanel/MacroPanel.h"

#include "Engine/Undo/TransactionName.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "Support/CachedBinding.h"
#include "Support/GuiSnapshot.h"
#include "Support/MenuCapture.h"
#include "Support/MessageLoop.h"
#include "Support/OpenEditorFixture.h"
#include "Support/SelkorEngineTestAccess.h"

#include <gtest/gtest.h>

using namespace selkor::test;
namespace ids = selkor::ids;

namespace
{
    class MacroPanelFixture : public OpenEditorFixture
    {
    protected:
        void SetUp() override
        {
            OpenEditorFixture::SetUp();
            // The base class has to open the editor first, because the panel is built from its
            // engine and its shared look and feel.
            panel = std::make_unique<MacroPanel> (engine(), editor->getSharedLookAndFeel());
        }

        void TearDown() override
        {
            // The panel goes before the base class tears down the engine and look and feel it was
            // given.
            panel.reset();
            OpenEditorFixture::TearDown();
        }

        juce::ValueTree record (int n) { return state().getChildWithProperty ("id", "MACRO:" + juce::String (n)); }
        Service::SettingsFile& settings() { return *engine().getApplicationProperties().getUserSettings(); }
        void showStepEditor (bool show) { state().setProperty (ids::showEditor, show ? 1 : 0, nullptr); }

        // Gives all sixteen macros the same target. An empty one matters as a starting point,
        // since a macro without a stored target can still report a default.
        void aimAll (const juce::String& target)
        {
            for (int n = 1; n <= 16; ++n)
                record (n).setProperty ("target", target, nullptr);
        }

        // Takes a value in the parameter's own units and maps it to the 0 to 1 a host would send.
        // A failed assertion leaves only this helper, so the calling test carries on.
        void setRaw (const juce::String& id, float value)
        {
            auto* parameter = engine().parameters.getParameter (id);
            ASSERT_NE (parameter, nullptr);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        // A lane counts as set up with type 1 and destination 7, and as not set up with type 0 and
        // destination -1. The colour tests switch between the two to see when a target takes its
        // lane's colour.
        void setLaneSetUp (int lane, bool setUp)
        {
            auto& record = *engine().getAutomationLane (lane);
            bindCachedValue (scratch, record.numbers[(size_t) AutomationLaneRecord::typeNumber], setUp ? 1 : 0);
            bindCachedValue (scratch, record.numbers[(size_t) AutomationLaneRecord::destinationNumber], setUp ? 7 : -1);
        }

        std::unique_ptr<MacroPanel> panel;
        std::vector<juce::ValueTree> scratch;
    };
}

TEST_F (MacroPanelFixture, TheHeightAndRowsFollowTheShownMacros)
{
    showStepEditor (false);
    aimAll ("");
    EXPECT_EQ (panel->preferredHeight (400), 0) << "no shown macro";

    record (1).setProperty ("target", "NOTE:LENGTH", nullptr);
    record (2).setProperty ("target", "MUTE:THRESHOLD", nullptr);
    EXPECT_EQ (panel->shownMacros().count, 2);
    // The 54 is the 22 above the knobs plus the 32 of the range row. That row is absent without
    // the step editor, which leaves 22 + 100 = 122. Two macros could have 200 each across 400, yet
    // the knob height stays at 100.
    EXPECT_EQ (panel->preferredHeight (400), 100 + 54 - 32);

    panel->setBounds (0, 0, 400, 122);
    saveSnapshot (*panel, "two macros");
    EXPECT_TRUE (panel->getKnob (0).isVisible());
    EXPECT_FALSE (panel->getKnob (2).isVisible());
    EXPECT_FALSE (panel->getHandle (0).isVisible()) << "handles only with the step editor";
    EXPECT_FALSE (panel->getRange (0).isVisible());

    // A target on a hidden melodic deviation lane hides and disables its macro.
    record (2).setProperty ("target", "OCTAVE:THRESHOLD", nullptr);
    // OCTAVE:THRESHOLD belongs to melodic deviation lane 6, so hiding that lane affects macro 2,
    // while the rhythm and automation targets below stay available.
    engine().setMelodicDeviationLaneHidden (6, true);
    EXPECT_TRUE (panel->isMacroTargetHidden ("OCTAVE:THRESHOLD"));
    EXPECT_FALSE (panel->isMacroTargetHidden ("RHYTHM:L3:ACCENT"));
    EXPECT_FALSE (panel->isMacroTargetHidden ("AUTOMAT1:THRESHOLD"));
    EXPECT_FALSE (panel->shownMacros().shown[1]);
    // The panel's size has not changed, so setBounds would not trigger a new layout. Calling
    // resized directly makes the knobs pick up the hidden lane.
    panel->resized();
    EXPECT_FALSE (panel->getKnob (1).isVisible());
    EXPECT_FALSE (panel->getKnob (1).isEnabled());

    showStepEditor (true);
    panel->setBounds (0, 0, 1000, 130);
    saveSnapshot (*panel, "step editor shown");
    // With the step editor open all sixteen are shown, including those with an empty target. The
    // hidden lane then costs macro 2 only its enabled state, not its place.
    EXPECT_EQ (panel->shownMacros().count, 16);
    EXPECT_TRUE (panel->getKnob (1).isVisible());
    EXPECT_FALSE (panel->getKnob (1).isEnabled()) << "shown, but disabled";
    EXPECT_EQ (panel->preferredHeight (1000), 62 + 54);

    // 1000 / 16 is 62.5, cut to columns 62 wide. A knob is 62 high and 4 narrower than its column,
    // and starts at 22, directly below a label at 4 that is 18 high.
    const auto knob = panel->getKnob (0).getBounds();
    EXPECT_EQ (knob.getY(), 22);
    EXPECT_EQ (knob.getHeight(), 62);
    EXPECT_EQ (knob.getWidth(), 62 - 4);
    EXPECT_EQ (panel->getLabel (0).getY(), 4) << "62 x 16 = 992 < 1000 moves the labels down";
    EXPECT_EQ (panel->getLabel (0).getHeight(), 18);
    EXPECT_EQ (panel->getLabel (1).getX() - panel->getLabel (0).getX(), 62);

    const auto handle = panel->getHandle (0).getBounds();
    EXPECT_EQ (handle.getX(), knob.getX());
    EXPECT_EQ (handle.getWidth(), knob.getWidth());
    // The handle lies over the bottom of the knob: starting 43 down in a height of 62, it covers
    // the last 19 pixels across the knob's full width.
    EXPECT_EQ (handle.getY(), knob.getY() + 43);
    EXPECT_EQ (handle.getBottom(), knob.getBottom());

    EXPECT_TRUE (panel->getRange (0).isVisible()) << "62 + 37 < 130";
    EXPECT_EQ (panel->getRange (0).getY(), 22 + 62);
    EXPECT_EQ (panel->getRange (0).getHeight(), 32);
    EXPECT_EQ (panel->getRange (0).getWidth(), 62 - 8);

    panel->setBounds (0, 0, 1000, 99);
    EXPECT_FALSE (panel->getRange (0).isVisible()) << "62 + 37 is not below 99";
}

TEST_F (MacroPanelFixture, KnobsAndRangesCarryNoTextBoxThroughTheirSetUpAndRecolouring)
{
    // The sliders start without a box; what the panel sets must leave them as a slider whose
    // box was taken away: no box child, the style's sizes 0 by 0, the text still editable.
    panel->laneColour = [] (int) { return juce::Colour (0xFF2060A0); };
    // Recolours macro 4 before the loop, so its two sliders are checked after a colour change and
    // the others after set-up alone.
    panel->applyTargetLook (3, "AUTOMAT3:BASELINE");

    for (int macro = 0; macro < MacroPanel::numMacros; ++macro)
        for (auto* slider : { static_cast<juce::Slider*> (&panel->getKnob (macro)), static_cast<juce::Slider*> (&panel->getRange (macro)) })
        {
            SCOPED_TRACE (macro);
            EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
            EXPECT_EQ (slider->getTextBoxWidth(), 0);
            EXPECT_EQ (slider->getTextBoxHeight(), 0);
            EXPECT_TRUE (slider->isTextBoxEditable());

            // Sizes of 0 would not reveal a label that is still attached, so the children are
            // searched as well.
            for (auto* child : slider->getChildren())
                EXPECT_EQ (dynamic_cast<juce::Label*> (child), nullptr) << "a text box was left on the slider";
        }
}

TEST_F (MacroPanelFixture, TargetsColourKnobLabelRangeAndHandle)
{
    panel->laneColour = [] (int lane) { return lane == 13 ? juce::Colour (0xFF2060A0) : juce::Colour (0xFF40C040); };
    const auto grey = juce::Colour (0xFF808080);

    // While lane 13 is not set up its colour is not used and the grey stands in, but the
    // brightening for a baseline target still applies.
    setLaneSetUp (13, false);
    panel->applyTargetLook (0, "AUTOMAT3:BASELINE");
    EXPECT_EQ (panel->getKnob (0).colour, grey.brighter (0.4f));

    setLaneSetUp (13, true);
    panel->applyTargetLook (0, "AUTOMAT3:BASELINE");
    // The lane colour brightened once is the macro's colour, used as it is by knob and handle. The
    // label goes 0.4 brighter than that and the range's thumb 0.4 darker.
    const auto colour = juce::Colour (0xFF2060A0).brighter (0.4f);
    EXPECT_EQ (panel->getKnob (0).colour, colour);
    EXPECT_EQ (panel->getLabel (0).findColour (juce::Label::textColourId), colour.brighter (0.4f));
    EXPECT_EQ (panel->getRange (0).findColour (juce::Slider::thumbColourId), colour.darker (0.4f));
    EXPECT_EQ (panel->getHandle (0).getColour(), colour);

    struct LookCase { const char* target; juce::Colour colour; };
    // These go through the panel, which adds what colourForTargetId does not know: grey for no
    // target, the lane's colour for a lane target, and white for NOTE:LENGTH, for which the static
    // lookup below returns transparent black.
    const LookCase looks[] {
        { "", grey },
        { "NOTE:LENGTH", juce::Colour (0xFFFFFFFF) },
        { "OCTAVE:THRESHOLD", juce::Colour (0xFF40C040) },
        { "CHORD:DROP5:X", juce::Colour (0xFFE0A04F) },
    };

    for (const auto& c : looks)
    {
        SCOPED_TRACE (c.target);
        panel->applyTargetLook (1, c.target);
        EXPECT_EQ (panel->getKnob (1).colour, c.colour);
    }

    struct Case { const char* target; juce::Colour colour; };
    // The lookup is static and works from the id alone. Text after the known part, such as the
    // closing X, makes no difference, while a bare CHORD is too short to match and gives
    // transparent black.
    const Case cases[] {
        { "CHORD:BRIGHT", juce::Colour (0xFFD07BE0) },
        { "CHORD:ADD7", juce::Colour (0xFF4FC3A1) },
        { "CHORD:DROP5:X", juce::Colour (0xFFE0A04F) },
        { "CHORD:INVERT", juce::Colour (0xFF5F9DE0) },
        { "CHORD:OCTAVE", juce::Colour (0xFF7DDC6A) },
        { "CHORD:RETRIG", juce::Colour (0xFFE06A6A) },
        { "CHORD:GEN:FLOW", juce::Colour::fromHSL (305.0f / 360.0f, 1.0f, 0.55f, 1.0f) },
        { "CHORD:LENGTH", juce::Colour (0xFFA563F0) },
        { "RHYTHM:L3:TRIGGER:X", juce::Colour (0xFF008000) },
        { "RHYTHM:L3:ACCENT:X", juce::Colour (0xFFFFFF00) },
        { "RHYTHM:L3:RATCHET", juce::Colour (0xFF00FFFF) },
        { "RHYTHM:L3:HUMANIZE", juce::Colour (0xFFEE82EE) },
        { "RHYTHM:L3", juce::Colour::fromHSL (125.0f / 360.0f, 1.0f, 0.5f, 1.0f) },
        { "MELODIC:X", juce::Colour (0xFFFF0000) },
        { "NOTE:LENGTH", juce::Colours::transparentBlack },
        { "CHORD", juce::Colours::transparentBlack },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target);
        EXPECT_EQ (MacroPanel::colourForTargetId (c.target), c.colour);
    }

    // JUCE returns the hue as 0 to 1, hence the factor of 360. The colour is stored in 8 bits per
    // channel, so the hue comes back only approximately and needs a tolerance.
    EXPECT_NEAR (MacroPanel::colourForTargetId ("RHYTHM:L3").getHue() * 360.0f, 125.0f, 1.0f);

    // The fixture's panel already has a lane colour callback here, so the fallback needs a panel
    // that was never given one.
    MacroPanel plain (engine(), editor->getSharedLookAndFeel());
    EXPECT_EQ (plain.laneColourFor (3), juce::Colour (0xFFFFFFFF)) << "white without a lane colour";
}

TEST_F (MacroPanelFixture, TheInfluenceIsWordedByDirectionRangeAndMacros)
{
    aimAll ("");
    EXPECT_EQ (describeMacroInfluence (engine(), "NO:SUCH", {}), "");
    EXPECT_EQ (describeMacroInfluence (engine(), "", {}), "");
    EXPECT_EQ (describeMacroInfluence (engine(), "NOTE:LENGTH", {}), "") << "no macro targets it";

    // Takes the resulting figure from the engine, so the expectations below pin down the wording
    // and not the arithmetic of the modulation.
    const auto modulatedText = [this] (const char* id, float base)
    {
        return juce::String (juce::roundToInt (engine().modulatedParameterValue (id, base)));
    };

    record (1).setProperty ("target", "NOTE:LENGTH", nullptr);
    // At 0 the macro pushes neither way, so the text gives just the value and the macro's name,
    // with no direction or result.
    ASSERT_TRUE (engine().setMacroValue (1, 0.0f));
    setRaw ("NOTE:LENGTH", 50.0f);
    EXPECT_EQ (describeMacroInfluence (engine(), "NOTE:LENGTH", {}), "50%   (Macro 1)");

    ASSERT_TRUE (engine().setMacroValue (1, 0.4f));
    EXPECT_EQ (describeMacroInfluence (engine(), "NOTE:LENGTH", {}),
               "50%, plus 40% of the way up = " + modulatedText ("NOTE:LENGTH", 50.0f) + "%   (Macro 1)");
    // A name passed as the third argument takes the place of the macro list in the brackets.
    EXPECT_EQ (describeMacroInfluence (engine(), "NOTE:LENGTH", "Note Length"),
               "50%, plus 40% of the way up = " + modulatedText ("NOTE:LENGTH", 50.0f) + "%   (Note Length)");

    ASSERT_TRUE (engine().setMacroValue (1, -0.4f));
    EXPECT_EQ (describeMacroInfluence (engine(), "NOTE:LENGTH", {}),
               "50%, minus 40% of the way down = " + modulatedText ("NOTE:LENGTH", 50.0f) + "%   (Macro 1)");

    // At 100 there is no room left above the value, so a share of the way up would mean nothing
    // and the text says the knob sets the value directly.
    ASSERT_TRUE (engine().setMacroValue (1, 0.4f));
    setRaw ("NOTE:LENGTH", 100.0f);
    EXPECT_EQ (describeMacroInfluence (engine(), "NOTE:LENGTH", {}),
               "100%, so the knob sets it directly = " + modulatedText ("NOTE:LENGTH", 100.0f) + "%   (Macro 1)");

    // Macros 4 and 9 join macro 1, which still targets the parameter, so the text has to list
    // three numbers and say that they are averaged.
    for (int n : { 4, 9 })
    {
        record (n).setProperty ("target", "NOTE:LENGTH", nullptr);
        ASSERT_TRUE (engine().setMacroValue (n, 0.4f));
    }
    EXPECT_TRUE (describeMacroInfluence (engine(), "NOTE:LENGTH", {}).endsWith ("   (Macros 1, 4 and 9, averaged)"));

    // The unit follows the parameter, with the singular for exactly 1. Macro 2 stays at 0 so that
    // no direction is added.
    record (2).setProperty ("target", "MUTE:ITERATIONS", nullptr);
    ASSERT_TRUE (engine().setMacroValue (2, 0.0f));
    setRaw ("MUTE:ITERATIONS", 1.0f);
    EXPECT_EQ (describeMacroInfluence (engine(), "MUTE:ITERATIONS", {}), "1 pass   (Macro 2)");
    setRaw ("MUTE:ITERATIONS", 3.0f);
    EXPECT_EQ (describeMacroInfluence (engine(), "MUTE:ITERATIONS", {}), "3 passes   (Macro 2)");
}

TEST_F (MacroPanelFixture, MovingOneRangeStoresAllSixteenInOneTransaction)
{
    int touches = 0;
    panel->onMacroTouched = [&touches] (int, bool pressed, int clicks)
    {
        touches += (! pressed && clicks == 1) ? 1 : 0;
    };
    // Pending messages are run and the counter is set back before the change, so touches left over
    // from setting up the panel are not counted.
    ASSERT_TRUE (runMessageLoopUntilIdle());
    touches = 0;
    engine().undoManager.clearUndoHistory();

    auto& range = panel->getRange (4);
    range.onDragStart();
    // onDragStart is called by hand to open the gesture, as there is no real mouse. The
    // synchronous notification makes the panel store the ranges before this call returns, so the
    // checks need no message loop.
    range.setMinValue (-0.6, juce::sendNotificationSync);
    EXPECT_EQ (touches, 16);

    // Index 4 is macro 5, the only one with a new minimum. The other fifteen are written too, with
    // their unchanged -1 to 1, both in the records and in the settings.
    for (int n = 1; n <= 16; ++n)
    {
        SCOPED_TRACE (n);
        EXPECT_DOUBLE_EQ ((double) record (n)["min"], n == 5 ? -0.6 : -1.0);
        EXPECT_DOUBLE_EQ ((double) record (n)["max"], 1.0);
        EXPECT_DOUBLE_EQ (settings().getDoubleValue ("macro:" + juce::String (n) + "/min"), n == 5 ? -0.6 : -1.0);
    }

    ASSERT_EQ (engine().undoManager.getUndoDescriptions().size(), 1);
    const auto step = parseTransactionName (engine().undoManager.getUndoDescriptions()[0]);
    EXPECT_EQ (step.actionId, "macro-range-change");
    // The transaction covers all sixteen records but is named after the macro whose range was
    // moved.
    EXPECT_EQ (step.label, "Macro 5");

    struct Case { double value; const char* text; };
    // The sign follows the rounded figure: 0.004 is 0.4%, which rounds to 0 and so reads "0%"
    // without a plus.
    for (const auto& c : { Case { 0.4, "+40%" }, Case { 0.0, "0%" }, Case { -1.0, "-100%" }, Case { 0.004, "0%" } })
        EXPECT_EQ (MacroPanel::percentText (c.value), c.text);
    EXPECT_EQ (range.getTextFromValue (0.4), "+40%");
}

TEST_F (MacroPanelFixture, TheMenuOffersClearOnlyForAMacroWithATarget)
{
    MenuCapture capture;
    // The property is removed, not emptied, so macroTarget has to fall back to the default. Macro
    // 1, which was given no target in this test, reports the first threshold id.
    record (9).removeProperty ("target", nullptr);
    EXPECT_EQ (panel->macroTarget (8), "") << "macro 9 has no default target";
    EXPECT_EQ (panel->macroTarget (0), engine().thresholdIds()[0]);

    panel->showMacroMenu (8, { 100, 100 });
    ASSERT_EQ (capture.count(), 1);
    // The row stays in the menu without a target and is merely disabled, so the menu keeps its
    // shape.
    const auto* clear = capture.last().row ("Clear target");
    ASSERT_NE (clear, nullptr);
    EXPECT_FALSE (clear->enabled);
    EXPECT_EQ (capture.last().trigger, selkor::menu::Trigger::contextClick);

    record (1).setProperty ("target", "NOTE:LENGTH", nullptr);
    panel->showMacroMenu (0, { 100, 100 });
    ASSERT_EQ (capture.count(), 2);
    ASSERT_NE (capture.last().row ("Clear target"), nullptr);
    EXPECT_TRUE (capture.last().row ("Clear target")->enabled);
}

TEST_F (MacroPanelFixture, SyncingReadsTheSettingsOrWritesThemAndNamesTheLabels)
{
    engine().setVoiceInstrument (2, "Snare");
    auto& file = settings();
    // Only the settings are written here, not the records. While the macros are global, whatever
    // the panel shows after the sync must have come from the file.
    file.setValue ("macro:1/target", "RHYTHM:L3:X");
    file.setValue ("macro:1/label", "L3 Accent");
    file.setValue ("macro:2/target", "NOTE:LENGTH");
    // This label must not appear, because a target that is a parameter is shown under the
    // parameter's own name.
    file.setValue ("macro:2/label", "whatever");
    file.setValue ("macro:2/min", -0.5);
    file.setValue ("macro:2/max", 0.25);
    ASSERT_TRUE (engine().globalMacros());

    panel->syncFromState();
    EXPECT_EQ (panel->getLabel (0).getText(), "Snare Accent") << "voice 3's instrument in place of L3";
    EXPECT_EQ (panel->getLabel (1).getText(), "Note Length") << "a parameter's own name";
    EXPECT_DOUBLE_EQ (panel->getRange (1).getMinValue(), -0.5);
    EXPECT_DOUBLE_EQ (panel->getRange (1).getMaxValue(), 0.25);
    panel->setBounds (0, 0, 1000, 130);
    saveSnapshot (*panel, "synced from the settings");

    engine().setVoiceInstrument (2, "");
    panel->syncFromState();
    EXPECT_EQ (panel->getLabel (0).getText(), "L3 Accent") << "an empty instrument name leaves the label";

    // Macros of the preset: the records are read and written to the settings.
    SelkorEngineTestAccess::configuration (engine()).globalMacros = false;
    record (3).setProperty ("target", "MUTE:THRESHOLD", nullptr);
    record (3).setProperty ("min", -0.2, nullptr);
    record (3).setProperty ("max", 0.6, nullptr);
    panel->syncFromState();
    EXPECT_EQ (file.getValue ("macro:3/target"), "MUTE:THRESHOLD");
    EXPECT_DOUBLE_EQ (file.getDoubleValue ("macro:3/min"), -0.2);
    EXPECT_DOUBLE_EQ (file.getDoubleValue ("macro:3/max"), 0.6);
    EXPECT_DOUBLE_EQ (panel->getRange (2).getMinValue(), -0.2);

    // Without a settings file nothing happens.
    record (3).setProperty ("min", -0.9, nullptr);
    engine().settings.closeFiles();
    // Closing alone is not enough, as JUCE opens the settings again on request. Default options
    // name no application, so there is no file it could open.
    engine().settings.setStorageParameters (juce::PropertiesFile::Options());
    panel->syncFromState();
    EXPECT_DOUBLE_EQ (panel->getRange (2).getMinValue(), -0.2);
}

TEST_F (MacroPanelFixture, TheEditorWiresThePanel)
{
    // This is the editor's own panel, not the fixture's, since the callbacks and hover help under
    // test are connected by the editor.
    auto& own = editor->getMacroPanel();
    EXPECT_NE (own.onMacroTouched, nullptr);
    EXPECT_NE (own.laneColour, nullptr);
    EXPECT_EQ (own.laneColourFor (3), editor->getStepsPanel().colourForLane (3));
    EXPECT_EQ (own.getHandle (15).getMacroNumber(), 16);
    EXPECT_TRUE (editor->hoverBubbleManager().isRegistered (own.getKnob (0)));
    EXPECT_TRUE (editor->hoverBubbleManager().isRegistered (own.getHandle (0)));

    record (1).setProperty ("target", "NOTE:LENGTH", nullptr);
    const auto help = editor->hoverBubbleManager().describe (own.getHandle (0), {});
    EXPECT_EQ (help.joined().upToFirstOccurrenceOf ("\n", false, false), "Macro 1 assign handle");
    EXPECT_TRUE (help.joined().contains ("assigned to Note Length"));

    // The steps run from the knob to the range of macro 1. The first one's text names the current
    // target, so it depends on the record set above.
    const auto steps = own.tutorialSteps ([] {});
    ASSERT_EQ (steps.size(), 3u);
    EXPECT_EQ (steps[0].title, "The macro knob");
    EXPECT_TRUE (steps[0].body.startsWith ("Turn this to sweep Note Length live."));
    EXPECT_NE (steps[1].onShow, nullptr);
    EXPECT_EQ (steps[2].target.getComponent(), &own.getRange (0));
}
