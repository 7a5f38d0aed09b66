// The standalone holder's hooks into the editor: its audio settings and its audio problems.

#include "Standalone/StandalonePluginHolder.h"
#include "Gui/Overlays/InScreenModal.h"
#include "SelkorProcessor.h"
#include "Style/SelkorLookAndFeel.h"

#include <algorithm>

namespace juce
{

/** The standalone's audio and MIDI device settings inside the editor: a title, the holder's
    settings component in a vertically scrolling view, and "Close", all in the program's look on
    black. Sized to the editor it covers. Message thread. */
class AudioSettingsPanel : public Component
{
public:
    // The steps depend on each other: settings must have its height before the panel's own height
    // is worked out from it, and the final setSize() runs resized(), which needs the view and the
    // settings in place.
    AudioSettingsPanel (StandalonePluginHolder& holder, AudioDeviceManager& manager, int maxInputChannels,
                        int maxOutputChannels, int editorWidth, int editorHeight)
        : settings (holder, manager, maxInputChannels, maxOutputChannels)
    {
        // Set on the panel's own look, so components outside the panel keep their colours.
        lookAndFeel.setColour ((int) 0x1002800, Colour (0xFF000000));
        lookAndFeel.setColour ((int) 0x1005800, Colour (0xFF000000));
        setLookAndFeel (&lookAndFeel);

        settings.setSize (500, 550);
        settings.setToRecommendedSize();
        // False leaves ownership with this panel: settings is a member, and the view must not
        // delete it.
        view.setViewedComponent (&settings, false);
        view.setScrollBarsShown (true, false);
        addAndMakeVisible (view);

        closeButton.onClick = [this] { dismissEnclosingModal (this); };
        addAndMakeVisible (closeButton);

        // 524 is the 500 px of settings plus 12 px at each side; 72 is the title bar's 32 plus the
        // button bar's 40. An editor of 1000 by 700 with settings 550 high gives 524 by 622. The
        // lower limit of 320 holds even in a narrower editor.
        setSize (std::min (std::max (editorWidth - 24, 320), 524),
                 std::min (std::max (editorHeight - 24, 240), settings.getHeight() + 72));
    }

    // Members are destroyed in reverse order, settings before view and lookAndFeel last, so the
    // view lets go of settings first, and the panel stops using the look before it is destroyed.
    ~AudioSettingsPanel() override
    {
        view.setViewedComponent (nullptr, false);
        setLookAndFeel (nullptr);
    }

    void paint (Graphics& g) override
    {
        g.fillAll (Colour (0xFF000000));
        g.setColour (Colour (0xFFFFFFFF));
        g.setFont (14.0f);
        g.drawText ("Audio/MIDI Settings", 12, 0, std::max (0, getWidth() - 24), 32, Justification::centredLeft, true);
        g.setColour (Colour (0xFF555555));
        // Row 31 is the last one of the 32 px title bar, just above the view.
        g.drawHorizontalLine (31, 12.0f, (float) (getWidth() - 12));
    }

    void resized() override
    {
        auto area = getLocalBounds();
        area.removeFromTop (std::min (area.getHeight(), 32));
        const auto bottom = area.removeFromBottom (std::min (area.getHeight(), 40));
        const auto w = getWidth();

        view.setBounds (12, area.getY(), w < 25 ? 0 : w - 24, area.getHeight());

        // The button is 78 wide and shrinks only when the 12 px margins leave less: a panel 80
        // wide gives 56, and one under 25 gives 0.
        const auto buttonWidth = w < 25 ? 0 : (w < 102 ? w - 24 : 78);
        closeButton.setBounds (w - 12 - buttonWidth, bottom.getY() + 6, buttonWidth, std::max (0, bottom.getHeight() - 12));

        // Comes after view.setBounds, which determines the visible width. The settings follow that
        // width but keep their height, so the content scrolls vertically only.
        settings.setSize (view.getMaximumVisibleWidth(), settings.getHeight());
    }

private:
    selkor::LookAndFeel_V4 lookAndFeel;
    Viewport view;
    StandalonePluginHolder::SettingsComponent settings;
    TextButton closeButton { "Close" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsPanel)
};

// False means nothing was shown, because there is no processor or it has no open editor.
bool StandalonePluginHolder::showAudioSettingsInEditor (AudioDeviceManager& manager, int maxInputChannels, int maxOutputChannels)
{
    auto* editor = processor != nullptr ? processor->getActiveEditor() : nullptr;

    if (editor == nullptr)
        return false;

    auto panel = std::make_unique<AudioSettingsPanel> (*this, manager, maxInputChannels, maxOutputChannels,
                                                       editor->getWidth(), editor->getHeight());
    // Read before the call, because moving the panel into an argument would leave this pointer
    // null.
    const auto width = panel->getWidth(), height = panel->getHeight();
    showInScreenModal (*editor, std::move (panel), width, height);
    return true;
}

void StandalonePluginHolder::reportAudioProblem (const String& title, const String& message)
{
    if (auto* selkor = dynamic_cast<SelkorProcessor*> (processor.get()))
        selkor->getEngine().postToast (2, title, message);

    // Written in both cases, so a problem is still recorded when the processor is missing or of
    // another type and no toast can be posted.
    Logger::writeToLog ("[audio] " + title + ": " + message);
}

} // namespace juce
