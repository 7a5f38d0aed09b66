#pragma once

#include "Standalone/StandalonePluginHolder.h"

#include <functional>

namespace juce
{

/** The standalone program's main window: the processor's editor under a notice bar, an
    "Options" button and the close button, which ends the program through the application's
    quit request so that the state is saved. Owns the holder. Message thread. */
class StandaloneFilterWindow : public DocumentWindow,
                               private Button::Listener
{
public:
    using PluginInOuts = StandalonePluginHolder::PluginInOuts;

    StandaloneFilterWindow (const String& title, Colour backgroundColour,
                            std::unique_ptr<StandalonePluginHolder> holder);
    ~StandaloneFilterWindow() override;

    AudioProcessor* getAudioProcessor() const noexcept      { return pluginHolder->processor.get(); }
    AudioDeviceManager& getDeviceManager() const noexcept   { return pluginHolder->deviceManager; }

    /** Deletes and re-creates the processor, without "filterState": a fresh instance. */
    void resetToDefaultState();

    /** Asks the application to quit through its quit request (which saves the state). */
    void closeButtonPressed() override;

    /** Runs a chosen Options item: 1 settings, 2 save, 3 open, 4 reset; others do nothing. */
    void handleOptionsMenuResult (int result);

    /** The Options menu as shown: ids 1 to 4, separators after 1 and 3. */
    static PopupMenu buildOptionsMenu();

    /** Places the window from "windowX"/"windowY", kept inside the display that holds them;
        centred on the main display without them. */
    void restoreWindowPosition();

    void resized() override;

    virtual StandalonePluginHolder* getPluginHolder()   { return pluginHolder.get(); }

    /** What the close button asks for; empty asks the running application's quit request. */
    std::function<void()> onCloseRequest;

    std::unique_ptr<StandalonePluginHolder> pluginHolder;

    class MainContentComponent;

private:
    struct DecoratorConstrainer : public ComponentBoundsConstrainer
    {
        void checkBounds (Rectangle<int>& bounds, const Rectangle<int>& previousBounds, const Rectangle<int>& limits,
                          bool isStretchingTop, bool isStretchingLeft, bool isStretchingBottom,
                          bool isStretchingRight) override;

        MainContentComponent* contentComponent = nullptr;
    };

    void updateContent();
    void buttonClicked (Button*) override;

    TextButton optionsButton;
    DecoratorConstrainer decoratorConstrainer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
};

/** The editor of the window's processor, under a 30-pixel notice that shows while audio input
    is muted and a feedback loop is possible. */
class StandaloneFilterWindow::MainContentComponent : public Component,
                                                     private Value::Listener,
                                                     private Button::Listener,
                                                     private ComponentListener
{
public:
    explicit MainContentComponent (StandaloneFilterWindow& filterWindow);
    ~MainContentComponent() override;

    void resized() override;

    ComponentBoundsConstrainer* getEditorConstrainer() const;
    BorderSize<int> computeBorder() const;

    bool isNotificationShown() const noexcept      { return shouldShowNotification; }
    AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

    class NotificationArea : public Component
    {
    public:
        enum { height = 30 };

        explicit NotificationArea (Button::Listener* settingsButtonListener);

        void paint (Graphics& g) override;
        void resized() override;

        Label notification;
        TextButton settingsButton;
    };

    NotificationArea& getNotificationArea() noexcept { return notification; }

private:
    void inputMutedChanged (bool newInputMutedValue);
    void valueChanged (Value& value) override     { inputMutedChanged (value.getValue()); }
    void buttonClicked (Button*) override         { owner.pluginHolder->showAudioSettingsDialog(); }
    void componentMovedOrResized (Component&, bool, bool) override;
    Rectangle<int> getSizeToContainEditor() const;

    StandaloneFilterWindow& owner;
    NotificationArea notification;
    std::unique_ptr<AudioProcessorEditor> editor;
    Value inputMutedValue;
    bool shouldShowNotification = false;
    bool preventResizingEditor = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};

} // namespace juce
