#pragma once

#include "SelkorEngine.h"
#include "Support/SelkorEngineTestAccess.h"

#include <memory>
#include <vector>

namespace selkor::test
{
    /** A bond bus whose name and members the test sets; renames land in storedNames. */
    struct FakeBus final : BrainBus
    {
        juce::String readGroupName() const override { return name; }
        std::vector<BondMember> readMembers() const override { return members; }

        bool writeGroupName (const juce::String& fittedName) override
        {
            storedNames.add (fittedName);
            name = fittedName;
            return true;
        }

        /** count members, the first one this instance, none stale. */
        void setLiveMembers (int count)
        {
            members.clear();

            for (int i = 0; i < count; ++i)
            {
                BondMember member;
                member.alive = true;
                member.self = i == 0;
                member.tier = 1;
                member.displayName = "Member " + juce::String (i + 1);
                members.push_back (member);
            }
        }

        juce::String name;
        std::vector<BondMember> members;
        juce::StringArray storedNames;
    };

    /** A bond service the test drives: bonded while `bonded` is set, with a list of bonds to
        join and answers for starting and joining; it records what it was asked. */
    struct FakeBond final : Service::BrainSync
    {
        BrainBus* bus() noexcept override { return bonded ? &fakeBus : nullptr; }

        int createGroup (const juce::String& groupName, int, const juce::String&) override
        {
            startedNames.add (groupName);
            bonded = startStatus == 0;
            return startStatus;
        }

        int join (const juce::Uuid& groupId, int, const juce::String&, std::int64_t) override
        {
            joinedIds.push_back (groupId);
            bonded = joinStatus == 0;
            return joinStatus;
        }

        void leave() override { bonded = false; }

        std::vector<BrainGroupInfo> listGroups (int probeMs) override
        {
            probes.add (probeMs);
            return groups;
        }

        bool bonded = false;
        FakeBus fakeBus;
        std::vector<BrainGroupInfo> groups;
        int startStatus = 0;
        int joinStatus = 0;
        juce::StringArray startedNames;
        std::vector<juce::Uuid> joinedIds;
        juce::Array<int> probes;
    };

    /** Puts a fake bond service into the engine and returns it (the engine owns it). */
    inline FakeBond& installFakeBond (SelkorEngine& engine)
    {
        auto bond = std::make_unique<FakeBond>();
        auto& fake = *bond;
        SelkorEngineTestAccess::bondState (engine).brainSyncService = std::move (bond);
        return fake;
    }

    /** Makes the fake bonded, named and populated, with the cast given as an emit mask. */
    inline void bondWith (SelkorEngine& engine, FakeBond& bond, const juce::String& name, int liveMembers, std::uint64_t emit)
    {
        bond.bonded = true;
        bond.fakeBus.name = name;
        bond.fakeBus.setLiveMembers (liveMembers);
        engine.setBondEmit (emit);
    }
}
