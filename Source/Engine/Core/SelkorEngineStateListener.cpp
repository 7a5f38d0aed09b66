/*
 * Turns each change of the engine's state tree into the follow-up work it needs: marking derived
 * data stale, mirroring a few values into the sequencers and reporting whether the change counts
 * as content. A property write passes through noteStatePropertyChanged, which reports exactly
 * once, and a write to a PARAM node's value then goes on to reactToParameterNodeWrite. Added and
 * removed children share one path. The record of the last change, the channel mask and the
 * modulation slots are touched on the message thread only; on other threads those steps are
 * skipped.
 */
#include "SelkorEngine.h"
#include "Engine/Core/EngineUtilities.h"
#include "Utility/IntegerArithmetic.h"
#include "Utility/MessageThreadId.h"
#include "SelkorProcessor.h"

namespace
{
    namespace ids = selkor::ids;

    bool isOneOf (const juce::Identifier& property, std::initializer_list<juce::Identifier> options)
    {
        for (const auto& option : options)
            if (property == option)
                return true;

        return false;
    }

    // Holds the same twelve ids as styleOriginPropertyIds(), so an id added to one list has to go
    // into the other for the two to agree.
    bool isStyleOriginProperty (const juce::Identifier& property)
    {
        return isOneOf (property, { ids::rhythmStyleId, ids::rhythmFlavour, ids::rhythmWrittenByStyle, ids::rhythmWrittenByEngine,
                                    ids::melodicStyleId, ids::melodicFlavour, ids::melodicWrittenByStyle, ids::melodicWrittenByEngine,
                                    ids::chordStyleId, ids::chordFlavour, ids::chordWrittenByStyle, ids::chordWrittenByEngine });
    }

    /** A property's value as an int, as the framework casts it but held inside int's range: a
        damaged or crafted state may hold any number anywhere, and casting a double that int
        cannot hold is undefined. */
    int intOf (const juce::var& value)
    {
        return value.isDouble() ? Utility::clampedInteger<int> ((double) value) : (int) value;
    }

    /** The voice slot 0..20 a rhythm voice node stands for, -1 for none. */
    int voiceSlotOf (const juce::ValueTree& voice)
    {
        // A missing index reads as -1 and an index of 21 is past the last slot; both give -1,
        // which callers test before indexing the voices array.
        const int index = intOf (voice.getProperty (ids::index, -1));
        return index >= 0 && index < RhythmSequencer::numVoices ? index : -1;
    }
}

void SelkorEngine::reportStateChange (bool content)
{
    // Content changes also count into the bond's shared revision (contentEditCount).
    noteStateChanged (content);
}

void SelkorEngine::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    noteStatePropertyChanged (tree, property);

    if (property == ids::value && tree.hasType (ids::PARAM))
        reactToParameterNodeWrite (tree);
}

