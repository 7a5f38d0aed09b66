/*
 * Keeps one instance's state in step with a bond. Each tick of a joined instance beats the
 * heartbeat, polls for a newer revision to adopt, publishes local changes, then runs the host's
 * callbacks. lastRevision, hostRevisionSeen and publishPending are shared by publish and poll, so
 * that an adopted state is not sent back as a local change. start and join reset this state before
 * their first publish or poll, and rearm decides whether the timer runs.
 */
#include "Service/Bond/BrainSync.h"

#include "Service/Presets/StateUpgrade.h"
#include "Utility/BinaryTreeCheck.h"
#include "Utility/SystemClock.h"

#include <algorithm>

Service::BrainSync::BrainSync()
    : clock ([] { return selkor::SystemClock::currentTimeMillis(); })
{
}

Service::BrainSync::BrainSync (Host& hostToServe)
    : BrainSync()
{
    host = &hostToServe;
}

Service::BrainSync::~BrainSync()
{
    // The timer stops first, so no tick can run on a bus that has already left.
    stopTimer();
    brainBus.leave();
}

std::int64_t Service::BrainSync::nowMs() const
{
    // clock is a public member and may be emptied; the system clock then stands in.
    return clock != nullptr ? clock() : selkor::SystemClock::currentTimeMillis();
}

int Service::BrainSync::joinGroup (const juce::String&, int, const juce::String&, const juce::var&)
{
    return noBondBus;
}

int Service::BrainSync::joinFoundGroup (const juce::String&, int, const juce::String&)
{
    return noBondBus;
}

//==============================================================================
void Service::BrainSync::resetSyncState()
{
    // The host's present revision counts as seen, so only later changes make a publish due.
    hostRevisionSeen = host != nullptr ? host->stateRevision() : 0;
    lastRevision = 0;
    // Zero stands for "not published yet" and lets tick publish without waiting for the gap.
    lastPublishMs = 0;
    failingRevision = 0;
    failureCount = 0;
    givenUpRevision = 0;
    publishPending = false;
    dirty.store (false);
    // The first tick counts this down to -1 and so runs periodicCheck at once; after that it runs
    // every 30 ticks, about 1800 ms.
    periodicCountdown = 0;

    // A request made before this instance joined is not addressed to it.
    lastRequestSeen = brainBus.readRequest().second;
}

int Service::BrainSync::start (const juce::String& groupName, int tier, const juce::String& memberName,
                               const juce::Uuid& groupId, std::uint64_t minimumRevision)
{
    const auto status = brainBus.createGroup (groupName, tier, memberName, groupId);

    if (status == 0)
    {
        // The reset has to precede publish, because it would wipe the lastRevision and
        // lastPublishMs that publish records.
        resetSyncState();
        publish (minimumRevision);
        waitingRejoin = {};
        rearm();
    }

    return status;
}

int Service::BrainSync::createGroup (const juce::String& groupName, int tier, const juce::String& memberName)
{
    return start (groupName, tier, memberName, juce::Uuid::null(), 0);
}

// A negative minimumRevision counts as 0; no revision lies below that, so the instance then polls
// instead of publishing.
int Service::BrainSync::join (const juce::Uuid& groupId, int tier, const juce::String& memberName, std::int64_t minimumRevision)
{
    const auto status = brainBus.joinGroup (groupId, tier, memberName);

    if (status == 0)
    {
        // lastRevision must be 0 before poll runs: a higher number left from an earlier bond would
        // make poll skip this bond's newest snapshot.
        resetSyncState();

        // A page behind what this instance saw lost revisions: this instance's state is the newer.
        if (brainBus.latestRevision() < (std::uint64_t) std::max<std::int64_t> (0, minimumRevision))
            publish (0);
        else
            poll();

        waitingRejoin = {};
        rearm();
    }

    return status;
}

int Service::BrainSync::rejoin (const juce::Uuid& groupId, const juce::String& groupName, int tier,
                                const juce::String& memberName, std::uint64_t minimumRevision)
{
    waitingRejoin = {};
    // join takes a signed minimum; without the cap a value above INT64_MAX would turn negative and
    // count as 0.
    const auto status = join (groupId, tier, memberName, (std::int64_t) std::min<std::uint64_t> (minimumRevision, (std::uint64_t) INT64_MAX));

    if (status != 6)
        return status;

    if (tier == 2)
    {
        // Filled in before rearm, which stops the timer when nothing is joined and nothing waits.
        waitingRejoin = { groupId, minimumRevision, tier, memberName, nowMs() + rejoinRetryMs };
        rearm();
        return 6;
    }

    // A saved name such as "Studio / Lead" gives the group name "Studio".
    return start (groupName.upToFirstOccurrenceOf ("/", false, false).trim(), tier, memberName, groupId, minimumRevision);
}

