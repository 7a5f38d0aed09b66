/*
 * Turns declarations into JUCE parameters in two passes. The first only compares the ":ITERATIONS"
 * entries with ParameterDefaults and reports differences as text. The second asks createParameter
 * for an object by kind, notes its raw pointer in the caller's list and map, and then moves the
 * ownership into the layout.
 */
#include "Engine/Parameters/ParameterLayout.h"

namespace
{
    /** The drift line for a ":ITERATIONS" declaration whose range or default differs from
        ParameterDefaults, or the empty text. */
    juce::String defaultsDrift (const ParameterSpec& spec)
    {
        // The suffix alone decides, so the check covers this family in every lane, whatever the
        // prefix.
        if (! spec.id.endsWith (":ITERATIONS"))
            return {};

        const auto& expected = ParameterDefaults::iterations;
        const auto minimum = (int) spec.minimum;
        const auto maximum = (int) spec.maximum;
        const auto defaultValue = (int) spec.defaultValue;

        if (minimum == expected.minimum && maximum == expected.maximum && defaultValue == expected.defaultValue)
            return {};

        // A lane declared with maximum 8 would end in "declared 1..8/4 here, 1..16/4 in
        // ParameterDefaults".
        return "ParameterDefaults drift: " + spec.id
             + " declared " + juce::String (minimum) + ".." + juce::String (maximum) + "/" + juce::String (defaultValue)
             + " here, " + juce::String (expected.minimum) + ".." + juce::String (expected.maximum) + "/"
             + juce::String (expected.defaultValue) + " in ParameterDefaults";
    }

    // Values are later snapped to this step: at 0.01, a macro knob at 0.256 becomes 0.26.
    float floatStep (const ParameterSpec& spec)
    {
        // No declaration of the set meets the finer case; every float steps by 0.01.
        if (! spec.id.startsWith ("MACRO:") && spec.maximum - spec.minimum <= 1.0f)
            return 0.001f;

        return 0.01f;
    }

    std::unique_ptr<juce::RangedAudioParameter> createParameter (const ParameterSpec& spec)
    {
        const juce::ParameterID parameterId { spec.id, spec.versionHint };

        switch (spec.kind)
        {
            case ParameterSpecKind::integer:
                return std::make_unique<juce::AudioParameterInt> (parameterId, spec.name, (int) spec.minimum,
                                                                  (int) spec.maximum, (int) spec.defaultValue);

            case ParameterSpecKind::continuous:
                return std::make_unique<juce::AudioParameterFloat> (parameterId, spec.name,
                                                                    juce::NormalisableRange<float> (spec.minimum, spec.maximum,
                                                                                                    floatStep (spec)),
                                                                    spec.defaultValue);

            case ParameterSpecKind::choice:
                return std::make_unique<juce::AudioParameterChoice> (parameterId, spec.name, spec.choices,
                                                                     (int) spec.defaultValue);

            // The empty pointer is how buildParameterLayout learns that a kind has no host
            // parameter; an unknown kind is treated the same way.
            case ParameterSpecKind::deviationLaneNode:
            case ParameterSpecKind::automationLaneNode:
            case ParameterSpecKind::rootChildNode:
            case ParameterSpecKind::generatorSetting:
            default:
                return {};
        }
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout buildParameterLayout (EngineParameterList& parameterList,
                                                                          EngineParameterMap& parametersById,
                                                                          const std::vector<ParameterSpec>& declarations,
                                                                          const DiagnosticLineSink& writeLine)
{
    for (const auto& spec : declarations)
    {
        const auto drift = defaultsDrift (spec);

        // The sink may be an empty std::function, and calling one would throw.
        if (drift.isNotEmpty() && writeLine)
            writeLine (drift);
    }

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& spec : declarations)
    {
        if (! spec.enabled)
            continue;

        auto parameter = createParameter (spec);

        if (parameter == nullptr)
            continue;

        // The raw pointer has to be taken before the move below, which leaves parameter empty. It
        // stays valid because the move hands over ownership without relocating the object.
        parameterList.push_back (parameter.get());
        // emplace leaves an existing entry alone, so for a repeated id the map keeps the first
        // parameter while parameterList holds both.
        parametersById.emplace (spec.id, parameter.get());
        layout.add (std::move (parameter));
    }

    return layout;
}
