#include "Service/Bond/BrainBus.h"

#include <cstring>

// No control page is mapped onto the bus: it reports an empty bond, owns no transport and takes
// no writes.

BondTransport BrainBus::readTransport() const noexcept
{
    return {};
}

bool BrainBus::writeTransport (const BondTransport&) noexcept
{
    return false;
}

bool BrainBus::isTransportOwner() const noexcept
{
    return false;
}

juce::String BrainBus::readGroupName() const
{
    return {};
}

std::vector<BondMember> BrainBus::readMembers() const
{
    return {};
}

bool BrainBus::renameGroup (const juce::String& name)
{
    return writeGroupName (fitGroupName (name));
}

juce::String BrainBus::fitGroupName (const juce::String& name)
{
    const auto utf8 = name.toUTF8();
    auto length = (int) std::strlen (utf8.getAddress());

    if (length <= groupNameBytes)
        return name;

    length = groupNameBytes;

    // Back up over continuation bytes (10xxxxxx) so the cut falls before a lead byte.
    while (length > 0 && (((unsigned char) utf8.getAddress()[length]) & 0xC0) == 0x80)
        --length;

    return juce::String::fromUTF8 (utf8.getAddress(), length);
}

bool BrainBus::writeGroupName (const juce::String&)
{
    return false;
}

std::vector<BrainGroupInfo> listBrainGroups (int)
{
    return {};
}
