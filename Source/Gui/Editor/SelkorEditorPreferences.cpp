/*
 * Builds the editor's two settings dialogs and writes their answers to the engine and the user
 * settings. Each dialog is filled with combo boxes showing the current values, then handed to a
 * shared opener, which keeps it in prompt and runs it modally without blocking. When it closes,
 * the answers are read back by box name, so the name used to add a box and the name used to read
 * it must match. A result of 0 leaves the settings as they were.
 */
#include "SelkorEditor.h"

#include "Engine/Core/SelkorEngineAlertWindow.h"
#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Overlays/HoverBubbleManager.h"
#include "SelkorEngine.h"

namespace
{
    const char* const selkorPreferencesHoverTip
        = "Hover bubbles\nOff, no control explains itself on hover, and a shortened label no longer shows its full text.";

    /** The selected id of the window's combo box of that name; none when the box is missing. */
    std::optional<int> selkorPreferencesChoice (juce::AlertWindow& window, const juce::String& boxName)
    {
        // An existing box with nothing selected gives 0, not nullopt. The readers below treat 0
        // like the first item, while nullopt leaves the setting alone.
        if (auto* box = window.getComboBoxComponent (boxName))
            return box->getSelectedId();

        return std::nullopt;
    }

    void selkorPreferencesAddChoice (juce::AlertWindow& window, const juce::String& boxName, const juce::String& label,
                                     const juce::StringArray& items, int selectedId)
    {
        // JUCE numbers these items from 1 in list order, and the ids written and compared below
        // rely on it.
        window.addComboBox (boxName, items, label);

        if (auto* box = window.getComboBoxComponent (boxName))
        {
            // The label is painted by the window; the title gives it to screen readers as well.
            box->setTitle (label);
            // Silent, because filling in the current value is not a choice made by the user.
            box->setSelectedId (selectedId, juce::dontSendNotification);
        }
    }
}

//==============================================================================
bool SelkorEditor::hoverBubblesEnabled()
{
    // The settings file can be missing; bubbles then count as on, as they do when the key was
    // never written.
    auto* settings = engine.getApplicationProperties().getUserSettings();
    return settings == nullptr || settings->getBoolValue ("ui/hoverBubbles", true);
}

// The choice is stored only when there is a settings file, but the running bubble manager is
// switched either way, so the change takes effect at once.
void SelkorEditor::setHoverBubblesEnabled (bool on)
{
    if (auto* settings = engine.getApplicationProperties().getUserSettings())
        settings->setValue ("ui/hoverBubbles", on);

    Gui::HoverBubbleManager::setBubblesEnabled (on);
}

//==============================================================================
void SelkorEditor::showGlobalPreferences()
{
    // One dialog at a time: prompt holds a single window, and opening another would replace it.
    // Without user settings the hover bubble choice could not be kept, so nothing opens.
    if (selkor::isModalDialogOpen() || isModalShown() || engine.getApplicationProperties().getUserSettings() == nullptr)
        return;

    auto window = std::make_unique<SelkorEngine::AlertWindow> (
        "Settings", "Please enter your preferences (these apply to every Selkor, open now or later)",
        juce::MessageBoxIconType::NoIcon, this);

    // Id 1 is the first item and id 2 is "Global", which is why the callback below tests for 2.
    selkorPreferencesAddChoice (*window, "macros", "Macros are", { "per Preset/Pattern", "Global" },
                                engine.globalMacros() ? 2 : 1);
    selkorPreferencesAddChoice (*window, "settings", "Settings are", { "per Preset", "Global" },
                                engine.globalSettings() ? 2 : 1);
    selkorPreferencesAddChoice (*window, "hoverBubbles", "Hover bubbles", { "Off", "On" },
                                hoverBubblesEnabled() ? 2 : 1);

    if (auto* box = window->getComboBoxComponent ("hoverBubbles"))
        box->setTooltip (selkorPreferencesHoverTip);

    window->addSpacer (4);
    // The window is given away here and must not be used afterwards. The callbacks capture nothing
    // and receive editor and window as arguments, so they hold no pointer that could go stale
    // while the dialog is open.
    openPreferences (std::move (window), [] (SelkorEditor& editor, juce::AlertWindow& answered)
    {
        // Each answer is applied on its own, so a missing box skips its setting without holding up
        // the others.
        if (const auto macros = selkorPreferencesChoice (answered, "macros"))
            editor.engine.setGlobalMacros (*macros == 2);

        if (const auto settings = selkorPreferencesChoice (answered, "settings"))
            editor.engine.setGlobalSettings (*settings == 2);

        if (const auto bubbles = selkorPreferencesChoice (answered, "hoverBubbles"))
            editor.setHoverBubblesEnabled (*bubbles == 2);
    }, [] (SelkorEditor&) {});
}

