#pragma once

#include "Gui/MainPanel/MacroTarget.h"
#include "Gui/Overlays/TutorialOverlay.h"
#include "Style/PointerThumbLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class SelkorEngine;

namespace Gui
{
    /** The narrow strip beside the automation lanes view that sets the shown automation lane's
        lowest value, baseline and highest value on one three-pointer slider. Pulling the outer
        pointers together narrows the window the lane's values are sent in; moving the baseline
        moves every set step value of the lane by the same amount in the lane's own 0-100 scale.

        One slider per automation lane (11..42), each a macro target named after its baseline
        parameter; only the shown lane's slider is visible. The hidden ones keep their baseline
        attachments, so their middle pointers follow the parameters. A 10 Hz timer brings the
        shown slider back to the stored range and baseline while no pointer is dragged (undo,
        presets, variants). Message thread. */
    class AutomationRangeStrip : public juce::Component,
                                 private juce::Timer
    {
    public:
        explicit AutomationRangeStrip (SelkorEngine& owner);
        ~AutomationRangeStrip() override;

        /** Shows the slider of shownLane (11..42) unless hideAll; every other slider is hidden. A
            slider about to appear is first brought up to its lane's range and baseline. */
        void refresh (bool hideAll, int shownLane);

        /** Sets the slider to the lane's range and baseline (each limited, the range ordered, the
            baseline inside it), without notification, when any of the three differs. Nothing
            without the lane's records. */
        void refreshLaneSlider (int lane, MacroTarget& slider);

        /** One step on the shown lane's slider while it is visible; none otherwise. */
        std::vector<TutorialOverlay::Step> tutorialSteps();

        void resized() override;

        /** What a change of the lane's slider writes: the range, the baseline parameter and the
            shift of the lane's step values; only while the mouse button is held on the slider and
            no undo or redo runs. Remembers the middle value in every case. */
        void sliderValueChanged (int lane, MacroTarget& slider);

        /** Keeps the shown slider current while no pointer is dragged, and its tooltip and hold line. */
        void timerCallback() override;

        /** The slider of automation lane 11..42; null for any other lane. */
        MacroTarget* sliderFor (int lane) const noexcept;

        /** The baseline parameter attachment of automation lane 11..42; null for any other lane
            and for a lane whose baseline parameter the engine lacks. */
        juce::ParameterAttachment* attachmentFor (int lane) const noexcept;

        /** The pointer being dragged: -1 none, 0 the baseline, 1 the lowest, 2 the highest value. */
        int draggedThumb() const noexcept { return thumbDragged; }

        /** True from the start of an outer pointer's drag until the message posted at its end ran. */
        bool isRangeGestureOpen() const noexcept { return rangeGesture; }

    protected:
        using ParameterLookup = std::function<juce::RangedAudioParameter* (const juce::String& parameterId)>;

        /** Takes the baseline parameters from findParameter instead of the engine's parameter set. */
        AutomationRangeStrip (SelkorEngine& owner, const ParameterLookup& findParameter);

        /** Whether the mouse button is down on the slider itself (its children not counted): only
            then does a value change come from the user's hand. */
        virtual bool isMouseButtonDownOn (const juce::Slider& slider) const;

    private:
        void addLaneSlider (int lane, const ParameterLookup& findParameter);
        void dragStarted (int lane, MacroTarget& slider);
        void dragEnded (int lane, MacroTarget& slider);
        void writeSliderValues (int lane, MacroTarget& slider);
        void shiftStepValues (int lane, double baselineMove);

        SelkorEngine& engine;
        std::unique_ptr<selkor::PointerThumbLookAndFeel> pointerLook;
        std::vector<std::unique_ptr<MacroTarget>> sliders;                       // slider k: lane 11 + k
        std::vector<std::unique_ptr<juce::ParameterAttachment>> attachments;     // null: no such parameter
        bool updating = false;      // set while the strip sets slider values itself
        int thumbDragged = -1;
        bool rangeGesture = false;
        juce::Range<int> handledWindow;     // the dragged slider's outer values the handler last saw

        JUCE_DECLARE_NON_COPYABLE (AutomationRangeStrip)
    };
}