// The reactions come first and the classification last, because the classification returns early:
// a reaction placed below it would be skipped for ledger nodes, bond-shared parameters and nodes
// below the root.
void SelkorEngine::noteStatePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    variants.agreement.notePropertyChanged (tree);
    const auto root = parameters.state;
    // Tree equality means the same underlying node, not equal content, so this holds for the root
    // itself and not for a copy of it.
    const auto isRoot = tree == root;

    // A root child found by id that takes another one is looked up afresh.
    if (property == ids::id && tree.getParent() == root)
        crossThread.rootChildrenRevision.fetch_add (1);
    const auto onMessageThread = selkor::isMessageThread();

    if (isRoot && property == ids::syncType)
        enforceStandaloneSyncType();

    if (onMessageThread)
    {
        // The two addresses below point into the text of these stored identifiers, so the
        // identifiers are assigned first and have to outlive the use of the addresses.
        messageThread.lastChangedType = tree.getType();
        messageThread.lastChangedProperty = property;
        messageThread.changedNodeType = messageThread.lastChangedType.getCharPointer().getAddress();
        messageThread.changedProperty = messageThread.lastChangedProperty.getCharPointer().getAddress();
        nameForeignTransaction (tree, property);
    }

    if (isOneOf (property, { ids::distributeA, ids::distributeB, ids::channelA, ids::channelB }))
    {
        if (onMessageThread)
            updateUsedChannelMask (-1);

        armRoutingRefresh_();
    }

    if (isStyleOriginProperty (property))
        armStyleOriginRefresh_();

    // Neither the node's type nor its parent is checked here, so one write marks all three orders
    // stale.
    if (property == ids::order || property == ids::hidden)
    {
        crossThread.rhythmVoiceOrderDirty.store (true);
        crossThread.melodicDeviationOrderDirty.store (true);
        crossThread.chordDeviationOrderDirty.store (true);
    }

    // The rhythm node keeps one of each per lane: "devOrder0" ... "devHidden3".
    if (property.toString().startsWith (ids::devOrder.toString()) || property.toString().startsWith (ids::devHidden.toString()))
        crossThread.rhythmDeviationOrderDirty.store (true);

    // The macro targets are texts, which only the message thread reads.
    if (property == ids::target && onMessageThread)
        rebuildModulationSlots();

    const auto parent = tree.getParent();
    const auto rhythm = root.getChildWithName (ids::rhythm);
    const auto isRhythmVoice = tree.hasType (ids::voice) && rhythm.isValid() && parent == rhythm;
    // Removing a property raises this callback too; the default then makes the flag 0. Any nonzero
    // number, such as 5, becomes 1.
    const auto flag = intOf (tree.getProperty (property, 0)) != 0 ? 1 : 0;

    if (property == ids::hidden)
    {
        const auto type = tree.getType().toString();

        if (type.startsWith (selkor::deviationLanePrefix) && parent == root.getChildWithName (ids::melodic))
        {
            // What follows the prefix is the lane's name; if it matches no fixed lane, nothing is
            // stored and no view is marked.
            const auto laneName = type.substring ((int) std::strlen (selkor::deviationLanePrefix));

            for (int lane = 0; lane < LaneDefinitions::numFixedLanes; ++lane)
            {
                if (laneName == LaneDefinitions::names()[(size_t) lane])
                {
                    melodicSequencer.laneHidden[(size_t) lane].exchange (flag);
                    crossThread.stepsViewDirty.exchange (true);
                }
            }
        }
        else if (isRhythmVoice && voiceSlotOf (tree) >= 0)
        {
            // The value is stored before the flags are raised, so a reader that sees a flag finds
            // the new value.
            rhythmSequencer.voices[(size_t) voiceSlotOf (tree)].settings[RhythmVoiceRecord::hidden].exchange (flag);
            crossThread.rhythmStepCacheDirty.exchange (true);
            crossThread.stepsViewDirty.exchange (true);
        }
    }

    if (property == ids::currentRhythmVoice)
        crossThread.panelsRefreshPending.exchange (true);

    if (property == ids::deviceOwned && tree.hasType (ids::device) && parent == root.getChildWithName (ids::melodicRouting))
    {
        refreshLineDeviceOwnership();
        crossThread.stepsViewDirty.exchange (true);
        crossThread.panelsRefreshPending.exchange (true);
    }

    // The same deviceOwned property is handled above for a device node under the melodic routing;
    // here it belongs to a rhythm voice.
    if ((property == ids::muted || property == ids::deviceOwned) && isRhythmVoice && voiceSlotOf (tree) >= 0)
    {
        auto& voice = rhythmSequencer.voices[(size_t) voiceSlotOf (tree)];
        (property == ids::muted ? voice.settings[RhythmVoiceRecord::muted] : voice.deviceOwned).exchange (flag);
        crossThread.rhythmStepCacheDirty.exchange (true);
        crossThread.stepsViewDirty.exchange (true);
    }

    // The demo sound switch is written to the unifiedLocal node, so flipping it is reported but
    // not as content.
    if (tree.hasType (ids::ledger) || tree.hasType (ids::unifiedLocal))
    {
        reportStateChange (false);
        return;
    }

    // The bond shares these with its members itself; a local move of one is not content.
    if (tree.hasProperty (ids::id) && selkor::bondSharedParameterIds().contains (tree[ids::id].toString()))
    {
        crossThread.lastSharedEditTime.store (undoManager.nowMs());
        reportStateChange (false);
        return;
    }

    // Everything below the root that gets this far is content: muting a rhythm voice is mirrored
    // above and also counted here.
    if (! isRoot)
    {
        reportStateChange (true);
        return;
    }

    const auto name = property.toString();

    // Content is the default for root properties: one that is not classed as local counts as an
    // edit of the music.
    if (! messageThread.rootPropertyClasses.isLocalProperty (name))
    {
        reportStateChange (true);
        return;
    }

    // Routing is saved with the project but is no parameter: hosts learn of it this way.
    if (messageThread.rootPropertyClasses.isRoutingProperty (name) && onMessageThread)
        processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));

    reportStateChange (false);
}

void SelkorEngine::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    variants.agreement.noteChildAddedOrRemoved (parent, child);

    if (parent == parameters.state)
        crossThread.rootChildrenRevision.fetch_add (1);

    // Returns before the last-change record and the order flags, but after the root revision has
    // moved on, since lookups among the root's children must still notice the node.
    if (child.hasType (ids::unifiedLocal))
    {
        reportStateChange (false);
        return;
    }

    if (selkor::isMessageThread())
    {
        messageThread.lastChangedType = parent.getType();
        // A child change names no property, so the one left from an earlier write is cleared.
        messageThread.lastChangedProperty = {};
        messageThread.changedNodeType = messageThread.lastChangedType.getCharPointer().getAddress();
        messageThread.changedProperty = "";
        nameForeignTransaction (parent, {});
    }

    // Set for any child, whatever its type, since an order depends on which nodes exist.
    crossThread.rhythmVoiceOrderDirty.store (true);
    crossThread.melodicDeviationOrderDirty.store (true);
    crossThread.rhythmDeviationOrderDirty.store (true);
    crossThread.chordDeviationOrderDirty.store (true);
    reportStateChange (true);

    // A node that arrives with its value already set raises no property change for it, so the
    // reaction is started from here.
    if (child.hasType (ids::PARAM))
        reactToParameterNodeWrite (child);
}

void SelkorEngine::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // The child is already detached at this point, so the shared path works from the parent
    // argument and not from the child's own parent.
    valueTreeChildAdded (parent, child);
}

void SelkorEngine::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    variants.agreement.noteChildOrderChanged (parent);

    // A move adds no node but shifts positions among the root's children, so earlier lookups are
    // marked stale here as well.
    if (parent == parameters.state)
        crossThread.rootChildrenRevision.fetch_add (1);

    reportStateChange (true);
}

void SelkorEngine::valueTreeRedirected (juce::ValueTree&)
{
    // The state was replaced as a whole: what was looked up among the root's children is stale.
    crossThread.rootChildrenRevision.fetch_add (1);
}