void Service::BrainSync::leave()
{
    // Cleared before rearm, which would otherwise keep the timer going for the waiting entry.
    waitingRejoin = {};
    brainBus.leave();
    resetSyncState();
    rearm();
}

int Service::BrainSync::retryPendingRejoin()
{
    if (! isRejoinWaiting() || brainBus.isJoined())
        return 6;

    // join takes the id and name by reference and clears waitingRejoin on success, so it is given
    // a copy. A failed join leaves the entry and its nextAttemptMs as they were, and tick goes on
    // trying.
    const auto waiting = waitingRejoin;
    const auto status = join (waiting.groupId, waiting.tier, waiting.memberName, (std::int64_t) waiting.minimumRevision);

    if (status == 0 && onRejoined != nullptr)
        onRejoined();

    return status;
}

void Service::BrainSync::setEnabled (bool shouldBeEnabled)
{
    enabled = shouldBeEnabled;
    rearm();
}

void Service::BrainSync::markDirty() noexcept
{
    // adoptSnapshot may itself cause marks; counting them would publish the adopted state straight
    // back.
    if (! applying.load())
        dirty.store (true);
}

bool Service::BrainSync::hasUnpublishedChanges()
{
    // Only looks: the dirty mark is loaded, not exchanged, so tick still finds it.
    return brainBus.isJoined()
        && (publishPending || dirty.load() || (host != nullptr && host->stateRevision() != hostRevisionSeen));
}

void Service::BrainSync::rearm()
{
    // A running timer is left alone, since starting it again would restart its interval.
    if (! enabled || (! brainBus.isJoined() && ! isRejoinWaiting()))
        stopTimer();
    else if (! isTimerRunning())
        startTimer (tickMs);
}

//==============================================================================
void Service::BrainSync::tick()
{
    const auto now = nowMs();

    if (! brainBus.isJoined())
    {
        if (isRejoinWaiting() && now >= waitingRejoin.nextAttemptMs)
        {
            // Moved on before the attempt, so a failed join also waits: a try at 10000 ms puts the
            // next at 12000 ms.
            waitingRejoin.nextAttemptMs = now + rejoinRetryMs;
            const auto waiting = waitingRejoin;

            if (join (waiting.groupId, waiting.tier, waiting.memberName, (std::int64_t) waiting.minimumRevision) == 0
                && onRejoined != nullptr)
                onRejoined();
        }

        return;
    }

    brainBus.heartbeat();

    // The page was let go (its file was cut short): this member has left the bond.
    if (! brainBus.isJoined())
    {
        // The sync state is already cleared and the timer re-armed when the host hears of it, so
        // leftBond sees the finished state.
        leave();

        if (host != nullptr)
            host->leftBond();

        return;
    }

    // Polling comes before the change check: an adoption moves hostRevisionSeen on, so the adopted
    // state is not taken for a local change below.
    poll();

    auto changed = false;

    if (host != nullptr)
        if (const auto revision = host->stateRevision(); revision != hostRevisionSeen)
        {
            hostRevisionSeen = revision;
            changed = true;
        }

    // The exchange stands first so that short-circuiting cannot skip it; a mark left behind would
    // cause a second publish of the same change.
    if (dirty.exchange (false) || changed)
        publishPending = true;

    // With 60 ms ticks, a change that comes right after a publish waits through the tick at 60 ms
    // and goes out at about 120 ms. publishPending holds it until then.
    if (publishPending && (lastPublishMs == 0 || now - lastPublishMs >= publishGapMs))
        publish (0);

    if (host == nullptr)
        return;

    host->exchangeTransport (brainBus);
    host->shareParameters (brainBus);

    // A counter of 0 means no request, and an unchanged one means a request already seen.
    if (const auto [kind, counter] = brainBus.readRequest(); counter != 0 && counter != lastRequestSeen)
    {
        // Recorded whatever the kind and before the host acts, so each counter value is handed on
        // once at most, even if the host declines.
        lastRequestSeen = counter;

        if (kind != 0)
            host->requestHostTransport (kind);
    }

    if (--periodicCountdown <= 0)
    {
        periodicCountdown = periodicTicks;
        host->periodicCheck();
    }
}

