/*
 * Shows one part's MIDI channel as a button label and lets a menu change it. A click and the
 * context opener both build a fresh menu and pass it to showBuiltMenu(); the chosen item id leads
 * to applyChannel(), which writes the channel to the engine and has refreshLabel() read it back.
 * Role and index together pick which of the engine's channels is read and written. Separately, a
 * timer polls the route state that decides whether paintButton() adds a warning.
 */
#include "Gui/MainPanel/TargetButton.h"

#include "Gui/Controls/ComponentAnnotations.h"
#include "SelkorEngine.h"
#include "SelkorIdentifiers.h"
#include "Service/Patterns/RhythmVoice.h"

namespace
{
    constexpr int targetButtonRefreshMs = 250;
    const juce::Colour targetButtonWarningColour { 0xffff0000 };

    bool isTargetVoice (int index) noexcept
    {
        return index >= 0 && index < SelkorEngine::numRhythmVoices;
    }

    juce::String targetButtonTooltip (TargetButton::Role role, int index)
    {
        switch (role)
        {
            case TargetButton::Role::deviceA: return "Device A (red)\nWhere device A's notes go";
            case TargetButton::Role::deviceB: return "Device B (blue)\nWhere device B's notes go";
            case TargetButton::Role::chord:   return "Chord part\nWhere the chords go";
            case TargetButton::Role::rhythmVoice: break;
        }

        if (index < 0)
            return "Rhythm part\nWhere the rhythm's hits go";

        return "Rhythm voice " + juce::String (index + 1) + "\nWhere this voice's hits go";
    }
}

TargetButton::TargetButton (SelkorEngine& owner, Role routedRole, int routedIndex)
    : engine (owner), role (routedRole), index (routedIndex)
{
    // The SafePointer turns null when the button is deleted, so an opener that runs late does
    // nothing.
    selkor::setContextOpener (*this, [safe = juce::Component::SafePointer<TargetButton> (this)]
    {
        if (safe == nullptr)
            return;

        auto menu = safe->buildMenu();
        safe->showBuiltMenu (menu, selkor::menu::Trigger::contextClick);
    });

    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    engine.addChangeListener (this);
    startTimer (targetButtonRefreshMs);
    refreshLabel();
}

TargetButton::~TargetButton()
{
    // The engine's listener list holds plain pointers, so a button left in it would be called
    // after its deletion.
    engine.removeChangeListener (this);
}

void TargetButton::setIndex (int newIndex)
{
    index = newIndex;
    refreshLabel();
}

// The chord channel is limited to 0..16, while the device channels come back as stored. A voice is
// resolved against the rhythm part's channel, which it follows while its own is 0.
int TargetButton::effectiveChannel (SelkorEngine& engine, Role role, int index)
{
    const auto& values = engine.cachedValues();

    switch (role)
    {
        case Role::deviceA: return loadCached (values.channelA);
        case Role::deviceB: return loadCached (values.channelB);
        case Role::chord:   return juce::jlimit (0, 16, loadCached (engine.chordSequencer.channel));
        case Role::rhythmVoice: break;
    }

    if (index < 0)
        return engine.getRhythmPartChannel();

    return resolveVoiceChannel (engine.rhythmTree(), index, engine.getRhythmPartChannel());
}

juce::String TargetButton::channelLabel (SelkorEngine& engine, Role role, int index)
{
    const auto channel = effectiveChannel (engine, role, index);
    return channel > 0 ? "Ch " + juce::String (channel) : juce::String ("None");
}

juce::String TargetButton::longFormOf (const juce::String& label)
{
    auto text = label;

    for (int channel = 16; channel >= 1; --channel)
        text = text.replace ("Ch " + juce::String (channel), "MIDI channel " + juce::String (channel));

    return text;
}

void TargetButton::refreshLabel()
{
    const auto text = channelLabel (engine, role, index);
    setButtonText (text);
    setTooltip (targetButtonTooltip (role, index));

    // "None" comes back from longFormOf() unchanged, so it gets an empty long form instead of a
    // copy of the label.
    const auto longForm = longFormOf (text);
    selkor::setLongForm (*this, longForm != text ? longForm : juce::String());
}

// A voice is ticked by its own channel, not the effective one: with own channel 0 and rhythm
// channel 10, "Follow Global (Ch 10)" is ticked and "Channel 10" is not. The other parts have
// nothing to follow, so they get "None" in that place.
juce::PopupMenu TargetButton::buildMenu()
{
    juce::PopupMenu menu;
    const auto addChannel = [&menu] (int itemId, const juce::String& text, bool selected)
    {
        selkor::menu::addRadioItem (menu, itemId, text, true, selected, juce::Colours::transparentBlack, 0, 0);
    };

    int chosenChannel = 0;

    if (role == Role::rhythmVoice && index >= 0)
    {
        const auto rhythmChannel = engine.getRhythmPartChannel();
        const auto own = getVoiceChannel (engine.rhythmTree(), index);
        const auto global = rhythmChannel >= 1 ? "Ch " + juce::String (rhythmChannel) : juce::String ("None");
        addChannel (followGlobalItemId, "Follow Global (" + global + ")", own == 0);
        chosenChannel = own;
    }
    else
    {
        chosenChannel = effectiveChannel (engine, role, index);
        addChannel (noneItemId, "None", chosenChannel < 1);
    }

    menu.addSeparator();

    for (int channel = 1; channel <= 16; ++channel)
        addChannel (noneItemId + channel, "Channel " + juce::String (channel), channel == chosenChannel);

    return menu;
}

