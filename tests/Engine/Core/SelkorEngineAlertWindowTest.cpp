/*
 * Drives the program's alert window as a user would, through key presses, and inspects its
 * buttons, colours and placement. A helper makes a window modal, hands it a key and runs the
 * message loop until the modal result arrives, so these tests need a working message loop. Other
 * helpers find a button by name and compare it with the expected style. The last two tests cover
 * the optional host component, which turns the window from a desktop window into a child of the
 * host.
 */
#include "Engine/Core/SelkorEngineAlertWindow.h"
#include "Support/MessageLoop.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
    // Looks at direct children only and returns the first match, or null when no text button has
    // the name. The comparison is case-sensitive.
    juce::TextButton* buttonNamed (juce::Component& window, const juce::String& name)
    {
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getName() == name)
                return button;

        return nullptr;
    }

    /** The result the window's modal state ends with after the key, or none. */
    std::optional<int> resultOfKey (juce::AlertWindow& window, const juce::KeyPress& key)
    {
        std::optional<int> result;
        // The last argument keeps the modal manager from deleting the window on dismissal, which
        // matters because the callers create it on the stack.
        window.enterModalState (false, juce::ModalCallbackFunction::create ([&result] (int r) { result = r; }), false);
        // As the framework delivers a key press to the focused window.
        static_cast<juce::Component&> (window).keyPressed (key);
        // The modal callback is delivered through the message loop, not from within the key press,
        // so the result is still empty at this point.
        selkor::test::runMessageLoopUntil ([&result] { return result.has_value(); }, 2000);

        // A key that closed nothing leaves the window modal. It is ended here so that the caller
        // does not destroy a window that is still in its modal state.
        if (window.isCurrentlyModal())
            window.exitModalState (-1);

        return result;
    }

    void expectStyled (juce::TextButton& button)
    {
        // The values are alpha, red, green, blue: the button face has alpha 0 and is fully
        // transparent, while the text is the same opaque amber whether the button is on or off.
        EXPECT_EQ (button.findColour (juce::TextButton::buttonColourId).getARGB(), 0x00ffffffu);
        EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId).getARGB(), 0xffffb000u);
        EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId).getARGB(), 0xffffb000u);
    }
}

TEST (SelkorEngineAlertWindow, ASecondSpacerReplacesTheFirst)
{
    SelkorEngine::AlertWindow window ("Title", "Message", juce::MessageBoxIconType::NoIcon);

    window.addSpacer (10);
    window.addSpacer (24);

    // One custom component, not two, shows that the first spacer was taken out and not merely
    // hidden behind the second. The height is the latest one asked for.
    ASSERT_EQ (window.getNumCustomComponents(), 1);
    EXPECT_EQ (window.getCustomComponent (0), window.getSpacer());
    EXPECT_EQ (window.getSpacer()->getHeight(), 24);
    EXPECT_EQ (window.getSpacer()->getWidth(), 1);
}

TEST (SelkorEngineAlertWindow, OkAnswersReturnWithOneAndCancelEscapeWithZero)
{
    {
        // Each window gets its own scope, so one dialog is gone before the next becomes modal.
        SelkorEngine::AlertWindow window ("Title", "Message", juce::MessageBoxIconType::QuestionIcon);
        selkor::addOkCancelButtons (window);
        ASSERT_EQ (window.getNumButtons(), 2);

        EXPECT_EQ (resultOfKey (window, juce::KeyPress (juce::KeyPress::returnKey)), 1);
    }
    {
        SelkorEngine::AlertWindow window ("Title", "Message", juce::MessageBoxIconType::QuestionIcon);
        selkor::addOkCancelButtons (window);

        EXPECT_EQ (resultOfKey (window, juce::KeyPress (juce::KeyPress::escapeKey)), 0);
    }
    {
        SelkorEngine::AlertWindow window ("Title", "Message", juce::MessageBoxIconType::InfoIcon);
        window.addOkButton();

        EXPECT_EQ (resultOfKey (window, juce::KeyPress (juce::KeyPress::returnKey)), 1);
    }
}

