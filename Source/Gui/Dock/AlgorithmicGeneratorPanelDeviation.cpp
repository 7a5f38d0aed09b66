/*
 * Swaps the panel's body to a deviation lane's controls while the generation target is such a
 * lane, and tears them down when it is not. refreshDeviationBody asks the engine for the lane's
 * parameter ids and rebuilds the slots only when that list changes. A slot holds either a slider
 * or, for the impact mask, a canvas, together with the attachment that ties it to its parameter.
 * The describe functions turn raw values into the words that the hover bubbles show.
 */
#include "Gui/Dock/AlgorithmicGeneratorPanel.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Overlays/HoverBubbleManager.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"

// The generator panel's body while the die is aimed at one deviation lane: the controls that
// shape how that lane plays, and the words for them.
namespace Gui
{
    namespace
    {
        const juce::Colour generatorDeviationValueText = juce::Colour (0xff808080).brighter (0.4f);

        juce::String generatorDeviationTooltip (const juce::String& shortName)
        {
            static const std::pair<const char*, const char*> tooltips[] {
                { "iterations", "Passes\nhow many times round the loop before this lane repeats itself" },
                { "repeats", "Repeats\nhow many times each pass plays before the next one" },
                { "impact", "Impact\nwhich quarters of the phrase evolve across the passes; outside them the lane stays on its first pass" },
                { "threshold", "Threshold\nhow many steps get the change: raise it and more do" },
                { "pulses", "Pulses\nextra steps that get the change, spread evenly over the lane's length" },
                { "rotation", "Rotation\nwhere those evenly spread steps start" },
                { "split", "Split\nnotes at or above it go to device B, below it to A" },
                { "baseline", "Baseline\nthe value this lane rests at" },
            };

            // The match is exact and expects lower case, which buildDeviationSlot provides; an
            // unknown name falls through to an empty tooltip.
            for (const auto& [name, text] : tooltips)
                if (shortName == name)
                    return text;

            return {};
        }

        juce::StringArray generatorDeviationValueLines (const juce::String& shortName, juce::Slider* control)
        {
            // Null is an expected input: the hover bubble's callback passes whatever its safe
            // pointer yields, and that is null once the slider is gone.
            if (control == nullptr)
                return {};

            const auto value = juce::roundToInt (control->getValue());

            // Singular and plural are split here, so 1 reads "1 pass" and 3 reads "3 passes".
            // Names handled by neither test read as a percentage.
            if (shortName == "iterations")
                return juce::StringArray (value == 1 ? juce::String ("1 pass") : juce::String (value) + " passes");

            if (shortName == "repeats")
                return juce::StringArray (describePassRepeats (value));

            return juce::StringArray (juce::String (value) + "%");
        }
    }

    //==============================================================================
    juce::String describeEvolveQuarters (int mask)
    {
        // Bit 0 stands for quarter 1 and bit 3 for quarter 4; higher bits are ignored. A mask of 5
        // has bits 0 and 2 set and gives "evolves in quarters 1 and 3".
        juce::StringArray quarters;

        for (int i = 0; i < 4; ++i)
            if ((mask & (1 << i)) != 0)
                quarters.add (juce::String (i + 1));

        if (quarters.isEmpty())
            return "pinned to the first pass throughout";

        if (quarters.size() == 4)
            return "evolves across the whole phrase";

        if (quarters.size() == 1)
            return "evolves in quarter " + quarters[0] + ", pinned to the first pass elsewhere";

        // Copied before it is removed from the list, so the rest can be joined with commas: mask 7
        // becomes "1, 2 and 3".
        const auto last = quarters[quarters.size() - 1];
        quarters.remove (quarters.size() - 1);
        return "evolves in quarters " + quarters.joinIntoString (", ") + " and " + last
             + ", pinned to the first pass elsewhere";
    }

    juce::String describePassRepeats (int n)
    {
        // Zero and negative counts read the same as one.
        if (n <= 1)
            return "each pass plays once";

        return "each pass plays " + juce::String (n) + " times";
    }

