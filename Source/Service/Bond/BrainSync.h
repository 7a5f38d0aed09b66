#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "Service/Bond/BrainBus.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace Service
{
    /** The bond service of one instance: a 60 ms timer on the message thread that, while the
        instance is in a bond (or waits to re-enter one), beats the heartbeat, publishes the
        instance's shareable state as numbered snapshots when it changed (at most every 100 ms),
        adopts the newer revisions other members publish, and calls the instance back for the
        transport, the shared parameters, transport requests and the periodic check (every 30th
        tick). It reaches the instance only through Host. Message thread only; markDirty may be
        called from any thread. */
    class BrainSync : private juce::Timer
    {
    public:
        /** What the bond service asks of the instance it serves. Message thread only. */
        class Host
        {
        public:
            virtual ~Host() = default;

            /** Grows with every change of the state that the bond shares; a new value means a
                new snapshot is due. */
            virtual std::uint64_t stateRevision() = 0;

            /** A copy of the shareable state: nothing the instance keeps for itself. */
            virtual juce::ValueTree makeSnapshot() = 0;

            /** Takes a snapshot another member published as the live state; false refuses it. */
            virtual bool adoptSnapshot (const juce::ValueTree& snapshot) = 0;

            /** The transport step of every tick: the writer writes, a console follows. */
            virtual void exchangeTransport (BrainBus& bus) = 0;

            /** The Lead publishes the shared parameters, the others adopt them. */
            virtual void shareParameters (BrainBus& bus) = 0;

            /** A transport request of a member (1 start, 2 and 3 stop); true when acted on. */
            virtual bool requestHostTransport (int kind) = 0;

            /** The periodic upkeep of the membership and the Lead. */
            virtual bool periodicCheck() = 0;

            /** The service left the bond by itself (another program cut the page file short):
                what the instance shows and saves of its membership is to follow. */
            virtual void leftBond() {}
        };

        /** The refusal of a join by name: bonds are joined by id. */
        static constexpr int noBondBus = 1;
        static constexpr std::uint32_t snapshotSchema = 19;
        static constexpr int tickMs = 60;
        static constexpr int publishGapMs = 100;
        static constexpr int periodicTicks = 30;
        static constexpr int rejoinRetryMs = 2000;
        static constexpr int attemptsBeforeGivingUp = 10;

        /** Called after a waiting re-entry succeeded. */
        std::function<void()> onRejoined;

        /** The wall clock (milliseconds since 1970); tests inject it. */
        std::function<std::int64_t()> clock;

        BrainSync();
        explicit BrainSync (Host& hostToServe);
        /** Stops the timer and leaves the bond (the last member deletes its files). */
        ~BrainSync() override;

        /** Joins a bond found by name: refused with noBondBus (bonds are joined by id). */
        virtual int joinGroup (const juce::String& groupName, int role, const juce::String& label, const juce::var& member);
        virtual int joinFoundGroup (const juce::String& group, int role, const juce::String& label);

        /** The bus of the bond this instance has joined; null while it has joined none. */
        virtual BrainBus* bus() noexcept { return brainBus.isJoined() ? &brainBus : nullptr; }
        /** The bus whether joined or not, for its clock and the audio side's reads. */
        BrainBus& getBus() noexcept { return brainBus; }

        /** Creates the group (a new random id for the null id) and publishes this instance's
            state at once, as a revision of at least minimumRevision; the status of createGroup. */
        int start (const juce::String& groupName, int tier, const juce::String& memberName,
                   const juce::Uuid& groupId, std::uint64_t minimumRevision);
        /** start under a new id with no minimum revision. */
        virtual int createGroup (const juce::String& groupName, int tier, const juce::String& memberName);
        /** Joins the group; then publishes this instance's state when the page is behind
            minimumRevision, else adopts the bond's newest snapshot. The status of joinGroup. */
        virtual int join (const juce::Uuid& groupId, int tier, const juce::String& memberName, std::int64_t minimumRevision);
        /** Joins a saved bond again. A page that is gone is recreated under the same id by a
            plug-in (tier 1; its name the saved name up to a "/", trimmed), and waited for by
            the standalone program (status 6; a join is tried every 2000 ms). */
        int rejoin (const juce::Uuid& groupId, const juce::String& groupName, int tier,
                    const juce::String& memberName, std::uint64_t minimumRevision);
        /** Drops a waiting re-entry, leaves the bus, resets the sync state, re-arms the timer. */
        virtual void leave();
        /** 6 when nothing waits or the bus is joined; else the join's status (onRejoined on 0). */
        int retryPendingRejoin();
        bool isRejoinWaiting() const noexcept { return ! waitingRejoin.groupId.isNull(); }

        void setEnabled (bool shouldBeEnabled);
        /** A change of the shareable state that the revision does not count; ignored while an
            adoption is being applied. Any thread. */
        void markDirty() noexcept;
        /** Joined and something is still to be published. */
        bool hasUnpublishedChanges();

        /** The highest revision this instance published or adopted. */
        std::uint64_t getLastRevision() const noexcept { return lastRevision; }

        struct Counters { std::uint64_t publishes = 0, adoptions = 0, failures = 0, giveUps = 0; };
        const Counters& getCounters() const noexcept { return counters; }

        /** The bonds that could be joined (listBrainGroups). */
        virtual std::vector<BrainGroupInfo> listGroups (int probeMs) { return listBrainGroups (probeMs); }

        /** Stops the timer when disabled, or when not joined and nothing waits; else runs it. */
        void rearm();

        /** One timer tick; the timer calls it every 60 ms. */
        void tick();

    private:
        struct WaitingRejoin
        {
            juce::Uuid groupId { juce::Uuid::null() };
            std::uint64_t minimumRevision = 0;
            int tier = 2;
            juce::String memberName;
            std::int64_t nextAttemptMs = 0;
        };

        void timerCallback() override { tick(); }
        std::int64_t nowMs() const;
        void resetSyncState();
        bool publish (std::uint64_t minimumRevision);
        void poll();
        void noteFailure (std::uint64_t revision, const juce::String& reason);

        Host* host = nullptr;   // the instance served; null for none
        BrainBus brainBus;
        bool enabled = true;
        WaitingRejoin waitingRejoin;
        std::uint64_t hostRevisionSeen = 0;
        std::uint64_t lastRevision = 0;
        std::uint64_t lastRequestSeen = 0;
        std::int32_t periodicCountdown = 0;
        std::int64_t lastPublishMs = 0;
        bool publishPending = false;
        std::atomic<bool> dirty { false };
        std::atomic<bool> applying { false };
        std::uint64_t failingRevision = 0;
        std::int32_t failureCount = 0;
        std::uint64_t givenUpRevision = 0;
        Counters counters;

        JUCE_DECLARE_NON_COPYABLE (BrainSync)
    };
}
