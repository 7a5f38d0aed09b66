#include "BrainBus.h"

// Nothing maps a control page yet: the least a bus can do is report an empty bond.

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