    //==============================================================================
    int AlgorithmicGeneratorPanel::deviationDragSensitivity (double minimum, double maximum) noexcept
    {
        // The span is at least 1, so the result is never zero. Short ranges get twice the distance
        // per step: 0 to 15 gives 15 * 30 = 450, while 0 to 16 gives 16 * 15 = 240 and 0 to 100
        // gives 1500.
        const auto n = juce::jmax (1, juce::roundToInt (maximum - minimum));
        return n < 16 ? n * 30 : n * 15;
    }

    bool AlgorithmicGeneratorPanel::deviationSlotExists (size_t slot) const noexcept
    {
        return deviationControls[slot] != nullptr || deviationAlternatives[slot] != nullptr;
    }

    // Either pointer may be null, as a slot fills at most one of them, and clearing an empty slot
    // does nothing.
    void AlgorithmicGeneratorPanel::clearDeviationSlot (size_t slot)
    {
        // The attachment talks to its control while it goes, so it goes first.
        deviationAttachments[slot].reset();

        // The look-and-feel belongs to the panel and is shared between slots, so the control lets
        // go of it before it is destroyed.
        if (auto* control = deviationControls[slot].get())
            control->setLookAndFeel (nullptr);

        deviationControls[slot].reset();

        if (auto* canvas = deviationAlternatives[slot].get())
            canvas->setLookAndFeel (nullptr);

        deviationAlternatives[slot].reset();
    }

    void AlgorithmicGeneratorPanel::refreshDeviationBody()
    {
        const auto target = engine.generationTarget();
        // Set before the early return because applyBody reads this flag to decide whether the
        // flavour and section rows may show.
        deviationMode = target.kind == GenerationTarget::deviationLane;

        if (! deviationMode)
        {
            // Forgetting the key makes the next visit build its controls again, even for the same
            // lane, since the slots are emptied here.
            deviationKey.clear();

            for (size_t slot = 0; slot < deviationControls.size(); ++slot)
                clearDeviationSlot (slot);

            deviationTitle.setVisible (false);
            return;
        }

        const auto ids = engine.generationTargetParameterIds (target);
        juce::String key;

        for (const auto& id : ids)
            key << id << "|";

        const auto words = engine.describeGenerationTarget (target);
        const auto title = "these shape " + words;

        // The title has its own comparison, so it can follow a change of wording while the
        // parameter ids, and with them the controls, stay the same.
        if (title != deviationTitle.getText())
        {
            deviationTitle.setText (title, juce::dontSendNotification);
            deviationTitle.setTooltip (title + "\nThe die above re-rolls this lane; the controls below shape how it plays.");
            selkor::setHolds (deviationTitle, juce::StringArray (title), {});
        }

        // The same ids mean the same controls. Returning here keeps a refresh from destroying a
        // slider that is being dragged.
        if (key == deviationKey)
            return;

        deviationKey = key;

        for (size_t slot = 0; slot < deviationControls.size(); ++slot)
        {
            // Every slot is cleared, including those past the end of the new list. With two ids,
            // slots 0 and 1 are built and the others get an empty id, which leaves them blank.
            clearDeviationSlot (slot);
            buildDeviationSlot (slot, (int) slot < ids.size() ? ids[(int) slot] : juce::String(), words);
        }

        if (getWidth() > 0)
            layOutAndRepaint();
    }

