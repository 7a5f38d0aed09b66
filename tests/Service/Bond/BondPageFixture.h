#pragma once

#include "Service/Bond/BrainBus.h"
#include "Support/TemporaryFolder.h"

#include <cstdint>
#include <cstdlib>
#include <sys/stat.h>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace selkor::test
{
    /** A groups folder of its own for one test ("SELKOR_BRAIN_GROUPS_DIR" points at it while the
        fixture lives), a wall clock the test moves, and buses that read it and never sleep:
        their claim wait runs onClaimWait instead. */
    struct BondPageFixture
    {
        BondPageFixture()
        {
            ::setenv ("SELKOR_BRAIN_GROUPS_DIR", groups.getFullPathName().toRawUTF8(), 1);
        }

        ~BondPageFixture()
        {
            buses.clear();
            ::unsetenv ("SELKOR_BRAIN_GROUPS_DIR");
        }

        /** A bus on the fixture's clock; owned by the fixture. */
        BrainBus& makeBus()
        {
            auto bus = std::make_unique<BrainBus>();
            bus->clock = [this] { return nowMs; };
            bus->sleep = [this] (int ms)
            {
                sleptMs.push_back (ms);

                if (onClaimWait != nullptr)
                    onClaimWait();
            };
            buses.push_back (std::move (bus));
            return *buses.back();
        }

        juce::File pageOf (const BrainBus& bus) const
        {
            return groups.getChildFile (bus.getGroupId().toDashedString() + ".bus");
        }

        /** Makes the groups folder as the bus would (owner-only) and writes a page file there. */
        juce::File writePageFile (const juce::Uuid& id, const juce::MemoryBlock& bytes) const
        {
            groups.createDirectory();
            groups.setExecutePermission (true);
            ::chmod (groups.getFullPathName().toRawUTF8(), 0700);
            const auto file = groups.getChildFile (id.toDashedString() + ".bus");
            file.replaceWithData (bytes.getData(), bytes.getSize());
            return file;
        }

        juce::MemoryBlock pageBytes (const BrainBus& bus) const
        {
            juce::MemoryBlock bytes;
            pageOf (bus).loadFileAsData (bytes);
            return bytes;
        }

        TemporaryFolder temporary { "selkor-bond-page" };
        const juce::File groups = temporary.folder.getChildFile ("groups");
        std::int64_t nowMs = 1700000000000;
        std::vector<int> sleptMs;
        std::function<void()> onClaimWait;
        std::vector<std::unique_ptr<BrainBus>> buses;
    };

    /** The member read in that slot; null when the slot is free. */
    inline const BondMember* memberInSlot (const std::vector<BondMember>& members, int slot)
    {
        for (const auto& member : members)
            if (member.slot == slot)
                return &member;

        return nullptr;
    }

    inline std::uint64_t pageU64 (const juce::MemoryBlock& page, int offset)
    {
        std::uint64_t value = 0;
        std::memcpy (&value, static_cast<const char*> (page.getData()) + offset, 8);
        return value;
    }

    inline std::uint32_t pageU32 (const juce::MemoryBlock& page, int offset)
    {
        std::uint32_t value = 0;
        std::memcpy (&value, static_cast<const char*> (page.getData()) + offset, 4);
        return value;
    }
}
