/*
 * Stores routes as properties in JUCE value trees, with one setup node per rig below either a
 * voice's routing node or a line's device node. Both sides go through the same helpers for
 * finding, creating, filling and removing a setup, so they match names and clamp channels alike.
 * Readers start from the caller's fallbacks and overwrite them with what the setup holds, adding
 * no nodes; writers create the missing nodes on the way down. A ValueTree is a handle to shared
 * data, so writing through a returned node changes the state it belongs to.
 */
#include "Service/Playback/RigRoutes.h"

#include "Service/Patterns/RhythmPattern.h"

#include <algorithm>

namespace ids = selkor::ids;

namespace
{
    int clampChannel (int channel) noexcept
    {
        return std::clamp (channel, 1, 16);
    }

    /** The first child of the given type whose key property equals the key; never for an empty key. */
    juce::ValueTree findKeyed (const juce::ValueTree& parent, const juce::Identifier& type,
                               const juce::Identifier& keyProperty, const juce::String& key)
    {
        // A node without the key property reads as empty text, so an empty key would match it.
        if (key.isEmpty())
            return {};

        // An invalid parent has no children, so lookups can be chained and only the last result
        // needs testing.
        for (const auto& child : parent)
            if (child.hasType (type) && child.getProperty (keyProperty).toString() == key)
                return child;

        return {};
    }

    // The parent is taken by value, but the copy refers to the same node, so the new setup lands
    // in the caller's tree.
    juce::ValueTree getOrCreateSetup (juce::ValueTree parent, const juce::String& rig, juce::UndoManager* undoManager)
    {
        if (! parent.isValid() || rig.isEmpty())
            return {};

        auto setup = findKeyed (parent, ids::setup, ids::rig, rig);

        if (! setup.isValid())
        {
            // The rig name is set before the node is attached, so listeners see a setup that
            // already has its key, and undo has a single append to take back.
            setup = juce::ValueTree (ids::setup, { { ids::rig, rig } });
            parent.appendChild (setup, undoManager);
        }

        return setup;
    }

    bool removeSetup (juce::ValueTree parent, const juce::String& rig, juce::UndoManager* undoManager)
    {
        const auto setup = findKeyed (parent, ids::setup, ids::rig, rig);

        if (! setup.isValid())
            return false;

        // Only the first match goes; if the tree holds a second setup for the same rig, that one
        // is found from then on.
        parent.removeChild (setup, undoManager);
        return true;
    }

    // Writes the properties that voices and lines have in common. The note belongs to voices
    // alone, so setVoiceRoute adds it separately.
    void writeSetupPlace (juce::ValueTree& setup, const juce::String& device, const juce::String& part, int channel,
                          juce::UndoManager* undoManager)
    {
        setup.setProperty (ids::device, device, undoManager);
        setup.setProperty (ids::part, part, undoManager);
        setup.setProperty (ids::channel, clampChannel (channel), undoManager);
    }

    // Looks without creating, so resolving or removing a route does not add a routing node to the
    // voice.
    juce::ValueTree findVoiceRouting (const juce::ValueTree& pattern, int voice)
    {
        return getVoice (pattern, voice).getChildWithName (ids::routing);
    }
}

juce::ValueTree getOrCreateVoiceRouting (juce::ValueTree& pattern, int voice, juce::UndoManager* undoManager)
{
    auto voiceNode = getVoice (pattern, voice);

    if (! voiceNode.isValid())
        return {};

    return voiceNode.getOrCreateChildWithName (ids::routing, undoManager);
}

juce::ValueTree findVoiceRouteSetup (const juce::ValueTree& pattern, int voice, const juce::String& rig)
{
    return findKeyed (findVoiceRouting (pattern, voice), ids::setup, ids::rig, rig);
}

juce::ValueTree getOrCreateVoiceRouteSetup (juce::ValueTree& pattern, int voice, const juce::String& rig,
                                            juce::UndoManager* undoManager)
{
    // Tested before the nested call below, which would otherwise append a routing node for a rig
    // that cannot get a setup.
    if (rig.isEmpty())
        return {};

    return getOrCreateSetup (getOrCreateVoiceRouting (pattern, voice, undoManager), rig, undoManager);
}

VoiceRoute resolveVoiceRoute (const juce::ValueTree& pattern, int voice, const juce::String& rig, int fallbackChannel,
                              int fallbackNote)
{
    VoiceRoute route;
    route.channel = clampChannel (fallbackChannel);
    // The fallback note is passed through unchecked, so a caller can give -1 and recognise it in
    // the result.
    route.note = fallbackNote;

    const auto setup = findVoiceRouteSetup (pattern, voice, rig);

    if (! setup.isValid())
        return route;

    route.device = setup.getProperty (ids::device).toString();
    route.part = setup.getProperty (ids::part).toString();

    // A missing property would convert to 0 and be clamped to channel 1, hiding the caller's
    // fallback.
    if (setup.hasProperty (ids::channel))
        route.channel = clampChannel (setup.getProperty (ids::channel));

    // Here too absence has to be told apart from 0, which is a valid MIDI note. A stored note out
    // of range, such as 200, leaves the fallback in place.
    if (setup.hasProperty (ids::note))
    {
        const int note = setup.getProperty (ids::note);

        if (note >= 0 && note <= 127)
            route.note = note;
    }

    return route;
}

