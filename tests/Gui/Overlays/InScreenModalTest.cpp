/*
 * Tests a modal host that covers a parent component with a dark veil and centres the given content
 * on it. The fixture opens it in a 600 x 400 parent and watches a SafePointer to the modal and a
 * flag set by the content's destructor; deletion is awaited on the message loop, since it may come
 * later than the request to close. The tests send keys, clicks and dismissEnclosingModal, then
 * compare bounds, stacking, modal state and pixels with worked-out values. The last one uses a
 * real window, so focus and input blocking take part. JUCE's modal list is shared by the process,
 * so teardown empties it.
 */
#include "Gui/Overlays/InScreenModal.h"
#include "Support/GuiSnapshot.h"
#include "Support/MessageLoop.h"
#include "Support/ModalAnswers.h"
#include "Support/MouseInput.h"

#include <gtest/gtest.h>

#include <functional>

using Gui::InScreenModal;

namespace
{
    const juce::Colour modalTestBackdrop { 0xFFFFFFFF };
    // A strong blue that cannot be mistaken for the white frame or the grey veil when single
    // pixels are read.
    const juce::Colour modalTestDialog { 0xFF2050A0 };

    /** The parent where the editor would be, painted white so the veil's shade and the frame are easy to read. */
    struct ModalTestParent : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (modalTestBackdrop);
            g.setColour (juce::Colours::black);
            g.setFont (16.0f);
            // The text keeps to the top 40 px, clear of the points where the tests read the veil's
            // colour.
            g.drawText ("Editor underneath", getLocalBounds().removeFromTop (40), juce::Justification::centred);
        }
    };

    /** A dialog with a Done button, which reports when it is deleted. */
    struct ModalTestDialog : public juce::Component
    {
        explicit ModalTestDialog (bool* deletedFlag) : deleted (deletedFlag)
        {
            addAndMakeVisible (done);
            // Passes the button and not the dialog, so the search for the enclosing modal has to
            // climb more than one level.
            done.onClick = [this] { dismissEnclosingModal (&done); };
        }

        ~ModalTestDialog() override
        {
            if (deleted != nullptr)
                *deleted = true;
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (modalTestDialog);
            g.setColour (juce::Colours::white);
            g.setFont (15.0f);
            g.drawText ("Dialog content", getLocalBounds().reduced (10).removeFromTop (30), juce::Justification::centred);

            // A cross on the middle shows where the content is centred even when it is cut off.
            const auto middle = getLocalBounds().getCentre();
            // The 2 px bars include the centre pixel itself, which the test with the oversized
            // content reads as white.
            g.fillRect (middle.x - 12, middle.y - 1, 24, 2);
            g.fillRect (middle.x - 1, middle.y - 12, 2, 24);
        }

        void resized() override { done.setBounds (getWidth() / 2 - 40, getHeight() - 40, 80, 28); }

        juce::TextButton done { "Done" };
        bool* deleted = nullptr;
    };

    class InScreenModalTest : public ::testing::Test
    {
    protected:
        void SetUp() override { parent.setSize (600, 400); }

        void TearDown() override
        {
            // Leave no modal component to the next test: the manager is process-wide.
            auto* manager = juce::ModalComponentManager::getInstance();

            // Entries drop out of the list as they are ended; counting down keeps the indices
            // still to come valid.
            for (int i = manager->getNumModalComponents(); --i >= 0;)
                if (auto* modal = manager->getModalComponent (i))
                    modal->exitModalState (0);

            EXPECT_TRUE (selkor::test::runMessageLoopUntil ([manager] { return manager->getNumModalComponents() == 0; }));
            // Lets messages that are still queued run while the parent exists.
            selkor::test::runMessageLoopUntilIdle();
        }

        // Hands the content to the modal and keeps a raw pointer to it, taken before the move and
        // usable until the modal deletes it. A second call overwrites modal and dialog and clears
        // the flag, so a test with two modals must save the first pair itself.
        InScreenModal* open (int width = 300, int height = 200)
        {
            contentDeleted = false;
            auto content = std::make_unique<ModalTestDialog> (&contentDeleted);
            dialog = content.get();
            modal = showInScreenModal (parent, std::move (content), width, height);
            return modal.getComponent();
        }

        // Waits for both signs, because a modal that went away without deleting its content would
        // leave the flag false.
        bool waitUntilDeleted()
        {
            return selkor::test::runMessageLoopUntil ([this] { return modal == nullptr && contentDeleted; });
        }

        ModalTestParent parent;
        juce::Component::SafePointer<InScreenModal> modal;
        ModalTestDialog* dialog = nullptr;
        bool contentDeleted = false;
    };
}

