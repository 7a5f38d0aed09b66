#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Gui
{
    /** The program's text input: a text editor whose context menu is the program's own (shown
        through selkor::menu::show, with icons), whose typed and pasted text is cut to a length
        limit, and whose one-line form turns pasted tabs into spaces. Message thread. */
    class TextField : public juce::TextEditor
    {
    public:
        explicit TextField (const juce::String& componentName = {}, juce::juce_wchar passwordCharacter = 0);
        ~TextField() override;

        /** Cuts new text to the room the limit leaves (selected characters are replaced, so they
            count as room) and, in a one-line editor, turns tabs into spaces. A multi-line editor
            takes at least 16384 characters whatever the maximum says. */
        class PasteGuard : public juce::TextEditor::InputFilter
        {
        public:
            juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

            int maximumLength = 256;
        };

        /** Adds the owner's rows after the standard ones (and a separator). */
        std::function<void (juce::PopupMenu& menu)> extraMenuItems;

        /** Handles a chosen row the standard rows did not; answering true keeps the framework's
            own handling of the id from running. */
        std::function<bool (int itemId)> customMenuAction;

        PasteGuard pasteGuard;

        void mouseDown (const juce::MouseEvent& event) override;
        void mouseDrag (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

        void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* event) override;
        void performPopupMenuAction (int itemId) override;

        /** Opens the field's context menu at the screen point, as a context click; a row chosen
            after the field is gone does nothing. Leaves the caret and selection alone. */
        void showContextMenu (juce::Point<int> screenPoint);

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextField)
    };
}
