#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SelkorEngine;

/** The assign handle under a macro knob: dragged onto a MacroTarget it makes the macro drive that
    control. The drag runs on the editor's container, which draws the macro wire meanwhile; the
    handle is also what writes a macro's target (a drop, or "Clear target"). Message thread. */
class MacroDrag : public juce::DrawableButton,
                  public juce::DragAndDropContainer
{
public:
    MacroDrag();
    ~MacroDrag() override;

    void attach (juce::DragAndDropContainer* container, int macroNumber, SelkorEngine* engine);

    /** The icon's and the wire's colour. */
    void setColour (juce::Colour newColour);
    juce::Colour getColour() const noexcept { return colour; }
    int getMacroNumber() const noexcept { return macroNumber; }

    /** Stores the target and label on the macro's record as one undo step "macro-assign-target"
        (none inside a knob gesture), and in the user settings when they exist; then the editor
        refreshes its panels. Nothing without an engine or a record. */
    void assignTarget (juce::String targetId, juce::String label);

    /** The 40 x 40 picture a drag shows: the target icon in amber, whatever the handle's colour. */
    static juce::Image dragImage();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    void rebuildImage();

    juce::DragAndDropContainer* dragContainer = nullptr;
    SelkorEngine* engine = nullptr;
    int macroNumber = 0;
    juce::Colour colour { 0xFFFFB000 };
};
