/*
 * Builds the passes, repeats and impact controls for the note, rhythm and chord lanes, and keeps
 * the rhythm ones in step with the current voice. Note and chord rows are tied to plugin
 * parameters through attachments, which carry values both ways. Rhythm rows show a different
 * voice's settings as the selection moves, so they use callbacks: an edit goes through
 * rhythmRowChanged to the engine, and refreshRhythmRows loads the values back without notifying.
 * buildLaneRows has to run before refreshRhythmRows, which dereferences the row controls.
 */
#include "Gui/MainPanel/DeviceControlsPanel.h"

#include "Gui/MainPanel/ImpactCanvas.h"
#include "Gui/Controls/SliderSetUp.h"
#include "SelkorEngine.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Style/SliderLookAndFeel.h"

namespace
{
    // A hair space and a multiplication sign, written as code points so the source file's encoding
    // doesn't matter. A value of 4 shows as 4 followed by the times sign.
    const juce::String laneRowTimesSuffix = juce::String::charToString ((juce::juce_wchar) 0x200A)
                                            + juce::String::charToString ((juce::juce_wchar) 0x00D7);

    // Raises only the first letter: "trigger" becomes "Trigger". Empty text stays empty.
    juce::String laneRowCapitalised (const juce::String& text)
    {
        return text.substring (0, 1).toUpperCase() + text.substring (1);
    }

    // Ties a slider to a parameter and stores the attachment in the row. An unknown id leaves the
    // slider unattached.
    void laneRowAttach (SelkorEngine& engine, const juce::String& parameterId, juce::Slider& slider,
                        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment)
    {
        if (engine.parameters.getParameter (parameterId) != nullptr)
            attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (engine.parameters, parameterId, slider);
    }
}

//==============================================================================
const juce::StringArray& DeviceControlsPanel::rhythmRowLanes()
{
    // The position in this list is the rhythm row index used for building, editing and refreshing.
    // The names are also passed to the engine as lane keys, so neither order nor spelling is
    // cosmetic.
    static const juce::StringArray lanes { "trigger", "accent", "ratchet", "humanize" };
    return lanes;
}

const juce::StringArray& DeviceControlsPanel::chordRowLanes()
{
    // The position is the chord row index, and the upper-case form of each name becomes part of a
    // parameter id, such as "CHORD:ADD7:REPEATS".
    static const juce::StringArray lanes { "bright", "add7", "drop5", "invert", "octave", "retrig" };
    return lanes;
}

// Gives the number of pixels a drag takes to cross the full range. Short ranges get 30 pixels a
// step and longer ones 15: 1 to 16 spans 15 steps and needs 450 pixels, while 0 to 16 spans 16 and
// needs 240.
int DeviceControlsPanel::laneDragSensitivity (double minimum, double maximum) noexcept
{
    // At least one step is assumed, so an empty range still gives a positive distance of 30.
    const auto n = juce::jmax (1, juce::roundToInt (maximum - minimum));
    return n < 16 ? n * 30 : n * 15;
}

void DeviceControlsPanel::setUpLaneSlider (MacroTarget& slider, const juce::String& text, const juce::String& name)
{
    // Made without a text box: it gets the box once, after the changes that would rebuild it.
    slider.setLookAndFeel (&sliderLook);
    slider.setTooltip (text);
    slider.setTitle (text);
    slider.setName (name);
    slider.setSliderStyle (juce::Slider::LinearBarVertical);
    // A press keeps the value where it is and the drag moves it relatively. This is also what
    // makes the drag sensitivity count for a bar slider.
    slider.setSliderSnapsToMousePosition (false);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff808080).brighter (0.4f));
    selkor::giveSliderTheDefaultTextBox (slider);
    slider.setTextValueSuffix (laneRowTimesSuffix);
    addAndMakeVisible (slider);
}

// Adds the canvas hidden, unlike setUpLaneSlider, which shows its slider at once. The callers
// adjust visibility where a row needs the opposite.
void DeviceControlsPanel::setUpImpactCanvas (ImpactCanvas& canvas, const juce::String& text, const juce::String& name)
{
    canvas.setLookAndFeel (&sliderLook);
    canvas.setTooltip (text);
    canvas.setName (name);
    canvas.setTitle (text);
    addChildComponent (canvas);
}