TEST_F (InScreenModalTest, ShowingCoversTheParentAndBecomesTheModalComponent)
{
    auto* shown = open();

    ASSERT_NE (shown, nullptr);
    EXPECT_EQ (shown->getParentComponent(), &parent);
    EXPECT_TRUE (shown->isVisible());
    EXPECT_EQ (shown->getBounds(), parent.getLocalBounds());
    // JUCE paints children in order, so the last child is the one in front.
    EXPECT_EQ (parent.getChildComponent (parent.getNumChildComponents() - 1), shown);
    EXPECT_TRUE (shown->isCurrentlyModal());
    EXPECT_EQ (selkor::test::modal::top(), shown);
    EXPECT_EQ (shown->getContent(), dialog);
    // (600 - 300) / 2 = 150 and (400 - 200) / 2 = 100.
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (150, 100, 300, 200));
    // An opaque component would tell JUCE that nothing beneath it needs painting, and the parent
    // could not show through the veil.
    EXPECT_FALSE (shown->isOpaque());
    EXPECT_TRUE (shown->getWantsKeyboardFocus());

    const auto picture = selkor::test::snapshotOf (parent);
    selkor::test::saveSnapshot (parent);

    // Veil: black at 0.55 over white leaves 0.45 of it.
    const auto veil = selkor::test::pixelAt (picture, 20, 380);
    // 255 x 0.45 = 114.75, so about 115, with 3 either way for rounding in the renderer. Equal
    // channels show that the veil adds no tint.
    EXPECT_NEAR (veil.getRed(), 115, 3);
    EXPECT_EQ (veil.getRed(), veil.getGreen());
    EXPECT_EQ (veil.getRed(), veil.getBlue());

    // A one-pixel white frame on the content's edge, the content's own colour inside it.
    EXPECT_EQ (selkor::test::pixelAt (picture, 150, 150), juce::Colour (0xFFFFFFFF));
    // The content covers x 150 to 449 and y 100 to 299, so 449 and 299 are its last column and
    // row.
    EXPECT_EQ (selkor::test::pixelAt (picture, 449, 150), juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (selkor::test::pixelAt (picture, 300, 100), juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (selkor::test::pixelAt (picture, 300, 299), juce::Colour (0xFFFFFFFF));
    EXPECT_EQ (selkor::test::pixelAt (picture, 152, 150), modalTestDialog);
    // One pixel outside the content there is plain veil again, so the frame lies within the
    // content's bounds.
    EXPECT_EQ (selkor::test::pixelAt (picture, 149, 150), veil);
}

TEST_F (InScreenModalTest, EscapeAVeilClickOrTheContentsOwnButtonCloseAndDeleteTheContent)
{
    struct Case
    {
        const char* name;
        std::function<void (InScreenModal&, ModalTestDialog&)> act;
    };

    const Case cases[] = {
        { "escape", [] (InScreenModal& m, ModalTestDialog&)
          {
              EXPECT_TRUE (m.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));   // consumed
          } },
        { "left click on the veil", [] (InScreenModal& m, ModalTestDialog&)
          {
              selkor::test::mouse::click (m, { 20.0f, 20.0f });
          } },
        { "middle click on the veil", [] (InScreenModal& m, ModalTestDialog&)
          {
              selkor::test::mouse::click (m, { 590.0f, 390.0f }, juce::ModifierKeys::middleButtonModifier);
          } },
        { "the content's Done button", [] (InScreenModal&, ModalTestDialog& d)
          {
              // Calls the handler directly, so this case covers what the button does and not how a
              // mouse press reaches it.
              d.done.onClick();
          } },
        { "dismissEnclosingModal from the content itself", [] (InScreenModal&, ModalTestDialog& d)
          {
              dismissEnclosingModal (&d);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* shown = open();
        ASSERT_NE (shown, nullptr);

        c.act (*shown, *dialog);

        // The modal state must end within the call, while the object itself may live a little
        // longer. The false argument asks about the whole modal stack, so a modal that is still
        // listed below another one would be noticed too.
        EXPECT_FALSE (modal != nullptr && modal->isCurrentlyModal (false));
        EXPECT_TRUE (waitUntilDeleted());
        // The modal has left its parent, so the next case opens over an empty one.
        EXPECT_EQ (parent.getNumChildComponents(), 0);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        selkor::test::saveSnapshot (parent, juce::String ("closed by ") + c.name);
    }
}

TEST_F (InScreenModalTest, ARightClickOtherKeysAndClicksInsideTheContentLeaveItOpen)
{
    auto* shown = open();
    ASSERT_NE (shown, nullptr);

    selkor::test::mouse::rightClick (*shown, { 20.0f, 20.0f });
    EXPECT_FALSE (shown->keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (shown->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    // A press that reaches the modal inside the content's area (a content that lets clicks
    // through) is not a press on the veil.
    selkor::test::mouse::click (*shown, { 300.0f, 200.0f });

    // A close request that one of the inputs above had posted would take effect here, before the
    // checks.
    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
    ASSERT_NE (modal, nullptr);
    EXPECT_TRUE (modal->isCurrentlyModal());
    EXPECT_FALSE (contentDeleted);

    // Nothing to close around a component outside any modal, or around nothing.
    juce::Component loose;
    dismissEnclosingModal (&loose);
    // The parent contains the modal but is not inside it. The search goes upwards from the given
    // component, so it finds nothing to close.
    dismissEnclosingModal (&parent);
    dismissEnclosingModal (nullptr);
    EXPECT_TRUE (modal->isCurrentlyModal());
    selkor::test::saveSnapshot (parent);
}

TEST_F (InScreenModalTest, FollowsTheParentsSizeWithTheContentCentred)
{
    struct Case { int width, height; juce::Rectangle<int> content; };

    auto* shown = open();
    ASSERT_NE (shown, nullptr);

    // For 800 x 500 the offsets are (800 - 300) / 2 = 250 and (500 - 200) / 2 = 150. At 301 x 201
    // a single pixel is left over in each direction, and half of it rounds down to 0.
    for (auto c : { Case { 800, 500, { 250, 150, 300, 200 } },
                    Case { 301, 201, { 0, 0, 300, 200 } },
                    Case { 640, 360, { 170, 80, 300, 200 } } })
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        parent.setSize (c.width, c.height);

        // No message loop runs after the resize, so the modal has to follow within setSize.
        EXPECT_EQ (shown->getBounds(), parent.getLocalBounds());
        EXPECT_EQ (dialog->getBounds(), c.content);
    }

    selkor::test::saveSnapshot (parent);
}

TEST_F (InScreenModalTest, AContentLargerThanTheParentIsCentredWithNegativeOffsets)
{
    auto* shown = open (900, 700);
    ASSERT_NE (shown, nullptr);

    // (600 - 900) / 2 and (400 - 700) / 2 are both -150: the overhang is shared evenly and the
    // size is not reduced.
    EXPECT_EQ (dialog->getBounds(), juce::Rectangle<int> (-150, -150, 900, 700));
    selkor::test::saveSnapshot (parent);

    // The veil has no exposed area: every pixel is the content's.
    const auto picture = selkor::test::snapshotOf (parent);
    // The corners show the content's colour and no white, because the frame lies on the content's
    // edge, outside the parent.
    EXPECT_EQ (selkor::test::pixelAt (picture, 0, 0), modalTestDialog);
    EXPECT_EQ (selkor::test::pixelAt (picture, 599, 399), modalTestDialog);
    // The content's centre (450, 350) moved by -150 is (300, 200), where its cross is drawn.
    EXPECT_EQ (selkor::test::pixelAt (picture, 300, 200), juce::Colours::white);
}

TEST_F (InScreenModalTest, DismissingAModalThatIsNotTheForemostOnlyHidesIt)
{
    auto* below = open();
    ASSERT_NE (below, nullptr);
    juce::Component::SafePointer<InScreenModal> belowModal (below);
    // The next open() overwrites modal and dialog, so the first pair is kept under its own names.
    auto* belowDialog = dialog;
    auto belowDeleted = false;
    belowDialog->deleted = &belowDeleted;

    auto* above = open (200, 100);
    ASSERT_NE (above, nullptr);
    ASSERT_TRUE (above->isCurrentlyModal());
    // Without an argument isCurrentlyModal considers just the foremost modal, so it is false for
    // the lower one although that is still open.
    ASSERT_FALSE (below->isCurrentlyModal());

    dismissEnclosingModal (belowDialog);

    // Hidden at once, still there, and the dialog above it keeps the modal state.
    ASSERT_NE (belowModal, nullptr);
    EXPECT_FALSE (belowModal->isVisible());
    EXPECT_FALSE (belowDeleted);
    EXPECT_TRUE (above->isCurrentlyModal());
    EXPECT_TRUE (above->isVisible());
    // The hidden modal is still a child of the parent, next to the one that shows.
    EXPECT_EQ (parent.getNumChildComponents(), 2);
    selkor::test::saveSnapshot (parent);
}

TEST_F (InScreenModalTest, OnTheDesktopItBlocksTheEditorAndClosesByKeyOrPressThroughTheWindow)
{
    auto behindClicks = 0;
    juce::TextButton behind { "Behind" };
    behind.onClick = [&behindClicks] { ++behindClicks; };
    parent.addAndMakeVisible (behind);
    behind.setBounds (10, 350, 100, 30);
    // Keyboard focus and the simulated desktop mouse need a native window; the other tests do
    // without one.
    parent.addToDesktop (0);
    parent.setVisible (true);
    parent.toFront (true);

    auto* shown = open();
    ASSERT_NE (shown, nullptr);
    // The button is outside the modal and so cut off from input, while Done is inside it and stays
    // usable.
    EXPECT_TRUE (behind.isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_FALSE (dialog->done.isCurrentlyBlockedByAnotherModalComponent());

    // Escape pressed while a control of the content has the focus travels up to the modal.
    dialog->done.grabKeyboardFocus();
    // Focus may arrive late or be taken away again, so each round asks for it once more, for up to
    // 3 seconds.
    ASSERT_TRUE (selkor::test::runMessageLoopUntil ([this]
    {
        if (dialog == nullptr || ! dialog->done.hasKeyboardFocus (false))
            dialog->done.grabKeyboardFocus();
        return dialog->done.hasKeyboardFocus (false);
    }, 3000));
    selkor::test::saveSnapshot (parent, "on the desktop");
    ASSERT_NE (parent.getPeer(), nullptr);
    // The key enters at the window and goes to the focused button first. The result is true
    // because the modal further up consumes it.
    EXPECT_TRUE (parent.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (waitUntilDeleted());

    // A right press on the veil leaves it; a left press closes it; the editor's button behind
    // the veil never hears of either.
    selkor::test::DesktopMouse desktopMouse;
    ASSERT_NE (open(), nullptr);
    // (60, 365) is on the veil and also over the button at (10, 350, 100, 30), so a press that
    // leaked through the veil would raise behindClicks.
    EXPECT_TRUE (desktopMouse.click (parent, { 60.0f, 365.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
    ASSERT_NE (modal, nullptr);
    EXPECT_TRUE (modal->isCurrentlyModal());

    EXPECT_TRUE (desktopMouse.click (parent, { 60.0f, 365.0f }));
    EXPECT_TRUE (waitUntilDeleted());
    EXPECT_EQ (behindClicks, 0);

    // With the modal gone the editor answers again.
    EXPECT_FALSE (behind.isCurrentlyBlockedByAnotherModalComponent());
    // The same point as before now reaches the button. That also proves the earlier zero came from
    // the veil and not from a click that missed.
    EXPECT_TRUE (desktopMouse.click (parent, { 60.0f, 365.0f }));
    EXPECT_TRUE (selkor::test::runMessageLoopUntilIdle());
    EXPECT_EQ (behindClicks, 1);
    selkor::test::saveSnapshot (parent, "closed on the desktop");
}
