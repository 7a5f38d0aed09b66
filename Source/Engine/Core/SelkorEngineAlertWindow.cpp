#include "Engine/Core/SelkorEngineAlertWindow.h"

namespace
{
    const juce::Colour windowBackground { 0xff000000 };
    const juce::Colour windowText { 0xffd3d3d3 };
    const juce::Colour windowOutline { 0xff808080 };
    const juce::Colour buttonFace { 0x00ffffff };
    const juce::Colour buttonText { 0xffffb000 };

    juce::TextButton* findButton (juce::AlertWindow& window, const juce::String& name)
    {
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                if (button->getName() == name)
                    return button;

        return nullptr;
    }

    void addStyled (juce::AlertWindow& window, const juce::String& name, int resultValue, const juce::KeyPress& shortcut)
    {
        window.addButton (name, resultValue, shortcut);
        selkor::styleAlertButton (window, name);
    }
}

SelkorEngine::AlertWindow::AlertWindow (const juce::String& title, const juce::String& message,
                                        juce::MessageBoxIconType iconType, juce::Component* hostComponent)
    : juce::AlertWindow (title, message, iconType, hostComponent),
      host (hostComponent)
{
    if (host != nullptr)
    {
        // The dialog lives inside the editor; without a peer of its own it has no shadow either.
        removeFromDesktop();
        host->addAndMakeVisible (this);
        setDropShadowEnabled (false);

        // The framework laid it out before it had a parent, centred on the host's place on the
        // screen; as a child that place is read in the host's own coordinates, which put the
        // dialog off to the lower right by as much as the window is from the screen's corner,
        // its buttons cut off. A shown window keeps its centre as it grows, so once is enough.
        centreAroundComponent (host, getWidth(), getHeight());
    }

    setOpaque (false);
    setTitle ("Alert Dialog:");
    setDescription ("Alert Dialog:");
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setColour (backgroundColourId, windowBackground);
    setColour (textColourId, windowText);
    setColour (outlineColourId, windowOutline);
}

SelkorEngine::AlertWindow::~AlertWindow()
{
    // The framework's list of custom components must not keep a pointer to the spacer.
    if (spacer != nullptr)
        for (int i = getNumCustomComponents(); --i >= 0;)
            if (getCustomComponent (i) == spacer.get())
                removeCustomComponent (i);
}

void SelkorEngine::AlertWindow::addSpacer (int heightPixels)
{
    auto replacement = std::make_unique<Spacer>();
    replacement->setSize (1, heightPixels);

    if (spacer != nullptr)
        for (int i = getNumCustomComponents(); --i >= 0;)
            if (getCustomComponent (i) == spacer.get())
                removeCustomComponent (i);

    spacer = std::move (replacement);
    addCustomComponent (spacer.get());
}

void SelkorEngine::AlertWindow::addOkButton()
{
    addStyled (*this, "OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
}

void SelkorEngine::AlertWindow::addStyledButton (const juce::String& name, int resultValue, const juce::KeyPress& shortcut)
{
    addStyled (*this, name, resultValue, shortcut);
}

namespace selkor
{
void addOkCancelButtons (juce::AlertWindow& window)
{
    addStyled (window, "OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    addStyled (window, "Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
}

void styleAlertButton (juce::AlertWindow& window, const juce::String& buttonName)
{
    if (auto* button = findButton (window, buttonName))
    {
        button->setColour (juce::TextButton::buttonColourId, buttonFace);
        button->setColour (juce::TextButton::textColourOffId, buttonText);
        button->setColour (juce::TextButton::textColourOnId, buttonText);
    }
}
}
