#include "Gui/Lanes/AutomationRangeStrip.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "Selkor.h"
#include "SelkorEngine.h"
#include "Sequencer/AutomationLaneBlock.h"
#include "Service/Patterns/LaneDefinitions.h"
#include "Service/Patterns/LaneSubtrees.h"

#include <cmath>

namespace
{
    constexpr int rangeStripLaneCount = lastAutomationLane - firstAutomationLane + 1;
    constexpr int rangeStripMaxSteps = 128;   // the steps a lane record holds

    // Positions of "rangeMin" and "rangeMax" in the lane record's numbers (its binding order).
    constexpr size_t rangeStripMinNumber = 16;
    constexpr size_t rangeStripMaxNumber = 17;

    juce::String rangeStripTooltip (const juce::String& displayName)
    {
        return displayName + " baseline and range\nMiddle pointer: the baseline, the value this lane rests at. "
                             "Outer pointers: the lowest and highest values it sends.";
    }

    /** The lane's stored window, each end limited to 0..100 and the two ordered. */
    juce::Range<int> rangeStripWindow (const AutomationLaneRecord& record)
    {
        const auto a = juce::jlimit (0, 100, loadCached (record.numbers[rangeStripMinNumber]));
        const auto b = juce::jlimit (0, 100, loadCached (record.numbers[rangeStripMaxNumber]));
        return { std::min (a, b), std::max (a, b) };
    }

    bool rangeStripIsOuterThumb (int thumb) noexcept { return thumb == 1 || thumb == 2; }

    juce::Range<int> rangeStripWindowOf (const juce::Slider& slider)
    {
        return { juce::roundToInt (slider.getMinValue()), juce::roundToInt (slider.getMaxValue()) };
    }
}

namespace Gui
{
    AutomationRangeStrip::AutomationRangeStrip (SelkorEngine& owner)
        : AutomationRangeStrip (owner, [&owner] (const juce::String& id) { return owner.parameters.getParameter (id); })
    {
    }

    AutomationRangeStrip::AutomationRangeStrip (SelkorEngine& owner, const ParameterLookup& findParameter)
        : engine (owner)
    {
        // Clicks go to the sliders; the strip's own area beside them passes them on.
        setInterceptsMouseClicks (false, true);
        pointerLook = std::make_unique<selkor::PointerThumbLookAndFeel>();

        for (int lane = firstAutomationLane; lane <= lastAutomationLane; ++lane)
            addLaneSlider (lane, findParameter);

        startTimer (100);
    }

    AutomationRangeStrip::~AutomationRangeStrip()
    {
        stopTimer();
        attachments.clear();

        for (auto& slider : sliders)
            slider->setLookAndFeel (nullptr);

        sliders.clear();
        pointerLook.reset();
    }

    void AutomationRangeStrip::addLaneSlider (int lane, const ParameterLookup& findParameter)
    {
        const auto n = juce::String (lane - firstAutomationLane + 1);
        const auto displayName = engine.laneDisplayName (lane);
        const juce::String parameterId (engine.lanes.parameterId (lane, LaneDefinitions::baseline));

        auto& slider = *sliders.emplace_back (std::make_unique<MacroTarget> (engine, "automat" + n, "baseline", juce::Slider::NoTextBox));
        // The text box goes first: every change of style, colour or look-and-feel rebuilds it.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 60, 20);
        slider.setLookAndFeel (pointerLook.get());

        // The name and title are what a macro dropped on the slider stores as its target.
        slider.setName (parameterId);
        slider.setTitle (displayName + " baseline and range");
        slider.setTooltip (rangeStripTooltip (displayName));

        slider.setSliderStyle (juce::Slider::ThreeValueVertical);
        slider.setRange (0.0, 100.0, 1.0);
        slider.setColour (juce::Slider::thumbColourId, selkor::palette::accent.darker (0.4f));
        slider.setMinValue (0.0, juce::dontSendNotification);
        slider.setMaxValue (100.0, juce::dontSendNotification);

        slider.onDragStart = [this, lane, &slider] { dragStarted (lane, slider); };
        slider.onDragEnd = [this, lane, &slider] { dragEnded (lane, slider); };
        slider.onValueChange = [this, lane, &slider] { sliderValueChanged (lane, slider); };

        auto* parameter = findParameter ? findParameter (parameterId) : nullptr;
        auto& attachment = attachments.emplace_back();

        if (parameter != nullptr)
        {
            attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this, &slider] (float value)
            {
                const juce::ScopedValueSetter<bool> ownWrite (updating, true);
                slider.setValue (value, juce::sendNotificationSync);
            }, &engine.undoManager);

