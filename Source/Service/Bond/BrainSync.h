#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "Service/Bond/BrainBus.h"

#include <cstdint>
#include <vector>

namespace Service
{
    /** The bond service of one instance. It reaches the instance only through Host, whose
        operations it calls on the message thread from its timer. */
    class BrainSync
    {
    public:
        /** What the bond service asks of the instance it serves. Message thread only. */
        class Host
        {
        public:
            virtual ~Host() = default;

            /** Grows with every change of the state that the bond shares; a new value means a
                new snapshot is due. */
            virtual std::int64_t revision() = 0;

            /** A copy of the shareable state: nothing the instance keeps for itself. */
            virtual juce::ValueTree makeSnapshot() = 0;

            /** Offers a snapshot another member published; false refuses it. */
            virtual bool applySnapshot (const juce::ValueTree& snapshot) = 0;

            /** The transport step of every tick: the owner writes, a console follows. */
            virtual void exchangeTransport (BrainBus& bus) = 0;

            /** The Lead publishes the shared parameters, the others adopt them. */
            virtual void exchangeSharedParameters (BrainBus& bus) = 0;

            /** A transport request of another member (1 start, 2 and 3 stop); true when acted on. */
            virtual bool handleCommand (int kind) = 0;

            /** The periodic upkeep of the membership; its result is the upkeep's. */
            virtual bool maintain() = 0;
        };

        /** The refusal of a join while no bond bus can be opened. */
        static constexpr int noBondBus = 1;

        BrainSync() = default;
        explicit BrainSync (Host& hostToServe) noexcept : host (&hostToServe) {}
        virtual ~BrainSync() = default;

        /** Joins a bond found by name as role under label; 0 on success, an error code
            otherwise. Bonds are joined by id (join): a join by name is refused with noBondBus
            and nothing changes. */
        virtual int joinGroup (const juce::String& groupName, int role, const juce::String& label, const juce::var& member);
        virtual int joinFoundGroup (const juce::String& group, int role, const juce::String& label);

        /** The bus of the bond this instance has joined; null while it has joined none. */
        virtual BrainBus* bus() noexcept { return brainBus.isJoined() ? &brainBus : nullptr; }

        /** Starts a new bond of that name under a new random id with this instance as its first
            member, or joins the bond with that id; 0 on success, else the status of
            BrainBus::openPage. A join keeps minimumRevision for the snapshot exchange. */
        virtual int createGroup (const juce::String& groupName, int tier, const juce::String& memberName);
        virtual int join (const juce::Uuid& groupId, int tier, const juce::String& memberName, std::int64_t minimumRevision);

        /** Gives up this instance's slot and closes the bus; without a bus there is nothing to close. */
        virtual void leave();

        /** The bonds that could be joined (listBrainGroups). */
        virtual std::vector<BrainGroupInfo> listGroups (int probeMs) { return listBrainGroups (probeMs); }

        /** Re-enables the service after the program cancelled a quit, or resets its sync state
            after a membership change. Without a bond there is no state and no timer to restart. */
        void rearm();

    private:
        [[maybe_unused]] Host* host = nullptr;   // the instance the service serves; null for none
        BrainBus brainBus;
        std::int64_t joinMinimumRevision = 0;    // the revision the last join asked for at least
    };
}
