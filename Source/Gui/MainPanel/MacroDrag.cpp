/*
 * Provides a macro's drag handle: a tinted icon button that starts a drag and stores the target it
 * is given. attach has to come first, because presses do nothing without an editor as container
 * and assignTarget does nothing without an engine. A press fills the editor's shared wire state
 * and starts the JUCE drag, and later mouse moves update the wire's end. assignTarget writes the
 * choice to the macro's state record and the user settings, then refreshes the editor.
 */
#include "Gui/MainPanel/MacroDrag.h"

#include "Engine/Parameters/ParameterDeclaration.h"
#include "SelkorEditor.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Style/Icons.h"

#include <cmath>

namespace ids = selkor::ids;

namespace
{
    const juce::Colour macroDragAmber { 0xFFFFB000 };
    constexpr const char* macroDragIcon = "menu-target";
}

MacroDrag::MacroDrag() : juce::DrawableButton ("MacroDrag", juce::DrawableButton::ImageFitted)
{
    getProperties().set (selkor::componentProperties::selkorContextRoute, 1);
    rebuildImage();
}

MacroDrag::~MacroDrag() = default;

void MacroDrag::attach (juce::DragAndDropContainer* container, int number, SelkorEngine* engineToUse)
{
    dragContainer = container;
    macroNumber = number;
    engine = engineToUse;
}

void MacroDrag::setColour (juce::Colour newColour)
{
    colour = newColour;
    rebuildImage();
}

// The colour is baked into the image, so each colour change has to rebuild it.
void MacroDrag::rebuildImage()
{
    const auto icon = selkor::tintedIcon (macroDragIcon, colour);
    setImages (icon.get());
}

void MacroDrag::assignTarget (juce::String targetId, juce::String label)
{
    if (engine == nullptr)
        return;

    auto record = engine->parameters.state.getChildWithProperty (ids::id, macroParameterId (macroNumber));

    // Checked before beginAction, so a macro without a record opens no undo action.
    if (! record.isValid())
        return;

    // Inside a knob gesture this joins the gesture's transaction.
    engine->undoManager.beginAction ("macro-assign-target", "Macro " + juce::String (macroNumber) + " -> " + label);
    record.setProperty (ids::target, targetId, &engine->undoManager);
    record.setProperty (ids::label, label, &engine->undoManager);

    // The settings are written directly, outside the undo action, and skipped when there is no
    // settings file.
    if (auto* file = engine->getApplicationProperties().getUserSettings())
    {
        file->setValue (macroSettingsKey (macroNumber, "/target"), targetId);
        file->setValue (macroSettingsKey (macroNumber, "/label"), label);
    }

    if (auto* editor = dynamic_cast<SelkorEditor*> (dragContainer))
        editor->refreshPanels();
}

juce::Image MacroDrag::dragImage()
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    juce::Graphics g (image);

    if (const auto icon = selkor::tintedIcon (macroDragIcon, macroDragAmber))
        icon->drawWithin (g, { 0.0f, 0.0f, 40.0f, 40.0f }, juce::RectanglePlacement::centred, 1.0f);

    return image;
}

void MacroDrag::mouseDown (const juce::MouseEvent& event)
{
    auto* editor = dynamic_cast<SelkorEditor*> (dragContainer);

    if (editor == nullptr)
        return;

    auto& wire = editor->macroWire();
    wire.start = editor->getLocalPoint (this, event.position);
    // The vector from the press to the button's centre: pressing a 30 x 30 button at (10, 20)
    // gives (5, -5).
    wire.startOffset = { (float) getWidth() / 2.0f - event.position.x, (float) getHeight() / 2.0f - event.position.y };
    wire.end = wire.start;
    wire.endAlpha = 0.4f;
    wire.colour = colour;
    wire.targetId = {};
    wire.active = true;

    // The description "macro" is what drop targets receive; false keeps the drag inside the
    // application's own windows.
    dragContainer->startDragging ("macro", this, juce::ScaledImage (dragImage(), 1.0f), false);
}

void MacroDrag::mouseDrag (const juce::MouseEvent& event)
{
    auto* editor = dynamic_cast<SelkorEditor*> (dragContainer);

    if (editor == nullptr || ! editor->macroWire().active)
        return;

    auto& wire = editor->macroWire();
    const auto moved = event.getOffsetFromDragStart();
    // Measured from the press each time, so skipped events leave no error: a start of (100, 50)
    // moved by (12, -3) ends at (112, 47).
    wire.end = wire.start + juce::Point<float> ((float) moved.x, (float) moved.y);
}