            attachment->sendInitialUpdate();
        }

        slider.lastValue = slider.getValue();
        addChildComponent (slider);
    }

    //==============================================================================
    void AutomationRangeStrip::refresh (bool hideAll, int shownLane)
    {
        for (int k = 0; k < rangeStripLaneCount; ++k)
        {
            auto& slider = *sliders[(size_t) k];
            const auto lane = firstAutomationLane + k;
            const auto shown = ! hideAll && shownLane == lane;

            if (shown && ! slider.isVisible())
                refreshLaneSlider (lane, slider);

            slider.setVisible (shown);
        }
    }

    void AutomationRangeStrip::refreshLaneSlider (int lane, MacroTarget& slider)
    {
        const auto* record = engine.getAutomationLane (lane);
        const auto* settings = engine.getLaneSettings (lane);

        if (record == nullptr || settings == nullptr)
            return;

        const auto window = rangeStripWindow (*record);
        const auto baseline = juce::jlimit (window.getStart(), window.getEnd(),
                                            loadCached (settings->values[LaneSettingsRecord::baselineSetting]));

        if (juce::roundToInt (slider.getMinValue()) == window.getStart() && juce::roundToInt (slider.getMaxValue()) == window.getEnd()
            && juce::roundToInt (slider.getValue()) == baseline)
            return;

        {
            // The slider keeps its middle value between its outer ones and each outer one on its
            // side of the middle, so the outer ones open first and close in on the new middle.
            const juce::ScopedValueSetter<bool> ownWrite (updating, true);
            slider.setMinValue (0.0, juce::dontSendNotification);
            slider.setMaxValue (100.0, juce::dontSendNotification);
            slider.setValue (baseline, juce::dontSendNotification);
            slider.setMinValue (window.getStart(), juce::dontSendNotification);
            slider.setMaxValue (window.getEnd(), juce::dontSendNotification);
        }

        slider.lastValue = slider.getValue();
        slider.repaint();
    }

    std::vector<TutorialOverlay::Step> AutomationRangeStrip::tutorialSteps()
    {
        auto* slider = sliderFor (loadCached (engine.cachedValues().shownAutomationLane));

        if (slider == nullptr || ! slider->isVisible())
            return {};

        TutorialOverlay::Step step;
        step.target = slider;
        step.title = "Baseline and range";
        step.body = "The middle pointer is the baseline, the value this lane rests at. The two outer pointers set the "
                    "lowest and highest values it sends: pull them together and the same values play closer together, "
                    "without rolling the die again. The baseline always stays between them.";
        return { step };
    }

    void AutomationRangeStrip::resized()
    {
        const juce::Rectangle<int> area (4, 8, std::max (getWidth() - 8, 0), std::max (getHeight() - 16, 0));

        for (auto& slider : sliders)
            slider->setBounds (area);
    }

    MacroTarget* AutomationRangeStrip::sliderFor (int lane) const noexcept
    {
        if (lane < firstAutomationLane || lane > lastAutomationLane)
            return nullptr;

        return sliders[(size_t) (lane - firstAutomationLane)].get();
    }

    juce::ParameterAttachment* AutomationRangeStrip::attachmentFor (int lane) const noexcept
    {
        if (lane < firstAutomationLane || lane > lastAutomationLane)
            return nullptr;

        return attachments[(size_t) (lane - firstAutomationLane)].get();
    }

    bool AutomationRangeStrip::isMouseButtonDownOn (const juce::Slider& slider) const
    {
        return slider.isMouseButtonDown (false);
    }

    //==============================================================================
    void AutomationRangeStrip::timerCallback()
    {
        if (! isShowing())
            return;

        const auto lane = loadCached (engine.cachedValues().shownAutomationLane);
        auto* slider = sliderFor (lane);

        if (slider == nullptr || ! slider->isVisible())
            return;

        if (thumbDragged < 0)
            refreshLaneSlider (lane, *slider);

        if (const auto tooltip = rangeStripTooltip (engine.laneDisplayName (lane)); slider->getTooltip() != tooltip)
            slider->setTooltip (tooltip);

        selkor::setHolds (*slider,
                          { "baseline " + juce::String (juce::roundToInt (slider->getValue())) + "%, lowest "
                            + juce::String (juce::roundToInt (slider->getMinValue())) + "%, highest "
                            + juce::String (juce::roundToInt (slider->getMaxValue())) + "%" },
                          {});
    }

    void AutomationRangeStrip::dragStarted (int lane, MacroTarget& slider)
    {
        thumbDragged = slider.getThumbBeingDragged();

        if (rangeStripIsOuterThumb (thumbDragged))
        {
            // Every range write of the drag joins this one action (none opens inside a knob gesture).
            engine.undoManager.beginAction ("automation-range", {});
            rangeGesture = true;
            handledWindow = rangeStripWindowOf (slider);
        }
        else if (thumbDragged == 0)
        {
            if (auto* attachment = attachmentFor (lane))
                attachment->beginGesture();
        }
    }

    void AutomationRangeStrip::dragEnded (int lane, MacroTarget& slider)
    {
        if (rangeStripIsOuterThumb (thumbDragged))
        {
            // An outer pointer's changes reach onValueChange through a posted message, which may
            // come after the release, when the button no longer counts as down: a change still
            // on its way is written here, while the drag's action is still open.
            if (rangeStripWindowOf (slider) != handledWindow && ! engine.undoManager.isPerformingUndoRedo())
            {
                writeSliderValues (lane, slider);
                handledWindow = rangeStripWindowOf (slider);
                slider.lastValue = slider.getValue();
            }

            // Range writes until this message runs still belong to the drag's action.
            juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<AutomationRangeStrip> (this)]
            {
                if (safeThis != nullptr)
                    safeThis->rangeGesture = false;
            });
        }
        else if (thumbDragged == 0)
        {
            if (auto* attachment = attachmentFor (lane))
            {
                // The settings record follows the parameter's node, which the framework writes on
                // its own timer: written now, the next tick does not pull the pointer back, and
                // the write stays inside the gesture's transaction.
                engine.flushParameterValuesToState();
                attachment->endGesture();
            }
        }

        thumbDragged = -1;
    }

    void AutomationRangeStrip::sliderValueChanged (int lane, MacroTarget& slider)
    {
        if (lane < firstAutomationLane || lane > lastAutomationLane)
            return;

        if (! updating && isMouseButtonDownOn (slider) && ! engine.undoManager.isPerformingUndoRedo())
            writeSliderValues (lane, slider);

        slider.lastValue = slider.getValue();

        if (thumbDragged >= 0)
            handledWindow = rangeStripWindowOf (slider);
    }

    void AutomationRangeStrip::writeSliderValues (int lane, MacroTarget& slider)
    {
        const auto* record = engine.getAutomationLane (lane);
        const auto* settings = engine.getLaneSettings (lane);

        if (record == nullptr || settings == nullptr)
            return;

        const auto lastSeen = slider.lastValue;
        const auto low = juce::roundToInt (slider.getMinValue());
        const auto high = juce::roundToInt (slider.getMaxValue());

        // Compared with the stored values as they are, so a stored window outside 0..100 is rewritten.
        if (low != loadCached (record->numbers[rangeStripMinNumber])
            || high != loadCached (record->numbers[rangeStripMaxNumber]))
            engine.setAutomationRange (lane, low, high, ! rangeGesture);

        // Read after the range write: pulling the baseline into the window moves the middle pointer.
        const auto middle = slider.getValue();

        // Compared with the parameter itself: the settings record follows it only once the
        // framework has written the parameter's node, so within one drag it may lag behind.
        const auto* liveBaseline = engine.parameters.getRawParameterValue (slider.getName());
        const auto baseline = liveBaseline != nullptr ? juce::roundToInt (liveBaseline->load())
                                                      : loadCached (settings->values[LaneSettingsRecord::baselineSetting]);

        if (juce::roundToInt (middle) != baseline)
            if (auto* attachment = attachmentFor (lane))
            {
                if (thumbDragged == 0)
                    attachment->setValueAsPartOfGesture ((float) middle);
                else
                    attachment->setValueAsCompleteGesture ((float) middle);
            }

        if (lastSeen >= 0.0 && ! rangeStripIsOuterThumb (thumbDragged))
            shiftStepValues (lane, middle - lastSeen);
    }

    void AutomationRangeStrip::shiftStepValues (int lane, double baselineMove)
    {
        const auto* record = engine.getAutomationLane (lane);
        const auto window = rangeStripWindow (*record);
        const auto steps = std::min (engine.automationLanes.automationLaneLength (lane), rangeStripMaxSteps);

        if (std::abs (baselineMove) <= 1.0e-9 || window.isEmpty() || steps <= 0)
            return;

        // The baseline's move in the lane's own 0-100 step scale.
        const auto shift = (float) (baselineMove * 100.0 / (double) window.getLength());
        auto state = engine.parameters.state;
        const juce::String laneName (LaneDefinitions::names()[(size_t) lane]);
        const auto node = getAutomationLane (state, laneName);

        for (int step = steps - 1; step >= 0; --step)
            if (const auto value = automationLaneStepValue (node, step); value > unsetAutomationStepValue)
                engine.writeLaneStepValue (state, laneName, step, juce::jlimit (0.0f, 100.0f, value + shift),
                                           &engine.undoManager);
    }
}
