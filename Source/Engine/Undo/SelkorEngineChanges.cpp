/*
 * Turns one report of a state change into its bookkeeping. noteStateChanged updates atomic
 * counters and times on whichever thread calls it; on the message thread it goes on to the journal
 * and, for user changes, to the ledger. It reads the change source, node type and property from
 * messageThread, so these must be set before the call. recordLedgerEntry picks a kind from that
 * source and the last action id, and recentChanges turns the journal into objects for a reader.
 */
#include "SelkorEngine.h"
#include "Utility/MessageThreadId.h"
#include "Service/Playback/RigRoutes.h"

namespace
{
    bool isOneOf (const juce::String& text, std::initializer_list<const char*> options)
    {
        for (auto* option : options)
            if (text == option)
                return true;

        return false;
    }

    /** Sources whose changes are not the user's gestures: loading a preset or pattern, the host. */
    bool isLoadingSource (const juce::String& source)
    {
        return isOneOf (source, { "preset", "host", "pattern" });
    }
}

void SelkorEngine::noteStateChanged (bool fromUser)
{
    crossThread.snapshotRebuildRequested.store (true);

    const auto onMessageThread = selkor::isMessageThread();

    if (fromUser && onMessageThread)
        noteUserEditTime();

    // fetch_add returns the value before the addition, so the + 1 gives this change its own
    // number: a counter at 41 yields 42, even if another thread adds at the same moment.
    const auto count = crossThread.editCount.fetch_add (1) + 1;
    const auto now = undoManager.nowMs();
    crossThread.lastChangeTime.store (now);

    if (fromUser)
        crossThread.contentEditCount.fetch_add (1);

    // The journal and the messageThread fields belong to the message thread, so a change from
    // elsewhere leaves only the counts and times above.
    if (! onMessageThread)
        return;

    juce::String source (messageThread.changeSource), detail (messageThread.changeDetail);

    // With no scope naming a source, the change is put down to "ui" and described by node and
    // property, as in "PARAM.value".
    if (source.isEmpty())
    {
        source = "ui";
        detail = juce::String (messageThread.changedNodeType);

        if (*messageThread.changedProperty != 0)
            detail << "." << messageThread.changedProperty;
    }

    changeJournal.note (count, now, source, detail);

    if (fromUser && ! messageThread.applying)
        recordLedgerEntry (detail);
}

void SelkorEngine::noteUserEditTime()
{
    if (messageThread.applying || isLoadingSource (messageThread.changeSource))
        return;

    // Static, so that frequent edits do not build the two strings again on each call.
    static const juce::String lineA ("A"), lineB ("B");
    const auto routing = melodicRoutingNode();

    if (! (isLineDeviceOwnedIn (routing, lineA) || isLineDeviceOwnedIn (routing, lineB)))
        return;

    messageThread.lastUserEditTime = undoManager.nowMs();
    messageThread.userEditSinceSave = true;
}

// Keeps the found node until rootChildrenRevision moves, so that each edit does not search the
// root's children. An invalid node is kept too, which is why isKnown exists: validity alone could
// not tell "absent" from "not looked up yet". When the whole root is exchanged, the old node's
// parent no longer matches and the search runs again.
juce::ValueTree SelkorEngine::melodicRoutingNode()
{
    const auto& root = parameters.state;
    auto& lookup = messageThread.melodicRouting;
    const auto revision = crossThread.rootChildrenRevision.load();

    // The count covers an absent child too; the parent check is a second guard for a present one.
    if (! lookup.isKnown || lookup.rootRevision != revision || (lookup.node.isValid() && lookup.node.getParent() != root))
    {
        lookup.node = root.getChildWithName (selkor::ids::melodicRouting);
        lookup.rootRevision = revision;
        lookup.isKnown = true;
    }

    return lookup.node;
}

void SelkorEngine::recordLedgerEntry (const juce::String& journalDetail)
{
    const auto transaction = undoManager.editRevision.load();

    if (transaction == 0 || isLoadingSource (messageThread.changeSource))
        return;

    const auto& actionId = undoManager.lastActionId;
    // An Identifier must not be made from an empty string, so "-" stands for no property.
    const juce::Identifier property (*messageThread.changedProperty != 0 ? messageThread.changedProperty : "-");
    const auto writtenByEngine = property == selkor::ids::rhythmWrittenByEngine
                              || property == selkor::ids::melodicWrittenByEngine
                              || property == selkor::ids::chordWrittenByEngine;

    if (writtenByEngine)
    {
        // The value is read from the root of the state; a missing property reads as empty text and
        // so counts as style.
        const auto trained = parameters.state[property].toString() == "trained";
        generationLedger.record ((std::uint64_t) transaction, trained ? LedgerKind::trained : LedgerKind::style, actionId, true);
    }
    else
    {
        // A negative kind means the change is not worth a record, and it also skips the edit time
        // below.
        const auto kind = ledgerKindOfChange (actionId, transaction);

        if (kind < 0)
            return;

        generationLedger.record ((std::uint64_t) transaction, kind, actionId.isNotEmpty() ? actionId : journalDetail, false);
    }

    if (! isOneOf (actionId, { "melodic-selkor-plays", "rhythm-lane-device-owned", "rhythm-lane-selkor-plays" }))
        noteUserEditTime();
}

// The order of the tests matters: undo and redo begin no action of their own, so lastActionId
// still names an earlier edit while they run. Testing the source first keeps the undo of a paste
// from being recorded as another paste.
int SelkorEngine::ledgerKindOfChange (const juce::String& actionId, std::int64_t transaction) const
{
    const auto& source = messageThread.changeSource;

    if (source == "undo")                                   return LedgerKind::undo;
    if (source == "redo")                                   return LedgerKind::redo;
    if (source == "paste" || actionId.startsWith ("paste")) return LedgerKind::paste;
    if (actionId.startsWith ("import"))                     return LedgerKind::import;
    if (source == "mcp")                                    return LedgerKind::model;

    // The action id can mark a parameter change even when the node type does not:
    // "rhythm-change-param" matches by its ending.
    const auto parameterChange = std::strcmp (messageThread.changedNodeType, "PARAM") == 0
                              || actionId.startsWith ("param") || actionId.endsWith ("-param");

    if (! parameterChange)
        return LedgerKind::hand;

    // A parameter move counts only as part of a gesture: a grouped edit, a knob drag, or the
    // transaction that a gesture edge just opened or closed.
    const auto inGesture = undoManager.gestureDepth > 0 || messageThread.knobGestureCount > 0
                        || transaction == messageThread.revisionAtLastGestureEdge;
    return inGesture ? (int) LedgerKind::knob : -1;
}

juce::var SelkorEngine::recentChanges (int count) const
{
    const auto& entries = changeJournal.getEntries();
    // Zero and negative counts give one record and 500 gives 64; an empty journal still gives an
    // empty array.
    const auto wanted = (size_t) juce::jlimit (1, (int) ChangeJournal::maxEntries, count);
    juce::Array<juce::var> records;

    for (auto entry = entries.rbegin(); entry != entries.rend() && (size_t) records.size() < wanted; ++entry)
    {
        // The var made from this pointer shares ownership by reference count, so the object needs
        // no delete.
        auto* record = new juce::DynamicObject();
        record->setProperty ("number", (juce::int64) entry->editCount);
        record->setProperty ("at", juce::Time (entry->timeMs).toISO8601 (true));
        record->setProperty ("origin", entry->source);
        record->setProperty ("detail", entry->detail);
        records.add (juce::var (record));
    }

    return records;
}
