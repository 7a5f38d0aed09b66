#pragma once

#include "Gui/MainPanel/MacroDrag.h"
#include "Gui/MainPanel/MacroSlider.h"
#include "Gui/Overlays/TutorialOverlay.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class SelkorEngine;

namespace selkor
{
    class LookAndFeel_V4;
}

/** How the macros aimed at a parameter move it right now, in words ("0.50, plus 40% of the way
    up = 0.70   (Macro 1)"); empty for an unknown id or when no macro targets it. A title
    replaces the naming of the macros. Message thread. */
juce::String describeMacroInfluence (SelkorEngine& engine, const juce::String& parameterId, const juce::String& title);

/** The strip of the 16 macro knobs: each with its label, assign handle and output range slider,
    a menu, hover help and tour steps. Labels, colours and ranges follow the macro records (or
    the user settings, when macros are global) on syncFromState; the knobs follow their
    parameters through attachments. Message thread. */
class MacroPanel : public juce::Component
{
public:
    static constexpr int numMacros = 16;

    MacroPanel (SelkorEngine& engine, selkor::LookAndFeel_V4& lookAndFeel);
    ~MacroPanel() override;

    /** (macro index 0..15, pressed, click count): a knob was pressed or moved, or a range stored. */
    std::function<void (int, bool, int)> onMacroTouched;

    /** The colour of lane 0..42; the editor passes the step panel's. */
    std::function<juce::Colour (int)> laneColour;

    /** Attaches every handle to the container that runs their drags (the editor). */
    void attachDragContainer (juce::DragAndDropContainer* container);

    /** Re-reads labels, colours and ranges; nothing without a user settings file. */
    void syncFromState();

    /** 0 with no macro shown, else min (width / shown, 100) + 54, less 32 while the step editor
        is hidden. */
    int preferredHeight (int width) const;

    void showMacroMenu (int macroIndex, juce::Point<int> screenPoint);
    void showMacroMenuAtKnob (int macroIndex);

    /** The lane's colour through laneColour; white without it. */
    juce::Colour laneColourFor (int lane) const;

    /** The record's "target" of macro index + 1; the default target when it has none or is missing. */
    juce::String macroTarget (int macroIndex) const;

    /** Three tour steps for the first macro whose knob is visible; none when no knob is. */
    std::vector<Gui::TutorialOverlay::Step> tutorialSteps (std::function<void()> onAction);

    struct ShownMacros
    {
        std::array<bool, numMacros> shown {};
        int count = 0;
    };
    ShownMacros shownMacros() const;

    /** True when the target names one of lanes 0..10 whose melodic deviation lane is hidden. */
    bool isMacroTargetHidden (const juce::String& target) const;

    /** Colours knob, label, range thumb and handle of the macro for its target. */
    void applyTargetLook (int macroIndex, const juce::String& target);

    /** The colour a target outside the lanes is drawn in; transparent for no particular one. */
    static juce::Colour colourForTargetId (const juce::String& target);

    /** Writes min and max of all 16 range sliders into the records and the user settings. */
    void storeRanges();

    struct KnobText
    {
        juce::String title, detail;
    };
    KnobText describeKnob (int macroIndex) const;
    juce::String knobHoverText (int macroIndex) const;

    /** A value -1..1 as a signed whole percentage: "+40%", "0%", "-100%". */
    static juce::String percentText (double value);

    MacroSlider& getKnob (int macroIndex)      { return knobs[(size_t) macroIndex]; }
    MacroDrag& getHandle (int macroIndex)      { return handles[(size_t) macroIndex]; }
    juce::Label& getLabel (int macroIndex)     { return labels[(size_t) macroIndex]; }
    MacroSlider& getRange (int macroIndex)     { return ranges[(size_t) macroIndex]; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void parentHierarchyChanged() override;

private:
    bool isStepEditorShown() const;
    int automationLaneOfPrefix (const juce::String& target) const;
    void setDerivedLabel (int macroIndex, const juce::String& target, const juce::String& label);
    void registerHoverHelp();

    SelkorEngine& engine;
    selkor::LookAndFeel_V4& lookAndFeel;
    std::array<MacroSlider, numMacros> knobs;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numMacros> attachments;
    std::array<MacroDrag, numMacros> handles;
    std::array<juce::Label, numMacros> labels;
    std::array<MacroSlider, numMacros> ranges;
};
