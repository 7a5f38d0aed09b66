/*
 * Turns gate check records into the JSON list of a generation report, one object per record in the
 * same order, leaving out optional fields that have nothing to say.
 */
#include "Service/Generation/GenerationReportGates.h"

namespace selkor
{
juce::var gateChecksToJson (const std::vector<Service::GateCheck>& checks)
{
    juce::Array<juce::var> list;

    for (const auto& check : checks)
    {
        auto* object = new juce::DynamicObject();
        // The var takes shared ownership at once, so the object is released with its last var; the
        // raw pointer is only for filling it.
        juce::var entry (object);

        // The keys are written in a fixed order: readers of the report see them as listed.
        object->setProperty ("gate", check.gate);
        object->setProperty ("round", check.round);
        object->setProperty ("failed", check.failed);

        if (check.metric.isNotEmpty())
            object->setProperty ("metric", check.metric);

        if (check.role.isNotEmpty())
            object->setProperty ("role", check.role);

        // Without a measurement these fields hold defaults, and a value of 0 would read like a
        // real share.
        if (check.evaluated)
        {
            object->setProperty ("value", check.value);
            object->setProperty ("op", check.op);
            object->setProperty ("threshold", check.threshold);
        }

        object->setProperty ("holds", check.holds);

        if (check.repairStage.isNotEmpty())
            object->setProperty ("repairStage", check.repairStage);

        list.add (entry);
    }

    return list;
}
}