    void AlgorithmicGeneratorPanel::buildDeviationSlot (size_t slot, const juce::String& parameterId, const juce::String& words)
    {
        auto& label = deviationLabels[slot];
        auto* parameter = parameterId.isNotEmpty() ? engine.parameters.getParameter (parameterId) : nullptr;

        // An empty id and one the engine does not know end alike: the label is emptied and the
        // slot stays without a control.
        if (parameter == nullptr)
        {
            label.setText ({}, juce::dontSendNotification);
            return;
        }

        // The id is cut at its last colon: "A:B:ITERATIONS" gives the name "iterations" and the
        // prefix "A:B". The label then says "passes", while the lookups below go on using
        // "iterations".
        const auto name = parameterId.fromLastOccurrenceOf (":", false, false).toLowerCase();
        const auto prefix = parameterId.upToLastOccurrenceOf (":", false, false);
        const auto text = name == "iterations" ? juce::String ("passes") : name;
        label.setText (text, juce::dontSendNotification);
        label.getProperties().set ("abbreviate", true);
        const auto accessibleTitle = text + " - " + words;
        const auto tooltip = generatorDeviationTooltip (name);
        // Without an editor above the panel there are no hover bubbles, and the controls are built
        // all the same.
        auto* editor = findParentComponentOfClass<SelkorEditor>();
        auto* bubbles = editor != nullptr ? hoverBubblesOf (*editor) : nullptr;

        if (name == "impact")
        {
            // Impact is a mask of quarters and not an amount, so it gets a canvas; the parameter
            // is attached to the slider inside it.
            auto canvas = std::make_unique<ImpactCanvas> (engine);
            canvas->setLookAndFeel (&sliderLookAndFeel);
            canvas->setName (parameterId);
            canvas->setTitle (accessibleTitle);
            canvas->setTooltip (tooltip);
            addChildComponent (*canvas);
            deviationAttachments[slot] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
                engine.parameters, parameterId, canvas->slider);

            if (bubbles != nullptr)
            {
                // The callback can be called after the slot has been cleared. The safe pointer
                // turns null then, and the bubble gets no lines.
                juce::Component::SafePointer<ImpactCanvas> safeCanvas (canvas.get());
                bubbles->registerValue (*canvas, [safeCanvas]
                {
                    if (safeCanvas == nullptr)
                        return juce::StringArray();

                    return juce::StringArray (describeEvolveQuarters (juce::roundToInt (safeCanvas->slider.getValue())));
                });
            }

            // Moving the pointer does not move the canvas itself, so the attachment and the safe
            // pointer made above stay valid.
            deviationAlternatives[slot] = std::move (canvas);
            return;
        }

        auto control = std::make_unique<MacroTarget> (engine, prefix, name);
        control->setName (parameterId);
        control->setLookAndFeel (&sliderLookAndFeel);
        control->setSliderStyle (juce::Slider::LinearBarVertical);
        control->setColour (juce::Slider::textBoxTextColourId, generatorDeviationValueText);
        control->setVelocityBasedMode (true);
        control->setVelocityModeParameters (0.4, 1, 0.09, false, juce::ModifierKeys::noModifiers);
        control->setSliderSnapsToMousePosition (false);
        // Passes and repeats take a multiplication sign after a hair space; all other values take
        // a percent sign after a thin space.
        const auto counts = name == "iterations" || name == "repeats";
        control->setTextValueSuffix (counts ? juce::String::charToString ((juce::juce_wchar) 0x200A) + juce::String::charToString ((juce::juce_wchar) 0x00D7)
                                            : juce::String::charToString ((juce::juce_wchar) 0x2009) + "%");
        control->setTitle (accessibleTitle);
        control->setTooltip (tooltip);
        // Added without being made visible, so the control stays hidden until something shows it.
        addChildComponent (*control);
        deviationAttachments[slot] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            engine.parameters, parameterId, *control);
        // Has to follow the attachment, which gives the slider its parameter's range; before that,
        // minimum and maximum would still be the slider's defaults.
        control->setMouseDragSensitivity (deviationDragSensitivity (control->getMinimum(), control->getMaximum()));

        if (bubbles != nullptr)
        {
            juce::Component::SafePointer<MacroTarget> safeControl (control.get());
            bubbles->registerValue (*control, [safeControl, name]
            {
                return generatorDeviationValueLines (name, safeControl.getComponent());
            });
        }

        deviationControls[slot] = std::move (control);
    }
}
