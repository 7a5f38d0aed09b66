#include "Support/ModalAnswers.h"
#include "Support/MessageLoop.h"

namespace
{
    /** After an answer: the component leaves its modal state (a button click is posted first),
        and the modal manager then runs the callbacks from a message queued after that, which the
        idle marker waits for. */
    bool waitForModalCallbacks (juce::Component::SafePointer<juce::Component> modal, int timeoutMs)
    {
        const auto left = selkor::test::runMessageLoopUntil ([modal]
        {
            return modal == nullptr || ! modal->isCurrentlyModal (false);
        }, timeoutMs);

        return left && selkor::test::runMessageLoopUntilIdle (timeoutMs);
    }

    juce::Button* buttonWithText (juce::AlertWindow& window, const juce::String& text)
    {
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
                return button;

        return nullptr;
    }
}

namespace selkor::test::modal
{
juce::Component* top()
{
    return juce::ModalComponentManager::getInstance()->getModalComponent (0);
}

juce::AlertWindow* topAlertWindow()
{
    return dynamic_cast<juce::AlertWindow*> (top());
}

juce::StringArray buttonTexts (const juce::AlertWindow& window)
{
    juce::StringArray texts;

    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            texts.add (button->getButtonText());

    return texts;
}

bool selectComboBoxItem (juce::AlertWindow& window, const juce::String& boxName, int itemId)
{
    auto* box = window.getComboBoxComponent (boxName);

    if (box == nullptr || box->indexOfItemId (itemId) < 0)
        return false;

    box->setSelectedId (itemId, juce::sendNotificationSync);
    return true;
}

bool answer (int result, int timeoutMs)
{
    juce::Component::SafePointer<juce::Component> modal (top());

    if (modal == nullptr)
        return false;

    modal->exitModalState (result);
    return waitForModalCallbacks (modal, timeoutMs);
}

bool pressButton (const juce::String& buttonText, int timeoutMs)
{
    auto* window = topAlertWindow();
    auto* button = window != nullptr ? buttonWithText (*window, buttonText) : nullptr;

    if (button == nullptr || ! button->isEnabled())
        return false;

    // As a shortcut key does: the click is posted to the button, which then ends the modal state.
    button->triggerClick();
    return waitForModalCallbacks (juce::Component::SafePointer<juce::Component> (window), timeoutMs);
}

bool sendKey (const juce::KeyPress& key, int timeoutMs)
{
    juce::Component::SafePointer<juce::Component> modal (top());

    if (modal == nullptr)
        return false;

    modal->keyPressed (key);
    return waitForModalCallbacks (modal, timeoutMs);
}

bool sendEscape (int timeoutMs)
{
    return sendKey (juce::KeyPress (juce::KeyPress::escapeKey), timeoutMs);
}

bool typeKey (juce::Component& focused, const juce::KeyPress& key, int timeoutMs)
{
    juce::Component::SafePointer<juce::Component> modal (top());
    auto taken = false;

    for (juce::Component::SafePointer<juce::Component> target (&focused); target != nullptr && ! taken;
         target = target != nullptr ? target->getParentComponent() : nullptr)
        taken = target->keyPressed (key);

    // What the key posted runs, and what that posts in turn (a field's Return clicks a button,
    // whose click ends the modal state); a modal component it closed then runs its callbacks.
    for (int round = 0; round < 4; ++round)
    {
        if (! selkor::test::runMessageLoopUntilIdle (timeoutMs))
            return false;

        if (modal != nullptr && ! modal->isCurrentlyModal (false))
            return waitForModalCallbacks (modal, timeoutMs) && taken;
    }

    return taken;
}
}
