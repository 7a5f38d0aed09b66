#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class SelkorEngine;

/** The macro records on the engine's parameter nodes ("MACRO:1" .. "MACRO:16": "value", "target",
    "label", "min", "max") and what a macro puts out. Message thread. */
namespace MacroRecords
{
    constexpr int numMacros = 16;

    /** What a macro puts out at knob value v: min + (max - min) (v' + 1) / 2, v' being v rounded
        to a multiple of 0.00001. */
    double output (double value, double minimum, double maximum) noexcept;

    /** The parameter node of macro n (1..16); invalid when there is none. */
    juce::ValueTree node (SelkorEngine& engine, int macroNumber);

    /** The engine's default target of macro n: its threshold id, or empty from macro 9 on. */
    juce::String defaultTarget (const SelkorEngine& engine, int macroNumber);

    /** The stored "target" of a record, the default target when it has none. */
    juce::String targetOf (const SelkorEngine& engine, const juce::ValueTree& record, int macroNumber);

    /** The averaged output of every macro whose record targets the key exactly; nothing when none
        does. Missing records are skipped. */
    std::optional<double> averagedOutputFor (SelkorEngine& engine, const juce::String& targetKey);
}

/** A slider that one of the 16 macro knobs can drive: it shows, in its text box, how far the
    macros push its value, and it takes a macro assign handle dropped on it. The owner sets the
    component name (the target id a drop stores) and title (the label a drop stores), and attaches
    it to its parameter. Message thread. */
class MacroTarget : public juce::Slider,
                    public juce::DragAndDropTarget
{
public:
    /** `textBoxPosition` is the text box the slider starts with; a panel that sets many sliders
        up passes NoTextBox and gives each its box once it is set up, since every change of style,
        colour or look-and-feel rebuilds the box. */
    MacroTarget (SelkorEngine& engine, juce::String group, juce::String setting,
                 juce::Slider::TextEntryBoxPosition textBoxPosition = juce::Slider::TextBoxLeft);
    ~MacroTarget() override;

    /** Free for an owner to keep the value it last saw; this class never reads it. */
    double lastValue = -1.0;

    /** True while a macro assign handle hovers over the slider. */
    bool dragHover = false;

    /** (group + ":" + setting) in upper case: the macro target id this control stands for. */
    juce::String targetKey() const;

    /** The macro group this control belongs to; owners whose control follows a changing item
        (a rhythm voice) move it. */
    const juce::String& getGroup() const noexcept { return group; }
    void setGroup (const juce::String& newGroup) { group = newGroup; }
    const juce::String& getSetting() const noexcept { return setting; }

    /** The signed strength of the macros on this control: the averaged output, negative when they
        move the value down; nothing when no macro targets it. */
    std::optional<double> influence();

    /** Where the influence bar goes: the text box (or the whole bar of a bar style); empty when
        there is no text box. */
    juce::Rectangle<int> influenceArea() const;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    void paintInfluence (juce::Graphics&, double amount, juce::Rectangle<int> area) const;

    SelkorEngine& engine;
    juce::String group;
    juce::String setting;
};
