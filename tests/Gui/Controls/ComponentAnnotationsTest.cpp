/*
 * Checks the annotations that are kept on a component: holds with their severities, gestures, a
 * context opener and a button image. The first three live in the component's property set, where
 * setting nothing removes the property instead of leaving an empty value. The image is held as a
 * child component beside the item's own children. The last test enters and leaves a modal state
 * and expects the query to follow at once.
 */
#include "Gui/Controls/ComponentAnnotations.h"
#include "Selkor.h"

#include <gtest/gtest.h>

namespace
{
    namespace props = selkor::componentProperties;

    /** A toolbar item with nothing of its own, to hold images. */
    struct BareItem final : juce::ToolbarItemComponent
    {
        BareItem() : juce::ToolbarItemComponent (1, "bare", false) {}

        bool getToolbarItemSizes (int, bool, int& preferred, int& minimum, int& maximum) override
        {
            preferred = minimum = maximum = 40;
            return true;
        }

        void paintButtonArea (juce::Graphics&, int, int, bool, bool) override {}
        void contentAreaChanged (const juce::Rectangle<int>&) override {}
    };
}

TEST (ComponentAnnotations, HoldsAndTheirSeverities)
{
    juce::Component component;

    // An empty hold is dropped together with its severity, so the 5 vanishes and B keeps its own
    // 3. Pairing after the filtering would give "05" instead.
    selkor::setHolds (component, { "A", "", "B" }, { 0, 5, 3 });
    EXPECT_EQ (component.getProperties()[props::selkorHolds].toString(), "A\nB");
    EXPECT_EQ (component.getProperties()[props::selkorHoldsSeverity].toString(), "03");

    // Severities are clamped and missing ones read 0.
    selkor::setHolds (component, { "A", "B", "C" }, { 12, -4 });
    // Severities are stored as one digit per hold: 12 becomes 9, -4 becomes 0, and C, which has
    // none, reads 0.
    EXPECT_EQ (component.getProperties()[props::selkorHoldsSeverity].toString(), "900");

    // When the severities are all 0 the property left by the previous call must go, or the old
    // "900" would still describe the new holds.
    selkor::setHolds (component, { "A", "B" }, { 0, 0 });
    EXPECT_EQ (component.getProperties()[props::selkorHolds].toString(), "A\nB");
    EXPECT_FALSE (component.getProperties().contains (props::selkorHoldsSeverity));

    selkor::setHolds (component, { "", "" }, { 4, 4 });
    EXPECT_FALSE (component.getProperties().contains (props::selkorHolds));
    EXPECT_FALSE (component.getProperties().contains (props::selkorHoldsSeverity));
}

TEST (ComponentAnnotations, GesturesAreJoinedAndRemovedForNone)
{
    juce::Component component;

    selkor::setGestures (component, { "alt-click: only the current rhythm voice", "shift-click: every voice" });
    EXPECT_EQ (component.getProperties()[props::selkorGestures].toString(),
               "alt-click: only the current rhythm voice\nshift-click: every voice");

    selkor::setGestures (component, {});
    EXPECT_FALSE (component.getProperties().contains (props::selkorGestures));
}

TEST (ComponentAnnotations, ContextOpenerIsStoredAndRemoved)
{
    juce::Component component;
    int opened = 0;

    selkor::setContextOpener (component, [&opened] { ++opened; });
    ASSERT_TRUE (component.getProperties().contains (props::selkorContextOpener));

    const auto opener = selkor::contextOpenerOf (component);
    // Asserted rather than expected, so that the test ends here instead of calling an empty
    // opener.
    ASSERT_TRUE (opener != nullptr);
    opener();
    EXPECT_EQ (opened, 1);

    selkor::setContextOpener (component, {});
    EXPECT_FALSE (component.getProperties().contains (props::selkorContextOpener));
    EXPECT_TRUE (selkor::contextOpenerOf (component) == nullptr);
}

TEST (ComponentAnnotations, ButtonImageIsReplacedAndOwnChildrenStay)
{
    BareItem item;
    item.setBounds (0, 0, 60, 30);

    juce::Label ownChild;
    item.addAndMakeVisible (ownChild);

    juce::DrawableRectangle square;
    square.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 10.0f, 10.0f)));

    selkor::setButtonImage (item, &square);
    // The second call must replace the first image: a child count of 2 is the label plus one
    // image, while adding without removing would give 3.
    selkor::setButtonImage (item, &square);
    ASSERT_EQ (item.getNumChildComponents(), 2);
    EXPECT_EQ (item.getChildComponent (0), &ownChild);

    auto* image = dynamic_cast<juce::Drawable*> (item.getChildComponent (1));
    ASSERT_NE (image, nullptr);
    // getBoundsInParent gives whole pixels, so half a pixel of tolerance absorbs the rounding.
    EXPECT_TRUE (item.getContentArea().toFloat().expanded (0.5f).contains (image->getBoundsInParent().toFloat()));
    EXPECT_FALSE (image->getBoundsInParent().isEmpty());

    // Laid out anew, the image follows the content area.
    item.setBounds (0, 0, 120, 30);
    // The pointer taken above is used again below, so fitting has to move the existing child and
    // not swap it for a new one.
    selkor::fitButtonImage (item);
    EXPECT_TRUE (item.getContentArea().toFloat().expanded (0.5f).contains (image->getBoundsInParent().toFloat()));
    EXPECT_NEAR (image->getBoundsInParent().toFloat().getCentreX(), item.getContentArea().toFloat().getCentreX(), 1.0f);

    selkor::setButtonImage (item, nullptr);
    EXPECT_EQ (item.getNumChildComponents(), 1);
    // With no image left, fitting must do nothing and leave the label as the single child.
    selkor::fitButtonImage (item);
    EXPECT_EQ (item.getNumChildComponents(), 1);
}

TEST (ComponentAnnotations, ModalDialogOpenFollowsTheModalManager)
{
    EXPECT_FALSE (selkor::isModalDialogOpen());

    juce::Component dialog;
    dialog.enterModalState (false);
    EXPECT_TRUE (selkor::isModalDialogOpen());

    dialog.exitModalState (0);
    EXPECT_FALSE (selkor::isModalDialogOpen());
}