// Creates the three groups of rows. In the note and chord loops each slider is attached before its
// drag sensitivity is worked out, because the attachment is what gives the slider its parameter's
// range.
void DeviceControlsPanel::buildLaneRows()
{
    const auto& names = LaneDefinitions::names();
    const auto& prefixes = LaneDefinitions::prefixes();

    for (int i = 0; i < numLaneRows; ++i)
    {
        auto& row = laneRows[(size_t) i];
        const juce::String key (names[(size_t) i]), prefix (prefixes[(size_t) i]);
        const auto display = engine.laneDisplayName (i);

        row.passes = std::make_unique<MacroTarget> (engine, key, "iterations", juce::Slider::NoTextBox);
        row.repeats = std::make_unique<MacroTarget> (engine, key, "repeats", juce::Slider::NoTextBox);
        row.impact = std::make_unique<ImpactCanvas> (engine);
        setUpImpactCanvas (*row.impact, display + " Impact", prefix + ":IMPACT");
        // The set-up leaves the canvas hidden; in this loop it is shown straight away.
        row.impact->setVisible (true);
        laneRowAttach (engine, prefix + ":IMPACT", row.impact->slider, row.impactAttachment);

        setUpLaneSlider (*row.passes, display + " Passes", prefix + ":ITERATIONS");
        laneRowAttach (engine, prefix + ":ITERATIONS", *row.passes, row.passesAttachment);
        // Reads the range just set by the attachment. Moved above it, this would use the slider's
        // default range instead.
        row.passes->setMouseDragSensitivity (laneDragSensitivity (row.passes->getMinimum(), row.passes->getMaximum()));

        setUpLaneSlider (*row.repeats, display + " Repeats", prefix + ":REPEATS");
        laneRowAttach (engine, prefix + ":REPEATS", *row.repeats, row.repeatsAttachment);
        row.repeats->setMouseDragSensitivity (laneDragSensitivity (row.repeats->getMinimum(), row.repeats->getMaximum()));
    }

    for (int i = 0; i < numRhythmRows; ++i)
    {
        auto& row = rhythmRows[(size_t) i];
        const auto lane = rhythmRowLanes()[i];
        const auto upper = lane.toUpperCase();

        row.passes = std::make_unique<MacroTarget> (engine, lane, "iterations", juce::Slider::NoTextBox);
        row.repeats = std::make_unique<MacroTarget> (engine, lane, "repeats", juce::Slider::NoTextBox);
        row.impact = std::make_unique<ImpactCanvas> (engine);
        setUpImpactCanvas (*row.impact, lane + " Impact", upper + ":RHYTHM:IMPACT");
        // No attachment is made for rhythm rows, so their ranges are set by hand, here and in the
        // loop below.
        row.impact->slider.setRange (0, 15, 1);

        const std::pair<MacroTarget*, const char*> sliders[] = { { row.passes.get(), "Passes" }, { row.repeats.get(), "Repeats" } };

        for (auto [slider, word] : sliders)
        {
            // Both sliders share this set-up, so the pointer decides which id ending belongs to
            // which: the passes slider gets "TRIGGER:RHYTHM:ITERATIONS" in the first row.
            setUpLaneSlider (*slider, lane + " " + word, upper + ":RHYTHM:" + (slider == row.passes.get() ? "ITERATIONS" : "REPEATS"));
            slider->setRange (1, 16, 1);
            slider->setMouseDragSensitivity (laneDragSensitivity (1, 16));
        }

        // The callbacks capture the row index and look the control up again when called. They rely
        // on the panel outliving its row controls.
        row.passes->onValueChange = [this, i] { rhythmRowChanged (i, "iterations", rhythmRows[(size_t) i].passes->getValue()); };
        row.repeats->onValueChange = [this, i] { rhythmRowChanged (i, "repeats", rhythmRows[(size_t) i].repeats->getValue()); };
        row.impact->slider.onValueChange = [this, i] { rhythmRowChanged (i, "impact", rhythmRows[(size_t) i].impact->slider.getValue()); };
    }

    for (int i = 0; i < numChordRows; ++i)
    {
        auto& row = chordRows[(size_t) i];
        const auto lane = chordRowLanes()[i];
        // Two spellings are needed: the parameter ids use the upper-case lane, "CHORD:BRIGHT",
        // while the macro target's group keeps it as listed, "CHORD:bright".
        const auto prefix = "CHORD:" + lane.toUpperCase();
        const auto group = "CHORD:" + lane;

        row.passes = std::make_unique<MacroTarget> (engine, group, "iterations", juce::Slider::NoTextBox);
        row.repeats = std::make_unique<MacroTarget> (engine, group, "repeats", juce::Slider::NoTextBox);
        row.impact = std::make_unique<ImpactCanvas> (engine);
        setUpImpactCanvas (*row.impact, lane + " Impact", prefix + ":IMPACT");
        laneRowAttach (engine, prefix + ":IMPACT", row.impact->slider, row.impactAttachment);

        setUpLaneSlider (*row.passes, lane + " Passes", prefix + ":ITERATIONS");
        laneRowAttach (engine, prefix + ":ITERATIONS", *row.passes, row.passesAttachment);
        row.passes->setMouseDragSensitivity (laneDragSensitivity (row.passes->getMinimum(), row.passes->getMaximum()));
        // Undoes the showing done by setUpLaneSlider, so a chord row starts hidden as a whole.
        row.passes->setVisible (false);

        setUpLaneSlider (*row.repeats, lane + " Repeats", prefix + ":REPEATS");
        laneRowAttach (engine, prefix + ":REPEATS", *row.repeats, row.repeatsAttachment);
        row.repeats->setMouseDragSensitivity (laneDragSensitivity (row.repeats->getMinimum(), row.repeats->getMaximum()));
        row.repeats->setVisible (false);
    }
}

