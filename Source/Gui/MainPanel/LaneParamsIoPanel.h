#pragma once

#include "Gui/Overlays/HoverBubbleManager.h"
#include "Gui/MainPanel/MacroTarget.h"
#include "Gui/Steps/PageLeds.h"
#include "Gui/Overlays/TutorialOverlay.h"
#include "Gui/Dock/VariantsPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class SelkorEngine;

namespace selkor
{
    class SliderLookAndFeel_V4;
}

/** The narrow column right of the step grid: per deviation lane row a threshold, pulses and
    rotation control level with the grid's row, the shown automation lane's three below, then
    the page LEDs and the pattern bank selector. Every control is a macro target. Message thread. */
class LaneParamsIoPanel : public juce::Component
{
public:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    /** Threshold, pulses and rotation of one lane. The attachments follow the sliders so they are
        destroyed first; rhythm lanes have none (they write through the engine command). */
    struct ControlTriplet
    {
        std::unique_ptr<MacroTarget> threshold, pulses, rotation;
        std::unique_ptr<SliderAttachment> thresholdAttachment, pulsesAttachment, rotationAttachment;

        std::array<MacroTarget*, 3> controls() const noexcept { return { threshold.get(), pulses.get(), rotation.get() }; }
    };

    static constexpr int numLanes = 43;
    static constexpr int numRhythmLanes = 4;
    static constexpr int numChordLanes = 6;

    /** "trigger", "accent", "ratchet", "humanize". */
    static const std::array<const char*, numRhythmLanes> rhythmLaneWords;
    /** "bright", "add7", "drop5", "invert", "octave", "retrig". */
    static const std::array<const char*, numChordLanes> chordLaneWords;

    LaneParamsIoPanel (SelkorEngine& engine, selkor::SliderLookAndFeel_V4& sliderLookAndFeel);
    ~LaneParamsIoPanel() override;

    /** The step grid's row pitch, cell offset and unit height; lays the column out again when
        one of them moved by more than 1e-9. */
    void setRowGeometry (double rowPitch, double rowOffset, double rowUnit);

    /** Points the rhythm controls at the current rhythm voice and reloads their values. */
    void refreshRhythmTargets();

    /** Threshold, pulses and rotation of the focused lane (0..10), the page LEDs and the
        pattern bank selector. */
    std::vector<Gui::TutorialOverlay::Step> tutorialSteps();

    Gui::VariantsPanel& variantsPanel() noexcept { return variants; }
    Gui::PageLeds& pageLedsRow() noexcept        { return pageLeds; }

    double getRowPitch() const noexcept { return rowPitch; }

    const ControlTriplet& laneTriplet (int lane) const      { return laneControls[(size_t) lane]; }
    const ControlTriplet& rhythmTriplet (int lane) const    { return rhythmControls[(size_t) lane]; }
    const ControlTriplet& chordTriplet (int lane) const     { return chordControls[(size_t) lane]; }

    /** The caption named "threshold", "pulses", "rotate", "variants" or "pages"; null otherwise. */
    juce::Label* caption (const juce::String& name);

    /** What the page LEDs' bubble says for a point on them; empty away from every LED. */
    Gui::HoverBubbleManager::Info pageLedBubble (juce::Point<int> point) const;

    void resized() override;
    void paint (juce::Graphics&) override {}
    void mouseDown (const juce::MouseEvent&) override {}
    void parentHierarchyChanged() override;

private:
    /** Whose step count a pulses or rotation control counts in. */
    enum class Seq { lanes, rhythm, chord };
    /** What its percentage resolves to: hits spread over the steps, or steps of rotation. */
    enum class Resolved { pulses, steps };

    int stepCountOf (Seq) const;
    /** "25 % = 4 of 16 pulses": the value, and what the macro-moved value comes to (pulses round
        up, so any share above 0 gives a hit; rotation rounds to the nearest step). */
    Gui::HoverBubbleManager::Info countBubble (const MacroTarget& control, Seq, Resolved) const;

    void setUpControl (MacroTarget& control, const juce::String& name, const juce::String& title);
    ControlTriplet makeAttachedTriplet (const juce::String& group, const juce::String& namePrefix, const juce::String& titleStem);
    ControlTriplet makeRhythmTriplet (const juce::String& word);
    void placeTriplet (juce::Rectangle<int> area, const std::array<juce::Component*, 3>& controls) const;
    void placeTriplet (juce::Rectangle<int> area, const ControlTriplet& triplet) const;
    void placeRows (juce::Rectangle<int>& area);
    void placeBottomBlock (juce::Rectangle<int> area);

    SelkorEngine& engine;
    selkor::SliderLookAndFeel_V4& sliderLookAndFeel;
    std::array<ControlTriplet, numLanes> laneControls;
    std::array<ControlTriplet, numRhythmLanes> rhythmControls;
    std::array<ControlTriplet, numChordLanes> chordControls;
    Gui::VariantsPanel variants;
    Gui::PageLeds pageLeds;
    juce::Label thresholdCaption, pulsesCaption, rotateCaption, variantsCaption, pagesCaption;
    double rowPitch = 0.0, rowOffset = 0.0, rowUnit = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LaneParamsIoPanel)
};
