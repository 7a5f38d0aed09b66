#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** What a control tells the help and menu layers about itself, kept in its component
    properties (removed when there is nothing to store), and two small helpers the toolbar
    items share. Message thread only. */
namespace selkor
{
    namespace detail
    {
        /** The function that opens a component's context menu, in a form a property can hold. */
        struct ContextOpenerHolder : juce::ReferenceCountedObject
        {
            explicit ContextOpenerHolder (std::function<void()> openerToHold) : opener (std::move (openerToHold)) {}

            std::function<void()> opener;
        };

        /** The function that adds a component's own rows to the context menu the editor composes
            for it, in a form a property can hold. */
        struct ContextItemsHolder : juce::ReferenceCountedObject
        {
            explicit ContextItemsHolder (std::function<void (juce::PopupMenu&)> adderToHold) : addItems (std::move (adderToHold)) {}

            std::function<void (juce::PopupMenu&)> addItems;
        };
    }

    /** Stores the adder in "selkorContextItems", or removes the property for an empty one. */
    void setContextItems (juce::Component& component, std::function<void (juce::PopupMenu&)> adder);

    /** The adder stored by setContextItems; empty when there is none. */
    std::function<void (juce::PopupMenu&)> contextItemsOf (const juce::Component& component);

    /** Stores the opener in "selkorContextOpener", or removes the property for an empty one. */
    void setContextOpener (juce::Component& component, std::function<void()> opener);

    /** The opener stored by setContextOpener; empty when there is none. */
    std::function<void()> contextOpenerOf (const juce::Component& component);

    /** "selkorHolds": the non-empty lines joined with line feeds; "selkorHoldsSeverity": one digit
        per such line, its severity clamped to 0..9 (0 when missing), only when some digit is not
        0. A property is written only when its value changes. */
    void setHolds (juce::Component& component, const juce::StringArray& lines, const juce::Array<int>& severities);

    /** "selkorLongForm": the long form of a short label, written when it is not empty and
        differs from the stored one; an empty text removes it. */
    void setLongForm (juce::Component& component, const juce::String& longForm);

    /** "selkorGestures": the gesture lines joined with line feeds ("alt-click: only the current
        rhythm voice"); removed for an empty list. Written only when the value changes. */
    void setGestures (juce::Component& component, const juce::StringArray& lines);

    /** Replaces the image a toolbar button shows by a copy of the drawable (none for null), placed
        over the item's content area when that is not empty. Only an image placed here is ever
        removed: children the button owns itself stay. */
    void setButtonImage (juce::ToolbarItemComponent& button, const juce::Drawable* drawable);

    /** Fits the image placed by setButtonImage, centred, into the button's content area again;
        nothing without such an image or while the area is empty. For buttons that are laid out
        anew. */
    void fitButtonImage (juce::ToolbarItemComponent& button);

    /** Whether any modal component is active. */
    bool isModalDialogOpen();
}
