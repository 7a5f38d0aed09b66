#include "SelkorEngine.h"
#include "SelkorProcessor.h"

// A host's value events taken without the parameters' listener lock (the CLAP wrapper's): the
// block hears the value at once, the tick brings the state and the listeners up to date.

void SelkorEngine::indexHostParameters()
{
    const auto& all = processor.getParameters();
    crossThread.hostParameters.assign ((size_t) all.size(), {});
    crossThread.hostValuesOwed = std::make_unique<std::atomic<bool>[]> ((size_t) all.size());

    for (int index = 0; index < all.size(); ++index)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[index]);

        if (parameter == nullptr)
            continue;

        auto& entry = crossThread.hostParameters[(size_t) index];
        entry.parameter = parameter;
        entry.raw = parameters.getRawParameterValue (parameter->getParameterID());

        if (const auto position = configuration.declarationIndex.find (parameter->getParameterID());
            position != configuration.declarationIndex.end() && position->second < crossThread.parameterChangedFlagCount)
            entry.declaration = position->second;
    }
}

bool SelkorEngine::takeHostParameterValue (int parameterIndex, float normalisedValue) noexcept
{
    if (! juce::isPositiveAndBelow (parameterIndex, (int) crossThread.hostParameters.size()))
        return false;

    const auto& entry = crossThread.hostParameters[(size_t) parameterIndex];

    if (entry.parameter == nullptr || entry.raw == nullptr)
        return false;

    // The framework's ranged parameters keep their value in an atomic; the raw value is what
    // the parameter state's own listener would store, read as it reads it.
    entry.parameter->setValue (normalisedValue);
    entry.raw->store (entry.parameter->convertFrom0to1 (entry.parameter->getValue()));

    if (entry.declaration >= 0)
        flagParameterChange (entry.declaration);

    crossThread.hostValuesOwed[(size_t) parameterIndex].store (true);
    crossThread.anyHostValueOwed.store (true);
    return true;
}

void SelkorEngine::deliverHostParameterValues()
{
    if (! crossThread.anyHostValueOwed.exchange (false))
        return;

    for (size_t index = 0; index < crossThread.hostParameters.size(); ++index)
    {
        if (! crossThread.hostValuesOwed[index].exchange (false))
            continue;

        const auto& entry = crossThread.hostParameters[index];
        const auto value = entry.raw->load();

        // As the parameter state's own flush writes a value (through the same undo manager): its
        // listener then finds the parameter holding it already.
        if (auto node = parameterNode (entry.parameter->getParameterID()); node.isValid())
        {
            if (! node.hasProperty (selkor::ids::value))
                node.setProperty (selkor::ids::value, value, nullptr);
            else if ((float) node[selkor::ids::value] != value)
                node.setProperty (selkor::ids::value, value, &undoManager);
        }

        // The editor's controls and the wrappers; the parameter state's own listener finds its
        // value unchanged, and the engine's reaction was flagged when the value came.
        entry.parameter->sendValueChangedMessageToListeners (entry.parameter->getValue());
    }
}