void DeviceControlsPanel::rhythmRowChanged (int row, const juce::Identifier& setting, double value)
{
    // The voice is read at the time of the edit, not when the row was built, so one set of
    // controls serves whichever voice is current.
    engine.setRhythmDeviationParameter (currentVoice(), rhythmRowLanes()[row], setting, juce::roundToInt (value));
}

// Points the rhythm rows at the current voice: first the macro group and name, then the wording,
// then the values.
void DeviceControlsPanel::refreshRhythmRows()
{
    const auto voice = currentVoice();
    const auto inRange = voice >= 0 && voice < SelkorEngine::numRhythmVoices;
    // Voices count from 0 inside and from 1 in names, so voice 0 gives "RHYTHM:L1:". An index
    // outside the range gives an empty prefix, and so an empty group.
    const auto prefix = inRange ? "RHYTHM:L" + juce::String (voice + 1) + ":" : juce::String();
    auto voiceText = inRange ? engine.getVoiceInstrument (voice) : juce::String();

    // A voice without an instrument code is called by its number, so voice 2 reads "L3".
    if (inRange && voiceText.isEmpty())
        voiceText = "L" + juce::String (voice + 1);

    for (int i = 0; i < numRhythmRows; ++i)
    {
        auto& row = rhythmRows[(size_t) i];
        const auto lane = rhythmRowLanes()[i];
        const auto group = prefix.isEmpty() ? juce::String() : prefix + lane.toUpperCase();

        for (auto* slider : { row.passes.get(), row.repeats.get() })
        {
            // With voice 0 and the trigger lane the group is "RHYTHM:L1:TRIGGER". The name is
            // derived from group and setting, so both have to change when the voice does.
            slider->setGroup (group);
            slider->setName ((group + ":" + slider->getSetting()).toUpperCase());
        }

        // With no valid voice there is nothing to call the row, and the earlier titles and
        // tooltips stay.
        if (voiceText.isNotEmpty())
        {
            const auto stem = voiceText + " " + laneRowCapitalised (lane);
            row.passes->setTitle (stem + " Passes");
            row.passes->setTooltip (stem + " Passes");
            row.repeats->setTitle (stem + " Repeats");
            row.repeats->setTooltip (stem + " Repeats");
            row.impact->setTitle (stem + " Impact");
            row.impact->setTooltip (stem + " Impact");
        }

        // Values are loaded silently. A notification would run rhythmRowChanged and write the
        // values just read back to the engine as if the user had edited them.
        row.passes->setValue (engine.getRhythmDeviationParameter (voice, lane, "iterations"), juce::dontSendNotification);
        row.repeats->setValue (engine.getRhythmDeviationParameter (voice, lane, "repeats"), juce::dontSendNotification);
        row.impact->slider.setValue (engine.getRhythmDeviationParameter (voice, lane, "impact"), juce::dontSendNotification);
    }
}