void TargetButton::showBuiltMenu (juce::PopupMenu& menu, selkor::menu::Trigger trigger)
{
    const auto options = juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth());

    selkor::menu::show (menu, options, trigger, [safe = juce::Component::SafePointer<TargetButton> (this)] (int chosen)
    {
        if (safe == nullptr)
            return;

        // Taking noneItemId off the id gives the channel: 256 is 0 and 266 is 10. The range
        // accepts ids up to 287 and caps them at 16. An id outside both branches, such as the 0
        // that JUCE uses for a dismissed menu, changes nothing.
        if (chosen >= noneItemId && chosen <= noneItemId + 31)
            safe->applyChannel (juce::jmin (chosen - noneItemId, 16));
        else if (chosen == followGlobalItemId)
            safe->applyChannel (0);
    });
}

void TargetButton::applyChannel (int channel)
{
    auto& undo = engine.undoManager;

    // Opened before anything is compared: choosing the channel already set is still a step.
    undo.beginAction ("midi-direct-channel", juce::String (channel));

    auto& values = engine.cachedValues();

    if (role == Role::chord)
    {
        engine.setParameterChildValue ("CHORD:CHANNEL", (float) channel);
    }
    else if (role == Role::deviceA || role == Role::deviceB)
    {
        const auto deviceB = role == Role::deviceB;

        // Without a settings file only this write is skipped; the engine's own value still
        // changes.
        if (auto* file = engine.getApplicationProperties().getUserSettings())
            file->setValue (deviceB ? "settings/device/B/channel" : "settings/device/A/channel", channel);

        (deviceB ? values.channelB : values.channelA).setValue (channel, &undo);
        engine.updateUsedChannelMask (-1);
    }

    if (role != Role::rhythmVoice)
    {
        engine.syncRhythmVoices();
    }
    else if (index >= 0)
    {
        auto rhythm = engine.rhythmTree();

        // The index must be checked before it subscripts the sequencer's voices below. Leaving
        // here writes no channel, though the undo action has already begun.
        if (! rhythm.isValid() || ! isTargetVoice (index))
            return;

        setVoiceChannel (rhythm, index, channel, &undo);
        // The sequencer keeps its own copy beside the undoable one in the tree, with a channel
        // outside 1..16 stored as 0. Both are written before the channel mask and the voices are
        // updated.
        engine.rhythmSequencer.voices[(size_t) index].settings[RhythmVoiceRecord::channel]
            .store (channel >= 1 && channel <= 16 ? channel : 0);
        engine.updateUsedChannelMask (-1);
        engine.syncRhythmVoices();
    }
    else
    {
        engine.setRhythmChannel (channel);
    }

    refreshLabel();
}

void TargetButton::mouseDown (const juce::MouseEvent& event)
{
    juce::TextButton::mouseDown (event);
}

void TargetButton::clicked()
{
    auto menu = buildMenu();
    showBuiltMenu (menu, selkor::menu::Trigger::anchored);
}

void TargetButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::TextButton::paintButton (g, highlighted, down);

    if (warningState == 2)
        paintRouteWarning (g);
}

void TargetButton::paintRouteWarning (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (targetButtonWarningColour);
    g.drawRoundedRectangle (bounds.reduced (0.75f), 3.0f, 1.0f);

    // The triangle takes half the button's height, at most 10, and sits 2 in from the bottom right
    // corner: a button of 60 by 16 gives a side of 8, with the base from (50, 14) to (58, 14) and
    // the tip at (54, 6).
    const auto side = juce::jmin (10.0f, bounds.getHeight() * 0.5f);
    const auto corner = bounds.getBottomRight() - juce::Point<float> (2.0f, 2.0f);
    juce::Path triangle;
    triangle.addTriangle (corner.x - side, corner.y, corner.x, corner.y, corner.x - side * 0.5f, corner.y - side);
    g.fillPath (triangle);
    g.setColour (juce::Colours::black);
    g.setFont (side * 0.8f);
    g.drawText ("!", juce::Rectangle<float> (corner.x - side, corner.y - side * 0.8f, side, side * 0.8f),
                juce::Justification::centred, false);
}

// Gives 2 for a warning and 0 for none. A route status counts only for the edit revision it was
// stored under: a new revision resets it to unresolved, which gives 0. The output devices are
// listed only for a resolved route that is not direct.
int TargetButton::routeWarningNow()
{
    const auto key = engine.undoManager.editRevision.load();

    if (key != routeStatusKey)
    {
        routeStatus = {};
        routeStatusKey = key;
    }

    if (! routeStatus.resolved)
        return 0;

    const auto portAvailable = [this]
    {
        for (const auto& device : juce::MidiOutput::getAvailableDevices())
            if (device.name == routeStatus.portName)
                return true;

        return false;
    };

    return routeStatus.direct || ! portAvailable() ? 2 : 0;
}

juce::String TargetButton::getTooltip()
{
    // The holds are set again at every request, so they match the route state at the moment the
    // tooltip is read.
    if (routeWarningNow() == 2)
        selkor::setHolds (*this, { "not reachable (the device is missing or its MIDI port is unavailable) - sending to Direct instead" }, { 2 });
    else
        selkor::setHolds (*this, {}, {});

    return juce::TextButton::getTooltip();
}

void TargetButton::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

void TargetButton::timerCallback()
{
    const auto state = routeWarningNow();

    // The poll runs four times a second, so it repaints only when the state has changed.
    if (state != warningState)
    {
        warningState = state;
        repaint();
    }
}
