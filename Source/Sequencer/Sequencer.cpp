/*
 * Ties a sequencer to its engine and code for life.
 */
#include "Sequencer/Sequencer.h"

Sequencer::Sequencer (SelkorEngine& owner, std::int32_t sequencerCode) noexcept
    : engine (&owner), code (sequencerCode)
{
}
