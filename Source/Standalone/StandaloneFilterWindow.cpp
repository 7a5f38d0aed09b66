/*
 * Shows the processor's editor in a window, with a notice bar above it and an Options button in
 * the title bar. Sizes travel both ways: a change of the editor resizes the content and through it
 * the window, while a drag of the window passes through the decorator constrainer, which lets the
 * editor's own constrainer decide. Wherever a processor goes away, playback stops first, then the
 * content with its editor is deleted, then the processor, because the editor's teardown still
 * calls into it.
 */
#include "Standalone/StandaloneFilterWindow.h"

#include "Gui/Controls/SelkorMenu.h"

namespace juce
{

namespace
{
    // Menu icon table ids of the Options rows.
    constexpr int optionsSetupIcon = 47;
    constexpr int optionsSaveIcon = 16;
    constexpr int optionsRestoreIcon = 9;
    constexpr int optionsResetIcon = 74;
}

StandaloneFilterWindow::StandaloneFilterWindow (const String& title, Colour backgroundColour,
                                                std::unique_ptr<StandalonePluginHolder> holder)
    : DocumentWindow (title, backgroundColour, DocumentWindow::minimiseButton | DocumentWindow::closeButton),
      pluginHolder (std::move (holder)),
      optionsButton ("Options")
{
    // The rest of the class uses the holder without asking whether it is there.
    jassert (pluginHolder != nullptr);

    setConstrainer (&decoratorConstrainer);
    setTitleBarButtonsRequired (DocumentWindow::minimiseButton | DocumentWindow::closeButton, false);

    // Named through Component because ResizableWindow hides this call with one that warns against
    // children outside the content component.
    Component::addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    optionsButton.setTriggeredOnMouseDown (true);

    // The content gives the window its size, which restoreWindowPosition then reads; the editor
    // asked for below also exists from here on.
    updateContent();
    restoreWindowPosition();

    if (auto* processor = getAudioProcessor())
        if (auto* editor = processor->getActiveEditor())
            setResizable (editor->isResizable(), false);
}

StandaloneFilterWindow::~StandaloneFilterWindow()
{
    // The position is read while the holder, and with it the settings, is still there.
    if (auto* props = pluginHolder->settings.get())
    {
        props->setValue ("windowX", getX());
        props->setValue ("windowY", getY());
    }

    pluginHolder->stopPlaying();
    // Deletes the editor, whose content component still reaches the processor through the holder,
    // so the holder goes last.
    clearContentComponent();
    pluginHolder = nullptr;
}

void StandaloneFilterWindow::restoreWindowPosition()
{
    const auto width = getWidth();
    const auto height = getHeight();
    const auto& displays = Desktop::getInstance().getDisplays();

    if (auto* props = pluginHolder->settings.get())
    {
        if (props->containsKey ("windowX") && props->containsKey ("windowY"))
        {
            const auto x = props->getIntValue ("windowX");
            const auto y = props->getIntValue ("windowY");

            // A position off every screen, as after a monitor was unplugged, yields the nearest
            // display, so the window comes back into view.
            if (auto* display = displays.getDisplayForRect ({ x, y, width, height }))
            {
                const auto limits = display->userArea;
                // On an area from 0 to 1920 a window 800 wide stored at x 1500 moves to 1120. One
                // 2000 wide would get an upper limit of -80; jmax lifts that to 0, so the left
                // edge stays visible and jlimit gets a valid range.
                setBoundsConstrained ({ jlimit (limits.getX(), jmax (limits.getX(), limits.getRight() - width), x),
                                        jlimit (limits.getY(), jmax (limits.getY(), limits.getBottom() - height), y),
                                        width, height });
                return;
            }
        }
    }

    // Reached without settings, without both stored keys or without a matching display. An 800 by
    // 600 window on a 1920 by 1040 area at the origin lands at 560, 220.
    if (auto* primary = displays.getPrimaryDisplay())
    {
        const auto area = primary->userArea;
        setBoundsConstrained ({ area.getCentreX() - width / 2, area.getCentreY() - height / 2, width, height });
    }
}

void StandaloneFilterWindow::resetToDefaultState()
{
    // The order matters: the player lets go of the processor, the editor is deleted, and then the
    // processor itself.
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder->deletePlugin();

    // Removed so that a later reloadPluginState cannot bring the old state back; createPlugin does
    // not read it.
    if (auto* props = pluginHolder->settings.get())
        props->removeValue ("filterState");

    pluginHolder->createPlugin();
    // Builds a new content component, since the old editor belonged to the deleted processor.
    updateContent();
    pluginHolder->startPlaying();
}

void StandaloneFilterWindow::closeButtonPressed()
{
    // The quit request saves the state; JUCE's plain quit would not.
    if (onCloseRequest != nullptr)
        onCloseRequest();
    else if (auto* app = JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void StandaloneFilterWindow::handleOptionsMenuResult (int result)
{
    // The numbers are the item ids given in buildOptionsMenu; the two must change together.
    switch (result)
    {
        case 1:  pluginHolder->showAudioSettingsDialog(); break;
        case 2:  pluginHolder->askUserToSaveState(); break;
        case 3:  pluginHolder->askUserToLoadState(); break;
        case 4:  resetToDefaultState(); break;
        default: break;
    }
}

PopupMenu StandaloneFilterWindow::buildOptionsMenu()
{
    PopupMenu menu;
    selkor::menu::addItem (menu, 1, "Audio/MIDI Settings...", optionsSetupIcon, true);
    menu.addSeparator();
    selkor::menu::addItem (menu, 2, "Save to a file...", optionsSaveIcon, true);
    selkor::menu::addItem (menu, 3, "Open a saved file...", optionsRestoreIcon, true);
    menu.addSeparator();
    selkor::menu::addItem (menu, 4, "Reset to defaults", optionsResetIcon, true);
    return menu;
}

void StandaloneFilterWindow::resized()
{
    // The base class lays out the title bar and content; the button is then placed over the bar,
    // 18 pixels high when the bar has 26.
    DocumentWindow::resized();
    optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

void StandaloneFilterWindow::updateContent()
{
    auto* content = new MainContentComponent (*this);
    // The window owns the content while the constrainer borrows a raw pointer, so the pointer has
    // to be renewed with each new content. The true below makes the window follow the content's
    // size from then on.
    decoratorConstrainer.contentComponent = content;
    setContentOwned (content, true);
}

void StandaloneFilterWindow::buttonClicked (Button*)
{
    auto menu = buildOptionsMenu();
    // The menu answers later, when the window may be gone; the safe pointer is null by then.
    // Result 0 means the menu was dismissed.
    Component::SafePointer<StandaloneFilterWindow> window (this);

    selkor::menu::show (menu, PopupMenu::Options().withTargetComponent (&optionsButton),
                        selkor::menu::Trigger::anchored,
                        [window] (int result)
                        {
                            if (window != nullptr && result != 0)
                                window->handleOptionsMenuResult (result);
                        });
}

//==============================================================================
void StandaloneFilterWindow::DecoratorConstrainer::checkBounds (Rectangle<int>& bounds,
                                                                const Rectangle<int>& previousBounds,
                                                                const Rectangle<int>& limits,
                                                                bool isStretchingTop, bool isStretchingLeft,
                                                                bool isStretchingBottom, bool isStretchingRight)
{
    // Lets the editor's constrainer judge a window drag. With a border of 60 on top and 5 on the
    // other sides, a window of 810 by 665 is an editor of 800 by 600; if the editor allows 700 by
    // 500, the window becomes 710 by 565.
    auto* decorated = contentComponent != nullptr ? contentComponent->getEditorConstrainer() : nullptr;

    if (decorated == nullptr)
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previousBounds, limits, isStretchingTop,
                                                 isStretchingLeft, isStretchingBottom, isStretchingRight);
        return;
    }

    const auto border = contentComponent->computeBorder();
    const auto requestedBounds = bounds;

    border.subtractFrom (bounds);
    decorated->checkBounds (bounds, border.subtractedFrom (previousBounds), limits, isStretchingTop,
                            isStretchingLeft, isStretchingBottom, isStretchingRight);
    border.addTo (bounds);
    // Only the size comes from the editor's constrainer; the position is the requested one, unless
    // a dragged edge corrects it below.
    bounds = bounds.withPosition (requestedBounds.getPosition());

    // The edge opposite the dragged one must stand still, or the window would creep once the size
    // is limited. Dragging the left edge with the right one at 1000 and a width limited to 710
    // gives x 290.
    if (isStretchingTop && ! isStretchingBottom)
        bounds = bounds.withBottomY (previousBounds.getBottom());

    if (! isStretchingTop && isStretchingBottom)
        bounds = bounds.withY (previousBounds.getY());

    if (isStretchingLeft && ! isStretchingRight)
        bounds = bounds.withRightX (previousBounds.getRight());

    if (! isStretchingLeft && isStretchingRight)
        bounds = bounds.withX (previousBounds.getX());
}

//==============================================================================
StandaloneFilterWindow::MainContentComponent::MainContentComponent (StandaloneFilterWindow& filterWindow)
    : owner (filterWindow),
      notification (this),
      editor (owner.getAudioProcessor()->hasEditor() ? owner.getAudioProcessor()->createEditorIfNeeded()
                                                     : new GenericAudioProcessorEditor (*owner.getAudioProcessor()))
{
    // Shares the holder's value instead of copying it, so a change in the settings dialog arrives
    // here.
    inputMutedValue.referTo (owner.pluginHolder->getMuteInputValue());

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        // Called by hand because the editor got its size before this object began to listen.
        componentMovedOrResized (*editor, false, true);
        addAndMakeVisible (editor.get());
    }

    addChildComponent (notification);

    if (owner.pluginHolder->getProcessorHasPotentialFeedbackLoop())
    {
        inputMutedValue.addListener (this);
        shouldShowNotification = inputMutedValue.getValue();
    }

    // The listener reports later changes; this call sets the first visibility and height.
    inputMutedChanged (shouldShowNotification);
}

StandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        // The processor must forget its active editor before the editor is deleted.
        owner.pluginHolder->processor->editorBeingDeleted (editor.get());
        editor = nullptr;
    }
}

