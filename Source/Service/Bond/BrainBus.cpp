#include "Service/Bond/BrainBus.h"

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