TEST (SelkorEngineAlertWindow, UsesTheProgramsColours)
{
    SelkorEngine::AlertWindow window ("Title", "Message", juce::MessageBoxIconType::WarningIcon);
    window.addOkButton();
    window.addStyledButton ("Keep both", 2, juce::KeyPress ('k'));
    selkor::addOkCancelButtons (window);

    EXPECT_EQ (window.findColour (juce::AlertWindow::backgroundColourId).getARGB(), 0xff000000u);
    EXPECT_EQ (window.findColour (juce::AlertWindow::textColourId).getARGB(), 0xffd3d3d3u);
    EXPECT_EQ (window.findColour (juce::AlertWindow::outlineColourId).getARGB(), 0xff808080u);
    // The background colour has full alpha, yet the window must not declare itself opaque, since
    // an opaque component promises to paint its whole area.
    EXPECT_FALSE (window.isOpaque());
    // These are the component's accessibility texts. They stay fixed and are separate from the
    // "Title" and "Message" given to the constructor.
    EXPECT_EQ (window.getTitle(), "Alert Dialog:");
    EXPECT_EQ (window.getDescription(), "Alert Dialog:");
    EXPECT_TRUE (window.isKeyboardFocusContainer());

    for (auto* name : { "OK", "Keep both", "Cancel" })
    {
        SCOPED_TRACE (name);
        auto* button = buttonNamed (window, name);
        // Has to stop the test here, because the next line dereferences the pointer.
        ASSERT_NE (button, nullptr);
        expectStyled (*button);
    }

    EXPECT_TRUE (buttonNamed (window, "Keep both")->isRegisteredForShortcut (juce::KeyPress ('k')));
}

TEST (SelkorEngineAlertWindow, StylingAnUnknownButtonIsIgnored)
{
    SelkorEngine::AlertWindow window ("Title", "Message", juce::MessageBoxIconType::NoIcon);
    window.addButton ("Plain", 3);
    // Remembered before the call, so the check holds whatever colour the current look gives an
    // unstyled button.
    const auto before = buttonNamed (window, "Plain")->findColour (juce::TextButton::textColourOffId);

    selkor::styleAlertButton (window, "Missing");

    EXPECT_EQ (buttonNamed (window, "Plain")->findColour (juce::TextButton::textColourOffId), before);

    // Any alert window can be styled, not only the program's own.
    juce::AlertWindow frameworkWindow ("Title", "Message", juce::MessageBoxIconType::NoIcon);
    frameworkWindow.addButton ("Plain", 3);
    selkor::styleAlertButton (frameworkWindow, "Plain");
    expectStyled (*buttonNamed (frameworkWindow, "Plain"));
}

TEST (SelkorEngineAlertWindow, InsideAHostItIsAVisibleChildNotADesktopWindow)
{
    juce::Component host;
    host.setSize (600, 400);

    {
        SelkorEngine::AlertWindow window ("Title", "Message", juce::MessageBoxIconType::NoIcon, &host);

        EXPECT_FALSE (window.isOnDesktop());
        // A child borrows the peer of its top-level parent, and this host was never put on the
        // desktop, so there is none.
        EXPECT_EQ (window.getPeer(), nullptr);
        EXPECT_EQ (window.getParentComponent(), &host);
        EXPECT_TRUE (window.isVisible());
        EXPECT_FALSE (window.isDropShadowEnabled());
        EXPECT_EQ (window.getHostComponent(), &host);
        EXPECT_EQ (host.getNumChildComponents(), 1);
    }

    // Leaving the scope destroyed the window, which must also have removed it from the host.
    EXPECT_EQ (host.getNumChildComponents(), 0);

    SelkorEngine::AlertWindow onItsOwn ("Title", "Message", juce::MessageBoxIconType::NoIcon);
    EXPECT_TRUE (onItsOwn.isOnDesktop());
    EXPECT_EQ (onItsOwn.getParentComponent(), nullptr);
}

TEST (SelkorEngineAlertWindow, InsideAHostWindowAwayFromTheScreensCornerItIsCentredOnTheHost)
{
    // A host window on the desktop, as the standalone program's editor is.
    juce::Component host;
    host.setBounds (390, 280, 1148, 554);
    host.addToDesktop (0);

    SelkorEngine::AlertWindow window ("Save Preset", "Selkor Presets", juce::MessageBoxIconType::NoIcon, &host);
    // A child's bounds are relative to its parent, so the centre must be (574, 277), half of 1148
    // by 554. Centring by screen position would give (964, 557), off by the host's corner at (390,
    // 280).
    EXPECT_EQ (window.getBounds().getCentre(), host.getLocalBounds().getCentre()) << window.getBounds().toString();

    // It grows about its centre as the dialog fills.
    juce::Component browser;
    browser.setSize (400, 300);
    window.addCustomComponent (&browser);
    selkor::addOkCancelButtons (window);
    EXPECT_TRUE (host.getLocalBounds().contains (window.getBounds())) << window.getBounds().toString();
    // One pixel of tolerance covers the halving of odd sizes in whole numbers.
    EXPECT_LE (std::abs (window.getBounds().getCentreX() - host.getWidth() / 2), 1);
    EXPECT_LE (std::abs (window.getBounds().getCentreY() - host.getHeight() / 2), 1);

    // The browser is declared after the window and so is destroyed before it. Taking it out first
    // leaves the window without a pointer to a dead component.
    window.removeCustomComponent (0);
    host.removeFromDesktop();
}