void setVoiceRoute (juce::ValueTree& pattern, int voice, const juce::String& rig, const juce::String& device,
                    const juce::String& part, int channel, int note, juce::UndoManager* undoManager)
{
    auto setup = getOrCreateVoiceRouteSetup (pattern, voice, rig, undoManager);

    if (! setup.isValid())
        return;

    writeSetupPlace (setup, device, part, channel, undoManager);

    // Without a stored note, resolveVoiceRoute returns the caller's fallback note again, so
    // passing -1 here hands the choice back to the caller.
    if (note >= 0 && note <= 127)
        setup.setProperty (ids::note, note, undoManager);
    else
        setup.removeProperty (ids::note, undoManager);
}

bool removeVoiceRoute (juce::ValueTree& pattern, int voice, const juce::String& rig, juce::UndoManager* undoManager)
{
    return removeSetup (findVoiceRouting (pattern, voice), rig, undoManager);
}

juce::ValueTree getOrCreateMelodicRouting (juce::ValueTree& state, juce::UndoManager* undoManager)
{
    if (! state.isValid())
        return {};

    return state.getOrCreateChildWithName (ids::melodicRouting, undoManager);
}

juce::ValueTree findRoutingDevice (const juce::ValueTree& state, const juce::String& id)
{
    return findKeyed (state.getChildWithName (ids::melodicRouting), ids::device, ids::id, id);
}

juce::ValueTree getOrCreateRoutingDevice (juce::ValueTree& state, const juce::String& id, juce::UndoManager* undoManager)
{
    // A device with an empty id could not be found again, so each call would append another one.
    if (id.isEmpty() || ! state.isValid())
        return {};

    auto device = findRoutingDevice (state, id);

    if (! device.isValid())
    {
        device = juce::ValueTree (ids::device, { { ids::id, id } });
        // The parent node is created only now that there is a device to put in it. After the
        // append, the local handle refers to the attached node, so the caller can write through
        // it.
        getOrCreateMelodicRouting (state, undoManager).appendChild (device, undoManager);
    }

    return device;
}

juce::ValueTree findRoutingSetup (const juce::ValueTree& state, const juce::String& id, const juce::String& rig)
{
    return findKeyed (findRoutingDevice (state, id), ids::setup, ids::rig, rig);
}

juce::ValueTree getOrCreateRoutingSetup (juce::ValueTree& state, const juce::String& id, const juce::String& rig,
                                         juce::UndoManager* undoManager)
{
    // As with the voices, the empty name is refused before the nested call can add a device node
    // that nothing asked for.
    if (rig.isEmpty())
        return {};

    return getOrCreateSetup (getOrCreateRoutingDevice (state, id, undoManager), rig, undoManager);
}

RigPart readRigPart (const juce::ValueTree& state, const juce::String& id, const juce::String& rig, int fallbackChannel)
{
    RigPart rigPart;
    rigPart.channel = clampChannel (fallbackChannel);

    const auto setup = findRoutingSetup (state, id, rig);

    if (! setup.isValid())
        return rigPart;

    rigPart.device = setup.getProperty (ids::device).toString();
    rigPart.part = setup.getProperty (ids::part).toString();

    // The same guard as in resolveVoiceRoute: a setup without a channel keeps the clamped fallback
    // instead of turning into channel 1.
    if (setup.hasProperty (ids::channel))
        rigPart.channel = clampChannel (setup.getProperty (ids::channel));

    return rigPart;
}

void setRigPart (juce::ValueTree& state, const juce::String& id, const juce::String& rig, const juce::String& device,
                 const juce::String& part, int channel, juce::UndoManager* undoManager)
{
    // Creates the line's device node and setup when needed; with an empty id or rig name the
    // result is invalid and nothing is written.
    auto setup = getOrCreateRoutingSetup (state, id, rig, undoManager);

    if (setup.isValid())
        writeSetupPlace (setup, device, part, channel, undoManager);
}

bool removeRigPart (juce::ValueTree& state, const juce::String& id, const juce::String& rig, juce::UndoManager* undoManager)
{
    // The device node stays even when its last setup goes, so the line's deviceOwned flag
    // survives.
    return removeSetup (findRoutingDevice (state, id), rig, undoManager);
}

bool isLineDeviceOwned (const juce::ValueTree& state, const juce::String& id)
{
    return isLineDeviceOwnedIn (state.getChildWithName (ids::melodicRouting), id);
}

bool isLineDeviceOwnedIn (const juce::ValueTree& melodicRouting, const juce::String& id)
{
    return readFlagProperty (findKeyed (melodicRouting, ids::device, ids::id, id), ids::deviceOwned);
}

void setLineDeviceOwned (juce::ValueTree& state, const juce::String& id, bool owned, juce::UndoManager* undoManager)
{
    if (isLineDeviceOwned (state, id) == owned)
        return;

    if (owned)
    {
        // Ownership can be set for a line that has no setups yet, so its device node may have to
        // be created first.
        auto device = getOrCreateRoutingDevice (state, id, undoManager);

        if (device.isValid())
            device.setProperty (ids::deviceOwned, 1, undoManager);

        return;
    }

    auto device = findRoutingDevice (state, id);
    // Off is stored as the absence of the property. The node itself stays, because it also holds
    // the line's setups.
    device.removeProperty (ids::deviceOwned, undoManager);
}
