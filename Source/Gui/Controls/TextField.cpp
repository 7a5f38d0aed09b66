/*
 * A text editor that caps the length of entered text and replaces the framework's right-click menu
 * with one shown through selkor::menu. A right press builds the menu and shows it without waiting;
 * the chosen id comes back later through performPopupMenuAction. Inserted text passes through the
 * paste guard, which the editor borrows from the field.
 */
#include "Gui/Controls/TextField.h"

#include "Gui/Controls/SelkorMenu.h"
#include "Gui/Controls/TextFitting.h"

namespace Gui
{
namespace
{
    constexpr int textFieldMultiLineMinimumLength = 16384;
}

TextField::TextField (const juce::String& componentName, juce::juce_wchar passwordCharacter)
    : juce::TextEditor (componentName, passwordCharacter)
{
    setPopupMenuEnabled (false);
    setInputFilter (&pasteGuard, false);
}

TextField::~TextField()
{
    // Detaches the guard while it still exists: members are destroyed before the base editor,
    // which would otherwise keep a dangling pointer.
    setInputFilter (nullptr, false);
}

juce::String TextField::PasteGuard::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    const auto multiLine = editor.isMultiLine();
    const auto text = multiLine ? newInput : newInput.replaceCharacter ('\t', ' ');
    const auto limit = multiLine ? juce::jmax (maximumLength, textFieldMultiLineMinimumLength) : maximumLength;
    // Selected characters count as free because the input replaces them: with a limit of 100, 98
    // characters present and 5 selected, 7 fit. A negative result lets nothing in.
    const auto room = limit + editor.getHighlightedRegion().getLength() - editor.getTotalNumChars();
    return text.substring (0, juce::jmax (0, room));
}

void TextField::mouseDown (const juce::MouseEvent& event)
{
    // The menu opens where the click was, without the framework first moving the caret there.
    if (event.mods.isRightButtonDown())
    {
        showContextMenu (event.getScreenPosition());
        return;
    }

    juce::TextEditor::mouseDown (event);
}

void TextField::mouseDrag (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        juce::TextEditor::mouseDrag (event);
}

void TextField::mouseUp (const juce::MouseEvent& event)
{
    // The base class never saw the right press, so it must not get the matching release either.
    if (! event.mods.isRightButtonDown())
        juce::TextEditor::mouseUp (event);
}

void TextField::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent*)
{
    selkor::menu::addTextEditorItems (menu, *this);

    if (extraMenuItems != nullptr)
    {
        menu.addSeparator();
        extraMenuItems (menu);
    }
}

void TextField::performPopupMenuAction (int itemId)
{
    // The standard rows are tried first, so an extra row using an id from 9100 to 9104 would never
    // reach customMenuAction.
    if (selkor::menu::performTextEditorItem (*this, itemId))
        return;

    if (customMenuAction != nullptr && customMenuAction (itemId))
        return;

    juce::TextEditor::performPopupMenuAction (itemId);
}

void TextField::showContextMenu (juce::Point<int> screenPoint)
{
    juce::PopupMenu menu;
    addPopupMenuItems (menu, nullptr);

    // The answer arrives after this function has returned, when the field may already be deleted,
    // hence the SafePointer; 0 means the menu was dismissed.
    selkor::menu::show (menu, selkor::menuOptionsAt (screenPoint), selkor::menu::Trigger::contextClick,
                        [field = juce::Component::SafePointer<TextField> (this)] (int result)
                        {
                            if (field != nullptr && result != 0)
                                field->performPopupMenuAction (result);
                        });
}
}