void SelkorEditor::showInstancePreferences()
{
    if (selkor::isModalDialogOpen() || isModalShown() || engine.getApplicationProperties().getUserSettings() == nullptr)
        return;

    // Read once, so that title and message name the same storage place.
    const auto global = engine.globalSettings();
    auto window = std::make_unique<SelkorEngine::AlertWindow> (
        juce::String ("Settings - Stored ") + (global ? "Globally" : "per Preset"),
        juce::String ("Please enter your preferences. They are stored ") + (global ? "globally" : "per preset")
            + ". (This behaviour can be changed in the Global Settings).",
        juce::MessageBoxIconType::NoIcon, this);

    // "Omni" takes id 1, which moves each channel one up: channel 10 has id 11.
    juce::StringArray channels { "Omni" };

    for (int channel = 1; channel <= 16; ++channel)
        channels.add (juce::String (channel));

    // The choice shown is the channel the engine listens on; "None" is not offered here.
    const auto current = loadCached (engine.cachedValues().notesInputChannel);
    // Channel 10 selects id 11; a value outside 1 to 16 falls back to id 1, "Omni".
    selkorPreferencesAddChoice (*window, "input/note/channel", "Incoming MIDI Note Channel", channels,
                                current >= 1 && current <= 16 ? current + 1 : 1);
    window->addSpacer (10);
    openPreferences (std::move (window), [] (SelkorEditor& editor, juce::AlertWindow& answered)
    {
        // The reverse mapping: id 11 becomes channel 10, and "Omni" becomes 0.
        if (const auto id = selkorPreferencesChoice (answered, "input/note/channel"))
            editor.engine.setIncomingNoteChannel (*id < 2 ? 0 : *id - 1);
    }, [] (SelkorEditor& editor)
    {
        // Copying a ValueTree copies a handle, so this is the live state and not a snapshot. The
        // step runs after a cancelled dialog too.
        auto state = editor.engine.parameters.state;
        editor.engine.applyRoutingSettings (state, false, false);
    });
}

// Takes ownership of the window and returns while it is still open. onOk runs only for a nonzero
// result; afterClose runs for every result, provided the editor still exists.
void SelkorEditor::openPreferences (std::unique_ptr<juce::AlertWindow> window,
                                    std::function<void (SelkorEditor&, juce::AlertWindow&)> onOk,
                                    std::function<void (SelkorEditor&)> afterClose)
{
    selkor::addOkCancelButtons (*window);
    prompt = std::move (window);
    // The editor can be deleted while the dialog is open, so the callback must not rely on a plain
    // this.
    const juce::Component::SafePointer<SelkorEditor> safe (this);

    prompt->enterModalState (true, juce::ModalCallbackFunction::create (
        [safe, onOk = std::move (onOk), afterClose = std::move (afterClose)] (int result)
    {
        if (safe == nullptr)
            return;

        // The answers have to be read before the reset below destroys the boxes.
        if (result != 0 && safe->prompt != nullptr)
            onOk (*safe, *safe->prompt);

        // The modal machinery leaves the window to its owner.
        safe->prompt.reset();

        // JUCE expects a component to be on screen when it asks for keyboard focus.
        if (safe->isShowing())
            safe->grabKeyboardFocus();

        afterClose (*safe);
    }), false);
}