bool Service::BrainSync::publish (std::uint64_t minimumRevision)
{
    if (! brainBus.isJoined() || host == nullptr)
        return false;

    const auto snapshot = host->makeSnapshot();

    if (! snapshot.isValid())
        return false;

    juce::MemoryOutputStream payload (256);
    snapshot.writeToStream (payload);

    // No file may hold a state this large; trying again every 100 ms would only stall the
    // message thread on the same serialisation. It is shared again once it changes.
    if (payload.getDataSize() > BrainBus::maxSnapshotPayload)
    {
        lastPublishMs = nowMs();
        publishPending = false;
        hostRevisionSeen = host->stateRevision();
        juce::Logger::writeToLog ("BrainSync: the state is " + juce::String ((juce::int64) payload.getDataSize())
                                  + " bytes, more than a snapshot holds (" + juce::String ((juce::int64) BrainBus::maxSnapshotPayload)
                                  + "); the bond keeps the last one shared.");
        return false;
    }

    const auto [written, revision] = brainBus.writeSnapshot (payload.getData(), payload.getDataSize(), snapshotSchema, minimumRevision);
    // Set for a failed write too, so retries from tick also keep the publish gap.
    lastPublishMs = nowMs();

    // A failed write keeps the publish pending: the next eligible tick tries again.
    if (! written)
        return false;

    publishPending = false;
    // The maximum keeps lastRevision from moving backwards, which would let poll take up older
    // revisions again.
    lastRevision = std::max (lastRevision, revision);
    hostRevisionSeen = host->stateRevision();
    ++counters.publishes;
    return true;
}

void Service::BrainSync::poll()
{
    if (! brainBus.isJoined() || host == nullptr)
        return;

    const auto revision = brainBus.latestRevision();

    // Skips an empty page, anything not newer than what was published or adopted here, this
    // member's own snapshot, and the revision given up on. A failed revision leaves lastRevision
    // alone and so comes round again on the next tick.
    if (revision == 0 || revision <= lastRevision || brainBus.latestAuthor() == brainBus.getMemberId()
        || revision == givenUpRevision)
        return;

    juce::MemoryBlock payload;
    const auto [status, schema] = readSnapshot (brainBus.getGroupId(), revision, payload);

    if (status != 0)
    {
        noteFailure (revision, "sidecar unreadable (status " + juce::String (status) + ")");
        return;
    }

    // The payload comes from another process: the framework's reader recurses and reserves by
    // the counts it reads, so the bytes are walked first.
    auto snapshot = Utility::isWellFormedBinaryTree (payload.getData(), payload.getSize())
                        ? juce::ValueTree::readFromData (payload.getData(), payload.getSize())
                        : juce::ValueTree();

    if (! snapshot.isValid())
    {
        noteFailure (revision, "payload is not a ValueTree");
        return;
    }

    if (schema != snapshotSchema)
    {
        // A tree without a version gets the one stored with the snapshot before it is upgraded.
        // The cap keeps a huge value from turning negative in the cast: 18 stays 18, 4000000000
        // becomes 1000.
        if (! snapshot.hasProperty (selkor::ids::schemaVersion))
            snapshot.setProperty (selkor::ids::schemaVersion, (int) std::min<std::uint32_t> (schema, 1000), nullptr);

        upgradeStateTree (snapshot);
    }

    // Raised only around the host's call, so markDirty ignores the changes that the adoption
    // itself makes.
    applying.store (true);
    const auto adopted = host->adoptSnapshot (snapshot);
    applying.store (false);
    dirty.store (false);

    if (! adopted)
    {
        noteFailure (revision, "the host refused the snapshot");
        return;
    }

    lastRevision = revision;
    brainBus.setLastRevision (revision);
    // Read after the adoption, which may have raised the host's revision; the older value would
    // make the next tick publish the adopted state again.
    hostRevisionSeen = host->stateRevision();
    publishPending = false;
    failingRevision = 0;
    failureCount = 0;
    ++counters.adoptions;
}

void Service::BrainSync::noteFailure (std::uint64_t revision, const juce::String& reason)
{
    ++counters.failures;

    // Attempts are counted per revision, so a different one starts again from zero.
    if (revision != failingRevision)
    {
        failingRevision = revision;
        failureCount = 0;
    }

    // The first nine failures return here and the tenth gives up, roughly 540 ms after the first
    // at one poll per tick. From then on poll passes over this number until another revision
    // appears.
    if (++failureCount < attemptsBeforeGivingUp)
        return;

    givenUpRevision = revision;
    ++counters.giveUps;
    juce::Logger::writeToLog ("BrainSync: giving up on revision " + juce::String (revision) + " after "
                              + juce::String (failureCount) + " attempts - " + reason + ". Waiting for a newer one.");
}
