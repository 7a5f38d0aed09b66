#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace selkor::test
{
    /** Answers the modal component on top (an alert window, an in-editor dialog) as a user would,
        then runs the message loop until its asynchronous callbacks have run. Every answer returns
        false when there is no modal component, when the answer does not apply, or when the
        callbacks did not run within the time-out. Never runs a modal loop. Message thread. */
    namespace modal
    {
        /** The topmost modal component, or null. */
        juce::Component* top();

        /** The topmost modal component when it is an alert window, or null. */
        juce::AlertWindow* topAlertWindow();

        /** The texts of the window's buttons, in the order they were added. */
        juce::StringArray buttonTexts (const juce::AlertWindow& window);

        /** Selects the item with that id in the window's combo box of that name, notifying its
            listeners as a user's choice does; false when there is no such box or item. */
        bool selectComboBoxItem (juce::AlertWindow& window, const juce::String& boxName, int itemId);

        /** Ends the top modal state with the result. */
        bool answer (int result, int timeoutMs = 5000);

        /** Presses the top alert window's button with that text; false when it is absent or
            disabled. */
        bool pressButton (const juce::String& buttonText, int timeoutMs = 5000);

        /** Sends the key to the top modal component; false when it does not close it. */
        bool sendKey (const juce::KeyPress& key, int timeoutMs = 5000);

        /** Sends Escape to the top modal component. */
        bool sendEscape (int timeoutMs = 5000);

        /** Types the key into a component as the window system delivers it to the one with the
            keyboard focus: to that component, then to each parent in turn until one takes it.
            Then runs the message loop until what the key posted has run (a text field's Return
            and Escape, a button's click) and, when the key closed the modal component that was
            on top, until its callbacks have run. True when a component took the key. */
        bool typeKey (juce::Component& focused, const juce::KeyPress& key, int timeoutMs = 5000);
    }
}