void StandaloneFilterWindow::MainContentComponent::resized()
{
    auto r = getLocalBounds();

    if (shouldShowNotification)
        notification.setBounds (r.removeFromTop (jmin ((int) NotificationArea::height, r.getHeight())));

    if (editor != nullptr)
    {
        // The editor's position is set in coordinates before its transform. At scale 2, a place 30
        // pixels down becomes 15.
        const auto newPos = r.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());

        // While the editor itself is the source of the change it is merely moved; setting its size
        // as well would feed the change back to it.
        if (preventResizingEditor)
            editor->setTopLeftPosition (newPos.roundToInt());
        else
            editor->setBoundsConstrained (editor->getLocalArea (this, r.toFloat()).withPosition (newPos).toNearestInt());
    }
}

ComponentBoundsConstrainer* StandaloneFilterWindow::MainContentComponent::getEditorConstrainer() const
{
    if (auto* e = editor.get())
        return e->getConstrainer();

    return nullptr;
}

BorderSize<int> StandaloneFilterWindow::MainContentComponent::computeBorder() const
{
    // Adds up what lies between the window's outer bounds and the editor: the native frame if
    // there is one, the title bar and border, and the notice.
    BorderSize<int> nativeFrame;

    if (auto* peer = owner.getPeer())
        if (const auto frameSize = peer->getFrameSizeIfPresent())
            nativeFrame = *frameSize;

    return nativeFrame.addedTo (owner.getContentComponentBorder())
                      .addedTo (BorderSize<int> { shouldShowNotification ? (int) NotificationArea::height : 0, 0, 0, 0 });
}

