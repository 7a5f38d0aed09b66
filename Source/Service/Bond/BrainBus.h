#pragma once

#include <array>
#include <cstdint>

/** The Lead's shared transport as a bond member reads it from the control page. A zeroed record
    (valid false) stands for "nothing mapped" or "never written". */
struct BondTransport
{
    bool valid = false;
    bool playing = false;
    double tempoBpm = 0.0;
    std::int32_t bar = 0;
    std::int32_t beat = 0;
    std::uint64_t stepCounter = 0;      // the writer's master steps since it started
    std::uint32_t startEpoch = 0;       // changes when the writer restarts or relocates
    std::array<std::uint8_t, 16> writerId {};
    std::uint64_t sequence = 0;         // the record's sequence counter as read
};

/** One member's view of a bond's control page: the records every member reads and the one
    transport owner writes.

    No page is ever mapped in this build, so every read gives the zeroed record, no member owns
    the transport and writes change nothing. Message thread; readTransport also on the audio
    thread. */
class BrainBus
{
public:
    /** A consistent copy of the shared transport record; zeroed when no page is mapped. */
    BondTransport readTransport() const noexcept;

    /** Writes the record for the other members; false when this member may not (its slot is no
        longer its own, or no page is mapped). */
    bool writeTransport (const BondTransport& record) noexcept;

    /** True when this member's slot carries the director flag and no lower slot does. */
    bool isTransportOwner() const noexcept;
};
