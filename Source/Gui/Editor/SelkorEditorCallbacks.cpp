/*
 * Carries out the editor's replies to menus, panels and prompts: closing a side panel, filling the
 * bond channel menu, deriving the transport controls, and showing bubbles, the about window and
 * the preset questions. Several decisions sit in functions that work from their arguments, such as
 * transportControlsFor and newPresetMessage, while the methods around them read the engine and
 * apply the result. Prompts are asynchronous: showPrompt keeps the window in the prompt member and
 * runs the given action later, once the user has agreed and if the editor still exists.
 */
#include "SelkorEditor.h"

#include "Engine/Core/SelkorEngineAlertWindow.h"
#include "Gui/Overlays/AboutWindow.h"
#include "Gui/Controls/ComponentAnnotations.h"
#include "Gui/Overlays/InScreenModal.h"
#include "Gui/Steps/PagerControls.h"
#include "Gui/Controls/SelkorMenu.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "SelkorPalette.h"
#include "Service/Presets/PresetManager.h"

namespace ids = selkor::ids;

namespace
{
    // One below the first id in use, because channels count from 1: channel 1 of kind 0 gets 500,
    // the value the menu's callback subtracts.
    constexpr int selkorCallbacksFirstChannelId = 499;
    constexpr int selkorCallbacksPassBubbleMs = 800;
    constexpr int selkorCallbacksCoreHoldSide = 3;

    /** A member is named by its track, else its instance, else "a member". */
    juce::String selkorCallbacksMemberName (const SelkorEditor::BondChannelFacts::Member& member)
    {
        if (member.trackName.isNotEmpty())
            return member.trackName;

        return member.instanceName.isNotEmpty() ? member.instanceName : juce::String ("a member");
    }
}

//==============================================================================
SelkorEditor::SidePanelSwitch SelkorEditor::sidePanelSwitchFor (const juce::String& name)
{
    // The names double as dock ids and as the middle of the undo id: "clips" gives
    // "view-close-clips-panel". A name that is not listed yields an empty actionId, which
    // closeSidePanel takes as nothing to write.
    static const std::pair<const char*, const juce::Identifier*> panels[] {
        { "plugins", &ids::showPlugins },
        { "hardware", &ids::showHardware },
        { "algorithmic-generator", &ids::showAlgorithmicGenerator },
        { "clips", &ids::showClips },
        { "history", &ids::showHistory },
        { "manual", &ids::showManual },
        { "origin", &ids::showOrigin },
    };

    for (const auto& [panelName, property] : panels)
        if (name == panelName)
            return { "view-close-" + name + "-panel", *property };

    return {};
}

void SelkorEditor::closeSidePanel (const juce::String& name)
{
    widthLadder.forget ("sidePanel");

    const auto closing = sidePanelSwitchFor (name);
    auto& state = engine.parameters.state;
    auto openPanels = 0;
    auto namedOpen = false;

    // Counts the open panels before the switch is cleared, since the hold has to be in place
    // before the layout changes.
    for (const auto* panel : { "plugins", "hardware", "algorithmic-generator", "clips", "history", "manual", "origin" })
    {
        const auto open = (int) state.getProperty (sidePanelSwitchFor (panel).property, 0) != 0;
        openPanels += open ? 1 : 0;
        namedOpen = namedOpen || (open && name == panel);
    }

    // Closing the last panel keeps the step grid's size: the window shrinks instead.
    std::optional<LayoutHold> hold;

    // With just history open, closing history takes the hold; with clips open as well it does not,
    // nor when the one open panel is another than the named. The hold lives until the function
    // returns, so the refresh and resized() below run under it.
    if (openPanels == 0 || (openPanels == 1 && namedOpen))
        hold.emplace (*this, selkorCallbacksCoreHoldSide);

    if (closing.actionId.isNotEmpty())
    {
        // Inside an open gesture no new action is begun, so the change joins that gesture's undo
        // step instead of splitting it.
        if (! engine.undoManager.isGestureOpen())
            engine.undoManager.beginAction (closing.actionId, {});

        state.setProperty (closing.property, 0, &engine.undoManager);
    }

    refreshPanels();
    topItems.refreshViewItems();
    resized();
    engine.requestEditorRepaint();
}