void StandaloneFilterWindow::MainContentComponent::inputMutedChanged (bool newInputMutedValue)
{
    // An 800 by 600 editor makes the content 800 by 630 with the notice and 800 by 600 without it.
    shouldShowNotification = newInputMutedValue && owner.pluginHolder->getProcessorHasPotentialFeedbackLoop();
    notification.setVisible (shouldShowNotification);

    if (editor != nullptr)
    {
        const int extraHeight = shouldShowNotification ? NotificationArea::height : 0;
        const auto rect = getSizeToContainEditor();
        setSize (rect.getWidth(), rect.getHeight() + extraHeight);
    }
}

void StandaloneFilterWindow::MainContentComponent::componentMovedOrResized (Component&, bool, bool)
{
    // Stays true through setSize, which calls resized at once. Moving the editor there comes back
    // here, but the size is then unchanged and the round ends.
    const ScopedValueSetter<bool> scope (preventResizingEditor, true);

    if (editor != nullptr)
    {
        const auto rect = getSizeToContainEditor();
        setSize (rect.getWidth(), rect.getHeight() + (shouldShowNotification ? (int) NotificationArea::height : 0));
    }
}

Rectangle<int> StandaloneFilterWindow::MainContentComponent::getSizeToContainEditor() const
{
    if (editor != nullptr)
        return getLocalArea (editor.get(), editor->getLocalBounds());

    return {};
}

//==============================================================================
StandaloneFilterWindow::MainContentComponent::NotificationArea::NotificationArea (Button::Listener* settingsButtonListener)
    : notification ("notification", "Audio input is muted to avoid feedback loop"),
      settingsButton ("Settings...")
{
    // Holds because paint fills the whole area, line and ground together.
    setOpaque (true);
    notification.setColour (Label::textColourId, Colours::black);
    settingsButton.addListener (settingsButtonListener);

    addAndMakeVisible (notification);
    addAndMakeVisible (settingsButton);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::paint (Graphics& g)
{
    auto r = getLocalBounds();

    g.setColour (Colour (0xffb8860b));   // dark goldenrod
    g.fillRect (r.removeFromBottom (1));

    g.setColour (Colour (0xfffafad2));   // light goldenrod yellow
    g.fillRect (r);
}

void StandaloneFilterWindow::MainContentComponent::NotificationArea::resized()
{
    // The 30-pixel bar leaves a row 20 high, with 70 pixels for the button on the right.
    auto r = getLocalBounds().reduced (5);
    settingsButton.setBounds (r.removeFromRight (70));
    notification.setBounds (r);
}

} // namespace juce
