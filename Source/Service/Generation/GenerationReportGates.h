#pragma once

#include <vector>

#include "Service/Grammar/GateCheck.h"

namespace selkor
{
    /** The "gates" list of a generation report: one object per gate check, in list order, with
        the keys "gate", "round", "failed", then "metric" and "role" when not empty, "value",
        "op" and "threshold" only for a measured check, "holds", and "repairStage" when not
        empty. Any thread except the audio thread. */
    juce::var gateChecksToJson (const std::vector<Service::GateCheck>& checks);

    /** The rhythm grammar's name for gateChecksToJson. */
    inline juce::var gateTracesToJson (const std::vector<Service::GateCheck>& traces)
    {
        return gateChecksToJson (traces);
    }
}