//==============================================================================
bool SelkorEditor::addBondChannelRows (juce::PopupMenu& menu, int kind, bool passiveMember, const BondChannelFacts& facts)
{
    // Resets the caller's colour to transparent first, which the loops read as "keep the default".
    // Just kind 1 marks the two outputs, and if both use the same channel the first output's name
    // and colour win.
    const auto channelText = [&] (int channel, juce::Colour& colour)
    {
        auto text = "Ch " + juce::String (channel);
        colour = {};

        if (kind == 1 && channel == facts.outputAChannel)
        {
            colour = facts.outputAColour;
            text << " " << facts.outputAName;
        }
        else if (kind == 1 && channel == facts.outputBChannel)
        {
            colour = facts.outputBColour;
            text << " " << facts.outputBName;
        }

        return text;
    };

    // Two forms of the same menu. A member that can choose gets sixteen tickable rows; a passive
    // one gets disabled rows for the channels in use, with the names of those who send there. Both
    // return whether a channel is in use, not whether rows were added.
    if (! passiveMember)
    {
        for (int channel = 1; channel <= 16; ++channel)
        {
            juce::Colour colour;
            juce::PopupMenu::Item row (channelText (channel, colour));
            // Id and mask bit run in step: kind 2, channel 16 has id 499 + 32 + 16 = 547 and bit
            // 47, the last of the 48.
            row.itemID = selkorCallbacksFirstChannelId + 16 * kind + channel;
            row.isTicked = ((facts.ownEmitMask >> (16 * kind + channel - 1)) & 1u) != 0;

            if (! colour.isTransparent())
                row.colour = colour;

            menu.addItem (row);
        }

        return ! facts.channelsInUse.isEmpty();
    }

    for (const auto channel : facts.channelsInUse)
    {
        juce::StringArray names;

        // A channel can be in use while no member in this list sends on it, because the list
        // leaves out this instance and stale members. Such a row reads "nobody".
        for (const auto& member : facts.otherMembers)
            if (((member.emitMask >> (16 * kind + channel - 1)) & 1u) != 0)
                names.add (selkorCallbacksMemberName (member));

        juce::Colour colour;
        juce::PopupMenu::Item row (channelText (channel, colour) + " - " + (names.isEmpty() ? juce::String ("nobody") : names.joinIntoString (", ")));
        row.itemID = selkorCallbacksFirstChannelId + 16 * kind + channel;
        row.isEnabled = false;

        if (! colour.isTransparent())
            row.colour = colour;

        selkor::menu::setItemMark (row, 4, 0);
        menu.addItem (row);
    }

    return ! facts.channelsInUse.isEmpty();
}

SelkorEditor::BondChannelFacts SelkorEditor::bondChannelFacts (int kind) const
{
    BondChannelFacts facts;
    facts.channelsInUse = engine.getChannelsInUse (kind);
    facts.outputAChannel = loadCached (engine.cachedValues().channelA);
    facts.outputBChannel = loadCached (engine.cachedValues().channelB);
    facts.outputAColour = selkor::palette::red;
    facts.outputBColour = selkor::palette::noteBlue;
    facts.ownEmitMask = engine.getBondEmit();

    // This instance's own mask is carried in ownEmitMask, and stale entries would name senders
    // that are no longer current.
    for (const auto& member : engine.getBondMembers())
        if (! member.self && ! member.stale)
            facts.otherMembers.push_back ({ member.trackName, member.displayName, member.emitMask });

    return facts;
}

//==============================================================================
SelkorEditor::TransportControls SelkorEditor::transportControlsFor (int syncType, bool passiveMember, bool enginePlaying,
                                                                    bool hostPlaying, bool bondPlaying) noexcept
{
    TransportControls controls;
    // Being a passive member overrides the sync type: the controls are available, the state comes
    // from the bond and the chip is locked. Otherwise type 1 follows the host and the other types
    // follow the engine. Type 2 without membership gives no controls and no clickable chip.
    controls.available = syncType == 0 || syncType == 1 || passiveMember;
    controls.playing = passiveMember ? bondPlaying : (syncType == 1 ? hostPlaying : enginePlaying);
    controls.syncChipClickable = ! (syncType == 2 || passiveMember);
    return controls;
}

void SelkorEditor::refreshTransportControls()
{
    if (! engine.isStandalone())
        return;

    topItems.refreshSyncChip();
    topItems.refreshTransportItems();

    // The && below means the bond transport is read for a passive member alone; for others the
    // argument is simply false.
    const auto passive = engine.isPassiveStandaloneMember();
    transportControls = transportControlsFor (loadCached (engine.cachedValues().syncType), passive,
                                              engine.enginePlaying().load(), engine.hostTransport.isPlaying(),
                                              passive && engine.readBondTransport().playing);

    // The constructor lays the window out once it has its size.
    if (constructionDepth == 0)
        resized();
}

//==============================================================================
void SelkorEditor::showTransientBubble (juce::Component& component, const juce::String& text, int milliseconds)
{
    // Placement flags for above, below, left and right: the manager's own rules pick the side.
    hoverBubbles.showTransient (component, text, milliseconds, 15);
}

void SelkorEditor::showCurrentPass (bool showBubble)
{
    auto& steps = getStepsPanel();
    const auto caption = steps.pagerText();
    // The label is set without notification, so its listeners do not take the new caption for user
    // input.
    steps.pagerLabel().setText (caption, juce::dontSendNotification);

    if (showBubble)
        showTransientBubble (steps.pagerScrollBar(), caption, selkorCallbacksPassBubbleMs);
}

void SelkorEditor::showAboutWindow()
{
    if (isModalShown() || selkor::isModalDialogOpen())
        return;

    if (bondSurfaceActive)
    {
        // The surface has no room for it: a small window of its own, deleted by a posted message
        // so that its close button is not deleted while it is being pressed.
        auto window = std::make_unique<BandAboutWindow>();
        window->setContentOwned (new AboutWindowComponent (engine), true);
        window->centreAroundComponent (this, AboutWindowComponent::width, AboutWindowComponent::height);
        window->onClose = [safe = juce::Component::SafePointer<SelkorEditor> (this)]
        {
            juce::MessageManager::callAsync ([safe]
            {
                if (safe != nullptr)
                    safe->bandAboutWindow.reset();
            });
        };
        window->setVisible (true);
        window->toFront (true);
        // The member has to own the window, as the posted message closes it by resetting this
        // pointer.
        bandAboutWindow = std::move (window);
        return;
    }

    showInScreenModal (*this, std::make_unique<AboutWindowComponent> (engine), AboutWindowComponent::width,
                       AboutWindowComponent::height);
}

//==============================================================================
juce::String SelkorEditor::newPresetMessage (const juce::StringArray& patternNames, const juce::String& presetName)
{
    // One pattern "A" and a preset "Dusk" read: This empties 1 pattern (A) and drops the link to
    // preset 'Dusk'. Without a preset name the second clause is left out.
    auto message = "This empties " + juce::String (patternNames.size())
                 + (patternNames.size() == 1 ? " pattern (" : " patterns (") + patternNames.joinIntoString (", ") + ")";

    if (presetName.isNotEmpty())
        message << " and drops the link to preset '" << presetName << "'";

    return message + ".\nUndo brings it all back. New Pattern starts over the shown pattern only.";
}

void SelkorEditor::showPrompt (std::unique_ptr<juce::AlertWindow> window, std::function<void (SelkorEditor&)> onOk)
{
    selkor::addOkCancelButtons (*window);
    // The member owns the window, which is why enterModalState is told not to delete it on
    // dismissal.
    prompt = std::move (window);
    juce::Component::SafePointer<SelkorEditor> safe (this);

    prompt->enterModalState (true, juce::ModalCallbackFunction::create ([safe, onOk = std::move (onOk)] (int result)
    {
        if (safe == nullptr)
            return;

        // The window goes after its callback has returned.
        auto finished = std::move (safe->prompt);
        // callAsync needs a copyable function and a unique_ptr capture is not copyable, so
        // ownership moves to a shared_ptr. The window is deleted when the posted message is done
        // with it.
        juce::MessageManager::callAsync ([finished = std::shared_ptr<juce::AlertWindow> (std::move (finished))] {});

        // The prompt member is already empty here, so the action may open another prompt.
        if (result == 1)
            onOk (*safe);
    }), false);
}

void SelkorEditor::promptNewPreset()
{
    if (isModalShown())
        return;

    const auto presetName = engine.presetManager != nullptr ? engine.presetManager->currentPresetName() : juce::String();
    const auto message = newPresetMessage (engine.listVariantLabels(), presetName);
    showPrompt (std::make_unique<SelkorEngine::AlertWindow> ("New Preset", message, juce::MessageBoxIconType::NoIcon, this),
                [] (SelkorEditor& editor) { editor.engine.newPreset(); });
}

void SelkorEditor::promptDeletePreset (bool evenWithoutCurrentPreset)
{
    if (isModalShown() || engine.presetManager == nullptr)
        return;

    const auto presetName = engine.presetManager->currentPresetName();

    // Without a current preset there is nothing to name in the question, so it is skipped unless
    // the caller insists.
    if (presetName.isEmpty() && ! evenWithoutCurrentPreset)
        return;

    showPrompt (std::make_unique<SelkorEngine::AlertWindow> ("Delete Preset '" + presetName + "'",
                                                             "Are you sure you want to delete this preset?",
                                                             juce::MessageBoxIconType::NoIcon, this),
                [] (SelkorEditor& editor)
                {
                    // The answer arrives after promptDeletePreset has returned, so its earlier
                    // test of the manager no longer counts.
                    if (editor.engine.presetManager == nullptr)
                        return;

                    editor.engine.presetManager->deletePreset (editor.engine.presetManager->currentPresetName());
                    editor.topItems.refreshPresetList();
                });
}
